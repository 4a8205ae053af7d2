/*
 * Checks the framebuffer screen and its drawing contexts on files in a sandbox, with counters
 * showing which operations reached the 2D engine. Drawing goes to a back buffer, a flip asks for a
 * pan to it, and the pan finishes later, so tests wait for the flip before looking at what is
 * displayed. Pixel results are compared with worked values or with a software context given the
 * same calls. Engine operations may rewrite the rectangles passed to them, which is why the tests
 * hand over local copies and often check them afterwards.
 */
#include "linux/linuxgfx.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "cmnctl/numedit.h"
#include "cmnctl/screenman.h"
#include "fbfile.h"
#include "fbshot.h"
#include "gal2d.h"
#include "gfx/pixelref.h"
#include "support/pngread.h"
#include "support/sandbox.h"

namespace {

// A software-only context, the reference the engine path is checked against.
class swdc : public gfxdc_sw {
 public:
  using gfxdc_sw::gfxdc_sw;
  void Finish() override {}
};

// Polls because a pan completes outside the calling thread. It yields between looks and gives up
// after ten seconds, so a lost pan fails the test instead of hanging it.
bool WaitFlipDone(linuxgfx& s) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!s.IsFlipDone()) {
    if (std::chrono::steady_clock::now() > until) return false;
    sched_yield();
  }
  return true;
}

// A screen on a file-backed framebuffer under a sandbox root.
class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty file is enough, as opening grows it to hold three buffers.
    box.WriteFile("/dev/fb0", "");
    ASSERT_TRUE(screen.Open(widestr(L"/dev/fb0")));
    // With no pan left pending, a test can count pans and rely on buffer 0 being displayed from
    // its first line.
    ASSERT_TRUE(WaitFlipDone(screen));
  }
  void TearDown() override { screen.Close(); }
  std::string FbPath() const { return box.Path("/dev/fb0"); }

  // Declared before the screen, so it is destroyed after it and the backing file's folder outlasts
  // the screen.
  testsupport::SandboxRoot box;
  linuxgfx screen;
};

TEST_F(Screen, FlipsCycleThroughThreeBuffers) {
  EXPECT_EQ(screen.GetDisplayedIndex(), 0u);
  EXPECT_EQ(screen.GetDrawIndex(), 1u);
  EXPECT_EQ(screen.GetPixels(), screen.GetBufferAddress(1));
  EXPECT_EQ(screen.GetStride(), 1024);
  EXPECT_EQ(screen.GetView(), (rect{0, 0, 1024, 768}));
  EXPECT_EQ(fbfile::ReadPanOffset(FbPath()), 0u);
  // Displayed buffer, next drawing buffer and pan offset go 1, 2, 768, then 2, 0, 1536, then 0, 1,
  // 0. The last step wraps round and also turns a four-digit record into a single digit.
  for (uint32_t flip = 1; flip <= 3; ++flip) {
    screen.Flip();
    ASSERT_TRUE(WaitFlipDone(screen));
    EXPECT_EQ(screen.GetDisplayedIndex(), flip % 3);
    EXPECT_EQ(screen.GetPixels(), screen.GetBufferAddress((flip + 1) % 3));
    EXPECT_EQ(fbfile::ReadPanOffset(FbPath()), 768u * (flip % 3));
    // Read whole, the record is that number alone (no digits left of a longer one).
    std::istringstream record(box.ReadFile("/dev/fb0.pan"));
    // Starts at 1, which no pan offset can be, so an empty record cannot pass for offset 0.
    uint32_t offset = 1;
    std::string rest;
    EXPECT_TRUE(record >> offset);
    EXPECT_FALSE(record >> rest) << rest;
    EXPECT_EQ(offset, 768u * (flip % 3));
  }
  EXPECT_EQ(screen.GetDrawIndex(), 1u);
}

TEST_F(Screen, FlipsWhileAPanIsBusyCollapseIntoOnePan) {
  uint32_t pans = fbfile::GetPanCount(FbPath());
  // The gate holds the pan of the first flip inside the request.
  fbfile::SetPanGate(false);
  screen.Flip();
  // Without this wait the later flips could overtake the first before its pan was requested, and
  // the count below would depend on timing.
  fbfile::WaitPanAtGate();
  screen.Flip();
  screen.Flip();
  EXPECT_FALSE(screen.IsFlipDone());
  // The gate has to open before the wait, since the held pan cannot finish while it is shut.
  fbfile::SetPanGate(true);
  ASSERT_TRUE(WaitFlipDone(screen));
  // The held pan, then one pan for both flips behind it, to the latest buffer.
  EXPECT_EQ(fbfile::GetPanCount(FbPath()) - pans, 2u);
  // The three flips aim at buffers 1, 2 and 0; buffer 2 is skipped because 0 had replaced it by
  // the time the first pan ended.
  EXPECT_EQ(screen.GetDisplayedIndex(), 0u);
  EXPECT_EQ(fbfile::ReadPanOffset(FbPath()), 0u);
}

TEST_F(Screen, SyncBuffersCopiesTheDrawingBufferEverywhere) {
  screen.SetFillColorMode(0xFF204060, GFXMOV);
  rect all{0, 0, 1024, 768};
  screen.FillRect(all);
  // Marks the very last pixel, so that a copy which stops short of the buffer's end is noticed.
  screen.PutPixel(1023, 767, 0xFF010203);
  screen.SyncBuffers();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(screen.GetBufferAddress(i)[0], 0xFF204060u) << i;
    EXPECT_EQ(screen.GetBufferAddress(i)[1024 * 768 - 1], 0xFF010203u) << i;
  }
}

TEST_F(Screen, ImageBlitsAndFillsOnTheScreenRunOnTheEngine) {
  gfxdc image(40, 30);
  ASSERT_TRUE(image.GetFlags() & gfxdc_sw::FLAG_ENGINE);
  image.SetFillColorMode(0x80FF0000, GFXMOV);
  rect r{0, 0, 40, 30};
  gal2dhost::counters before = gal2dhost::GetCounters();
  image.FillRect(r);
  screen.SetFillColorMode(0xFF0000FF, GFXMOV);
  rect all{0, 0, 1024, 768};
  screen.FillRect(all);
  // The destination has no size on purpose: an unstretched blit takes it from the source and
  // writes it back, as the last check shows.
  rect s{0, 0, 40, 30}, d{100, 200, 0, 0};
  screen.Blit(GFXBLEND, &image, s, d, 255);
  gal2dhost::counters after = gal2dhost::GetCounters();
  EXPECT_EQ(after.clears - before.clears, 2u);
  EXPECT_EQ(after.blits - before.blits, 1u);
  EXPECT_EQ(after.failures, before.failures);
  // Source alpha 0x80 weighs red as 255 x 128 / 255 = 0x80 and leaves blue 255 x 127 / 255 = 0x7F.
  // The colour is therefore not premultiplied.
  EXPECT_EQ(screen.GetPixel(100, 200), 0xFF80007Fu);
  // The blit covers x 100 to 139 and y 200 to 229, so this is its last pixel and the next one to
  // the right keeps the background.
  EXPECT_EQ(screen.GetPixel(139, 229), 0xFF80007Fu);
  EXPECT_EQ(screen.GetPixel(140, 229), 0xFF0000FFu);
  EXPECT_EQ(d, (rect{100, 200, 40, 30}));
}

TEST_F(Screen, FallbacksLeaveTheRectanglesAndFillsCutAtZero) {
  gfxdc image(8, 8);
  uint32_t foreign[64];
  for (auto& p : foreign) p = 0xFF00FF00;
  gfxdc outside(foreign, 8, 8, 8);
  gal2dhost::counters before = gal2dhost::GetCounters();
  const struct {
    uint32_t op;
    const gfxdc* src;
  } cases[] = {{GFXMOV, &outside}, {6, &image}, {7 | GFXSTRETCH, &image}};
  for (const auto& c : cases) {
    rect s{1, 1, 4, 4}, d{-2, 3, 6, 6};
    image.Blit(c.op, c.src, s, d, 255);
    EXPECT_EQ(s, (rect{1, 1, 4, 4})) << c.op;
    EXPECT_EQ(d, (rect{-2, 3, 6, 6})) << c.op;
  }
  // Source column 1 lands on x = -2, so column 3 lands on x = 0: the part left of the edge is cut
  // and not shifted.
  EXPECT_EQ(image.GetPixel(0, 3), 0xFF00FF00u);  // the foreign copy ran in software
  EXPECT_EQ(gal2dhost::GetCounters().blits, before.blits);

  image.SetFillColorMode(0xFF112233, GFXMOV);
  image.SetOrigin(1, 0);
  rect f{-4, -2, 6, 4};
  image.FillRect(f);
  // The origin moves the left edge from -4 to -3 and the right edge to 3; cutting at zero leaves x
  // 0 to 2. Vertically -2 to 2 becomes 0 to 2. The engine path hands back this cut rectangle in
  // surface coordinates.
  EXPECT_EQ(f, (rect{0, 0, 3, 2}));
  EXPECT_EQ(image.GetPixel(2, 1), 0xFF112233u);
  EXPECT_EQ(image.GetPixel(3, 1), 0u);
  EXPECT_EQ(gal2dhost::GetCounters().clears, before.clears + 1);
  // A fill of foreign pixels runs in software on a copy of the rectangle.
  outside.SetFillColorMode(0xFF445566, GFXMOV);
  outside.SetOrigin(2, 2);
  rect m{-4, 0, 5, 1};
  outside.FillRect(m);
  EXPECT_EQ(m, (rect{-4, 0, 5, 1}));
  // Index 16 is row 2, column 0 at a stride of 8. The origin turns x -4 into -2 and y 0 into 2, so
  // the visible part of the fill starts there.
  EXPECT_EQ(foreign[16], 0xFF445566u);
  EXPECT_EQ(gal2dhost::GetCounters().clears, before.clears + 1);
}

// An edit field fills its frame and then its face from one box: on the
// engine, which moves the rect it fills, both fills still land on the field.
TEST_F(Screen, EditFieldOnTheEngineDrawsAsInSoftware) {
  cmnctl::screenman sm(vScreenMetrics, 0);
  cmnctl::numedit field(&sm, 0, nullptr, 1);
  field.SetValue(42);
  const rect at{100, 120, 100, 50};
  std::vector<uint32_t> foreign(size_t{1024} * 768);
  // Wrapping memory the engine does not own forces this context onto the software path, though it
  // has the same type as the screen.
  gfxdc soft(foreign.data(), 1024, 768, 1024);
  gal2dhost::counters before = gal2dhost::GetCounters();
  for (gfxdc* dc : {static_cast<gfxdc*>(&screen), &soft}) {
    dc->SetFillColorMode(0xFF000000, GFXMOV);
    // Made anew for each pass, because the engine may change the rectangle it fills.
    rect all{0, 0, 1024, 768};
    dc->FillRect(all);
    rect clip = at;
    dc->SetClipRect(clip);
    dc->SetOrigin(at.x, at.y);
    field.Draw(*dc, at, nullptr);
    dc->SetOrigin(0, 0);
  }
  // The background fill accounts for one clear, so only more than one proves that the field itself
  // used the engine.
  EXPECT_GT(gal2dhost::GetCounters().clears, before.clears + 1) << "the field's fills ran on the engine";
  int differing = 0;
  for (int32_t y = at.y; y < at.y + at.h; ++y)
    for (int32_t x = at.x; x < at.x + at.w; ++x) differing += screen.GetPixel(x, y) != soft.GetPixel(x, y);
  EXPECT_EQ(differing, 0);
  // Equal pictures would also result if neither pass drew anything; a pixel inside the field that
  // is not the black background rules that out.
  EXPECT_NE(screen.GetPixel(at.x + 10, at.y + at.h / 2), 0xFF000000u) << "no face";
}

TEST_F(Screen, EngineBuffersHaveAlignedRowsAndAreSharedByCount) {
  uint64_t inUse = gal2dhost::GetArenaInUse();
  {
    gfxdc a(3, 2);
    // Three pixels take 12 bytes, and rows are padded to 64, which makes 16 pixels of four bytes.
    EXPECT_EQ(a.GetStride(), 16);
    EXPECT_EQ(a.GetEngineAddress() % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.GetPixels()) % 64, 0u);
    a.PutPixel(2, 1, 0x12345678);
    gfxdc b;
    b.Assign(a);
    EXPECT_EQ(b.GetEngineAddress(), a.GetEngineAddress());
    // Gives the first context a buffer of its own; the old one lives on because the second still
    // holds it.
    a.Create(5, 5);
    EXPECT_EQ(b.GetPixel(2, 1), 0x12345678u);
    gfxdc c(b);
    // Drops the second holder in turn, leaving the copy as the last one to keep the old pixels.
    b = a;
    EXPECT_EQ(c.GetPixel(2, 1), 0x12345678u);
    EXPECT_GT(gal2dhost::GetArenaInUse(), inUse);
  }
  EXPECT_EQ(gal2dhost::GetArenaInUse(), inUse);
  // A surface too large for the engine's memory is refused, not fatal.
  gfxdc big;
  // About 9000 x 9000 x 4 bytes, or 324 million. The refusal must leave no pixels behind and no
  // engine memory taken.
  EXPECT_FALSE(big.TryCreate(9000, 9000));
  EXPECT_EQ(big.GetPixels(), nullptr);
  EXPECT_EQ(gal2dhost::GetArenaInUse(), inUse);
}


TEST_F(Screen, EnginePathMatchesSoftwarePathOnRandomSurfaces) {
  // The fixed seed repeats the same rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(31337);
  // Multiples of 32 leave the low five bits to the mode, so both combine with a plain OR: mode 3
  // with 64 gives 67.
  static const uint32_t kTransforms[] = {0, 32, 64, 96, 128, 160};
  for (int round = 0; round < 5000; ++round) {
    int sw = 1 + rng() % 20, sh = 1 + rng() % 14, dw = 1 + rng() % 24, dh = 1 + rng() % 16;
    gfxdc esrc(sw, sh), edst(dw, dh);
    swdc ssrc(sw, sh), sdst(dw, dh);
    // Without this check a surface that fell back to software would compare the software path with
    // itself and pass.
    ASSERT_TRUE(edst.GetFlags() & gfxdc_sw::FLAG_ENGINE);
    uint32_t mode = rng() % 6;
    std::string trace;
    bool stretch = rng() % 3 == 0, fill = rng() % 4 == 0;
    // Where the engine blends differently (modes 2 and 4), opaque pixels
    // make both agree.
    bool opaqueDst = mode == 2, opaqueSrc = mode == 4;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        uint32_t p = pixelref::RandomPixel(rng, opaqueSrc);
        esrc.PutPixel(x, y, p);
        ssrc.PutPixel(x, y, p);
      }
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) {
        uint32_t p = pixelref::RandomPixel(rng, opaqueDst);
        edst.PutPixel(x, y, p);
        sdst.PutPixel(x, y, p);
      }
    rgn clip;
    // Adds one to three rectangles, which may overlap or hang over the edges. The casts come
    // before the subtraction because the generator's values are unsigned and would wrap below
    // zero.
    for (int k = rng() % 3; k >= 0; --k) clip.AddRect({int(rng() % 24) - 2, int(rng() % 16) - 2, int(rng() % 16), int(rng() % 12)});
    edst.SetClipRgn(clip);
    sdst.SetClipRgn(clip);
    // Stretched blits keep a zero origin and, further down, a destination that starts inside the
    // surface; only the others start left of or above it.
    int ox = stretch ? 0 : int(rng() % 5) - 2, oy = stretch ? 0 : int(rng() % 5) - 2;
    edst.SetOrigin(ox, oy);
    sdst.SetOrigin(ox, oy);
    if (fill) {
      uint32_t color = pixelref::RandomPixel(rng, mode == 4);
      edst.SetFillColorMode(color, mode);
      sdst.SetFillColorMode(color, mode);
      rect r{int(rng() % 28) - 4, int(rng() % 20) - 4, int(rng() % 20), int(rng() % 16)};
      rect re = r, rs = r;
      edst.FillRect(re);
      sdst.FillRect(rs);
    } else {
      uint32_t op = mode | kTransforms[rng() % 6] | (stretch ? GFXSTRETCH : 0);
      // Favours the edge values: 255 comes up in a third of the blits, 0 in about a sixth (2/3 x
      // 1/4), and the rest take a random alpha.
      uint32_t alpha = rng() % 3 == 0 ? 255 : (rng() % 4 == 0 ? 0 : rng() & 255);
      // May start outside the source, reach past its end or be empty, so the clipping of the
      // source is exercised as well.
      rect s{int(rng() % (sw + 4)) - 2, int(rng() % (sh + 4)) - 2, int(rng() % 12), int(rng() % 10)};
      rect d{int(rng() % 28) - 4, int(rng() % 20) - 4, int(rng() % 20), int(rng() % 16)};
      if (stretch) d = {int(rng() % dw), int(rng() % dh), int(rng() % 20), int(rng() % 16)};
      // An empty stretched source draws nothing on the engine in every
      // blending mode, while the software multiplies or colours with a
      // transparent pixel in modes 4 and 5.
      if (stretch && mode >= 4) s.w = std::max(s.w, 1), s.h = std::max(s.h, 1);
      // Each path gets its own pair, since a blit may rewrite both rectangles; the trace is built
      // from the untouched originals.
      rect se = s, de = d, ss = s, ds = d;
      trace = "op " + std::to_string(op) + " alpha " + std::to_string(alpha) + " s " + std::to_string(s.x) + "," +
              std::to_string(s.y) + "," + std::to_string(s.w) + "," + std::to_string(s.h) + " d " + std::to_string(d.x) +
              "," + std::to_string(d.y) + "," + std::to_string(d.w) + "," + std::to_string(d.h) + " src " +
              std::to_string(sw) + "x" + std::to_string(sh) + " dst " + std::to_string(dw) + "x" + std::to_string(dh);
      edst.Blit(op, &esrc, se, de, uint8_t(alpha));
      sdst.Blit(op, &ssrc, ss, ds, uint8_t(alpha));
    }
    // Compares the whole destination, not just the target rectangle, so a write outside the clip
    // region is caught too.
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x)
        ASSERT_EQ(edst.GetPixel(x, y), sdst.GetPixel(x, y)) << "round " << round << " at " << x << "," << y
                                                             << (fill ? " fill" : " blit") << " mode " << mode << " " << trace;
  }
}

TEST_F(Screen, BootScreenReadsBackThroughFbshot) {
  // A coverage mask: a 16 x 8 block at full coverage in a 24 x 10 mask.
  std::vector<uint32_t> mask(3 * 10, 0);
  // A row of 24 pixels fills three words, so each word holds eight pixels of four bits, and the
  // digit 4 is full coverage. Two words by eight rows make the 16 x 8 block, with one empty row
  // above and one below.
  for (int y = 1; y < 9; ++y)
    for (int w = 0; w < 2; ++w) mask[size_t(y * 3 + w)] = 0x44444444;
  screen.BeginFrame();
  screen.SetFillColorMode(0xFFE31833, GFXMOV);
  rect all{0, 0, 1024, 768};
  screen.FillRect(all);
  screen.SetPenColor(0xFFFFFFFF);
  screen.DrawAlphaMask(mask.data(), 3, {0, 0, 24, 10}, 500, 380);
  // Needed because the shots read the displayed buffer, while the drawing went to another one.
  screen.SyncBuffers();
  std::string png = box.Path("/shot.png"), error;
  for (int shot = 0; shot < 2; ++shot) {
    ASSERT_TRUE(fbshot::Write(FbPath(), png, &error)) << error;
    testsupport::rgbimage image;
    ASSERT_TRUE(testsupport::ReadPngRgb(png, &image));
    ASSERT_EQ(image.width, 1024u);
    ASSERT_EQ(image.height, 768u);
    auto at = [&](uint32_t x, uint32_t y) { return image.At(x, y); };
    EXPECT_EQ(at(0, 0), 0xE31833u);
    // The mask's origin is at 500, 380 and its first row is empty, so the block covers x 500 to
    // 515 and y 381 to 388. The checks take two opposite corners and a pixel just outside on two
    // sides.
    EXPECT_EQ(at(500, 381), 0xFFFFFFu);
    EXPECT_EQ(at(515, 388), 0xFFFFFFu);
    EXPECT_EQ(at(516, 388), 0xE31833u);
    EXPECT_EQ(at(500, 380), 0xE31833u);
    screen.Flip();  // every buffer shows the same picture
    ASSERT_TRUE(WaitFlipDone(screen));
  }
}

TEST(ScreenState, OpenTakesTheDeviceFromTheSystemSetting) {
  testsupport::SandboxRoot box;
  box.WriteFile("/var/system.xml", "<system><settings><fb>/dev/fb7</fb></settings></system>");
  box.WriteFile("/dev/fb7", "");
  // The setting has to be loaded first, since opening without a path looks the device up there.
  syscfgsystem::Load();
  ASSERT_TRUE(vScreen.Open());
  EXPECT_EQ(linuxgfx::GetScreen(0), &vScreen);
  EXPECT_EQ(linuxgfx::GetScreen(1), nullptr);
  EXPECT_NE(linuxgfx::GetEngine(), nullptr);
  ASSERT_TRUE(WaitFlipDone(vScreen));
  vScreen.Flip();
  vScreen.Close();  // waits for the pan of that flip
  // One flip from buffer 0 leads to buffer 1, whose first row is 768. Reading it straight after
  // the close shows that the pan was not abandoned.
  EXPECT_EQ(fbfile::ReadPanOffset(box.Path("/dev/fb7")), 768u);
  EXPECT_EQ(linuxgfx::GetScreen(0), nullptr);
  EXPECT_EQ(linuxgfx::GetEngine(), nullptr);
  // The screen opens again after a close.
  ASSERT_TRUE(vScreen.Open());
  vScreen.Close();
  syscfgsystem::Unload();
}

TEST(ScreenState, TwoFileScreensKeepTheirOwnPixels) {
  testsupport::SandboxRoot box;
  box.WriteFile("/dev/fb1", "");
  box.WriteFile("/dev/fb2", "");
  linuxgfx a, b;
  ASSERT_TRUE(a.Open(widestr(L"/dev/fb1")));
  ASSERT_TRUE(b.Open(widestr(L"/dev/fb2")));
  a.SetFillColorMode(0xFF111111, GFXMOV);
  b.SetFillColorMode(0xFF222222, GFXMOV);
  rect ra{0, 0, 1024, 768}, rb = ra;
  // The first screen is filled last, so if the two shared pixels, the second would no longer show
  // its own colour.
  b.FillRect(rb);
  a.FillRect(ra);
  EXPECT_EQ(a.GetPixel(5, 5), 0xFF111111u);
  EXPECT_EQ(b.GetPixel(5, 5), 0xFF222222u);
  b.Close();
  a.Close();
}

TEST(ScreenState, ScreensAreNullUntilOpen) {
  EXPECT_EQ(linuxgfx::GetScreen(1), nullptr);
  EXPECT_EQ(linuxgfx::GetScreen(0), nullptr);
  testsupport::SandboxRoot box;
  linuxgfx s;
  // A screen that was never opened counts as done, so a wait on it returns at once.
  EXPECT_TRUE(s.IsFlipDone());
  EXPECT_FALSE(s.Open(widestr(L"/dev/missing")));
  EXPECT_FALSE(s.IsOpen());
  // A file too small for three buffers is grown; a folder is refused.
  box.MakeDir("/dev/fbdir");
  EXPECT_FALSE(s.Open(widestr(L"/dev/fbdir")));
  // Neither failed open may leave an engine behind.
  EXPECT_EQ(linuxgfx::GetEngine(), nullptr);
}

}  // namespace
