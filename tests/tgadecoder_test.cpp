/*
 * Runs tgadecoder on images that BuildTga assembles and compares the pixels with 0xAARRGGBB values
 * written out by hand. Decode wraps one run: it picks the memory or the file source, lets the
 * decoder obtain a pixel buffer through a callback, and returns the outcome in a Result. Image and
 * Mapped describe the inputs with pixels in file order, while the expected results list the top
 * row first. The last test leaves the decoder out and drives the two sources alone with the same
 * calls.
 */
#include "tgadecoder.h"

#include <gtest/gtest.h>

#include <random>

#include "support/pkgbuild.h"
#include "support/tgabuild.h"

namespace {

using testsupport::BuildTga;
using testsupport::tgaimage;

enum class Source { MEMORY, FILE };

struct Result {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // top row first
};

Result Decode(const std::string& bytes, Source source) {
  Result r;
  TGAMemAccess mem(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TGABufferedAccess buffered;
  FILE* f = nullptr;
  tgadataaccess* src = &mem;
  if (source == Source::FILE) {
    f = testsupport::TempFileWith(bytes);
    buffered.Open(f);
    src = &buffered;
  }
  tgadecoder d;
  // The callback learns the size from the decoder and supplies the buffer, with a stride equal to
  // the width. The filler makes a pixel that the decoder skips stand out in the comparison.
  auto prepare = [](void* ctx, uint32_t w, uint32_t h, tgapixels* t) {
    auto* res = static_cast<Result*>(ctx);
    res->pixels.assign(static_cast<size_t>(w) * h, 0xDEADBEEF);
    *t = {res->pixels.data(), static_cast<int32_t>(w), w, h};
    return true;
  };
  r.ok = d.Decode(src, prepare, &r, &r.width, &r.height);
  // The file source reads from f during the decode, so f is closed only afterwards.
  if (f) fclose(f);
  return r;
}

// In the descriptor the low four bits give the number of alpha bits, 0x10 means right to left and
// 0x20 top row first; 0x28 is thus top row first with 8 alpha bits.
tgaimage Image(uint8_t type, uint8_t depth, uint8_t descriptor, uint16_t w, uint16_t h, std::vector<uint32_t> px) {
  tgaimage t;
  t.type = type;
  t.depth = depth;
  t.descriptor = descriptor;
  t.width = w;
  t.height = h;
  t.pixels = std::move(px);
  return t;
}

// The map's first entry has index 2, so 2 gives 0x112233 and 3 gives 0x445566, while 0, 1 and
// anything from 4 up lie outside.
tgaimage Mapped(uint8_t type, std::vector<uint32_t> indices, uint16_t w, uint16_t h) {
  tgaimage t = Image(type, 8, 0x20, w, h, std::move(indices));
  t.mapType = 1;
  t.mapFirst = 2;
  t.mapEntryBits = 24;
  t.map = {0x112233, 0x445566};
  return t;
}

struct Case {
  const char* name;
  tgaimage image;
  std::vector<uint32_t> expected;  // top row first
};

std::vector<Case> DecodeCases() {
  std::vector<Case> c;
  c.push_back({"24-bit bottom row first", Image(2, 24, 0, 2, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C}),
               {0xFF070809, 0xFF0A0B0C, 0xFF010203, 0xFF040506}});
  c.push_back({"32-bit with 8 alpha bits", Image(2, 32, 0x28, 2, 1, {0x80112233, 0x00445566}),
               {0x80112233, 0x00445566}});
  c.push_back({"32-bit without alpha bits is opaque", Image(2, 32, 0x20, 2, 1, {0x80112233, 0x00445566}),
               {0xFF112233, 0xFF445566}});
  // Each 5-bit channel is widened to 8 bits, 31 becoming 255. 0x7C00 is full red with the top bit
  // clear, hence alpha 0; 0x801F is full blue with it set, hence alpha 255.
  c.push_back({"16-bit with 1 alpha bit", Image(2, 16, 0x21, 3, 1, {0xFFFF, 0x7C00, 0x801F}),
               {0xFFFFFFFF, 0x00FF0000, 0xFF0000FF}});
  c.push_back({"16-bit without alpha", Image(2, 16, 0x20, 2, 1, {0x7FFF, 0x03E0}), {0xFFFFFFFF, 0xFF00FF00}});
  c.push_back({"8-bit greyscale", Image(3, 8, 0x20, 2, 1, {0x80, 0x00}), {0xFF808080, 0xFF000000}});
  // The low byte is the grey and the high byte the alpha: 0x4080 is grey 0x80 at alpha 0x40.
  c.push_back({"greyscale with alpha", Image(3, 16, 0x28, 1, 1, {0x4080}), {0x40808080}});
  c.push_back({"colour map, index outside is transparent", Mapped(1, {2, 3, 5, 0}, 4, 1),
               {0xFF112233, 0xFF445566, 0, 0}});
  c.push_back({"right to left", Image(2, 24, 0x30, 3, 1, {1, 2, 3}), {0xFF000003, 0xFF000002, 0xFF000001}});
  c.push_back({"run-length true colour, bottom first",
               Image(10, 24, 0, 3, 2, {5, 5, 5, 5, 6, 7}), {0xFF000005, 0xFF000006, 0xFF000007,
                                                           0xFF000005, 0xFF000005, 0xFF000005}});
  // The four 3s cover the last two pixels of the first row and the first two of the second, so a
  // decoder that ended a run with the row would lose its place.
  c.push_back({"run-length colour map, run across rows", Mapped(9, {2, 3, 3, 3, 3, 2}, 3, 2),
               {0xFF112233, 0xFF445566, 0xFF445566, 0xFF445566, 0xFF445566, 0xFF112233}});
  c.push_back({"run-length greyscale", Image(11, 8, 0x20, 2, 2, {9, 9, 9, 1}),
               {0xFF090909, 0xFF090909, 0xFF090909, 0xFF010101}});
  tgaimage withId = Image(2, 24, 0x20, 1, 1, {0xABCDEF});
  withId.id = "hello";
  withId.mapType = 1;  // a colour map in a true-colour image is skipped
  withId.mapEntryBits = 16;
  withId.map = {1, 2, 3};
  c.push_back({"id field and skipped colour map", withId, {0xFFABCDEF}});
  tgaimage map16 = Mapped(1, {2, 3}, 2, 1);
  map16.mapEntryBits = 16;
  map16.map = {0x801F, 0x7C00};
  // The one alpha bit applies to the map's 16-bit entries here, not to the 8-bit indices.
  map16.descriptor = 0x21;
  c.push_back({"16-bit colour map with alpha", map16, {0xFF0000FF, 0x00FF0000}});
  return c;
}

TEST(TgaDecoder, DecodesEveryTypeOverBothSources) {
  for (const Case& c : DecodeCases()) {
    for (Source s : {Source::MEMORY, Source::FILE}) {
      SCOPED_TRACE(std::string(c.name) + (s == Source::FILE ? " (file)" : " (memory)"));
      Result r = Decode(BuildTga(c.image), s);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.width, c.image.width);
      EXPECT_EQ(r.height, c.image.height);
      EXPECT_EQ(r.pixels, c.expected);
    }
  }
}

TEST(TgaDecoder, RefusesBadHeaders) {
  // Takes the image by value, so good stays intact for the check at the end; that it decodes shows
  // that its variants are refused for their one change.
  auto with = [](tgaimage t, auto change) {
    change(t);
    return t;
  };
  const tgaimage good = Image(2, 24, 0, 1, 1, {1});
  const std::pair<const char*, tgaimage> cases[] = {
      {"type 4", with(good, [](tgaimage& t) { t.type = 4; })},
      {"colour map type 2", with(good, [](tgaimage& t) { t.mapType = 2; })},
      {"type 1 without a colour map", with(Mapped(1, {2}, 1, 1), [](tgaimage& t) { t.mapType = 0; t.map.clear(); })},
      {"empty colour map", with(Mapped(1, {2}, 1, 1), [](tgaimage& t) { t.map.clear(); })},
      {"33-bit pixels", with(good, [](tgaimage& t) { t.depth = 33; })},
      {"33-bit colour map entries", with(Mapped(1, {2}, 1, 1), [](tgaimage& t) { t.mapEntryBits = 33; })},
      {"more alpha bits than depth", with(Image(3, 8, 9, 1, 1, {1}), [](tgaimage&) {})},
      {"zero width", with(good, [](tgaimage& t) { t.width = 0; t.pixels.clear(); })},
      {"zero height", with(good, [](tgaimage& t) { t.height = 0; t.pixels.clear(); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_FALSE(Decode(BuildTga(c.second), Source::MEMORY).ok);
  }
  EXPECT_TRUE(Decode(BuildTga(good), Source::MEMORY).ok);
}

TEST(TgaDecoder, TruncatedFilesFail) {
  const tgaimage images[] = {Image(2, 24, 0, 16, 4, std::vector<uint32_t>(64, 7)),
                             Image(10, 32, 8, 16, 4, std::vector<uint32_t>(64, 7)), Mapped(9, {2, 3, 2, 3}, 2, 2)};
  for (const tgaimage& t : images) {
    std::string bytes = BuildTga(t);
    // The last cut leaves just the 18-byte header; the first two end inside the data that follows
    // it.
    for (size_t cut : {size_t{1}, size_t{4}, bytes.size() - 18}) {
      for (Source s : {Source::MEMORY, Source::FILE}) {
        SCOPED_TRACE(std::to_string(t.type) + " cut " + std::to_string(cut));
        EXPECT_FALSE(Decode(bytes.substr(0, bytes.size() - cut), s).ok);
      }
    }
  }
}

TEST(TgaDecoder, ReadSizeAndStoresOnlyInsideTheView) {
  std::string bytes = BuildTga(Image(2, 24, 0x20, 3, 2, {1, 2, 3, 4, 5, 6}));
  TGAMemAccess mem(bytes.data(), static_cast<uint32_t>(bytes.size()));
  tgadecoder d;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(d.ReadSize(&mem, &w, &h));
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);
  // A 2 x 1 view inside a wider buffer keeps the rest untouched.
  std::vector<uint32_t> buf(8, 0);
  // The image is 3 x 2, so its third column and second row are dropped, yet the call succeeds. The
  // stride of 4 is wider than the view, which shows that the rest of the row is not written
  // either.
  ASSERT_TRUE(d.DecodeInto(&mem, {buf.data(), 4, 2, 1}));
  EXPECT_EQ(buf, (std::vector<uint32_t>{0xFF000001, 0xFF000002, 0, 0, 0, 0, 0, 0}));
}

// The windowed file source answers every read and seek as the memory source
// over the same bytes does.
TEST(TgaDecoder, BufferedSourceMatchesMemory) {
  std::string bytes(200, '\0');
  // 7 is odd, so the 200 bytes all differ and a read from a wrong offset cannot match by chance.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7 + 3);
  FILE* f = testsupport::TempFileWith(bytes);
  TGAMemAccess mem(bytes.data(), static_cast<uint32_t>(bytes.size()));
  TGABufferedAccess file;
  file.Open(f);
  std::mt19937 rng(42);
  for (int step = 0; step < 5000; step++) {
    SCOPED_TRACE(step);
    if (rng() % 3 == 0) {
      // Past 224 the aligned window itself lies beyond the end: that seek
      // succeeds on an empty window and only the next read fails.
      uint32_t to = rng() % 224;
      bool a = mem.Seek(to), b = file.Seek(to);
      ASSERT_EQ(a, b) << to;
      // Nothing here relies on where a failed call leaves a source: both go back to 0, so the next
      // step compares them from the same place.
      if (!a) {
        ASSERT_TRUE(mem.Seek(0) && file.Seek(0));
      }
    } else {
      uint32_t n = rng() % 70;
      std::string x(n, 'x'), y(n, 'y');
      bool a = mem.Read(&x[0], n), b = file.Read(&y[0], n);
      ASSERT_EQ(a, b);
      if (a) {
        ASSERT_EQ(x, y);
      } else {
        ASSERT_TRUE(mem.Seek(0) && file.Seek(0));
      }
    }
  }
  fclose(f);
}

}  // namespace
