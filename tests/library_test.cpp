/*
 * Checks the image library behind images::GetImage: which reference a slot resolves to, when a
 * reload reads a file again and which reload messages go out. The ImageLibrary fixture supplies
 * locale and language through two plain functions, records the page messages and writes images of
 * distinct sizes into a sandbox. A test mostly sets references, acquires slots where the library
 * counts users, reloads, and then tells by the width of the slot which file was taken. Thumbnails
 * and slides are checked through their own calls.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "arccache.h"
#include "base/filesys.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "pages.h"
#include "support/pagerecorder.h"
#include "support/capture.h"
#include "support/pngbuild.h"
#include "support/sandbox.h"
#include "support/tgabuild.h"
#include "texttable.h"

namespace {

using testsupport::BuildPngColour;

// The library asks for these through the two functions below, so a test changes locale or language
// by assigning here and then reloading.
uint32_t vLocale = 0, vLanguage = 0;
uint32_t TestLocale() { return vLocale; }
uint32_t TestLanguage() { return vLanguage; }

class ImageLibrary : public ::testing::Test {
 protected:
  testsupport::PageRecorder sent;
  void SetUp() override {
    vLocale = vLanguage = 0;
    // The sources are installed before Init so that the library starts out with the test's values.
    images::SetLocaleSource(TestLocale, TestLanguage);
    vTextTable.SetBuiltin(vTextLanguages);
    arccache::Init();
    images::Init();
    // Drops whatever was sent during start-up, so Broadcasts sees only what the test itself
    // causes.
    sent.Clear();
  }
  void TearDown() override {
    images::Shutdown();
    arccache::Shutdown();
    images::SetLocaleSource(nullptr, nullptr);
  }
  // A PNG whose surface is h wide and w high (turned) in one colour.
  void Png(const std::string& path, uint32_t w, uint32_t h, uint32_t argb = 0xFF336699) {
    sandbox.WriteFile(path, BuildPngColour(w, h, argb));
  }
  // Returns the category mask of every reload message since the fixture was set up, oldest first.
  // Nothing is cleared in between, so later expectations repeat the earlier entries.
  std::vector<uint32_t> Broadcasts() const {
    std::vector<uint32_t> masks;
    for (const auto& m : sent.Sent()) {
      EXPECT_EQ(m.m_uPage, pages::PAGE_ALL);
      if (m.m_iCode == pages::MSG_IMAGES_RELOADED) masks.push_back(m.m_uA);
    }
    return masks;
  }
  static int32_t Width(uint32_t category, uint32_t slot) { return images::GetImage(category, slot).GetWidth(); }
  // Reloads with the progress lines captured.
  static std::string Reload(uint32_t mask) {
    testsupport::StdoutCapture out;
    images::Reload(mask);
    return out.Text();
  }

  testsupport::SandboxRoot sandbox;
};

// Addresses are compared, not contents: an unknown category, a slot out of range and a slot
// without an image all yield the one shared vEmptyImage. The value 3 has two bits set and so names
// no single category.
TEST_F(ImageLibrary, MissingImagesAreTheEmptyImage) {
  EXPECT_EQ(&images::GetImage(IMGCAT_BUILTIN, IMG_COUNT), &vEmptyImage);
  EXPECT_EQ(&images::GetImage(3, 0), &vEmptyImage);
  EXPECT_EQ(&images::GetImage(IMGCAT_BRAND_GFX, 0), &vEmptyImage);
  EXPECT_EQ(&images::GetImage(IMGCAT_BACKGROUND, 5), &vEmptyImage);
  ASSERT_TRUE(images::CreateSets(2));
  EXPECT_EQ(&images::GetImage(IMGCAT_FLAVOR_MENU, 0), &vEmptyImage);
}

TEST_F(ImageLibrary, DeferredReloadsBroadcastOnce) {
  images::Reload(IMGCAT_BACKGROUND);
  images::Reload(IMGCAT_FLAGS);
  images::Reload(IMGCAT_BRAND_MENU);
  EXPECT_TRUE(Broadcasts().empty());
  images::EndDeferredReload();
  // The three requests are merged into one mask, 8 + 4 + 8192 = 8204, and announced in one
  // message.
  EXPECT_EQ(Broadcasts(), (std::vector<uint32_t>{8 | 4 | 8192}));
  images::Reload(IMGCAT_FLAGS);  // from now on at once
  images::ResetSets(0xFFFF);     // resets broadcast too, limited to 15 bits
  EXPECT_EQ(Broadcasts(), (std::vector<uint32_t>{8 | 4 | 8192, 4, 0x7FFF}));
}

TEST_F(ImageLibrary, NamedImagesLoadWhenTheirReferenceChanges) {
  images::EndDeferredReload();
  testsupport::tgaimage t;
  t.width = 4;
  t.height = 3;
  t.pixels.assign(12, 0x102030);
  sandbox.WriteFile("/usr/zerbix/custom/background.tga", testsupport::BuildTga(t));
  images::SetNamed(IMGCAT_BACKGROUND, 0, L"background.tga");
  // TGA images are not turned, so the 4 x 3 file gives a width of 4.
  EXPECT_NE(Reload(IMGCAT_BACKGROUND).find("background.tga: Done"), std::string::npos);
  EXPECT_EQ(Width(IMGCAT_BACKGROUND, 0), 4);
  images::SetNamed(IMGCAT_BACKGROUND, 0, L"background.tga");
  EXPECT_EQ(Reload(IMGCAT_BACKGROUND), "");  // same reference: kept
  images::SetNamed(IMGCAT_BACKGROUND, 0, L"");
  Reload(IMGCAT_BACKGROUND);
  EXPECT_EQ(Width(IMGCAT_BACKGROUND, 0), 0);
  images::SetNamed(IMGCAT_BRAND_GFX, 0, L"background.tga");  // not a named library: ignored
  images::SetNamed(IMGCAT_BACKGROUND, 0, L"background.tga");
  Reload(IMGCAT_BACKGROUND);
  images::ResetSets(IMGCAT_BACKGROUND);
  EXPECT_EQ(&images::GetImage(IMGCAT_BACKGROUND, 0), &vEmptyImage);
}

// Slots of the counted sets are loaded only while someone holds them. Two acquires and one release
// leave a count of 1, so the image loads; the next release brings it to 0 and the following reload
// drops it.
TEST_F(ImageLibrary, ReferenceCountsDecideWhatIsLoaded) {
  images::EndDeferredReload();
  ASSERT_TRUE(images::CreateSets(2));
  Png("/var/zerbix/images/brands/cola.png", 10, 20);
  images::SetFile(IMGCAT_BRAND_GFX, 0, 3, L"cola.png");
  Reload(IMGCAT_BRAND_GFX);
  EXPECT_EQ(Width(IMGCAT_BRAND_GFX, 3), 0);  // nobody uses it
  images::Acquire(IMGCAT_BRAND_GFX, 3);
  images::Acquire(IMGCAT_BRAND_GFX, 3);
  images::Release(IMGCAT_BRAND_GFX, 3);
  Reload(IMGCAT_BRAND_GFX);
  EXPECT_EQ(Width(IMGCAT_BRAND_GFX, 3), 20);
  EXPECT_EQ(Reload(IMGCAT_BRAND_GFX), "");  // unchanged reference: not read again
  images::Release(IMGCAT_BRAND_GFX, 3);
  Reload(IMGCAT_BRAND_GFX);
  EXPECT_EQ(Width(IMGCAT_BRAND_GFX, 3), 0);
  images::Acquire(IMGCAT_BRAND_GFX, 3);
  EXPECT_NE(Reload(IMGCAT_BRAND_GFX).find("cola.png: Done"), std::string::npos);  // read from the file again
  // Brings the count of slot 3 back to 0, so that one more Release trips the check on the counter.
  images::ReleaseAll(IMGMASK_BRANDS);
  testsupport::OpenTestLog();
  // EXPECT_EXIT runs the call in a child process, so the library in this process stays as it was.
  // Slot 9 never got a reference and already fails at the check for its entry.
  EXPECT_EXIT(images::Release(IMGCAT_BRAND_GFX, 3), testing::ExitedWithCode(255), "vLib\\[uIdx\\]->uRefCnt");
  EXPECT_EXIT(images::Release(IMGCAT_BRAND_GFX, 9), testing::ExitedWithCode(255), "vLib\\[uIdx\\]");
}

// The second argument of SetFile is the locale, the third the slot. Slot 1 has its own file only
// for locale 2, giving 22 there and 11 from locale 0 elsewhere. Slot 2 names a missing file for
// locale 1 and nothing for locale 0, so it stays empty throughout.
TEST_F(ImageLibrary, LocalesFallBackToLocaleZero) {
  images::EndDeferredReload();
  ASSERT_TRUE(images::CreateSets(3));
  Png("/var/zerbix/images/flavors/plain.png", 1, 11);
  Png("/var/zerbix/images/flavors/local.png", 1, 22);
  images::SetFile(IMGCAT_FLAVOR_TEXT, 0, 0, L"plain.png");
  images::SetFile(IMGCAT_FLAVOR_TEXT, 0, 1, L"plain.png");
  images::SetFile(IMGCAT_FLAVOR_TEXT, 2, 1, L"local.png");
  images::SetFile(IMGCAT_FLAVOR_TEXT, 1, 2, L"missing.png");
  images::SetFile(IMGCAT_FLAVOR_TEXT, 3, 0, L"local.png");  // beyond the locale count: ignored
  for (uint32_t slot = 0; slot < 3; slot++) images::Acquire(IMGMASK_FLAVORS, slot);
  struct Case {
    uint32_t locale;
    int32_t widths[3];
  };
  // Locale 1 comes after 2 so that the 22 in slot 1 has to be replaced by the fallback again.
  // Locale 7 lies beyond the three sets and behaves like locale 0.
  const Case cases[] = {{0, {11, 11, 0}}, {2, {11, 22, 0}}, {1, {11, 11, 0}}, {7, {11, 11, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    vLocale = c.locale;
    Reload(IMGMASK_FLAVORS);
    for (uint32_t slot = 0; slot < 3; slot++) EXPECT_EQ(Width(IMGCAT_FLAVOR_TEXT, slot), c.widths[slot]) << slot;
  }
}

TEST_F(ImageLibrary, BuiltinsFollowTheLanguage) {
  images::EndDeferredReload();
  const uint32_t de = vTextTable.FindLang(L"de");
  // Language 0 is the fallback, read from the Default folder; the test needs a different one.
  ASSERT_NE(de, 0u);
  Png("/usr/zerbix/images/Default/size_s.png", 1, 5);
  Png("/usr/zerbix/images/Default/size_m.png", 1, 6);
  // Only size_s exists in German, so size_m has to fall back while size_s changes from 5 to 7.
  Png("/usr/zerbix/images/de/size_s.png", 1, 7);
  Reload(IMGCAT_BUILTIN);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_S), 5);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_M), 6);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_L), 0);
  EXPECT_EQ(Reload(IMGCAT_BUILTIN), "");  // nothing changed language
  vLanguage = de;
  std::string log = Reload(IMGCAT_BUILTIN);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_S), 7);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_M), 6);  // kept: it holds language 0's image
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_L), 0);
  EXPECT_NE(log.find("/de/size_m.png: Cannot open"), std::string::npos);
  EXPECT_EQ(log.find("Default/size_m.png"), std::string::npos);
  vLanguage = 0;
  log = Reload(IMGCAT_BUILTIN);
  EXPECT_EQ(Width(IMGCAT_BUILTIN, IMG_SIZE_S), 5);
  EXPECT_NE(log.find("Default/size_s.png: Done"), std::string::npos);
  // Going back reads only size_s: size_m held the image of language 0 all along.
  EXPECT_EQ(log.find("size_m.png"), std::string::npos);
}

TEST_F(ImageLibrary, ThumbnailsOfTheSourceSet) {
  images::EndDeferredReload();
  ASSERT_TRUE(images::CreateSets(1));
  // A large image keeps the job busy while the second fetch is asked.
  sandbox.WriteFile("/var/zerbix/images/brands/cola.png",
                    testsupport::BuildPng(1024, 768, [](uint32_t x, uint32_t y) {
                      return 0xFF000000u | (((x * 2654435761u) ^ (y * 40503u)) >> 8);
                    }));
  // Only the source set gets a reference. The menu set has none of its own and derives its
  // thumbnail from this slot.
  images::SetFile(IMGCAT_BRAND_GFX, 0, 2, L"cola.png");
  gfxdc thumb, other, background;
  imgrequest r1{&thumb, 0}, r2{&other, 0}, r3{&background, 0};
  ASSERT_EQ(images::Fetch(IMGCAT_BRAND_MENU, 2, &r1), 1u);
  EXPECT_EQ(images::Fetch(IMGCAT_BRAND_MENU, 2, &r2), 0u);  // busy
  // Nothing has to be loaded for an empty slot, so the request is answered even while the job is
  // running.
  EXPECT_EQ(images::Fetch(IMGCAT_BACKGROUND, 0, &r3), 1u);  // answered at once
  EXPECT_EQ(r3.m_bDone, 1);
  while (!r1.m_bDone) {
    images::Poll();
    std::this_thread::yield();
  }
  EXPECT_EQ(thumb.GetWidth(), 100);
  EXPECT_EQ(thumb.GetHeight(), 100);
  // A slot without any reference anywhere answers at once.
  EXPECT_EQ(images::Fetch(IMGCAT_BRAND_GFX, 40, &r2), 1u);
  EXPECT_EQ(other.GetPixels(), nullptr);
  // At a reload the thumbnail set scales the source set's image too.
  images::Acquire(IMGCAT_BRAND_MENU, 2);
  Reload(IMGCAT_BRAND_MENU);
  // Both sides are 100 although the source is 1024 x 768.
  EXPECT_EQ(Width(IMGCAT_BRAND_MENU, 2), 100);
  EXPECT_EQ(images::GetImage(IMGCAT_BRAND_MENU, 2).GetHeight(), 100);
}

// The directory's own order, as the slide show walks it.
std::vector<std::string> SlideOrder(const std::string& folder) {
  // The order of readdir is up to the file system, so the expected sequence is read from the
  // folder instead of being assumed sorted.
  std::vector<std::string> order;
  DIR* d = opendir(folder.c_str());
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // The type test leaves out folders such as d.png, and the length test a file called just
    // ".png".
    if (e->d_type == DT_REG && (n.size() > 4) && (n.substr(n.size() - 4) == ".png" || n.substr(n.size() - 4) == ".tga"))
      order.push_back(n);
  }
  closedir(d);
  return order;
}

TEST_F(ImageLibrary, SlidesFollowDirectoryOrderAndWrap) {
  // The two widths differ, so the width of the slide slot tells which file is showing.
  const std::map<std::string, int32_t> widths = {{"a.png", 3}, {"b.tga", 4}};
  Png("/var/zerbix/ss/show/a.png", 1, 3);
  testsupport::tgaimage t;
  t.width = 4;
  t.pixels.assign(4, 1);
  sandbox.WriteFile("/var/zerbix/ss/show/b.tga", testsupport::BuildTga(t));
  sandbox.WriteFile("/var/zerbix/ss/show/c.txt", "not a slide");
  sandbox.MakeDir("/var/zerbix/ss/show/d.png");
  Png("/var/zerbix/ss/other/z.png", 1, 9);
  std::vector<std::string> order = SlideOrder(sandbox.Path("/var/zerbix/ss/show"));
  ASSERT_EQ(order.size(), 2u);
  testsupport::StdoutCapture quiet;
  images::SetSlideFolder(L"show");
  // With two slides the four steps must show order[0], order[1], order[0], order[1].
  for (int i = 0; i < 4; i++) {
    images::ShowNextSlide();
    EXPECT_EQ(Width(IMGCAT_SLIDE, 0), widths.at(order[i % 2])) << i;
  }
  images::SetSlideFolder(L"show");  // the same folder keeps the position
  images::ShowNextSlide();
  EXPECT_EQ(Width(IMGCAT_SLIDE, 0), widths.at(order[0]));
  images::SetSlideFolder(L"other");
  images::ShowNextSlide();
  EXPECT_EQ(Width(IMGCAT_SLIDE, 0), 9);
  images::SetSlideFolder(L"show");  // another folder starts again at its first file
  images::ShowNextSlide();
  EXPECT_EQ(Width(IMGCAT_SLIDE, 0), widths.at(order[0]));
  images::SetSlideFolder(L"../ss/show");  // refused: no slide
  images::ShowNextSlide();
  EXPECT_EQ(Width(IMGCAT_SLIDE, 0), 0);
}

}  // namespace
