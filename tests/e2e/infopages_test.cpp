// The Component Versions and Data Logging pages in the real program, reached
// through the service menu with the sample's level-6 passcode: the sample's
// components and the simulated board's version, the licence text scrolled
// with its scrollbar, and the data-logging service's version and status with
// the diagnostic flag in the status records while the page is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/dlogdoc.h"
#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using testsupport::screenpoint;

// The menu page's rows, a label of the versions page, its list's scrollbar
// track and the first breadcrumb (the screen's coordinates).
const screenpoint kVersionsRow = {464, 548};
const screenpoint kDataLogRow = {554, 220};
const screenpoint kFirstLabel = {950, 290};
const screenpoint kTrack = {700, 743};
const screenpoint kCrumb0 = {35, 120};
constexpr uint32_t kLabelGrey = 0x606060;
// The versions page's third label column (its rows run along x) and the
// data logging page's status text.
constexpr int kVersionTop = 570, kVersionBottom = 712;
struct area {
  int x, y, w, h;
};
constexpr area kStatusArea = {800, 80, 120, 120};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF; }

// The label rows whose third column holds text: runs of screen columns with
// the label grey at the column's end and light text pixels inside it.
int VersionRows(const std::vector<uint32_t>& px) {
  int rows = 0, gap = 99;
  for (int x = 1023; x >= 0; --x) {
    bool ink = false;
    if (At(px, x, kVersionBottom) == kLabelGrey)
      for (int y = kVersionTop; y < kVersionBottom && !ink; ++y) ink = testsupport::ColourDistance(At(px, x, y), 0xFFFFFF) < 0x40;
    if (ink && gap >= 10) ++rows;
    gap = ink ? 0 : gap + 1;
  }
  return rows;
}

// Dark text pixels on the page's backdrop inside a.
bool HasInk(const std::vector<uint32_t>& px, const area& a) {
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x)
      if (testsupport::ColourDistance(At(px, x, y), 0) < 0x40) return true;
  return false;
}

const char* kDlogScript =
    "send <dloginfo><loggers><logger><id>main</id><name>Main logger</name></logger></loggers>"
    "<software><datalog><version>v3.1</version><id>dlog</id></datalog></software></dloginfo>\n"
    "send <dlogstatus><logger active=''><section><heading>Disk</heading><info><name>Free</name>"
    "<pvalue>12 MB</pvalue></info></section></logger><logger id='main' active=''><info><name>Sent</name>"
    "<pvalue>41</pvalue></info></logger></dlogstatus>\n";

class InfoPagesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { run = std::make_unique<HostRun>(); }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("infopages_e2e_" + name + ".png")); }
  // Both pages from the menu, with the service's version and status of
  // kDlogScript on them.
  void VisitPages() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why;

    // Component Versions: every component reports a version, and so do both
    // simulated boards (2.07.100 and 2.07.101; see the picture).
    ASSERT_TRUE(testsupport::TapAndWait(*run, kVersionsRow));
    ASSERT_TRUE(testsupport::WaitForPixel(*run, kFirstLabel, kLabelGrey));
    std::vector<uint32_t> px;
    ASSERT_TRUE(run->WaitForScreen([&](const std::vector<uint32_t>& s) { return VersionRows(s) == 8; }, 20000))
        << (run->Screen(&px) ? VersionRows(px) : -1);
    Shot("versions");
    // A tap on the scrollbar's track pages into the licence text.
    ASSERT_TRUE(testsupport::TapAndWait(*run, kTrack));
    ASSERT_TRUE(testsupport::WaitForPixel(*run, kFirstLabel, kLabelGrey, false));
    ASSERT_TRUE(run->Screen(&px));
    EXPECT_EQ(VersionRows(px), 0);
    Shot("versions_scrolled");
    ASSERT_TRUE(testsupport::TapAndWait(*run, kCrumb0));
    ASSERT_TRUE(testsupport::WaitForPixel(*run, testsupport::kMenuFree, testsupport::MenuBackdrop()));

    // Data Logging: the status records say the diagnostic view is open while
    // the page shows, and closed again once it was left.
    ASSERT_TRUE(testsupport::TapAndWait(*run, kDataLogRow));
    ASSERT_TRUE(run->WaitForPeerLine(peer::dlog, "<dlogdiagnostic>1</dlogdiagnostic>", 20000));
    ASSERT_TRUE(run->WaitForScreen([](const std::vector<uint32_t>& s) { return HasInk(s, kStatusArea); }, 20000));
    Shot("datalog");
    ASSERT_TRUE(testsupport::TapAndWait(*run, kCrumb0));
    ASSERT_TRUE(testsupport::WaitForPixel(*run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
          const std::vector<std::string> lines = run->PeerLines(peer::dlog);
          size_t lastOn = lines.size();
          for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("<dlogdiagnostic>1</dlogdiagnostic>") != std::string::npos) lastOn = i;
          for (size_t i = lastOn + 1; i < lines.size(); ++i)
            if (lines[i].find("<dlogdiagnostic>0</dlogdiagnostic>") != std::string::npos) return true;
          return false;
        },
        20000));
  }
  std::unique_ptr<HostRun> run;
};

TEST_F(InfoPagesEndToEnd, VersionsAndDataLogging) {
  run->SetDlogScript(kDlogScript);
  ASSERT_TRUE(run->Start());
  VisitPages();
}

// Dictionaries beyond the bounds (48,000 languages; 25,000 languages x 56,000
// phrases), each under the link's 1 MiB, are refused with their lines; the
// link stays up and the pages show the service's next dloginfo.
TEST_F(InfoPagesEndToEnd, OversizedDictionariesLeaveThePagesToTheNextOne) {
  run->SetDlogScript("send " + testsupport::InfoDocument(48000, 1, "many") + "\nsend " +
                     testsupport::InfoDocument(25000, 56000, "product") + "\n" + kDlogScript);
  ASSERT_TRUE(run->Start());
  const std::string refused = "E: Data log: dloginfo refused: more than 64 languages";
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        const std::string log = run->Log();
        return log.find(refused) != log.rfind(refused);
      },
      20000))
      << run->Log();
  VisitPages();
  const std::vector<std::string> lines = run->PeerLines(peer::dlog);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "connected"), 1) << run->PeerLog(peer::dlog);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "hangup"), 0);
  EXPECT_EQ(run->Log().find("out of memory"), std::string::npos);
}

}  // namespace
