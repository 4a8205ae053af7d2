/*
 * Lays out a sample machine in a sandbox and loads the program's process-wide configuration
 * objects from it. SampleSettings edits the sample's settings text by string search, and its
 * result can be passed as the constructor's second argument. Because the loaded state is global,
 * the destructor shuts it down in reverse order of loading, and two towers must not live at once.
 * In between, SetLine and the readers reach lines and channels through their sandbox files.
 */
#include "support/sampletower.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "base/syscfgsystem.h"
#include "base/utf8str.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "linux/gpio.h"
#include "linux/pwm.h"
#include "secureuser.h"
#include "support/capture.h"
#include "texttable.h"

namespace testsupport {

namespace {

std::string Utf8(const widestr& s) { return utf8str(s).GetText(); }

}  // namespace

const char* const kExtraCarb = "<xcarb>yes</xcarb>";

std::string FlavorValves(std::initializer_list<const char*> physical) {
  std::string s = "<flavorvalves>";
  for (const char* n : physical) s += std::string("<physical>") + n + "</physical>";
  return s + "</flavorvalves>";
}

std::string SampleSettings(const settingsvariant& v) {
  std::string s = ReadWholeFile(SourceDir() + "/data/sample/var/zerbix/settings.xml");
  // The valve record of a physical name: its start, or npos.
  auto valve = [&](const std::string& name) {
    // The <type> right after the name tells a valve's own record from the <physical> entries that
    // FlavorValves produces.
    size_t at = s.find("<physical>" + name + "</physical><type>");
    EXPECT_NE(at, std::string::npos) << name;
    return at;
  };
  auto retype = [&](const std::string& name, const char* type) {
    size_t at = valve(name);
    if (at == std::string::npos) return;
    // The 6 is the length of "<type>", so only the text between the tags is replaced.
    size_t t = s.find("<type>", at) + 6;
    s.replace(t, s.find("</type>", t) - t, type);
  };
  // With brands = 5 this retypes B6 and B7; with 7 it does nothing.
  for (int b = v.brands + 1; b <= 7; ++b) retype("B" + std::to_string(b), "none");
  for (const std::string& name : v.none) retype(name, "none");
  for (const auto& e : v.extra) {
    size_t at = valve(e.first);
    // The added elements become the last children of the valve. Positions are searched afresh for
    // each edit, since every change shifts the text behind it.
    if (at != std::string::npos) s.insert(s.find("</valve>", at), e.second);
  }
  return s;
}

SampleTower::SampleTower(const std::string& model, const std::string& settings) {
  // The build's placeholder artwork is copied rather than made again.
  std::string cmd = std::string("UI_ARTWORK=") + UI_BINARY_DIR + "/artwork bash " + SourceDir() +
                    "/scripts/layout-sample.sh " + m_box.Root();
  EXPECT_EQ(system(cmd.c_str()), 0);
  if (!model.empty()) m_box.WriteFile("/etc/zerbix/conf.xml", model);
  if (!settings.empty()) m_box.WriteFile("/var/zerbix/settings.xml", settings);
  OpenTestLog();
  // Both captures last until the constructor returns, so they cover all the loading below.
  StderrCapture err;
  StdoutCapture out;
  syscfgsystem::Load();
  vTextTable.SetBuiltin(vTextLanguages);
  EXPECT_EQ(vCfgModel.Load(), 1);
  vCfgLocale.Load();
  // The destructor leaves both databases alone, so they are reset here before being filled.
  vCfgBrandDb.Reset();
  vCfgFlavorDb.Reset();
  cfgsyrup::LoadBrands();
  cfgsyrup::LoadFlavors();
  EXPECT_EQ(vCfgSetting.Load(), 1);
  EXPECT_TRUE(gpio::Init());
  pwm::Init();
}

SampleTower::~SampleTower() {
  StdoutCapture out;
  if (m_bSecurity) secureuser::Close();
  pwm::Shutdown();
  gpio::Shutdown();
  syscfgsystem::Unload();
  vCfgLocale.SetDefaults();
  vTextTable.SelectLang(0);
}

bool SampleTower::LoadSecurity() {
  StderrCapture err;
  if (m_bSecurity) secureuser::Close();
  // Set before the result is known, so the destructor calls Close even when Load fails.
  m_bSecurity = true;
  return secureuser::Load();
}

void SampleTower::SetLine(const wchar_t* name, bool level) {
  syscfgsystem::gpioinfo info;
  syscfgsystem::GetGpioPaths(name, info);
  // One byte in place: the worker thread never sees an empty file.
  int fd = open(m_box.Path(Utf8(info.m_sValue)).c_str(), O_WRONLY);
  // On failure ASSERT returns from the function, so the lines are not sampled; it compiles only
  // where the return type is void.
  ASSERT_GE(fd, 0) << Utf8(info.m_sValue);
  ASSERT_EQ(pwrite(fd, level ? "1" : "0", 1, 0), 1);
  close(fd);
  gpio::Sample();
}

std::string SampleTower::LineValue(const wchar_t* name) const {
  syscfgsystem::gpioinfo info;
  syscfgsystem::GetGpioPaths(name, info);
  std::string s = m_box.ReadFile(Utf8(info.m_sValue));
  return s.c_str();  // without the NUL the lines write
}

std::string SampleTower::LineDirection(const wchar_t* name) const {
  syscfgsystem::gpioinfo info;
  syscfgsystem::GetGpioPaths(name, info);
  std::string s = m_box.ReadFile(Utf8(info.m_sDirection));
  return s.c_str();
}

std::string SampleTower::Pwm(const wchar_t* name) const {
  syscfgsystem::pwminfo info;
  syscfgsystem::GetPwmRange(name, info);
  std::string s = m_box.ReadFile(Utf8(info.m_sPath));
  // Going through c_str() cuts the text at the first NUL, as for the lines: "128\0" comes back as
  // "128".
  return s.c_str();
}

}  // namespace testsupport
