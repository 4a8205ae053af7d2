// Controller logic against the simulated board over a real pty.
#include "dispctllib/ctl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"

namespace {

using testsupport::BoardLink;
using testsupport::BoardSim;

// Unused entries are -1 and travel as ff in the dispense request.
const int32_t kOnlyModule0[7] = {0, -1, -1, -1, -1, -1, -1};

size_t Count(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<size_t>(std::count(v.begin(), v.end(), s));
}

// Index of the first occurrence of s at or after from, or npos.
size_t Find(const std::vector<std::string>& v, const std::string& s, size_t from = 0) {
  // A start position past the end, npos included, gives npos, so the result of a failed search can
  // be passed on as from.
  for (size_t i = from; i < v.size(); ++i) {
    if (v[i] == s) return i;
  }
  return std::string::npos;
}

// The log lines of requests with this name.
std::vector<std::string> Lines(const BoardSim& sim, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& l : sim.Log()) {
    // The space in front and the " seq=" behind make the whole name match, so a name that merely
    // contains this one is not picked up.
    if (l.find(" " + name + " seq=") != std::string::npos) out.push_back(l);
  }
  return out;
}

std::string Data(const std::string& line) {
  // Takes the hex digits between "data=" and the next space or the end of the line. A line without
  // the field gives the same empty string as one with no data.
  size_t p = line.find("data=");
  if (p == std::string::npos) return "";
  size_t e = line.find(' ', p);
  return line.substr(p + 5, e == std::string::npos ? std::string::npos : e - p - 5);
}

class CtlTest : public ::testing::Test {
 protected:
  // May be called several times in one test. Each call brings a new board whose log starts empty,
  // and the counts made per case rely on that; the clock simply runs on.
  void Start(const std::vector<std::string>& options = {}) {
    m_sim.reset(new BoardSim(options));
    m_link.reset(new BoardLink(*m_sim, m_clock));
  }
  // Runs until the greeting is done and every module and the delays are sent.
  void StartRunning(const std::vector<std::string>& options = {}) {
    Start(options);
    ASSERT_TRUE(m_link->RunUntil([] { return ctl::IsRunning(); }, 5000));
    // The delays go out after the last module, so seeing them means the upload is through.
    ASSERT_TRUE(m_link->RunUntil([&] { return Count(m_sim->Requests(), "delays") == 1; }, 20000));
    // Leaves time for what follows the upload, such as the first read of the fault table, so that
    // tests begin with plain status polling.
    m_link->Tick(300);
  }
  bool RunUntil(const std::function<bool()>& pred, uint32_t ms) { return m_link->RunUntil(pred, ms); }
  std::vector<std::string> Requests() { return m_sim->Requests(); }

  // Members are destroyed in reverse order, so the link goes first, then the board and the clock
  // it was given.
  testsupport::FakeClock m_clock;
  std::unique_ptr<BoardSim> m_sim;
  std::unique_ptr<BoardLink> m_link;
};

TEST_F(CtlTest, GreetingReadsSystemAndEveryBoardBeforePolling) {
  testsupport::StdoutCapture out;
  // Two boards are present, the second one conflicted, and the two capability words are 0x12 and
  // 0x3.
  Start({"--boards", "2", "--conflicted", "1", "--caps", "0x12,0x3"});
  EXPECT_EQ(ctl::GetStatus(), 3u);
  ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 5000));
  m_link->Tick(50);
  std::vector<std::string> r = Requests();
  std::vector<std::string> expect = {"hello", "greeted", "status", "sysinfo"};
  // All sixteen board numbers are asked for, although just two boards are present.
  for (int b = 0; b < 16; ++b) expect.push_back("boardinfo");
  expect.push_back("status");
  ASSERT_GE(r.size(), expect.size());
  // Only the leading part is compared, because polling may already have added more status
  // requests.
  EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + static_cast<long>(expect.size())), expect);
  std::vector<std::string> boards = Lines(*m_sim, "boardinfo");
  ASSERT_EQ(boards.size(), 16u);
  const char* hex = "0123456789abcdef";
  for (int b = 0; b < 16; ++b) EXPECT_EQ(Data(boards[b]), std::string("0") + hex[b]);

  EXPECT_TRUE(ctl::IsBoardPresent(0));
  EXPECT_TRUE(ctl::IsBoardPresent(1));
  EXPECT_FALSE(ctl::IsBoardPresent(2));
  EXPECT_FALSE(ctl::IsBoardConflicted(0));
  EXPECT_TRUE(ctl::IsBoardConflicted(1));
  const ctlboard* b1 = ctl::GetBoardInfo(1);
  EXPECT_EQ(b1->uMajor, 2);
  EXPECT_EQ(b1->uMinor, 7);
  EXPECT_EQ(b1->uBuild, 101);
  // The first argument is tested against 0x12 and the second against 0x3: 0x10 and 0x1 are set
  // there, 0x4 is not. Asking for nothing succeeds.
  EXPECT_TRUE(ctl::HasCapabilities(0x10, 0x1));
  EXPECT_TRUE(ctl::HasCapabilities(0, 0));
  EXPECT_FALSE(ctl::HasCapabilities(0x4, 0));

  std::string text = out.Text();
  // The system line prints the second capability word in front of the first, so 0x12 and 0x3
  // appear as 0000000300000012.
  for (const char* line : {"Success!\r", "System ready\r", "System 0000000300000012 53494D424F415244\r",
                           "Board 0: v2.07.100 D15C000000005100\r", "Board 1: v2.07.101 D15C000000005101 Conflicted!\r",
                           "Information read\r"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
  EXPECT_EQ(text.find("Board 2:"), std::string::npos);
}

TEST_F(CtlTest, NotReadyBoardIsOnlyPolledEvery100Ms) {
  testsupport::StdoutCapture out;
  Start({"--notready", "--wrongboard"});
  // A board that reports itself not ready must hold the controller at this stage: no system
  // information, no modules, just polls.
  m_link->Tick(1000);
  std::vector<std::string> r = Requests();
  ASSERT_GE(r.size(), 3u);
  EXPECT_EQ(r[0], "hello");
  EXPECT_EQ(r[1], "greeted");
  size_t statuses = Count(r, "status");
  EXPECT_EQ(statuses, r.size() - 2) << "nothing but status after the greeting";
  // One second holds ten polls at 100 ms; the lower bound leaves room for the greeting.
  EXPECT_GE(statuses, 8u);
  EXPECT_LE(statuses, 10u);
  std::string text = out.Text();
  size_t wrong = 0;
  for (size_t p = text.find("Wrong board\r"); p != std::string::npos; p = text.find("Wrong board\r", p + 1)) ++wrong;
  // The message is printed for each status reply, not just for the first.
  EXPECT_EQ(wrong, statuses);
  EXPECT_EQ(ctl::GetStatus(), 5u);

  // Both conditions end without a reset, and the controller has to go on from its polling by
  // itself.
  m_sim->Control("wrongboard off");
  m_sim->Control("ready on");
  ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 3000));
  EXPECT_EQ(ctl::GetStatus(), 0u);
}

TEST_F(CtlTest, ModulesAndDelaysAreUploadedThenStatusEvery100Ms) {
  StartRunning();
  std::vector<std::string> modules = Lines(*m_sim, "module");
  ASSERT_EQ(modules.size(), 64u);
  // The default record of module 5: FCV, code 1, output 5.
  EXPECT_EQ(Data(modules[5]), "01050105");
  // The delays are 16-bit values, low byte first: 24 bytes or 48 digits. The first five delays
  // take 20 digits, with 50 as 3200 and 75 as 4b00, and 28 zeros remain.
  std::vector<std::string> delays = Lines(*m_sim, "delays");
  ASSERT_EQ(delays.size(), 1u);
  // Twelve delays, delay 2 = 50 and delay 4 = 75 by default.
  EXPECT_EQ(Data(delays[0]), "00000000320000004b00" + std::string(28, '0'));
  EXPECT_EQ(Count(Requests(), "faulttable"), 1u);

  // Polls from the upload phase are subtracted, so just the steady second is measured.
  size_t before = Count(Requests(), "status");
  m_link->Tick(1000);
  size_t polls = Count(Requests(), "status") - before;
  // Ten polls are expected; one more or less depends on where the second starts between two polls.
  EXPECT_GE(polls, 9u);
  EXPECT_LE(polls, 11u);
  EXPECT_EQ(ctl::GetStatus(), 0u);

  ctlmodule water = {MODTYPE::VOLWM, 7, 0, {2.5f, 0, 0}, 0};
  EXPECT_TRUE(ctl::SetModule(3, water));
  // State 1 marks a record that still has to be sent; it returns to 0 once the board has answered.
  EXPECT_EQ(ctl::GetModule(3)->nState, 1);
  // The new record, and module 7 that used output 7 before, now disabled.
  ASSERT_TRUE(RunUntil([&] { return Lines(*m_sim, "module").size() == 66; }, 1000));
  // The wait above ends when the board logs the request; these ticks let the reply come back and
  // clear the state.
  m_link->Tick(10);
  EXPECT_EQ(ctl::GetModule(3)->nState, 0);
  EXPECT_EQ(ctl::GetModule(7)->nType, MODTYPE::NONE);
  modules = Lines(*m_sim, "module");
  // The second byte is the module, 03, and the fourth its output, 07. The last four bytes are
  // 2.5f, low byte first.
  EXPECT_EQ(Data(modules[64]), "0203110700002040");
  // Module 7 goes out after the new record and in a shorter form, since a disabled module has no
  // output to name.
  EXPECT_EQ(Data(modules[65]), "000700");
}

TEST_F(CtlTest, DispenseStartsGrowsAndStops) {
  StartRunning();
  std::vector<int32_t> seen;
  ctl::StartDispense(0, kOnlyModule0, ctl::DISP_LIVE_AMOUNT, 0.0f, 1.0f);
  // Nothing has been sent yet; the slot stays pending until the board has answered the start.
  EXPECT_EQ(ctl::GetSlotState(0), ctl::SLOT_PENDING);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
  std::vector<std::string> d = Lines(*m_sim, "dispense");
  ASSERT_EQ(d.size(), 1u);
  // Modules, presence mask 1, flags 0x20 with slot 0, rate 1.0, amount 0.
  EXPECT_EQ(Data(d[0]), "00ffffffffffff01200000000000803f00000000");

  // At rate 1.0 half a second adds about 0.5. The bounds of 0.2 and 0.3 allow for the start delay
  // and for amounts that arrive with the polls.
  m_link->Tick(500);
  float a1 = ctl::GetSlotAmount(0);
  m_link->Tick(500);
  float a2 = ctl::GetSlotAmount(0);
  EXPECT_GT(a1, 0.2f);
  EXPECT_GT(a2, a1 + 0.3f);

  ctl::StopSlot(0);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 1000));
  std::vector<std::string> r = Requests();
  size_t stop = Find(r, "stop");
  ASSERT_NE(stop, std::string::npos);
  // The search begins at the stop, so an amount read while the slot was still running does not
  // count.
  EXPECT_NE(Find(r, "amount", stop), std::string::npos);
  // The final amount replaces the last live one and may not fall below it; the upper bound limits
  // how long the stop may take.
  EXPECT_GE(ctl::GetSlotAmount(0), a2);
  EXPECT_LT(ctl::GetSlotAmount(0), a2 + 0.5f);
}

TEST_F(CtlTest, TimedDispenseEndsByItselfAndItsAmountIsRead) {
  StartRunning();
  // 0.8 at rate 1.0 ends after about 0.8 seconds, well within the 3 seconds allowed.
  ctl::StartDispense(0, kOnlyModule0, ctl::DISP_BY_AMOUNT, 0.8f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 3000));
  // The amount is read back after the end, so it matches the request and not the value of some
  // earlier poll.
  EXPECT_FLOAT_EQ(ctl::GetSlotAmount(0), 0.8f);
  EXPECT_EQ(Count(Requests(), "stop"), 0u);
}

TEST_F(CtlTest, StopRightAfterStartSendsTheStartFirst) {
  StartRunning();
  ctl::StartDispense(1, kOnlyModule0, 0, 0.0f, 1.0f);
  // No tick passes between the two calls, so the start is still waiting when the stop is asked
  // for. The stop must not cancel it: both go out, in this order.
  ctl::StopSlot(1);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(1) == ctl::SLOT_IDLE; }, 2000));
  std::vector<std::string> r = Requests();
  size_t start = Find(r, "dispense");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(Find(r, "stop", start), std::string::npos);
}

TEST_F(CtlTest, RefusedStartsAreReportedOnce) {
  struct refusal {
    const char* code;
    int32_t state;
    // What a second read of the slot gives: the refusal itself is handed out once and reading it
    // clears it.
    int32_t after;
  };
  // Code 5 leaves the slot running, the others leave it idle. Code 9 has no state of its own and
  // falls under the general SLOT_FAILED.
  const refusal cases[] = {{"5", ctl::SLOT_REFUSED, ctl::SLOT_RUNNING},
                           {"4", ctl::SLOT_FAILED_CODE4, ctl::SLOT_IDLE},
                           {"6", ctl::SLOT_FAILED_CODE6, ctl::SLOT_IDLE},
                           {"9", ctl::SLOT_FAILED, ctl::SLOT_IDLE}};
  StartRunning();
  for (const refusal& c : cases) {
    size_t starts = Lines(*m_sim, "dispense").size();
    m_sim->Control(std::string("refuse ") + c.code);
    ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
    // Waits on the board's log and not on GetSlotState, because reading the state here would use
    // up the one report that the checks below need.
    ASSERT_TRUE(RunUntil([&] { return Lines(*m_sim, "dispense").size() > starts; }, 1000)) << c.code;
    // Enough for the reply to arrive, but kept short so that the slot is read before later polls
    // change it.
    m_link->Tick(20);
    EXPECT_EQ(ctl::GetSlotState(0), c.state) << c.code;
    EXPECT_EQ(ctl::GetSlotState(0), c.after) << c.code;
    // A refused slot counts as running until the board shows it idle; its amount is read.
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 1000)) << c.code;
  }
  // One request per case, so none of these four codes makes the controller try again.
  EXPECT_EQ(Lines(*m_sim, "dispense").size(), 4u);
}

TEST_F(CtlTest, StartOnABusySlotIsRefusedWithoutARequest) {
  StartRunning();
  ctl::StartDispense(2, kOnlyModule0, 0, 0.0f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(2) == ctl::SLOT_RUNNING; }, 500));
  m_link->Tick(200);
  // The controller knows that the slot is busy and refuses by itself. The refusal is reported once
  // and the running dispense is not disturbed.
  ctl::StartDispense(2, kOnlyModule0, 0, 0.0f, 1.0f);
  EXPECT_EQ(ctl::GetSlotState(2), ctl::SLOT_REFUSED);
  EXPECT_EQ(ctl::GetSlotState(2), ctl::SLOT_RUNNING);
  // Time in which a start that had merely been queued would have gone out.
  m_link->Tick(300);
  EXPECT_EQ(Lines(*m_sim, "dispense").size(), 1u);
}

TEST_F(CtlTest, StartNotTakenIsSentAgainOnALaterPass) {
  StartRunning();
  // Code 1 means the start was not taken. Unlike the codes of the refusal test it is not reported
  // to the caller; the start stays pending and is sent again.
  m_sim->Control("refuse 1");
  ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
  ASSERT_TRUE(RunUntil([&] { return Lines(*m_sim, "dispense").size() == 2; }, 1000));
  std::vector<std::string> r = Requests();
  size_t first = Find(r, "dispense");
  // The retry waits for a later pass, so a board that keeps declining cannot crowd out the
  // polling.
  EXPECT_EQ(r[first + 1], "status") << "a status poll comes between the two starts";
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
}

TEST_F(CtlTest, StalledFlowMeterIsReportedAsNoFlow) {
  struct flowcase {
    const char* caps;  // 0x2: the board carries meter values in its status reply
    bool stalled;
  };
  const flowcase cases[] = {{"0", false}, {"0", true}, {"0x2", false}, {"0x2", true}};
  for (const flowcase& c : cases) {
    SCOPED_TRACE(std::string("caps ") + c.caps + (c.stalled ? " stalled" : " flowing"));
    StartRunning({"--caps", c.caps, "--flow", "1.0"});
    // Threshold 1.5 / 2.0 = 0.75 fl oz per sample; the board pours 1.0 per second.
    ASSERT_TRUE(ctl::SetModule(0, ctlmodule{MODTYPE::VOLWM, 0, 0, {2.0f, 0, 0}, 0}));
    // The changed record has to reach the board before the dispense that depends on its
    // calibration.
    m_link->Tick(300);
    if (c.stalled) m_sim->Control("stall 0 on");
    ctl::StartDispense(0, kOnlyModule0, ctl::DISP_SAMPLE_FLOW, 0.0f, 1.0f);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
    // Several samples fit into this time. A flowing meter has to stay above the threshold in all
    // of them, a stalled one has to be noticed.
    m_link->Tick(3500);
    EXPECT_EQ(ctl::IsNoFlow(0), c.stalled);
    // The log belongs to this case's board, so no baseline is needed.
    size_t amounts = Lines(*m_sim, "amount").size();
    if (std::string(c.caps) == "0") {
      EXPECT_GE(amounts, 2u) << "samples are asked for";
    } else {
      EXPECT_EQ(amounts, 0u) << "samples come with the status";
      // Seven module bytes and the presence mask take 16 digits, so the flags are the two digits
      // from position 16. They are 30 here, against 20 in the live amount test.
      EXPECT_EQ(Data(Lines(*m_sim, "dispense")[0]).substr(16, 2), "30") << "flags ask for meter values";
    }
    ctl::StopSlot(0);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 1000));
  }
}

TEST_F(CtlTest, LostExchangeResumesPollingAfterOneSecond) {
  testsupport::StdoutCapture out;
  StartRunning();
  size_t hellos = Count(Requests(), "hello");
  m_sim->Control("drop 4");  // a request and its three re-requests
  ASSERT_TRUE(RunUntil([] { return !ctl::IsRunning(); }, 2000));
  EXPECT_NE(out.Text().find("Fail\r"), std::string::npos);
  // Taken on the tick where the failure shows, so the difference below is the pause before the
  // link is tried again.
  uint32_t failed = m_clock.NowMs();
  ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 3000));
  EXPECT_GE(m_clock.NowMs() - failed, 1000u);
  // One hello is enough to find out that the board is still there; as it kept its state, polling
  // simply goes on.
  EXPECT_EQ(Count(Requests(), "hello"), hellos + 1);
  m_link->Tick(500);
  EXPECT_EQ(Count(Requests(), "greeted"), 1u) << "no new greeting";
  EXPECT_EQ(Count(Requests(), "module"), 64u) << "nothing sent again";
}

// A caller that gives a slot up while the link recovers: its pending start is
// never sent once the board answers again, and its stop still is.
TEST_F(CtlTest, AbandonedSlotSendsNoStartAfterRecovery) {
  testsupport::StdoutCapture out;
  StartRunning();
  struct row {
    const char* name;
    bool running;  // the dispense was accepted before the link failed
  } rows[] = {{"start pending", false}, {"running", true}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Both rows run on the same board, so the counts from before are kept and compared with those
    // at the end.
    size_t starts = Count(Requests(), "dispense"), stops = Count(Requests(), "stop");
    if (r.running) {
      ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
      ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
      // The accepted dispense is part of the expected count, so the check at the end proves that
      // no further one was sent.
      ++starts;
    }
    m_sim->Control("drop 4");
    ASSERT_TRUE(RunUntil([] { return ctl::IsRecovering(); }, 2000));
    // Started while the link is down, so it cannot have reached the board before it is given up.
    if (!r.running) ctl::StartDispense(1, kOnlyModule0, 0, 0.0f, 1.0f);
    ctl::AbandonSlot(r.running ? 0 : 1);
    // The slot is free for its caller at once, although the stop may still have to wait for the
    // board.
    EXPECT_EQ(ctl::GetSlotState(r.running ? 0 : 1), ctl::SLOT_IDLE);
    ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 3000));
    // Long enough for a start that was wrongly kept to show up after the recovery.
    m_link->Tick(1000);
    EXPECT_EQ(Count(Requests(), "dispense"), starts);
    EXPECT_EQ(Count(Requests(), "stop"), stops + (r.running ? 1 : 0));
    // A start that never went out poured nothing; a running one tells its amount.
    float amount = 0;
    EXPECT_EQ(ctl::TakeGivenUpAmount(r.running ? 0 : 1, &amount), r.running ? ctl::GIVENUP_AMOUNT : ctl::GIVENUP_NONE);
  }
}

// A dispense given up while the link failed is stopped as soon as the board
// answers again, before anything else is started: when polling resumes and
// when the recovery went through a run reset and a new greeting.
TEST_F(CtlTest, BusySlotNobodyOwnsIsStoppedOnceTheBoardAnswers) {
  // The warnings checked at the end of each row are log lines, read back through the captured
  // stderr.
  testsupport::OpenTestLog();
  struct row {
    const char* name;
    const char* fault;
    uint32_t faultMs;  // how long the fault lasts once the link failed
    const char* end;
    size_t greetings;  // greetings seen by the end
  } rows[] = {{"polling resumes", "drop 4", 0, nullptr, 1}, {"run reset", "silent on", 6000, "silent off", 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::StderrCapture err;
    StartRunning();
    ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
    m_sim->Control(r.fault);
    ASSERT_TRUE(RunUntil([] { return ctl::IsRecovering(); }, 2000));
    ctl::AbandonSlot(0);
    m_link->Tick(r.faultMs);
    if (r.end) m_sim->Control(r.end);
    ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 5000));
    // Requests logged from here on were sent after the link came back; the searches below start at
    // this position.
    size_t running = Requests().size();
    ctl::StartDispense(1, kOnlyModule0, 0, 0.0f, 1.0f);  // a new start waits behind the stop
    ASSERT_TRUE(RunUntil([&] { return Count(Requests(), "stop") == 1; }, 500));
    // The log is copied as soon as the stop is seen, so a dispense that went out ahead of it would
    // be in the copy, and the later start of slot 1 is not.
    std::vector<std::string> req = Requests();
    EXPECT_EQ(Data(Lines(*m_sim, "stop").back()), "00");
    size_t stop = Find(req, "stop", running);
    ASSERT_NE(stop, std::string::npos);
    EXPECT_EQ(Find(req, "dispense", running), std::string::npos) << "nothing started before the stop";
    EXPECT_EQ(Count(req, "greeted"), r.greetings);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(1) == ctl::SLOT_RUNNING; }, 1000)) << "slot 1 starts after";
    m_link->Tick(1000);
    EXPECT_EQ(Count(Requests(), "stop"), 1u) << "stopped once";
    // What the given-up dispense poured, read after its stop, is told once.
    float amount = 0;
    EXPECT_EQ(ctl::TakeGivenUpAmount(0, &amount), ctl::GIVENUP_AMOUNT);
    EXPECT_GT(amount, 0.0f);
    // Taking the amount clears it, so a caller cannot count the same pour twice.
    EXPECT_EQ(ctl::TakeGivenUpAmount(0, &amount), ctl::GIVENUP_NONE);
    std::string log = err.Text();
    size_t w = log.find("W: Slot 0 ");
    EXPECT_NE(w, std::string::npos) << log;
    // Searching from behind the first warning shows that the slot was reported once, however many
    // polls saw it busy.
    EXPECT_EQ(log.find("W: Slot", w + 1), std::string::npos) << "one line";
  }
}

TEST_F(CtlTest, BoardThatStopsAnsweringIsGreetedAgainWhenItComesBack) {
  StartRunning();
  m_sim->Control("silent on");
  ASSERT_TRUE(RunUntil([] { return !ctl::IsRunning(); }, 2000));
  // Much longer than the one second pause after a lost exchange, so the controller gives up
  // resuming and returns to the state before a greeting, status 3.
  m_link->Tick(6000);
  EXPECT_FALSE(ctl::IsRunning());
  EXPECT_EQ(ctl::GetStatus(), 3u);
  m_sim->Control("silent off");
  ASSERT_TRUE(RunUntil([] { return ctl::IsRunning(); }, 5000));
  EXPECT_EQ(Count(Requests(), "greeted"), 2u);
  ASSERT_TRUE(RunUntil([&] { return Count(Requests(), "delays") == 2; }, 20000));
  // 64 modules from the start and 64 again: after a run reset the controller no longer relies on
  // what the board holds.
  EXPECT_EQ(Count(Requests(), "module"), 128u) << "every module sent again after the run reset";
}

TEST_F(CtlTest, BoardResetLeadsToANewGreeting) {
  testsupport::StdoutCapture out;
  StartRunning();
  ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
  // Marks the end of the log before the reset, so the hello of the first greeting is not taken for
  // the new one.
  size_t logged = Requests().size();
  m_sim->Control("reset");
  // The reset is noticed from the board's replies, without a lost exchange or a pause.
  ASSERT_TRUE(RunUntil([&] { return out.Text().find("System was reset\r") != std::string::npos; }, 1000));
  EXPECT_EQ(ctl::GetSlotState(0), ctl::SLOT_IDLE) << "the run reset clears the slots";
  std::vector<std::string> r = Requests();
  EXPECT_NE(Find(r, "hello", logged), std::string::npos);
  ASSERT_TRUE(RunUntil([&] { return Count(Requests(), "delays") == 2; }, 20000));
  // Two full uploads of 64 modules, the second one after the new greeting.
  EXPECT_EQ(Count(Requests(), "module"), 128u);
  EXPECT_TRUE(ctl::IsRunning());
}

TEST_F(CtlTest, FaultTableIsReadWhenItChangesAndAfterAProbe) {
  StartRunning();
  EXPECT_TRUE(ctl::IsFaultInfoReady());
  m_sim->Control("fault open 3");
  m_sim->Control("fault short 17");
  // Both faults are set before any tick, so one read of the table brings in both and waiting for
  // output 17 is enough.
  ASSERT_TRUE(RunUntil([] { return ctl::GetOutputFault(17) != 0; }, 1000));
  // An open output reads as 1, a shorted one as 2 and one without a fault as 0.
  EXPECT_EQ(ctl::GetOutputFault(3), 1);
  EXPECT_EQ(ctl::GetOutputFault(17), 2);
  EXPECT_EQ(ctl::GetOutputFault(4), 0);

  // No probe while a slot is busy.
  ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
  ctl::RequestFaultProbe();
  // Fault information counts as out of date from the moment a probe is asked for, even while the
  // probe has to wait for the slot.
  EXPECT_FALSE(ctl::IsFaultInfoReady());
  m_link->Tick(500);
  EXPECT_EQ(Count(Requests(), "probefaults"), 0u);
  ctl::StopSlot(0);
  // The request was kept while the slot was busy and goes out without being made again.
  ASSERT_TRUE(RunUntil([&] { return Count(Requests(), "probefaults") == 1; }, 1000));
  std::vector<std::string> r = Requests();
  size_t probe = Find(r, "probefaults");
  ASSERT_TRUE(RunUntil([] { return ctl::IsFaultInfoReady(); }, 2000));
  // Searching from the probe onwards leaves out the reads caused by the two faults above.
  EXPECT_NE(Find(Requests(), "faulttable", probe), std::string::npos) << "the table is read when the probe ends";

  m_sim->Control("faults clear");
  // Cleared faults are a change too, so the table is read again without a probe.
  ASSERT_TRUE(RunUntil([] { return ctl::GetOutputFault(3) == 0; }, 1000));
  EXPECT_EQ(ctl::GetOutputFault(17), 0);
}

TEST_F(CtlTest, DisturbedRepliesAreRecoveredByTheFrameLayer) {
  // Each of these stays within the retries of the frame layer: three wrong echoes use up the three
  // resends, and a fourth would fail the exchange.
  const char* disturbances[] = {"misecho 1", "corrupt 1", "drop 1", "misecho 3"};
  StartRunning();
  for (const char* d : disturbances) {
    testsupport::StdoutCapture out;
    m_sim->Control(d);
    // Leaves time for all the resends and for normal polling afterwards.
    m_link->Tick(1500);
    EXPECT_TRUE(ctl::IsRunning()) << d;
    EXPECT_EQ(out.Text().find("Fail\r"), std::string::npos) << d;
  }
}

TEST_F(CtlTest, WrappedMonitorStartsBeforeItsDispenseAndStopsAfterIt) {
  StartRunning();
  // The monitor takes slot 3 and the dispense slot 0, and both are queued before a tick passes, so
  // their order on the line is decided by the controller.
  ctl::StartMonitor(0, 5, 3, 0, 1, 1, 1, 0, 0, 0, 0);
  ctl::StartDispense(0, kOnlyModule0, ctl::DISP_BY_AMOUNT, 0.5f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 3000));
  // The test does not stop the monitor itself; the end of the dispense has to bring that about.
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(3) == ctl::SLOT_IDLE; }, 3000));
  std::vector<std::string> r = Requests();
  size_t monitor = Find(r, "monitor");
  size_t dispense = Find(r, "dispense");
  size_t stop = Find(r, "stop");
  ASSERT_NE(monitor, std::string::npos);
  ASSERT_NE(dispense, std::string::npos);
  ASSERT_NE(stop, std::string::npos);
  EXPECT_LT(monitor, dispense);
  EXPECT_LT(dispense, stop);
  // Module 5, flags with slot 3, two zero bytes, gate kind 1 with one gate byte 1.
  EXPECT_EQ(Data(Lines(*m_sim, "monitor")[0]), "05030000001101");
  // The stop names slot 3. The dispense ends on its own amount and needs none.
  EXPECT_EQ(Data(Lines(*m_sim, "stop")[0]), "03");
}

TEST_F(CtlTest, SlotParametersCarryTheValuesOfTheirMask) {
  StartRunning();
  const uint32_t values[7] = {0x11223344, 2, 0x55, 4, 5, 6, 7};
  // Mask 0x5 has bits 0 and 2 set, so just values[0] and values[2] are sent, low byte first:
  // 0x11223344 becomes 44332211 and 0x55 becomes 55000000. The 2 between them is left out.
  ctl::SetSlotParams(1, 0x5, values);
  ASSERT_TRUE(RunUntil([&] { return Lines(*m_sim, "slotparams").size() == 1; }, 500));
  EXPECT_EQ(Data(Lines(*m_sim, "slotparams")[0]), "01050000" "44332211" "55000000");
}

TEST_F(CtlTest, ShortRepliesAreReadOnlyAsFarAsTheyGo) {
  testsupport::StdoutCapture out;
  // The system information keeps only its first capability word.
  StartRunning({"--caps", "0x7,0x9", "--short", "21", "4"});
  EXPECT_TRUE(ctl::HasCapabilities(0x7, 0));
  // The second word, 0x9, was cut off and has to read as zero, not as whatever a full reply would
  // have held there.
  EXPECT_FALSE(ctl::HasCapabilities(0, 0x1));
  EXPECT_NE(out.Text().find("System 0000000000000007 \r"), std::string::npos) << out.Text();

  // An amount reply too short to hold one is asked for again; after the
  // third the dispense ends without an amount, and the slot still goes idle.
  struct row {
    const char* shorts;
    size_t asked;
    bool hasAmount;
  } rows[] = {{"short 7 2", 2, true}, {"short 7 0 2", 3, true}, {"short 7 0 3", 3, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.shorts);
    // Amount requests of earlier rows stay in the log, so each row counts from here.
    size_t before = Lines(*m_sim, "amount").size();
    ctl::StartDispense(0, kOnlyModule0, ctl::DISP_BY_AMOUNT, 0.3f, 1.0f);
    // Set before any tick passes, so the first amount reply of this dispense is already affected.
    m_sim->Control(r.shorts);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 500));
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 3000));
    // One reply cut short gives 2 requests, two give 3, and three also give 3 because the
    // controller then stops asking.
    EXPECT_EQ(Lines(*m_sim, "amount").size() - before, r.asked);
    EXPECT_EQ(ctl::HasSlotAmount(0), r.hasAmount);
    // Without a usable reply the amount is 0, so HasSlotAmount is needed to tell this from a real
    // zero.
    EXPECT_FLOAT_EQ(ctl::GetSlotAmount(0), r.hasAmount ? 0.3f : 0.0f);
    m_link->Tick(300);
  }
  EXPECT_NE(out.Text().find("No amount for 0\r\n"), std::string::npos);
}

// The board executed a start whose reply went wrong (cut short: sent again on
// a later pass; mis-echoed: sent again at once) and answers the second copy
// busy: the dispense runs as accepted and is never reported refused.
TEST_F(CtlTest, StartAnsweredBusyAfterAFaultyReplyRuns) {
  for (const char* fault : {"short 5 0", "misecho 1"}) {
    SCOPED_TRACE(fault);
    StartRunning();
    m_sim->Control(fault);
    ctl::StartDispense(0, kOnlyModule0, 0, 0.0f, 1.0f);
    // Keeps each change of state seen on the way. A refusal is handed out by a single read, so
    // looking at the final state alone could miss it.
    std::vector<int32_t> states;
    ASSERT_TRUE(RunUntil(
        [&] {
          int32_t st = ctl::GetSlotState(0);
          if (states.empty() || states.back() != st) states.push_back(st);
          return st == ctl::SLOT_RUNNING;
        },
        2000));
    // Any state between pending and running, such as a refusal, would lengthen the list.
    EXPECT_EQ(states, (std::vector<int32_t>{ctl::SLOT_PENDING, ctl::SLOT_RUNNING}));
    std::vector<std::string> starts = Lines(*m_sim, "dispense");
    // The board's own log confirms the setting: the first copy started the slot and the second one
    // met it busy.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0].find("(started slot 0"), std::string::npos) << starts[0];
    EXPECT_NE(starts[1].find("(busy)"), std::string::npos) << starts[1];
    m_link->Tick(500);
    ctl::StopSlot(0);
    ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 1000));
    EXPECT_EQ(Count(Requests(), "stop"), 1u);
    // Half a second at rate 1.0 was poured, so the dispense of the first copy was the one followed
    // and stopped.
    EXPECT_GT(ctl::GetSlotAmount(0), 0.4f);
  }
}

// ctx is the vector that was handed over with the callback; each call adds the slot mask it was
// given.
void CountCall(void* ctx, uint8_t slots) { static_cast<std::vector<uint8_t>*>(ctx)->push_back(slots); }

TEST_F(CtlTest, SlotCallbackHearsOfItsSlotsChanges) {
  StartRunning();
  std::vector<uint8_t> calls;
  // Bit 2 of the mask stands for slot 2, so 0x4 leaves slot 0 out.
  ctl::SetSlotCallback(1, 0x4, &calls, CountCall);
  ctl::StartDispense(0, kOnlyModule0, ctl::DISP_BY_AMOUNT, 0.2f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(0) == ctl::SLOT_IDLE; }, 2000));
  m_link->Tick(300);
  EXPECT_TRUE(calls.empty()) << "slot 0 is not in the mask";
  ctl::StartDispense(2, kOnlyModule0, ctl::DISP_BY_AMOUNT, 0.2f, 1.0f);
  ASSERT_TRUE(RunUntil([] { return ctl::GetSlotState(2) == ctl::SLOT_IDLE; }, 2000));
  m_link->Tick(300);
  ASSERT_FALSE(calls.empty());
  // The callback receives a mask of slots and not a number: slot 2 arrives as 0x4.
  for (uint8_t m : calls) EXPECT_EQ(m, 0x4);
  // The callback holds a pointer to the local vector, so it has to be removed before the test
  // returns.
  ctl::SetSlotCallback(1, 0, nullptr, nullptr);
}

// Module records without a board: the output conflicts and the refused record.
TEST(CtlModules, NewRecordDisablesOlderOnesOnItsOutputs) {
  struct conflictcase {
    const char* name;
    ctlmodule older;
    ctlmodule newer;
    // Whether storing the newer record turns the older one into type NONE.
    bool disabled;
  };
  const conflictcase cases[] = {
      {"fcv on the same output", {MODTYPE::FCV, 9, 0, {}, 0}, {MODTYPE::FCV, 9, 0, {}, 0}, true},
      {"fcv elsewhere", {MODTYPE::FCV, 9, 0, {}, 0}, {MODTYPE::FCV, 10, 0, {}, 0}, false},
      {"lcv takes an fcv output", {MODTYPE::FCV, 9, 0, {}, 0}, {MODTYPE::LCV, 9, 0, {}, 0}, true},
      {"volsm second output hits an fcv", {MODTYPE::FCV, 9, 0, {}, 0}, {MODTYPE::VOLSM, 1, 9, {1.0f}, 0}, true},
      {"volsm second output of the older", {MODTYPE::VOLSM, 1, 9, {1.0f}, 0}, {MODTYPE::FCV, 9, 0, {}, 0}, true},
      {"fcv second output is ignored", {MODTYPE::FCV, 9, 9, {}, 0}, {MODTYPE::VOLWM, 2, 9, {1.0f}, 0}, false},
      {"an older lcv is never disabled", {MODTYPE::LCV, 9, 0, {}, 0}, {MODTYPE::FCV, 9, 0, {}, 0}, false},
      {"type none disables nothing", {MODTYPE::FCV, 9, 0, {}, 0}, {MODTYPE::NONE, 9, 0, {}, 0}, false},
      {"unknown type disables nothing", {MODTYPE::FCV, 9, 0, {}, 0}, {static_cast<MODTYPE>(7), 9, 0, {}, 0}, false},
  };
  for (const conflictcase& c : cases) {
    ctl::Init();
    ctlmodule none = {MODTYPE::NONE, 0, 0, {}, 0};
    // Init fills in default records with outputs of their own. They are cleared so that just
    // modules 20 and 30 can collide.
    for (uint32_t m = 0; m < CTL_NUM_MODULES; ++m) ctl::SetModule(m, none);
    ASSERT_TRUE(ctl::SetModule(20, c.older)) << c.name;
    ASSERT_TRUE(ctl::SetModule(30, c.newer)) << c.name;
    // Module 20 holds the older record. It either becomes type NONE or keeps its type; the newer
    // record is stored in both cases.
    EXPECT_EQ(ctl::GetModule(20)->nType == MODTYPE::NONE, c.disabled) << c.name;
    EXPECT_EQ(ctl::GetModule(30)->nType, c.newer.nType) << c.name;
    // A type above 4, such as the 7 in the last row, is accepted but gets state 255, where the
    // known types get 1 and wait to be sent.
    EXPECT_EQ(ctl::GetModule(30)->nState, static_cast<int32_t>(c.newer.nType) > 4 ? 255 : 1) << c.name;
  }
}

TEST(CtlModules, MeteredRecordWithoutCalibrationIsRefused) {
  testsupport::StdoutCapture out;
  ctl::Init();
  // NaN compares false with everything, so a test for values of zero or less would not catch it.
  const float bad[] = {0.0f, -1.0f, __builtin_nanf("")};
  for (MODTYPE t : {MODTYPE::VOLWM, MODTYPE::VOLSM}) {
    for (float f : bad) {
      EXPECT_FALSE(ctl::SetModule(4, ctlmodule{t, 4, 5, {f, 0, 0}, 0}));
      // Init gave module 4 a default FCV record. A refused call must leave it alone, with neither
      // the new type nor a half-written record.
      EXPECT_EQ(ctl::GetModule(4)->nType, MODTYPE::FCV) << "the record stays as it was";
    }
  }
  EXPECT_NE(out.Text().find("Module 4 refused"), std::string::npos);
}

}  // namespace
