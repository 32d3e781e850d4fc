# Read by cpack as it makes each package, with the CPACK_ variables of the
# configure step: says what the package goes without, as a status line.
if(CPACK_GLYPHARO_MISSING_PAGE)
  message(STATUS "The package will not carry the page: ${CPACK_GLYPHARO_MISSING_PAGE} is not there "
                 "(cmake --workflow --preset web makes it; then make the package again)")
endif()
