// The Data Management page over the sample with a stick folder: marks and
// buttons by stick and rights, the notice one frame before an item runs, the
// outcome of each kind of item, the old data kept whenever a step fails, and
// the ways to the update pages and through the message boxes.
#include "pages/datapg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ftw.h>
#include <functional>
#include <string>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "images.h"
#include "msgcodes.h"
#include "pages/servicefixture.h"
#include "pages/swupdatepg.h"
#include "support/capture.h"

namespace {

using servicetest::Narrow;

constexpr uint32_t kSettings = 0, kSecurity = 1, kBackground = 2, kSlides = 3, kBrands = 4, kFlavors = 5, kSoftware = 6;

// Renames through the seam: call number g_failRename (from 1) fails.
int g_renameCalls = 0;
int g_failRename = 0;
int FailingRename(const char* from, const char* to) {
  if (++g_renameCalls == g_failRename) return -1;
  return rename(from, to);
}
int g_failFsync = 0;
int FailingFsync(int fd) { return g_failFsync ? -1 : fsync(fd); }
ssize_t PlainWrite(int fd, const void* data, size_t n) { return write(fd, data, n); }
const filesys::fileops kTestOps = {PlainWrite, FailingFsync, close, FailingRename, nullptr};

// Files written while it lives are limited to a few kilobytes, so a copy of
// anything larger fails as a full disk would make it fail.
class SmallFileLimit {
 public:
  SmallFileLimit() {
    getrlimit(RLIMIT_FSIZE, &m_old);
    m_oldSignal = signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallFileLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldSignal);
  }

 private:
  rlimit m_old;
  sighandler_t m_oldSignal;
};

class DataPage : public servicetest::ServicePages {
 protected:
  void SetUp() override {
    g_renameCalls = 0;
    g_failRename = 0;
    g_failFsync = 0;
    filesys::SetFileOps(&kTestOps);
    Build([this](pages::pageset& set, myscrnman* m) {
      update = new swupdatepg(m);
      set.m_apSlots[pages::PAGE_SWUPDATE] = new pagedefault(update);
      data = new datapg(m, update);
      set.m_apSlots[pages::PAGE_DATA] = new pagedefault(data);
    });
    // Something only the dispenser's brands folder holds.
    Write("/var/zerbix/brands/old.txt", "old");
  }
  void TearDown() override {
    filesys::SetFileOps(nullptr);
    ServicePages::TearDown();
  }
  void Open() { Enter(pages::PAGE_DATA); }
  // The sample's brands on the stick, with one more file.
  void StickBrands() {
    MountStick();
    ASSERT_TRUE(filesys::CopyTree("/usb/brands", "/var/zerbix/brands"));
    filesys::RemoveFile("/usb/brands/old.txt");
    Write("/usb/brands/new.txt", std::string(8192, 'n'));
  }
  void Click(uint32_t id) { control::SendMessage(data, MSGMODE_BUBBLE, data, MSG_CLICK, id, 0); }
  // The frame that starts the pending item and those after it until it has
  // ended: its programs are real processes, which the harness's clock cannot
  // hurry, so the frames are a millisecond apart in real time too.
  void FramesUntilEnded() {
    h.Frame();
    for (int k = 0; k < 30000 && data->IsRunning(); ++k) {
      usleep(1000);
      h.Frame();
    }
  }
  // A tap, the notice frame and the run; the item's label text.
  std::string Run(uint32_t index, uint8_t save = 0) {
    Click((save ? datapg::SAVE_ID : datapg::UPDATE_ID) + index);
    h.Frame();
    FramesUntilEnded();
    return Status(index, save);
  }
  std::string Status(uint32_t index, uint8_t save = 0) { return Narrow(data->GetStatus(index, save).GetText()); }
  bool BrandsIntact() {
    return Read("/var/zerbix/brands/old.txt") == "old" && !Exists("/var/zerbix/brands/new.txt") &&
           !Exists("/var/zerbix/brands.new") && !Exists("/var/zerbix/brands.old");
  }

  swupdatepg* update = nullptr;
  datapg* data = nullptr;
};

TEST_F(DataPage, MarksFollowTheStickAndButtonsTheRights) {
  vCfgSetting.SetCustomBackgroundAllowed(true);
  Open();
  for (uint32_t i = 0; i < datapg::UPDATE_COUNT; ++i) {
    EXPECT_EQ(data->GetMark(i, 0).GetImageId(), IMG_MENU_SYM_CHECK_NO) << i;
    EXPECT_EQ(data->GetButton(i, 0).GetState(), cmnctl::menubtn::STATE_NORMAL) << i;
  }
  // Without a stick nothing becomes pending.
  Click(datapg::UPDATE_ID + kBrands);
  EXPECT_EQ(data->GetPending(), 0u);

  StickBrands();
  Write(Stick("settings.xml"), "<settings/>");
  Write(Stick("x.update"), "package");
  h.Frame();  // the mount change refreshes the rows
  const bool present[datapg::UPDATE_COUNT] = {true, false, false, false, true, false, true};
  for (uint32_t i = 0; i < datapg::UPDATE_COUNT; ++i)
    EXPECT_EQ(data->GetMark(i, 0).GetImageId(), present[i] ? IMG_MENU_SYM_CHECK : IMG_MENU_SYM_CHECK_NO) << i;
  for (uint32_t j = 0; j < datapg::SAVE_COUNT; ++j)
    EXPECT_EQ(data->GetMark(j, 1).GetImageId(), IMG_MENU_SYM_CHECK) << j;

  // A level without the configuration rights sees the security rows greyed
  // and cannot start them; a background the machine does not allow is hidden.
  vCfgSetting.SetCustomBackgroundAllowed(false);
  Login(servicetest::kLevel3);
  Open();
  EXPECT_EQ(data->GetButton(kSecurity, 0).GetState(), cmnctl::menubtn::STATE_DISABLED);
  EXPECT_EQ(data->GetButton(1, 1).GetState(), cmnctl::menubtn::STATE_DISABLED);
  EXPECT_EQ(data->GetButton(kBackground, 0).GetState(), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_FALSE(data->GetMark(kBackground, 0).IsVisible());
  Click(datapg::SAVE_ID + 1);
  EXPECT_EQ(data->GetPending(), 0u);
  EXPECT_EQ(BoxText(), "");
}

TEST_F(DataPage, BrandsReplacedAfterTheNoticeFrame) {
  StickBrands();
  Open();
  Click(datapg::UPDATE_ID + kBrands);
  EXPECT_EQ(data->GetPending(), kBrands + 1);
  Click(datapg::UPDATE_ID + kSettings);  // swallowed while one is pending
  EXPECT_EQ(data->GetPending(), kBrands + 1);
  h.Frame();
  EXPECT_EQ(Status(kBrands), "Updating Brands may take a few minutes, please wait");
  EXPECT_TRUE(data->GetStatus(kBrands, 0).IsVisible());
  EXPECT_EQ(data->GetButton(kBrands, 0).GetState(), cmnctl::menubtn::STATE_HIDDEN);
  EXPECT_TRUE(Exists("/var/zerbix/brands/old.txt"));  // not run yet
  // The next frame starts it; the frames go on while its programs run, the
  // notice stays, and taps and the breadcrumbs wait for its end.
  h.Frame();
  EXPECT_TRUE(data->IsRunning());
  EXPECT_EQ(Status(kBrands), "Updating Brands may take a few minutes, please wait");
  Click(datapg::UPDATE_ID + kSettings);
  EXPECT_EQ(data->GetPending(), 0u);
  const uint32_t depth = vMenuTemplate.GetDepth();
  control::SendMessage(data, MSGMODE_BUBBLE, data, MSG_MENU_BACK, 0, 0);
  EXPECT_EQ(vMenuTemplate.GetDepth(), depth);
  FramesUntilEnded();
  EXPECT_FALSE(data->IsRunning());
  EXPECT_EQ(Status(kBrands), "Brands: Successfully updated");
  EXPECT_EQ(Read("/var/zerbix/brands/new.txt"), std::string(8192, 'n'));
  EXPECT_FALSE(Exists("/var/zerbix/brands/old.txt"));
  EXPECT_FALSE(Exists("/var/zerbix/brands.new"));
  EXPECT_FALSE(Exists("/var/zerbix/brands.old"));
  EXPECT_GT(vCfgSetting.GetBrandCount(), 0u);
  // Pulling the stick brings the buttons back.
  UnmountStick();
  h.Frame();
  EXPECT_FALSE(data->GetStatus(kBrands, 0).IsVisible());
  EXPECT_EQ(data->GetButton(kBrands, 0).GetState(), cmnctl::menubtn::STATE_NORMAL);
}

// Every failing step of a folder update keeps the old folder as it was.
TEST_F(DataPage, FailedFolderStepsKeepTheOldFolder) {
  struct step {
    const char* name;
    int failRename;
    bool smallFiles;
    const char* status;
  };
  const step steps[] = {
      {"copy", 0, true, "Brands: Error copying new directory"},
      {"putting the old folder aside", 1, false, "Brands: Error removing old directory"},
      {"putting the new folder in place", 2, false, "Brands: Error copying new directory"},
  };
  StickBrands();
  for (const step& s : steps) {
    Open();
    g_renameCalls = 0;
    g_failRename = s.failRename;
    std::string status;
    if (s.smallFiles) {
      SmallFileLimit limit;
      status = Run(kBrands);
    } else {
      status = Run(kBrands);
    }
    g_failRename = 0;
    EXPECT_EQ(status, s.status) << s.name;
    EXPECT_TRUE(BrandsIntact()) << s.name;
  }
}

TEST_F(DataPage, LeftoverOldFolderRemovedBeforeTheNextUpdate) {
  StickBrands();
  Write("/var/zerbix/brands.old/stale.txt", "stale");
  Write("/var/zerbix/brands.new/half.txt", "half");
  Open();
  EXPECT_EQ(Run(kBrands), "Brands: Successfully updated");
  EXPECT_FALSE(Exists("/var/zerbix/brands.old"));
  EXPECT_FALSE(Exists("/var/zerbix/brands.new"));
  EXPECT_FALSE(Exists("/var/zerbix/brands/half.txt"));
}

TEST_F(DataPage, SettingsFromTheStickMustBeASettingsDocument) {
  MountStick();
  const std::string live = Read("/var/zerbix/settings.xml");
  ASSERT_FALSE(live.empty());
  struct variant {
    const char* name;
    std::string content;
    const char* status;
  };
  const variant variants[] = {
      {"malformed", "<settings><units>", "All Settings: New data file is invalid"},
      {"another document", "<security/>", "All Settings: New data file is invalid"},
      {"empty", "", "All Settings: New data file is invalid"},
  };
  for (const variant& v : variants) {
    Write(Stick("settings.xml"), v.content);
    Open();
    EXPECT_EQ(Run(kSettings), v.status) << v.name;
    EXPECT_EQ(Read("/var/zerbix/settings.xml"), live) << v.name;
    EXPECT_FALSE(Exists("/var/zerbix/settings.xml.new")) << v.name;
  }
  // A copy that fails leaves the live file too.
  Write(Stick("settings.xml"), live + std::string(8192, ' '));
  Open();
  {
    SmallFileLimit limit;
    EXPECT_EQ(Run(kSettings), "All Settings: Error copying new data");
  }
  EXPECT_EQ(Read("/var/zerbix/settings.xml"), live);
  // A valid one replaces it and is loaded.
  std::string changed = live;
  const size_t at = changed.find("<settings>");
  ASSERT_NE(at, std::string::npos);
  changed.insert(at + 10, "<stickmark>1</stickmark>");
  Write(Stick("settings.xml"), changed);
  Open();
  EXPECT_EQ(Run(kSettings), "All Settings: Successfully updated");
  EXPECT_EQ(Read("/var/zerbix/settings.xml"), changed);
  widestr mark;
  EXPECT_TRUE(vCfgSetting.GetDocument()->GetString("/settings/stickmark", mark));
}

TEST_F(DataPage, SaveCopiesOnlyWhatWasSaved) {
  MountStick();
  Open();
  g_failFsync = 1;
  EXPECT_EQ(Run(0, 1), "All Settings: Error copying new data");
  EXPECT_FALSE(Exists(Stick("settings.xml")));
  g_failFsync = 0;
  // A link on the stick is replaced, never written through.
  Write("/var/zerbix/victim.txt", "mine");
  ASSERT_EQ(symlink(tower->Box().Path("/var/zerbix/victim.txt").c_str(), tower->Box().Path(Stick("settings.xml")).c_str()),
            0);
  Open();
  EXPECT_EQ(Run(0, 1), "All Settings: Successfully saved");
  EXPECT_EQ(Read(Stick("settings.xml")), Read("/var/zerbix/settings.xml"));
  EXPECT_TRUE(filesys::IsRegularFile(Stick("settings.xml").c_str()));
  EXPECT_EQ(Read("/var/zerbix/victim.txt"), "mine");
  EXPECT_EQ(Run(1, 1), "Security: Successfully saved");
  EXPECT_EQ(Read(Stick("security.xml")), Read("/var/zerbix/security.xml"));
}

TEST_F(DataPage, SecurityImportThroughTheQuestion) {
  MountStick();
  Write(Stick("security.xml"), Read("/var/zerbix/security.xml"));
  Open();
  Click(datapg::UPDATE_ID + kSecurity);
  EXPECT_EQ(BoxText().substr(0, 40), "This operation will load other user acco");
  EXPECT_EQ(data->GetPending(), 0u);
  TapBox(0);  // Cancel
  h.Frame();
  h.Frame();
  EXPECT_EQ(data->GetPending(), 0u);
  EXPECT_FALSE(data->GetStatus(kSecurity, 0).IsVisible());
  Click(datapg::UPDATE_ID + kSecurity);
  TapBox(1);  // Continue
  h.Frame();
  FramesUntilEnded();
  EXPECT_EQ(Status(kSecurity), "Security: Successfully updated");
  // An unreadable file is the import's own failure.
  Write(Stick("security.xml"), "<nonsense");
  Open();
  Click(datapg::UPDATE_ID + kSecurity);
  TapBox(1);
  h.Frame();
  FramesUntilEnded();
  EXPECT_EQ(Status(kSecurity), "Security: New data file is invalid");
}

TEST_F(DataPage, BackgroundAsksToEnableTheCustomBackground) {
  vCfgSetting.SetCustomBackgroundAllowed(true);
  vCfgSetting.SetCustomBackground(false);
  MountStick();
  Write(Stick("images/background.png"), "png bytes");
  Open();
  EXPECT_EQ(Run(kBackground), "Background Image: Successfully updated");
  EXPECT_EQ(Read("/var/zerbix/background.png"), "png bytes");
  EXPECT_EQ(BoxText(), "The custom background is not enabled. Would you like to enable it now?");
  TapBox(1);  // Yes
  EXPECT_TRUE(vCfgSetting.IsCustomBackground());
}

TEST_F(DataPage, SoftwareLeadsToTheUpdatePages) {
  MountStick();
  Write(Stick("One.update"), "package");
  Open();
  Click(datapg::UPDATE_ID + kSoftware);
  EXPECT_EQ(Narrow(update->GetFile()), "One.update");
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
  Write(Stick("two.update"), "package");
  Open();
  Click(datapg::UPDATE_ID + kSoftware);
  EXPECT_TRUE(Shown(pages::PAGE_SWUPDATELIST));
  EXPECT_EQ(data->GetPending(), 0u);
}

TEST_F(DataPage, SlidesReplacedAndPlaylistsReloaded) {
  MountStick();
  Write(Stick("images/ss/list.txt"), "slide.png 5\n");
  Write("/var/zerbix/ss/gone.txt", "old");
  Open();
  EXPECT_EQ(Run(kSlides), "Screen Saver Files: Successfully updated");
  EXPECT_EQ(Read("/var/zerbix/ss/list.txt"), "slide.png 5\n");
  EXPECT_FALSE(Exists("/var/zerbix/ss/gone.txt"));
}

// Links on the stick: a folder that is a link or lies behind one is not
// copied, a copied folder holds no link or other special entry, and a file
// that is a link is not read. Whatever the link points at keeps its modes and
// contents, and the dispenser's own data stays or holds no link.
namespace linkcheck {
std::vector<std::string>* vFound = nullptr;
int NoteLink(const char* path, const struct stat* st, int kind, struct FTW*) {
  if (kind == FTW_SL || (kind == FTW_F && !S_ISREG(st->st_mode))) vFound->push_back(path);
  return 0;
}
}  // namespace linkcheck

class StickLinks : public DataPage {
 protected:
  void SetUp() override {
    DataPage::SetUp();
    MountStick();
    // Outside the dispenser's folders: a file and a folder only root may
    // read, as the files of /etc.
    Write("/outside/secret.txt", "secret");
    Write("/outside/sub/inner.txt", "inner");
    Write("/outside/settings.xml", Read("/var/zerbix/settings.xml"));
    Write("/outside/security.xml", Read("/var/zerbix/security.xml"));
    Write("/outside/ss/list.txt", "slide.png 5\n");
    for (const char* f : {"/outside/secret.txt", "/outside/sub/inner.txt", "/outside/settings.xml",
                          "/outside/security.xml", "/outside/ss/list.txt"})
      chmod(Host(f).c_str(), 0400);
    chmod(Host("/outside/sub").c_str(), 0500);
  }
  std::string Host(const std::string& systemPath) const { return tower->Box().Path(systemPath); }
  void Link(const std::string& systemTarget, const std::string& systemLink) {
    ASSERT_EQ(symlink(Host(systemTarget).c_str(), Host(systemLink).c_str()), 0) << systemLink;
  }
  mode_t Mode(const std::string& systemPath) const {
    struct stat st;
    return lstat(Host(systemPath).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // Links and special entries anywhere under the dispenser's data folder.
  std::vector<std::string> UnplainEntries() {
    std::vector<std::string> found;
    linkcheck::vFound = &found;
    nftw(Host("/var/zerbix").c_str(), linkcheck::NoteLink, 16, FTW_PHYS);
    linkcheck::vFound = nullptr;
    return found;
  }
  // A tap on the item (through the question for Security) and its run.
  std::string RunOne(uint32_t index) {
    if (index != kSecurity) return Run(index);
    Click(datapg::UPDATE_ID + kSecurity);
    TapBox(1);
    h.Frame();
    FramesUntilEnded();
    return Status(kSecurity);
  }
};

TEST_F(StickLinks, NothingIsReadOrChangedThroughALink) {
  struct row {
    const char* name;
    uint32_t item;
    std::function<void()> stick;
    const char* status;
    std::vector<std::string> lines;  // in the log
    std::vector<std::string> copied;  // plain files the item put on the dispenser
  };
  const row rows[] = {
      {"the flavors folder a link", kFlavors, [this] { Link("/outside", "/usb/flavors"); },
       "Flavors: Error copying new directory", {"E: /usb/flavors on the USB stick is a link; it is not used"}, {}},
      {"the slides folder behind a linked folder", kSlides, [this] { Link("/outside", "/usb/images"); },
       "Screen Saver Files: Error copying new directory",
       {"E: /usb/images/ss on the USB stick lies behind the link /usb/images; it is not used"}, {}},
      {"links and a FIFO in the brands folder", kBrands,
       [this] {
         StickBrands();
         Link("/outside/secret.txt", "/usb/brands/evil.brand");
         Link("/outside", "/usb/brands/vardir");
         Write("/usb/brands/deeper/plain.txt", "plain");
         Link("/outside/sub", "/usb/brands/deeper/sub");
         ASSERT_EQ(mkfifo(Host("/usb/brands/pipe").c_str(), 0600), 0);
       },
       "Brands: Successfully updated",
       {"W: /usb/brands/deeper/sub is not a plain file or folder; it is left out of the copy",
        "W: /usb/brands/evil.brand is not a plain file or folder",
        "W: /usb/brands/pipe is not a plain file or folder", "W: /usb/brands/vardir is not a plain file or folder"},
       {"/var/zerbix/brands/new.txt", "/var/zerbix/brands/deeper/plain.txt"}},
      {"settings a link", kSettings, [this] { Link("/outside/settings.xml", "/usb/settings.xml"); },
       "All Settings: Error copying new data", {"E: /usb/settings.xml on the USB stick is a link; it is not used"},
       {}},
      {"security a link", kSecurity, [this] { Link("/outside/security.xml", "/usb/security.xml"); },
       "Security: New data file is invalid", {"E: /usb/security.xml on the USB stick is a link; it is not used"},
       {}},
      {"the background a link", kBackground,
       [this] {
         vCfgSetting.SetCustomBackgroundAllowed(true);  // the settings row read the file again
         Write("/usb/images/other.txt", "");
         Link("/outside/secret.txt", "/usb/images/background.png");
       },
       "Background Image: Error copying new data",
       {"E: /usb/images/background.png on the USB stick is a link; it is not used"}, {}},
  };
  const std::string settings = Read("/var/zerbix/settings.xml"), security = Read("/var/zerbix/security.xml");
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    testsupport::RemoveTree(Host("/usb"));
    MountStick();
    r.stick();
    if (HasFatalFailure()) return;
    Open();
    testsupport::StderrCapture log;
    EXPECT_EQ(RunOne(r.item), r.status);
    const std::string text = log.Text();
    for (const std::string& line : r.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(UnplainEntries(), std::vector<std::string>());
    for (const std::string& f : r.copied) EXPECT_TRUE(filesys::IsRegularFile(f.c_str())) << f;
    EXPECT_TRUE(filesys::IsRealDir("/var/zerbix/flavors"));
    EXPECT_TRUE(filesys::IsRegularFile("/var/zerbix/flavors/sample-flavors.xml"));
    EXPECT_EQ(Read("/var/zerbix/settings.xml"), settings);
    EXPECT_EQ(Read("/var/zerbix/security.xml"), security);
    EXPECT_FALSE(Exists("/var/zerbix/background.png"));
    // The link's targets as they were.
    EXPECT_EQ(Mode("/outside/secret.txt"), 0400u);
    EXPECT_EQ(Mode("/outside/sub"), 0500u);
    EXPECT_EQ(Mode("/outside/sub/inner.txt"), 0400u);
    EXPECT_EQ(Mode("/outside/ss/list.txt"), 0400u);
    EXPECT_EQ(Read("/outside/secret.txt"), "secret");
  }
}

}  // namespace

// Swapped in after the item's checks, while a leftover of an earlier run is
// being cleared: a link planted where the saved settings go on the stick is
// found in the way, never written through, and a FIFO for the stick's
// background is refused by the copy, never read. The item ends with its
// failure outcome.
TEST_F(StickLinks, WhatIsSwappedInAfterTheChecksIsRefusedByTheCopy) {
  struct row {
    const char* name;
    uint32_t item;
    uint8_t save;
    std::string leftover;  // the copy's destination
    std::function<void()> swap;
    const char* status;
    const char* line;
  };
  const row rows[] = {
      {"a link where the settings go", kSettings, 1, "/usb/settings.xml.new",
       [this] { Link("/outside/secret.txt", "/usb/settings.xml.new"); }, "All Settings: Error copying new data",
       "E: cannot remove /usb/settings.xml.new"},
      // Last: its action then asks to enable the background in a box.
      {"a FIFO for the background", kBackground, 0, "/var/zerbix/background.png.new",
       [this] {
         ASSERT_EQ(unlink(Host("/usb/images/background.png").c_str()), 0);
         ASSERT_EQ(mkfifo(Host("/usb/images/background.png").c_str(), 0600), 0);
       },
       "Background Image: Error copying new data",
       "E: /usb/images/background.png is not a regular file; it is not copied"},
  };
  vCfgSetting.SetCustomBackgroundAllowed(true);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    Write("/usb/images/background.png", "picture");
    // A leftover folder of many files, so that its removal outlasts the
    // frame that starts it.
    for (int k = 0; k < 2000; ++k) Write(r.leftover + "/" + std::to_string(k), "");
    Open();
    testsupport::StderrCapture log;
    Click((r.save ? datapg::SAVE_ID : datapg::UPDATE_ID) + r.item);
    h.Frame();  // the notice
    h.Frame();  // the checks, and the clearing of the leftover starts
    // Should the clearing have ended within its frame all the same, the
    // copy ran too, before the swap.
    if (!data->IsRunning() || filesys::IsRegularFile(r.leftover.c_str()))
      GTEST_SKIP() << "the clearing ended within its own frame";
    for (int k = 0; k < 10000 && Exists(r.leftover); ++k) usleep(1000);
    ASSERT_FALSE(Exists(r.leftover));
    r.swap();
    if (HasFatalFailure()) return;
    FramesUntilEnded();
    EXPECT_EQ(Status(r.item, r.save), r.status);
    EXPECT_NE(log.Text().find(r.line), std::string::npos) << r.line << "\n" << log.Text();
    EXPECT_FALSE(Exists("/var/zerbix/background.png"));
    EXPECT_EQ(Mode("/outside/secret.txt"), 0400u);
    EXPECT_EQ(Read("/outside/secret.txt"), "secret");
    testsupport::RemoveTree(Host("/usb"));
    MountStick();
  }
}
