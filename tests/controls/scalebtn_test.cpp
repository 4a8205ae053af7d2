/*
 * Checks scalebtn and scaleimg on small images with known pixels. The button tests send gestures
 * through the harness frame by frame and compare the notices the button sends; a recording control
 * underneath shows which presses the button let through. One button test calls OnInput directly to
 * check single pixels of a stretched image. The scaleimg tests cover how an anchor and an image
 * size give a rectangle, what ends the anchoring, which reload messages fetch the image again, and
 * the pixels that reach the screen.
 */
#include "controls/scalebtn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/scaleimg.h"
#include "images.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/testimages.h"

namespace {

using testsupport::ControlHarness;
using testsupport::noticelog;

// Images stored with TestImages::Put are fetched under this category, so SetImage(kCat, 1) finds
// what Put(1, ...) made.
constexpr uint32_t kCat = testsupport::TestImages::CATEGORY;

// The button notices a source sent, as "CLICK 0", "HOLD 0", "HOLD_END 0" (code, b), with a = id checked.
std::vector<std::string> ButtonNotices(const noticelog& log, const control* source, uint32_t id) {
  std::vector<std::string> out;
  for (const testsupport::notice& n : log.All()) {
    if (n.m_pSource != source) continue;
    // Codes other than these three leave the name null and are dropped, so the compared sequence
    // holds button notices only, in the order they were sent.
    const char* name = n.m_iCode == MSG_CLICK      ? "CLICK"
                       : n.m_iCode == MSG_HOLD     ? "HOLD"
                       : n.m_iCode == MSG_HOLD_END ? "HOLD_END"
                                                   : nullptr;
    if (!name) continue;
    EXPECT_EQ(n.m_uA, id);
    EXPECT_EQ(n.m_iMode, MSGMODE_BUBBLE);
    EXPECT_EQ(n.m_pTarget, source);
    out.push_back(std::string(name) + " " + std::to_string(n.m_iB));
  }
  return out;
}

// A gesture on a 40 x 40 button at (100, 100) through the real recogniser.
enum class gesture { TAP, PRESS, HOLD, SLIDE_OFF };

// The gestures start at (120, 120), the middle of a button that covers 100 to 139 both ways. PRESS
// returns with the finger still down, so the caller has to lift it before the next gesture.
void Perform(ControlHarness& h, gesture g) {
  switch (g) {
    case gesture::TAP:  // down for one frame
      h.Tap(120, 120);
      break;
    case gesture::PRESS:  // down for two frames, not lifted
      h.Down(120, 120);
      h.Frame(2);
      break;
    case gesture::HOLD:  // 300 ms, then lifted
      h.Hold(120, 120, 300);
      break;
    case gesture::SLIDE_OFF:  // held, moved off the rectangle, then lifted
      h.Down(120, 120);
      h.Frame(30);
      // x 200 is well to the right of the button. Lifting there still gives the same notices as
      // HOLD in modes 0, 1 and 2.
      h.Down(200, 120);
      h.Frame(3);
      h.Up();
      h.Frame(2);
      break;
  }
}

TEST(ScaleBtn, NoticeSequencesPerHoldMode) {
  struct Case {
    uint32_t mode;
    gesture g;
    std::vector<std::string> expected;
  };
  // The number after CLICK is 0 for a short tap and 1 for a click that comes with a longer press.
  // Mode 0 sends just the click. Mode 1 sends HOLD and CLICK 1 within two frames, while the finger
  // is still down, and HOLD_END once it is lifted. Mode 2 tells the two apart: a tap is a plain
  // click, a long press gives the hold sequence. Modes 3 and 7 send none of the three, though the
  // button still claims the press.
  const Case cases[] = {
      {0, gesture::TAP, {"CLICK 0"}},
      {0, gesture::PRESS, {}},
      {0, gesture::HOLD, {"CLICK 1"}},
      {0, gesture::SLIDE_OFF, {"CLICK 1"}},
      {1, gesture::TAP, {}},  // lifted before the first gesture step
      {1, gesture::PRESS, {"HOLD 0", "CLICK 1"}},
      {1, gesture::HOLD, {"HOLD 0", "CLICK 1", "HOLD_END 0"}},
      {1, gesture::SLIDE_OFF, {"HOLD 0", "CLICK 1", "HOLD_END 0"}},
      {2, gesture::TAP, {"CLICK 0"}},
      {2, gesture::PRESS, {}},
      {2, gesture::HOLD, {"HOLD 0", "CLICK 1", "HOLD_END 0"}},
      {2, gesture::SLIDE_OFF, {"HOLD 0", "CLICK 1", "HOLD_END 0"}},
      {3, gesture::TAP, {}},
      {3, gesture::HOLD, {}},
      {7, gesture::SLIDE_OFF, {}},
  };
  // One canvas serves all cases. It is declared outside the loop so that it outlives every button
  // that draws from it.
  gfxdc opaque;
  opaque.Create(40, 40);
  opaque.SetFillColorMode(0xFF204060u, GFXMOV);
  rect all{0, 0, 40, 40};
  opaque.FillRect(all);
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", gesture " + std::to_string(static_cast<int>(c.g)));
    // A new harness per case keeps touch state from leaking into the next one. It is declared
    // before the button, so the root control is still there when the button is destroyed.
    ControlHarness h;
    testsupport::journal j;
    // A catcher below: a press the button does not claim would reach it.
    testsupport::reccontrol* below = testsupport::NewControl(&j, "below", &h.Root(), {0, 0, 1024, 768}, -5);
    below->m_uAccept = 1;
    below->m_uWant = inputevent::WANT_TAP;
    scalebtn btn(&h.Root(), c.mode, 42, 1);
    btn.SetCanvas(&opaque);
    btn.SetRect({100, 100, 40, 40});
    noticelog log;
    Perform(h, c.g);
    EXPECT_EQ(ButtonNotices(log, &btn, 42), c.expected);
    EXPECT_TRUE(below->m_aEvents.empty()) << "the button claims every press on its opaque pixels";
    // A second gesture starts clean.
    h.Up();
    // PRESS left the finger down. These frames let notices caused by lifting it come out before
    // the log is cleared, so they don't count towards the second run.
    h.Frame(2);
    log.Clear();
    Perform(h, c.g);
    EXPECT_EQ(ButtonNotices(log, &btn, 42), c.expected);
    delete below;
  }
}

TEST(ScaleBtn, PressesCountOnlyOnOpaquePixels) {
  ControlHarness h;
  testsupport::journal j;
  testsupport::reccontrol* below = testsupport::NewControl(&j, "below", &h.Root(), {0, 0, 1024, 768}, -5);
  below->m_uAccept = 1;
  below->m_uWant = inputevent::WANT_TAP;
  // Left half alpha 223, right half 224.
  gfxdc img;
  img.Create(20, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x) img.PutPixel(x, y, (x < 10 ? 0xDF000000u : 0xE0000000u) | 0x00FFFFFFu);
  scalebtn btn(&h.Root(), scalebtn::HOLD_TAP, 5, 1);
  btn.SetCanvas(&img);
  btn.SetRect({300, 200, 20, 10});
  noticelog log;
  // This touch is at local x 4, where alpha 223 is one short of the hit level 224, so the press
  // goes on to the control below. The later one at local x 15 meets alpha 224 and is taken.
  h.Tap(304, 205);
  EXPECT_TRUE(ButtonNotices(log, &btn, 5).empty());
  ASSERT_EQ(below->m_aEvents.size(), 3u);
  EXPECT_EQ(below->m_aEvents[0].m_uType, inputevent::PRESS);
  EXPECT_EQ(below->m_aEvents[1].m_uType, inputevent::TAP);
  below->m_aEvents.clear();
  h.Tap(315, 205);
  EXPECT_EQ(ButtonNotices(log, &btn, 5), std::vector<std::string>{"CLICK 0"});
  EXPECT_TRUE(below->m_aEvents.empty());

  // Hidden, or without an image, it takes nothing.
  btn.SetVisible(0);
  h.Tap(315, 205);
  // The button is made visible again before its image is removed, so each of the two reasons is
  // tested alone.
  btn.SetVisible(1);
  btn.SetCanvas(nullptr);
  h.Tap(315, 205);
  // One tap reaches the lower control as three events, and the list was emptied before, so six
  // means that both taps passed through.
  EXPECT_EQ(below->m_aEvents.size(), 6u);
  delete below;
}

TEST(ScaleBtn, StretchedImageIsSampledAtTheMatchingPixel) {
  // Only pixel (3, 6) of a 10 x 10 image is opaque; the button is twice its size.
  gfxdc img;
  img.Create(10, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) img.PutPixel(x, y, x == 3 && y == 6 ? 0xFFFFFFFFu : 0);
  // No parent and no harness are needed, because the presses go straight to OnInput.
  scalebtn btn(nullptr, scalebtn::HOLD_TAP, 1, 1);
  btn.SetCanvas(&img);
  btn.SetRect({50, 60, 20, 20});
  struct Case {
    int32_t lx, ly;
    bool taken;
  };
  // Local x maps to (x + 1) / 2: image pixel 3 covers local 5 and 6.
  const Case cases[] = {{5, 11, true},  {6, 12, true},  {5, 12, true},  {6, 11, true},
                        {7, 12, false}, {4, 12, false}, {6, 13, false}, {6, 10, false}};
  // Rows map like columns: local y 11 and 12 give image row 6, while 10 gives 5 and 13 gives 7.
  // Each miss is off by one image pixel on a single axis, so a rounding error in either direction
  // shows up.
  for (const Case& c : cases) {
    inputevent ev = testsupport::Press(static_cast<float>(50 + c.lx), static_cast<float>(60 + c.ly));
    EXPECT_EQ(btn.OnInput(ev) != 0, c.taken) << c.lx << ", " << c.ly;
    if (c.taken) {
      EXPECT_EQ(ev.m_uWanted, inputevent::WANT_TAP | inputevent::WANT_DRAG);
    }
  }
}

TEST(ScaleImg, AnchoredPlacement) {
  testsupport::SandboxRoot box;
  testsupport::TestImages images(box);
  images.Put(1, 5, 3, 0xFF00FF00u);
  struct Case {
    uint32_t anchor;
    float scale;
    rect expected;
  };
  // Anchors 0 to 8 form a 3 x 3 grid: anchor % 3 picks left, middle or right and anchor / 3 picks
  // top, middle or bottom as the part of the image that sits on (10, 20). Halves are cut off:
  // anchor 4 with 5 x 3 gives 10 - 2 = 8 and 20 - 1 = 19. At scale 1.5 the size 7.5 x 4.5 becomes
  // 7 x 4, hence 10 - 3 = 7 and 20 - 2 = 18. Anchor 9 lies outside the grid and leaves the image
  // at the origin.
  const Case cases[] = {
      {0, 1.0f, {10, 20, 5, 3}}, {1, 1.0f, {8, 20, 5, 3}}, {2, 1.0f, {5, 20, 5, 3}},  {3, 1.0f, {10, 19, 5, 3}},
      {4, 1.0f, {8, 19, 5, 3}},  {5, 1.0f, {5, 19, 5, 3}}, {6, 1.0f, {10, 17, 5, 3}}, {7, 1.0f, {8, 17, 5, 3}},
      {8, 1.0f, {5, 17, 5, 3}},  {9, 1.0f, {0, 0, 5, 3}},  {4, 1.5f, {7, 18, 7, 4}},  {8, 0.0f, {10, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    scaleimg img(nullptr, 1);
    img.Place(c.anchor, 10, 20, c.scale);
    EXPECT_EQ(img.GetRect(), (rect{0, 0, 0, 0})) << "no image yet: only stored";
    img.SetImage(kCat, 1);
    EXPECT_EQ(img.GetRect(), c.expected);
    EXPECT_TRUE(img.IsAnchored());
  }

  // Explicit geometry ends the anchoring: a new image keeps the rectangle.
  images.Put(2, 8, 8, 0xFF00FF00u);
  scaleimg img(nullptr, 1);
  img.Place(4, 100, 100, 1.0f);
  img.SetImage(kCat, 1);
  img.SetRect({1, 2, 3, 4});
  EXPECT_FALSE(img.IsAnchored());
  img.SetImage(kCat, 2);
  EXPECT_EQ(img.GetRect(), (rect{1, 2, 3, 4}));
  // Replace has no effect on a rectangle that was set explicitly.
  img.Replace();
  EXPECT_EQ(img.GetRect(), (rect{1, 2, 3, 4}));
  // With an image already present, Place takes its 8 x 8 size again in place of the 3 x 4 set
  // above. Move then ends the anchoring but keeps that size.
  img.Place(4, 100, 100, 1.0f);
  img.Move(7, 7);
  EXPECT_FALSE(img.IsAnchored());
  EXPECT_EQ(img.GetRect(), (rect{7, 7, 8, 8}));
}

TEST(ScaleImg, ReloadMessageRefetchesOnlyItsOwnSet) {
  testsupport::SandboxRoot box;
  testsupport::TestImages images(box);
  images.Put(4, 10, 10, 0xFF0000FFu);
  scaleimg img(nullptr, 1);
  img.Place(0, 0, 0, 1.0f);
  img.SetImage(kCat, 4);
  gfxdc canvas;
  canvas.Create(3, 3);
  scaleimg shown(nullptr, 1);
  shown.SetCanvas(&canvas);

  images.Put(4, 20, 30, 0xFF0000FFu);  // the library reloads; the controls are not told yet
  // The rectangle was worked out from the old image size and stays as it was until the control
  // gets the message.
  EXPECT_EQ(img.GetRect(), (rect{0, 0, 10, 10}));
  // Inverting the low 15 bits gives a number that cannot equal kCat. The message still returns 1
  // as handled, but the rectangle must not change.
  EXPECT_EQ(control::SendMessage(&img, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, ~kCat & 0x7FFFu, 0), 1u);
  EXPECT_EQ(img.GetRect(), (rect{0, 0, 10, 10}));
  EXPECT_EQ(control::SendMessage(&img, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, kCat, 0), 1u);
  EXPECT_EQ(img.GetRect(), (rect{0, 0, 20, 30}));
  EXPECT_EQ(img.GetImage(), &images::GetImage(kCat, 4));

  // A control showing a canvas has no image set to fetch from, so it answers the message and keeps
  // its canvas. A code it does not handle returns 0.
  EXPECT_EQ(control::SendMessage(&shown, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, 0x7FFF, 0), 1u);
  EXPECT_EQ(shown.GetImage(), &canvas);
  EXPECT_EQ(control::SendMessage(&shown, MSGMODE_DIRECT, nullptr, MSG_CLICK, 0, 0), 0u);
}

TEST(ScaleImg, DrawsBlendedAndStretched) {
  ControlHarness h;
  // Four quarters of 2 x 2 pixels.
  const uint32_t quarters[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  gfxdc img;
  img.Create(4, 4);
  // Integer division groups the pixels in twos: (3, 0) gives index 0 * 2 + 1 = 1, the green
  // quarter at the top right.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) img.PutPixel(x, y, quarters[(y / 2) * 2 + x / 2]);
  scaleimg big(&h.Root(), 1);
  big.SetCanvas(&img);
  big.SetRect({10, 10, 40, 40});
  scaleimg half(&h.Root(), 1);
  half.SetCanvas(&img);
  half.SetRect({100, 10, 4, 4});
  half.SetAlpha(128);
  h.Frame();
  gfxdc& s = h.Shown();
  // Stretched: each quarter shows its source pixel away from the seams.
  auto near = [](uint32_t got, uint32_t want) {
    for (uint32_t shift : {0u, 8u, 16u})
      if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2)
        return false;
    return true;
  };
  // The image is enlarged ten times and covers 10 to 49, with seams near 30. Positions 11 and 48
  // lie close to the outer corners, far from any mixing of neighbouring colours.
  EXPECT_TRUE(near(s.GetPixel(11, 11), quarters[0]));
  EXPECT_TRUE(near(s.GetPixel(48, 11), quarters[1]));
  EXPECT_TRUE(near(s.GetPixel(11, 48), quarters[2]));
  EXPECT_TRUE(near(s.GetPixel(48, 48), quarters[3]));
  // 1:1 at alpha 128 over black: about half of each channel.
  EXPECT_TRUE(near(s.GetPixel(100, 10), 0x800000u));
  // White at alpha 128 over black gives 255 * 128 / 255 = 128, or 0x80, per channel. The image
  // covers columns 100 to 103, so column 104 must still be black.
  EXPECT_TRUE(near(s.GetPixel(103, 13), 0x808080u));
  EXPECT_TRUE(near(s.GetPixel(104, 13), 0u));
}

}  // namespace
