# The pixel loops are the hot path of every frame: let the compiler vectorise them.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/gfx/pixelops.cpp ${CMAKE_SOURCE_DIR}/src/gfx/gfxdc.cpp
                            PROPERTIES COMPILE_OPTIONS "-O3")
# The NEON forms: on 32-bit ARM only their unit is built for NEON (the rest
# keeps the toolchain's ABI flags, and the program picks them at start-up
# when the processor has NEON).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/gfx/pixelops_neon.cpp ${CMAKE_SOURCE_DIR}/src/gfx/pixelops_neon_xform.cpp
                              PROPERTIES COMPILE_OPTIONS "-O3;-mfpu=neon")
else()
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/gfx/pixelops_neon.cpp ${CMAKE_SOURCE_DIR}/src/gfx/pixelops_neon_xform.cpp
                              PROPERTIES COMPILE_OPTIONS "-O3")
endif()
