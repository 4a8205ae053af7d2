/*
 * Tests the layered image button: which children it builds, how state and descriptor set their
 * visibility, alpha, place and image, and when touch notices reach its owner. A button is given
 * images by variant, a descriptor, a place and then a state; until the state is set it shows
 * nothing. Presses enter through the harness, hit the touch child or, without one, the main image,
 * and pass through the button to the owner control, whose recorded notices the tests read. The
 * button reads a descriptor through the pointer given to SetDesc, so the descriptor has to live as
 * long as the button uses it.
 */
#include "controls/flexibtn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/scalebtn.h"
#include "controls/scaleimg.h"
#include "gfx/pixelops.h"
#include "images.h"
#include "msgcodes.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/testimages.h"

namespace {

using testsupport::ControlHarness;
using testsupport::TestImages;

constexpr uint32_t kCat = TestImages::CATEGORY;
// Slots of the test images.
enum : uint32_t { MAIN0 = 1, MAIN1, MAIN2, TOUCH, OVERLAY, LAYER3, LAYER4, CLEAR };

// The owner of the buttons: records the notices that reach it and stops them.
struct owner {
  explicit owner(ControlHarness& h) : c(testsupport::NewControl(&j, "owner", &h.Root(), {0, 0, 1024, 768}, -10)) {
    c->m_uMsgResult = 1;
  }
  ~owner() { delete c; }
  std::vector<std::string> Notices() const {
    std::vector<std::string> out;
    for (const testsupport::notice& n : c->m_aNotices) {
      // The codes from MSG_CLICK to MSG_HOLD_END must stay consecutive and in the order of names,
      // since the name is picked by the distance from MSG_CLICK.
      if (n.m_iCode < MSG_CLICK || n.m_iCode > MSG_HOLD_END) continue;
      const char* names[] = {"CLICK", "HOLD", "HOLD_END"};
      out.push_back(std::string(names[n.m_iCode - MSG_CLICK]) + " " + std::to_string(n.m_uA) + " " +
                    std::to_string(n.m_iB));
    }
    return out;
  }
  // Declared before c because c gets its address; the destructor deletes c in its body, while the
  // journal still exists.
  testsupport::journal j;
  testsupport::reccontrol* c;
};

class FlexiBtn : public ::testing::Test {
 protected:
  FlexiBtn() : images(box) {
    // The three main variants differ in size, 40, 30 and 20, so a child's rectangle alone tells
    // which one it shows.
    images.Put(MAIN0, 40, 40, 0xFFC08040u);
    images.Put(MAIN1, 30, 30, 0xFF102030u);
    images.Put(MAIN2, 20, 20, 0xFF405060u);
    images.Put(TOUCH, 40, 40, 0xFF000000u);
    images.Put(OVERLAY, 8, 8, 0xFFFFFFFFu);
    images.Put(LAYER3, 10, 10, 0xFF00FF00u);
    images.Put(LAYER4, 12, 12, 0xFF0000FFu);
    images.Put(CLEAR, 40, 40, 0x00FFFFFFu);
  }
  // A pour-like button: hold mode 1, a separate touch image, at (500, 400).
  void SetUpPour(flexibtn& b, flexidesc& d) {
    d.m_uTouchSet = kCat;
    d.m_uTouchId = TOUCH;
    b.SetImage(0, kCat, MAIN0);
    b.SetImage(1, kCat, MAIN1);
    b.SetImage(2, kCat, MAIN2);
    b.SetDesc(&d);
    b.Place(500, 400, 0, 1.0f, 255, 4);
    b.SetState(0, 0);
  }

  testsupport::SandboxRoot box;
  TestImages images;
};

TEST_F(FlexiBtn, HoldEndsExactlyOnceWhenTheOwnerDeactivatesTheButton) {
  ControlHarness h;
  owner o(h);
  flexidesc d;
  flexibtn pour(o.c, 1, 300);
  SetUpPour(pour, d);
  h.Down(500, 400);
  h.Frame(2);
  // In hold mode 1 the press itself gives both notices, HOLD before CLICK, without waiting for the
  // lift.
  EXPECT_EQ(o.Notices(), (std::vector<std::string>{"HOLD 300 0", "CLICK 300 0"}));
  EXPECT_TRUE(pour.IsHoldActive());
  pour.SetState(1, 0);  // the owner switches to its pouring look
  // No frame has run since SetState, so the end was sent from inside it.
  EXPECT_EQ(o.Notices().size(), 3u);
  EXPECT_EQ(o.Notices().back(), "HOLD_END 300 0");
  EXPECT_FALSE(pour.IsHoldActive());
  h.Frame(5);
  h.Up();
  h.Frame(2);
  EXPECT_EQ(o.Notices().size(), 3u) << "the release is swallowed in state 1";

  // Back to an active state while the finger is still down: the release
  // after that ends nothing the owner was not told was ended.
  pour.SetState(0, 0);
  o.c->m_aNotices.clear();
  h.Down(500, 400);
  h.Frame(2);
  pour.SetState(1, 0);
  pour.SetState(0, 0);
  h.Up();
  h.Frame(2);
  // HOLD_END comes from the switch to state 1. Going back to state 0 does not revive the hold, so
  // the lift adds no fourth notice.
  EXPECT_EQ(o.Notices(), (std::vector<std::string>{"HOLD 300 0", "CLICK 300 0", "HOLD_END 300 0"}));

  // Left in state 0, the lift ends the hold.
  o.c->m_aNotices.clear();
  h.Down(500, 400);
  h.Frame(3);
  h.Up();
  h.Frame(2);
  EXPECT_EQ(o.Notices(), (std::vector<std::string>{"HOLD 300 0", "CLICK 300 0", "HOLD_END 300 0"}));
}

TEST_F(FlexiBtn, InactiveStatesSwallowTheTouchNotices) {
  ControlHarness h;
  owner o(h);
  flexibtn b(o.c, 2, 100);
  b.SetImage(0, kCat, MAIN0);
  b.SetImage(2, kCat, MAIN2);
  b.Place(300, 300, 0, 1.0f, 255, 4);
  testsupport::noticelog log;
  for (int32_t state : {4, 1, 5, 6}) {
    b.SetState(state, 0);
    h.Tap(300, 300);
  }
  EXPECT_TRUE(o.Notices().empty());
  // The touch child (here the main image) did see the taps.
  EXPECT_EQ(log.Count(MSG_CLICK, b.GetChild(FLEXILOCMAIN)), 4);
  b.SetState(0, 0);
  h.Tap(300, 300);
  EXPECT_EQ(o.Notices(), std::vector<std::string>{"CLICK 100 0"});
}

TEST_F(FlexiBtn, TouchImagePresenceRebuildsTheChildren) {
  ControlHarness h;
  owner o(h);
  flexibtn b(o.c, 1, 7);
  // Without a touch image the main child is itself the scalebtn that takes presses. With one, the
  // main child becomes a plain scaleimg and the separate touch child takes them.
  EXPECT_NE(dynamic_cast<scalebtn*>(b.GetChild(FLEXILOCMAIN)), nullptr);
  EXPECT_EQ(b.GetChild(FLEXILOCTOUCH), nullptr);
  flexidesc d;
  d.m_uTouchSet = kCat;
  d.m_uTouchId = CLEAR;  // the touch image is transparent, the main image opaque
  b.SetDesc(&d);
  scaleimg* main = b.GetChild(FLEXILOCMAIN);
  auto* touch = dynamic_cast<scalebtn*>(b.GetChild(FLEXILOCTOUCH));
  EXPECT_EQ(dynamic_cast<scalebtn*>(main), nullptr);
  ASSERT_NE(touch, nullptr);
  EXPECT_FALSE(touch->IsVisual());
  EXPECT_EQ(touch->GetImage(), &images::GetImage(kCat, CLEAR));
  b.SetImage(0, kCat, MAIN0);
  b.Place(200, 200, 0, 1.0f, 255, 4);
  b.SetState(0, 0);
  h.Down(200, 200);
  h.Frame(3);
  h.Up();
  h.Frame();
  EXPECT_TRUE(o.Notices().empty()) << "only the touch image's opaque pixels count";

  // Opaque touch image over a transparent main image: the press counts.
  d.m_uTouchId = TOUCH;
  b.SetDesc(&d);
  // The same pointer means the old child is still there, so main may still be used. After the
  // rebuild further down it may not, and the test fetches the child anew.
  EXPECT_EQ(b.GetChild(FLEXILOCMAIN), main) << "still a touch image: nothing rebuilt";
  b.SetImage(0, kCat, CLEAR);
  h.Down(200, 200);
  h.Frame(3);
  h.Up();
  h.Frame();
  EXPECT_EQ(o.Notices(), (std::vector<std::string>{"HOLD 7 0", "CLICK 7 0", "HOLD_END 7 0"}));

  // Rebuilt during a hold: the hold ends with the child that held it.
  o.c->m_aNotices.clear();
  h.Down(200, 200);
  h.Frame(3);
  // No descriptor means no touch image, so the touch child goes in mid-hold and HOLD_END has to be
  // sent now; the lift below then adds nothing. It also makes b let go of d, which is destroyed
  // before b.
  b.SetDesc(nullptr);
  h.Up();
  h.Frame();
  EXPECT_EQ(o.Notices(), (std::vector<std::string>{"HOLD 7 0", "CLICK 7 0", "HOLD_END 7 0"}));
  EXPECT_NE(dynamic_cast<scalebtn*>(b.GetChild(FLEXILOCMAIN)), nullptr);
  EXPECT_EQ(b.GetChild(FLEXILOCTOUCH), nullptr);
  EXPECT_TRUE(b.GetChild(FLEXILOCMAIN)->IsVisible());

  // Without touch handling there is never a touch child.
  flexibtn label(o.c, flexibtn::HOLD_NONE, 8);
  label.SetDesc(&d);
  EXPECT_EQ(label.GetChild(FLEXILOCTOUCH), nullptr);
  EXPECT_EQ(dynamic_cast<scalebtn*>(label.GetChild(FLEXILOCMAIN)), nullptr);
}

TEST_F(FlexiBtn, StatesSetChildVisibilityAndAlpha) {
  flexidesc d;
  d.m_uTouchSet = kCat;
  d.m_uTouchId = TOUCH;
  d.m_uOverlaySet = kCat;
  d.m_uOverlayId = OVERLAY;
  d.m_auLayerSet[0] = d.m_auLayerSet[1] = kCat;
  d.m_auLayerId[0] = LAYER3;
  d.m_auLayerId[1] = LAYER4;  // layer 5 has no image
  d.m_aState[2].m_aChild[FLEXILOCMAIN].m_uHidden = 1;
  d.m_aState[3].m_aChild[4].m_uHidden = 1;
  d.m_aState[3].m_aChild[FLEXILOCOVERLAY].m_uHidden = 1;
  flexibtn b(nullptr, 1, 1);
  b.SetImage(0, kCat, MAIN0);
  b.SetImage(2, kCat, MAIN2);  // variant 1 has no image
  b.SetDesc(&d);
  struct Case {
    int32_t state;
    uint8_t alpha;        // the button's
    const char* visible;  // children 0..5, '1' shown
    uint8_t mainAlpha, layerAlpha;
    uint32_t mainSlot;  // 0: hidden, not checked
  };
  // A child's alpha is its entry's alpha times the button's over 255: in state 6 the layers get
  // 128 x 128 / 255 = 64, while the main image gets 255 x 128 / 255 = 128. The strings run main,
  // touch, overlay, then layers 3 to 5; the overlay stays 0 because nothing has switched it on
  // yet.
  const Case cases[] = {
      {7, 255, "000000", 255, 255, MAIN0},  // the state after construction
      {0, 255, "110110", 255, 255, MAIN0}, {1, 255, "110110", 128, 128, MAIN0},
      {2, 255, "000110", 0, 255, 0},  // main hidden by its entry: the touch child goes with it
      {3, 255, "110100", 255, 255, MAIN0}, {4, 255, "110110", 255, 255, MAIN2},
      {5, 255, "110110", 128, 128, MAIN2}, {6, 128, "110110", 128, 64, MAIN2},
      {0, 128, "110110", 128, 128, MAIN0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    b.Place(0, 0, 0, 1.0f, c.alpha, 4);
    b.SetState(c.state, 0);
    std::string visible;
    for (uint32_t k = 0; k < FLEXILOC_COUNT; ++k) visible += b.GetChild(k)->IsVisible() ? '1' : '0';
    EXPECT_EQ(visible, c.visible);
    if (c.state == 7) continue;
    EXPECT_EQ(b.GetChild(3)->GetAlpha(), c.layerAlpha);
    if (!c.mainSlot) continue;
    EXPECT_EQ(b.GetChild(FLEXILOCMAIN)->GetAlpha(), c.mainAlpha);
    EXPECT_EQ(b.GetChild(FLEXILOCMAIN)->GetImage(), &images::GetImage(kCat, c.mainSlot));
  }
  // The overlay shows when this switch is on and the state's entry does not hide it. The switch
  // outlives a state change: state 3 hides the overlay, state 0 brings it back.
  b.SetOverlayShown(1);
  EXPECT_TRUE(b.GetChild(FLEXILOCOVERLAY)->IsVisible());
  EXPECT_EQ(b.GetChild(FLEXILOCOVERLAY)->GetRect(), (rect{-8, 0, 8, 8})) << "anchor 2: top right on the button";
  b.SetState(3, 0);
  EXPECT_FALSE(b.GetChild(FLEXILOCOVERLAY)->IsVisible());
  b.SetState(0, 0);
  EXPECT_TRUE(b.GetChild(FLEXILOCOVERLAY)->IsVisible());
  b.SetOverlayShown(0);
  EXPECT_FALSE(b.GetChild(FLEXILOCOVERLAY)->IsVisible());

  // A state showing a variant without an image hides the main image; the
  // image arriving shows it.
  d.m_aState[2].m_aChild[FLEXILOCMAIN].m_uHidden = 0;
  // The change to d takes effect without another SetDesc, since the button reads d through its
  // pointer.
  b.SetState(2, 1);
  EXPECT_FALSE(b.GetChild(FLEXILOCMAIN)->IsVisible());
  b.SetImage(1, kCat, MAIN1);
  EXPECT_TRUE(b.GetChild(FLEXILOCMAIN)->IsVisible());
  EXPECT_EQ(b.GetChild(FLEXILOCMAIN)->GetRect(), (rect{-15, -15, 30, 30}));
  b.SetImage(0, 0, 0);  // not the shown variant: nothing changes
  EXPECT_TRUE(b.GetChild(FLEXILOCMAIN)->IsVisible());
  b.SetImage(1, 0, 0);
  EXPECT_FALSE(b.GetChild(FLEXILOCMAIN)->IsVisible());
}

TEST_F(FlexiBtn, PlaceMovesOnlyWhatChanged) {
  flexidesc d;
  d.m_auLayerSet[0] = kCat;
  d.m_auLayerId[0] = LAYER3;
  // Starts with x, y, z, scale and alpha of layer 3 in state 0; x and y are relative to the button
  // and are scaled with it.
  d.m_aState[0].m_aChild[3] = {20, -11, 5, 0.5f, 200, 0, 0};
  flexibtn b(nullptr, 0, 1);
  b.SetImage(0, kCat, MAIN0);
  b.SetDesc(&d);
  b.Place(100, 50, 3, 1.0f, 255, 4);
  b.SetState(0, 0);
  // The button itself has no size; it is the point its children are placed around.
  EXPECT_EQ(b.GetRect(), (rect{100, 50, 0, 0}));
  EXPECT_EQ(b.GetZ(), 3);
  scaleimg* main = b.GetChild(FLEXILOCMAIN);
  scaleimg* layer = b.GetChild(3);
  EXPECT_EQ(main->GetRect(), (rect{-20, -20, 40, 40}));
  EXPECT_EQ(layer->GetRect(), (rect{20, -10, 5, 5}));  // -11 + 0.5 truncates to -10
  EXPECT_EQ(layer->GetZ(), 5);
  EXPECT_EQ(layer->GetAlpha(), 200);

  b.Place(100, 50, 3, 1.0f, 51, 4);  // alpha only
  EXPECT_EQ(main->GetRect(), (rect{-20, -20, 40, 40}));
  EXPECT_EQ(layer->GetRect(), (rect{20, -10, 5, 5}));
  EXPECT_EQ(main->GetAlpha(), 51);
  EXPECT_EQ(layer->GetAlpha(), 40);  // 200 x 51 / 255
  // A rectangle the button would not compute here, so the check below fails if Place touches the
  // layer for a change of anchor alone.
  layer->SetRect({1, 1, 1, 1});
  b.Place(100, 50, 3, 1.0f, 51, 0);  // anchor only: the main image alone moves
  EXPECT_EQ(main->GetRect(), (rect{0, 0, 40, 40}));
  EXPECT_EQ(layer->GetRect(), (rect{1, 1, 1, 1}));
  b.Place(10, 20, 0, 2.0f, 51, 0);  // scale: every child again
  EXPECT_EQ(b.GetRect(), (rect{10, 20, 0, 0}));
  EXPECT_EQ(main->GetRect(), (rect{0, 0, 80, 80}));
  EXPECT_EQ(layer->GetRect(), (rect{40, -21, 10, 10}));  // 2 x -11 + 0.5 truncates to -21
}

TEST_F(FlexiBtn, GreyAndTintedCanvases) {
  const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFF000000u, 0x80C86432u, 0x00000000u};
  // White gives (256 x 255 >> 9) + (255 >> 2) = 127 + 63 = 190, or 0xBE. Opaque black keeps only
  // the alpha part, 63, or 0x3F.
  const uint32_t grey[4] = {0xFFBEBEBEu, 0xFF3F3F3Fu, 0x805E5E5Eu, 0x00000000u};
  gfxdc& img = images.Put(20, 4, 1, [&](int32_t x, int32_t) { return pixels[x]; });
  gfxdc canvas;
  ASSERT_TRUE(flexibtn::BuildGrey(&canvas, img));
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(canvas.GetPixel(x, 0), grey[x]) << x;
  // Rows long enough for the vector steps, against the formula pixel by pixel.
  uint32_t seed = 24;
  // 37 is no multiple of 4, so each row also leaves pixels over after steps of four. The expected
  // value is computed from the pixels read back, so the order in which Put calls the lambda does
  // not matter.
  gfxdc& noise = images.Put(22, 37, 3, [&](int32_t, int32_t) { return seed = seed * 1664525u + 1013904223u; });
  ASSERT_TRUE(flexibtn::BuildGrey(&canvas, noise));
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 37; ++x) {
      const uint32_t p = noise.GetPixel(x, y), a = p >> 24;
      // The weights add up to 256, so the shift by 9 gives half the brightness, and a quarter of
      // alpha is added. For 0x80C86432: 15400 + 15000 + 1450 = 31850, >> 9 is 62, plus 32 is 94,
      // or 0x5E.
      const uint32_t g = ((77 * ((p >> 16) & 255) + 150 * ((p >> 8) & 255) + 29 * (p & 255)) >> 9) + (a >> 2);
      ASSERT_EQ(canvas.GetPixel(x, y), a << 24 | g << 16 | g << 8 | g) << x << ", " << y;
    }

  flexidesc d;
  d.m_aState[0].m_uVariant = flexistate::GRAY;
  d.m_aState[2].m_uVariant = flexistate::TINT;
  flexibtn b(nullptr, 0, 1);
  b.SetImage(0, kCat, 20);
  b.SetDesc(&d);
  b.SetState(0, 0);
  scaleimg* main = b.GetChild(FLEXILOCMAIN);
  ASSERT_EQ(main->GetImage(), &b.GetGrey());
  EXPECT_TRUE(main->IsVisible());
  EXPECT_EQ(b.GetGrey().GetPixel(2, 0), grey[2]);

  // A new variant 0 while grey is shown rebuilds the canvas from it.
  images.Put(21, 2, 2, 0xFF000000u);
  b.SetImage(0, kCat, 21);
  EXPECT_EQ(b.GetGrey().GetWidth(), 2);
  EXPECT_EQ(b.GetGrey().GetPixel(1, 1), 0xFF3F3F3Fu);
  EXPECT_EQ(main->GetRect().w, 2);
  // So does a reload of its set, once the library has the new pixels.
  images.Put(21, 3, 1, 0xFFFFFFFFu);
  // Still the old width: new pixels in the library do not reach the canvas until the reload notice
  // names the set.
  EXPECT_EQ(b.GetGrey().GetWidth(), 2);
  control::SendMessage(&b, MSGMODE_DIRECT, nullptr, MSG_IMAGES_RELOADED, kCat, 0);
  EXPECT_EQ(b.GetGrey().GetPixel(2, 0), 0xFFBEBEBEu);

  // Tinted: multiply by default, source-over keeping the image's alpha with the flag.
  b.SetImage(0, kCat, 20);
  b.SetTint(0xFF9BFF5Eu, 0);
  b.SetState(2, 0);
  ASSERT_EQ(main->GetImage(), &b.GetTint());
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(b.GetTint().GetPixel(x, 0), pixelops::Apply(pixelops::kModeOp[GFXMULTIPLY], 0xFF9BFF5Eu, pixels[x], 255));
  // Called while the tint is on show, so the canvas has to be rebuilt at once, with no state
  // change.
  b.SetTint(0x809BFF5Eu, 1);
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(b.GetTint().GetPixel(x, 0), pixelops::Apply(pixelops::kModeOp[GFXKEEPA], 0x809BFF5Eu, pixels[x], 255));
  b.UpdateTint();
  EXPECT_EQ(b.GetTint().GetWidth(), 4);
}

TEST(FlexiDesc, BuiltInDefault) {
  const flexidesc built;
  for (const flexidesc* p : {&flexidesc::Default(), &built}) {
    const flexidesc& d = *p;
    EXPECT_EQ(d.m_uTouchSet | d.m_uOverlaySet | d.m_auLayerSet[0] | d.m_auLayerSet[1] | d.m_auLayerSet[2], 0u);
    const uint32_t variants[FLEXISTATE_COUNT] = {0, 0, 1, 0, 2, 2, 2};
    for (uint32_t s = 0; s < FLEXISTATE_COUNT; ++s) {
      EXPECT_EQ(d.m_aState[s].m_uVariant, variants[s]);
      std::string alphas, anchors, z;
      for (const flexichild& c : d.m_aState[s].m_aChild) {
        // Anything but 128 or 255 becomes '?', which matches none of the expected strings.
        alphas += c.m_uAlpha == 128 ? 'h' : c.m_uAlpha == 255 ? 'f' : '?';
        anchors += std::to_string(c.m_uAnchor);
        z += std::to_string(c.m_iZ) + " ";
        EXPECT_EQ(c.m_fScale, 1.0f);
        EXPECT_FALSE(c.m_uHidden);
      }
      EXPECT_EQ(alphas, s == 1 || s == 5 ? "hffhhh" : s == 6 ? "fffhhh" : "ffffff") << s;
      // The main image's entry is left out, as that image takes its anchor from Place.
      EXPECT_EQ(anchors.substr(1), "42444");
      EXPECT_EQ(z, "0 0 10 -1 -2 -3 ");
    }
  }
}

// The SetImage call runs in a child process, which must end with exit code 255. Only variants
// below GRAY take an image; the grey and tinted ones are canvases the button builds from variant
// 0.
TEST_F(FlexiBtn, BadVariantIsFatal) {
  testsupport::OpenTestLog();
  flexibtn b(nullptr, 0, 1);
  EXPECT_EXIT(b.SetImage(flexistate::GRAY, kCat, MAIN0), testing::ExitedWithCode(255),
              "controls/flexibtn:[0-9]+ Assertion failure iVer<flexistate::GRAY");
}

}  // namespace
