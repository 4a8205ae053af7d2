// The layered token over small synthetic images and the placeholder artwork,
// served by the image library.
#include "controls/token.h"

#include <gtest/gtest.h>

#include <string>

#include "images.h"
#include "msgcodes.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/rectstr.h"
#include "support/sandbox.h"
#include "support/testimages.h"
#include "texttable.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;

constexpr uint32_t kCat = testsupport::TestImages::CATEGORY;
enum : uint32_t { BODY = 1, BORDER = 2, ICON = 3, BADGE = 4 };

uint32_t Alpha(uint32_t p) { return p >> 24; }

struct tokenfixture : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::TestImages images{box};
  ControlHarness h;

  // A 10 x 10 body: opaque in columns 0-5, half transparent in 6-7, clear
  // in 8-9.
  void PutBody() {
    images.Put(BODY, 10, 10, [](int32_t x, int32_t) -> uint32_t {
      return x < 6 ? 0xFF123456u : x < 8 ? 0x80123456u : 0x00123456u;
    });
  }
};

TEST_F(tokenfixture, BodyOnlyIsTheTintedSilhouette) {
  PutBody();
  token t(&h.Root());
  t.Move(40, 30);
  t.SetBodyImage(kCat, BODY);
  EXPECT_EQ(testsupport::RectText(t.GetBodyRect()), "{0, 0, 10, 10}");
  EXPECT_EQ(t.GetRect().x, 40);
  EXPECT_EQ(t.GetRect().w, 10);
  EXPECT_EQ(t.GetRect().h, 10);
  const gfxdc& c = t.GetComposite();
  EXPECT_EQ(c.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(c.GetPixel(6, 4), 0x80FFFFFFu);
  EXPECT_EQ(Alpha(c.GetPixel(9, 9)), 0u);

  // On screen over black: white, grey, black.
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  h.Frame();
  gfxdc& s = h.Shown();
  EXPECT_EQ(s.GetPixel(40, 30), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(s.GetPixel(46, 30) & 0xFF), 128, 1);
  EXPECT_EQ(s.GetPixel(49, 30), 0xFF000000u);
}

TEST_F(tokenfixture, BadgeShowsTheIconInsideTheBodyOnly) {
  PutBody();
  // A 6 x 6 round-ish badge (corners clear), an icon of its size (stretched
  // one to one): left half clear, right half red.
  images.Put(BADGE, 6, 6, [](int32_t x, int32_t y) -> uint32_t {
    const bool corner = (x == 0 || x == 5) && (y == 0 || y == 5);
    return corner ? 0 : 0xFF000000u;
  });
  images.Put(ICON, 6, 6, [](int32_t x, int32_t) -> uint32_t { return x < 3 ? 0x00000000u : 0xFFFF0000u; });
  token t(&h.Root());
  t.SetBodyImage(kCat, BODY);
  t.SetIconImage(kCat, ICON);
  t.SetBadgeImage(kCat, BADGE, 3, 2);  // reaches over the clear part of the body
  const gfxdc& c = t.GetComposite();
  // Badge left half: the body colour; right half: the icon's red.
  EXPECT_EQ(c.GetPixel(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(c.GetPixel(3, 2), 0xFFFFFFFFu);  // a clear badge corner shows the body
  // Beyond the body's silhouette nothing shows.
  EXPECT_EQ(Alpha(c.GetPixel(8, 4)), 0u);
  EXPECT_EQ(Alpha(c.GetPixel(7, 4)), 0x80u);
  EXPECT_EQ(c.GetPixel(7, 4) & 0xFFFFFF, 0xFF0000u);  // the icon, at the body's alpha

  // A new body colour tints body and badge; the icon keeps its colour.
  t.SetBodyColour(0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(4, 4), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(7, 4), 0x80FF0000u);

  // A badge reaching past the body's rect is cut to it.
  t.SetBadgeImage(kCat, BADGE, 7, 7);
  EXPECT_EQ(t.GetRect().w, 10);
  EXPECT_EQ(c.GetWidth(), 10);
}

TEST_F(tokenfixture, BorderIsTintedAndKeptInsideTheBody) {
  PutBody();
  images.Put(BORDER, 10, 10, [](int32_t x, int32_t y) -> uint32_t {
    return (x == 0 || y == 0 || x == 9 || y == 9) ? 0xFF000000u : 0;
  });
  token t(&h.Root());
  t.SetBodyImage(kCat, BODY);
  t.SetBorderImage(kCat, BORDER);
  const gfxdc& c = t.GetComposite();
  EXPECT_EQ(c.GetPixel(0, 5), 0xFF808080u);
  EXPECT_EQ(c.GetPixel(1, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Alpha(c.GetPixel(9, 5)), 0u);
  t.SetBorderColour(0xFF0000FFu);
  EXPECT_EQ(c.GetPixel(0, 5), 0xFF0000FFu);
  EXPECT_EQ(c.GetPixel(1, 5), 0xFFFFFFFFu);
}

TEST_F(tokenfixture, ReloadTakesOnlyMaskedLayers) {
  PutBody();
  token t(&h.Root());
  t.SetBodyImage(kCat, BODY);
  refresh::GetControlSet(0).SetFrameCount(1);
  h.Frame();
  ASSERT_FALSE(t.IsDirty());

  images.Put(BODY, 20, 12, 0xFF000000u);
  t.Reload(IMGCAT_BUILTIN);  // no layer of that set
  EXPECT_FALSE(t.IsDirty());
  EXPECT_EQ(t.GetRect().w, 10);
  EXPECT_EQ(t.OnMessage(nullptr, MSG_IMAGES_RELOADED, IMGCAT_BRAND_GFX, 0), 1u);
  EXPECT_EQ(t.GetRect().w, 10);

  EXPECT_EQ(t.OnMessage(nullptr, MSG_IMAGES_RELOADED, kCat | IMGCAT_BUILTIN, 0), 1u);
  EXPECT_TRUE(t.IsDirty());
  EXPECT_EQ(t.GetRect().w, 20);
  EXPECT_EQ(t.GetRect().h, 12);
  EXPECT_EQ(t.GetComposite().GetPixel(15, 5), 0xFFFFFFFFu);

  // A missing image leaves an empty token.
  images.Remove(BODY);
  t.Reload(kCat);
  EXPECT_EQ(t.GetRect().w, 0);
}

TEST_F(tokenfixture, TextOverTheImage) {
  vTextTable.SetBuiltin(vTextLanguages);
  images.Put(BODY, 60, 60, 0xFFFFFFFFu);
  refresh::GetControlSet(0).SetFrameCount(1);
  controlfill back(&h.Root());
  token t(&h.Root());
  t.SetBodyImage(kCat, BODY);
  t.SetBodyColour(0xFF0000FFu);
  t.SetText(widestr(L"8"));
  h.Frame();
  auto count = [&](uint32_t colour) {
    int n = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) n += h.Shown().GetPixel(x, y) == colour ? 1 : 0;
    return n;
  };
  EXPECT_GT(count(0xFF000000u), 10);  // the glyph in black
  EXPECT_GT(count(0xFF0000FFu), 2000);

  // A new text colour waits for the next repaint.
  t.SetTextColour(0xFFFF0000u);
  EXPECT_FALSE(t.IsDirty());
  h.Frame();
  EXPECT_EQ(count(0xFFFF0000u), 0);
  t.SetText(widestr(L"88"));
  EXPECT_TRUE(t.IsDirty());
  h.Frame();
  EXPECT_GT(count(0xFFFF0000u), 10);
}

// The placeholder artwork of the built-in images (the build's own files,
// decoded by the image loader) put into the test slots.
struct artworkfixture : tokenfixture {
  gfxdc Load(const char* name) {
    const std::string path = std::string(UI_BINARY_DIR) + "/artwork/resources/Default/menu/" + name;
    const std::string bytes = testsupport::ReadWholeFile(path);
    gfxdc dc;
    testsupport::StdoutCapture quiet;
    EXPECT_TRUE(images::DecodeImage(&dc, bytes.data(), static_cast<uint32_t>(bytes.size()), IMGTYPE_PNG,
                                    images::GetMainContext()))
        << path;
    return dc;
  }
  const gfxdc& PutArtwork(uint32_t slot, const char* name) {
    gfxdc art = Load(name);
    return images.Put(slot, art.GetWidth(), art.GetHeight(), [&](int32_t x, int32_t y) { return art.GetPixel(x, y); });
  }
};

TEST_F(artworkfixture, PuckAndPasscodeDotFromThePlaceholderArtwork) {
  // The water token of the valve configuration page (and the colour page's
  // cursors): a 56 x 56 disc, a 60 x 60 ring, a 46 x 46 badge.
  const gfxdc& body = PutArtwork(BODY, "puck.png");
  PutArtwork(BORDER, "puck_border.png");
  PutArtwork(BADGE, "puck_facem.png");
  images.Put(ICON, 40, 40, 0xFF00A0FFu);
  ASSERT_EQ(body.GetWidth(), 56);
  token puck(&h.Root());
  puck.SetBodyImage(kCat, BODY);
  puck.SetBorderImage(kCat, BORDER);
  puck.SetIconImage(kCat, ICON);
  puck.SetBadgeImage(kCat, BADGE, 5, 5);
  EXPECT_EQ(puck.GetRect().w, 56);
  EXPECT_EQ(puck.GetRect().h, 56);
  // Nothing outside the disc, not even the larger ring of the border.
  const gfxdc& c = puck.GetComposite();
  for (int32_t y = 0; y < 56; ++y)
    for (int32_t x = 0; x < 56; ++x) ASSERT_EQ(Alpha(c.GetPixel(x, y)), Alpha(body.GetPixel(x, y))) << x << "," << y;
  EXPECT_EQ(Alpha(c.GetPixel(28, 28)), 255u);

  // A passcode dot: the body alone, tinted.
  const gfxdc& mask = PutArtwork(BODY + 10, "pwdmask.png");
  token dot(&h.Root());
  dot.SetBodyImage(kCat, BODY + 10);
  dot.SetBodyColour(0xFF2080C0u);
  EXPECT_EQ(dot.GetRect().w, mask.GetWidth());
  const int32_t mid = mask.GetWidth() / 2;
  EXPECT_EQ(dot.GetComposite().GetPixel(mid, mid), (mask.GetPixel(mid, mid) & 0xFF000000u) | 0x2080C0u);
}

}  // namespace
