# The built-in phrase rows, generated from data/phrases/.
set(UI_PHRASE_FILES en de es fr ko nl sv ru)
set(UI_PHRASE_INPUTS)
foreach(l ${UI_PHRASE_FILES})
  list(APPEND UI_PHRASE_INPUTS ${CMAKE_SOURCE_DIR}/data/phrases/${l}.txt)
endforeach()
set(UI_PHRASE_OUT ${CMAKE_BINARY_DIR}/generated/phrasetable.cpp)
add_custom_command(OUTPUT ${UI_PHRASE_OUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/phrases/genphrases.py ${UI_PHRASE_OUT} ${UI_PHRASE_INPUTS}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/phrases/genphrases.py ${UI_PHRASE_INPUTS}
  COMMENT "Generating the built-in phrase rows")
target_sources(uicore PRIVATE ${UI_PHRASE_OUT})
