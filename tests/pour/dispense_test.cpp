// Pours end to end: the pour, the settings, the sold-out sensors, the
// controller logic and the data-log client over their real links, with the
// simulated board on a pty and the simulated data-logging service.
#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "datalog.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "dloglink.h"
#include "pages.h"
#include "pour.h"
#include "pour/tower.h"
#include "so.h"
#include "support/pagerecorder.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/peerproc.h"
#include "support/sampletower.h"
#include "support/sandbox.h"

namespace {

class Dispense : public ::testing::Test {
 protected:
  testsupport::PageRecorder sent;
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    tower.reset(new testsupport::SampleTower(pourtest::kModel, pourtest::Settings()));
    store = tower->Box().Path("/datalog");
    testsupport::MakeDirs(store);
    board.reset(new testsupport::BoardSim());
    // The serial device is opened under the sandbox root, as on the host run.
    std::string slave = board->SlavePath();
    tower->Box().MakeDir(slave.substr(0, slave.rfind('/')));
    ASSERT_EQ(symlink(slave.c_str(), tower->Box().Path(slave).c_str()), 0);
    link.reset(new testsupport::BoardLink(*board, clock));
    // The controller logic starts afresh: the valves announce their modules again.
    vCfgSetting.LoadValves();
    pourtest::Calibrate();
    so::Init();
    pour::Reset();
    datalog::Init();
    dloglink::Init();
    peer.reset(new testsupport::PeerProcess(testsupport::SimProgram("dlogpeer"), "", {"--store", store}));
    ASSERT_TRUE(peer->IsReady());
    ASSERT_TRUE(Until([] { return ctl::IsRunning(); }, 10000));
    ASSERT_TRUE(Until([&] { return Requests("delays") == 1; }, 20000));
    ASSERT_TRUE(Until([] { return datalog::IsConnected() != 0; }, 10000));
    sent.Clear();
  }
  void TearDown() override {
    dloglink::Close();
    peer.reset();
    datalog::Shutdown();
    link.reset();
    board.reset();
    tower.reset();
  }

  // One tick of the main loop's order, one fake millisecond.
  void Tick() {
    so::Poll();
    pour::Poll();
    dloglink::Poll();
    datalog::Poll();
    link->Tick(1);
  }
  template <typename F> bool Until(F cond, uint32_t maxMs) {
    testsupport::StdoutCapture quiet;
    for (uint32_t i = 0; i < maxMs; ++i) {
      if (cond()) return true;
      Tick();
    }
    return cond();
  }
  size_t Requests(const std::string& name) const {
    std::vector<std::string> r = board->Requests();
    return static_cast<size_t>(std::count(r.begin(), r.end(), name));
  }
  // The payload bytes (hex) of every request with this name.
  std::vector<std::string> Payloads(const std::string& name) const { return board->Payloads(name); }
  std::vector<uint32_t> Done() const {
    std::vector<uint32_t> out;
    for (const auto& m : sent.Sent())
      if (m.m_iCode == pages::MSG_POUR_DONE) out.push_back(m.m_uA);
    return out;
  }
  // The documents with this root the service stored, oldest first.
  std::vector<std::string> Stored(const std::string& root) const {
    std::string tail = "-" + root + ".xml";
    std::vector<std::string> names;
    if (DIR* d = opendir(store.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) names.push_back(n);
      }
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (std::string& n : names) n = store + "/" + n;
    return names;
  }
  std::vector<std::string> Records() const { return Stored("dispense"); }
  // Runs the pour until slot 0 and the pour are idle again.
  bool PourEnds() { return Until([] { return pour::IsIdle(); }, 20000); }
  // Lets everything queued so far reach the service: an event queued after
  // it has been stored.
  void Flush() {
    size_t before = Stored("event").size();
    datalog::LogEvent(widestr(L"test"), widestr(L"flush"), widestr(L""));
    testsupport::StdoutCapture quiet;
    ASSERT_TRUE(testsupport::TickUntil([&] { Tick(); }, [&] { return Stored("event").size() > before; }));
  }

  testsupport::FakeClock clock;
  std::unique_ptr<testsupport::SampleTower> tower;
  std::unique_ptr<testsupport::BoardSim> board;
  std::unique_ptr<testsupport::BoardLink> link;
  std::unique_ptr<testsupport::PeerProcess> peer;
  std::string store;
};

std::unique_ptr<xpathdoc> LoadRecord(const std::string& hostPath) {
  std::string text = testsupport::ReadWholeFile(hostPath);
  return std::unique_ptr<xpathdoc>(xpathdoc::LoadMemory(text.c_str(), static_cast<int32_t>(strlen(text.c_str()))));
}

std::wstring Text(xpathdoc& doc, const char* path) {
  widestr v;
  return doc.GetString(path, v) ? v.GetText() : L"<missing>";
}

TEST_F(Dispense, BrandPourWithAFlavorIsStoppedAccountedAndRecorded) {
  ASSERT_TRUE(pour::StartBrandPour(0, 0b1, nullptr, 0, false, 0));
  ASSERT_TRUE(Until([&] { return Requests("dispense") == 1; }, 1000));
  // Soda W2 (3), brand B1 (0), flavor F1 (5); the presence mask; slot 0, flags 0.
  ASSERT_EQ(Payloads("dispense").size(), 1u);
  EXPECT_EQ(Payloads("dispense")[0].substr(0, 20), "030005ffffffff070000");
  ASSERT_TRUE(Until([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 1000));
  for (int i = 0; i < 1500; ++i) Tick();
  EXPECT_EQ(Requests("stop"), 0u);
  pour::Release();
  ASSERT_TRUE(PourEnds());
  EXPECT_EQ(Requests("stop"), 1u);
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});

  const pourstate& p = pour::GetState();
  EXPECT_GE(p.m_uElapsed, 1400u);
  EXPECT_LE(p.m_uElapsed, 1800u);
  float seconds = static_cast<float>(p.m_uElapsed) / 1000;
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(p.m_auTimes[i], p.m_uElapsed) << i;
  EXPECT_NEAR(p.m_afVolumes[0], seconds * 50, 0.1);
  EXPECT_NEAR(p.m_afVolumes[1], seconds * 10, 0.1);
  EXPECT_NEAR(p.m_afVolumes[2], seconds * 3, 0.1);

  Flush();
  std::vector<std::string> records = Records();
  ASSERT_EQ(records.size(), 1u);
  std::unique_ptr<xpathdoc> doc = LoadRecord(records[0]);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(*doc, "/dispense/type"), L"normal");
  EXPECT_EQ(Text(*doc, "/dispense/pourtime"), std::to_wstring(p.m_uElapsed));
  EXPECT_EQ(Text(*doc, "/dispense/modules/module[role='water']/index"), L"3");
  EXPECT_EQ(Text(*doc, "/dispense/modules/module[role='brand']/index"), L"0");
  EXPECT_EQ(Text(*doc, "/dispense/modules/module[role='additive']/index"), L"5");
}

TEST_F(Dispense, SoldOutInputStopsThePour) {
  ASSERT_TRUE(pour::StartBrandPour(0, 0b1, nullptr, 0, false, 0));
  ASSERT_TRUE(Until([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 1000));
  for (int i = 0; i < 500; ++i) Tick();
  tower->SetLine(L"SO1", false);  // F1 runs out
  ASSERT_TRUE(PourEnds());
  EXPECT_EQ(Requests("stop"), 1u);
  EXPECT_EQ(Done(), std::vector<uint32_t>{1});
  EXPECT_EQ(so::IsFlavorSoldOut(0), 1);
  EXPECT_FALSE(pour::StartBrandPour(0, 0b1, nullptr, 0, false, 0));
  EXPECT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
}

TEST_F(Dispense, StalledFlowMeterStopsAMeteredPour) {
  board->Control("stall 0 on");
  ASSERT_TRUE(pour::StartBrandPour(1, 0, nullptr, 0, false, 0));
  ASSERT_TRUE(Until([&] { return Requests("dispense") == 1; }, 1000));
  // LVV water W3 (4), LVV brand B2 (1): mixed by ratio, flow sampled.
  EXPECT_EQ(Payloads("dispense")[0].substr(0, 16), "0401ffffffffff03");
  ASSERT_TRUE(PourEnds());
  EXPECT_EQ(Requests("stop"), 1u);
  EXPECT_EQ(Done(), std::vector<uint32_t>{2});
  EXPECT_NEAR(pour::GetState().m_afVolumes[0], 0, 1e-3);
}

TEST_F(Dispense, RefusedDispenseIsLoggedAndLeavesNoRecord) {
  testsupport::StderrCapture err;
  board->Control("refuse 4");
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  ASSERT_TRUE(PourEnds());
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});
  EXPECT_NE(err.Text().find("E: Dispense failed by the controller"), std::string::npos) << err.Text();
  Flush();
  EXPECT_TRUE(Records().empty());
  // The next pour is recorded as usual.
  ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
  ASSERT_TRUE(Until([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 1000));
  pour::Release();
  ASSERT_TRUE(PourEnds());
  EXPECT_FALSE(pour::GetState().m_bFailed);
  EXPECT_EQ(Done(), (std::vector<uint32_t>{0, 0}));
  Flush();
  EXPECT_EQ(Records().size(), 1u) << err.Text();
}

TEST_F(Dispense, PortionRunsThroughItsStages) {
  // 250 ml of B1 with soda at 60 ml/s: 4.167 s, a 1 s settle, then 20 ml.
  pourportion portion{250, 1, 20};
  ASSERT_TRUE(pour::StartBrandPour(0, 0, &portion, 0, false, 0));
  ASSERT_TRUE(PourEnds());
  EXPECT_EQ(Requests("dispense"), 2u);
  EXPECT_EQ(Requests("stop"), 0u);  // both stages end by themselves
  EXPECT_EQ(Done(), std::vector<uint32_t>{0});
  const pourstate& p = pour::GetState();
  EXPECT_GE(p.m_uElapsed, 4400u);
  EXPECT_LE(p.m_uElapsed, 4600u);
  EXPECT_EQ(p.m_iSize, 1);
  Flush();
  ASSERT_EQ(Records().size(), 1u);
  std::unique_ptr<xpathdoc> doc = LoadRecord(Records()[0]);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Text(*doc, "/dispense/size"), L"1");
}

// The boards stop answering, or restart, while a pour is held: the pour ends
// on its own and still leaves its one record, and a pour after the fault is
// cleared runs as usual.
TEST_F(Dispense, HeldPourEndsUnderBoardFaults) {
  // The link waits for a reply in real time before the fake clock moves on;
  // under the emulator that wait is long enough for a 1.5 s reply to be on
  // time, so the late board answers later than all of an exchange's waits.
#ifdef UI_TARGET_EMULATOR
  const char* late = "delay 6000";
#else
  const char* late = "delay 1500";
#endif
  struct row {
    const char* name;
    const char* fault;
    const char* clear;  // null: the fault clears itself
    uint32_t outcome;
    const char* line;
  } rows[] = {
      {"silent", "silent on", "silent off", 2, "E: Pour on slot 0 ended: "},
      {"drop all", "drop 1000000", "drop 0", 2, "E: Pour on slot 0 ended: "},
      {"wrong echo", "misecho 1000000", "misecho 0", 2, "E: Pour on slot 0 ended: "},
      {"1.5 s late", late, "delay 0", 2, "E: Pour on slot 0 ended: "},
      {"reset", "reset", nullptr, 0, "W: Pour on slot 0: the boards restarted"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    Flush();
    size_t before = Records().size();
    sent.Clear();
    testsupport::StderrCapture err;
    ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
    ASSERT_TRUE(Until([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 1000));
    board->Control(r.fault);
    // A failed exchange is given up within the message time-out, and the pour
    // ends at once, still held.
    Until([] { return pour::IsIdle(); }, comm::MESSAGE_TIMEOUT_MS + 500);
    EXPECT_TRUE(pour::IsIdle());
    pour::Release();
    ASSERT_TRUE(Until([] { return pour::IsIdle(); }, vCfgSetting.GetDispenseTimeout() + comm::MESSAGE_TIMEOUT_MS));
    EXPECT_EQ(Done(), std::vector<uint32_t>{r.outcome});
    EXPECT_NE(err.Text().find(r.line), std::string::npos) << err.Text();
    if (r.clear) board->Control(r.clear);
    ASSERT_TRUE(Until([] { return ctl::IsRunning(); }, 10000));
    // The board may still pour the given-up dispense until the stop that was
    // kept for it gets through; then its one record comes.
    Until([] { return false; }, 1000);
    Flush();
    ASSERT_EQ(Records().size(), before + 1);
    std::unique_ptr<xpathdoc> doc = LoadRecord(Records()[before]);
    ASSERT_TRUE(doc);
    // What the boards poured until the stop (a restart loses it).
    if (r.clear) {
      EXPECT_GT(std::stol(Text(*doc, "/dispense/pourtime")), 0);
    }

    sent.Clear();
    ASSERT_TRUE(pour::StartBrandPour(0, 0, nullptr, 0, false, 0));
    ASSERT_TRUE(Until([] { return ctl::GetSlotState(0) == ctl::SLOT_RUNNING; }, 3000));
    Until([] { return false; }, 500);
    pour::Release();
    ASSERT_TRUE(PourEnds());
    EXPECT_EQ(Done(), std::vector<uint32_t>{0});
    EXPECT_GT(pour::GetState().m_uElapsed, 0u);
    Flush();
    EXPECT_EQ(Records().size(), before + 2);
  }
}

}  // namespace
