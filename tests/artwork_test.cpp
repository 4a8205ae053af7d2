// The packer's containers as the program reads them: the generated built-in
// brand package and the sample packages, member by member; the home page's
// sprite sheets and touch images as the program decodes them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "pages/spriteframes.h"
#include "pkgfile.h"
#include "support/sandbox.h"

namespace {

std::vector<std::string> Packages() {
  const std::string art = std::string(UI_BINARY_DIR) + "/artwork";
  std::vector<std::string> paths{art + "/root/usr/zerbix/images/water.brand"};
  for (const char* sub : {"/packages/brands", "/packages/flavors"}) {
    DIR* d = opendir((art + sub).c_str());
    if (!d) continue;
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] != '.') paths.push_back(art + sub + "/" + e->d_name);
    closedir(d);
  }
  return paths;
}

TEST(Artwork, PackagesDeclareDecodableImages) {
  std::vector<std::string> paths = Packages();
  ASSERT_GE(paths.size(), 3u) << "the artwork target builds them";
  imgloadctx ctx;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    pkgfile::reader* r = pkgfile::Open(f);
    ASSERT_NE(r, nullptr);
    std::unique_ptr<char[]> buf;
    uint32_t size = 0;
    ASSERT_TRUE(pkgfile::ReadEntry(r, pkgfile::KIND_MEMBER, 0, &buf, &size, 1u << 20));
    std::unique_ptr<xpathdoc> doc(xpathdoc::LoadMemory(buf.get(), static_cast<int32_t>(size)));
    ASSERT_NE(doc, nullptr);
    std::unique_ptr<xpathitt> it(doc->Select("/*/resources/resource"));
    ASSERT_NE(it, nullptr);
    uint32_t declared = 0;
    for (; it->IsValid(); it->Next(), declared++) {
      widestr idx;
      ASSERT_TRUE(it->GetString("@idx", idx));
      uint32_t member = static_cast<uint32_t>(wcstoul(idx.GetText(), nullptr, 10));
      ASSERT_TRUE(pkgfile::ReadEntry(r, pkgfile::KIND_MEMBER, member, &buf, &size, 1u << 20));
      gfxdc img;
      EXPECT_TRUE(images::DecodeImage(&img, buf.get(), size, IMGTYPE_PNG, &ctx)) << member;
      EXPECT_GT(img.GetWidth(), 0);
    }
    EXPECT_EQ(declared + 1, pkgfile::GetCount(r, pkgfile::KIND_MEMBER));
    pkgfile::Close(r);
    fclose(f);
  }
  delete[] ctx.m_pdwScratch;
}

std::string BuiltinPath(const char* name) {
  return std::string(UI_BINARY_DIR) + "/artwork/root/usr/zerbix/images/Default/" + name;
}

bool DecodeFile(const std::string& path, uint32_t type, gfxdc* out) {
  std::string bytes = testsupport::ReadWholeFile(path);
  if (bytes.empty()) return false;
  imgloadctx ctx;
  bool ok = images::DecodeImage(out, bytes.data(), static_cast<uint32_t>(bytes.size()), type, &ctx);
  delete[] ctx.m_pdwScratch;
  return ok;
}

// Each sheet fills its part of the intro (the opening frames 0 to 48, the
// others 49 to 106) and ends where its piece of the page sits: the frame
// centre, moved right by 1023, is the layer's position on the screen.
TEST(Artwork, SpriteSheetsDecodeWithOrientationTwo) {
  struct Case {
    const char* name;
    int32_t frames, x, y;
  } cases[] = {
      {"seqmain.apng", 49, 1023 - 470, 384}, {"seqc1.apng", 58, 501, 146}, {"seqo1.apng", 58, 501, 384},
      {"seqc2.apng", 58, 501, 622},          {"seqo2.apng", 58, 264, 384}, {"seqi.apng", 58, 307, 146},
      {"seqe3.apng", 58, 227, 146},          {"seqe1.apng", 58, 307, 622}, {"seqe2.apng", 58, 227, 622},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gfxdc sheet;
    ASSERT_TRUE(DecodeFile(BuiltinPath(c.name), IMGTYPE_APNG, &sheet));
    spriteframes frames;
    frames.Decode(sheet, 2);
    ASSERT_EQ(frames.GetCount(), c.frames);
    spriteframe last;
    ASSERT_TRUE(frames.GetFrame(c.frames - 1, &last));
    EXPECT_NEAR(1023 + last.m_rPlace.x + last.m_rPlace.w / 2, c.x, 1);
    EXPECT_NEAR(last.m_rPlace.y + last.m_rPlace.h / 2, c.y, 1);
    // Every frame lies on the screen.
    for (int32_t i = 0; i < c.frames; ++i) {
      spriteframe f;
      ASSERT_TRUE(frames.GetFrame(i, &f));
      EXPECT_GE(1023 + f.m_rPlace.x, 0);
      EXPECT_LE(1023 + f.m_rPlace.x + f.m_rPlace.w, 1024);
      EXPECT_GE(f.m_rPlace.y, 0);
      EXPECT_LE(f.m_rPlace.y + f.m_rPlace.h, 768);
    }
  }
}

// A layered button takes presses only where its touch image is opaque: that
// is wherever its pictures are visible, and nowhere outside the button.
TEST(Artwork, TouchImagesCoverTheirButtons) {
  struct Case {
    const char* touch;
    std::vector<const char*> faces;
  } cases[] = {
      {"pour_t.png", {"pour.png", "pour_r.png", "pour_a.png"}},
      {"brand_t.png", {"brand.png", "brand_a.png"}},
      {"additive_t.png", {"additive.png", "additive_r.png", "additive_a.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.touch);
    gfxdc touch;
    ASSERT_TRUE(DecodeFile(BuiltinPath(c.touch), IMGTYPE_PNG, &touch));
    size_t opaque = 0, partial = 0;
    for (int32_t y = 0; y < touch.GetHeight(); ++y)
      for (int32_t x = 0; x < touch.GetWidth(); ++x) {
        uint32_t a = touch.GetPixel(x, y) >> 24;
        opaque += a == 255;
        partial += a != 0 && a != 255;
      }
    EXPECT_GT(opaque, static_cast<size_t>(touch.GetWidth()) * static_cast<size_t>(touch.GetHeight()) / 2);
    EXPECT_LT(partial, opaque / 10);  // only the anti-aliased rim
    for (const char* name : c.faces) {
      SCOPED_TRACE(name);
      gfxdc face;
      ASSERT_TRUE(DecodeFile(BuiltinPath(name), IMGTYPE_PNG, &face));
      ASSERT_EQ(face.GetWidth(), touch.GetWidth());
      ASSERT_EQ(face.GetHeight(), touch.GetHeight());
      size_t uncovered = 0;
      for (int32_t y = 0; y < face.GetHeight(); ++y)
        for (int32_t x = 0; x < face.GetWidth(); ++x)
          uncovered += (face.GetPixel(x, y) >> 24) >= 128 && (touch.GetPixel(x, y) >> 24) < 128;
      EXPECT_EQ(uncovered, 0u);
    }
  }
}

}  // namespace
