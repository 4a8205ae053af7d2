// Data Management and Network Configuration in the real program with a
// stick: a newer brand package among 20 MB of brands from the stick shown on
// the home page (also after a restart), a flavors folder on the stick that is
// a link or holds links copied without reaching what they point at, the controller and data-log links
// working after that stall with nothing poured, an invalid settings file refused with the live one
// unchanged, the settings saved to the stick, a software update started
// through the system manager and followed to "Complete", and a typed manual
// address written through the system manager; a FIFO on the stick for the
// background refused, and a copy that hangs killed 2 s into the shutdown.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "support/entitydoc.h"
#include "support/hostrun.h"
#include "support/menuroute.h"
#include "support/pkgbuild.h"
#include "support/pngbuild.h"

namespace {

using testsupport::HostRun;
using testsupport::peer;
using point = testsupport::screenpoint;

// Places of the pages (their rectangles are the screen's).
const point kDataRow = {554, 548};       // the menu's right column, fifth row
const point kSettingsButton = {849, 220};
const point kSettingsLabel = {812, 73};  // inside the label, clear of its text
const point kBackgroundButton = {669, 220};
const point kBackgroundLabel = {632, 73};
const point kBoxNo = {480, 250};  // the message box's "No"
const point kSecurityButton = {759, 220};
const point kSecurityLabel = {722, 73};
const point kContinue = {469, 476};  // the import question's second button
const point kBrandsButton = {489, 220};
const point kBrandsLabel = {452, 73};
const point kFlavorsButton = {399, 220};
const point kFlavorsLabel = {362, 73};
const point kSoftwareButton = {309, 220};
const point kSaveSettings = {849, 548};
const point kSaveSettingsLabel = {812, 401};
const point kStartUpdate = {444, 384};
const point kSave = {108, 623};  // the menu's Save and Exit
const point kMenuCrumb = {35, 118};  // the breadcrumb back to the menu
const point kCola = {501, 146};  // the home page's first brand
const point kNetworkRow = {464, 220};  // the menu's left column, sixth row
// The network page with the sample's wired interface configured automatically.
const point kAddressMode = {785, 190};
const point kManualOption = {734, 190};  // its list, opened over the face
const point kAddressEdit = {730, 604};
const point kNetworkAccept = {335, 403};  // once the name-server mode is gone
// The docked number keypad: digits 0 to 9, the separator, Enter.
const point kDigits[10] = {{118, 390}, {227, 338}, {227, 446}, {227, 553}, {335, 338},
                           {335, 446}, {335, 553}, {443, 338}, {443, 446}, {443, 553}};
const point kSeparator = {118, 553};
const point kEnter = {173, 662};
const point kClear = {390, 662};
constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000;
constexpr uint32_t kNewColaPicture = 0xFF00FF;

uint32_t At(const std::vector<uint32_t>& px, point p) { return px[size_t(p.y) * 1024 + size_t(p.x)] & 0xFFFFFF; }

// A container package with a newer list date that replaces the first brand
// with another name and a solid picture.
std::string NewerColaPackage() {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<brandlist>\n <version><date>2027-01-01</date></version>\n"
      " <resources><resource idx=\"1\" type=\"image/png\"/><resource idx=\"2\" type=\"image/png\"/>"
      "<resource idx=\"3\" type=\"image/png\"/><resource idx=\"4\" type=\"image/png\"/></resources>\n"
      " <brand><id>cola</id><name>Stick Cola</name><group>Colas</group><ratio>5.0</ratio>"
      "<gfx><res idx=\"1\"/></gfx><menugfx><res idx=\"2\"/></menugfx><textgfx><res idx=\"3\"/></textgfx>"
      "<outgfx><res idx=\"4\"/></outgfx></brand>\n</brandlist>\n";
  const std::string picture = testsupport::BuildPngColour(200, 200, 0xFF000000 | kNewColaPicture);
  const std::string small = testsupport::BuildPngColour(60, 60, 0xFF000000 | kNewColaPicture);
  return testsupport::BuildPackage({doc, picture, small, small, picture});
}

// 50 more packages of about 400 KB each (noise pictures), 20 MB in all.
void WriteBulkPackages(testsupport::SandboxRoot& box, const std::string& folder) {
  for (int k = 0; k < 50; ++k) {
    const std::string id = "bulk" + std::to_string(k);
    box.WriteFile(folder + "/" + id + ".brand", testsupport::NoiseBrandPackage(id));
  }
}

// The longest time between two status polls of the board from the time
// given on (the board's clock, milliseconds) to its last poll.
uint64_t LongestPollGap(HostRun& run, uint64_t from) {
  uint64_t last = 0, longest = 0;
  for (const std::string& l : run.PeerLines(peer::board)) {
    if (l.find(" status ") == std::string::npos) continue;
    const uint64_t t = std::stoull(l);
    if (t < from) continue;
    if (last) longest = std::max(longest, t - last);
    last = t;
  }
  return longest;
}

uint64_t LastBoardTime(HostRun& run) {
  const std::vector<std::string> lines = run.PeerLines(peer::board);
  return lines.empty() ? 0 : std::stoull(lines.back());
}

// Lines of the boards' log naming a command ("status", "dispense").
size_t BoardLines(HostRun& run, const std::string& command) {
  size_t n = 0;
  for (const std::string& l : run.PeerLines(peer::board))
    if (l.find(" " + command + " ") != std::string::npos) ++n;
  return n;
}

class DataEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { run = std::make_unique<HostRun>(); }
  std::string Stick(const std::string& name) const { return "/dev/sda1.stick/" + name; }
  void Shot(const std::string& name) { EXPECT_TRUE(run->ScreenPng("data_e2e_" + name + ".png")); }
  bool Pixel(point p, uint32_t colour, bool equal = true) { return testsupport::WaitForPixel(*run, p, colour, equal); }
  void OpenMenu() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(*run, "0583", &why)) << why << "\n" << run->Log();
  }
  void OpenData() {
    OpenMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::TapAndWait(*run, kDataRow));
    // The settings mark: the stick holds settings.xml.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return run->Pixel(kSettingsButton.x, kSettingsButton.y) != 0; }, 20000));
  }
  // A tap on an item's button, then its label in colour.
  void RunItem(point button, point label, uint32_t colour, const std::string& shot) {
    ASSERT_TRUE(run->Tap(button.x, button.y));
    bool done = Pixel(label, colour);
    Shot(shot);
    ASSERT_TRUE(done) << run->Log();
  }

  std::unique_ptr<HostRun> run;
};

TEST_F(DataEndToEnd, BrandsAndSettingsFromTheStick) {
  // The stick: the sample's brands plus a newer package for the first brand,
  // and a settings file that is not a settings document.
  run->Box().MakeDir("/dev/sda1.stick");
  ASSERT_EQ(system(("cp -r " + run->Path("/var/zerbix/brands") + " " + run->Path(Stick("brands"))).c_str()), 0);
  run->Box().WriteFile(Stick("brands/stickcola.brand"), NewerColaPackage());
  WriteBulkPackages(run->Box(), Stick("brands"));
  run->Box().WriteFile(Stick("settings.xml"), "<settings><units>");
  const std::string live = run->Box().ReadFile("/var/zerbix/settings.xml");
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenData();
  if (HasFatalFailure()) return;
  Shot("page");

  RunItem(kBrandsButton, kBrandsLabel, kGreen, "brands");
  EXPECT_TRUE(run->Box().Exists("/var/zerbix/brands/stickcola.brand"));
  EXPECT_TRUE(run->Box().Exists("/var/zerbix/brands/bulk49.brand"));
  // After the stall the controller link polls again, and nothing was poured.
  const size_t polls = BoardLines(*run, "status");
  EXPECT_TRUE(testsupport::WaitUntil([&] { return BoardLines(*run, "status") >= polls + 5; }, 20000));
  EXPECT_EQ(BoardLines(*run, "dispense") + BoardLines(*run, "caldispense"), 0u);
  RunItem(kSettingsButton, kSettingsLabel, kRed, "settings");
  EXPECT_EQ(run->Box().ReadFile("/var/zerbix/settings.xml"), live);
  EXPECT_TRUE(run->WaitForLog("holds no settings document"));
  RunItem(kSaveSettings, kSaveSettingsLabel, kGreen, "saved");
  EXPECT_EQ(run->Box().ReadFile(Stick("settings.xml")), run->Box().ReadFile("/var/zerbix/settings.xml"));

  // Save and Exit: the home page shows the stick's picture for the first brand.
  testsupport::PullStick(*run);
  ASSERT_TRUE(testsupport::TapAndWait(*run, kMenuCrumb));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kSave));
  // The data-log link carried the logout after the stall.
  EXPECT_TRUE(run->WaitForPeerLine(peer::dlog, "<type>logout</type>", 20000));
  bool shown = testsupport::WaitUntil(
      [&] { return testsupport::ColourDistance(run->Pixel(kCola.x, kCola.y), kNewColaPicture) <= 3; }, 20000);
  Shot("home");
  EXPECT_TRUE(shown) << std::hex << run->Pixel(kCola.x, kCola.y);
  // And after a restart.
  ASSERT_EQ(run->Stop(), 0);
  ASSERT_TRUE(run->Start()) << run->Log();
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] { return testsupport::ColourDistance(run->Pixel(kCola.x, kCola.y), kNewColaPicture) <= 3; }, 20000))
      << std::hex << run->Pixel(kCola.x, kCola.y);
}

// The stick's flavors folder a link to a folder outside the dispenser that
// only root may read: the update fails and changes nothing there or on the
// dispenser. Then a real folder holding links to that folder and to a file
// in it: the copy leaves the links out.
TEST_F(DataEndToEnd, FlavorsOnTheStickNeverReachThroughALink) {
  testsupport::SandboxRoot& box = run->Box();
  const std::string sample = box.ReadFile("/var/zerbix/flavors/sample-flavors.xml");
  box.WriteFile("/outside/other-flavors.xml", sample);
  box.WriteFile("/outside/sub/inner.txt", "inner");
  ASSERT_EQ(chmod(run->Path("/outside/other-flavors.xml").c_str(), 0400), 0);
  ASSERT_EQ(chmod(run->Path("/outside/sub/inner.txt").c_str(), 0400), 0);
  ASSERT_EQ(chmod(run->Path("/outside/sub").c_str(), 0500), 0);
  auto mode = [&](const std::string& systemPath) {
    struct stat st;
    return lstat(run->Path(systemPath).c_str(), &st) == 0 ? st.st_mode : 0;
  };
  auto outsideUnchanged = [&] {
    EXPECT_EQ(mode("/outside/other-flavors.xml") & 07777, 0400u);
    EXPECT_EQ(mode("/outside/sub") & 07777, 0500u);
    EXPECT_EQ(mode("/outside/sub/inner.txt") & 07777, 0400u);
    EXPECT_EQ(box.ReadFile("/outside/other-flavors.xml"), sample);
  };
  box.MakeDir("/dev/sda1.stick");
  ASSERT_EQ(symlink(run->Path("/outside").c_str(), run->Path(Stick("flavors")).c_str()), 0);
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenData();
  if (HasFatalFailure()) return;
  RunItem(kFlavorsButton, kFlavorsLabel, kRed, "flavors_link");
  EXPECT_TRUE(run->WaitForLog("E: /usb/flavors on the USB stick is a link; it is not used")) << run->Log();
  EXPECT_TRUE(S_ISDIR(mode("/var/zerbix/flavors"))) << std::oct << mode("/var/zerbix/flavors");
  EXPECT_EQ(box.ReadFile("/var/zerbix/flavors/sample-flavors.xml"), sample);
  EXPECT_FALSE(box.Exists("/var/zerbix/flavors/other-flavors.xml"));
  outsideUnchanged();

  // A real folder with the sample's flavors and two links; the page shown
  // again brings the button back.
  ASSERT_EQ(unlink(run->Path(Stick("flavors")).c_str()), 0);
  box.WriteFile(Stick("flavors/sample-flavors.xml"), sample);
  ASSERT_EQ(symlink(run->Path("/outside/other-flavors.xml").c_str(), run->Path(Stick("flavors/linked.xml")).c_str()), 0);
  ASSERT_EQ(symlink(run->Path("/outside").c_str(), run->Path(Stick("flavors/outside")).c_str()), 0);
  ASSERT_TRUE(testsupport::TapAndWait(*run, kMenuCrumb));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kDataRow));
  RunItem(kFlavorsButton, kFlavorsLabel, kGreen, "flavors_links_inside");
  EXPECT_TRUE(run->WaitForLog("W: /usb/flavors/linked.xml is not a plain file or folder")) << run->Log();
  EXPECT_TRUE(run->WaitForLog("W: /usb/flavors/outside is not a plain file or folder"));
  EXPECT_TRUE(S_ISDIR(mode("/var/zerbix/flavors")));
  EXPECT_TRUE(S_ISREG(mode("/var/zerbix/flavors/sample-flavors.xml")));
  EXPECT_EQ(mode("/var/zerbix/flavors/linked.xml"), 0u);
  EXPECT_EQ(mode("/var/zerbix/flavors/outside"), 0u);
  outsideUnchanged();
}

// A FIFO on the stick for the background: refused at once, never read, so
// the page is free again. Then a folder copy whose cp never ends (a program
// that only sleeps bound over /bin/cp in a mount namespace of the test's
// own): SIGTERM ends ui within the 2 s it gives the child plus a margin,
// with the kill in one "W: " line and a clean shutdown.
TEST_F(DataEndToEnd, NoChildHoldsUpTheShutdown) {
  testsupport::SandboxRoot& box = run->Box();
  box.MakeDir("/dev/sda1.stick/images");
  ASSERT_EQ(mkfifo(run->Path(Stick("images/background.png")).c_str(), 0600), 0);
  ASSERT_EQ(system(("cp -r " + run->Path("/var/zerbix/brands") + " " + run->Path(Stick("brands"))).c_str()), 0);
  const std::string brands = box.ReadFile("/var/zerbix/brands/sample-brands.xml");
  const std::string started = run->Path("/hang/started");
  box.WriteFile("/hang/cp", "#!/bin/sh\n: > \"" + started + "\"\nexec sleep 600\n");
  ASSERT_EQ(chmod(run->Path("/hang/cp").c_str(), 0755), 0);
  ASSERT_EQ(unshare(CLONE_NEWNS), 0);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
  ASSERT_EQ(mount(run->Path("/hang/cp").c_str(), "/bin/cp", nullptr, MS_BIND, nullptr), 0);
  // The real cp again for whatever this process runs later.
  struct unbind {
    ~unbind() { umount2("/bin/cp", MNT_DETACH); }
  } unbindCp;
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenData();
  if (HasFatalFailure()) return;

  // The item's action then asks whether to enable the custom background: "No".
  ASSERT_TRUE(run->Tap(kBackgroundButton.x, kBackgroundButton.y));
  EXPECT_TRUE(run->WaitForLog("E: /usb/images/background.png is not a regular file", 20000)) << run->Log();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ColourDistance(run->Pixel(kBoxNo.x, kBoxNo.y), 0xD8D8D8) <= 0x20; }, 20000));
  ASSERT_TRUE(run->Tap(kBoxNo.x, kBoxNo.y));
  EXPECT_TRUE(Pixel(kBackgroundLabel, kRed));
  Shot("background_fifo");
  EXPECT_FALSE(box.Exists("/var/zerbix/background.png"));

  ASSERT_TRUE(run->Tap(kBrandsButton.x, kBrandsButton.y));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return box.Exists("/hang/started"); }, 20000)) << run->Log();
  const auto stop = std::chrono::steady_clock::now();
  EXPECT_EQ(run->Ui()->Stop(SIGTERM, 20000), 0);
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stop).count();
  EXPECT_LT(tookMs, 2000 + 3000);
  const std::string log = run->Log();
  const size_t killed = log.find("W: /bin/cp (pid ");
  EXPECT_NE(killed, std::string::npos) << log;
  EXPECT_NE(log.find(" still runs 2000 ms after the stop; it is killed"), std::string::npos) << log;
  EXPECT_EQ(log.find("W: /bin/cp (pid ", killed + 1), std::string::npos) << log;
  EXPECT_NE(log.find("Clean shutdown", killed), std::string::npos) << log;
  EXPECT_EQ(box.ReadFile("/var/zerbix/brands/sample-brands.xml"), brands);
}

// Security, settings and brands on the stick whose documents declare one
// entity referenced 20,000 times: each import is refused with the page's
// failure outcome, nothing on the dispenser changes, and the board's status
// polls keep their pace meanwhile.
TEST_F(DataEndToEnd, DocumentsWithAnEntityFromTheStickAreRefused) {
  testsupport::SandboxRoot& box = run->Box();
  const std::string security = box.ReadFile("/var/zerbix/security.xml");
  const std::string settings = box.ReadFile("/var/zerbix/settings.xml");
  const std::string brands = box.ReadFile("/var/zerbix/brands/sample-brands.xml");
  box.WriteFile(Stick("security.xml"), testsupport::WithFlatEntity(security, "</password>"));
  box.WriteFile(Stick("settings.xml"), testsupport::WithFlatEntity(settings, "</"));
  box.WriteFile(Stick("brands/sample-brands.xml"), testsupport::WithFlatEntity(brands, "</name>"));
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenData();
  if (HasFatalFailure()) return;
  const uint64_t from = LastBoardTime(*run);

  ASSERT_TRUE(run->Tap(kSecurityButton.x, kSecurityButton.y));
  testsupport::WaitUntil([] { return false; }, 1000);
  Shot("security_question");
  RunItem(kContinue, kSecurityLabel, kRed, "security_refused");
  EXPECT_TRUE(run->WaitForLog("E: /usb/security.xml refused: it carries an internal DTD subset")) << run->Log();
  RunItem(kSettingsButton, kSettingsLabel, kRed, "settings_refused");
  EXPECT_TRUE(run->WaitForLog("E: /var/zerbix/settings.xml.new refused: it carries an internal DTD subset"))
      << run->Log();
  RunItem(kBrandsButton, kBrandsLabel, kRed, "brands_refused");
  EXPECT_TRUE(run->WaitForLog("E: /usb/brands holds a refused document; nothing is replaced")) << run->Log();
  const size_t polls = BoardLines(*run, "status");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return BoardLines(*run, "status") >= polls + 3; }, 20000));
  const uint64_t gap = LongestPollGap(*run, from);
  RecordProperty("longest_poll_gap_ms", static_cast<int>(gap));
  std::cout << "longest gap between status polls during the imports: " << gap << " ms\n";
  EXPECT_LT(gap, 500u) << "the main loop stalled";

  // (Compared without printing: the refused files are large.)
  EXPECT_TRUE(box.ReadFile("/var/zerbix/security.xml") == security);
  EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml") == settings);
  EXPECT_TRUE(box.ReadFile("/var/zerbix/brands/sample-brands.xml") == brands);
  EXPECT_FALSE(box.Exists("/var/zerbix/settings.xml.new"));
  // The passcodes of the lower levels still log in: Save and Exit, then the
  // technician's passcode opens the menu again.
  testsupport::PullStick(*run);
  ASSERT_TRUE(testsupport::TapAndWait(*run, kMenuCrumb));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kSave));
  EXPECT_TRUE(box.ReadFile("/var/zerbix/security.xml") == security);
  OpenMenu();
}

// A settings.xml with a flat entity in place at start: Ready as quickly as
// with the sample's, the defaults in use, and the file kept aside at the
// first save.
TEST_F(DataEndToEnd, StartWithASettingsFileThatDeclaresAnEntity) {
  testsupport::SandboxRoot& box = run->Box();
  auto start = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(run->Start()) << run->Log();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  };
  const auto plain = start();
  ASSERT_EQ(run->Stop(), 0);
  const std::string refused = testsupport::WithFlatEntity(box.ReadFile("/var/zerbix/settings.xml"), "</");
  box.WriteFile("/var/zerbix/settings.xml", refused);
  const auto flat = start();
  RecordProperty("plain_start_ms", static_cast<int>(plain));
  RecordProperty("refused_start_ms", static_cast<int>(flat));
  std::cout << "start with the sample's settings " << plain << " ms, with the refused one " << flat << " ms\n";
  EXPECT_LT(flat, plain + 1000) << "as quick as a plain start";
  EXPECT_TRUE(run->WaitForLog("E: /var/zerbix/settings.xml refused: it carries an internal DTD subset"));
  EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml") == refused);
  // Save and Exit keeps the refused file aside before it saves the defaults.
  OpenMenu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(testsupport::TapAndWait(*run, kSave));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return box.Exists("/var/zerbix/settings.xml.refused"); }, 20000));
  EXPECT_TRUE(box.ReadFile("/var/zerbix/settings.xml.refused") == refused);
  const std::string saved = box.ReadFile("/var/zerbix/settings.xml");
  EXPECT_EQ(saved.find("<!DOCTYPE"), std::string::npos);
  EXPECT_NE(saved.find("<settings>"), std::string::npos);
}

TEST_F(DataEndToEnd, SoftwareUpdateToComplete) {
  run->Box().WriteFile(Stick("x.update"), "package");
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenData();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(testsupport::TapAndWait(*run, kSoftwareButton));
  // The description came: Start enabled (its face no longer the disabled one).
  std::vector<uint32_t> before;
  ASSERT_TRUE(run->WaitForPeerLine(peer::sysman, "33 ", 20000));
  testsupport::WaitUntil([] { return false; }, 500);
  Shot("update");
  ASSERT_TRUE(run->Tap(kStartUpdate.x, kStartUpdate.y));
  ASSERT_TRUE(run->WaitForPeerLine(peer::sysman, "34 ", 20000)) << run->PeerLog(peer::sysman);
  // "Complete" in green on the status line.
  bool green = run->WaitForScreen(
      [&](const std::vector<uint32_t>& px) {
        for (int x = 434; x < 494; ++x)
          for (int y = 0; y < 768; y += 2)
            if (At(px, {x, y}) == kGreen) return true;
        return false;
      },
      20000);
  Shot("complete");
  EXPECT_TRUE(green);
}

TEST_F(DataEndToEnd, TypedAddressWrittenThroughTheSystemManager) {
  ASSERT_TRUE(run->Start()) << run->Log();
  OpenMenu();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(testsupport::TapAndWait(*run, kNetworkRow));
  // Ready once the interface list and the configuration came.
  ASSERT_TRUE(run->WaitForPeerLine(peer::sysman, "97 ", 20000));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kAddressMode));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kManualOption));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kAddressEdit));
  // Address, netmask, gateway, then the preferred name server, each typed
  // afresh over the shown value: Enter moves on to the next field.
  for (const std::string typed : {"10.1.2.3", "255.255.0.0", "10.1.0.1", "10.1.0.2"}) {
    ASSERT_TRUE(testsupport::TapAndWait(*run, kClear));
    for (char c : typed) ASSERT_TRUE(testsupport::TapAndWait(*run, c == '.' ? kSeparator : kDigits[c - '0'])) << c;
    ASSERT_TRUE(testsupport::TapAndWait(*run, kEnter));
  }
  Shot("typing");
  // The two alternates kept; Enter on the last field closes the keypad.
  ASSERT_TRUE(testsupport::TapAndWait(*run, kEnter));
  ASSERT_TRUE(testsupport::TapAndWait(*run, kEnter));
  ASSERT_TRUE(Pixel(kNetworkAccept, 0xD4D4D4));
  Shot("network");
  ASSERT_TRUE(run->Tap(kNetworkAccept.x, kNetworkAccept.y));
  // Word 0, "eth0", mode 0 (all typed in), then the typed words.
  const std::string eth0 = "65000000740000006800000030000000";
  EXPECT_TRUE(run->WaitForPeerLine(peer::sysman, "98 1 00000000 " + eth0 + " 00000000 0a010203 ffff0000 0a010001 0a010002",
                                   20000))
      << run->PeerLog(peer::sysman);
}

}  // namespace
