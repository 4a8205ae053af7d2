// The 250 ms status sampling and the boot wait of the send machine, with the
// link down.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "datalog/tower.h"
#include "datalog.h"
#include "dispctllib/ctl.h"
#include "support/boardsim.h"

namespace {

struct StatusTest : dltest::Tower {
  const xpathdoc* Latest() { return datalog::GetLatestStatus(); }
  // When the latest dispstatus was made (the clocks move with every step).
  std::wstring Made() { return Text(Latest(), "/dispstatus/timestamp/event"); }
  void Step(uint32_t ms) {
    clock.Advance(ms);
    datalog::Poll();
  }
};

TEST_F(StatusTest, FirstStatusAfterAQuarterSecondTellsBoot) {
  datalog::Poll();
  Step(249);
  EXPECT_EQ(Latest(), nullptr);
  Step(1);
  const xpathdoc* d = Latest();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Text(d, "concat(name(/*/*[1]),',',name(/*/*[2]),',',name(/*/*[3]),',',name(/*/*[4]),',',name(/*/*[5]),',',"
                    "name(/*/*[6]))"),
            L"timestamp,modetype,modename,dlogdiagnostic,lockout,soldout");
  EXPECT_EQ(Text(d, "/dispstatus/modetype"), L"special");
  EXPECT_EQ(Text(d, "/dispstatus/modename"), L"boot");
  EXPECT_EQ(Text(d, "/dispstatus/dlogdiagnostic"), L"0");
  EXPECT_EQ(Text(d, "/dispstatus/lockout/software"), L"unlocked");
  EXPECT_EQ(Count(d, "/dispstatus/soldout/co2"), 0);
  EXPECT_EQ(Text(d, "concat(count(//module),':',//module[1]/index,//module[2]/index,//module[3]/index)"), L"3:012");
  EXPECT_EQ(Count(d, "//module[software='nominal' and not(hardware)]"), 3);

  // Nothing changed: no new document at the next boundary.
  const std::wstring made = Made();
  Step(250);
  EXPECT_EQ(Made(), made);
}

TEST_F(StatusTest, ChangesAreSentAtTheNextBoundary) {
  const struct {
    void (*change)();
    const char* path;
    const wchar_t* text;
  } cases[] = {
      {[] { datalog::SetMode(datalog::MODE_NORMAL, widestr(L"normal")); }, "/dispstatus/modetype", L"normal"},
      {[] { datalog::SetMode(7, widestr(L"odd")); }, "/dispstatus/modetype", L""},
      {[] { datalog::SetDiagnostic(1); }, "/dispstatus/dlogdiagnostic", L"1"},
      // Override out without a sensor: "out", no hardware; back to auto: "nominal".
      {[] { vCfgSetting.GetValve(2).SetSoldOutOverride(cfgvalve::SO_OUT); }, "//module[index='2']/software", L"out"},
      {[] { vCfgSetting.GetValve(2).SetSoldOutOverride(cfgvalve::SO_AUTO); }, "//module[index='2']/software",
       L"nominal"},
  };
  Step(250);
  for (const auto& c : cases) {
    const std::wstring before = Made();
    c.change();
    Step(200);
    EXPECT_EQ(Made(), before) << c.path;
    Step(50);
    ASSERT_NE(Made(), before) << c.path;
    EXPECT_EQ(Text(Latest(), c.path), c.text) << c.path;
    EXPECT_EQ(Count(Latest(), "//module[software='out']/hardware"), 0);
  }
}

TEST_F(StatusTest, HoldFreezesTheSamplingButNotTheMode) {
  Step(250);
  datalog::SetHold(1);
  const std::wstring before = Made();
  vCfgSetting.GetValve(1).SetSoldOutOverride(cfgvalve::SO_OUT);
  Step(250);
  EXPECT_EQ(Made(), before);
  datalog::SetMode(datalog::MODE_SPECIAL, widestr(L"menu"));
  Step(250);
  ASSERT_NE(Made(), before);
  EXPECT_EQ(Text(Latest(), "/dispstatus/modename"), L"menu");
  EXPECT_EQ(Text(Latest(), "//module[index='1']/software"), L"nominal");
  datalog::SetHold(0);
  Step(250);
  EXPECT_EQ(Text(Latest(), "//module[index='1']/software"), L"out");
}

TEST_F(StatusTest, BootWaitEndsAfterFiveSecondsOrWithAnotherDocument) {
  datalog::Poll();  // start: the boot wait begins now
  Step(4999);
  EXPECT_TRUE(datalog::IsBootFlagSet());
  Step(1);
  EXPECT_FALSE(datalog::IsBootFlagSet());
  // Once the boot wait ended a new dispconf no longer replaces a queued one.
  datalog::LogDispConf();
  datalog::LogDispConf();
  EXPECT_EQ(datalog::GetQueueCount(), 2u);

  datalog::Init();
  datalog::LogDispConf();
  datalog::LogEvent(widestr(L"security"), widestr(L"logout"), widestr(L"save"));
  EXPECT_FALSE(datalog::IsBootFlagSet());
}

TEST_F(StatusTest, ControllerStartQueuesTheDispconfThatReplacesTheBootOne) {
  testsupport::BoardSim sim({"--boards", "2"});
  // The serial device is opened under the sandbox root: point it at the pty.
  const std::string dev = box.Path(sim.SlavePath());
  testsupport::MakeDirs(dev.substr(0, dev.rfind('/')));
  ASSERT_EQ(symlink(sim.SlavePath().c_str(), dev.c_str()), 0);
  testsupport::BoardLink link(sim, clock);
  datalog::LogDispConf();  // as loading the settings does
  datalog::Poll();
  ASSERT_TRUE(link.RunUntil([] { return ctl::IsRunning(); }, 4000));
  EXPECT_TRUE(datalog::IsBootFlagSet());
  datalog::Poll();
  uint32_t kind = 99;
  ASSERT_EQ(datalog::GetQueueCount(), 1u);
  const xpathdoc* d = datalog::GetQueued(0, &kind);
  EXPECT_EQ(kind, datalog::DLOGKIND_DISPCONF);
  EXPECT_EQ(Count(d, "/dispconf/software/dc1/version"), 1);
  EXPECT_EQ(Count(d, "/dispconf/software/dc2/vermajor"), 1);
  EXPECT_EQ(Count(d, "/dispconf/software/dc3"), 0);
  // The boot wait ends once that dispconf is queued; it is queued only once.
  datalog::Poll();
  EXPECT_FALSE(datalog::IsBootFlagSet());
  link.Tick(300);
  datalog::Poll();
  EXPECT_EQ(datalog::GetQueueCount(), 1u);
}

}  // namespace
