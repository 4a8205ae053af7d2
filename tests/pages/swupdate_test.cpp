// The software update page, the package list and the scan of the stick: the
// information lines of a package description, the bar and status of the
// progress events, busy holding the breadcrumbs, the apply request against
// the simulated system manager, the stick going, and which stick entries
// count as packages in which order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "msgcodes.h"
#include "pages/servicefixture.h"
#include "pages/swupdatelistpg.h"
#include "pages/swupdatepg.h"
#include "pages/updatefilescan.h"

namespace {

using servicetest::Narrow;

// Opaque ARGB values, alpha in the top byte. The tests compare them for exact equality with what
// GetTextColour returns.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Fixture with both update pages in one page set and a stick already mounted. Most tests play the
// system manager themselves by calling the static OnUpdateInfo, OnApplyReply and OnProgress with
// the page as first argument; only ApplyAgainstTheSystemManager goes through a link and a scripted
// peer.
class UpdatePages : public servicetest::ServicePages {
 protected:
  void SetUp() override {
    Build([this](pages::pageset& set, myscrnman* m) {
      // The update page has to exist first, because the list page is given a pointer to it and
      // hands the tapped package name over through that pointer.
      update = new swupdatepg(m);
      set.m_apSlots[pages::PAGE_SWUPDATE] = new pagedefault(update);
      list = new swupdatelistpg(m, update);
      set.m_apSlots[pages::PAGE_SWUPDATELIST] = list;
    });
    // Entering the list without a stick goes straight back, so the stick is in place before any
    // test enters a page.
    MountStick();
  }
  // The shown lines, "text|colour" for each non-empty one.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (uint32_t k = 0; k < swupdatepg::LINE_COUNT; ++k) {
      cmnctl::txtlabel& l = update->GetLine(k);
      // Empty labels are skipped, so the result tells the order of the lines but not whether there
      // is a gap between them.
      if (l.GetText().GetLength() == 0) continue;
      const uint32_t c = l.GetTextColour();
      // Black adds no suffix, which keeps the expected lists short. A colour that is neither red
      // nor black becomes "|other" and so fails the comparison.
      out.push_back(Narrow(l.GetText()) + (c == kRed ? "|red" : c == kBlack ? "" : "|other"));
    }
    return out;
  }
  // Sends the click as a message from the button itself, so no frame or screen position is needed.
  void Start() { control::SendMessage(&update->GetStart(), MSGMODE_BUBBLE, &update->GetStart(), MSG_CLICK, 100, 0); }
  void Breadcrumb(uint32_t level) { control::SendMessage(update, MSGMODE_DIRECT, nullptr, MSG_MENU_BACK, level, 0); }
  std::string Status() { return Narrow(update->GetStatus().GetText()); }

  swupdatepg* update = nullptr;
  swupdatelistpg* list = nullptr;
};

TEST_F(UpdatePages, DescriptionLines) {
  // The four numbers are the arguments of OnUpdateInfo: the result (2 brings a description, 3 an
  // error), the components to update, the flags and the incompatible components. startable tells
  // whether Start must become usable.
  struct pkg {
    const char* name;
    uint32_t result, mask, flags, incompatible;
    std::vector<std::string> lines;
    bool startable;
  };
  const std::vector<std::string> head = {"Name: P", "Will update:"};
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // Each mask bit gives one line: 0x01 the user interface, 0x02 the machine model, 0x04 the system
  // manager. Bit 0x20 is named only in the incompatible list, so 0x120 gives "Kernel" for 0x20 and
  // "Other system" for 0x100, while in the update list 0x20 itself falls under "Other system".
  const pkg pkgs[] = {
      {"no reply", 3, 0, 0, 0, {"Error reading update file!|red"}, false},
      {"one component", 2, 0x01, 1, 0, with({"   User Interface"}), true},
      {"every named one, the kernel bit as other",
       2,
       0x7F,
       4,
       0,
       with({"   User Interface", "   Machine model", "   System manager", "   Plug and play database",
             "   Operating system", "   Data logging module", "   Other system"}),
       true},
      {"not from here", 2, 0x02, 2, 0, with({"   Machine model", "Cannot update from here|red"}), false},
      {"incompatible",
       2,
       0x04,
       1,
       0x120,
       with({"   System manager", "Incompatible with:|red", "   Kernel", "   Other system"}),
       false},
  };
  for (const pkg& p : pkgs) {
    Enter(pages::PAGE_SWUPDATE);
    // Entering again must clear what the previous package left: Start is unusable until a
    // description has arrived.
    EXPECT_EQ(update->GetStart().GetState(), cmnctl::menubtn::STATE_DISABLED) << p.name;
    swupdatepg::OnUpdateInfo(update, p.result, p.mask, p.flags, L"P", p.incompatible);
    EXPECT_EQ(Lines(), p.lines) << p.name;
    EXPECT_EQ(update->GetStart().GetState() == cmnctl::menubtn::STATE_NORMAL, p.startable) << p.name;
  }
  // Everything set fills 19 lines and no more.
  Enter(pages::PAGE_SWUPDATE);
  // The 19 lines are the name, "Will update:" and seven components, then the line that updating
  // from here is impossible, "Incompatible with:" and eight components, one more than above
  // because the kernel has its own name there.
  swupdatepg::OnUpdateInfo(update, 2, 0xFFFFFFFF, 0, L"P", 0xFFFFFFFF);
  EXPECT_EQ(Lines().size(), 19u);
  EXPECT_EQ(Narrow(update->GetLine(18).GetText()), "   Other system");
  // SetFile was not called in this test, so this is the package name the page starts out with.
  EXPECT_EQ(Narrow(update->GetFileLabel().GetText()), "File zerbix.update");
}

TEST_F(UpdatePages, ProgressDrawsTheBarAndEndsBusy) {
  struct event {
    uint16_t status;
    uint16_t progress;
    const char* text;
    int32_t height;
    const char* shown;
    uint32_t colour;
    bool busy;
  };
  // The bar height is half the progress, kept between 1 and 500: 1 / 2 = 0 becomes 1, 999 gives
  // 499 and 5000 stops at 500. Bit 0x8000 marks an error and wins over 0x4000, which marks the
  // end. The low bits choose the page's own wording, so 3 and 0x8003 differ in text; for a status
  // without one, such as 0x0123, the text sent along is shown.
  const event events[] = {
      {0, 0, "x", 1, "Reading update", kBlack, true},
      {3, 1, "x", 1, "Copying files", kBlack, true},
      {3, 2, "x", 1, "Copying files", kBlack, true},
      {0x0123, 999, "Own words", 499, "Own words", kBlack, true},
      {0x4000, 1000, "x", 500, "Complete", kGreen, false},
      {0xC000, 5000, "x", 500, "x", kRed, false},
      {0x8003, 400, "x", 200, "Error writing files", kRed, false},
  };
  for (const event& e : events) {
    Enter(pages::PAGE_SWUPDATE);
    // The description comes first because it is what makes Start usable.
    swupdatepg::OnUpdateInfo(update, 2, 1, 1, L"P", 0);
    Start();
    ASSERT_TRUE(update->IsBusy());
    swupdatepg::OnApplyReply(update, 2, 0);
    EXPECT_EQ(update->GetStart().GetState(), cmnctl::menubtn::STATE_HIDDEN);
    EXPECT_TRUE(update->GetBar().IsVisible() && update->GetStatus().IsVisible());
    // Breadcrumbs do nothing while busy.
    Breadcrumb(0);
    EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
    swupdatepg::OnProgress(update, 0, e.status, widestr(e.text).GetText(), e.progress);
    EXPECT_EQ(update->GetBar().GetRect().h, e.height) << e.status << " " << e.progress;
    // The top edge stays at 134 whatever the height is.
    EXPECT_EQ(update->GetBar().GetRect().y, 134);
    EXPECT_EQ(Status(), e.shown) << e.status;
    EXPECT_EQ(update->GetStatus().GetTextColour(), e.colour) << e.status;
    EXPECT_EQ(update->IsBusy() != 0, e.busy) << e.status;
    // Without this the next round's Start would be refused, since an apply request still
    // outstanding blocks a new one, as RefusedApplyEndsBusy shows.
    sysman::InitRequests();  // forget the apply request registered without a link
  }
  // Ended: the breadcrumbs work again.
  Breadcrumb(0);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
}

TEST_F(UpdatePages, RefusedApplyEndsBusy) {
  Enter(pages::PAGE_SWUPDATE);
  swupdatepg::OnUpdateInfo(update, 2, 1, 1, L"P", 0);
  // An apply request of an earlier visit is still outstanding.
  ASSERT_TRUE(sysman::RequestApplyUpdate(widestr(L"/usb/old.update"), [](void*, uint32_t, uint32_t) {}, nullptr));
  // The page's own request is refused at once, so busy must be over when Start returns, with no
  // reply to wait for.
  Start();
  EXPECT_FALSE(update->IsBusy());
  EXPECT_EQ(Status(), "Error reading update file!");
  EXPECT_EQ(update->GetStatus().GetTextColour(), kRed);
  Breadcrumb(0);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  sysman::InitRequests();
}

TEST_F(UpdatePages, LeavesWhenTheStickGoesUnlessRunning) {
  Enter(pages::PAGE_SWUPDATE);
  swupdatepg::OnUpdateInfo(update, 2, 1, 1, L"P", 0);
  update->SetFile(widestr(L"a.update"));
  Start();
  swupdatepg::OnApplyReply(update, 2, 0);
  // Once the update is running, a new file name is ignored and a.update stays.
  update->SetFile(widestr(L"b.update"));
  EXPECT_EQ(Narrow(update->GetFile()), "a.update");
  UnmountStick();
  // Several frames pass without the stick, and the running update still keeps the page open.
  h.Frame(3);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  sysman::InitRequests();
  MountStick();
  // A fresh visit without Start is not running, so this time one frame after the stick is gone
  // leads back to the menu.
  Enter(pages::PAGE_SWUPDATE);
  UnmountStick();
  h.Frame();
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  EXPECT_TRUE(Shown(pages::PAGE_MENU));
}

TEST_F(UpdatePages, ApplyAgainstTheSystemManager) {
  if (!StartLink()) GTEST_SKIP() << "needs a network namespace of its own";
  // The name is set before entering, because the request for the description, which carries the
  // path, goes out on entry.
  update->SetFile(widestr(L"x.update"));
  Enter(pages::PAGE_SWUPDATE);
  // The reply to 33 holds the arguments of OnUpdateInfo in order: result 2, mask 0x41, flags 1,
  // name and no incompatible parts. After the reply to 34 the peer sends two progress events, 500
  // with status 3 and 1000 with the end bit.
  auto peer = StartPeer(
      "expect 17\nreply 17 2\n"
      "expect 33\nreply 33 2 w:0x41 w:1 t:Pkg w:0\n"
      "expect 34\nreply 34 2 w:0\n"
      "reply 32 0 w:0 h:3 t:Copying h:500\n"
      "reply 32 0 w:0 h:0x4000 t:Done h:1000\n");
  ASSERT_TRUE(TickUntil([&] { return update->GetStart().GetState() == cmnctl::menubtn::STATE_NORMAL; }));
  // 0x41 is 0x01, the user interface, plus 0x40, the data logging module.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Name: Pkg", "Will update:", "   User Interface",
                                               "   Data logging module"}));
  Start();
  Start();  // ignored while busy
  ASSERT_TRUE(TickUntil([&] { return !update->IsBusy(); }));
  EXPECT_EQ(Status(), "Complete");
  EXPECT_EQ(update->GetBar().GetRect().h, 500);
  // Running outlasts busy: it is still set after the update has completed.
  EXPECT_TRUE(update->IsRunning());
  // The package path went out: "/usb/x.update" as UTF-32.
  std::string path;
  // Each character becomes four bytes, lowest first, so '/' gives "2f000000". Padding with zeros
  // is enough because the path is plain ASCII.
  for (char c : std::string("/usb/x.update")) {
    char hex[9];
    snprintf(hex, sizeof hex, "%02x000000", static_cast<unsigned char>(c));
    path += hex;
  }
  auto sent = [&](const std::string& code) {
    for (const std::string& l : peer->Lines())
      if (l.compare(0, code.size(), code) == 0 && l.find(path) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(sent("33 1 "));
  EXPECT_TRUE(sent("34 1 "));
  sysmanlink::Close();
  EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(UpdatePages, ScanTakesRegularUpdateFilesOnly) {
  Write(Stick("Big.UPDATE"), "p");
  Write(Stick("small.update"), "p");
  Write(Stick("Zed.Update"), "p");
  Write(Stick(".update"), "p");
  Write(Stick("notes.txt"), "p");
  Write(Stick("update"), "p");
  tower->Box().MakeDir(Stick("dir.update"));
  // The link and the directory above both have matching names, so only their file type can keep
  // them out.
  ASSERT_EQ(symlink(tower->Box().Path("/var/zerbix/settings.xml").c_str(), tower->Box().Path(Stick("y.update")).c_str()),
            0);
  std::vector<std::string> scanned;
  {
    updatefilescan scan;
    for (widestr n; scan.Next(n);) scanned.push_back(Narrow(n));
  }
  // The scan promises no order, so the names are sorted before comparing. The ending matches in
  // any case, and ".update" with nothing before the dot counts, but "update" without a dot does
  // not.
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{".update", "Big.UPDATE", "Zed.Update", "small.update"}));

  // The list page: character-code order, ids from 100, a tap hands the
  // package on.
  Enter(pages::PAGE_SWUPDATELIST);
  ASSERT_EQ(list->GetButtonCount(), 4u);
  // By character code '.' (0x2E) comes before 'B' (0x42), 'Z' (0x5A) and 's' (0x73), so the
  // lower-case name is last.
  const char* order[] = {".update", "Big.UPDATE", "Zed.Update", "small.update"};
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(Narrow(list->GetButton(k).GetText()), order[k]);
    EXPECT_EQ(list->GetButton(k).GetId(), 100 + k);
  }
  h.Frame();
  TapControl(list->GetButton(2));
  EXPECT_EQ(Narrow(update->GetFile()), "Zed.Update");
  EXPECT_EQ(Narrow(update->GetFileLabel().GetText()), "File Zed.Update");
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  // Drops the requests registered by the update page that the tap opened.
  sysman::InitRequests();
}

TEST_F(UpdatePages, ListWithoutAStickGoesBack) {
  UnmountStick();
  // With no stick the list leaves during entry itself, before any frame has run.
  Enter(pages::PAGE_SWUPDATELIST);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  MountStick();
  Enter(pages::PAGE_SWUPDATELIST);
  // An empty stick gives a list without buttons; removing the stick then takes one frame to lead
  // back.
  EXPECT_EQ(list->GetButtonCount(), 0u);
  UnmountStick();
  h.Frame();
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
}

}  // namespace
