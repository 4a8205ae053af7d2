# licenses.txt, the licence texts of the libraries and fonts the program uses,
# assembled at build time (scripts/licenses.sh) beside the artwork, where
# scripts/layout-sample.sh takes it from.
file(GLOB UI_LICENSE_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/licenses/*.txt ${CMAKE_SOURCE_DIR}/licenses/fonts/*.txt)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/artwork/licenses.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/artwork
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/licenses.sh ${CMAKE_BINARY_DIR}/artwork/licenses.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/licenses.sh ${UI_LICENSE_INPUTS}
  COMMENT "Licence texts")
add_custom_target(licenses ALL DEPENDS ${CMAKE_BINARY_DIR}/artwork/licenses.txt)
