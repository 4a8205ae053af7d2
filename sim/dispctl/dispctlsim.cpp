// Simulated dispense-controller board set, on the far side of a pty.
//
// Speaks the boards' side of the serial frames: sync pair B1 FB, command,
// payload length, sequence number, header sum, payload, CRC-16/UMTS (low byte
// first). Every request is answered with a frame that echoes its command and
// sequence number; command 1 asks for the last reply again.
//
//   dispctlsim (--fd N | --link PATH) [options]
//     --fd N            use the inherited pty master N
//     --link PATH       open a pty of its own and point the symlink PATH at its slave
//     --boards N        present boards, 0..16 (default 1)
//     --conflicted B    board B reports a conflict
//     --expansion B     board B is an expansion board (bit 1 of its identifier word 1)
//     --log FILE        request log, one line per request ("-" for standard error)
//     --control FIFO    read run-time commands (below) from this FIFO, one a line
//     --boot-ms N       not ready for N ms after start and after a reset (default 0)
//     --step-ms N       the board's clock advances N ms per status request instead
//                       of following real time (deterministic amounts for tests)
//     --caps W1[,W2]    capability words of the system information (default 0,0)
//     --flow F          flow of a metered valve in fl oz per second (default 1.0)
//     --cal-counts N    counts per second a calibration dispense of a metered
//                       module reports (default 60); one of amount 0 on a stroke
//                       module ends by itself after one stroke
//     and every run-time command as an option: --drop N, --silent, --corrupt N,
//     --misecho N, --delay MS, --noise MS, --refuse CODE, --stall S, --wrongboard,
//     --fault open|short OUT, --notready
//
// Run-time commands: "silent on|off" (answer nothing), "drop N" (ignore the next
// N requests), "corrupt N" (wrong CRC on the next N replies), "misecho N [CMD]"
// (the next N replies, or the next N to command CMD, carry the previous
// sequence number), "delay MS" (every reply that much later, real time),
// "noise MS" (no replies; one junk byte every MS ms of real time instead,
// never a sync byte; "noise 0" ends it), "refuse CODE" (the next start is
// answered with CODE), "short CMD LEN [N]" (the next reply to command CMD, or
// the next N, keeps only LEN payload bytes),
// "stall S on|off" (slot S measures no flow), "reset" (the boards restart:
// slots stop, not ready for the boot time), "ready on|off", "wrongboard
// on|off", "fault open|short OUT", "faults clear".
//
// Log lines: "<board ms> <name> seq=<n> len=<n>[ data=<hex>][ (<what was done>)]";
// every start the boards execute notes "started slot S", every stop of a
// running slot "stopped slot S at <amount>".
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

volatile sig_atomic_t vQuit = 0;
void OnSignal(int) { vQuit = 1; }

uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
const uint64_t kStartMs = MonotonicMs();
// Milliseconds since the board started.
uint64_t RealMs() { return MonotonicMs() - kStartMs; }

// CRC-16/UMTS, bit by bit.
uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c = static_cast<uint16_t>(c ^ (p[i] << 8));
    for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : (c << 1));
  }
  return c;
}

float GetF32(const uint8_t* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
  float f;
  memcpy(&f, &u, 4);
  return f;
}
void PutU32(bytes& b, uint32_t u) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void PutF32(bytes& b, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  PutU32(b, u);
}

const char* CommandName(uint8_t c) {
  static const char* const names[] = {"hello",       "rerequest",  "status",     "delays",      "module",
                                      "dispense",    "stop",       "amount",     "caldispense", "slotparams",
                                      "monitor",     "cmd11",      "cmd12",      "cmd13",       "cmd14",
                                      "cmd15",       "boardinfo",  "faulttable", "resetfaults", "probefaults",
                                      "greeted",     "sysinfo"};
  return c < sizeof names / sizeof names[0] ? names[c] : "unknown";
}

struct module {
  int type = 0;  // 0 none, 1 FCV, 2 metered water, 3 metered syrup, 4 LCV
  float cal = 0;
};

struct slotsim {
  bool busy = false;
  bool monitor = false;
  bool metered = false;
  bool reportMeter = false;  // meter value carried in the status reply
  bool byAmount = false;
  bool stalled = false;
  float countRate = 0;  // counts per second reported instead of the time (counted calibration)
  float elapsed = 0;    // seconds, for counted calibrations
  float target = 0;
  uint64_t startMs = 0;
  uint64_t lastMs = 0;
  float amount = 0;
};

struct board {
  // Configuration.
  int boards = 1;
  int conflicted = -1;
  int expansion = -1;
  uint32_t caps1 = 0, caps2 = 0;
  uint64_t bootMs = 0;
  uint32_t stepMs = 0;
  float flow = 1.0f;
  float calCounts = 60.0f;
  // Injected faults.
  bool silent = false;
  int drop = 0, corrupt = 0, misecho = 0;
  int misechoCmd = -1;  // only replies to this command are mis-echoed (-1: every reply)
  uint32_t delayMs = 0;
  uint32_t noiseMs = 0;
  int refuse = -1;
  bool wrongBoard = false;
  bool forcedNotReady = false;
  int shortCmd = -1;  // the next shortCount replies to this command are cut to shortLen bytes
  size_t shortLen = 0;
  int shortCount = 0;
  // State.
  uint64_t simMs = 0;
  uint64_t readyAtMs = 0;
  bool showReset = false;  // after a reset, at least one status shows not ready
  module modules[64];
  uint16_t delays[12] = {};
  slotsim slots[4];
  uint8_t open[32] = {}, shorts[32] = {};
  bool faultsChanged = false;
  uint64_t probeUntilMs = 0;
  bool probing = false;
  bytes lastReply;
} vBoard;

uint64_t Now() { return vBoard.stepMs ? vBoard.simMs : RealMs(); }

FILE* vLog = nullptr;

// The boards restart: slots stop, not ready for the boot time.
void Reset(bool showReset) {
  for (slotsim& s : vBoard.slots) {
    bool stalled = s.stalled;
    s = slotsim();
    s.stalled = stalled;
  }
  vBoard.readyAtMs = Now() + vBoard.bootMs;
  vBoard.showReset = showReset;
  vBoard.probing = false;
}

bool IsReady() { return !vBoard.forcedNotReady && !vBoard.showReset && Now() >= vBoard.readyAtMs; }

// Brings the amounts of running slots up to now.
void Advance() {
  uint64_t now = Now();
  bool anyFlow = false;
  for (slotsim& s : vBoard.slots) {
    if (s.busy && !s.monitor && !s.stalled) anyFlow = true;
  }
  for (slotsim& s : vBoard.slots) {
    if (!s.busy) continue;
    float dt = static_cast<float>(now - s.lastMs) / 1000.0f;
    s.lastMs = now;
    if (s.countRate > 0) {
      // A counted calibration: its time ends it, its count is reported.
      if (!s.stalled) s.elapsed += dt;
      s.amount = s.elapsed * s.countRate;
      if (s.target > 0 && s.elapsed >= s.target) {
        s.amount = s.target * s.countRate;
        s.busy = false;
      }
      continue;
    }
    if (s.monitor) {
      if (anyFlow && !s.stalled) s.amount += dt * vBoard.flow;
    } else if (!s.metered) {
      s.amount += dt;
    } else if (!s.stalled) {
      s.amount += dt * vBoard.flow;
    }
    if (s.byAmount && s.target > 0 && s.amount >= s.target) {
      s.amount = s.target;
      s.busy = false;
    }
  }
  if (vBoard.probing && now >= vBoard.probeUntilMs) {
    vBoard.probing = false;
    vBoard.faultsChanged = true;
  }
}

uint32_t StatusWord(bytes& meters) {
  uint32_t w = 0;
  if (IsReady()) w |= 0x1 | 0x2 | 0x4 | 0x8;
  vBoard.showReset = false;
  for (int s = 0; s < 4; ++s) {
    const slotsim& sl = vBoard.slots[s];
    if (sl.busy) w |= 0x10u << s;
    if (sl.busy && sl.reportMeter) {
      w |= 1u << (20 + s);
      PutF32(meters, sl.amount);
    }
  }
  if (vBoard.probing) w |= 0x100;
  if (vBoard.faultsChanged) w |= 0x200;
  if (vBoard.wrongBoard) w |= 0x2000;
  return w;
}

bool StartSlot(int s, bool metered, bool monitor, bool reportMeter, bool byAmount, float target) {
  slotsim& sl = vBoard.slots[s];
  if (sl.busy) return false;
  bool stalled = sl.stalled;
  sl = slotsim();
  sl.stalled = stalled;
  sl.busy = true;
  sl.metered = metered;
  sl.monitor = monitor;
  sl.reportMeter = reportMeter;
  sl.byAmount = byAmount;
  sl.target = target;
  sl.startMs = sl.lastMs = Now();
  return true;
}

// A start reply code: an injected refusal, 5 for a busy slot, else 0.
uint8_t StartCode(int s, bool metered, bool monitor, bool reportMeter, bool byAmount, float target,
                  std::string& note) {
  if (vBoard.refuse >= 0) {
    uint8_t c = static_cast<uint8_t>(vBoard.refuse);
    vBoard.refuse = -1;
    note = "refused " + std::to_string(c);
    return c;
  }
  if (!StartSlot(s, metered, monitor, reportMeter, byAmount, target)) {
    note = "busy";
    return 5;
  }
  note = "started slot " + std::to_string(s);
  return 0;
}

// One stroke of a stroke module, in seconds.
constexpr float kStrokeSeconds = 0.5f;

bool IsMetered(int m) { return m >= 0 && m < 64 && (vBoard.modules[m].type == 2 || vBoard.modules[m].type == 3); }

// Builds the reply payload of one request.
bytes Handle(uint8_t cmd, const bytes& p, std::string& note) {
  bytes r;
  Advance();
  switch (cmd) {
    case 0:
    case 20:
      break;
    case 2: {
      if (vBoard.stepMs) {
        vBoard.simMs += vBoard.stepMs;
        Advance();
      }
      bytes meters;
      uint32_t w = StatusWord(meters);
      PutU32(r, w);
      r.insert(r.end(), meters.begin(), meters.end());
      break;
    }
    case 3:
      if (p.size() == 24) {
        for (int i = 0; i < 12; ++i) vBoard.delays[i] = static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
        r.push_back(0);
      } else {
        r.push_back(1);
      }
      break;
    case 4: {
      // type, index, code, first output, then by type.
      static const int lens[] = {3, 4, 8, 9, 16};
      if (p.size() < 3 || p[1] >= 64) {
        r.push_back(2);
        break;
      }
      int type = p[0];
      if (type > 4 || p.size() != static_cast<size_t>(lens[type])) {
        r.push_back(3);
        break;
      }
      module& m = vBoard.modules[p[1]];
      m.type = type;
      m.cal = type == 2 || type == 4 ? GetF32(&p[4]) : type == 3 ? GetF32(&p[5]) : 0.0f;
      r.push_back(0);
      break;
    }
    case 5: {
      if (p.size() < 20) {
        r.push_back(2);
        break;
      }
      int s = p[8] & 3;
      uint16_t flags = static_cast<uint16_t>(p[8] | p[9] << 8);
      bool metered = IsMetered(p[7] & 1 ? p[0] : -1);
      float amount = GetF32(&p[16]);
      r.push_back(StartCode(s, metered, false, (flags & 0x20) != 0, (flags & 0x4) != 0, amount, note));
      break;
    }
    case 6:
      if (!p.empty() && p[0] < 4 && vBoard.slots[p[0]].busy) {
        vBoard.slots[p[0]].busy = false;
        char buf[64];
        snprintf(buf, sizeof buf, "stopped slot %u at %.3f", p[0], static_cast<double>(vBoard.slots[p[0]].amount));
        note = buf;
      }
      break;
    case 7:
      if (!p.empty() && p[0] < 4) PutF32(r, vBoard.slots[p[0]].amount);
      break;
    case 8: {
      if (p.size() < 10) {
        r.push_back(2);
        break;
      }
      float secs = GetF32(&p[2]);
      int s = p[1] & 3;
      int type = p[0] < 64 ? vBoard.modules[p[0]].type : 0;
      if (type == 3 && secs <= 0) secs = kStrokeSeconds;
      uint8_t code = StartCode(s, false, false, false, secs > 0, secs, note);
      if (code == 0 && type == 2) vBoard.slots[s].countRate = vBoard.calCounts;
      r.push_back(code);
      break;
    }
    case 9:
      r.push_back(p.size() >= 4 ? 0 : 2);
      break;
    case 10: {
      if (p.size() < 6) {
        r.push_back(2);
        break;
      }
      uint16_t flags = static_cast<uint16_t>(p[1] | p[2] << 8);
      r.push_back(StartCode(flags & 3, true, true, (flags & 0x20) != 0, false, 0, note));
      break;
    }
    case 16: {
      int b = p.empty() ? 99 : p[0];
      uint8_t flags = 0;
      if (b < vBoard.boards) flags |= 1;
      if (b == vBoard.conflicted) flags |= 2;
      r.push_back(flags);
      r.push_back(2);                                  // major
      r.push_back(7);                                  // minor
      r.push_back(static_cast<uint8_t>(100 + b));      // build, low byte
      r.push_back(0);
      // Identifier word 1; bit 1 marks an expansion board.
      PutU32(r, ((0x5100u + static_cast<uint32_t>(b)) & ~2u) | (b == vBoard.expansion ? 2u : 0u));
      PutU32(r, 0xD15C0000u);                          // identifier word 2
      break;
    }
    case 17:
      r.insert(r.end(), vBoard.open, vBoard.open + 32);
      r.insert(r.end(), vBoard.shorts, vBoard.shorts + 32);
      vBoard.faultsChanged = false;
      break;
    case 18:
      memset(vBoard.open, 0, sizeof vBoard.open);
      memset(vBoard.shorts, 0, sizeof vBoard.shorts);
      vBoard.faultsChanged = true;
      break;
    case 19:
      vBoard.probing = true;
      vBoard.probeUntilMs = Now() + 300;
      break;
    case 21: {
      PutU32(r, vBoard.caps1);
      PutU32(r, vBoard.caps2);
      r.push_back(1);
      const char* info = "SIMBOARD";
      r.insert(r.end(), info, info + strlen(info));
      break;
    }
    default:
      note = "unknown command";
      break;
  }
  return r;
}

bytes Frame(uint8_t cmd, uint8_t seq, const bytes& payload) {
  bytes f;
  f.reserve(payload.size() + 8);
  uint8_t len = static_cast<uint8_t>(payload.size());
  for (uint8_t b : {uint8_t(0xB1), uint8_t(0xFB), cmd, len, seq}) f.push_back(b);
  f.push_back(static_cast<uint8_t>(0xB1 + 0xFB + cmd + len + seq));
  for (uint8_t b : payload) f.push_back(b);
  uint16_t c = Crc16(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(c));
  f.push_back(static_cast<uint8_t>(c >> 8));
  return f;
}

struct pending {
  uint64_t dueMs;
  bytes frame;
};
std::deque<pending> vOut;
int vFd = -1;

void Emit(const bytes& f) {
  if (vBoard.delayMs) {
    vOut.push_back({RealMs() + vBoard.delayMs, f});
    return;
  }
  size_t off = 0;
  while (off < f.size()) {
    ssize_t n = write(vFd, f.data() + off, f.size() - off);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      struct pollfd pf = {vFd, POLLOUT, 0};
      poll(&pf, 1, 10);
    }
  }
}

void LogRequest(uint8_t cmd, uint8_t seq, const bytes& p, const std::string& note) {
  if (!vLog) return;
  fprintf(vLog, "%llu %s seq=%u len=%zu", static_cast<unsigned long long>(Now()), CommandName(cmd), seq, p.size());
  if (!p.empty()) {
    fprintf(vLog, " data=");
    for (uint8_t b : p) fprintf(vLog, "%02x", b);
  }
  if (!note.empty()) fprintf(vLog, " (%s)", note.c_str());
  fprintf(vLog, "\n");
  fflush(vLog);
}

void OnRequest(uint8_t cmd, uint8_t seq, const bytes& p) {
  std::string note;
  if (vBoard.silent) {
    LogRequest(cmd, seq, p, "silent");
    return;
  }
  if (vBoard.noiseMs > 0) {
    LogRequest(cmd, seq, p, "noise");
    return;
  }
  if (vBoard.drop > 0) {
    --vBoard.drop;
    LogRequest(cmd, seq, p, "dropped");
    return;
  }
  if (cmd == 1) {
    LogRequest(cmd, seq, p, vBoard.lastReply.empty() ? "nothing to repeat" : "");
    if (!vBoard.lastReply.empty()) Emit(vBoard.lastReply);
    return;
  }
  bytes r = Handle(cmd, p, note);
  if (vBoard.shortCmd == cmd) {
    if (--vBoard.shortCount <= 0) vBoard.shortCmd = -1;
    if (r.size() > vBoard.shortLen) r.resize(vBoard.shortLen);
    note += note.empty() ? "short" : ", short";
  }
  bytes f = Frame(cmd, seq, r);
  vBoard.lastReply = f;
  if (vBoard.misecho > 0 && (vBoard.misechoCmd < 0 || vBoard.misechoCmd == cmd)) {
    --vBoard.misecho;
    f = Frame(cmd, static_cast<uint8_t>(seq - 1), r);
    note += note.empty() ? "misecho" : ", misecho";
  }
  if (vBoard.corrupt > 0) {
    --vBoard.corrupt;
    f[f.size() - 1] ^= 0x5A;
    note += note.empty() ? "corrupted" : ", corrupted";
  }
  LogRequest(cmd, seq, p, note);
  Emit(f);
}

// Receive buffer: frames are hunted for by their sync pair.
bytes vIn;

void ParseInput() {
  for (;;) {
    size_t i = 0;
    while (i + 1 < vIn.size() && !(vIn[i] == 0xB1 && vIn[i + 1] == 0xFB)) ++i;
    if (i + 1 >= vIn.size()) {
      // Keep a trailing B1 that may start a sync pair.
      bool keep = !vIn.empty() && vIn.back() == 0xB1;
      vIn.erase(vIn.begin(), vIn.end() - (keep ? 1 : 0));
      return;
    }
    vIn.erase(vIn.begin(), vIn.begin() + static_cast<long>(i));
    if (vIn.size() < 6) return;
    uint8_t sum = static_cast<uint8_t>(vIn[0] + vIn[1] + vIn[2] + vIn[3] + vIn[4]);
    if (sum != vIn[5]) {
      if (vLog) fprintf(vLog, "%llu bad header\n", static_cast<unsigned long long>(Now())), fflush(vLog);
      vIn.erase(vIn.begin(), vIn.begin() + 2);
      continue;
    }
    size_t len = static_cast<size_t>(vIn[3]) + 8;
    if (vIn.size() < len) return;
    uint16_t crc = static_cast<uint16_t>(vIn[len - 2] | vIn[len - 1] << 8);
    if (Crc16(vIn.data(), len - 2) != crc) {
      if (vLog) fprintf(vLog, "%llu bad crc\n", static_cast<unsigned long long>(Now())), fflush(vLog);
      vIn.erase(vIn.begin(), vIn.begin() + 2);
      continue;
    }
    bytes payload(vIn.begin() + 6, vIn.begin() + static_cast<long>(len) - 2);
    uint8_t cmd = vIn[2], seq = vIn[4];
    vIn.erase(vIn.begin(), vIn.begin() + static_cast<long>(len));
    OnRequest(cmd, seq, payload);
  }
}

bool OnOff(const std::string& s) { return s == "on" || s == "1" || s == "true"; }

// One command, from the control FIFO or the command line; false when unknown.
bool Command(const std::vector<std::string>& w) {
  if (w.empty()) return true;
  const std::string& c = w[0];
  auto Arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
  auto Num = [&](size_t i) { return strtol(Arg(i).c_str(), nullptr, 0); };
  if (c == "silent") {
    vBoard.silent = w.size() < 2 || OnOff(Arg(1));
  } else if (c == "drop") {
    vBoard.drop = static_cast<int>(Num(1));
  } else if (c == "corrupt") {
    vBoard.corrupt = static_cast<int>(Num(1));
  } else if (c == "misecho") {
    vBoard.misecho = static_cast<int>(Num(1));
    vBoard.misechoCmd = w.size() > 2 ? static_cast<int>(Num(2)) : -1;
  } else if (c == "delay") {
    vBoard.delayMs = static_cast<uint32_t>(Num(1));
  } else if (c == "noise") {
    vBoard.noiseMs = static_cast<uint32_t>(Num(1));
  } else if (c == "short") {
    vBoard.shortCmd = static_cast<int>(Num(1));
    vBoard.shortLen = static_cast<size_t>(Num(2));
    vBoard.shortCount = w.size() > 3 ? static_cast<int>(Num(3)) : 1;
  } else if (c == "refuse") {
    vBoard.refuse = static_cast<int>(Num(1));
  } else if (c == "stall") {
    long s = Num(1);
    if (s < 0 || s > 3) return false;
    vBoard.slots[s].stalled = w.size() < 3 || OnOff(Arg(2));
  } else if (c == "reset") {
    Reset(true);
  } else if (c == "ready") {
    vBoard.forcedNotReady = !OnOff(Arg(1));
  } else if (c == "notready") {
    vBoard.forcedNotReady = true;
  } else if (c == "wrongboard") {
    vBoard.wrongBoard = w.size() < 2 || OnOff(Arg(1));
  } else if (c == "fault") {
    long out = Num(2);
    if (out < 0 || out > 255) return false;
    uint8_t* set = Arg(1) == "open" ? vBoard.open : Arg(1) == "short" ? vBoard.shorts : nullptr;
    if (!set) return false;
    set[out >> 3] = static_cast<uint8_t>(set[out >> 3] | 1 << (out & 7));
    vBoard.faultsChanged = true;
  } else if (c == "faults") {
    memset(vBoard.open, 0, sizeof vBoard.open);
    memset(vBoard.shorts, 0, sizeof vBoard.shorts);
    vBoard.faultsChanged = true;
  } else {
    return false;
  }
  if (vLog) {
    std::string line;
    for (const std::string& s : w) line += (line.empty() ? "" : " ") + s;
    fprintf(vLog, "%llu control %s\n", static_cast<unsigned long long>(Now()), line.c_str());
    fflush(vLog);
  }
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string s;
  while (in >> s) w.push_back(s);
  return w;
}

int Usage(int status) {
  fprintf(status ? stderr : stdout,
          "usage: dispctlsim (--fd N | --link PATH) [options]\n"
          "  --boards N  --conflicted B  --expansion B  --log FILE  --control FIFO  --boot-ms N  --step-ms N\n"
          "  --caps W1[,W2]  --flow F  --cal-counts N\n"
          "faults, as options or as lines on the control FIFO (without the dashes):\n"
          "  silent on|off, drop N, corrupt N, misecho N [CMD], delay MS, noise MS (0 ends it),\n"
          "  refuse CODE, short CMD LEN [N], stall S on|off, reset, ready on|off, wrongboard on|off,\n"
          "  fault open|short OUT, faults clear\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link, logPath, controlPath;
  std::vector<std::vector<std::string>> commands;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto Next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--help") {
      return Usage(0);
    } else if (a == "--fd") {
      vFd = atoi(Next().c_str());
    } else if (a == "--link") {
      link = Next();
    } else if (a == "--boards") {
      vBoard.boards = atoi(Next().c_str());
    } else if (a == "--conflicted") {
      vBoard.conflicted = atoi(Next().c_str());
    } else if (a == "--expansion") {
      vBoard.expansion = atoi(Next().c_str());
    } else if (a == "--log") {
      logPath = Next();
    } else if (a == "--control") {
      controlPath = Next();
    } else if (a == "--boot-ms") {
      vBoard.bootMs = strtoull(Next().c_str(), nullptr, 0);
    } else if (a == "--step-ms") {
      vBoard.stepMs = static_cast<uint32_t>(strtoul(Next().c_str(), nullptr, 0));
    } else if (a == "--caps") {
      std::string v = Next();
      vBoard.caps1 = static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 0));
      size_t comma = v.find(',');
      if (comma != std::string::npos) vBoard.caps2 = static_cast<uint32_t>(strtoul(v.c_str() + comma + 1, nullptr, 0));
    } else if (a == "--flow") {
      vBoard.flow = strtof(Next().c_str(), nullptr);
    } else if (a == "--cal-counts") {
      vBoard.calCounts = strtof(Next().c_str(), nullptr);
    } else if (a.compare(0, 2, "--") == 0) {
      // A run-time command as an option, with its arguments up to the next option.
      std::vector<std::string> w = {a.substr(2)};
      while (i + 1 < argc && strncmp(argv[i + 1], "--", 2) != 0) w.push_back(argv[++i]);
      commands.push_back(w);
    } else {
      return Usage(2);
    }
  }
  if ((vFd < 0) == link.empty()) return Usage(2);
  if (vBoard.boards < 0 || vBoard.boards > 16) return Usage(2);

  if (!logPath.empty()) {
    vLog = logPath == "-" ? stderr : fopen(logPath.c_str(), "a");
    if (!vLog) {
      perror(logPath.c_str());
      return 1;
    }
  }

  int slaveHold = -1;
  if (!link.empty()) {
    vFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (vFd < 0 || grantpt(vFd) != 0 || unlockpt(vFd) != 0) {
      perror("pty");
      return 1;
    }
    const char* slave = ptsname(vFd);
    // Holding the slave open keeps the master readable while no program is
    // attached; raw, so nothing is echoed back before the program sets it up.
    slaveHold = open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK);
    struct termios t;
    if (slaveHold >= 0 && tcgetattr(slaveHold, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(slaveHold, TCSANOW, &t);
    }
    unlink(link.c_str());
    if (symlink(slave, link.c_str()) != 0) {
      perror(link.c_str());
      return 1;
    }
    printf("%s\n", slave);
    fflush(stdout);
  }
  {
    struct termios t;
    if (tcgetattr(vFd, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(vFd, TCSANOW, &t);
    }
    fcntl(vFd, F_SETFL, fcntl(vFd, F_GETFL) | O_NONBLOCK);
  }

  int control = -1;
  if (!controlPath.empty()) {
    // Read-write, so the FIFO never reports end of file between writers.
    control = open(controlPath.c_str(), O_RDWR | O_NONBLOCK);
    if (control < 0) {
      perror(controlPath.c_str());
      return 1;
    }
  }

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Reset(false);
  for (const auto& w : commands) {
    if (!Command(w)) {
      fprintf(stderr, "dispctlsim: unknown option --%s\n", w[0].c_str());
      return 2;
    }
  }

  std::string controlLine;
  uint64_t noiseDueMs = 0;
  uint32_t noiseState = 1;
  while (!vQuit) {
    struct pollfd pf[2] = {{vFd, POLLIN, 0}, {control, POLLIN, 0}};
    int timeout = vOut.empty() ? 50 : 1;
    if (vBoard.noiseMs > 0 && static_cast<int>(vBoard.noiseMs) < timeout) timeout = static_cast<int>(vBoard.noiseMs);
    int n = poll(pf, control >= 0 ? 2 : 1, timeout);
    if (n < 0 && errno != EINTR) break;
    if (pf[0].revents & POLLIN) {
      uint8_t buf[512];
      ssize_t got = read(vFd, buf, sizeof buf);
      if (got > 0) {
        vIn.insert(vIn.end(), buf, buf + got);
        ParseInput();
      }
    } else if (pf[0].revents & (POLLHUP | POLLERR)) {
      // No program on the slave side yet (or any more).
      usleep(10000);
    }
    if (control >= 0 && (pf[1].revents & POLLIN)) {
      char buf[256];
      ssize_t got = read(control, buf, sizeof buf);
      for (ssize_t i = 0; i < got; ++i) {
        if (buf[i] != '\n') {
          controlLine += buf[i];
          continue;
        }
        if (!Command(Words(controlLine))) fprintf(stderr, "dispctlsim: unknown command: %s\n", controlLine.c_str());
        controlLine.clear();
      }
    }
    uint64_t now = RealMs();
    if (vBoard.noiseMs > 0 && now >= noiseDueMs) {
      // Junk from a small generator, with 0xB1 left out so that no sync pair
      // (and so no frame) can ever form. A failed write is the line's own
      // fault and shows on the next poll.
      noiseState = noiseState * 1103515245u + 12345u;
      uint8_t junk = static_cast<uint8_t>(noiseState >> 16);
      if (junk == 0xB1) junk = 0x00;
      ssize_t w = write(vFd, &junk, 1);
      (void)w;
      noiseDueMs = now + vBoard.noiseMs;
    }
    while (!vOut.empty() && vOut.front().dueMs <= now) {
      bytes f = vOut.front().frame;
      vOut.pop_front();
      uint32_t saved = vBoard.delayMs;
      vBoard.delayMs = 0;
      Emit(f);
      vBoard.delayMs = saved;
    }
  }
  if (!link.empty()) unlink(link.c_str());
  if (slaveHold >= 0) close(slaveHold);
  return 0;
}
