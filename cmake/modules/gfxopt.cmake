# The pixel loops are the hot path of every frame: let the compiler vectorise them.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/gfx/pixelops.cpp ${CMAKE_SOURCE_DIR}/src/gfx/gfxdc.cpp
                            PROPERTIES COMPILE_OPTIONS "-O3")
