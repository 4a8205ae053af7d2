// The real program run on this host as the README's run command runs it, for
// end-to-end tests: the sample dispenser laid out under a sandbox root, the
// simulated boards on a pty, the system-manager, video-player, data-log and
// NTP peers, then `ui`, all in the test's own network namespace. The test
// touches the screen through tools/touch, reads it back through fbshot and
// reads the program's and the peers' logs.
//
// Every wait has a time-out (a guard against hanging, not a measurement) and
// polls; nothing here sleeps a fixed time to let the program catch up.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace testsupport {

// One run of ui under root: its standard error (the log) and, with
// watchdog, the watchdog pipe (its descriptor passed as the first argument)
// are read back without blocking. Standard output goes to stdoutPath
// ("" for /dev/null). The destructor kills a program still running.
class UiProcess {
 public:
  UiProcess(const std::string& root, const std::vector<std::string>& args, bool watchdog,
            const std::string& stdoutPath = "");
  ~UiProcess();
  UiProcess(const UiProcess&) = delete;
  UiProcess& operator=(const UiProcess&) = delete;

  // Reads what is waiting on both pipes.
  void Drain();
  // Waits until the log holds text; false after timeoutMs.
  bool WaitFor(const std::string& text, int timeoutMs = 60000);
  // Sends sig (none for 0) and waits for the exit status (-1 killed by a
  // signal, -2 still running after timeoutMs).
  int Stop(int sig, int timeoutMs = 60000);
  bool IsRunning();
  // How the program ended, once IsRunning said it no longer runs ("" before).
  const std::string& Ending() const { return m_ending; }
  pid_t Pid() const { return m_pid; }
  const std::string& Log() const { return m_log; }
  const std::string& Watchdog() const { return m_watchdog; }

 private:
  pid_t m_pid = -1;
  int m_err = -1, m_wd = -1;
  bool m_done = false;
  std::string m_log, m_watchdog, m_ending;
};

// The simulated peers of the host run, by the name of their log file in
// the sandbox root.
enum class peer { board, sysman, video, dlog, ntp };

class HostRun {
 public:
  static constexpr int kScreenW = 1024, kScreenH = 768;

  // Enters a network namespace of its own (asserting it could) and lays out
  // the sample under a fresh sandbox root; nothing runs yet, so the test may
  // change the sandbox first.
  HostRun();
  // Stops whatever still runs.
  ~HostRun();
  HostRun(const HostRun&) = delete;
  HostRun& operator=(const HostRun&) = delete;

  SandboxRoot& Box() { return m_box; }

  // Starts the peers and then ui; true once the program logged "Ready".
  bool Start(const std::vector<std::string>& boardOptions = {});
  // From the next Start on, ui gets a watchdog pipe (UiProcess::Watchdog).
  void SetWatchdog(bool on) { m_bWatchdog = on; }
  // From the next Start on, the data-logging peer runs this script (its
  // --script), then keeps serving.
  void SetDlogScript(const std::string& script) { m_dlogScript = script; }
  // From the next Start on, the NTP peer follows this script (see
  // sim/ntp/ntppeer.cpp) instead of answering synchronised; "" for that again.
  void SetNtpScript(const std::string& script) { m_ntpScript = script; }
  // Stops ui with sig, then the peers; ui's exit status as UiProcess::Stop.
  int Stop(int sig = 15);
  // Kills the board simulator (SIGKILL: its pty hangs up under ui) and
  // removes its link, and starts it again on the same link with the options
  // of the last Start; StartBoard is true once the new line is there.
  bool KillBoard();
  bool StartBoard();
  UiProcess* Ui() { return m_ui; }
  // When the last Start saw ui ready (after its start-up clock began).
  std::chrono::steady_clock::time_point StartedAt() const { return m_started; }

  // The program's log so far (standard error), and its standard output
  // (the pages' trace lines).
  std::string Log();
  std::string Output();
  // Waits until the log (or the standard output) holds text.
  bool WaitForLog(const std::string& text, int timeoutMs = 10000);
  bool WaitForOutput(const std::string& text, int timeoutMs = 10000);
  // A peer's log, whole or as lines, and a wait for a line containing text.
  std::string PeerLog(peer p);
  std::vector<std::string> PeerLines(peer p);
  bool WaitForPeerLine(peer p, const std::string& text, int timeoutMs = 10000);
  // How many lines of a peer's log contain text.
  int CountPeerLines(peer p, const std::string& text);
  // The boards' control FIFO (their run-time commands, dispctlsim --help):
  // made in the sandbox, its path for Start's "--control"; then a line
  // written to it.
  std::string MakeBoardControl();
  void BoardControl(const std::string& line);

  // Touches at screen coordinates through tools/touch; false when the tool failed.
  bool Tap(int x, int y);
  bool Press(int x, int y);
  bool Move(int x, int y);
  bool Release();
  bool Drag(int x1, int y1, int x2, int y2, int steps = 10);
  // Any command of tools/touch (its arguments as given).
  bool Touch(const std::vector<std::string>& args);

  // The shown buffer, 1024 x 768 pixels 0xAARRGGBB; false when unreadable.
  bool Screen(std::vector<uint32_t>* pixels);
  // One pixel of the shown buffer as 0xRRGGBB (0xFF000000 set when unreadable).
  uint32_t Pixel(int x, int y);
  // The shown buffer written as a PNG picture through the fbshot tool; with
  // upright, turned as the page stands on the tower.
  bool ScreenPng(const std::string& hostPath, bool upright = false);
  // Waits until cond holds on the shown buffer; false after timeoutMs.
  bool WaitForScreen(const std::function<bool(const std::vector<uint32_t>&)>& cond, int timeoutMs = 10000);
  // The host path of a file of the sandbox (system path "/var/...").
  std::string Path(const std::string& systemPath) const { return m_box.Path(systemPath); }

 private:
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outPath);
  // A peer's --script option for script written to the sandbox file
  // (nothing for an empty script).
  std::vector<std::string> ScriptOption(const std::string& script, const std::string& file);

  SandboxRoot m_box;
  UiProcess* m_ui = nullptr;
  std::vector<pid_t> m_peers;
  pid_t m_board = -1;
  std::vector<std::string> m_boardArgs;
  bool m_bWatchdog = false;
  std::string m_dlogScript;
  std::string m_ntpScript;
  std::chrono::steady_clock::time_point m_started{};
};

// Waits until cond holds, polling every 5 ms; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs);
// Colour distance: the largest difference of the three channels of two 0xRRGGBB values.
int ColourDistance(uint32_t a, uint32_t b);

}  // namespace testsupport
