# Builds for WebAssembly with Debian's emscripten package: the module of the
# page and of the package for Node (web/), and the core's tests, run under
# node.
#
#   cmake --preset web       (or -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten-web.cmake)
#
# zlib and libpng come from the prefix that tools/build-deps.sh web fills,
# build/web-deps of the source tree by default; the environment variable
# GLYPHARO_WEB_DEPS names another one. GoogleTest is built from Debian's
# sources with the tests.

include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/deps-prefix.cmake)
glypharo_deps_prefix(GLYPHARO_WEB_DEPS web)

# Debian's emcc runs its JavaScript tools with the node on PATH, which finds
# the modules they need (acorn...) only through NODE_PATH when it is not
# Debian's own node.
set(_glypharo_launcher ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${_glypharo_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_glypharo_launcher})
set(CMAKE_CXX_LINKER_LAUNCHER ${_glypharo_launcher})
set(ENV{NODE_PATH} /usr/share/nodejs)

# The tests run under node itself (emcmake would add a flag that node 20
# refuses). Node 20's fetch takes the path of a test's .wasm for a URL and
# fails, so the module's own loader, which reads the file, is left to do it.
find_program(GLYPHARO_NODE NAMES node nodejs)
set(CMAKE_CROSSCOMPILING_EMULATOR "${GLYPHARO_NODE};--no-experimental-fetch")
