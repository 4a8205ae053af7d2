// The packer's containers as the program reads them: the generated built-in
// brand package and the sample packages, member by member.
#include <dirent.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "pkgfile.h"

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

}  // namespace
