# The layers of src/: each folder is one library target, and its files may
# include only their own layer, the layers it uses, and the system headers
# it is allowed. The build checks both: the include lines of every file
# under src/ (cmake/check-layers.cmake, before anything is compiled) and
# the links of each layer's target (glypharo_check_layer_links, at
# configure time).
#
#   layer         target               uses
#   core          glypharo_core        (the standard library only)
#   picture       glypharo_picture     core, libpng
#   platform      glypharo_platform    (the operating system only)
#   cli           glypharo_cli         platform, core
#   glypharo      glypharo_run         cli, platform, core
#   glypharo_png  glypharo_png_run     cli, platform, picture, core
#   web           glypharo_web         picture, core
#
# An Emscripten build (the page and the package for Node) builds only core,
# picture and web: GLYPHARO_BUILT_LAYERS.

set(GLYPHARO_LAYERS core picture platform cli glypharo glypharo_png web)
if(EMSCRIPTEN)
  set(GLYPHARO_BUILT_LAYERS core picture web)
else()
  set(GLYPHARO_BUILT_LAYERS ${GLYPHARO_LAYERS})
endif()

set(GLYPHARO_LAYER_core_TARGET glypharo_core)
set(GLYPHARO_LAYER_core_USES "")
set(GLYPHARO_LAYER_picture_TARGET glypharo_picture)
set(GLYPHARO_LAYER_picture_USES core)
set(GLYPHARO_LAYER_platform_TARGET glypharo_platform)
set(GLYPHARO_LAYER_platform_USES "")
set(GLYPHARO_LAYER_cli_TARGET glypharo_cli)
set(GLYPHARO_LAYER_cli_USES platform core)
set(GLYPHARO_LAYER_glypharo_TARGET glypharo_run)
set(GLYPHARO_LAYER_glypharo_USES cli platform core)
set(GLYPHARO_LAYER_glypharo_png_TARGET glypharo_png_run)
set(GLYPHARO_LAYER_glypharo_png_USES cli platform picture core)
set(GLYPHARO_LAYER_web_TARGET glypharo_web)
set(GLYPHARO_LAYER_web_USES picture core)

# The system headers (#include <...>) each layer may name, as a regular
# expression over the header's name. The C++ standard library's headers
# have no extension. The core takes none of those that reach files,
# streams, errno, signals or the environment, and of the rest only the
# compiler's own: the processor intrinsics (WebAssembly's SIMD too) and
# cpuid.h. The platform layer
# is where the operating system's headers belong.
set(GLYPHARO_CORE_FORBIDDEN
  "cstdio|cerrno|csignal|cstdlib|ctime|clocale|locale|iostream|istream|ostream|fstream|sstream|filesystem|thread|mutex|chrono|random")
set(GLYPHARO_LAYER_core_SYSTEM "^(([a-z_]+)|[a-z]*intrin\\.h|cpuid\\.h|wasm_simd128\\.h)$")
set(GLYPHARO_LAYER_picture_SYSTEM "^([a-z_]+|png\\.h)$")
set(GLYPHARO_LAYER_platform_SYSTEM ".")
set(GLYPHARO_LAYER_cli_SYSTEM "^[a-z_]+$")
set(GLYPHARO_LAYER_glypharo_SYSTEM "^[a-z_]+$")
set(GLYPHARO_LAYER_glypharo_png_SYSTEM "^[a-z_]+$")
set(GLYPHARO_LAYER_web_SYSTEM "^[a-z_]+$")

# Fails the configure step when a layer's target links another layer's
# target that the table above does not let it use.
function(glypharo_check_layer_links)
  set(targets)
  foreach(layer IN LISTS GLYPHARO_LAYERS)
    list(APPEND targets ${GLYPHARO_LAYER_${layer}_TARGET})
  endforeach()
  foreach(layer IN LISTS GLYPHARO_BUILT_LAYERS)
    set(allowed)
    foreach(used IN LISTS GLYPHARO_LAYER_${layer}_USES)
      list(APPEND allowed ${GLYPHARO_LAYER_${used}_TARGET})
    endforeach()
    get_target_property(links ${GLYPHARO_LAYER_${layer}_TARGET} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link IN_LIST targets AND NOT link IN_LIST allowed)
        message(FATAL_ERROR "layers: ${GLYPHARO_LAYER_${layer}_TARGET} (src/${layer}) links ${link}, "
                            "but ${layer} may use only: ${GLYPHARO_LAYER_${layer}_USES} (cmake/layers.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()
