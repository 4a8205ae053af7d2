// A virtual X server (Debian's Xvfb) for the tests and benchmarks of the
// viewer, and the programs they run beside it: the viewer itself, the program
// and xdotool, each with its standard output and error read back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// A program run for the length of a test, its output (standard output and
// error together) gathered without blocking.
class ChildProcess {
 public:
  // A program of this build (through the emulator in a cross build) with
  // extra "NAME=value" environment entries.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});
  // Ends the program with SIGKILL when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return m_pid; }
  // Everything written so far.
  const std::string& Output();
  // Waits (20 s at most, a guard against hanging) until the output holds
  // text at or after position from.
  bool WaitFor(const std::string& text, size_t from = 0);
  // Sends sig (none for 0) and waits for the exit status (-1 killed, -2
  // still running after 20 s).
  int Stop(int sig);

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  bool m_bDone = false;
  std::string m_output;
};

// The server runs in this process's own mount namespace, over a private
// /tmp/.X11-unix, and (after EnterPrivateNetwork) its own network namespace
// for the abstract socket names: tests running in parallel never meet, even
// on the same display number. Needs root, as the tests have here.
class VirtualDisplay {
 public:
  // Starts Xvfb on a free display number (screen 1280 x 1024, 24 bits) and
  // waits until it takes clients.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool IsReady() const { return !m_name.empty(); }
  // Why it did not start.
  const std::string& Problem() const { return m_problem; }
  // "DISPLAY=:n", for ChildProcess.
  std::string Env() const { return "DISPLAY=" + m_name; }
  // Runs xdotool with args on this display: true when it succeeded, with
  // its standard output in *out when given.
  bool XdoTool(const std::vector<std::string>& args, std::string* out = nullptr) const;

 private:
  pid_t m_pid = -1;
  std::string m_name, m_problem;
};

}  // namespace testsupport
