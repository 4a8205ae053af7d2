// The board link under faults through the real program: a pour given up while
// the link failed is stopped once the boards answer again, and the next pour
// is dispensed; every dispense the boards executed under a fault leaves one
// record with its time; a board line that hangs up is closed and opened
// again when the boards are back.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <dirent.h>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/homeroute.h"
#include "support/hostrun.h"
#include "support/sampletower.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;

using testsupport::kPour;

// A board log line: "<board ms> <name> seq=..." or "<board ms> control ...".
struct boardline {
  unsigned long ms;
  std::string text;
};
std::vector<boardline> BoardLines(HostRun& run) {
  std::vector<boardline> out;
  for (const std::string& l : run.PeerLines(peer::board)) {
    size_t sp = l.find(' ');
    if (sp == std::string::npos) continue;
    out.push_back({strtoul(l.c_str(), nullptr, 10), l.substr(sp + 1)});
  }
  return out;
}
bool Starts(const boardline& l, const std::string& what) { return l.text.compare(0, what.size(), what) == 0; }
size_t FindFrom(const std::vector<boardline>& v, const std::string& what, size_t from) {
  for (size_t i = from; i < v.size(); ++i)
    if (Starts(v[i], what)) return i;
  return std::string::npos;
}

// The home page awake with its pictures in (two screens a while apart alike)
// and the boards given every module.
void Awake(HostRun& run) {
  ASSERT_TRUE(run.WaitForOutput("Wake(true)\nSetFrame(-1)\n", 30000)) << run.Output();
  std::vector<uint32_t> last;
  ASSERT_TRUE(run.WaitForScreen(
      [&](const std::vector<uint32_t>& px) {
        bool same = !last.empty() && px == last;
        last = px;
        if (!same) testsupport::WaitUntil([] { return false; }, 300);
        return same;
      },
      20000));
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, " delays seq=", 30000)) << run.PeerLog(peer::board);
}

// The program with brand 0 offering its flavor and extra carbonation, the
// boards taking faults on their control FIFO, awake and ready to pour.
void StartWithBoardControl(HostRun& run) {
  testsupport::settingsvariant v;
  v.extra = {{"B1", std::string(testsupport::kExtraCarb) + testsupport::FlavorValves({"F1"})}};
  run.Box().WriteFile("/var/zerbix/settings.xml", testsupport::SampleSettings(v));
  std::string fifo = run.MakeBoardControl();
  ASSERT_TRUE(run.Start({"--control", fifo})) << run.Log();
  Awake(run);
}

// With choose, brand 0, its flavor and sparkling water chosen; then the
// pour button held until the boards start the dispense.
void StartPour(HostRun& run, int dispensesBefore, bool choose) {
  if (choose) testsupport::ChooseBrandFlavorAndWater(run);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(run.Press(kPour[0], kPour[1]));
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return run.CountPeerLines(peer::board, " dispense seq=") > dispensesBefore; }, 10000))
      << run.Output().substr(run.Output().size() > 3000 ? run.Output().size() - 3000 : 0);
}

struct faultrow {
  const char* name;
  const char* on;
  const char* off;
};
void PrintTo(const faultrow& r, std::ostream* os) { *os << r.name; }

class GivenUpPour : public ::testing::TestWithParam<faultrow> {};

TEST_P(GivenUpPour, IsStoppedOnceTheBoardsAnswerAndTheNextPourIsDispensed) {
  const faultrow& r = GetParam();
  HostRun run;
  StartWithBoardControl(run);
  if (::testing::Test::HasFatalFailure()) return;
  StartPour(run, 0, true);
  // The fault 1 s into the pour; the program gives the pour up and the
  // finger leaves the button while the boards still do not answer.
  testsupport::WaitUntil([] { return false; }, 1000);
  run.BoardControl(r.on);
  ASSERT_TRUE(run.WaitForLog("E: Pour on slot 0 ended: the controller is recovering", 15000)) << run.Log();
  ASSERT_TRUE(run.Release());
  // Long enough for the recovery to give up resuming and go through the run
  // reset: the hello one second after the failure, the one right after it,
  // and the next one a second later all fail (three hello exchanges, each
  // with its own sequence number; a resend keeps its number).
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        std::vector<boardline> l = BoardLines(run);
        std::set<std::string> seqs;
        size_t i = FindFrom(l, std::string("control ") + r.on, 0);
        while (i != std::string::npos && (i = FindFrom(l, "hello seq=", i + 1)) != std::string::npos)
          seqs.insert(l[i].text.substr(0, l[i].text.find(' ', 6)));
        return seqs.size() >= 3;
      },
      20000))
      << run.PeerLog(peer::board);
  EXPECT_EQ(run.CountPeerLines(peer::board, " stop seq="), 0) << "no stop got through the fault";
  run.BoardControl(r.off);
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, std::string("control ") + r.off)) << run.PeerLog(peer::board);

  // No touch: the stop follows the first hello after the fault, within 2 s,
  // and before any new dispense.
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, " stop seq=", 15000)) << run.PeerLog(peer::board);
  std::vector<boardline> lines = BoardLines(run);
  size_t off = FindFrom(lines, std::string("control ") + r.off, 0);
  size_t hello = FindFrom(lines, "hello seq=", off);
  size_t stop = FindFrom(lines, "stop seq=", off);
  ASSERT_NE(hello, std::string::npos);
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(hello, stop);
  EXPECT_NE(lines[stop].text.find("data=00"), std::string::npos) << lines[stop].text;
  EXPECT_LE(lines[stop].ms - lines[hello].ms, 2000u) << run.PeerLog(peer::board);
  EXPECT_EQ(FindFrom(lines, "dispense seq=", off), std::string::npos) << "nothing started before the stop";
  EXPECT_LT(FindFrom(lines, "greeted seq=", off), stop) << "greeted again after the run reset";
  EXPECT_TRUE(run.WaitForLog("W: Slot 0 ")) << run.Log();

  // The next pour is dispensed (the board does not find slot 0 busy) and recorded.
  StartPour(run, 1, false);
  ASSERT_TRUE(run.Release());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return run.CountPeerLines(peer::board, " stop seq=") == 2; }, 10000))
      << run.PeerLog(peer::board);
  EXPECT_EQ(run.CountPeerLines(peer::board, "(busy)"), 0) << run.PeerLog(peer::board);
  EXPECT_TRUE(run.WaitForPeerLine(peer::dlog, "dispense")) << run.PeerLog(peer::dlog);
  EXPECT_EQ(run.Log().find("slot state 5"), std::string::npos) << run.Log();
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

INSTANTIATE_TEST_SUITE_P(Faults, GivenUpPour,
                         ::testing::Values(faultrow{"silent", "silent on", "silent off"},
                                           faultrow{"dropall", "drop 1000000", "drop 0"},
                                           faultrow{"misecho", "misecho 1000000", "misecho 0"},
                                           faultrow{"delay3000", "delay 3000", "delay 0"},
                                           faultrow{"noise", "noise 2", "noise 0"}),
                         [](const ::testing::TestParamInfo<faultrow>& i) { return std::string(i.param.name); });

// The pour times of the dispense records the data-log peer received, in
// order (-1 for a record without one).
std::vector<long> PourTimes(HostRun& run) {
  std::vector<long> out;
  for (const std::string& l : run.PeerLines(peer::dlog)) {
    if (l.compare(0, 9, "dispense ") != 0) continue;
    size_t p = l.find("<pourtime>");
    out.push_back(p == std::string::npos ? -1 : strtol(l.c_str() + p + 10, nullptr, 10));
  }
  return out;
}

// When a fault comes: one second into a held pour (and cleared a few seconds
// after the release), on the start's reply, or on the amount's reply after
// the stop.
enum class faultat { midpour, start, amount };
struct recordrow {
  const char* name;
  faultat at;
  const char* on;
  const char* off;  // null: the fault ends by itself
  const char* line;  // what the program logs of it, if anything
};
void PrintTo(const recordrow& r, std::ostream* os) { *os << r.name; }

class PourRecords : public ::testing::TestWithParam<recordrow> {};

TEST_P(PourRecords, EveryDispenseOfTheBoardsLeavesOneRecordWithItsTime) {
  const recordrow& r = GetParam();
  HostRun run;
  StartWithBoardControl(run);
  if (::testing::Test::HasFatalFailure()) return;
  auto Fault = [&](const char* line) {
    run.BoardControl(line);
    ASSERT_TRUE(run.WaitForPeerLine(peer::board, std::string("control ") + line)) << run.PeerLog(peer::board);
  };
  if (r.at == faultat::start) Fault(r.on);
  if (::testing::Test::HasFatalFailure()) return;
  StartPour(run, 0, true);
  testsupport::WaitUntil([] { return false; }, 1000);
  if (r.at == faultat::midpour) {
    Fault(r.on);
    testsupport::WaitUntil([] { return false; }, 3000);
    ASSERT_TRUE(run.Release());
    testsupport::WaitUntil([] { return false; }, 4000);
  } else {
    if (r.at == faultat::amount) Fault(r.on);
    ASSERT_TRUE(run.Release());
  }
  if (r.off) Fault(r.off);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return PourTimes(run).size() == 1; }, 20000))
      << run.PeerLog(peer::dlog) << run.Log();

  // The next pour is dispensed and recorded.
  StartPour(run, run.CountPeerLines(peer::board, " dispense seq="), false);
  testsupport::WaitUntil([] { return false; }, 1000);
  ASSERT_TRUE(run.Release());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return PourTimes(run).size() == 2; }, 20000))
      << run.PeerLog(peer::dlog) << run.Log();
  testsupport::WaitUntil([] { return false; }, 1500);  // nothing more comes

  std::vector<long> times = PourTimes(run);
  EXPECT_EQ(static_cast<int>(times.size()), run.CountPeerLines(peer::board, "(started slot 0"))
      << run.PeerLog(peer::board);
  for (long t : times) EXPECT_GT(t, 0) << run.PeerLog(peer::dlog);
  EXPECT_EQ(run.Log().find("Dispense refused"), std::string::npos) << run.Log();
  if (r.line) {
    std::string log = run.Log();
    size_t at = log.find(r.line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(r.line, at + 1), std::string::npos) << "once: " << log;
  }
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

const char kGivenUp[] = "; its record's amounts may be short";
INSTANTIATE_TEST_SUITE_P(
    Faults, PourRecords,
    ::testing::Values(recordrow{"silent", faultat::midpour, "silent on", "silent off", kGivenUp},
                      recordrow{"dropall", faultat::midpour, "drop 1000000", "drop 0", kGivenUp},
                      recordrow{"misecho", faultat::midpour, "misecho 1000000", "misecho 0", kGivenUp},
                      recordrow{"delay1000", faultat::midpour, "delay 1000", "delay 0", nullptr},
                      recordrow{"startmisecho", faultat::start, "misecho 1 5", nullptr, nullptr},
                      recordrow{"startshort", faultat::start, "short 5 0", nullptr, nullptr},
                      recordrow{"amountshort", faultat::amount, "short 7 0", nullptr, nullptr},
                      recordrow{"amountlost", faultat::amount, "short 7 0 3", nullptr,
                                "W: Pour on slot 0: no amount from the controller"}),
    [](const ::testing::TestParamInfo<recordrow>& i) { return std::string(i.param.name); });

// The descriptors of a process that point at path.
int OpenCount(pid_t pid, const std::string& path) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  int n = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    char target[PATH_MAX];
    ssize_t len = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string(target, static_cast<size_t>(len)) == path) ++n;
  }
  closedir(d);
  return n;
}

TEST(BoardLine, HungUpLineIsClosedAndTheRestartedBoardIsGreeted) {
  HostRun run;
  ASSERT_TRUE(run.Start()) << run.Log();
  ASSERT_TRUE(run.WaitForPeerLine(peer::board, " delays seq=", 30000)) << run.PeerLog(peer::board);
  char slave[PATH_MAX];
  ssize_t len = readlink(run.Path("/dev/ttydispctl").c_str(), slave, sizeof slave - 1);
  ASSERT_GT(len, 0);
  const std::string line(slave, static_cast<size_t>(len));
  const pid_t ui = run.Ui()->Pid();
  ASSERT_EQ(OpenCount(ui, line), 1);

  ASSERT_TRUE(run.KillBoard());
  ASSERT_TRUE(run.WaitForLog("E: Serial line /dev/ttydispctl hung up")) << run.Log();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return OpenCount(ui, line) == 0; }, 2000)) << "the line is closed";
  // Gone for a while: still one error line, the program still running.
  testsupport::WaitUntil([] { return false; }, 3000);
  std::string log = run.Log();
  size_t first = log.find("E: Serial line");
  EXPECT_EQ(log.find("E: Serial line", first + 1), std::string::npos) << log;
  EXPECT_TRUE(run.Ui()->IsRunning());

  int hellos = run.CountPeerLines(peer::board, " hello seq=");
  int greetings = run.CountPeerLines(peer::board, " greeted seq=");
  ASSERT_TRUE(run.StartBoard());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return run.CountPeerLines(peer::board, " hello seq=") > hellos; }, 3000))
      << run.Log();
  EXPECT_TRUE(run.WaitForLog("W: Serial line /dev/ttydispctl is back")) << run.Log();
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return run.CountPeerLines(peer::board, " greeted seq=") > greetings; }, 10000))
      << run.PeerLog(peer::board);
  EXPECT_EQ(run.Stop(SIGTERM), 0) << run.Log();
}

}  // namespace
