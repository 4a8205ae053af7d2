/*
 * Runs ui and its simulated peers as child processes under one sandbox root and follows them by
 * polling. Start brings up the boards, then the other peers, then ui; Stop ends ui first and the
 * peers after it. The peers and ui's standard output write to files, which are read again from the
 * start on each query. The log and the watchdog bytes come through pipes instead and are gathered
 * only when Drain runs, so the calls that wait on ui drain as they poll. Timed waits go through
 * WaitUntil.
 */
#include "support/hostrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "fbshot.h"
#include "support/peerproc.h"
#include "support/target.h"

namespace testsupport {

namespace {

using clk = std::chrono::steady_clock;

std::string Binary(const std::string& rel) { return std::string(UI_BINARY_DIR) + "/" + rel; }

const char* LogName(peer p) {
  switch (p) {
    case peer::board:
      return "/dispctl-requests.log";
    case peer::sysman:
      return "/sysmanpeer.log";
    case peer::video:
      return "/videopeer.log";
    case peer::dlog:
      return "/dlogpeer.log";
    case peer::ntp:
      return "/ntppeer.log";
  }
  return "";
}

}  // namespace

// The condition is tried before the clock is read, so a time-out of 0 still tests it once. A slow
// condition can overrun the limit, since the clock is read only between tries.
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
  auto end = clk::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (cond()) return true;
    if (clk::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// 0x102030 against 0x112A30 differs by 1, 10 and 0 in its channels, so the distance is 10. The
// loop stops before bit 24, which leaves an alpha byte out of the comparison.
int ColourDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// ---- UiProcess --------------------------------------------------------------

UiProcess::UiProcess(const std::string& root, const std::vector<std::string>& args, bool watchdog,
                     const std::string& stdoutPath) {
  // The error pipe can be close-on-exec because the child writes to it through descriptor 2, and a
  // duplicate made by dup2 does not carry that flag. The watchdog pipe is made without it, as its
  // write end must stay open in the new program under the very number passed as an argument.
  int err[2], wd[2];
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  EXPECT_EQ(pipe(wd), 0);
  m_pid = fork();
  if (m_pid == 0) {
    setenv("UI_ROOT", root.c_str(), 1);
    dup2(err[1], 2);
    int out = stdoutPath.empty() ? open("/dev/null", O_WRONLY)
                                 : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    dup2(out, 1);
    close(wd[0]);
    std::vector<std::string> a = args;
    if (watchdog) a.insert(a.begin(), std::to_string(wd[1]));
    ExecTarget(Binary("ui"), a);
    // Reached only when the program could not be run. _exit skips the exit handlers and the stdio
    // buffers the child copied from the test, which would otherwise run or be written twice.
    _exit(127);
  }
  close(err[1]);
  close(wd[1]);
  m_err = err[0];
  m_wd = wd[0];
  // An empty pipe now makes read return -1 instead of blocking, and that is what ends the loops in
  // Drain.
  fcntl(m_err, F_SETFL, O_NONBLOCK);
  fcntl(m_wd, F_SETFL, O_NONBLOCK);
}

UiProcess::~UiProcess() {
  // Once m_done is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (m_pid > 0 && !m_done) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  close(m_err);
  close(m_wd);
}

void UiProcess::Drain() {
  char buf[4096];
  ssize_t n;
  while ((n = read(m_err, buf, sizeof buf)) > 0) m_log.append(buf, static_cast<size_t>(n));
  while ((n = read(m_wd, buf, sizeof buf)) > 0) m_watchdog.append(buf, static_cast<size_t>(n));
}

bool UiProcess::WaitFor(const std::string& text, int timeoutMs) {
  return WaitUntil(
      [&] {
        Drain();
        return m_log.find(text) != std::string::npos;
      },
      timeoutMs);
}

bool UiProcess::IsRunning() {
  if (m_done) return false;
  int status = 0;
  // WNOHANG gives 0 while the child runs. A match reaps it, which can happen only once, so the
  // ending is kept here and m_done stops later calls from waiting on the pid again.
  if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
    m_done = true;
    m_ending = WIFEXITED(status)     ? "exit status " + std::to_string(WEXITSTATUS(status))
               : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                     : "status " + std::to_string(status);
    return false;
  }
  return true;
}

int UiProcess::Stop(int sig, int timeoutMs) {
  if (m_done) return -1;
  if (sig) kill(m_pid, sig);
  int status = 0;
  bool exited = WaitUntil(
      [&] {
        // Emptying the pipes while waiting keeps a program that still logs on its way out from
        // blocking on a full pipe and never ending.
        Drain();
        return waitpid(m_pid, &status, WNOHANG) == m_pid;
      },
      timeoutMs);
  // m_done stays false here, so the destructor still kills and reaps the program.
  if (!exited) return -2;
  m_done = true;
  // Picks up what was written between the last poll's drain and the exit; the pipes keep it after
  // the writer is gone.
  Drain();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- HostRun ----------------------------------------------------------------

HostRun::HostRun() {
  EXPECT_TRUE(EnterPrivateNetwork()) << "needs a network namespace of its own";
  std::string cmd = "UI_ARTWORK=" + Binary("artwork") + " bash " + SourceDir() + "/scripts/layout-sample.sh " +
                    m_box.Root();
  EXPECT_EQ(system(cmd.c_str()), 0);
}

HostRun::~HostRun() {
  if (m_ui) Stop(SIGKILL);
}

// Each child that could be forked joins m_peers, the list Stop signals and reaps. The output file
// is truncated, so a peer's log begins anew with each spawn.
pid_t HostRun::Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& outPath) {
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    ExecTarget(program, args);
    _exit(127);
  }
  if (pid > 0) m_peers.push_back(pid);
  return pid;
}

std::vector<std::string> HostRun::ScriptOption(const std::string& script, const std::string& file) {
  if (script.empty()) return {};
  m_box.WriteFile(file, script);
  return {"--script", m_box.Root() + file};
}

bool HostRun::Start(const std::vector<std::string>& boardOptions) {
  const std::string root = m_box.Root();
  // The boards on a pty of their own, at the "dispctl" device of the sample.
  std::vector<std::string> board = {"--link", root + "/dev/ttydispctl", "--boards", "2", "--log",
                                    root + LogName(peer::board)};
  board.insert(board.end(), boardOptions.begin(), boardOptions.end());
  // Kept so that StartBoard can give a new simulator the same link and options.
  m_boardArgs = board;
  m_board = Spawn(Binary("sim/dispctlsim"), board, "/dev/null");
  if (m_board <= 0) return false;
  // Written before the system-manager peer is spawned, because its --zonefile option names this
  // table.
  m_box.WriteFile("/usr/zerbix/zones.tbl", ReadWholeFile(Binary("generated/zones.tbl")));
  // The stick's node, as the host mounter sees it, is reported as a device event.
  Spawn(Binary("sim/sysmanpeer"), {"--zonefile", "/usr/zerbix/zones.tbl", "--stick", root + "/dev/sda1"},
        root + LogName(peer::sysman));
  Spawn(Binary("sim/videopeer"), {}, root + LogName(peer::video));
  std::vector<std::string> dlog = {"--store", root + "/datalog"};
  for (const std::string& o : ScriptOption(m_dlogScript, "/dlogpeer.script")) dlog.push_back(o);
  Spawn(Binary("sim/dlogpeer"), dlog, root + LogName(peer::dlog));
  Spawn(Binary("sim/ntppeer"), ScriptOption(m_ntpScript, "/ntppeer.script"), root + LogName(peer::ntp));
  struct stat st;
  // stat follows links, so this holds only when the link's target exists too. ui starts after that
  // and finds its board device in place.
  if (!WaitUntil([&] { return stat((root + "/dev/ttydispctl").c_str(), &st) == 0; }, 20000)) return false;
  m_ui = new UiProcess(root, {}, m_bWatchdog, root + "/ui-stdout.log");
  // A program that ends before it is ready fails the start at once, saying
  // how it ended (its log follows in the test's message).
  const bool timedOut = !WaitUntil([&] { return m_ui->WaitFor("Ready\n", 0) || !m_ui->IsRunning(); }, 60000);
  // Asked again because ui can write the line and end between the two tests in the wait above. The
  // time-out of 0 means one drain and one search, which also brings the last lines of an ended
  // program into the log.
  if (!m_ui->WaitFor("Ready\n", 0)) {
    std::cerr << "ui not ready: " << (timedOut ? "still starting after 60 s" : "it ended, " + m_ui->Ending()) << "\n";
    return false;
  }
  m_started = std::chrono::steady_clock::now();
  return true;
}

bool HostRun::KillBoard() {
  if (m_board <= 0) return false;
  kill(m_board, SIGKILL);
  waitpid(m_board, nullptr, 0);
  // Its link would dangle at a pty number the system hands to the next pty
  // anyone opens; gone, as the node of an unplugged adapter is.
  unlink((m_box.Root() + "/dev/ttydispctl").c_str());
  // The board was reaped above, so its pid must leave the list before Stop signals everything on
  // it.
  for (size_t i = 0; i < m_peers.size(); ++i)
    if (m_peers[i] == m_board) m_peers.erase(m_peers.begin() + static_cast<long>(i));
  // Makes a second KillBoard return false until StartBoard has set a new pid.
  m_board = -1;
  return true;
}

bool HostRun::StartBoard() {
  const std::string link = m_box.Root() + "/dev/ttydispctl";
  m_board = Spawn(Binary("sim/dispctlsim"), m_boardArgs, "/dev/null");
  if (m_board <= 0) return false;
  // The new board points the link at its own pty.
  struct stat st;
  // KillBoard removed the old link, so finding one here means that the new simulator made it and
  // that its pty exists.
  return WaitUntil([&] { return stat(link.c_str(), &st) == 0; }, 20000);
}

int HostRun::Stop(int sig) {
  int status = -1;
  if (m_ui) {
    status = m_ui->Stop(sig);
    delete m_ui;
    m_ui = nullptr;
  }
  // The peers outlive ui, so they can still answer it while it shuts down. All are signalled
  // before the first is waited for, which lets them end side by side.
  for (pid_t p : m_peers) kill(p, SIGTERM);
  for (pid_t p : m_peers) waitpid(p, nullptr, 0);
  m_peers.clear();
  return status;
}

// The log belongs to the UiProcess that Stop deletes, so a test must read it before stopping;
// afterwards this gives an empty string. Output and the peers' logs are files and can still be
// read then.
std::string HostRun::Log() {
  if (!m_ui) return "";
  m_ui->Drain();
  return m_ui->Log();
}

// The program's standard output is a file: its lines arrive as stdio
// flushes them.
std::string HostRun::Output() { return ReadWholeFile(m_box.Root() + "/ui-stdout.log"); }

bool HostRun::WaitForLog(const std::string& text, int timeoutMs) {
  return m_ui && m_ui->WaitFor(text, timeoutMs);
}

bool HostRun::WaitForOutput(const std::string& text, int timeoutMs) {
  return WaitUntil([&] { return Output().find(text) != std::string::npos; }, timeoutMs);
}

std::string HostRun::PeerLog(peer p) { return ReadWholeFile(m_box.Root() + LogName(p)); }

std::vector<std::string> HostRun::PeerLines(peer p) {
  std::vector<std::string> lines;
  std::istringstream in(PeerLog(p));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A line counts once however often it holds the text.
int HostRun::CountPeerLines(peer p, const std::string& text) {
  int n = 0;
  for (const std::string& line : PeerLines(p))
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

namespace {
const char kBoardControl[] = "/dev/dispctl-control";
}  // namespace

std::string HostRun::MakeBoardControl() {
  const std::string fifo = Path(kBoardControl);
  // mkfifo fails on a path that already exists, so this works once for each sandbox.
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
  return fifo;
}

void HostRun::BoardControl(const std::string& line) { m_box.WriteFile(kBoardControl, line + "\n"); }

bool HostRun::WaitForPeerLine(peer p, const std::string& text, int timeoutMs) {
  return WaitUntil(
      [&] {
        for (const std::string& line : PeerLines(p))
          if (line.find(text) != std::string::npos) return true;
        return false;
      },
      timeoutMs);
}

bool HostRun::Touch(const std::vector<std::string>& args) {
  return RunTarget(Binary("tools/touch/touch"), args).status == 0;
}

bool HostRun::Tap(int x, int y) { return Touch({"tap", std::to_string(x), std::to_string(y)}); }
bool HostRun::Press(int x, int y) { return Touch({"press", std::to_string(x), std::to_string(y)}); }
bool HostRun::Move(int x, int y) { return Touch({"move", std::to_string(x), std::to_string(y)}); }
bool HostRun::Release() { return Touch({"release"}); }
bool HostRun::Drag(int x1, int y1, int x2, int y2, int steps) {
  return Touch({"drag", std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2),
                   std::to_string(steps)});
}

bool HostRun::Screen(std::vector<uint32_t>* pixels) {
  std::string error;
  return fbshot::ReadShown(m_box.Root() + "/dev/fb0", pixels, &error);
}

uint32_t HostRun::Pixel(int x, int y) {
  std::vector<uint32_t> px;
  // The marker has its top byte set, which the mask below clears in a real pixel, so a failed read
  // can't be taken for black. The range test comes first and keeps the index inside the picture:
  // (10, 2) is 2 * 1024 + 10 = 2058.
  if (x < 0 || y < 0 || x >= kScreenW || y >= kScreenH || !Screen(&px)) return 0xFF000000u;
  return px[size_t(y) * kScreenW + size_t(x)] & 0xFFFFFFu;
}

bool HostRun::ScreenPng(const std::string& hostPath, bool upright) {
  std::vector<std::string> args = {m_box.Root() + "/dev/fb0", hostPath};
  if (upright) args.insert(args.begin(), "--upright");
  return RunTarget(Binary("tools/fbshot/fbshot"), args).status == 0;
}

// A buffer that can't be read counts as a condition not yet met and is tried again at the next
// poll.
bool HostRun::WaitForScreen(const std::function<bool(const std::vector<uint32_t>&)>& cond, int timeoutMs) {
  std::vector<uint32_t> px;
  return WaitUntil([&] { return Screen(&px) && cond(px); }, timeoutMs);
}

}  // namespace testsupport
