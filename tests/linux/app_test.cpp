// The application run's set-up and tear-down order, recorded through its step
// hook, for a clean stop and for each step that can fail.
#include "linux/app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "controls/dlgmsgbox.h"
#include "linux/mainloop.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "support/capture.h"
#include "support/pty.h"
#include "support/sandbox.h"

namespace {

std::vector<std::string> vSteps;
std::string vFailAt;

// What of the screens exists when a tear-down step begins: "b" the message
// box, "p" the page registry, "m" the screen managers.
std::string Alive() {
  std::string alive;
  if (dlgmsgbox::GetBox()) alive += "b";
  controlstack probe(nullptr, controlstack::FLAT, rect{0, 0, 1, 1});
  if (pages::OpenDialog(&probe)) {
    pages::CloseDialog();
    alive += "p";
  }
  if (myscrnman::Get(0)) alive += "m";
  return alive;
}

bool Record(const char* step, bool setup) {
  std::string name = step;
  if (!setup && (name == "dlgmsgbox::Destroy" || name == "pages::DestroyAll" || name == "myscrnman::DestroyAll"))
    name += "[" + Alive() + "]";
  vSteps.push_back(std::string(setup ? "+" : "-") + name);
  return !(setup && vFailAt == step);
}

// The set-up steps in order, each with its tear-down (with what of the screens
// still exists as it begins).
const std::vector<std::pair<std::string, std::vector<std::string>>> kSteps = {
    {"datalog::Init", {"datalog::Shutdown"}},
    {"myscrnman::CreateAll", {"myscrnman::DestroyAll[m]"}},
    {"filesys::UsbInit", {"filesys::UsbShutdown"}},
    {"gpio::Init", {"gpio::Shutdown"}},
    {"pwm::Init", {"pwm::Shutdown"}},
    {"lighting::Init", {"lighting::Shutdown"}},
    {"linuxserial::Open", {"linuxserial::Shutdown"}},
    {"arccache::Init", {"arccache::Shutdown"}},
    {"images::Init", {"images::Shutdown", "menutemplate::Create"}},
    {"pages::CreateAll", {"pages::DestroyAll[pm]"}},
    {"dlgmsgbox::Create", {"dlgmsgbox::Destroy[bpm]"}},
    {"ssman::Init", {"ssman::Close"}},
    {"cfgload::Load", {"xmlCleanupParser"}},
    {"linuxtouch::Init", {"linuxtouch::Shutdown"}},
    {"refresh::Init", {"refresh::Shutdown"}},
    {"secureuser::Load", {"secureuser::Close"}},
    {"videolink::Init", {"videolink::Close", "videoctl::StopNow"}},
    {"ntpstat::Init", {"ntpstat::Close"}},
};

// The record of a run whose set-up fails at step `failed` ("" for a clean
// stop): the set-ups up to the failing one, then the tear-downs of the steps
// completed before it, in reverse.
std::vector<std::string> Expected(const std::string& failed) {
  std::vector<std::string> out, downs;
  for (const auto& step : kSteps) {
    out.push_back("+" + step.first);
    if (step.first == failed) break;
    for (const std::string& d : step.second) downs.push_back("-" + d);
  }
  out.insert(out.end(), downs.rbegin(), downs.rend());
  return out;
}

struct AppRunTest : ::testing::TestWithParam<const char*> {};

TEST_P(AppRunTest, StepsAndTearDownsInOrder) {
  testsupport::SandboxRoot box;
  std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + box.Root();
  ASSERT_EQ(system(cmd.c_str()), 0);
  testsupport::OpenTestLog();
  testsupport::StderrCapture err;
  testsupport::PtyPair pty;
  syscfgsystem::Load();
  vFailAt = GetParam();
  vSteps.clear();
  app::SetStepHook(Record);
  if (vFailAt.empty()) mainloop::OnQuitSignal(SIGTERM);  // the loop ends at once
  box.MakeDir("/dev");
  ASSERT_EQ(symlink(pty.SlavePath().c_str(), box.Path("/dev/ttytest").c_str()), 0);
  uint32_t result = app::Run(vFailAt == "linuxserial::Open" ? "/dev/nonexistent" : "/dev/ttytest");
  app::SetStepHook(nullptr);
  syscfgsystem::Unload();
  EXPECT_EQ(result, vFailAt.empty() ? 0u : 1u);
  EXPECT_EQ(vSteps, Expected(vFailAt));
  EXPECT_EQ(Alive(), "");
  std::string log = err.Text();
  EXPECT_NE(log.find("Startup: Quenmoor 1.39.173 "), std::string::npos);
  if (vFailAt.empty()) {
    EXPECT_NE(log.find("Ready\n"), std::string::npos);
    EXPECT_NE(log.find("Clean shutdown\n"), std::string::npos);
  } else {
    EXPECT_EQ(log.find("Ready\n"), std::string::npos);
  }
  if (vFailAt == "linuxserial::Open") {
    EXPECT_NE(log.find("Error opening serial /dev/nonexistent"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, AppRunTest, ::testing::Values("", "linuxserial::Open", "cfgload::Load", "linuxtouch::Init"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param[0] ? info.param : "CleanStop";
                           for (char& c : n)
                             if (c == ':') c = '_';
                           return n;
                         });

}  // namespace
