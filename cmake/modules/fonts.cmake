# The five built-in bitmap fonts, rasterised at build time by tools/fontgen
# from the outline fonts of the Debian packages fonts-dejavu-core and
# fonts-nanum (licences in licenses/fonts/), embedded into uicore as binary.
set(UI_FONT_LATIN /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(UI_FONT_HANGUL /usr/share/fonts/truetype/nanum/NanumGothic.ttf)
foreach(f ${UI_FONT_LATIN} ${UI_FONT_HANGUL})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "${f} is missing: scripts/install-deps.sh installs the font packages")
  endif()
endforeach()
set(UI_FONT_DIR ${CMAKE_BINARY_DIR}/generated/fonts)
set(UI_FONT_CPP ${UI_FONT_DIR}/fontdata.cpp)
if(CMAKE_CROSSCOMPILING)
  if(NOT UI_HOST_TOOLS_DIR)
    message(FATAL_ERROR "The built-in fonts need the host build's fontgen: set UI_HOST_TOOLS_DIR (scripts/build.sh armhf does)")
  endif()
  set(UI_FONTGEN ${UI_HOST_TOOLS_DIR}/fontgen)
  set(UI_FONTGEN_DEP ${UI_FONTGEN})
else()
  set(UI_FONTGEN $<TARGET_FILE:fontgen>)
  set(UI_FONTGEN_DEP fontgen)
endif()
set(UI_FONT_BINS)
foreach(size 33 43 61 71 95)
  foreach(part Ranges Widths Atlas)
    list(APPEND UI_FONT_BINS ${UI_FONT_DIR}/font${size}.${part})
  endforeach()
endforeach()
add_custom_command(
  OUTPUT ${UI_FONT_CPP} ${UI_FONT_BINS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${UI_FONT_DIR}
  COMMAND ${UI_FONTGEN} ${UI_FONT_CPP} ${UI_FONT_DIR} ${UI_FONT_LATIN} ${UI_FONT_HANGUL}
  DEPENDS ${UI_FONTGEN_DEP} ${UI_FONT_LATIN} ${UI_FONT_HANGUL}
  COMMENT "Rasterising the built-in fonts")
set_source_files_properties(${UI_FONT_CPP} PROPERTIES OBJECT_DEPENDS "${UI_FONT_BINS}")
target_sources(uicore PRIVATE ${UI_FONT_CPP})
