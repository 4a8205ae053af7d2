// For targets whose code under test prints progress lines on standard output:
// adds -close_fd_mask=1 to the fuzzer's options (unless one is given), so the
// lines neither slow the run down nor bury its report.
#pragma once

#include <cstring>

namespace fuzzsupport {

inline void QuietStdout(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (strncmp((*argv)[i], "-close_fd_mask=", 15) == 0) return;
  static char kMask[] = "-close_fd_mask=1";
  // A copy of the argument vector with the option after the program name.
  static char** vArgs = new char*[static_cast<size_t>(*argc) + 2];
  vArgs[0] = (*argv)[0];
  vArgs[1] = kMask;
  for (int i = 1; i < *argc; ++i) vArgs[i + 1] = (*argv)[i];
  vArgs[*argc + 1] = nullptr;
  ++*argc;
  *argv = vArgs;
}

}  // namespace fuzzsupport
