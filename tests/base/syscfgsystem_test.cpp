/*
 * Tests the board configuration read from system.xml: settings, GPIO and PWM lookups, component
 * records, the touch screen set-up and device events. A fixture test optionally writes files into
 * a sandbox root, loads the configuration and queries it through free functions, while page
 * messages are recorded and time stands still until advanced. The configuration and the touch
 * source outlive a single test, so Unload and Close must follow each load.
 */
#include "base/syscfgsystem.h"

#include <string>

#include <gtest/gtest.h>

#include "linux/linuxtouch.h"
#include "support/pagerecorder.h"
#include "pages.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"

namespace {

using testsupport::SandboxRoot;

// The first fb entry is a decoy of 10x10: the screen size has to come from the one named MainLCD.
// The input range of 0 to 4096 is meant to be scaled to its 1024x768. Each pwm entry covers one
// rule for ranges, and the empty feature and odd version numbers feed the component tests.
const char kSystem[] = R"(<?xml version="1.0"?>
<system>
  <settings><name>Bench board</name><dispctl>/dev/ttyS2</dispctl><fb>/dev/fb0</fb><usbpart/></settings>
  <fblist>
    <fb><name>Other</name><xres>10</xres><yres>10</yres></fb>
    <fb><name>MainLCD</name><xres>1024</xres><yres>768</yres></fb>
  </fblist>
  <inputlist>
    <input><name>MainTouch</name><value>/dev/input/ts</value><rot>0</rot>
      <xmin>0</xmin><xmax>4096</xmax><ymin>0</ymin><ymax>4096</ymax></input>
  </inputlist>
  <gpiolist>
    <gpio><name>SO1</name><exportid>101</exportid><export>/sys/class/gpio/export</export>
      <unexport>/sys/class/gpio/unexport</unexport><direction>/sys/class/gpio/gpio101/direction</direction>
      <value>/sys/class/gpio/gpio101/value</value></gpio>
    <gpio><name>it's</name><exportid>7</exportid></gpio>
  </gpiolist>
  <pwmlist>
    <pwm><name>plain</name><bright>/sys/pwm0</bright></pwm>
    <pwm><name>range</name><min>10</min><max>20</max></pwm>
    <pwm><name>inverted</name><min>10</min><max>5</max></pwm>
    <pwm><name>half</name><min>0</min><max>100</max><minsp>0.5</minsp><maxsp>0.5</maxsp></pwm>
    <pwm><name>clamped</name><min>0</min><max>100</max><minsp>-1</minsp><maxsp>2</maxsp></pwm>
    <pwm><name>onlymin</name><min>0</min><max>100</max><minsp>0.3</minsp></pwm>
    <pwm><name>narrow</name><min>100</min><max>200</max><minsp>0.25</minsp><maxsp>0.75</maxsp></pwm>
    <pwm><name>swapped</name><min>0</min><max>100</max><minsp>0.75</minsp><maxsp>0.25</maxsp></pwm>
    <pwm><name>bottom</name><min>0</min><max>100</max><minsp>0</minsp><maxsp>0</maxsp></pwm>
    <pwm><name>top</name><min>0</min><max>4294967295</max></pwm>
    <pwm><name>topmin</name><min>4294967295</min><max>4294967295</max></pwm>
    <pwm><name>empty</name></pwm>
  </pwmlist>
  <osimg><name>Image</name><unid>os-1</unid><version>v2.5</version>
    <featureset><feature>zoneinfo</feature><feature/><feature>ntpd</feature></featureset></osimg>
  <platform><name>Board</name><version>300.1.99999</version>
    <featureset><feature>RGBRibbon</feature></featureset></platform>
</system>
)";

class SysCfg : public ::testing::Test {
 protected:
  testsupport::PageRecorder sent;
  // A null argument writes no file, so Load runs against a root without system.xml.
  void Load(const char* system) {
    if (system) root.WriteFile("/var/system.xml", system);
    syscfgsystem::Load();
  }
  // This runs before the members are destroyed, so the sandbox and the fake clock are still in
  // place during Unload and Close.
  void TearDown() override {
    syscfgsystem::Unload();
    linuxtouch::Close(0);
    sent.Clear();
  }
  SandboxRoot root;
  // The ticks start at 5000, which makes the timing of the device events exact.
  testsupport::FakeClock clock{5000};
};

TEST_F(SysCfg, SettingsAndGpioLookups) {
  Load(kSystem);
  EXPECT_EQ(syscfgsystem::GetSetting(L"dispctl"), widestr(L"/dev/ttyS2"));
  // An empty element and a missing one both read as an empty text, so callers cannot tell them
  // apart.
  EXPECT_EQ(syscfgsystem::GetSetting(L"usbpart"), widestr());
  EXPECT_EQ(syscfgsystem::GetSetting(L"missing"), widestr());

  syscfgsystem::gpioinfo g;
  syscfgsystem::GetGpioPaths(L"SO1", g);
  EXPECT_EQ(g.m_sExportId, widestr(L"101"));
  EXPECT_EQ(g.m_sExport, widestr(L"/sys/class/gpio/export"));
  EXPECT_EQ(g.m_sUnexport, widestr(L"/sys/class/gpio/unexport"));
  EXPECT_EQ(g.m_sDirection, widestr(L"/sys/class/gpio/gpio101/direction"));
  EXPECT_EQ(g.m_sValue, widestr(L"/sys/class/gpio/gpio101/value"));
  syscfgsystem::GetGpioPaths(L"it's", g);  // quoted, not spliced into the expression
  EXPECT_EQ(g.m_sExportId, widestr(L"7"));
  // The struct still holds the paths of SO1 from the first call, so a lookup has to clear the
  // fields its entry lacks.
  EXPECT_EQ(g.m_sValue, widestr());
  syscfgsystem::GetGpioPaths(L"SO2", g);
  EXPECT_EQ(g.m_sExportId.GetLength() + g.m_sExport.GetLength() + g.m_sValue.GetLength(), 0u);
  // Pasted into the query as it stands, this name would close the quote and select SO1 through a
  // second path. An id of 101 would show that.
  syscfgsystem::GetGpioPaths(L"x'] | //gpio[name='SO1", g);
  EXPECT_EQ(g.m_sExportId, widestr());
}

TEST_F(SysCfg, PwmRanges) {
  Load(kSystem);
  // Without min and max the range is 0 to 100. The fractions minsp and maxsp narrow it, but only
  // when both are there: "narrow" is 100 + 0.25 * 100 = 125 up to 175. They are limited to 0 and
  // 1, and put in order if swapped, so "swapped" gives 25 to 75.
  struct row {
    const wchar_t* name;
    const wchar_t* path;
    uint32_t min, max;
  } rows[] = {
      {L"plain", L"/sys/pwm0", 0, 100},
      {L"range", L"", 10, 20},
      {L"inverted", L"", 10, 11},
      {L"half", L"", 49, 50},
      {L"clamped", L"", 0, 100},
      {L"onlymin", L"", 0, 100},
      {L"narrow", L"", 125, 175},
      {L"swapped", L"", 25, 75},
      {L"bottom", L"", 0, 1},
      {L"top", L"", 0, 4294967295u},
      {L"topmin", L"", 4294967294u, 4294967295u},
      {L"empty", L"", 0, 100},
      {L"missing", L"", 0, 100},
  };
  // Where the limits meet or cross, they are moved apart by one. "inverted" has 10 and 5, so its
  // max becomes 11. "half" computes 50 twice and lowers its min to 49; "bottom" cannot go below 0
  // and raises its max to 1. "topmin" cannot go above 4294967295, so its min goes down.
  for (const row& r : rows) {
    syscfgsystem::pwminfo p;
    syscfgsystem::GetPwmRange(r.name, p);
    EXPECT_EQ(p.m_sPath, widestr(r.path)) << r.name;
    EXPECT_EQ(p.m_uMin, r.min) << r.name;
    EXPECT_EQ(p.m_uMax, r.max) << r.name;
    // Min stays strictly below max for every row, also for a name that is not in the file.
    EXPECT_LT(p.m_uMin, p.m_uMax) << r.name;
  }
}

TEST_F(SysCfg, Components) {
  // The unid of the UI component comes from this file; the test with missing files shows the
  // fallback.
  root.WriteFile("/usr/zerbix/.manifest", "<manifest><uiinfo><unid>ui-77</unid></uiinfo></manifest>");
  Load(kSystem);
  using namespace syscfgsystem;
  EXPECT_EQ(GetName(COMP_OSIMG), widestr(L"Image"));
  EXPECT_EQ(GetUnid(COMP_OSIMG), widestr(L"os-1"));
  // The version text is returned as written, with its "v". The numbers are parsed from it, and the
  // absent build is 0.
  EXPECT_EQ(GetVersion(COMP_OSIMG), widestr(L"v2.5"));
  EXPECT_EQ(GetMajor(COMP_OSIMG), 2);
  EXPECT_EQ(GetMinor(COMP_OSIMG), 5);
  EXPECT_EQ(GetBuild(COMP_OSIMG), 0);
  EXPECT_TRUE(HasFeature(COMP_OSIMG, widestr(L"ntpd")));
  // The file holds an empty feature element, but an empty name must not match it.
  EXPECT_FALSE(HasFeature(COMP_OSIMG, widestr(L"")));
  // Numbers too large for their field stop at its maximum: 300 gives 255, where a plain cast would
  // give 44.
  EXPECT_EQ(GetMajor(COMP_PLATFORM), 255);
  EXPECT_EQ(GetBuild(COMP_PLATFORM), 65535);
  EXPECT_TRUE(HasFeature(COMP_PLATFORM, widestr(L"RGBRibbon")));
  EXPECT_FALSE(HasFeature(COMP_PLATFORM, widestr(L"MonoRibbon")));
  // No sysmodule element: present, with nothing in it.
  EXPECT_TRUE(IsPresent(COMP_SYSMODULE));
  EXPECT_EQ(GetName(COMP_SYSMODULE), widestr());

  EXPECT_TRUE(IsPresent(COMP_UI));
  EXPECT_EQ(GetName(COMP_UI), widestr(L"Quenmoor"));
  EXPECT_EQ(GetUnid(COMP_UI), widestr(L"ui-77"));
  // Neither file holds this version, so it comes from the program itself.
  EXPECT_EQ(GetVersion(COMP_UI), widestr(L"1.39.173"));
  EXPECT_EQ(GetMajor(COMP_UI), 1);
  EXPECT_EQ(GetMinor(COMP_UI), 39);
  EXPECT_EQ(GetBuild(COMP_UI), 173);
  EXPECT_FALSE(HasFeature(COMP_UI, widestr(L"time")));

  // 6 is no component: every query has to answer with false, an empty text or 0.
  EXPECT_FALSE(IsPresent(6));
  EXPECT_FALSE(HasFeature(6, widestr(L"ntpd")));
  EXPECT_EQ(GetName(6), widestr());
  EXPECT_EQ(GetBuild(6), 0);
}

TEST_F(SysCfg, SystemManagerReply) {
  Load(kSystem);
  using namespace syscfgsystem;
  EXPECT_FALSE(IsPresent(COMP_SYSMAN));
  // A reply with 3 as its second argument is ignored; the next one, with 2, is taken.
  OnSystemInfo(nullptr, 3, 0x01020003, L"time");
  EXPECT_FALSE(IsPresent(COMP_SYSMAN));
  // The number packs the version: 01 is the major, 02 the minor and 012C, or 300, the build. The
  // feature list is split at commas and its empty pieces are dropped.
  OnSystemInfo(nullptr, 2, 0x0102012C, L"a,,b,");
  EXPECT_TRUE(IsPresent(COMP_SYSMAN));
  EXPECT_EQ(GetVersion(COMP_SYSMAN), widestr(L"1.02.300"));
  EXPECT_EQ(GetMajor(COMP_SYSMAN), 1);
  EXPECT_EQ(GetMinor(COMP_SYSMAN), 2);
  EXPECT_EQ(GetBuild(COMP_SYSMAN), 300);
  EXPECT_TRUE(HasFeature(COMP_SYSMAN, widestr(L"a")));
  EXPECT_TRUE(HasFeature(COMP_SYSMAN, widestr(L"b")));
  EXPECT_FALSE(HasFeature(COMP_SYSMAN, widestr(L"")));
  EXPECT_EQ(GetName(COMP_SYSMAN), widestr());
  // A new reply replaces the old feature list, and a null list means no features.
  OnSystemInfo(nullptr, 2, 0, nullptr);
  EXPECT_FALSE(HasFeature(COMP_SYSMAN, widestr(L"a")));
}

class fakedatalog : public syscfgsystem::datalogsource {
 public:
  bool IsConnected() override { return connected; }
  widestr GetName() override { return widestr(L"logger"); }
  widestr GetUnid() override { return widestr(L"dl-1"); }
  widestr GetVersion() override { return widestr(L"4.05.006"); }
  uint8_t GetMajor() override { return 4; }
  uint8_t GetMinor() override { return 5; }
  uint16_t GetBuild() override { return 6; }
  bool HasFeature(const widestr& name) override { return name == widestr(L"queue"); }
  // Changed while the source is registered, to show that the state is asked for on each call and
  // not stored.
  bool connected = false;
};

TEST_F(SysCfg, DataLogComponentForwards) {
  Load(nullptr);
  using namespace syscfgsystem;
  EXPECT_FALSE(IsPresent(COMP_DATALOG));
  EXPECT_EQ(GetName(COMP_DATALOG), widestr());
  fakedatalog dl;
  SetDatalogSource(&dl);
  // A registered source is not enough; the component is present only while it is connected.
  EXPECT_FALSE(IsPresent(COMP_DATALOG));
  dl.connected = true;
  EXPECT_TRUE(IsPresent(COMP_DATALOG));
  EXPECT_EQ(GetName(COMP_DATALOG), widestr(L"logger"));
  EXPECT_EQ(GetBuild(COMP_DATALOG), 6);
  EXPECT_TRUE(HasFeature(COMP_DATALOG, widestr(L"queue")));
  // The source is a local object and is used through a pointer, so it has to be taken out before
  // it goes out of scope.
  SetDatalogSource(nullptr);
  EXPECT_FALSE(IsPresent(COMP_DATALOG));
}

TEST_F(SysCfg, MissingOrMalformedFileGivesDefaults) {
  // The null entry has to come first: once a round has written system.xml, the file stays for the
  // later ones.
  for (const char* content : {static_cast<const char*>(nullptr), "<system><settings>", "not xml"}) {
    if (content) root.WriteFile("/var/system.xml", content);
    testsupport::OpenTestLog();
    testsupport::StderrCapture err;
    syscfgsystem::Load();
    EXPECT_NE(err.Text().find("Could not load system.xml!"), std::string::npos);
    EXPECT_EQ(syscfgsystem::GetSetting(L"fb"), widestr());
    syscfgsystem::pwminfo p;
    syscfgsystem::GetPwmRange(L"backlight", p);
    EXPECT_EQ(p.m_uMax, 100u);
    EXPECT_FALSE(linuxtouch::GetSource(0)->IsOpen());
    EXPECT_EQ(syscfgsystem::GetUnid(syscfgsystem::COMP_UI), widestr(L"ivra"));
    // Present does not mean loaded: this component counts as present even when no file could be
    // read.
    EXPECT_TRUE(syscfgsystem::IsPresent(syscfgsystem::COMP_OSIMG));
    // Each round needs its own Unload, so that nothing from one file reaches the next.
    syscfgsystem::Unload();
  }
}

TEST_F(SysCfg, LoadConfiguresTheTouchScreen) {
  root.MakeDir("/dev/input");
  // An empty regular file takes the place of the device: it opens, but the first read is already
  // at its end.
  root.WriteFile("/dev/input/ts", "");
  Load(kSystem);
  linuxtouch* t = linuxtouch::GetSource(0);
  int32_t x = 0, y = 0;
  // 2048 is half of the 4096 range, so the point lands in the middle of 1024x768.
  t->Map(2048, 2048, x, y);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(y, 384);
  testsupport::StdoutCapture out;
  linuxtouch::Poll();  // opens the configured device, reads its end
  EXPECT_EQ(out.Text(), "Error reading touchscreen\n");
}

TEST_F(SysCfg, DeviceEvents) {
  Load(kSystem);
  testsupport::StdoutCapture out;
  // The three events come 0, 2000 and 4000 ms after the load, and only the last one posts a
  // message. The gap between neighbours is 2000 ms both times, so that gap alone does not decide
  // it.
  syscfgsystem::DevAdd(nullptr, L"storage", L"USB", L"/dev/sda1", 0, nullptr);
  clock.Advance(2000);
  syscfgsystem::DevAdd(nullptr, L"storage", L"USB", L"/dev/sda1", 0, nullptr);
  EXPECT_TRUE(sent.Sent().empty());
  clock.Advance(2000);
  syscfgsystem::DevAdd(nullptr, L"storage", L"USB", L"/dev/sda1", 0, nullptr);
  ASSERT_EQ(sent.Sent().size(), 1u);
  EXPECT_EQ(sent.Sent()[0].m_uPage, pages::PAGE_ALL);
  EXPECT_EQ(sent.Sent()[0].m_iCode, pages::MSG_USB_ADDED);
  EXPECT_EQ(sent.Sent()[0].m_uA, 0u);

  // The parameters arrive as name and value pairs; "other" is unknown and is passed over. The
  // touch range becomes 0 to 1000, so 500 now maps to the middle. The count passed to DevAdd must
  // match this array.
  sysman::param params[] = {{L"xmax", L"1000"}, {L"ymax", L"1000"}, {L"other", L"9"}, {L"rot", L"0"}};
  syscfgsystem::DevAdd(nullptr, L"input", L"MainTouch", L"/dev/input/event3", 4, params);
  int32_t x = 0, y = 0;
  linuxtouch::GetSource(0)->Map(500, 500, x, y);
  EXPECT_EQ(x, 512);
  EXPECT_EQ(y, 384);
  syscfgsystem::DevRem(nullptr, L"input", L"MainTouch");
  syscfgsystem::DevAdd(nullptr, L"input", L"Other", nullptr, 0, nullptr);
  // Input events post nothing to the pages, so the storage message is still the only one.
  EXPECT_EQ(sent.Sent().size(), 1u);
  // Each call is echoed, even those that post nothing. The first and last arguments print as a
  // fixed x, and a null path prints as an empty text.
  EXPECT_EQ(out.Text(),
            "DevAdd(x,storage,USB,/dev/sda1,0,x)\nDevAdd(x,storage,USB,/dev/sda1,0,x)\n"
            "DevAdd(x,storage,USB,/dev/sda1,0,x)\nDevAdd(x,input,MainTouch,/dev/input/event3,4,x)\n"
            "DevRem(x,input,MainTouch)\nDevAdd(x,input,Other,,0,x)\n");
}

TEST(SysCfgText, VersionTexts) {
  // One leading "v" is allowed, but "vv1.2" gives all zeros. A dot, dash or underscore separates
  // the fields, and an empty field ends the parse, so "1..5" is 1, 0, 0.
  struct row {
    const wchar_t* text;
    uint8_t major, minor;
    uint16_t build;
  } rows[] = {
      {L"v1.39.173", 1, 39, 173}, {L"v2.5", 2, 5, 0},     {L"300.1.99999", 255, 1, 65535},
      {L"none", 0, 0, 0},         {L"", 0, 0, 0},         {L"3", 3, 0, 0},
      {L"4-7_9", 4, 7, 9},        {L"vv1.2", 0, 0, 0},    {L"1..5", 1, 0, 0},
      {L"99999999999999999999.1", 255, 1, 0},
  };
  for (const row& r : rows) {
    // The outputs start at 9 to show that all three are written even when the text holds no
    // number.
    uint8_t major = 9, minor = 9;
    uint16_t build = 9;
    syscfgsystem::ParseVersion(r.text, major, minor, build);
    EXPECT_EQ(major, r.major) << r.text;
    EXPECT_EQ(minor, r.minor) << r.text;
    EXPECT_EQ(build, r.build) << r.text;
  }
}

TEST(SysCfgText, NarrowKeepsUtf8) {
  EXPECT_STREQ(syscfgsystem::ToNarrow(widestr(L"/dev/caf\u00e9")), "/dev/caf\xc3\xa9");
  // Each of the 5000 characters takes three bytes in UTF-8, so a small fixed buffer would cut the
  // text short of 15000.
  std::wstring longText(5000, L'\u4e2d');
  const char* p = syscfgsystem::ToNarrow(widestr(longText.c_str()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(strlen(p), 15000u);
  // A short text after the long one must end at its own terminator, with nothing of the long one
  // behind it.
  EXPECT_STREQ(syscfgsystem::ToNarrow(widestr(L"a")), "a");
}

TEST(SysCfgSample, TheSampleBoardNamesItsStandIns) {
  SandboxRoot root;
  // The sample file is copied from the source tree, so an edit that drops one of the entries below
  // fails here.
  root.WriteFile("/var/system.xml", testsupport::ReadWholeFile(UI_SOURCE_DIR "/data/sample/var/system.xml"));
  syscfgsystem::Load();
  EXPECT_EQ(syscfgsystem::GetSetting(L"usbpart"), widestr(L"/dev/sda1"));
  syscfgsystem::gpioinfo g;
  for (const wchar_t* name : {L"LCDEn", L"SO10", L"Button6"}) {
    syscfgsystem::GetGpioPaths(name, g);
    EXPECT_NE(g.m_sValue.GetLength(), 0u) << name;
  }
  syscfgsystem::pwminfo p;
  syscfgsystem::GetPwmRange(L"auxtsbacklight", p);
  EXPECT_NE(p.m_sPath.GetLength(), 0u);
  EXPECT_TRUE(syscfgsystem::HasFeature(syscfgsystem::COMP_PLATFORM, widestr(L"MonoRibbon")));
  // There is no fixture to clean up here, so the test undoes the load itself.
  syscfgsystem::Unload();
  linuxtouch::Close(0);
}

}  // namespace
