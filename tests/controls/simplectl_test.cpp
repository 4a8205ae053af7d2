// The simple application controls, run headless through the control harness.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/borderrect.h"
#include "controls/clicknet.h"
#include "controls/cursor.h"
#include "controls/fillrgn.h"
#include "controls/vframe.h"
#include "linux/linuxtouch.h"
#include "msgcodes.h"
#include "support/ctlharness.h"
#include "support/sandbox.h"
#include "support/touchfeed.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;
using testsupport::journal;
using testsupport::noticelog;
using testsupport::reccontrol;

// ---- vframe ----

// The edge alpha as runs: leading 255 bytes, then the partial bytes, then 0.
struct alpharun {
  // A row of the edge: full counts the opaque pixels, and partial holds the alpha of the one or
  // two after them. When a row lists one value, the second is zero-initialised, which reads as
  // transparent.
  int full;
  int partial[2];
};
// Row i belongs to the pixel at 28 + i along the edge, so 67 rows reach from 28 to 94, the last
// pixel of the 95-pixel corner.
const alpharun kRuns[67] = {
    {29, {181}},    {28, {181, 9}},  {27, {191, 17}}, {26, {191, 17}}, {25, {212, 23}}, {24, {221, 28}},
    {23, {242, 59}}, {22, {251, 90}}, {22, {122, 1}},  {21, {150, 4}},  {20, {205, 10}}, {19, {244, 55}},
    {18, {252, 97}}, {18, {147, 1}},  {17, {214, 12}}, {16, {246, 61}}, {16, {130}},     {15, {214, 12}},
    {14, {251, 70}}, {14, {147, 1}},  {13, {230, 18}}, {13, {116}},     {12, {205, 9}},  {11, {252, 62}},
    {11, {182, 2}},  {10, {249, 51}}, {10, {167, 1}},  {9, {249, 47}},  {9, {154, 1}},   {8, {248, 38}},
    {8, {172, 1}},   {7, {253, 61}},  {7, {197, 4}},   {7, {101}},      {6, {238, 24}},  {6, {148}},
    {5, {251, 43}},  {5, {205, 3}},   {5, {122}},      {4, {246, 32}},  {4, {186, 1}},   {4, {101}},
    {3, {248, 29}},  {3, {202, 1}},   {3, {141}},      {3, {71}},       {2, {241, 19}},  {2, {193, 1}},
    {2, {124}},      {2, {67}},       {1, {247, 25}},  {1, {217, 3}},   {1, {165}},      {1, {112}},
    {1, {62}},       {0, {249, 25}},  {0, {231, 8}},   {0, {194}},      {0, {163}},      {0, {125}},
    {0, {81}},       {0, {52}},       {0, {31}},       {0, {23}},       {0, {20}},       {0, {7}},
    {0, {1}},
};

uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// Row 16 is {16, {130}}: depth 15 gives 255, depth 16 gives 130, depth 17 gives the zero filled in
// for the second value, and anything deeper ends at the last return.
uint32_t RunAlpha(int row, int depth) {
  const alpharun& r = kRuns[row];
  if (depth < r.full) return 255;
  if (depth - r.full < 2) return static_cast<uint32_t>(r.partial[depth - r.full]);
  return 0;
}

// The top-left corner worked out pixel by pixel: opaque black inside 28 x 28,
// transparent from (30, 30) on, and the band along each edge elsewhere (where
// the bands cross, the write of the later row wins).
uint32_t ExpectedTopLeft(int x, int y) {
  if (x < 28 && y < 28) return 0xFF000000u;
  // The longest row is the first, with 29 opaque pixels and one partial, so it ends at depth 29.
  // No band can reach a pixel with both coordinates at 30 or more.
  if (x >= 30 && y >= 30) return 0;
  const bool alongTop = x >= 28 && y < 30;   // written as (28 + i, j)
  const bool alongLeft = y >= 28 && x < 30;  // written as (j, 28 + i)
  // Both hold only in the square of four pixels from (28, 28) to (29, 29). At (29, 29) both bands
  // are in row 1 at depth 29, so either gives alpha 9.
  if (alongTop && alongLeft) {
    // (x, y) is row x - 28 of the top band and row y - 28 of the left band;
    // the later loop row (the larger one) wins, the left band on a tie.
    const uint32_t top = RunAlpha(x - 28, y), left = RunAlpha(y - 28, x);
    return (x - 28 > y - 28 ? top : left) << 24;
  }
  if (alongTop) return RunAlpha(x - 28, y) << 24;
  if (alongLeft) return RunAlpha(y - 28, x) << 24;
  return 0;
}

TEST(VframeTest, CornersMatchTheAlphaTableAndAreBuiltOnce) {
  ControlHarness h;
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  // The background is opaque white, so the alpha of the black corners can be read back from how
  // dark the screen gets.
  back.SetColor(0xFFFFFFFFu, GFXMOV);
  vframe a(&h.Root());
  vframe b(&h.Root());
  // Hidden for the first frame, so the build count is first taken with one vframe painting.
  b.SetVisible(0);
  EXPECT_EQ(a.GetRect().w, 1024);
  EXPECT_EQ(a.GetZ(), 1000);
  h.Frame();
  EXPECT_EQ(vframe::GetBuildCount(), 1u);

  const gfxdc& tl = vframe::GetCorner(vframe::TOP_LEFT);
  const gfxdc& tr = vframe::GetCorner(vframe::TOP_RIGHT);
  const gfxdc& br = vframe::GetCorner(vframe::BOTTOM_RIGHT);
  const gfxdc& bl = vframe::GetCorner(vframe::BOTTOM_LEFT);
  ASSERT_EQ(tl.GetWidth(), 95);
  ASSERT_EQ(tl.GetHeight(), 95);
  // A single expected corner serves for the four surfaces, with x, y or both counted from the far
  // side: 94 - x is the mirror of x in a width of 95.
  for (int y = 0; y < 95; ++y)
    for (int x = 0; x < 95; ++x) {
      const uint32_t want = ExpectedTopLeft(x, y);
      ASSERT_EQ(tl.GetPixel(x, y), want) << x << "," << y;
      ASSERT_EQ(tr.GetPixel(94 - x, y), want) << x << "," << y;
      ASSERT_EQ(bl.GetPixel(x, 94 - y), want) << x << "," << y;
      ASSERT_EQ(br.GetPixel(94 - x, 94 - y), want) << x << "," << y;
    }

  // Blended over white at the four screen corners; the middle untouched.
  gfxdc& s = h.Shown();
  for (int y = 0; y < 95; ++y)
    for (int x = 0; x < 95; ++x) {
      // Black with alpha a over white leaves 255 - a. Blending may round either way, so the
      // comparison below allows a difference of 1.
      const int want = 255 - static_cast<int>(Alpha(ExpectedTopLeft(x, y)));
      const int at[4][2] = {{x, y}, {1023 - x, y}, {x, 767 - y}, {1023 - x, 767 - y}};
      for (const auto& p : at) {
        const uint32_t px = s.GetPixel(p[0], p[1]);
        ASSERT_EQ(px >> 24, 255u) << p[0] << "," << p[1];
        // Looking at the lowest byte is enough for the strength of the shade, as black over white
        // gives equal colour channels.
        ASSERT_NEAR(static_cast<int>(px & 0xFF), want, 1) << p[0] << "," << p[1];
      }
    }
  EXPECT_EQ(s.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(s.GetPixel(1023, 0), 0xFF000000u);
  EXPECT_EQ(s.GetPixel(1023, 767), 0xFF000000u);
  EXPECT_EQ(s.GetPixel(0, 767), 0xFF000000u);
  // This point lies inside the 95-pixel corner square but beyond its curve, so it must be as
  // untouched as the middle of the top edge.
  EXPECT_EQ(s.GetPixel(60, 60), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetPixel(512, 0), 0xFFFFFFFFu);
  // Row 16 (distance 44) has 16 opaque bytes, then alpha 130.
  EXPECT_EQ(s.GetPixel(44, 15), 0xFF000000u);
  const uint32_t grey = s.GetPixel(44, 16) & 0xFFu;
  EXPECT_NEAR(static_cast<int>(grey), 255 - 130, 1);
  EXPECT_EQ(s.GetPixel(1023 - 44, 767 - 16), s.GetPixel(44, 16));
  EXPECT_EQ(s.GetPixel(44, 17), 0xFFFFFFFFu);

  // Another frame, another vframe: the surfaces stay.
  b.SetVisible(1);
  // Three things could trigger a rebuild here: a second vframe being shown, a repaint of the
  // first, and a newly made third one. The surfaces are shared by the class, so the count must
  // stay at one.
  a.Invalidate();
  h.Frame(2);
  vframe c(&h.Root());
  h.Frame();
  EXPECT_EQ(vframe::GetBuildCount(), 1u);
}

// ---- clicknet ----

struct clicknetfixture : ::testing::Test {
  // The order of these members matters: the controls are children of the harness root, and the
  // recorder is given a pointer to the journal. Members are destroyed in reverse, so both controls
  // go before what they refer to.
  ControlHarness h;
  journal log;
  reccontrol below{&log, "below", &h.Root(), 1};
  // The number comes back as the first argument of MSG_CLICK, which tells a receiver which net was
  // hit.
  clicknet net{&h.Root(), 42};

  void SetUp() override {
    below.SetRect({100, 100, 200, 200});
    below.m_uAccept = 1;
    below.m_uWant = inputevent::WANT_TAP;
    // The net has exactly the same area as the recorder and a higher Z, so a touch in it meets the
    // net first. What the recorder sees is what the net let through.
    net.SetRect({100, 100, 200, 200});
    net.SetZ(5);
  }
};

TEST_F(clicknetfixture, PressModeClicksAtTouchDownAndLetsThePressThrough) {
  EXPECT_EQ(net.GetMode(), clicknet::MODE_PRESS);
  noticelog notices;
  h.Down(150, 150);
  h.Frame();
  // The finger is still down at this point, so the click cannot have come from a release or a tap.
  // The check is fatal because the next lines read the first notice.
  ASSERT_EQ(notices.Count(MSG_CLICK, &net), 1);
  EXPECT_EQ(notices.Of(MSG_CLICK)[0].m_uA, 42u);
  EXPECT_EQ(notices.Of(MSG_CLICK)[0].m_iMode, MSGMODE_BUBBLE);
  ASSERT_FALSE(below.m_aEvents.empty());
  // The net reports the click without claiming the touch, so the control underneath gets the press
  // now and the release later.
  EXPECT_EQ(below.m_aEvents[0].m_uType, inputevent::PRESS);
  h.Up();
  h.Frame();
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 1);
  EXPECT_EQ(below.m_aEvents.back().m_uType, inputevent::RELEASE);
}

TEST_F(clicknetfixture, TapModeCountsTapsOnly) {
  net.SetMode(clicknet::MODE_TAP);
  noticelog notices;
  h.Tap(150, 150);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 1);
  // In this mode the net keeps the touch for itself, unlike in press mode.
  EXPECT_TRUE(below.m_aEvents.empty());
  // A long touch is not a tap, so the count stays where it was.
  h.Hold(150, 150, 300);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 1);
  h.Tap(50, 50);  // outside
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 1);
}

TEST_F(clicknetfixture, HoldModeCountsAHoldAsOneClick) {
  net.SetMode(clicknet::MODE_TAP_OR_HOLD);
  noticelog notices;
  h.Hold(150, 150, 200);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 1);
  // A hold three times as long still adds just one click, so there is no repeat while the finger
  // stays down.
  h.Hold(150, 150, 600);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 2);
  h.Tap(150, 150);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 3);
  EXPECT_TRUE(below.m_aEvents.empty());
}

TEST_F(clicknetfixture, OtherModesTakeNothing) {
  // Zero is none of the click modes. The net then sends nothing and stays out of the way, and the
  // touch goes to the control below.
  net.SetMode(0);
  noticelog notices;
  h.Tap(150, 150);
  EXPECT_EQ(notices.Count(MSG_CLICK, &net), 0);
  ASSERT_FALSE(below.m_aEvents.empty());
}

// ---- cursor ----

struct orient_point {
  int32_t x, y;
};

// The screen-0 touch source fed through a FIFO.
class cursorfixture : public testsupport::TouchFeedFixture {
 protected:
  // Where the source puts the point now.
  static orient_point Where() {
    orient_point p{};
    // Tests compare against the point the source delivers, not the one they reported, because the
    // conversion can shift it by a pixel.
    linuxtouch::GetSource(0)->GetTouch(p.x, p.y);
    return p;
  }
};

TEST_F(cursorfixture, FollowsTheTouchSourceAndRepaintsOnlyOnChange) {
  ControlHarness h;
  refresh::GetControlSet(0).SetFrameCount(1);
  journal log;
  // The recorder fills the screen beneath the cursor, so the clip of each of its draws shows which
  // part of the screen was repainted.
  reccontrol under(&log, "under", &h.Root(), 1);
  under.SetRect({0, 0, 1024, 768});
  cursor c(&h.Root());
  // 41 pixels are the centre and 20 on either side, which is why the rect starts at the point
  // minus 20: a move to 100 puts the left edge at 80.
  EXPECT_EQ(c.GetRect().w, 41);
  EXPECT_EQ(c.GetZ(), INT32_MAX);
  c.Move(100, 100);
  EXPECT_EQ(c.GetRect().x, 80);

  Report(300, 200, false);
  h.Frame(2);
  const orient_point p = Where();
  EXPECT_NEAR(p.x, 300, 1);
  EXPECT_EQ(c.GetRect().x, p.x - 20);
  EXPECT_EQ(c.GetRect().y, p.y - 20);
  EXPECT_FALSE(c.IsPressed());
  log.Clear();
  h.Frame(3);  // nothing changed: nothing repainted
  EXPECT_TRUE(log.m_aDraws.empty());

  // Pressed at the same place: its own area is repainted once.
  Report(300, 200, true);
  h.Frame();
  EXPECT_TRUE(c.IsPressed());
  ASSERT_EQ(log.m_aDraws.size(), 1u);
  EXPECT_EQ(log.m_aDraws[0].m_rClip.x, p.x - 20);
  EXPECT_EQ(log.m_aDraws[0].m_rClip.w, 41);
  log.Clear();
  h.Frame(2);
  EXPECT_TRUE(log.m_aDraws.empty());

  // Moving repaints the old and the new square.
  Report(500, 200, true);
  // One clip spans both squares, from the old left edge to the new right one. That edge is q.x -
  // 20 + 41 = q.x + 21.
  h.Frame();
  const orient_point q = Where();
  EXPECT_EQ(c.GetRect().x, q.x - 20);
  ASSERT_FALSE(log.m_aDraws.empty());
  rect clip = log.m_aDraws[0].m_rClip;
  EXPECT_EQ(clip.x, p.x - 20);
  EXPECT_EQ(clip.x + clip.w, q.x + 21);

  // SetPressed invalidates a change only.
  log.Clear();
  // The last report left the cursor pressed, so this sets the state it already has and must not
  // mark it dirty. The call after it is a real change.
  c.SetPressed(1);
  EXPECT_FALSE(c.IsDirty());
  c.SetPressed(0);
  EXPECT_TRUE(c.IsDirty());
}

// ---- borderrect and fillrgn ----

TEST(BorderrectTest, BorderAndFillAgainstReferences) {
  ControlHarness h(64, 32);
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  back.SetColor(0xFF204060u, GFXMOV);
  borderrect swatch(&h.Root());
  // The rect covers x 2 to 13 and y 2 to 9, so (13, 9) is its last pixel. The border is one pixel
  // thick, so the fill already begins at (3, 3).
  swatch.SetRect({2, 2, 12, 8});
  swatch.SetFillColour(0xFFE0A000u);
  swatch.SetBorderColour(0xFFFFFFFFu);
  borderrect thin(&h.Root());
  // At a width of 1 the left and right borders fall on the same column and nothing is left for the
  // fill, so the whole column must be green.
  thin.SetRect({20, 2, 1, 10});
  thin.SetFillColour(0xFFFF0000u);
  thin.SetBorderColour(0xFF00FF00u);
  borderrect none(&h.Root());
  // With no width there is nothing to paint, and the background has to show at x = 30.
  none.SetRect({30, 2, 0, 10});
  none.SetFillColour(0xFFFF0000u);
  none.SetBorderColour(0xFFFF0000u);
  // Colours replace the pixels, alpha included.
  borderrect clear(&h.Root());
  clear.SetRect({40, 2, 6, 6});
  clear.SetFillColour(0x00000000u);
  clear.SetBorderColour(0x80FFFFFFu);
  h.Frame();
  gfxdc& s = h.Shown();
  EXPECT_EQ(s.GetPixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(s.GetPixel(3, 3), 0xFFE0A000u);
  EXPECT_EQ(s.GetPixel(13, 9), 0xFFFFFFFFu);
  for (int y = 2; y < 12; ++y) EXPECT_EQ(s.GetPixel(20, y), 0xFF00FF00u) << y;
  EXPECT_EQ(s.GetPixel(30, 5), 0xFF204060u);
  EXPECT_EQ(s.GetPixel(40, 2), 0x80FFFFFFu);
  EXPECT_EQ(s.GetPixel(42, 4), 0u);
  EXPECT_TRUE(testsupport::MatchesReference(s, {0, 0, 64, 32}, "controls/ref/borderrect.png", 0));
}

TEST(FillrgnTest, FillsOnlyTheRegionInsideTheRepaintedArea) {
  ControlHarness h(64, 32);
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  back.SetColor(0xFF101010u, GFXMOV);
  fillrgn f(&h.Root());
  f.SetRect({0, 0, 48, 32});  // the control's own area clips the region
  rgn r;
  // The two rects overlap at x 10 to 23 and y 10 to 13. With a half-transparent colour, painting
  // that part twice would give a different shade, which the reference picture would reveal.
  r.AddRect({4, 4, 20, 10});
  r.AddRect({10, 10, 44, 16});
  // Cuts out x 8 to 11 and y 6 to 9, entirely within the first rect, so the region has a real hole
  // around the pixel tested at (9, 7).
  r.SubtractRect({8, 6, 4, 4});
  f.SetRegion(r);
  f.SetColour(0x80FF8000u, GFXBLEND);
  h.Frame();
  gfxdc& s = h.Shown();
  EXPECT_EQ(s.GetPixel(0, 0), 0xFF101010u);
  EXPECT_EQ(s.GetPixel(9, 7), 0xFF101010u);  // the hole
  // The blended shade is only required to differ from the background here; its exact value is left
  // to the reference picture.
  EXPECT_NE(s.GetPixel(5, 5), 0xFF101010u);
  EXPECT_NE(s.GetPixel(47, 20), 0xFF101010u);
  // The second rect runs on to x = 53, but the control ends at 47, so this is the first column
  // where the region must be cut off.
  EXPECT_EQ(s.GetPixel(48, 20), 0xFF101010u);  // region past the control
  EXPECT_TRUE(testsupport::MatchesReference(s, {0, 0, 64, 32}, "controls/ref/fillrgn.png", 0));

  // A new colour repaints; an emptied region leaves the background.
  f.SetColour(0xFF00C0FFu, GFXMOV);
  h.Frame();
  EXPECT_EQ(h.Shown().GetPixel(5, 5), 0xFF00C0FFu);
  // An empty region is valid and means that nothing is filled. Setting it must also repaint the
  // old area, or the previous colour would stay on the screen.
  f.SetRegion(rgn());
  h.Frame();
  EXPECT_EQ(h.Shown().GetPixel(5, 5), 0xFF101010u);
}

}  // namespace
