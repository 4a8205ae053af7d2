// Starting programs of this build from a test. In a cross build the kernel here
// cannot run target executables itself (the test programs run under the
// emulator that the toolchain file names), so a child program of this build is
// started through that emulator too. System programs (/bin/cp and the like)
// are host executables and are started directly, never through this.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The argument vector that runs program (a path of this build) with args:
// the emulator's command first in a cross build, else the program itself.
std::vector<std::string> TargetCommand(const std::string& program, const std::vector<std::string>& args = {});

// execv of TargetCommand(program, args), searching the emulator in PATH; for
// the child side of a fork. Returns only on failure (errno set).
void ExecTarget(const std::string& program, const std::vector<std::string>& args = {});

struct targetrun {
  int status;          // exit status, or -1 when the program did not exit normally
  std::string output;  // what it wrote on standard output
};

// Runs program (through ExecTarget) to its end and collects its output.
targetrun RunTarget(const std::string& program, const std::vector<std::string>& args = {});

// For death tests in a program that runs threads (the display's pan thread
// runs in every test program): gtest's "threadsafe" style, which re-runs the
// test program for each death test. Under the emulator of a cross build the
// program cannot re-run itself, so there the death tests fork in place.
void UseThreadSafeDeathTests();

}  // namespace testsupport
