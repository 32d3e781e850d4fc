# What is installed, and the package made of it: `cpack` in the build
# folder makes glypharo_<version>_<arch>.deb, or on Windows
# glypharo-<version>-windows-x86_64.zip.
# The page as one self-contained file, made by the web preset
# (build/web/glypharo.html): the package carries it when it is there at
# configure time. Without it, cpack says so as it makes the package
# (packaging/cpack-notices.cmake), and only then: a build that makes no
# package has nothing to be told.
set(GLYPHARO_PAGE "${PROJECT_SOURCE_DIR}/build/web/glypharo.html" CACHE FILEPATH
    "The page as one file (glypharo.html, from the web preset) for the package to carry")
if(EXISTS "${GLYPHARO_PAGE}")
  set(GLYPHARO_PACKAGE_PAGE "${GLYPHARO_PAGE}")
else()
  set(CPACK_GLYPHARO_MISSING_PAGE "${GLYPHARO_PAGE}")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-notices.cmake)

if(WIN32)
  # The zip holds glypharo.exe and glypharo-png.exe, the manual pages as
  # text, README.txt for Windows users (with the licence), the sample
  # pattern file its examples use, the page and the version of the libpng
  # built into glypharo-png.exe, side by side. README.txt ends its lines
  # with CR LF, as the manual texts do.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
               ${PROJECT_SOURCE_DIR}/packaging/README.txt.in)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE GLYPHARO_LICENSE_TEXT)
  string(STRIP "${GLYPHARO_LICENSE_TEXT}" GLYPHARO_LICENSE_TEXT)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/README.txt.in readme)
  string(CONFIGURE "${readme}" readme @ONLY)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/README.txt CONTENT "${readme}" @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS glypharo glypharo-png RUNTIME DESTINATION .)
  install(FILES ${GLYPHARO_MANUAL_TEXTS} ${CMAKE_BINARY_DIR}/README.txt
                ${PROJECT_SOURCE_DIR}/examples/sample.pat DESTINATION .)
  if(GLYPHARO_PACKAGE_PAGE)
    install(FILES ${GLYPHARO_PACKAGE_PAGE} DESTINATION .)
  endif()
  if(EXISTS "${GLYPHARO_WINDOWS_DEPS}/libpng-version.txt")
    install(FILES ${GLYPHARO_WINDOWS_DEPS}/libpng-version.txt DESTINATION .)
  endif()
else()
  # Installed as Debian wants it: the manual pages compressed, the licence
  # in Debian's machine-readable copyright format, made from LICENSE so that
  # the two never disagree, and the changelog of the release.
  include(GNUInstallDirs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE GLYPHARO_LICENSE)
  string(FIND "${GLYPHARO_LICENSE}" "Permission is hereby granted" start)
  string(SUBSTRING "${GLYPHARO_LICENSE}" ${start} -1 GLYPHARO_LICENSE)
  string(STRIP "${GLYPHARO_LICENSE}" GLYPHARO_LICENSE)
  string(REPLACE "\n\n" "\n.\n" GLYPHARO_LICENSE "${GLYPHARO_LICENSE}")
  string(REPLACE "\n" "\n " GLYPHARO_LICENSE " ${GLYPHARO_LICENSE}")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${GLYPHARO_GZIP} -9 -n -k -f ${CMAKE_BINARY_DIR}/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(compressed_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

  install(TARGETS glypharo glypharo-png RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${GLYPHARO_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(GLYPHARO_PACKAGE_PAGE)
    install(FILES ${GLYPHARO_PACKAGE_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/glypharo)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME glypharo)
endif()

set(CPACK_PACKAGE_NAME glypharo)
set(CPACK_PACKAGE_VENDOR "The glypharo authors")
set(CPACK_PACKAGE_CONTACT "The glypharo authors <maintainers@glypharo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert 8x8 character patterns to planar bytes or BMP")
set(CPACK_PACKAGE_DESCRIPTION "glypharo reads a pattern file of 256 eight-colour 8x8 patterns in three
1-bit planes, adds six built-in patterns, reduces the colours to four pens
(two of them as checkerboards), lays characters of 1x1, 2x1 or 2x2 patterns
out in a strip and writes it as headerless 1-plane or 2-plane pattern bytes,
or as a 16-colour BMP picture. It is meant for asset builds of programs for
old machines. glypharo-png exports a pattern file as a PNG picture for any
pixel editor and imports such a picture back.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(NOT WIN32)
  set(CPACK_STRIP_FILES ON)
endif()
if(WIN32)
  # The zip is made by packaging/make-zip.py from the staged install
  # (packaging/zip-package.cmake), not by CPack's ZIP generator, which
  # stamps each entry with the time the file was built: the same commit
  # gives the same zip.
  find_program(GLYPHARO_PYTHON python3 REQUIRED)
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/zip-package.cmake)
  set(CPACK_GLYPHARO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_GLYPHARO_PYTHON ${GLYPHARO_PYTHON})
  # The script strips the programs itself, with the zip's time for the
  # PE header's: CPack's own strip would write the time of the packing.
  set(CPACK_GLYPHARO_STRIP ${CMAKE_STRIP})
  set(CPACK_PACKAGE_FILE_NAME glypharo-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
