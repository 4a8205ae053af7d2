// The message box through the real page registry and dialog layer: sizes from
// the shipped metrics, the button styles, one request at a time, and the
// result going to the owner alone.
#include "controls/dlgmsgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "support/ctlharness.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

// Records the notices it receives ("code:a:b").
class listener : public controlstack {
 public:
  explicit listener(control* parent) : controlstack(parent, FLAT, rect{0, 0, 10, 10}) {}
  uint32_t OnMessage(control*, int32_t code, uint32_t a, int32_t b) override {
    m_vGot.push_back(std::to_string(code) + ":" + std::to_string(a) + ":" + std::to_string(b));
    return 0;
  }
  std::vector<std::string> m_vGot;
};

class MessageBox : public ::testing::Test {
 protected:
  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    myscrnman::CreateAll();
    pages::CreateAll();
    dlgmsgbox::Create();
    box = dlgmsgbox::GetBox();
    ASSERT_NE(box, nullptr);
  }
  void TearDown() override {
    dlgmsgbox::Destroy();
    pages::DestroyAll();
    myscrnman::DestroyAll();
  }
  // Taps the middle of a button of the open box.
  void TapButton(uint32_t i) {
    rect r;
    box->GetButton(i).GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }
  static std::wstring Text(const cmnctl::menubtn& b) { return b.GetText().GetText(); }

  testsupport::ControlHarness h;
  dlgmsgbox* box = nullptr;
};

TEST_F(MessageBox, SizesComeFromTheShippedMetrics) {
  EXPECT_EQ(box->GetMarginX(), 10);
  EXPECT_EQ(box->GetMarginY(), 10);
  EXPECT_EQ(box->GetButtonWidth(), 175);
  EXPECT_EQ(box->GetButtonHeight(), 75);
  EXPECT_EQ(box->GetTextWidth(), 555);
  EXPECT_EQ(box->GetRect(), (rect{0, 0, 1024, 768}));
}

TEST_F(MessageBox, ButtonStyles) {
  struct {
    uint32_t style;
    bool two;
    const wchar_t* left;
    const wchar_t* right;
  } cases[] = {
      {0, false, nullptr, L"Continue"}, {1, true, L"Cancel", L"Continue"}, {2, true, L"Cancel", L"Accept"},
      {3, true, L"No", L"Yes"},         {4, false, nullptr, L"Continue"},  {7, false, nullptr, L"Continue"},
      {9, true, L"Cancel", L"Continue"},  // only the low 3 bits count
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dlgmsgbox::Show(nullptr, 1, c.style, widestr(L"Save the settings?"))) << c.style;
    const cmnctl::menubtn& left = box->GetButton(0);
    const cmnctl::menubtn& right = box->GetButton(1);
    EXPECT_EQ(right.GetState(), 0u) << c.style;
    EXPECT_EQ(Text(right), c.right) << c.style;
    // Turned a quarter: a button is 75 wide and 175 high on the screen.
    EXPECT_EQ(right.GetRect().w, 75);
    EXPECT_EQ(right.GetRect().h, 175);
    rect panel = box->GetPanel().GetRect();
    if (c.two) {
      EXPECT_EQ(left.GetState(), 0u) << c.style;
      EXPECT_EQ(Text(left), c.left) << c.style;
      // Side by side along the logical x (physical y), mx apart.
      EXPECT_EQ(left.GetRect().x, right.GetRect().x);
      EXPECT_EQ(std::abs(left.GetRect().y - right.GetRect().y), 175 + 10);
      EXPECT_EQ(panel.h, 10 + 2 * 175 + 4 * 10) << c.style;  // short text: as wide as the buttons need
    } else {
      EXPECT_EQ(left.GetState(), 3u) << c.style;
      EXPECT_FALSE(left.IsVisible());
      // Centred on the screen's logical x.
      EXPECT_EQ(right.GetRect().y + right.GetRect().h / 2, 384) << c.style;
    }
    EXPECT_EQ(panel.y + panel.h / 2, 384);
    EXPECT_EQ(panel.x + panel.w / 2, 512);
    TapButton(1);
    EXPECT_EQ(dlgmsgbox::GetLastResult(), 1u);
  }
}

TEST_F(MessageBox, LongTextWrapsAtTheTextWidthAndTheBoxGrows) {
  ASSERT_TRUE(dlgmsgbox::Show(nullptr, 1, 0, widestr(L"Short")));
  rect shortPanel = box->GetPanel().GetRect();
  TapButton(1);
  std::wstring text;
  for (int i = 0; i < 12; ++i) text += L"A long message that needs several lines ";
  ASSERT_TRUE(dlgmsgbox::Show(nullptr, 1, 0, widestr(text.c_str())));
  rect longPanel = box->GetPanel().GetRect();
  // Wider (logical x is physical y) up to the text width, and taller.
  EXPECT_LE(longPanel.h, 555 + 4 * 10);
  EXPECT_GT(longPanel.h, shortPanel.h);
  EXPECT_GT(longPanel.w, shortPanel.w);
  EXPECT_EQ(shortPanel.h, 175 + 4 * 10);
  TapButton(1);
}

TEST_F(MessageBox, SecondShowIsRefusedAndTheResultReachesTheFirstOwnerOnly) {
  listener parent(nullptr);
  listener owner(&parent);
  listener other(nullptr);
  pages::Start();
  controlstack* below = refresh::GetRoot(0);
  ASSERT_TRUE(dlgmsgbox::Show(&owner, 111, 2, widestr(L"Apply the address?")));
  EXPECT_NE(refresh::GetRoot(0), below);
  EXPECT_FALSE(dlgmsgbox::Show(&other, 112, 0, widestr(L"Other")));
  EXPECT_EQ(Text(box->GetButton(1)), L"Accept");  // the first request stands

  testsupport::noticelog notices;
  TapButton(0);
  EXPECT_EQ(owner.m_vGot, (std::vector<std::string>{"150:111:0"}));
  EXPECT_TRUE(parent.m_vGot.empty());
  EXPECT_TRUE(other.m_vGot.empty());
  ASSERT_EQ(notices.Count(MSG_MSGBOX_RESULT), 1);
  EXPECT_EQ(notices.Of(MSG_MSGBOX_RESULT)[0].m_iMode, MSGMODE_DIRECT);
  EXPECT_EQ(dlgmsgbox::GetLastResult(), 0u);
  // Closed: the page below is the root again and a new request is taken.
  EXPECT_EQ(refresh::GetRoot(0), below);
  EXPECT_EQ(box->GetParent(), nullptr);
  ASSERT_TRUE(dlgmsgbox::Show(&other, 112, 0, widestr(L"Other")));
  TapButton(1);
  EXPECT_EQ(other.m_vGot, (std::vector<std::string>{"150:112:1"}));
}

TEST(MessageBoxLife, ShowBeforeCreateIsRefusedAndDestroyClosesAnOpenBox) {
  testsupport::ControlHarness h;
  EXPECT_FALSE(dlgmsgbox::Show(nullptr, 1, 0, widestr(L"x")));
  myscrnman::CreateAll();
  pages::CreateAll();
  dlgmsgbox::Create();
  ASSERT_TRUE(dlgmsgbox::Show(nullptr, 1, 0, widestr(L"x")));
  dlgmsgbox::Destroy();
  EXPECT_EQ(dlgmsgbox::GetBox(), nullptr);
  // The dialog layer was closed with it: another dialog may open.
  controlstack dialog(nullptr, controlstack::FLAT, rect{0, 0, 10, 10});
  EXPECT_TRUE(pages::OpenDialog(&dialog));
  pages::CloseDialog();
  pages::DestroyAll();
  myscrnman::DestroyAll();
}

}  // namespace
