# Placeholder artwork and the resource archive, generated at build time
# (tools/artwork). The archive is appended to the `ui` executable after every
# link, so the program finds built-in images 0 to 27 in its own file.
# ${UI_ARTWORK_DIR}/root is a tree to lay over a sandbox root.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(UI_ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork CACHE INTERNAL "")
set(UI_RESOURCE_ARCHIVE ${UI_ARTWORK_DIR}/resources.pkg CACHE INTERNAL "")
set(UI_ARTWORK_TOOLS ${CMAKE_SOURCE_DIR}/tools/artwork/placeholders.py ${CMAKE_SOURCE_DIR}/tools/artwork/pkgpack.py
    ${CMAKE_SOURCE_DIR}/tools/artwork/canvas.py ${CMAKE_SOURCE_DIR}/tools/artwork/homeart.py
    ${CMAKE_SOURCE_DIR}/tools/artwork/slideart.py)
# The sample's plain brand and flavor lists name image files made here too,
# and its screen-saver list files the slides folders.
file(GLOB UI_ARTWORK_SAMPLE_LISTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/sample/var/zerbix/brands/*.xml
     ${CMAKE_SOURCE_DIR}/data/sample/var/zerbix/flavors/*.xml ${CMAKE_SOURCE_DIR}/data/sample/var/zerbix/ss/list*.txt)
add_custom_command(
  OUTPUT ${UI_ARTWORK_DIR}/stamp ${UI_RESOURCE_ARCHIVE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${UI_ARTWORK_DIR}/resources ${UI_ARTWORK_DIR}/root ${UI_ARTWORK_DIR}/packages
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/artwork/placeholders.py ${UI_ARTWORK_DIR} ${CMAKE_SOURCE_DIR}/data/sample
  DEPENDS ${UI_ARTWORK_TOOLS} ${UI_ARTWORK_SAMPLE_LISTS}
  COMMENT "Placeholder artwork and resource archive")
add_custom_target(artwork ALL DEPENDS ${UI_ARTWORK_DIR}/stamp ${UI_RESOURCE_ARCHIVE})

if(TARGET ui)
  add_dependencies(ui artwork)
  # A new archive relinks the program, and every link appends it again.
  set_property(TARGET ui APPEND PROPERTY LINK_DEPENDS ${UI_RESOURCE_ARCHIVE})
  add_custom_command(TARGET ui POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/artwork/pkgpack.py append $<TARGET_FILE:ui> ${UI_RESOURCE_ARCHIVE}
    COMMENT "Appending the resource archive to ui"
    VERBATIM)
endif()
