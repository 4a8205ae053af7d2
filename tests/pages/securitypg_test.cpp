// The security page in the service menu over several level configurations:
// the levels offered, the rows shown for a chosen level, changes asked of the
// level (and refused ones put back), the passcode question when login is
// switched on, clearing a level left without login, and logging in again.
#include "pages/securitypg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/dlgmsgbox.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "secureuser.h"
#include "securitymenu.h"
#include "support/fakeuser.h"
#include "support/securityfile.h"
#include "texttable.h"

namespace {

using testsupport::kDigestLevel3;
using testsupport::Level;
using testsupport::SecurityFile;

const wchar_t* const kLevel3 = L"9352";
const wchar_t* const kLevel6 = L"0583";

// Level 3 may log in, and nothing else: it may configure nobody.
const std::string kNobody = SecurityFile(Level("level3", kDigestLevel3, "normal", "addddddddd"));
// Level 3 may configure lower levels' permissions it has itself, but no passcodes.
const std::string kPermsOnly = SecurityFile(Level("level3", kDigestLevel3, "normal", "aadaaaddddd"));

class SecurityPage : public ::testing::Test {
 protected:
  // A new menu over the levels of file (the sample's when empty), logged in
  // with the passcode and on the security page.
  void Open(const wchar_t* passcode, const std::string& file = "") {
    page = nullptr;
    m_menu.reset();
    m_menu = std::make_unique<testsupport::ServiceMenu>();
    M().Prepare(file);
    page = new securitypg(M().Manager());
    M().Build({{pages::PAGE_SECURITY, page}});
    M().Login(passcode);
    M().Enter(pages::PAGE_SECURITY);
  }
  // The chooser's choice of a level, as the drop-down reports it.
  void Choose(uint32_t level) {
    for (uint32_t i = 0; i < page->GetListCount(); ++i) {
      if (page->GetListLevel(i) != level) continue;
      cmnctl::dropradio& c = page->GetChooser();
      c.SetSelection(i);
      control::SendMessage(&c, MSGMODE_BUBBLE, &c, MSG_CLICK, securitypg::ID_LEVEL, static_cast<int32_t>(i));
      M().Harness().Frame();
      return;
    }
    ADD_FAILURE() << "level " << level << " is not offered";
  }
  std::string Offered() {
    std::string out;
    for (uint32_t i = 0; i < page->GetListCount(); ++i) out += std::to_string(page->GetListLevel(i));
    return out;
  }
  // Per permission row: c a choice, v a value, - hidden.
  std::string Rows() {
    std::string out;
    for (uint32_t k = 0; k < securitypg::PERM_ROWS; ++k) {
      const bool choice = page->GetChoice(k).IsVisible(), value = page->GetValue(k).IsVisible();
      EXPECT_EQ(page->GetName(k).IsVisible() != 0, choice || value) << k;
      out += choice ? 'c' : value ? 'v' : '-';
    }
    return out;
  }
  testsupport::ServiceMenu& M() { return *m_menu; }
  void TapOption(cmnctl::radio& r, uint32_t option) { M().TapOn(*r.GetOption(option)); }
  bool BoxOpen() { return dlgmsgbox::GetBox() && dlgmsgbox::GetBox()->GetParent() != nullptr; }

  // A stand-in level outlives the menu that may point at it.
  std::unique_ptr<testsupport::FakeUser> m_fake;
  std::unique_ptr<testsupport::ServiceMenu> m_menu;
  securitypg* page = nullptr;
};

TEST_F(SecurityPage, TheChooserOffersTheLevelsTheUserMayConfigure) {
  struct row {
    const char* name;
    const wchar_t* passcode;
    std::string file;
    const char* offered;  // level indexes
    uint32_t selected;
  } const rows[] = {
      {"level 6", kLevel6, "", "1234567", SECLEVEL_LEVEL6},
      {"level 3 manages passcodes", kLevel3, "", "124", SECLEVEL_LEVEL3},
      {"level 3 sets permissions", kLevel3, kPermsOnly, "24", SECLEVEL_LEVEL3},
  };
  for (const row& r : rows) {
    Open(r.passcode, r.file);
    EXPECT_EQ(Offered(), r.offered) << r.name;
    EXPECT_TRUE(page->IsChooserShown() && page->GetChooser().IsVisible()) << r.name;
    EXPECT_EQ(page->GetSelected()->GetIndex(), r.selected) << r.name;
    EXPECT_EQ(std::wstring(page->GetChooser().GetOptionText(page->GetChooser().GetSelection()).GetText()),
              std::wstring(secureuser::GetUser(r.selected).GetDisplayName().GetText()))
        << r.name;
  }
}

TEST_F(SecurityPage, ATechnicianWhoMayConfigureNobodySeesNoChooser) {
  Open(kLevel3, kNobody);
  EXPECT_EQ(page->GetListCount(), 0u);
  EXPECT_FALSE(page->IsChooserShown());
  EXPECT_FALSE(page->GetChooser().IsVisible());
  EXPECT_FALSE(page->GetChange().IsVisible());
  EXPECT_FALSE(page->GetGestureChoice().IsVisible());
  EXPECT_EQ(Rows(), "-----------");
  // Both headings go with their rows; the access rows stay.
  EXPECT_FALSE(page->GetRows().GetLabel(3)->IsVisible());
  EXPECT_FALSE(page->GetRows().GetLabel(7)->IsVisible());
  EXPECT_TRUE(page->GetAccess().IsVisible() && page->GetLogin().IsVisible());
  EXPECT_EQ(std::wstring(page->GetAccess().GetText().GetText()), L"Current access: Level 3");
  EXPECT_EQ(std::wstring(page->GetGestureLabel().GetText().GetText()), L"Current menu gesture: Normal gesture");
}

TEST_F(SecurityPage, RowsFollowWhatTheUserMayChangeOfTheChosenLevel) {
  struct row {
    const char* name;
    const wchar_t* passcode;
    std::string file;
    uint32_t level;
    const char* rows;  // login, pwd, cfgpwd, cfgusr, tech, payment, light, so, sizes, time, ss
    bool gesture, change;
  } const rows[] = {
      {"level 6 on level 3", kLevel6, "", SECLEVEL_LEVEL3, "ccccc-ccccc", true, true},
      {"level 6 on itself", kLevel6, "", SECLEVEL_LEVEL6, "-----------", false, true},
      {"level 6 on a level without login", kLevel6, "", SECLEVEL_LEVEL2, "c----------", false, false},
      {"level 3 on level 1", kLevel3, "", SECLEVEL_LEVEL1, "-----------", false, true},
      {"permissions only", kLevel3, kPermsOnly, SECLEVEL_LEVEL1, "-vvcc-cvvvv", false, false},
  };
  for (const row& r : rows) {
    Open(r.passcode, r.file);
    Choose(r.level);
    EXPECT_EQ(Rows(), r.rows) << r.name;
    EXPECT_EQ(page->GetGestureChoice().IsVisible() != 0, r.gesture) << r.name;
    EXPECT_EQ(page->GetGestureCaption().IsVisible() != 0, r.gesture) << r.name;
    EXPECT_EQ(page->GetChange().IsVisible() != 0, r.change) << r.name;
    // A value shows the level's setting.
    for (uint32_t k = 0; k < securitypg::PERM_ROWS; ++k) {
      const bool on = secureuser::GetUser(r.level).HasPermission(securitypg::PERMS[k].uPerm);
      if (page->GetValue(k).IsVisible()) {
        EXPECT_EQ(std::wstring(page->GetValue(k).GetText().GetText()), vTextTable.GetText(on ? 151 : 150)) << k;
      }
      if (page->GetChoice(k).IsVisible()) {
        EXPECT_EQ(page->GetChoice(k).GetSelection(), on ? 1u : 0u) << k;
      }
    }
  }
}

TEST_F(SecurityPage, ChangesGoToTheLevelAndARefusedOneIsPutBack) {
  Open(kLevel6);
  m_fake = std::make_unique<testsupport::FakeUser>(SECLEVEL_LEVEL3);
  m_fake->m_uRefusedPerms = 1u << PERM_TECH;
  m_fake->m_bRefuseEntry = true;
  const std::string file = M().Tower().Box().ReadFile("/var/zerbix/security.xml");
  Choose(SECLEVEL_LEVEL3);
  ASSERT_EQ(Rows(), "ccccc-ccccc");
  // Taken: light off.
  TapOption(page->GetChoice(6), 0);
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL3).HasPermission(PERM_LIGHT));
  EXPECT_EQ(page->GetChoice(6).GetSelection(), 0u);
  // Refused: tech and the gesture snap back.
  const int asked = m_fake->m_iPermissionCalls;
  TapOption(page->GetChoice(4), 1);
  EXPECT_EQ(m_fake->m_iPermissionCalls, asked + 1);
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL3).HasPermission(PERM_TECH));
  EXPECT_EQ(page->GetChoice(4).GetSelection(), 0u);
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).IsSimpleEntry());
  TapOption(page->GetGestureChoice(), 0);
  EXPECT_EQ(m_fake->m_iEntryCalls, 1);
  EXPECT_EQ(page->GetGestureChoice().GetSelection(), 1u);
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).IsSimpleEntry());
  // Nothing is written until the menu is left.
  EXPECT_EQ(M().Tower().Box().ReadFile("/var/zerbix/security.xml"), file);
}

TEST_F(SecurityPage, LoginWithoutPasscodeAsksForOne) {
  Open(kLevel6);
  Choose(SECLEVEL_LEVEL2);
  ASSERT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL2).HasPasscode());
  // Cancel switches login off again.
  TapOption(page->GetChoice(0), 1);
  ASSERT_TRUE(BoxOpen());
  EXPECT_EQ(std::wstring(dlgmsgbox::GetBox()->GetMessage().GetText().GetText()), vTextTable.GetText(226));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL2).HasPermission(PERM_LOGIN));
  M().TapOn(dlgmsgbox::GetBox()->GetButton(0));
  EXPECT_FALSE(BoxOpen());
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL2).HasPermission(PERM_LOGIN));
  EXPECT_EQ(page->GetChoice(0).GetSelection(), 0u);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  // Continue opens the change-passcode page for the level.
  TapOption(page->GetChoice(0), 1);
  ASSERT_TRUE(BoxOpen());
  M().Journal().clear();
  M().TapOn(dlgmsgbox::GetBox()->GetButton(1));
  EXPECT_TRUE(M().Shown(pages::PAGE_CHGPWD));
  EXPECT_EQ(pages::GetPageArg(), static_cast<int32_t>(SECLEVEL_LEVEL2));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
  // Back without a passcode: login is off again.
  vMenuTemplate.Back();
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL2).HasPermission(PERM_LOGIN));
  // A level with a passcode is not asked about.
  Choose(SECLEVEL_LEVEL1);
  TapOption(page->GetChoice(0), 0);
  TapOption(page->GetChoice(0), 1);
  EXPECT_FALSE(BoxOpen());
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).HasPermission(PERM_LOGIN));
}

TEST_F(SecurityPage, ChangePasscodeGoesOneLevelDeeperForTheLevel) {
  Open(kLevel6);
  Choose(SECLEVEL_LEVEL1);
  M().Journal().clear();
  M().TapOn(page->GetChange());
  EXPECT_TRUE(M().Shown(pages::PAGE_CHGPWD));
  EXPECT_EQ(pages::GetPageArg(), static_cast<int32_t>(SECLEVEL_LEVEL1));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
}

TEST_F(SecurityPage, ALevelLeftWithoutLoginIsCleared) {
  Open(kLevel6);
  m_fake = std::make_unique<testsupport::FakeUser>(SECLEVEL_LEVEL2);
  testsupport::FakeUser& level2 = *m_fake;
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL2).IsSimpleEntry());
  // Choosing another level clears the one left without login.
  Choose(SECLEVEL_LEVEL2);
  Choose(SECLEVEL_LEVEL3);
  EXPECT_EQ(level2.m_iClears, 1);
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL2).IsSimpleEntry());
  // Leaving by the breadcrumb does too; a level with login stays.
  M().TapOn(*vMenuTemplate.GetBottom()->GetButton(0));
  EXPECT_EQ(level2.m_iClears, 1);
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).HasPasscode());
  M().Enter(pages::PAGE_SECURITY);
  Choose(SECLEVEL_LEVEL2);
  M().TapOn(*vMenuTemplate.GetBottom()->GetButton(0));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 0u);
  EXPECT_EQ(level2.m_iClears, 2);
}

TEST_F(SecurityPage, LoggingInAgainRebuildsTheList) {
  Open(kLevel6);
  ASSERT_EQ(Offered(), "1234567");
  M().TapOn(page->GetLogin());
  ASSERT_TRUE(page->GetKeypad().IsVisible());
  EXPECT_EQ(page->GetKeypad().GetMode(), security::RELOG);
  M().Journal().clear();
  for (uint32_t key : {9u, 3u, 5u, 2u, static_cast<uint32_t>(security::KEY_ENTER)})
    M().TapOn(*page->GetKeypad().GetKey(key));
  EXPECT_FALSE(page->GetKeypad().IsVisible());
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL3);
  EXPECT_EQ(Offered(), "124");
  EXPECT_EQ(page->GetSelected()->GetIndex(), SECLEVEL_LEVEL3);
  EXPECT_EQ(std::wstring(page->GetAccess().GetText().GetText()), L"Current access: Level 3");
  // No page was shown.
  for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) EXPECT_FALSE(M().Shown(n)) << n;
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
}

TEST_F(SecurityPage, Picture) {
  Open(kLevel6);
  Choose(SECLEVEL_LEVEL3);
  M().Harness().Frame(3);
  EXPECT_TRUE(testsupport::MatchesReference(M().Harness().Shown(), {0, 0, 1024, 768}, "pages/ref/securitypg.png"));
}

}  // namespace
