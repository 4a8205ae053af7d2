// The text label: the size it needs, how it draws under its orientations and
// alignments, and that it repaints only when something it shows changed.
#include "cmnctl/txtlabel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/target.h"
#include "winman/simplecontrols.h"

namespace {

using cmnctl::txtlabel;

std::string Str(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

// A label that counts its repaints.
class countedlabel : public txtlabel {
 public:
  using txtlabel::txtlabel;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override {
    ++m_iDraws;
    txtlabel::Draw(dc, screenRect, renderer);
  }
  int m_iDraws = 0;
};

class TxtLabelTest : public ::testing::Test {
 protected:
  TxtLabelTest() : m_sm(vScreenMetrics, 5), m_fill(&m_h.Root()) {
    m_fill.SetColor(0xFFFFFFFF, GFXMOV);
  }

  testsupport::ControlHarness m_h;
  cmnctl::screenman m_sm;
  controlfill m_fill;
};

// The text box of the label's text measured directly by the font renderer.
rect Measured(const txtlabel& l, int32_t w, uint32_t flags) {
  rect box;
  bmpfont::DrawTextN(&box, nullptr, 0, 0, w, flags, l.GetText().GetText(), l.GetFont(), 0);
  return box;
}

TEST_F(TxtLabelTest, TextRectAddsPaddingsBeyondTheFontMargins) {
  txtlabel l(&m_sm, 0, &m_h.Root());
  EXPECT_EQ(l.GetFont(), vFontDefault);
  l.SetRect({0, 0, 300, 100});
  l.SetText(widestr(L"Rinse the nozzle"));
  const rect text = Measured(l, 300 - 8, 32 | 0x180);
  l.SetPaddingX(4);
  l.SetPaddingY(8);
  rect r;
  // Cross alignment middle: the 43-px font already leaves 5 on each side.
  EXPECT_EQ(Str(*l.GetTextRect(&r)), Str(rect{0, 0, text.w + 8, text.h + 6}));
  l.SetVAlign(TEXTALIGN_TOP);  // no margins: the whole padding
  EXPECT_EQ(Str(*l.GetTextRect(&r)), Str(rect{0, 0, text.w + 8, text.h + 16}));
  l.SetPaddingY(3);  // below the margins: nothing is added
  l.SetVAlign(TEXTALIGN_GLYPHBOTTOM);
  EXPECT_EQ(l.GetTextRect(&r)->h, text.h);

  // Turned a quarter, the logical x padding lies along physical y.
  l.SetOrientation(5);
  l.SetVAlign(TEXTALIGN_TOP);
  l.SetRect({0, 0, 100, 300});
  EXPECT_EQ(Str(*l.GetTextRect(&r)), Str(rect{0, 0, text.h + 6, text.w + 8}));

  // Narrower than twice its padding: an empty text box, the paddings alone.
  l.SetOrientation(0);
  l.SetRect({0, 0, 6, 100});
  EXPECT_EQ(l.GetTextRect(&r)->w, 8);
}

TEST_F(TxtLabelTest, WrapBreaksAtSpacesWithinTheWidth) {
  txtlabel l(&m_sm, 0, &m_h.Root());
  l.SetRect({0, 0, 120, 400});
  l.SetVAlign(TEXTALIGN_TOP);
  l.SetText(widestr(L"Hold the cup under the nozzle"));
  const int32_t line = Measured(l, 0, 0).h;
  rect r;
  l.GetTextRect(&r);
  EXPECT_GT(r.h, 2 * line);
  EXPECT_LE(r.w, 120);
  l.SetWrapMode(0);
  l.GetTextRect(&r);
  EXPECT_EQ(r.h, line);
  EXPECT_GT(r.w, 120);
  l.SetText(widestr(L"Hold the cup\nunder the nozzle"));
  EXPECT_GT(l.GetTextRect(&r)->h, line);
}

// Orientation index 1 reads left to right with the along alignment reversed,
// so start alignment there is end alignment under index 0.
TEST_F(TxtLabelTest, ReversedIndexAlignsAtThePhysicalEnd) {
  txtlabel a(&m_sm, 1, &m_h.Root());
  txtlabel b(&m_sm, 0, &m_h.Root());
  for (txtlabel* l : {&a, &b}) l->SetText(widestr(L"Sold out"));
  a.SetRect({0, 0, 300, 50});
  b.SetRect({0, 60, 300, 50});
  b.SetAlign(2);
  m_h.Frame();
  gfxdc& shown = m_h.Shown();
  int32_t inked = 0;
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      ASSERT_EQ(shown.GetPixel(x, y), shown.GetPixel(x, y + 60)) << x << ", " << y;
      inked += shown.GetPixel(x, y) != 0xFFFFFFFF;
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(shown.GetPixel(0, 25), 0xFFFFFFFFu);  // nothing at the start
}

TEST_F(TxtLabelTest, LabelsMatchTheReference) {
  struct labelcase {
    uint32_t orientindex;
    rect r;
    uint32_t along;
    uint32_t cross;
    int32_t padding;
    uint32_t background;
  };
  const labelcase cases[] = {
      {0, {4, 4, 200, 40}, 0, 32, 5, 0},
      {0, {4, 48, 200, 40}, 1, 0, 0, 0xFFB0B0B0},
      {1, {4, 92, 200, 40}, 0, 64, 5, 0xFFFFFFC0},
      {5, {212, 4, 40, 128}, 1, 32, 0, 0xFFD4D4D4},
      {6, {256, 4, 40, 128}, 0, 16, 5, 0},
      {3, {4, 136, 292, 60}, 2, 48, 3, 0xFF808080},
  };
  std::vector<std::unique_ptr<txtlabel>> labels;
  for (const labelcase& s : cases) {
    labels.emplace_back(new txtlabel(&m_sm, s.orientindex, &m_h.Root()));
    txtlabel& l = *labels.back();
    l.SetRect(s.r);
    l.SetAlignment(s.along, s.cross);
    l.SetPaddingX(s.padding);
    l.SetPaddingY(s.padding);
    if (s.background) l.SetBackground(s.background);
    l.SetText(widestr(s.orientindex == 3 ? L"Wrapped text that\nbreaks at words" : L"Brand 7"));
  }
  labels.back()->SetTextColour(0xFF0000C0);
  m_h.Frame();
  EXPECT_TRUE(testsupport::MatchesReference(m_h.Shown(), {0, 0, 300, 200}, "cmnctl/ref/txtlabel.png"));
}

TEST_F(TxtLabelTest, RepaintsOnlyWhenSomethingShownChanged) {
  testsupport::journal j;
  testsupport::recorder<controlstack> parent(&j, "parent", &m_h.Root(), controlstack::FLAT,
                                            rect{0, 0, 1024, 768});
  countedlabel l(&m_sm, 0, &parent);
  l.SetRect({10, 10, 200, 50});
  l.SetText(widestr(L"One"));
  // A change is painted once in each of the three frame buffers in turn.
  const int kBuffers = 3;
  m_h.Frame(kBuffers);
  EXPECT_EQ(l.m_iDraws, kBuffers);
  // The label stops its own notices: the parent hears nothing.
  EXPECT_TRUE(j.m_asLines.empty());

  struct step {
    const char* what;
    std::function<void()> change;
    int draws;
  };
  const step steps[] = {
      {"same text", [&] { l.SetText(widestr(L"One")); }, 0},
      {"new text", [&] { l.SetText(widestr(L"Two")); }, 1},
      {"same colour", [&] { l.SetTextColour(0xFF000000); }, 0},
      {"new colour", [&] { l.SetTextColour(0xFF00FF00); }, 1},
      {"same colour again", [&] { l.SetTextColour(0xFF00FF00); }, 0},
      {"same alignment", [&] { l.SetAlignment(0, 32); }, 0},
      {"new cross alignment", [&] { l.SetVAlign(16 | 1); }, 1},
      {"same padding", [&] { l.SetPaddingX(0); }, 0},
      {"new padding", [&] { l.SetPaddingY(4); }, 1},
      {"background", [&] { l.SetBackground(0xFFFF0000); }, 1},
      {"same background", [&] { l.SetBackground(0xFFFF0000); }, 0},
      {"background off", [&] { l.ClearBackground(); }, 1},
      {"background off again", [&] { l.ClearBackground(); }, 0},
      {"font", [&] { l.SetFont(vFont61); }, 1},
      {"rectangle", [&] { l.SetRect({10, 10, 220, 50}); }, 1},
      {"same direction", [&] { l.SetTextDirection(0); }, 0},
      {"wrap", [&] { l.SetWrapMode(0); }, 1},
      {"nothing", [] {}, 0},
  };
  for (const step& s : steps) {
    const int before = l.m_iDraws;
    s.change();
    m_h.Frame(kBuffers);
    EXPECT_EQ(l.m_iDraws - before, s.draws * kBuffers) << s.what;
  }
  EXPECT_TRUE(j.m_asLines.empty());
}

TEST(TxtLabelDeathTest, BadCrossAlignmentIsFatalWhenMeasured) {
  testsupport::UseThreadSafeDeathTests();
  EXPECT_EXIT(
      {
        testsupport::OpenTestLog();
        cmnctl::screenman sm(vScreenMetrics, 5);
        txtlabel l(&sm, 0, nullptr);
        l.SetRect({0, 0, 100, 50});
        l.SetVAlign(80);
        rect r;
        l.GetTextRect(&r);
      },
      ::testing::ExitedWithCode(255), "cmnctl/txt(ctl|label):[0-9]+ Assertion failure 0");
}

}  // namespace
