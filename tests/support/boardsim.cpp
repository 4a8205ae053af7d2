/*
 * Runs the dispctlsim simulator as a child process and connects the display controller code to it
 * over a pseudo-terminal. BoardSim owns the process and a temporary folder with its request log
 * and control FIFO; tests steer the board through the FIFO and read the log to see what it
 * received. BoardLink opens the terminal as serial port 0 and starts comm and ctl on it, and Tick
 * then drives them on the fake clock. The port operations and the write flag are shared by the
 * whole file, so links cannot be used side by side.
 */
#include "support/boardsim.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"
#include "support/sandbox.h"
#include "support/target.h"

namespace testsupport {
namespace {

std::string SimPath() {
  const char* dir = getenv("UI_BINARY_DIR");
  if (dir && dir[0]) return std::string(dir) + "/sim/dispctlsim";
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "dispctlsim";
  std::string s(exe, static_cast<size_t>(n));
  return s.substr(0, s.rfind('/')) + "/sim/dispctlsim";
}

// Port 0's operations, with writes noted so the driver knows a reply is due.
serialif vPort;
bool vWrote = false;
// How long a tick after a write waits for the board's reply, in real time.
// Under the emulator of a cross build the board runs emulated too, and slower.
#ifdef UI_TARGET_EMULATOR
constexpr int kReplyWaitMs = 1000;
#else
constexpr int kReplyWaitMs = 200;
#endif

uint16_t NotedWrite(const uint8_t* p, uint16_t n) {
  uint16_t w = vPort.Write(p, n);
  if (w > 0) vWrote = true;
  return w;
}

}  // namespace

BoardSim::BoardSim(const std::vector<std::string>& options) : m_pid(-1), m_fifo(-1) {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/boardsim.XXXXXX";
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
  m_dir = tmpl;
  m_logPath = m_dir + "/requests.log";
  m_fifoPath = m_dir + "/control";
  if (mkfifo(m_fifoPath.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  std::vector<std::string> args = {"--fd", std::to_string(m_pty.Master()), "--log", m_logPath,
                                   "--control", m_fifoPath, "--step-ms", "100"};
  args.insert(args.end(), options.begin(), options.end());
  m_pid = fork();
  if (m_pid == 0) {
    ExecTarget(SimPath(), args);  // through the emulator in a cross build
    // _exit skips the exit handlers and stdio buffers copied from the test process.
    _exit(127);
  }
  // Opened for reading too, since a write-only non-blocking open fails while the board has not yet
  // opened its end.
  m_fifo = open(m_fifoPath.c_str(), O_RDWR | O_NONBLOCK);
}

BoardSim::~BoardSim() {
  // A failed fork leaves -1, and kill with -1 would signal every process it may reach.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_fifo >= 0) close(m_fifo);
  RemoveTree(m_dir);
}

void BoardSim::Control(const std::string& line) {
  std::string l = line + "\n";
  if (write(m_fifo, l.data(), l.size()) != static_cast<ssize_t>(l.size())) throw std::runtime_error("control");
  std::string expect = " control " + line;
  // A bound in real time (a guard against hanging): on a loaded machine, or
  // under the emulator, the board may take seconds to read the line.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& s : Log()) {
      if (s.size() >= expect.size() && s.compare(s.size() - expect.size(), expect.size(), expect) == 0) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  throw std::runtime_error("the board did not take: " + line);
}

std::vector<std::string> BoardSim::Log() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadWholeFile(m_logPath));
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

std::vector<std::string> BoardSim::Requests() const {
  std::vector<std::string> names;
  for (const std::string& l : Log()) {
    std::istringstream in(l);
    std::string time, name, seq;
    in >> time >> name >> seq;
    if (seq.compare(0, 4, "seq=") == 0) names.push_back(name);
  }
  return names;
}

std::vector<std::string> BoardSim::Payloads(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& l : Log()) {
    if (l.find(" " + name + " seq=") == std::string::npos) continue;
    size_t p = l.find("data=");
    // With no space after the data, find gives npos and the oversized count makes substr run to
    // the end of the line. A request without data adds an empty string, so positions match the
    // requests of that name.
    out.push_back(p == std::string::npos ? "" : l.substr(p + 5, l.find(' ', p) - p - 5));
  }
  return out;
}

BoardLink::BoardLink(BoardSim& sim, FakeClock& clock) : m_clock(clock) {
  if (!linuxserial::Open(linuxserial::BAUD_115200, sim.SlavePath().c_str(), 0)) throw std::runtime_error("serial");
  // vPort must be filled before comm starts, since NotedWrite passes its writes on to it.
  linuxserial::GetInterface(0, &vPort);
  serialif noted = vPort;
  noted.Write = NotedWrite;
  vWrote = false;
  comm::Init(noted);
  ctl::Init();
}

void BoardLink::Tick(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    comm::DataSM();
    ctl::Poll();
    m_clock.Advance(1);
    if (vWrote) {
      vWrote = false;
      struct pollfd p = {linuxserial::GetFd(), POLLIN, 0};
      // The board runs in real time and the link on the fake clock; without this wait, ticks could
      // race to a timeout before the reply arrives. poll returns early once bytes are there.
      poll(&p, 1, kReplyWaitMs);
    }
  }
}

// maxMs counts ticks of fake time; pred is checked before each one and once more after the last,
// so 0 still checks it once.
bool BoardLink::RunUntil(const std::function<bool()>& pred, uint32_t maxMs) {
  for (uint32_t i = 0; i < maxMs; ++i) {
    if (pred()) return true;
    Tick();
  }
  return pred();
}

}  // namespace testsupport
