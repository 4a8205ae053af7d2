/*
 * Drives images::LoadImage and the background job against a sandboxed file tree and checks the
 * returned flag, the progress text on stdout and the pixels that land in a gfxdc. The ImageLoad
 * fixture starts arccache before images and stops them in reverse, while its helpers turn bytes
 * into a file reference and a load into an outcome. Archive lookups read the tail of the running
 * executable, so OwnArchive appends an archive to a copy of this binary and runs that copy as a
 * child process. The ArchiveChild tests do their work only in that child, which they recognise by
 * the UI_ARCHIVE_CHILD variable.
 */
#include "images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "arccache.h"
#include "base/filesys.h"
#include "linux/linuxgfx.h"
#include "support/capture.h"
#include "support/pkgbuild.h"
#include "support/pngbuild.h"
#include "support/sandbox.h"
#include "support/target.h"
#include "support/tgabuild.h"
#include "texttable.h"

namespace {

using testsupport::BuildPng;
using testsupport::BuildPngColour;

// A pixel that tells where it came from.
uint32_t Marker(uint32_t x, uint32_t y) { return 0xFF000000u | (x << 12) | y; }
// Pixels that do not compress, so decoding takes a while.
uint32_t Noise(uint32_t x, uint32_t y) { return 0xFF000000u | ((x * 2654435761u) ^ (y * 40503u)) >> 8; }

// Sets only the pixel; width, height and the other header fields keep the defaults of tgaimage.
testsupport::tgaimage OnePixelTga() {
  testsupport::tgaimage t;
  t.pixels = {0x123456};
  return t;
}

class ImageLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    arccache::Init();
    images::Init();
  }
  void TearDown() override {
    images::Shutdown();
    arccache::Shutdown();
  }

  // What one load returned, together with everything it printed on the way.
  struct Outcome {
    bool ok;
    std::string line;
  };
  Outcome Load(gfxdc* dst, const imgref& ref, const wchar_t* sub = nullptr) {
    testsupport::StdoutCapture out;
    bool ok = images::LoadImage(dst, ref, sub, images::GetMainContext());
    // The text is copied out while the capture is still alive; it ends when this scope does.
    return {ok, out.Text()};
  }
  // A file in the images folder.
  imgref File(const std::string& name, const std::string& bytes) {
    sandbox.WriteFile("/usr/zerbix/images/" + name, bytes);
    // IMGTYPE_AUTO leaves the kind to the file's extension, which is why the tests choose names
    // with care.
    return imgref(widestr::FromUtf8(name.c_str()), 0, IMGTYPE_AUTO, static_cast<uint8_t>(FOLDER_IMAGES));
  }

  // As a member it is built before SetUp and destroyed after TearDown, so Init and Shutdown both
  // run with the sandbox in place.
  testsupport::SandboxRoot sandbox;
};

// A still image is limited by its pixel count: 1024 x 768 = 786432 passes in either orientation,
// while 1024 x 769 = 787456 is refused. An animated one may be far larger, 2048 x 2048 = 4194304,
// yet 2049 x 16 = 32784 fails, so there the side length counts.
TEST_F(ImageLoad, PixelLimits) {
  struct Case {
    const char* name;
    uint32_t w, h;
    bool animated;
    bool ok;
  };
  const Case cases[] = {
      {"a.png", 1024, 768, false, true},   {"b.png", 1024, 769, false, false},
      {"c.apng", 2048, 2048, true, true},  {"d.apng", 2049, 16, true, false},
      {"e.png", 768, 1024, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string png = BuildPngColour(c.w, c.h, 0xFF112233);
    if (c.animated) png = testsupport::MakeAnimated(png, c.w, c.h);
    gfxdc dst;
    Outcome o = Load(&dst, File(c.name, png));
    EXPECT_EQ(o.ok, c.ok) << o.line;
    if (c.ok) {
      // A result of 0 from rfind with start position 0 means the text begins with this prefix.
      EXPECT_EQ(o.line.rfind("Loading ", 0), 0u) << o.line;
      EXPECT_NE(o.line.find(": Done "), std::string::npos) << o.line;
      EXPECT_EQ(dst.GetWidth(), static_cast<int32_t>(c.h));  // held turned a quarter turn
      EXPECT_EQ(dst.GetHeight(), static_cast<int32_t>(c.w));
    } else {
      EXPECT_NE(o.line.find("Size error\n"), std::string::npos) << o.line;
    }
  }
  gfxdc dst;
  // The pixel limit holds for TGA too: the same 1024 x 769 is refused. Type 10 is the run-length
  // encoded true-colour kind of that format.
  Outcome o = Load(&dst, File("big.tga", testsupport::BuildTga([] {
                                testsupport::tgaimage t;
                                t.type = 10;
                                t.width = 1024;
                                t.height = 769;
                                t.pixels.assign(1024 * 769, 7);
                                return t;
                              }())));
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.line.find("Size error"), std::string::npos);
}

// A PNG source pixel (x, y) ends up at (99 - y, x) for a height of 100. For example (299, 0), the
// top right corner, is read back at (99, 299), the bottom right one.
TEST_F(ImageLoad, PngIsTurnedTgaIsNot) {
  gfxdc png;
  ASSERT_TRUE(Load(&png, File("wide.png", BuildPng(300, 100, Marker))).ok);
  ASSERT_EQ(png.GetWidth(), 100);
  ASSERT_EQ(png.GetHeight(), 300);
  // Quarter turn clockwise: the source's top row is the right column.
  for (uint32_t y : {0u, 37u, 99u})
    for (uint32_t x : {0u, 150u, 299u}) EXPECT_EQ(png.GetPixel(99 - y, x), Marker(x, y));

  testsupport::tgaimage t;
  t.width = 3;
  t.height = 2;
  // Bit 0x20 of a TGA descriptor puts the origin at the top, so rows are stored top first and the
  // value 6 belongs to (2, 1).
  t.descriptor = 0x20;
  t.pixels = {1, 2, 3, 4, 5, 6};
  gfxdc tga;
  ASSERT_TRUE(Load(&tga, File("wide.tga", testsupport::BuildTga(t))).ok);
  EXPECT_EQ(tga.GetWidth(), 3);
  EXPECT_EQ(tga.GetHeight(), 2);
  // The stored value 6 comes back with the alpha byte filled in as opaque.
  EXPECT_EQ(tga.GetPixel(2, 1), 0xFF000006u);
}

TEST_F(ImageLoad, KindsAndFailures) {
  const std::string png = BuildPngColour(4, 4, 0xFF00FF00);
  // Members count from 0: the XML directory is 0, the PNG 1 and the TGA 2, so member 3 is the
  // first one past the end.
  sandbox.WriteFile("/var/zerbix/brands/pkg.brand", testsupport::BuildPackage({"<brandlist/>", png, testsupport::BuildTga(OnePixelTga())}));
  // A plain blocking open of a FIFO without a writer never returns, so a loader that did not rule
  // out such files would hang the test here.
  mkfifo(sandbox.Path("/usr/zerbix/images/fifo.png").c_str(), 0600);
  struct Case {
    const char* what;
    imgref ref;
    bool ok;
    const char* text;
  };
  auto member = [](uint16_t m, uint8_t type) { return imgref(L"pkg.brand", m, type, static_cast<uint8_t>(FOLDER_BRANDS)); };
  // The truncated PNG loses 20 bytes: the 12 bytes of its closing IEND chunk and 8 more from the
  // chunk before. Its signature and header stay intact, so it fails later than the plain text file
  // does, and with another message.
  const Case cases[] = {
      {"capital extension", File("UP.PNG", png), true, "Done"},
      {"jpg", File("photo.jpg", png), false, "Invalid type\n"},
      {"no extension", File("noext", png), false, "Invalid type\n"},
      {"missing", imgref(L"none.png", 0, 0, static_cast<uint8_t>(FOLDER_IMAGES)), false, "Cannot open\n"},
      {"fifo", imgref(L"fifo.png", 0, 0, static_cast<uint8_t>(FOLDER_IMAGES)), false, "Cannot open\n"},
      {"truncated png", File("cut.png", png.substr(0, png.size() - 20)), false, "Mem error\n"},
      {"not a png", File("text.png", "hello"), false, "Error reading\n"},
      {"member png", member(1, IMGTYPE_PNG), true, "Loading "},
      {"member tga", member(2, IMGTYPE_TGA), true, "Done"},
      {"member of type 0", member(1, IMGTYPE_AUTO), false, "Invalid type\n"},
      {"member past the end", member(3, IMGTYPE_PNG), false, "Cannot open\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfxdc dst;
    Outcome o = Load(&dst, c.ref);
    EXPECT_EQ(o.ok, c.ok) << o.line;
    EXPECT_NE(o.line.find(c.text), std::string::npos) << o.line;
    // Success or failure, the progress line has to be finished, or the next output would run into
    // it.
    EXPECT_EQ(o.line.back(), '\n');
  }
}

TEST_F(ImageLoad, NamesLeavingTheirFolderAreRefused) {
  // The file exists outside the images folder, so a name that slipped through would really load
  // and the test would notice.
  sandbox.WriteFile("/usr/zerbix/secret.png", BuildPngColour(2, 2, 0xFFFFFFFF));
  testsupport::OpenTestLog();
  // Each pair is the name and the subfolder, since either of them can lead out of the folder.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"../secret.png", nullptr}, {L"/usr/zerbix/secret.png", nullptr}, {L"a/./b.png", nullptr},
      {L"secret.png", L".."},      {L"secret.png", L"x/../.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.first)));
    testsupport::StderrCapture err;
    gfxdc dst;
    EXPECT_FALSE(Load(&dst, imgref(c.first, 0, 0, static_cast<uint8_t>(FOLDER_IMAGES)), c.second).ok);
    EXPECT_NE(err.Text().find("E: "), std::string::npos);
  }
}

// The 5 x 6 PNG is held turned, hence the width of 6. The failed second load must leave both that
// size and the pixels alone.
TEST_F(ImageLoad, FailureKeepsTheDestination) {
  gfxdc dst;
  ASSERT_TRUE(Load(&dst, File("ok.png", BuildPngColour(5, 6, 0xFF123456))).ok);
  EXPECT_FALSE(Load(&dst, imgref(L"gone.png", 0, 0, static_cast<uint8_t>(FOLDER_IMAGES))).ok);
  EXPECT_EQ(dst.GetWidth(), 6);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF123456u);
}

// The job loads on its own thread; its result lands in the request when Poll
// collects it. A request while it runs is refused.
TEST_F(ImageLoad, OneBackgroundJobAtATime) {
  // A large noisy image keeps the job busy long after StartJob returns.
  imgref big = File("big.png", BuildPng(1024, 768, Noise));
  imgref small = File("small.png", BuildPngColour(8, 4, 0xFF0000FF));
  gfxdc first, second, third;
  // Each request pairs the destination with a done flag that starts at 0.
  imgrequest r1{&first, 0}, r2{&second, 0}, r3{&third, 0};
  ASSERT_NE(images::StartJob(&r1, big, nullptr), 0u);
  // Zero means the job was not taken; the request is then left untouched, as the check of
  // r2.m_bDone below confirms.
  EXPECT_EQ(images::StartJob(&r2, small, nullptr), 0u);
  // Completion is seen only through Poll, so waiting without calling it would never end.
  while (!r1.m_bDone) {
    images::Poll();
    std::this_thread::yield();
  }
  EXPECT_EQ(first.GetWidth(), 768);
  EXPECT_EQ(r2.m_bDone, 0);
  // A failing load answers with the empty image; the thumbnail maker scales.
  ASSERT_NE(images::StartJob(&r2, imgref(L"gone.png", 0, 0, static_cast<uint8_t>(FOLDER_IMAGES)), nullptr), 0u);
  while (!r2.m_bDone) images::Poll();
  EXPECT_EQ(second.GetPixels(), nullptr);
  ASSERT_NE(images::StartJob(&r3, small, images::MakeThumb), 0u);
  while (!r3.m_bDone) images::Poll();
  // The 8 x 4 source fills the whole 100 x 100 thumbnail, and being of one colour it must keep
  // that colour at the centre.
  EXPECT_EQ(third.GetWidth(), 100);
  EXPECT_EQ(third.GetHeight(), 100);
  EXPECT_EQ(third.GetPixel(50, 50), 0xFF0000FFu);
}

TEST_F(ImageLoad, ShutdownWaitsForTheJob) {
  imgref big = File("big.png", BuildPng(512, 512, Noise));
  auto* target = new gfxdc();
  imgrequest r{target, 0};
  ASSERT_NE(images::StartJob(&r, big, nullptr), 0u);
  delete target;  // the requester is gone before the job ends
  images::Shutdown();
  // The flag still at 0 shows that Shutdown dropped the result instead of delivering it to the
  // deleted target.
  EXPECT_EQ(r.m_bDone, 0);
  // TearDown calls Shutdown again, so the module is started once more to give that call its
  // counterpart.
  images::Init();
}

}  // namespace

namespace {

// The resource archive is read from the program's own file. A copy of this
// test program with an archive appended runs the ArchiveChild tests below,
// which find that archive as the program's own.
class OwnArchive : public ::testing::Test {
 protected:
  testsupport::targetrun RunWithArchive(const std::string& archive, const char* filter) {
    std::string self = testsupport::ReadWholeFile("/proc/self/exe");
    EXPECT_FALSE(self.empty());
    std::string copy = sandbox.Path("/bin/test_copy");
    testsupport::MakeDirs(sandbox.Path("/bin"));
    {
      // The copy must be closed before it is run, because Linux refuses to execute a file that is
      // still open for writing.
      FILE* f = fopen(copy.c_str(), "wb");
      fwrite(self.data(), 1, self.size(), f);
      fwrite(archive.data(), 1, archive.size(), f);
      fclose(f);
    }
    // Files made by fopen carry no execute permission.
    chmod(copy.c_str(), 0755);
    // The child inherits the variable. It is removed right after the run so that ArchiveChild
    // tests in this process still skip.
    setenv("UI_ARCHIVE_CHILD", "1", 1);
    testsupport::targetrun r = testsupport::RunTarget(copy, {std::string("--gtest_filter=") + filter});
    unsetenv("UI_ARCHIVE_CHILD");
    return r;
  }
  testsupport::SandboxRoot sandbox;
};

// Builds the directory that becomes member 0 of the package, so numbering starts at 1 for the
// first entry. Names go into the XML as given; the caller has to escape quotes, as in &quot;.
std::string Directory(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml = "<archive><resources>";
  int idx = 1;
  for (const auto& e : entries)
    xml += "<resource name=\"" + e.first + "\" idx=\"" + std::to_string(idx++) + "\" type=\"" + e.second + "\"/>";
  return xml + "</resources></archive>";
}

TEST_F(OwnArchive, EntriesAreFoundByKey) {
  const std::string png = BuildPngColour(3, 2, 0xFF445566);
  std::string archive = testsupport::BuildPackage({Directory({{"Default/menu/up.png", "image/png"},
                                                               {"Default/odd.png", "image/jpeg"},
                                                               {"x/y's &quot;z&quot;.png", "image/png"}}),
                                                    png, png, png});
  testsupport::targetrun r = RunWithArchive(archive, "ArchiveChild.Lookups");
  EXPECT_EQ(r.status, 0) << r.output;
  // The exit status alone proves little, since a run whose test was skipped or not matched by the
  // filter also ends with 0.
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

TEST_F(OwnArchive, GeneratedArtworkHoldsTheArchiveBuiltins) {
  std::string archive = testsupport::ReadWholeFile(std::string(UI_BINARY_DIR) + "/artwork/resources.pkg");
  ASSERT_FALSE(archive.empty()) << "the artwork target builds it";
  testsupport::targetrun r = RunWithArchive(archive, "ArchiveChild.Builtins");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

class ArchiveChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("UI_ARCHIVE_CHILD")) GTEST_SKIP() << "runs in a copy with an appended archive";
    arccache::Init();
    images::Init();
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when nothing has been started that could be shut
    // down.
    if (!getenv("UI_ARCHIVE_CHILD")) return;
    images::Shutdown();
    arccache::Shutdown();
  }
  static std::string Load(gfxdc* dst, const wchar_t* name, const wchar_t* sub, bool* ok) {
    testsupport::StdoutCapture out;
    *ok = images::LoadImage(dst, imgref(name, 0, IMGTYPE_AUTO, IMGLOC_ARCHIVE), sub, images::GetMainContext());
    return out.Text();
  }
};

// The key is the subfolder and the name joined by a slash, so "Default" and "menu/up.png" find
// "Default/menu/up.png". All entries hold the same 3 x 2 PNG, which is 2 wide once turned.
TEST_F(ArchiveChild, Lookups) {
  gfxdc dst;
  bool ok = false;
  std::string line = Load(&dst, L"menu/up.png", L"Default", &ok);
  EXPECT_TRUE(ok) << line;
  EXPECT_EQ(dst.GetWidth(), 2);
  EXPECT_NE(line.find("/Default/menu/up.png: Done"), std::string::npos) << line;
  // Another MIME type: loaded by its extension after a note.
  line = Load(&dst, L"odd.png", L"Default", &ok);
  EXPECT_TRUE(ok) << line;
  EXPECT_NE(line.find("Archive contains invalid type\n"), std::string::npos) << line;
  // Quotes in the key go through the XPath literal.
  line = Load(&dst, L"y's \"z\".png", L"x", &ok);
  EXPECT_TRUE(ok) << line;
  // A key the directory lacks: the destination keeps its image.
  line = Load(&dst, L"menu/dn.png", L"Default", &ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(line.find("Cannot open\n"), std::string::npos) << line;
  EXPECT_EQ(dst.GetWidth(), 2);
}

TEST_F(ArchiveChild, Builtins) {
  vTextTable.SetBuiltin(vTextLanguages);
  {
    testsupport::StdoutCapture quiet;
    // Reloads are held back until this call; after it the next Reload loads at once.
    images::EndDeferredReload();
    images::Reload(IMGCAT_BUILTIN);
  }
  for (uint32_t slot = 0; slot < IMG_ARCHIVE_COUNT; slot++)
    EXPECT_GT(images::GetImage(IMGCAT_BUILTIN, slot).GetWidth(), 0) << slot;
}

}  // namespace
