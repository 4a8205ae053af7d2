// A simulated peer (an executable of sim/) run as a child process for one
// test: started with a script, its recorded lines read back without blocking.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

namespace testsupport {

// Moves this process into a network namespace of its own, so abstract local
// socket names and loopback ports never meet those of tests running in
// parallel, with its loopback device "lo" up. False when the process may not
// (not root).
bool EnterPrivateNetwork();

#ifdef UI_BINARY_DIR
// The path of a simulated peer built with the tests.
inline std::string SimProgram(const char* name) { return std::string(UI_BINARY_DIR) + "/sim/" + name; }
#endif

// Calls tick until cond holds, giving a peer process real time to answer;
// false after 20 s (a guard against hanging, not a measurement).
template <typename Tick, typename Cond> bool TickUntil(Tick tick, Cond cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    tick();
    if (cond()) return true;
    usleep(500);
  }
  return false;
}

class PeerProcess {
 public:
  // Runs the program (see SimProgram) with --script <a file holding script>
  // and the extra arguments, and waits until it listens.
  PeerProcess(const std::string& program, const std::string& script, const std::vector<std::string>& extra = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool IsReady() const { return m_bReady; }
  // Every line recorded so far.
  const std::vector<std::string>& Lines();
  // Whether a line recorded so far is line, or starts with start.
  bool HasLine(const std::string& line);
  bool HasLineStarting(const std::string& start);
  // Waits for the peer to end; its exit status, or -1 when it was killed.
  int Wait();

 private:
  pid_t m_pid;
  int m_fd;
  bool m_bReady;
  std::string m_partial;
  std::string m_script;
  std::vector<std::string> m_lines;
};

}  // namespace testsupport
