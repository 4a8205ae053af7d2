// The passcode keypad with the real security module over the sample's levels,
// the real data-log queue and the page registry with recording pages.
#include "controls/security.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/token.h"
#include "datalog.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/fakepages.h"
#include "support/sampletower.h"
#include "support/target.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using pagestest::fakepage;
using pagestest::journal;

// The sample's passcodes (settings of its system.xml).
const wchar_t* const kLock = L"6.93";
const wchar_t* const kLevel1 = L"582.";
const wchar_t* const kLevel6 = L"0583";
const wchar_t* const kMaster = L"6283";

// The challenge answer as the security module derives it from the sample's key.
std::wstring Answer(const std::wstring& code) {
  // HMAC gets these characters as they stand, not the bytes that the hex digits would spell. That
  // makes 32 key bytes, because sizeof counts the terminating zero and the call takes one off.
  static const char kKey[] = "aefff47f730d12012f5c1aa11476f4d1";
  // HMAC works on bytes, so the wide digits are narrowed one by one. This loses nothing as long as
  // the code is plain ASCII.
  std::string digits(code.begin(), code.end());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), kKey, int(sizeof kKey - 1), reinterpret_cast<const unsigned char*>(digits.data()), digits.size(),
       mac, &len);
  // The first four MAC bytes are read as a big-endian number. Each is widened before its shift,
  // since shifting a byte of 0x80 or more by 24 as a plain int would run into the sign bit.
  uint32_t v = uint32_t(mac[0]) << 24 | uint32_t(mac[1]) << 16 | uint32_t(mac[2]) << 8 | mac[3];
  wchar_t out[8];
  // The answer has no leading zeros: a remainder of 42 gives "42", not "0042". It can therefore be
  // one to four characters long, and eight wide characters hold it with its terminator.
  swprintf(out, 8, L"%u", v % 10000);
  return out;
}

// Fixture that puts a keypad on the harness root next to a recording control, with recording pages
// in the registry. Tests drive it by key messages or by touches, then read the notices, the
// journal, the page list and the data-log queue to see what it did.
class Keypad : public ::testing::Test {
 protected:
  // Security levels, the data log and the pages are set up before the keypad, whose tests log in,
  // queue events and open pages.
  void SetUp() override {
    vTextTable.SetBuiltin(vTextLanguages);
    ASSERT_TRUE(tower.LoadSecurity());
    datalog::Init();
    pages::pageset set = {};
    for (uint32_t n = 0; n < pages::PAGE_COUNT; ++n) {
      slots[n] = new fakepage(&shown, "p" + std::to_string(n));
      set.m_apSlots[n] = slots[n];
      // What the keypad had sent when the page was shown.
      slots[n]->m_fnOnMessage = [this, n](uint32_t id, int32_t code) {
        // An entry such as "7@1" says that page 7 was shown when one MSG_LOGIN_OK had been
        // counted. "7@0" would mean that the page came up before the notice, so the tests check
        // the order with one string.
        if (id == 0 && code == MSG_SHOW) shownAfter.push_back(std::to_string(n) + "@" + std::to_string(notices.Count(MSG_LOGIN_OK)));
      };
    }
    // The set is a local variable, so the registry may use it only while CreateAll runs. It is
    // taken back before SetUp returns and the pointer would dangle.
    pages::SetTestPages(&set);
    pages::CreateAll();
    pages::SetTestPages(nullptr);
    // The harness root stays the screen root: the keypad lives there.
    refresh::SetRoot(0, &h.Root());
    // A sibling of the keypad under the same root. Its journal entries tell whether a press got
    // past the keypad or was swallowed by it.
    below = new pagestest::fakestack(&shown, "below", &h.Root());
    below->m_uAccept = 1;
    keypad = new security(&sm, &h.Root());
    // Setting up may already have written to the journal and the notices. Emptying both lets the
    // tests expect exact counts.
    shown.clear();
    notices.Clear();
  }
  void TearDown() override {
    // Both controls hang under the harness root, so they go before the pages and the log are shut
    // down. The harness and the screen manager are fixture members and are destroyed only after
    // TearDown, so they outlive the controls that were given pointers to them.
    keypad->DeleteThis();
    below->DeleteThis();
    refresh::SetRoot(0, &h.Root());
    pages::DestroyAll();
    datalog::Shutdown();
  }

  // Types the keys by message: digits, '.', 'C' Clear, 'E' Enter.
  void Type(const wchar_t* keys) {
    for (const wchar_t* k = keys; *k; ++k) {
      // Whatever is not one of the three letters or signs is taken as a digit, so '7' gives key 7.
      // Other characters would give an index far outside the keys; callers must pass only these.
      uint32_t i = *k == L'.' ? security::KEY_POINT
                   : *k == L'C' ? security::KEY_CLEAR
                   : *k == L'E' ? security::KEY_ENTER
                                : uint32_t(*k - L'0');
      // The click starts at the key and bubbles up, with the key index as its first argument. No
      // hit test or gesture takes part and no frame runs, which is why tests that count frames can
      // type without using any up.
      control::SendMessage(keypad->GetKey(i), MSGMODE_BUBBLE, keypad->GetKey(i), MSG_CLICK, i, 0);
    }
  }
  void Enter(const wchar_t* code) {
    // An empty code sends just the Enter key, which is how a test submits nothing.
    Type(code);
    Type(L"E");
  }
  // The queued data-log events as "type|details".
  static std::vector<std::wstring> Events() {
    std::vector<std::wstring> out;
    for (uint32_t i = 0; i < datalog::GetQueueCount(); ++i) {
      uint32_t kind = 0;
      // The queue hands out const documents, but the XPath queries are made through a non-const
      // pointer. The documents are only read here and stay in the queue.
      xpathdoc* d = const_cast<xpathdoc*>(datalog::GetQueued(i, &kind));
      // Entries of other kinds are passed over, so the sizes that tests expect count events alone.
      if (kind != datalog::DLOGKIND_EVENT) continue;
      widestr sub, type, details;
      d->GetString("/event/subsystem", sub);
      d->GetString("/event/type", type);
      d->GetString("/event/details", details);
      // This also checks the subsystem of each event for the tests that call it. A mismatch is
      // reported without stopping the loop, so the returned list is still complete.
      EXPECT_EQ(std::wstring(sub.GetText()), L"security");
      // The bar is written even when there are no details, which is why a failed login reads
      // "loginfail|".
      out.push_back(std::wstring(type.GetText()) + L"|" + details.GetText());
    }
    return out;
  }
  // The control below the keypad took a press since the journal was cleared.
  bool BelowPressed() const { return std::find(shown.begin(), shown.end(), "below:input0") != shown.end(); }
  // The middle of a rect of the keypad on the screen.
  void TapKey(uint32_t i) {
    rect r;
    // Unlike Type, this goes through the screen position and the touch path, so it also proves
    // that the key can be hit where it is drawn.
    keypad->GetKey(i)->GetScreenRect(&r);
    h.Tap(r.x + r.w / 2, r.y + r.h / 2);
  }

  testsupport::ControlHarness h;
  testsupport::SampleTower tower;
  // These flags turn the keypad a quarter, so its logical width runs down the screen. Tests that
  // look at a logical height therefore read the w of a rect.
  cmnctl::screenman sm{vScreenMetrics, ORIENT_MIRRORX | ORIENT_ROTATE};
  testsupport::noticelog notices;
  journal shown;
  // Filled by the page handlers from SetUp and not emptied there; tests that loop over cases clear
  // it themselves.
  std::vector<std::string> shownAfter;
  fakepage* slots[pages::PAGE_COUNT] = {};
  pagestest::fakestack* below = nullptr;
  security* keypad = nullptr;
};

TEST_F(Keypad, ShippedMetricsLayout) {
  keypad->Start(security::NORM);
  EXPECT_TRUE(keypad->IsVisible());
  // Four keys of 107, three gaps of 1 and two margins of 30 make 428 + 3 + 60 = 491. The height
  // adds the gap of 10 and the row of boxes: 491 + 10 + 107 = 608.
  EXPECT_EQ(keypad->GetKeypadWidth(), 491);
  EXPECT_EQ(keypad->GetKeypadHeight(), 608);
  // Turned a quarter: 608 wide, 491 high on the screen, centred.
  EXPECT_EQ(keypad->GetPanel(), (rect{208, 139, 608, 491}));
  rect one = keypad->GetKey(1)->GetRect();
  EXPECT_EQ(one.w, 107);
  EXPECT_EQ(one.h, 107);
  // The columns run down the turned screen, so a key two columns wide is long in h: two keys of
  // 107 and the gap of 1 between them make 215.
  EXPECT_EQ(keypad->GetKey(0)->GetRect().h, 2 * 107 + 1);   // two columns
  EXPECT_EQ(keypad->GetKey(12)->GetRect().w, 2 * 107 + 1);  // two rows
  EXPECT_EQ(keypad->GetKey(12)->GetOrientation(), uint32_t(ORIENT_MIRRORX));
  EXPECT_FALSE(keypad->GetTitle().IsVisible());

  // Keys, boxes and title lie inside the panel at the margins, pairwise
  // disjoint, and the background region is the panel without them.
  std::vector<rect> parts;
  for (uint32_t i = 0; i < security::KEY_COUNT; ++i) parts.push_back(keypad->GetKey(i)->GetRect());
  for (uint32_t k = 0; k < security::CODE_LENGTH; ++k) parts.push_back(keypad->GetBox(k)->GetRect());
  // Bounds grows to the box around the parts, while area adds up their pixels for the last check.
  // The pairwise loop starts at i + 1 so that each pair is tested once.
  rect bounds = parts[0];
  int64_t area = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    rect::Unite(bounds, parts[i]);
    area += int64_t{parts[i].w} * parts[i].h;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      // The intersection is taken on a copy, so parts[i] keeps its value for the pairs that
      // follow.
      rect both = parts[i];
      EXPECT_FALSE(rect::Intersect(both, parts[j])) << i << " " << j;
    }
  }
  const rect panel = keypad->GetPanel();
  // A margin of 30 on each side takes 60 off both the width and the height. A part that stuck out,
  // or a margin left too wide, would change this box.
  EXPECT_EQ(bounds, (rect{panel.x + 30, panel.y + 30, panel.w - 60, panel.h - 60}));
  rgn expected;
  expected.Set(panel);
  for (const rect& r : parts) expected.SubtractRect(r);
  // Two regions can cover the same pixels with different lists of rects, so they are not compared
  // directly. They are equal when neither has anything left after the other is subtracted, hence
  // the two subtractions.
  rgn diff = keypad->GetBackground().GetRegion();
  diff.SubtractRgn(expected);
  EXPECT_TRUE(diff.IsEmpty());
  expected.SubtractRgn(keypad->GetBackground().GetRegion());
  EXPECT_TRUE(expected.IsEmpty());
  // Parts and background together cover the panel exactly once.
  const rgn& fill = keypad->GetBackground().GetRegion();
  // The sum must come to 608 * 491 = 298528. An overlap would make it larger and a hole smaller.
  for (uint32_t i = 0; i < fill.GetCount(); ++i) area += int64_t{fill.GetRects()[i].w} * fill.GetRects()[i].h;
  EXPECT_EQ(area, int64_t{panel.w} * panel.h);
  // The digit boxes sit G = 10 beyond the key block's top row (logical up is
  // physical +x under the mirror).
  EXPECT_EQ(keypad->GetBox(0)->GetRect().x, keypad->GetKey(7)->GetRect().x + 107 + 10);
  EXPECT_EQ(keypad->GetBox(0)->GetRect().w, 107);
}

TEST_F(Keypad, TitleRowInTheOverrideStep) {
  // The override step is started directly here, without a master passcode being typed first.
  keypad->Start(security::NORM | security::OVERRIDE);
  // The title row adds its own 71 and another gap of 10 to the 608 of the plain keypad.
  EXPECT_EQ(keypad->GetKeypadHeight(), 689);
  EXPECT_TRUE(keypad->GetTitle().IsVisible());
  EXPECT_EQ(keypad->GetTitle().GetRect().w, 71);
  EXPECT_EQ(std::wstring(keypad->GetTitle().GetText().GetText()), std::wstring(secureuser::GetChallenge().GetText()));
}

TEST(KeypadLayout, SizesPerScreen) {
  using in = security::layoutinput;
  using out = security::layoutsizes;
  struct {
    const char* name;
    in input;
    out want;
  } cases[] = {
      // g, H, W, Dv, Dh, Fv, Fh, T, dv, dh -> Kw, Kh, B, G, Ti, Mv, Mh
      {"shipped", {1, 1024, 768, 123, 123, 50, 50, 29, 16, 16}, {107, 107, 107, 10, 71, 30, 30}},
      {"small: gap, title, box", {1, 320, 240, 123, 123, 50, 50, 29, 16, 16}, {52, 53, 44, 1, 29, 15, 14}},
      {"tiny: every step", {1, 100, 100, 123, 123, 50, 50, 29, 16, 16}, {29, 29, 16, 1, 29, 1, 1}},
      {"narrow: horizontal governs", {1, 1024, 300, 123, 123, 50, 50, 29, 16, 16}, {64, 64, 64, 6, 42, 18, 18}},
      {"nothing can shrink", {3, 50, 50, 24, 24, 33, 33, 33, 33, 33}, {33, 33, 33, 3, 33, 3, 3}},
  };
  // In the small case the heights fill the screen exactly: margins 30, keys 4 * 53, their gaps 3,
  // box 44, title 29 and two gaps of 1 make 320. In the tiny case the keys stop at 29, and 4 * 29
  // + 3 + 2 = 121 is wider than the 100 available: sizes have a floor, even when the result no
  // longer fits.
  for (const auto& c : cases) {
    out s = security::ComputeSizes(c.input);
    // Comparing whole vectors makes a failure print the seven sizes together, which shows which
    // shrinking step went wrong.
    EXPECT_EQ((std::vector<int32_t>{s.iKeyW, s.iKeyH, s.iBox, s.iGapV, s.iTitle, s.iMarginV, s.iMarginH}),
              (std::vector<int32_t>{c.want.iKeyW, c.want.iKeyH, c.want.iBox, c.want.iGapV, c.want.iTitle,
                                    c.want.iMarginV, c.want.iMarginH}))
        << c.name;
  }
}

TEST_F(Keypad, TypingCountsFourCharactersAndClearEmpties) {
  keypad->Start(security::NORM);
  // The point takes up a place like a digit, so these are four characters and the code is full.
  Type(L"12.4");
  EXPECT_EQ(keypad->GetCodeLength(), 4u);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(keypad->GetDot(k)->IsVisible()) << k;
  Type(L"9");  // a fifth is ignored
  EXPECT_EQ(keypad->GetCodeLength(), 4u);
  Type(L"C");
  EXPECT_EQ(keypad->GetCodeLength(), 0u);
  EXPECT_TRUE(keypad->IsVisible());
  for (uint32_t k = 0; k < 4; ++k) EXPECT_FALSE(keypad->GetDot(k)->IsVisible()) << k;
  Type(L".");
  EXPECT_EQ(keypad->GetCodeLength(), 1u);
}

TEST_F(Keypad, ModesTriedInOrder) {
  // Level 1 also takes the lock code, so the sleep and login operations both
  // accept it.
  ASSERT_TRUE(secureuser::Login(kLevel6, SECGESTURE_NORMAL, false));
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).SetPasscode(kLock));
  struct {
    uint32_t mode;
    const wchar_t* code;
    int page;  // -1: none
    const wchar_t* event;
  } cases[] = {
      {security::SIMPLE | security::SLEEP, kLock, int(pages::PAGE_OFF), L"sleep|as lock"},
      {security::WAKE, kLock, int(pages::PAGE_MAIN), L"wake|as lock"},
      {security::NORM, kLevel6, int(pages::PAGE_MENU), L"login|as level6"},
      {security::SIMPLE, kLock, int(pages::PAGE_MENU), L"login|as level1"},
      // Again with the gesture of the last login (simple).
      {security::RELOG, kLock, -1, L"relogin|as level1"},
  };
  // The cases build on each other and must stay in this order, as the last one repeats the login
  // made just before it.
  for (const auto& c : cases) {
    // Starting the log afresh empties the queue, so each case sees just two events: the keypad
    // opening and the outcome.
    datalog::Init();
    shownAfter.clear();
    notices.Clear();
    keypad->Start(c.mode);
    Enter(c.code);
    EXPECT_FALSE(keypad->IsVisible()) << c.mode;
    EXPECT_EQ(keypad->GetMode(), 0u);
    EXPECT_EQ(notices.Count(MSG_LOGIN_OK, keypad), 1) << c.mode;
    // The page is shown after MSG_LOGIN_OK went out.
    EXPECT_EQ(shownAfter, c.page < 0 ? std::vector<std::string>{} : std::vector<std::string>{std::to_string(c.page) + "@1"})
        << c.mode;
    std::vector<std::wstring> events = Events();
    // This has to be fatal, because the next line reads the second entry.
    ASSERT_EQ(events.size(), 2u) << c.mode;
    EXPECT_EQ(events[1], c.event) << c.mode;
  }
}

TEST_F(Keypad, StartLogsTheModeWords) {
  keypad->Start(security::SIMPLE | security::SLEEP);
  // The flags are joined into one number, so the order they are written in here is lost. The log
  // names them in its own fixed order. This call also shows that Start may be used while the
  // keypad is already open.
  keypad->Start(security::OVERRIDE | security::NORM | security::RELOG | security::WAKE);
  keypad->Start(0);  // nothing
  EXPECT_EQ(Events(), (std::vector<std::wstring>{L"keypad|SIMPLE SLEEP ", L"keypad|OVERRIDE NORM WAKE RELOG "}));
}

TEST_F(Keypad, FailureLocksForThreeSecondsThenCloses) {
  keypad->Start(security::NORM);
  Enter(L"");  // no level stores an empty passcode
  EXPECT_TRUE(keypad->IsLocked());
  EXPECT_TRUE(keypad->IsVisible());
  // State 2 is the alert look, the same one that SetAlert(1) gives; state 0 is the normal one.
  EXPECT_EQ(keypad->GetKey(5)->GetState(), 2u);
  EXPECT_EQ(Events().back(), L"loginfail|");
  // Clicks are ignored and presses swallowed, also outside the panel.
  Type(L"1");
  EXPECT_EQ(keypad->GetCodeLength(), 0u);
  // The panel starts at x = 208, so this touch lands well outside it. On an unlocked keypad such a
  // press would close it and reach the control below.
  h.Tap(5, 5);
  EXPECT_FALSE(BelowPressed());
  EXPECT_TRUE(keypad->IsVisible());
  h.Frame(300 - 3);  // the taps took three frames
  EXPECT_TRUE(keypad->IsLocked());
  EXPECT_EQ(notices.Count(MSG_LOGIN_CLOSED), 0);
  // The lock is still on after 300 frames, the three of the tap included, and the next one ends
  // it. Both sides of the limit are checked, so a lock one frame too short or too long fails.
  h.Frame(1);
  EXPECT_FALSE(keypad->IsLocked());
  EXPECT_FALSE(keypad->IsVisible());
  EXPECT_EQ(notices.Count(MSG_LOGIN_CLOSED, keypad), 1);
  EXPECT_TRUE(shownAfter.empty());
}

TEST_F(Keypad, WrongCodeByTouchFailsAndTheNextStartIsClean) {
  keypad->Start(security::NORM);
  // Four digits and Enter go through real touches, which covers the hit test that typing by
  // message skips.
  for (uint32_t i : {1u, 2u, 3u, 4u, security::KEY_ENTER}) TapKey(i);
  EXPECT_TRUE(keypad->IsLocked());
  EXPECT_EQ(keypad->GetBox(0)->GetRect().w, 107);
  h.Frame(300);
  EXPECT_FALSE(keypad->IsVisible());
  keypad->Start(security::NORM);
  // A new start must not inherit the alert look, the lock or the typed characters of the failed
  // attempt.
  EXPECT_FALSE(keypad->IsLocked());
  EXPECT_EQ(keypad->GetKey(5)->GetState(), 0u);
  EXPECT_EQ(keypad->GetCodeLength(), 0u);
}

TEST_F(Keypad, PressOutsideClosesAndReachesTheControlBelow) {
  keypad->Start(security::NORM);
  Type(L"58");
  h.Tap(5, 5);
  EXPECT_FALSE(keypad->IsVisible());
  EXPECT_EQ(keypad->GetMode(), 0u);
  EXPECT_EQ(keypad->GetCodeLength(), 0u);  // wiped
  EXPECT_EQ(notices.Count(MSG_LOGIN_CLOSED, keypad), 1);
  EXPECT_TRUE(BelowPressed());
  // A press inside the panel, off the keys, is claimed.
  keypad->Start(security::NORM);
  // The journal still holds the press from the first half, which would make BelowPressed true
  // whatever happens next.
  shown.clear();
  const rect p = keypad->GetPanel();
  // Five pixels from the edge is within the margin of 30, so the touch is on the panel but on no
  // key or box.
  h.Tap(p.x + 5, p.y + 5);
  EXPECT_FALSE(BelowPressed());
  EXPECT_TRUE(keypad->IsVisible());
  // Hide closes without a notice.
  notices.Clear();
  keypad->Hide();
  EXPECT_FALSE(keypad->IsVisible());
  EXPECT_EQ(notices.Count(MSG_LOGIN_CLOSED), 0);
}

TEST_F(Keypad, MasterPasscodeLeadsToTheChallenge) {
  // The successful case has to come first. The notices are not cleared between cases, and the "@1"
  // expected for the menu page counts them from the start of the test.
  struct {
    bool right;
    bool loggedIn;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    datalog::Init();
    shownAfter.clear();
    keypad->Start(security::NORM);
    Enter(kMaster);
    // The master passcode alone logs nobody in. It adds OVERRIDE to the running mode, keeps NORM
    // for the login that follows and empties the boxes for the answer.
    EXPECT_EQ(keypad->GetMode(), security::NORM | security::OVERRIDE);
    EXPECT_TRUE(keypad->GetTitle().IsVisible());
    EXPECT_EQ(keypad->GetCodeLength(), 0u);
    // The challenge is copied out before anything else is typed, since the answer must belong to
    // the one on display.
    std::wstring challenge = keypad->GetTitle().GetText().GetText();
    ASSERT_EQ(challenge.size(), 4u);
    // The wrong answer is "1", unless that happens to be the right one, in which case it is "2".
    // The failing case can therefore not succeed by chance.
    std::wstring answer = c.right ? Answer(challenge) : Answer(challenge) == L"1" ? L"2" : L"1";
    Enter(answer.c_str());
    std::vector<std::wstring> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], L"keypad|NORM ");
    EXPECT_EQ(events[1], L"keypad|OVERRIDE NORM ");
    if (c.loggedIn) {
      EXPECT_EQ(events[2], L"login|as ");  // the master level has no file name
      EXPECT_EQ(secureuser::GetCurrentLevel(), uint32_t(SECLEVEL_MASTER));
      EXPECT_EQ(shownAfter, (std::vector<std::string>{std::to_string(pages::PAGE_MENU) + "@1"}));
      EXPECT_FALSE(keypad->IsVisible());
    } else {
      EXPECT_EQ(events[2], L"loginfail|");
      EXPECT_TRUE(keypad->IsLocked());
      // The mode is dropped as soon as the answer fails, while the keypad is still up and locked.
      EXPECT_EQ(keypad->GetMode(), 0u);
      h.Frame(300);
    }
  }
}

TEST_F(Keypad, MasterPasscodeThatNoModeAcceptsFails) {
  // The master level does not take part in sleep: the code is emptied.
  keypad->Start(security::SLEEP);
  Enter(kMaster);
  EXPECT_TRUE(keypad->IsLocked());
  // With no mode that takes the master level, the override step is not entered, so no challenge
  // appears.
  EXPECT_FALSE(keypad->GetTitle().IsVisible());
  EXPECT_EQ(Events().back(), L"loginfail|");
}

TEST_F(Keypad, NoCodeIsLoggedOrShown) {
  testsupport::OpenTestLog();
  // Both streams are captured, so the check does not depend on which of them the log writes to.
  testsupport::StderrCapture err;
  testsupport::StdoutCapture out;
  // Three paths are run through: a plain login, a failed one, and the master passcode with its
  // challenge. Each may log something different.
  keypad->Start(security::NORM);
  Enter(kLevel1);
  keypad->Start(security::NORM);
  Enter(L"9999");
  h.Frame(300);
  keypad->Start(security::NORM);
  Enter(kMaster);
  std::wstring answer = Answer(keypad->GetTitle().GetText().GetText());
  Enter(answer.c_str());
  std::string log = err.Text() + out.Text();
  for (const wchar_t* code : {kLevel1, kMaster, L"9999", answer.c_str()}) {
    std::string narrow(code, code + wcslen(code));
    EXPECT_EQ(log.find(narrow), std::string::npos) << narrow;
  }
  for (uint32_t i = 0; i < datalog::GetQueueCount(); ++i) {
    widestr all;
    // The string value of the document root is the text of its elements joined together, so one
    // search covers the whole event. Attributes are not part of it.
    const_cast<xpathdoc*>(datalog::GetQueued(i, nullptr))->GetString("string(/)", all);
    std::wstring text = all.GetText();
    for (const wchar_t* code : {kLevel1, kMaster, L"9999"}) EXPECT_EQ(text.find(code), std::wstring::npos) << i;
  }
  // The boxes and the title show no typed character.
  for (uint32_t k = 0; k < security::CODE_LENGTH; ++k) EXPECT_TRUE(keypad->GetBox(k)->GetText().IsEmpty());
}

TEST_F(Keypad, SetAlertSwitchesLookAndKeys) {
  keypad->Start(security::NORM);
  keypad->SetAlert(1);
  EXPECT_EQ(keypad->GetKey(0)->GetState(), 2u);
  keypad->SetAlert(0);
  EXPECT_EQ(keypad->GetKey(0)->GetState(), 0u);
  // The alert look and the lock are separate: switching the look on and off leaves the keypad
  // usable.
  EXPECT_FALSE(keypad->IsLocked());
}

TEST(KeypadDeathTest, AlertSetAboveOneIsFatal) {
  testsupport::UseThreadSafeDeathTests();
  // The statement runs in a child process, so the log, the screen manager and the keypad made in
  // it do not touch this one. The pattern accepts any line number, so the test survives edits to
  // the source.
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        cmnctl::screenman sm(vScreenMetrics, 5);
        security keypad(&sm, nullptr);
        keypad.SetAlert(2);
      },
      ::testing::ExitedWithCode(255), "controls/security:[0-9]+ Assertion failure uSet<2");
}

TEST(KeypadImages, WithoutTheDotImageTheKeypadStillWorks) {
  testsupport::ControlHarness h;
  testsupport::SampleTower tower;
  ASSERT_TRUE(tower.LoadSecurity());
  vTextTable.SetBuiltin(vTextLanguages);
  std::string log;
  {
    // The captures last only for this block, which holds the image loading. The text is copied out
    // before they end.
    testsupport::OpenTestLog();
    testsupport::StderrCapture err;
    testsupport::StdoutCapture out;
    images::Init();
    images::EndDeferredReload();
    images::Reload(IMGCAT_BUILTIN);
    log = err.Text() + out.Text();
  }
  EXPECT_NE(log.find("pwdmask"), std::string::npos) << log;
  // An image that could not be loaded is still handed out, with a width of 0, so users of it need
  // no special case.
  EXPECT_EQ(images::GetImage(IMGCAT_BUILTIN, IMG_MENU_PWDMASK).GetWidth(), 0);
  cmnctl::screenman sm(vScreenMetrics, 5);
  security keypad(&sm, &h.Root());
  keypad.Start(security::NORM);
  // The panel has its usual width, so the layout does not depend on the size of the dot.
  EXPECT_EQ(keypad.GetKeypadWidth(), 491);
  EXPECT_EQ(keypad.GetDot(0)->GetBodyRect().w, 0);
  control::SendMessage(keypad.GetKey(5), MSGMODE_BUBBLE, keypad.GetKey(5), MSG_CLICK, 5, 0);
  EXPECT_EQ(keypad.GetCodeLength(), 1u);
  // The dot counts as visible although it has no area, so the typing logic runs the same with or
  // without the picture.
  EXPECT_TRUE(keypad.GetDot(0)->IsVisible());
  images::Shutdown();
}

}  // namespace
