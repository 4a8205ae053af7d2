// The simulated dispense-controller board (sim/dispctl) on the far side of a
// pty, and a driver that runs the program's frame layer and controller logic
// against it on the fake clock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/fakeclock.h"
#include "support/pty.h"

namespace testsupport {

class BoardSim {
 public:
  // Starts the board with extra command-line options. Its clock advances
  // 100 ms per status request, in step with a program polling every 100 ms.
  explicit BoardSim(const std::vector<std::string>& options = {});
  ~BoardSim();
  BoardSim(const BoardSim&) = delete;
  BoardSim& operator=(const BoardSim&) = delete;

  const std::string& SlavePath() const { return m_pty.SlavePath(); }
  // A run-time command ("silent on", "refuse 5", ...); returns once the board took it.
  void Control(const std::string& line);
  // The board's log, one line each.
  std::vector<std::string> Log() const;
  // The names of the requests received, in order ("hello", "status", ...).
  std::vector<std::string> Requests() const;
  // The payload bytes (lower-case hex) of every request with this name, in order.
  std::vector<std::string> Payloads(const std::string& name) const;

 private:
  PtyPair m_pty;
  std::string m_dir, m_logPath, m_fifoPath;
  pid_t m_pid;
  int m_fifo;
};

// Opens serial port 0 on the board's pty, initialises the frame layer and the
// controller logic, and ticks them once per millisecond of the fake clock.
// After each request written it gives the board a moment of real time to
// answer, so replies come in before the fake clock moves on.
class BoardLink {
 public:
  BoardLink(BoardSim& sim, FakeClock& clock);
  // n ticks: comm::DataSM, ctl::Poll, one fake millisecond.
  void Tick(uint32_t n = 1);
  // Ticks until pred holds (true) or maxMs fake milliseconds passed (false).
  bool RunUntil(const std::function<bool()>& pred, uint32_t maxMs);

 private:
  FakeClock& m_clock;
};

}  // namespace testsupport
