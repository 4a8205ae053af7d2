// The change-passcode page in the service menu over the sample's levels:
// who may open it for which level, the checks of the two entries, storing
// through the level (and a refusal), the entry field's keys and its look.
#include "pages/chgpwdpg.h"

#include <gtest/gtest.h>

#include <string>

#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "secureuser.h"
#include "securitymenu.h"
#include "support/fakeuser.h"
#include "texttable.h"

namespace {

const wchar_t* const kLevel3 = L"9352";
const wchar_t* const kLevel6 = L"0583";

class ChangePasscode : public ::testing::Test {
 protected:
  void SetUp() override {
    menu.Prepare();
    page = new chgpwdpg(menu.Manager());
    menu.Build({{pages::PAGE_CHGPWD, page}});
  }
  // From the menu through the security page to the change page for level.
  void Open(const wchar_t* passcode, int32_t level) {
    menu.Login(passcode);
    menu.Enter(pages::PAGE_SECURITY);
    menu.Enter(pages::PAGE_CHGPWD, level);
  }
  bool StillHere() const { return vMenuTemplate.GetDepth() == 2 && !menu.Shown(pages::PAGE_SECURITY); }
  std::wstring Result() const { return page->GetResultText().GetText().GetText(); }
  static std::wstring Phrase(textid id) { return vTextTable.GetText(id); }

  testsupport::ServiceMenu menu;
  chgpwdpg* page = nullptr;
};

TEST_F(ChangePasscode, OnlyALevelTheUserMayManageOpens) {
  struct row {
    const wchar_t* passcode;
    int32_t level;
    bool opens;
  } const rows[] = {
      {kLevel3, SECLEVEL_LEVEL3, true},   // its own passcode
      {kLevel3, SECLEVEL_LEVEL1, true},   // a lower level that may log in
      {kLevel3, SECLEVEL_LEVEL6, false},  // a higher level
      {kLevel6, SECLEVEL_LEVEL2, false},  // a level without login
      {kLevel6, 9, false},
      {kLevel6, -1, false},
  };
  for (const row& r : rows) {
    Open(r.passcode, r.level);
    EXPECT_EQ(StillHere(), r.opens) << r.level;
    EXPECT_EQ(vMenuTemplate.GetDepth(), r.opens ? 2u : 1u) << r.level;
    vMenuTemplate.UnwindToLevel(0);
    secureuser::Logout();
  }
}

TEST_F(ChangePasscode, EachShowStartsWithTheFirstEntryOnly) {
  Open(kLevel6, SECLEVEL_LEVEL3);
  EXPECT_EQ(std::wstring(vMenuTemplate.GetTop()->GetTitle().GetText().GetText()), L"Change Level 3 Passcode");
  EXPECT_EQ(vMenuTemplate.GetBottom()->GetButton(0)->GetState(), arrowbtn::STATE_HIDDEN);
  EXPECT_EQ(vMenuTemplate.GetBottom()->GetButton(1)->GetState(), arrowbtn::STATE_HIDDEN);
  EXPECT_TRUE(page->GetFirst().HasFocus());
  EXPECT_FALSE(page->GetSecond().IsVisible());
  EXPECT_FALSE(page->GetSecondCaption().IsVisible());
  EXPECT_FALSE(page->GetResultIcon().IsVisible());
  EXPECT_FALSE(page->GetResultText().IsVisible());
  // Three characters and Enter move on without a message.
  menu.Type(L"123E");
  EXPECT_TRUE(page->GetSecond().HasFocus());
  EXPECT_TRUE(page->GetSecond().IsVisible() && page->GetSecondCaption().IsVisible());
  EXPECT_FALSE(page->GetResultText().IsVisible());
  menu.Type(L"45");
  // Shown again: both empty, the second hidden and disabled.
  menu.Enter(pages::PAGE_CHGPWD, SECLEVEL_LEVEL3);
  EXPECT_TRUE(page->GetFirst().GetText().IsEmpty());
  EXPECT_TRUE(page->GetSecond().GetText().IsEmpty());
  EXPECT_TRUE(page->GetSecond().IsDisabled());
  EXPECT_FALSE(page->GetSecond().IsVisible());
  EXPECT_TRUE(page->GetFirst().HasFocus());
}

TEST_F(ChangePasscode, EntriesThatCannotBeStoredSayWhy) {
  struct row {
    const wchar_t* first;
    const wchar_t* second;
    textid text;
  } const rows[] = {
      {L"1234", L"1243", 220},
      {L"1234", L"123", 220},
      {L"123", L"123", 221},   // too short
      {L"9352", L"9352", 221}, // level 3 uses it
  };
  for (const row& r : rows) {
    Open(kLevel6, SECLEVEL_LEVEL1);
    menu.Type(r.first);
    menu.Type(L"E");
    menu.Type(r.second);
    menu.Type(L"E");
    EXPECT_TRUE(StillHere()) << r.first;
    EXPECT_EQ(Result(), Phrase(r.text)) << r.first;
    EXPECT_TRUE(page->GetResultIcon().IsVisible() && page->GetResultText().IsVisible()) << r.first;
    EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"582.")) << r.first;
    vMenuTemplate.UnwindToLevel(0);
  }
}

TEST_F(ChangePasscode, MatchingEntriesStoreThePasscodeAndGoBack) {
  Open(kLevel6, SECLEVEL_LEVEL1);
  menu.Type(L"47.1E4711E");
  EXPECT_EQ(Result(), Phrase(220));
  // The second corrected: stored, and back on the security page.
  menu.Type(L"C47.1E");
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  EXPECT_TRUE(menu.Shown(pages::PAGE_SECURITY));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"47.1"));
  secureuser::Logout();
  EXPECT_TRUE(secureuser::Login(L"47.1", SECGESTURE_NORMAL, true));
  EXPECT_FALSE(secureuser::Login(L"582.", SECGESTURE_NORMAL, true));
}

TEST_F(ChangePasscode, ARefusedPasscodeIsReportedAndNothingStored) {
  testsupport::FakeUser level1(SECLEVEL_LEVEL1);
  level1.m_bRefusePasscode = true;
  Open(kLevel6, SECLEVEL_LEVEL1);
  menu.Type(L"4711E4711E");
  EXPECT_EQ(level1.m_iPasscodeCalls, 1);
  EXPECT_TRUE(StillHere());
  EXPECT_EQ(Result(), Phrase(221));
  EXPECT_TRUE(page->GetResultIcon().IsVisible() && page->GetResultText().IsVisible());
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"582."));
}

TEST_F(ChangePasscode, CancelGoesBackWithoutStoring) {
  Open(kLevel6, SECLEVEL_LEVEL1);
  menu.Type(L"4711E4711");
  menu.TapOn(page->GetCancel());
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  EXPECT_TRUE(menu.Shown(pages::PAGE_SECURITY));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"582."));
  EXPECT_EQ(menu.Manager()->GetFocus(), nullptr);
}

TEST_F(ChangePasscode, EntryKeys) {
  Open(kLevel6, SECLEVEL_LEVEL1);
  const chgpwdpgedit& e = page->GetFirst();
  struct row {
    const wchar_t* keys;
    const wchar_t* text;
  } const rows[] = {
      {L"1.2.3", L"1.2."},  // "." counts, a fifth character is not taken
      {L"B", L"1.2"},
      {L"BBBB", L""},       // Backspace on an empty entry does nothing
      {L"98C", L""},
      {L"7", L"7"},
  };
  for (const row& r : rows) {
    menu.Type(r.keys);
    EXPECT_EQ(std::wstring(e.GetText().GetText()), r.text) << r.keys;
  }
  // The digits keypad with the separator key.
  EXPECT_TRUE(menu.Manager()->GetFocus() == &e);
  uint32_t kind = 0, count = 0;
  page->GetFirst().GetKeypadKind(&kind, &count);
  EXPECT_EQ(kind, 5u);
}

TEST_F(ChangePasscode, DotsAndCaret) {
  Open(kLevel6, SECLEVEL_LEVEL3);
  menu.Type(L"12E3");
  // The second entry focused with one dot and its caret, the first enabled with two.
  testsupport::ControlHarness& h = menu.Harness();
  h.Frame(3);
  ASSERT_TRUE(page->GetSecond().IsCaretOn());
  ASSERT_GT(images::GetImage(IMGCAT_BUILTIN, IMG_MENU_PWDMASK).GetWidth(), 0);
  EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {680, 40, 280, 300}, "pages/ref/chgpwdpg_entries.png"));
}

}  // namespace
