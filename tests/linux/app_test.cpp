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
#include "linux/mainloop.h"
#include "support/capture.h"
#include "support/pty.h"
#include "support/sandbox.h"

namespace {

std::vector<std::string> vSteps;
std::string vFailAt;

bool Record(const char* step, bool setup) {
  vSteps.push_back(std::string(setup ? "+" : "-") + step);
  return !(setup && vFailAt == step);
}

const std::vector<std::string> kSetups = {
    "+datalog::Init", "+myscrnman::CreateAll", "+filesys::UsbInit", "+gpio::Init",       "+pwm::Init",
    "+lighting::Init", "+linuxserial::Open",   "+arccache::Init",   "+images::Init",     "+pages::CreateAll",
    "+dlgmsgbox::Create", "+ssman::Init",      "+cfgload::Load",    "+linuxtouch::Init", "+refresh::Init",
    "+secureuser::Load", "+videolink::Init",   "+ntpstat::Init"};
const std::vector<std::string> kTeardowns = {
    "-ntpstat::Close",      "-videoctl::StopNow",   "-videolink::Close",    "-secureuser::Close",
    "-refresh::Shutdown",   "-linuxtouch::Shutdown", "-xmlCleanupParser",    "-ssman::Close",
    "-dlgmsgbox::Destroy",  "-pages::DestroyAll",   "-images::Shutdown",    "-arccache::Shutdown",
    "-linuxserial::Shutdown", "-lighting::Shutdown", "-pwm::Shutdown",       "-gpio::Shutdown",
    "-filesys::UsbShutdown", "-myscrnman::DestroyAll", "-datalog::Shutdown"};

// The expected record when the set-up fails at step `failed` (or "" for a clean stop).
std::vector<std::string> Expected(const std::string& failed) {
  std::vector<std::string> out;
  size_t done = 0;
  for (; done < kSetups.size(); ++done) {
    out.push_back(kSetups[done]);
    if (kSetups[done] == "+" + failed) break;
  }
  // Tear-downs of the steps completed before the failure, in reverse.
  std::vector<std::string> downs;
  for (const std::string& t : kTeardowns) downs.push_back(t);
  size_t completed = failed.empty() ? kSetups.size() : done;
  std::vector<std::string> tail;
  for (const std::string& d : downs) {
    // A tear-down belongs to a set-up; keep it when that set-up completed.
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"-ntpstat::Close", "+ntpstat::Init"},         {"-videoctl::StopNow", "+videolink::Init"},
        {"-videolink::Close", "+videolink::Init"},     {"-secureuser::Close", "+secureuser::Load"},
        {"-refresh::Shutdown", "+refresh::Init"},      {"-linuxtouch::Shutdown", "+linuxtouch::Init"},
        {"-xmlCleanupParser", "+cfgload::Load"},       {"-ssman::Close", "+ssman::Init"},
        {"-dlgmsgbox::Destroy", "+dlgmsgbox::Create"}, {"-pages::DestroyAll", "+pages::CreateAll"},
        {"-images::Shutdown", "+images::Init"},        {"-arccache::Shutdown", "+arccache::Init"},
        {"-linuxserial::Shutdown", "+linuxserial::Open"}, {"-lighting::Shutdown", "+lighting::Init"},
        {"-pwm::Shutdown", "+pwm::Init"},              {"-gpio::Shutdown", "+gpio::Init"},
        {"-filesys::UsbShutdown", "+filesys::UsbInit"}, {"-myscrnman::DestroyAll", "+myscrnman::CreateAll"},
        {"-datalog::Shutdown", "+datalog::Init"}};
    for (const auto& p : pairs)
      if (p.first == d) {
        for (size_t i = 0; i < completed; ++i)
          if (kSetups[i] == p.second) tail.push_back(d);
      }
  }
  out.insert(out.end(), tail.begin(), tail.end());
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
