# Generator tools for cross builds. A host build gathers every executable of
# tools/*/ into ${CMAKE_BINARY_DIR}/hosttools/<toolname> (target `hosttools`,
# part of the default build); a cross build names that folder in
# UI_HOST_TOOLS_DIR and runs its C++ generators from there, as
# ${UI_HOST_TOOLS_DIR}/<toolname>, since its own builds of them cannot run here.
set(UI_HOST_TOOLS_DIR "" CACHE PATH "Folder of the host-built generator tools (cross builds)")

if(CMAKE_CROSSCOMPILING)
  if(NOT UI_HOST_TOOLS_DIR)
    message(STATUS "UI_HOST_TOOLS_DIR is not set: C++ generators cannot run in this cross build")
  endif()
else()
  set(UI_HOSTTOOLS_OUT ${CMAKE_BINARY_DIR}/hosttools)
  set(UI_HOSTTOOLS_COMMANDS COMMAND ${CMAKE_COMMAND} -E make_directory ${UI_HOSTTOOLS_OUT})
  set(UI_HOSTTOOLS_TARGETS)
  file(GLOB UI_HOSTTOOLS_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(d ${UI_HOSTTOOLS_DIRS})
    if(EXISTS ${d}/CMakeLists.txt)
      get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
          list(APPEND UI_HOSTTOOLS_TARGETS ${t})
          list(APPEND UI_HOSTTOOLS_COMMANDS
               COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${t}> ${UI_HOSTTOOLS_OUT}/)
        endif()
      endforeach()
    endif()
  endforeach()
  add_custom_target(hosttools ALL ${UI_HOSTTOOLS_COMMANDS} VERBATIM)
  if(UI_HOSTTOOLS_TARGETS)
    add_dependencies(hosttools ${UI_HOSTTOOLS_TARGETS})
  endif()
endif()

# Test programs that start other programs of this build run them through the
# same emulator (tests/support/target.h). Only the test support library gets
# the definition; the tests' targets are made after this file is read, so it
# is added once the whole directory is.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " UI_TARGET_EMULATOR)
  function(ui_tests_use_emulator)
    if(TARGET uitestsupport)
      target_compile_definitions(uitestsupport PUBLIC UI_TARGET_EMULATOR="${UI_TARGET_EMULATOR}")
    endif()
  endfunction()
  cmake_language(DEFER CALL ui_tests_use_emulator)
endif()
