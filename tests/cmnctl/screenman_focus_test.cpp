// Keypad choice, the focus hand-over, the command keys and the key messages
// of the screen manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/recorder.h"

namespace {

using cmnctl::keypad;
using cmnctl::keypadkind;
using cmnctl::screenman;
using testsupport::journal;
using testsupport::reccontrol;

// A keypad with a fixed depth, so that client rects follow by plain subtraction. It counts key
// refreshes and focus changes, which lets a test tell whether the manager called it and how often.
class fakekeypad : public keypad {
 public:
  fakekeypad(keypadkind kind, uint32_t places, int32_t extent = 100)
      : keypad(controlstack::FLAT, kind, places), m_iExtent(extent) {}
  int32_t MeasureFor(uint32_t, int32_t, uint8_t, keypadkind, uint32_t) override { return m_iExtent; }
  void RefreshKeys() override { ++m_iRefreshes; }
  void OnFocusChanged() override { ++m_iFocusChanges; }
  int32_t m_iExtent;
  int m_iRefreshes = 0;
  int m_iFocusChanges = 0;
};

// A keypad that reports scripted hit and miss weights.
class scriptedkeypad : public fakekeypad {
 public:
  scriptedkeypad(keypadkind offered, uint32_t hits, uint32_t misses)
      : fakekeypad(offered, 2), m_uHits(hits), m_uMisses(misses) {}
  // Kind and count go in as the request and come back as what this keypad offers, with the count
  // capped at the two places given to the base class. The scripted weights ignore the request.
  void ScoreRequest(keypadkind* kind, uint32_t* count, uint32_t* hits, uint32_t* misses) override {
    *kind = GetKind();
    *count = std::min(*count, 2u);
    *hits = m_uHits;
    *misses = m_uMisses;
  }
  uint32_t m_uHits, m_uMisses;
};

// Bits both requested and offered add to the hits, and bits offered without being requested add to
// the misses, each with its own weight. The count of 5 comes back as 2, the places this keypad
// has.
TEST(KeypadChoiceTest, BaseScoreWeighsOwnBits) {
  fakekeypad pad(0x1F000007, 2);
  keypadkind kind = 0x10000005;
  uint32_t count = 5, hits = 0, misses = 0;
  pad.ScoreRequest(&kind, &count, &hits, &misses);
  EXPECT_EQ(kind, 0x1F000007u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(hits, 10u + 1u + 6u);              // bits 0, 2 and 28
  EXPECT_EQ(misses, 26u + 2u + 2u + 1u + 2u);  // bits 1 and 24-27
}

// The rows pin down one rule. A keypad wins with a higher score than the best so far, which starts
// at 0 with no keypad chosen. On an equal score a later one takes over if it has misses and no
// hits. For request 4, kinds 1 and 2 both score 0 with misses, so the second wins. An empty
// request chooses nothing.
TEST(KeypadChoiceTest, TableOfRequestsAndOffers) {
  struct offer {
    keypadkind kind;
    uint32_t places;
  };
  struct row {
    const char* what;
    std::vector<offer> keypads;
    keypadkind kind;
    uint32_t count;
    int chosen;  // index into keypads, -1 none
  };
  const row rows[] = {
      {"one keypad, a request", {{5, 2}}, 5, 0, 0},
      {"one keypad, a key only", {{5, 2}}, 0, 1, 0},
      {"one keypad without places, a key only", {{5, 0}}, 0, 1, 0},
      {"nothing asked", {{5, 2}}, 0, 0, -1},
      {"no keypads", {}, 5, 0, -1},
      {"higher score wins", {{1, 0}, {5, 0}}, 5, 0, 1},
      {"key places count", {{1, 0}, {1, 2}}, 1, 2, 1},
      {"places cap the count", {{1, 1}, {1, 3}}, 1, 3, 1},
      {"equal score, later hits: first stays", {{3, 0}, {1, 0}}, 1, 0, 0},
      {"equal zero score, later misses: later wins", {{1, 0}, {2, 0}}, 4, 0, 1},
      // Bit 29 weighs 5 for the manager and 0 for the keypad.
      {"equal score, later no hits and misses: later wins", {{0x20000000, 0}, {0x20000001, 0}}, 0x20000000, 0, 1},
      {"equal score, later no hits nor misses: first stays", {{0x20000001, 0}, {0x20000000, 0}}, 0x20000000, 0, 0},
      {"bit 31 alone: the last keypad with misses", {{5, 2}, {1, 2}, {0x80000000, 2}}, 0x80000000, 0, 1},
      {"bit 31 alone, no keypad misses", {{0x80000000, 2}}, 0x80000000, 0, -1},
  };
  for (const row& r : rows) {
    screenman man(vScreenMetrics, 0);
    // The manager is handed plain pointers, so each pad lives in its own allocation and keeps its
    // address as the vector grows. Being declared after the manager, the pads are destroyed while
    // it still exists.
    std::vector<std::unique_ptr<fakekeypad>> pads;
    cmnctl::panel plain(controlstack::FLAT);
    man.AddPanel(&plain, EDGE_TOP, 0);  // not a keypad: skipped
    for (const offer& o : r.keypads) {
      pads.emplace_back(new fakekeypad(o.kind, o.places));
      // Pads are docked in table order, because ties are settled by that order.
      man.AddKeypad(pads.back().get(), EDGE_BOTTOM, 0);
    }
    keypad* chosen = man.ChooseKeypad(r.kind, r.count);
    EXPECT_EQ(chosen, r.chosen < 0 ? nullptr : pads[static_cast<size_t>(r.chosen)].get()) << r.what;
  }
}

TEST(KeypadChoiceTest, TieRuleWithScriptedWeights) {
  // A bit-31 request scores 0 everywhere; the keypad reporting 0 hits and
  // 11 misses (as the numeric keypad does) wins from any position.
  screenman man(vScreenMetrics, 0);
  // The first pad has no misses and cannot win a tie at 0. The second has misses without hits and
  // takes it. The third has hits, so the tie leaves the second in place.
  scriptedkeypad a(1, 0, 0), b(1, 0, 11), c(1, 3, 0);
  man.AddKeypad(&a, EDGE_BOTTOM, 0);
  man.AddKeypad(&b, EDGE_BOTTOM, 0);
  man.AddKeypad(&c, EDGE_BOTTOM, 0);
  EXPECT_EQ(man.ChooseKeypad(0x80000000, 0), &b);
}

TEST(KeypadChoiceTest, OnlyTheChosenKeypadIsShown) {
  screenman man(vScreenMetrics, 0);
  // Both kinds share bit 0, so a request of 1 ties them and the first docked stays. Bit 13 belongs
  // to the second alone, and the different extents show in the client height which one is laid
  // out: 768 - 100 or 768 - 200.
  fakekeypad digits(1, 0, 100), colon(0x2001, 2, 200);
  man.AddKeypad(&digits, EDGE_BOTTOM, 0);
  man.AddKeypad(&colon, EDGE_BOTTOM, 0);
  EXPECT_FALSE(digits.IsVisible());
  EXPECT_FALSE(colon.IsVisible());
  control field(nullptr, 1);
  man.SetKeypadRequest(1);  // no focus: nothing
  EXPECT_EQ(man.GetRequestKind(), 0u);
  man.SetFocus(&field);
  man.SetKeypadRequest(1);
  EXPECT_EQ(man.GetChosenKeypad(), &digits);
  EXPECT_TRUE(digits.IsVisible());
  EXPECT_FALSE(colon.IsVisible());
  rect r;
  man.GetClientRect(&r);
  EXPECT_EQ(r.h, 668);
  // The mode bits are added to the field's request, making it 0x2001, which the second keypad
  // matches better.
  man.SetKeypadMode(0x2000);
  EXPECT_EQ(man.GetChosenKeypad(), &colon);
  EXPECT_FALSE(digits.IsVisible());
  EXPECT_TRUE(colon.IsVisible());
  man.GetClientRect(&r);
  EXPECT_EQ(r.h, 568);
  man.SetKeypadMode(0);
  man.ReleaseFocus(&field);
  EXPECT_EQ(man.GetChosenKeypad(), nullptr);
  EXPECT_FALSE(colon.IsVisible());
  man.GetClientRect(&r);
  EXPECT_EQ(r.h, 768);
}

// Edits that record what they receive and may act from a handler.
struct editfixture : ::testing::Test {
  // Declaration order matters here: the manager comes first and is destroyed last, after the
  // keypad docked in it, and the journal and the page outlive the controls that point to them.
  screenman man{vScreenMetrics, 5};
  journal log;
  controlstack page{nullptr, controlstack::FLAT, rect{0, 0, 1024, 768}};
  reccontrol first{&log, "first", &page, 1};
  reccontrol second{&log, "second", &page, 1};
  fakekeypad pad{0x20E5, 2, 432};

  void SetUp() override { man.AddKeypad(&pad, EDGE_BOTTOM, 1); }
  // first asks for kind 5 and adds a key when it gets the focus.
  void AsksForDigits(reccontrol& e, uint32_t code) {
    e.m_fnMessage = [this, &e, code] {
      // The notice must already be recorded when the hook runs, since its last entry is taken as
      // the message being handled. Other messages are ignored, so a later click or key does not
      // add the key again.
      if (e.m_aNotices.back().m_iCode != MSG_FOCUS_IN) return;
      man.SetKeypadRequest(5);
      // A null target ties the key to whichever field has the focus.
      man.AddKey(nullptr, code, 300, 1);
    };
  }
};

TEST_F(editfixture, FocusOutBeforeFocusIn) {
  AsksForDigits(first, 1);
  AsksForDigits(second, 2);
  man.SetFocus(&first);
  EXPECT_EQ(man.GetFocus(), &first);
  EXPECT_EQ(man.GetRequestKind(), 5u);
  EXPECT_TRUE(pad.IsVisible());
  ASSERT_EQ(man.GetKeyCount(), 1u);
  EXPECT_EQ(man.GetKey(0)->uCode, 1u);
  EXPECT_EQ(pad.m_iFocusChanges, 1);
  log.Clear();
  man.SetFocus(&second);
  // 67 is the focus-out message and 66 the focus-in. The old field must hear first, so that its
  // keys are gone before the new field adds its own.
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"first msg 67", "second msg 66"}));
  // The first edit's key went with its focus.
  ASSERT_EQ(man.GetKeyCount(), 1u);
  EXPECT_EQ(man.GetKey(0)->uCode, 2u);
  EXPECT_EQ(pad.m_iFocusChanges, 2);
  // Focus messages come direct, without a sender.
  const testsupport::notice& in = second.m_aNotices.back();
  EXPECT_EQ(in.m_pSource, nullptr);
  EXPECT_EQ(in.m_uA, 0u);
  // The same field again changes nothing.
  log.Clear();
  man.SetFocus(&second);
  EXPECT_TRUE(log.m_asLines.empty());
  EXPECT_EQ(pad.m_iFocusChanges, 2);
}

TEST_F(editfixture, LosingFieldMayGiveTheFocusAway) {
  // first, losing the focus, gives it to second: second keeps it and the
  // outer call only chooses and lays out.
  AsksForDigits(second, 2);
  reccontrol third(&log, "third", &page, 1);
  first.m_fnMessage = [&] {
    if (first.m_aNotices.back().m_iCode == MSG_FOCUS_OUT) man.SetFocus(&second);
  };
  man.SetFocus(&first);
  log.Clear();
  man.SetFocus(&third);
  // The inner call completes the whole hand-over to second. After its handler returns, the outer
  // call must notice that the focus was taken and leave third alone. The losing field is told
  // once, although two calls were replacing it.
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"first msg 67", "second msg 66"}));
  EXPECT_EQ(man.GetFocus(), &second);
  EXPECT_EQ(man.GetRequestKind(), 5u);
  EXPECT_TRUE(pad.IsVisible());
  EXPECT_EQ(man.GetKeyCount(), 1u);
  EXPECT_TRUE(third.m_aNotices.empty());
}

TEST_F(editfixture, DisabledFieldHandsTheFocusBack) {
  first.m_fnMessage = [&] {
    if (first.m_aNotices.back().m_iCode == MSG_FOCUS_IN) man.ReleaseFocus(&first);
  };
  AsksForDigits(second, 2);
  man.SetFocus(&second);
  log.Clear();
  man.SetFocus(&first);
  // The release runs inside the focus-in handler, so the focus-out reaches the field before
  // SetFocus returns. The call must then not go on as if the field still had the focus: no
  // request, key or keypad may remain.
  EXPECT_EQ(log.m_asLines, (std::vector<std::string>{"second msg 67", "first msg 66", "first msg 67"}));
  EXPECT_EQ(man.GetFocus(), nullptr);
  EXPECT_EQ(man.GetKeyCount(), 0u);
  EXPECT_EQ(man.GetChosenKeypad(), nullptr);
  EXPECT_FALSE(pad.IsVisible());
}

TEST_F(editfixture, ReleaseFocusWalksTheParentChain) {
  controlstack group(&page, controlstack::FLAT, rect{0, 0, 100, 100});
  reccontrol inner(&log, "inner", &group, 1);
  AsksForDigits(inner, 1);
  man.SetFocus(&inner);
  man.ReleaseFocus(&first);  // not an ancestor
  EXPECT_EQ(man.GetFocus(), &inner);
  // Releasing any ancestor of the focused field drops the focus. Here page is reached from inner
  // through group, whereas first is a mere sibling of group.
  man.ReleaseFocus(&page);
  EXPECT_EQ(man.GetFocus(), nullptr);
  EXPECT_EQ(inner.m_aNotices.back().m_iCode, MSG_FOCUS_OUT);
  EXPECT_EQ(man.GetRequestKind(), 0u);
  EXPECT_EQ(man.GetShownRequest(), 0u);
  EXPECT_FALSE(pad.IsVisible());
}

TEST_F(editfixture, CommandKeys) {
  AsksForDigits(first, 1);
  man.SetFocus(&first);
  reccontrol owner(&log, "owner", &page, 1);
  // Replacing a key of the same target and code; other targets stay.
  man.AddKey(&owner, 5, 310, 1);
  man.AddKey(&owner, 6, 311, 0);
  // The replaced key is not updated in place: the old one goes and the new one is added at the
  // end, so code 6 moves up to index 1 and code 5 ends at index 2.
  man.AddKey(&owner, 5, 312, 1);
  ASSERT_EQ(man.GetKeyCount(), 3u);
  EXPECT_EQ(man.GetKey(0)->pTarget, nullptr);
  EXPECT_EQ(man.GetKey(1)->uCode, 6u);
  EXPECT_EQ(man.GetKey(2)->uText, 312u);
  EXPECT_EQ(man.GetKey(3), nullptr);

  // Presses go to the target, or to the focused field for a null target.
  man.PressKey(2);
  ASSERT_FALSE(owner.m_aNotices.empty());
  EXPECT_EQ(owner.m_aNotices.back().m_iCode, MSG_CLICK);
  EXPECT_EQ(owner.m_aNotices.back().m_uA, 5u);
  man.PressKey(0);
  EXPECT_EQ(first.m_aNotices.back().m_iCode, MSG_CLICK);
  EXPECT_EQ(first.m_aNotices.back().m_uA, 1u);
  log.Clear();
  // With three keys, index 3 is the first one out of range, and such presses send nothing.
  man.PressKey(3);
  man.PressKey(1000);
  EXPECT_TRUE(log.m_asLines.empty());

  // Text and enabled changes refresh the shown keypad's keys.
  const int refreshes = pad.m_iRefreshes;
  man.SetKeyText(&owner, 6, 320);
  EXPECT_EQ(man.GetKey(1)->uText, 320u);
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 1);
  man.SetKeyText(&owner, 6, 320);  // unchanged
  man.SetKeyEnabled(&owner, 99, 1);  // no such key
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 1);
  man.SetKeyEnabled(&owner, 6, 1);
  EXPECT_EQ(man.GetKey(1)->uEnabled, 1u);
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 2);

  // Code 0 removes every key of the target, here codes 5 and 6, and leaves the key with the null
  // target.
  man.RemoveKeys(&owner, 0);
  EXPECT_EQ(man.GetKeyCount(), 1u);
}

TEST_F(editfixture, ShownRequestRefreshesOnlyForRequestedBits) {
  AsksForDigits(first, 1);
  man.SetFocus(&first);
  const int refreshes = pad.m_iRefreshes;
  // A refresh depends on the bits that change. From 5 to 0x45 the change is 0x40, which shares
  // nothing with the requested 5. From 0x45 to 1 it is 0x44, which shares bit 2.
  man.UpdateShownRequest(5 | 0x40);  // bit 6 is not requested
  EXPECT_EQ(man.GetShownRequest(), 0x45u);
  EXPECT_EQ(pad.m_iRefreshes, refreshes);
  man.UpdateShownRequest(1);  // bit 2 is
  EXPECT_EQ(man.GetShownRequest(), 1u);
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 1);
  // Hidden keypads refresh at their next pass instead.
  man.SetKeypadMode(0);
  // The qualified call hides the control directly, bypassing the panel's own SetVisible, which
  // would go through the manager and start a layout pass.
  pad.control::SetVisible(0);
  man.UpdateShownRequest(5);
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 1);
  // This request runs the pass that shows the pad again and makes up for the refresh skipped while
  // it was hidden.
  man.SetKeypadRequest(5);
  EXPECT_TRUE(pad.IsVisible());
  EXPECT_EQ(pad.m_iRefreshes, refreshes + 2);
  man.ReleaseFocus(&first);
  man.UpdateShownRequest(1);  // no focus: nothing
  EXPECT_EQ(man.GetShownRequest(), 0u);
}

TEST_F(editfixture, KeysBubbleFromTheFocusedField) {
  reccontrol field(&log, "field", &page, 1);
  man.SendCharKey('7');  // no focus: nothing
  EXPECT_TRUE(log.m_asLines.empty());
  man.SetFocus(&field);
  testsupport::noticelog notices;
  man.SendCharKey('7');
  man.SendCommandKey(cmnctl::KEYCMD_BACKSPACE);
  ASSERT_EQ(notices.Count(MSG_KEY), 2);
  EXPECT_EQ(notices.Of(MSG_KEY)[0].m_iMode, MSGMODE_BUBBLE);
  EXPECT_EQ(notices.Of(MSG_KEY)[0].m_pSource, nullptr);
  // The first of the three notices is the focus-in. In the key notices uA tells a character (0)
  // from a command (1), and iB holds the character or the command code.
  ASSERT_EQ(field.m_aNotices.size(), 3u);
  EXPECT_EQ(field.m_aNotices[1].m_iCode, MSG_KEY);
  EXPECT_EQ(field.m_aNotices[1].m_uA, 0u);
  EXPECT_EQ(field.m_aNotices[1].m_iB, '7');
  EXPECT_EQ(field.m_aNotices[2].m_uA, 1u);
  EXPECT_EQ(field.m_aNotices[2].m_iB, 2);
}

}  // namespace
