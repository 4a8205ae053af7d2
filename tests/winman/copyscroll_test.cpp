// Scrolled content moved by copy: after every frame of a scroll the buffer
// just drawn shows exactly the tree's state (checked pixel by pixel against
// the bands' own geometry), the copy takes over the repaint when only the
// content moved over a flat backdrop, and it steps back where another
// control draws inside the scrolled area.
#include <gtest/gtest.h>

#include <vector>

#include "winman/control.h"
#include "winman/simplecontrols.h"

namespace {

constexpr uint32_t kBackdrop = 0xFF202020u;
constexpr rect kScreen{0, 0, 160, 120};
constexpr rect kClient{20, 10, 100, 90};

// A band filled in one colour; counts the pixels it is asked to repaint.
class band : public control {
 public:
  band(control* parent, const rect& r, uint32_t argb) : control(parent, 1), m_uColor(argb) { SetRect(r); }
  void Draw(gfxdc& dc, const rect&, controlrenderer*) override {
    const rgn& clip = dc.GetClip();
    for (uint32_t i = 0; i < clip.GetCount(); ++i) s_iPainted += int64_t{clip.GetRects()[i].w} * clip.GetRects()[i].h;
    dc.SetFillColorMode(m_uColor, GFXMOV);
    rect all = dc.GetView();
    dc.FillRect(all);
  }
  uint32_t m_uColor;
  static int64_t s_iPainted;
};
int64_t band::s_iPainted = 0;

class CopyScroll : public ::testing::Test {
 protected:
  CopyScroll()
      : root(nullptr, controlstack::FLAT, kScreen),
        backdrop(&root),
        client(&root, controlstack::FLAT, kClient),
        anchor(&client, 0) {
    backdrop.SetColor(kBackdrop, GFXMOV);
    anchor.SetRect({0, 0, 1, 1});
    // Bands of 3 to 9 rows in changing colours down a long content.
    for (int32_t y = 0, k = 0; y < 2000; ++k) {
      const int32_t h = 3 + k % 7;
      bands.push_back(new band(&anchor, {(k % 5) * 3, y, 60 + (k % 4) * 10, h}, 0xFF000000u | (k * 0x3B9F1u & 0xFFFFFFu)));
      y += h + k % 3;
    }
    for (gfxdc& b : buffers) b.Create(kScreen.w, kScreen.h);
    controlset::AddCopyScroll(&client, &anchor);
    set.SetRoot(&root);
  }
  ~CopyScroll() override {
    set.SetRoot(nullptr);
    controlset::RemoveCopyScroll(&client);
    for (band* b : bands) delete b;
  }

  // One frame into the next buffer of the rotation; the pixels it painted.
  int64_t Frame() {
    band::s_iPainted = 0;
    set.Render(&buffers[frame++ % 3], nullptr);
    return band::s_iPainted;
  }
  const gfxdc& Shown() const { return buffers[(frame - 1) % 3]; }
  void ScrollTo(int32_t pos) { anchor.Move(0, -pos); }

  // The pixels the tree's state gives, from the bands' rects and colours.
  uint32_t Expected(int32_t x, int32_t y) const {
    uint32_t out = backdrop.GetColor();
    auto paint = [&](const band* b) {
      rect r;
      b->GetScreenRect(&r);
      if (b->IsVisible() && rect::Contains(r, x, y)) out = b->m_uColor;
    };
    if (rect::Contains(kClient, x, y))
      for (const band* b : bands) paint(b);
    for (const band* b : above) paint(b);
    return out;
  }
  ::testing::AssertionResult ShowsTheState() const {
    for (int32_t y = 0; y < kScreen.h; ++y)
      for (int32_t x = 0; x < kScreen.w; ++x) {
        const uint32_t got = Shown().GetPixel(x, y), want = Expected(x, y);
        if (got != want)
          return ::testing::AssertionFailure() << "pixel " << x << ", " << y << ": " << std::hex << got << ", want "
                                               << want;
      }
    return ::testing::AssertionSuccess();
  }

  controlset set;
  controlstack root;
  controlfill backdrop;
  controlstack client;
  control anchor;
  std::vector<band*> bands;
  std::vector<const band*> above;  // outside the content, over everything
  gfxdc buffers[3];
  uint32_t frame = 0;
};

TEST_F(CopyScroll, EveryFrameShowsTheStateAndOnlyTheStripIsPainted) {
  struct row {
    int32_t step;
    int64_t most;  // the most pixels a settled frame may paint
  } const rows[] = {
      {1, 3 * kClient.w},    // three frames back in the same buffer
      {7, 21 * kClient.w},
      {-5, 15 * kClient.w},  // scrolling back
      {40, 40 * kClient.w},  // past a third of the area: from the frame before
      {95, int64_t{kClient.w} * kClient.h},  // wider than the area: all painted
  };
  for (const row& r : rows) {
    int32_t pos = 900;
    ScrollTo(pos);
    for (int i = 0; i < 4; ++i) Frame();
    for (int i = 0; i < 8; ++i) {
      pos += r.step;
      ScrollTo(pos);
      const int64_t painted = Frame();
      ASSERT_TRUE(ShowsTheState()) << "step " << r.step << ", frame " << i;
      if (i >= 3) {
        EXPECT_LE(painted, r.most) << "step " << r.step << ", frame " << i;
      }
    }
  }
}

TEST_F(CopyScroll, ChangesDuringTheScrollAreRepainted) {
  // (steps of 3: every frame copies, from this buffer or the one drawn last)
  int32_t pos = 500;
  ScrollTo(pos);
  for (int i = 0; i < 4; ++i) Frame();
  for (int i = 0; i < 9; ++i) {
    pos += 3;
    ScrollTo(pos);
    band* b = bands[60 + i];  // in view: recoloured, hidden, moved; the backdrop recoloured
    if (i == 4) backdrop.SetColor(0xFF405060u, GFXMOV);
    if (i % 3 == 0) {
      b->m_uColor ^= 0x00FFFFFFu;
      b->Invalidate();
    } else if (i % 3 == 1) {
      b->SetVisible(0);
    } else {
      b->Move(b->GetRect().x + 4, b->GetRect().y);
    }
    Frame();
    ASSERT_TRUE(ShowsTheState()) << "frame " << i;
  }
}

// Anything but nothing or one flat fill over the area stops the copy: a
// band outside the content lying across part of the scrolled area, and a
// backdrop that covers only part of it.
TEST_F(CopyScroll, AnotherDrawingOverTheAreaStopsTheCopy) {
  band over(&root, {kClient.x + 30, kClient.y + 20, 10, 10}, 0xFFFF0000u);
  over.SetZ(10);
  above.push_back(&over);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      over.SetVisible(0);
      backdrop.SetRect({0, 0, kClient.x + 50, kScreen.h});
    }
    int32_t pos = 700;
    ScrollTo(pos);
    for (int i = 0; i < 4; ++i) Frame();
    for (int i = 0; i < 4; ++i) {
      pos += 2;
      ScrollTo(pos);
      const int64_t painted = Frame();
      if (pass == 1) {
        // The part-covering backdrop repaints the whole area, and is checked
        // against its own edge.
        EXPECT_GT(painted, 20 * kClient.w) << "pass " << pass << ", frame " << i;
        continue;
      }
      ASSERT_TRUE(ShowsTheState()) << "frame " << i;
      EXPECT_GT(painted, 20 * kClient.w) << "frame " << i;
    }
  }
}

}  // namespace
