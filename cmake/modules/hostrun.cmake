# Target `hostrun`: what scripts/run.sh uses, and nothing else (the program
# with its appended resources, the sample's artwork and licence texts, the
# zone table, the simulated peers and the developer tools). The default
# target still builds everything, tests and benchmarks included.
add_custom_target(hostrun)
foreach(t ui artwork licenses zonetable dispctlsim sysmanpeer videopeer dlogpeer ntppeer fbshot touchtool uiview)
  if(TARGET ${t})
    add_dependencies(hostrun ${t})
  endif()
endforeach()
