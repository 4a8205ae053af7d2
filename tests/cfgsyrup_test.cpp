/*
 * Exercises the package loader of the syrup databases and the sort exposed beside it. The package
 * tests write XML or container files under /var/zerbix through the fixture's sandbox, load them
 * with LoadPackage or LoadFolder, then read the result back through the database getters and the
 * captured stderr text. A fresh cfgbranddb already holds two built-in entries, so the first brand
 * a package adds has index 2, a number many checks rely on. Tests that open a well-formed
 * container call arccache::Init first and arccache::Shutdown last.
 */
#include "cfgsyrup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "arccache.h"
#include "support/capture.h"
#include "support/pkgbuild.h"
#include "support/sandbox.h"

namespace {

std::wstring W(const widestr& s) { return s.GetText(); }

TEST(SyrupSort, MatchesAReferenceSortAndStaysShallowOnSortedInput) {
  std::mt19937 rng(7);
  // The fixed seed gives the same sizes, 0 to 59 elements, on every run. iota fills in distinct
  // values, so equal elements are not covered here.
  for (int round = 0; round < 200; ++round) {
    std::vector<int32_t> v(rng() % 60);
    std::iota(v.begin(), v.end(), 0);
    std::shuffle(v.begin(), v.end(), rng);
    std::vector<int32_t> ref = v;
    std::sort(ref.begin(), ref.end());
    // Both bounds are inclusive, hence size - 1. An empty vector would give an upper bound of -1,
    // so it is skipped. The comparator is three-way: 3 against 5 gives -1, 5 against 3 gives 1,
    // equal values give 0.
    if (!v.empty()) cfgsyrup::SortRange(v.data(), 0, static_cast<int64_t>(v.size()) - 1, [](int32_t a, int32_t b) { return a < b ? -1 : a > b; });
    EXPECT_EQ(v, ref);
  }
  // Already sorted and reverse-sorted input: the worst case of a first-element
  // pivot, which must not recurse once per element.
  for (int dir = 0; dir < 2; ++dir) {
    std::vector<int32_t> v(6000);
    // The first pass is 0 up to 5999, the second 6000 down to 1.
    for (size_t i = 0; i < v.size(); ++i) v[i] = dir ? static_cast<int32_t>(v.size() - i) : static_cast<int32_t>(i);
    cfgsyrup::SortRange(v.data(), 0, static_cast<int64_t>(v.size()) - 1, [](int32_t a, int32_t b) { return a < b ? -1 : a > b; });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  }
}

TEST(SyrupDb, FreshBrandDatabaseAndFallbacks) {
  cfgbranddb db;
  // ASSERT rather than EXPECT, because the reads of entries 0 and 1 below make sense only if both
  // exist.
  ASSERT_EQ(db.GetCount(), 2u);
  EXPECT_EQ(W(db.GetId(0)), L"builtin-water");
  EXPECT_EQ(W(db.GetId(1)), L"builtin-soda");
  ASSERT_EQ(db.GetCategoryCount(), 1u);
  // -1 stands for "no entry" in a category list, so the built-ins appear in no category.
  EXPECT_EQ(db.GetCategory(0)->m_aiEntries, std::vector<int32_t>{-1});
  // The cast turns -1 into 4294967295, so passing a list's "no entry" value on as an index gets
  // the same fallback as any index past the end, such as 99.
  EXPECT_FLOAT_EQ(db.GetRatio(static_cast<uint32_t>(-1), 0), 5.0f);
  EXPECT_FLOAT_EQ(db.GetRatio(99, 1), 5.0f);
  EXPECT_EQ(db.GetWaterType(99), 1u);
  EXPECT_TRUE(db.GetFlavComboUse(99));
  EXPECT_FALSE(db.GetExtraCarb(99));
  EXPECT_EQ(db.GetFlavComboCount(99), 0u);
  EXPECT_TRUE(db.GetName(99).IsEmpty());
  EXPECT_EQ(db.FindId(widestr(L"builtin-soda")), 1);
  EXPECT_EQ(db.FindId(widestr(L"nope")), -1);
}

// gtest builds a new fixture for each test, so files and captured log text do not carry over. The
// members are constructed before SetUp runs, which means the capture is in place when the log is
// opened.
struct PackageTest : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::StderrCapture err;
  void SetUp() override { testsupport::OpenTestLog(); }
  // Without a date the version element is left out altogether, which makes an undated package. The
  // body goes in unescaped, so callers must pass well-formed XML.
  void Brand(const std::string& file, const std::string& body, const std::string& date = "") {
    std::string ver = date.empty() ? "" : "<version><date>" + date + "</date></version>";
    box.WriteFile(std::string("/var/zerbix/brands/") + file, "<brandlist>" + ver + body + "</brandlist>");
  }
  // The fixed ratio and the graphic named after the id satisfy the two checks that would otherwise
  // reject the entry. No such image file is ever written; a plain file name is enough for loading.
  static std::string B(const std::string& id, const std::string& name, const std::string& group = "",
                       const std::string& extra = "") {
    return "<brand><id>" + id + "</id><name>" + name + "</name><group>" + group +
           "</group><ratio>5</ratio><gfx>" + id + ".png</gfx>" + extra + "</brand>";
  }
  std::vector<std::wstring> Names(cfgsyrupdb& db, uint32_t cat) {
    std::vector<std::wstring> out;
    // The sign is tested before the cast, so "no entry" shows as "-" instead of looking up index
    // 4294967295.
    for (int32_t n : db.GetCategory(cat)->m_aiEntries) out.push_back(n < 0 ? L"-" : W(db.GetName(static_cast<uint32_t>(n))));
    return out;
  }
};

TEST_F(PackageTest, CategoriesSortedByCodePoint) {
  Brand("a.xml", B("b1", "apple", "B") + B("b2", "Zest", "B") + B("b3", "mango", "A") + B("b4", "Cola"));
  cfgbranddb db;
  ASSERT_TRUE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"a.xml"), false));
  ASSERT_EQ(db.GetCategoryCount(), 3u);
  EXPECT_TRUE(db.GetCategory(0)->GetName().IsEmpty());
  EXPECT_EQ(W(db.GetCategory(1)->GetName()), L"A");
  EXPECT_EQ(W(db.GetCategory(2)->GetName()), L"B");
  // Cola has no group and lands in the unnamed category, the only one of the two lists checked
  // here that starts with the "no entry" item.
  EXPECT_EQ(Names(db, 0), (std::vector<std::wstring>{L"-", L"Cola"}));
  // Upper case sorts first: 'Z' is 0x5A and 'a' is 0x61.
  EXPECT_EQ(Names(db, 2), (std::vector<std::wstring>{L"Zest", L"apple"}));
  EXPECT_EQ(db.GetCount(), 6u);  // two built-ins first
  // Only the category lists are sorted. Entries keep load order, so b1, first in the file, follows
  // the built-ins although its name comes last in group B.
  EXPECT_EQ(db.FindId(widestr(L"b1")), 2);
}

TEST_F(PackageTest, ReplacementByDateInEitherOrder) {
  for (int order = 0; order < 2; ++order) {
    Brand("old.xml", B("cola", "Old Cola"), "2024-01-05");
    Brand("new.xml", B("cola", "New Cola"), "2025-03-01");
    Brand("same.xml", B("cola", "Same Date Cola"), "2025-03-01");
    cfgbranddb db;
    // In the first order new.xml must displace old.xml, and same.xml must not displace new.xml
    // because an equal date is not newer. In the second order new.xml comes first and has to
    // survive both others.
    const wchar_t* files[2][3] = {{L"old.xml", L"new.xml", L"same.xml"}, {L"new.xml", L"same.xml", L"old.xml"}};
    // LoadPackage returns true even when the package's only brand loses to an entry already
    // present.
    for (const wchar_t* f : files[order]) ASSERT_TRUE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(f), false));
    EXPECT_EQ(db.GetCount(), 3u);
    EXPECT_EQ(W(db.GetName(2)), L"New Cola") << "order " << order;
  }
  // A package with a date replaces the built-in entry of the same id in place.
  Brand("water.xml", B("builtin-water", "Fresh Water"), "2020-01-01");
  cfgbranddb db;
  cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"water.xml"), false);
  EXPECT_EQ(db.GetCount(), 2u);
  EXPECT_EQ(W(db.GetName(0)), L"Fresh Water");
}

TEST_F(PackageTest, EntriesAreValidatedAndDefaulted) {
  Brand("mix.XML",
        "<brand><id>noratio</id><name>x</name><gfx>a.png</gfx></brand>"
        "<brand><id>nogfx</id><name>x</name><ratio>4</ratio></brand>"
        "<brand><name>anonymous</name><ratio>4</ratio><gfx>a.png</gfx></brand>"
        "<brand><id>plain</id><ratio>4.5</ratio><gfx>p.png</gfx><ncarb/><xcarb/></brand>"
        "<brand><id>ice</id><name>Ice</name><ratio>4</ratio><iceratio>6</iceratio><gfx>i.png</gfx>"
        "<flavcombo><use>whitelist</use><whitelist>cherry</whitelist><whitelist>lime</whitelist>"
        "<blacklist>vanilla</blacklist></flavcombo></brand>"
        "<brand><id>black</id><name>Black</name><ratio>4</ratio><gfx>b.png</gfx>"
        "<flavcombo><use>blacklist</use><blacklist>vanilla</blacklist></flavcombo></brand>"
        "<brand><id>none</id><name>None</name><ratio>4</ratio><gfx>n.png</gfx>"
        "<flavcombo><use>whitelist</use></flavcombo></brand>"
        "<brand><id>escape</id><name>Escape</name><ratio>4</ratio><gfx>../../etc/e.png</gfx></brand>");
  cfgbranddb db;
  ASSERT_TRUE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"mix.XML"), false));
  std::string log = err.Text();
  EXPECT_NE(log.find("E: Ratio invalid or missing for brand noratio"), std::string::npos);
  EXPECT_NE(log.find("E: No default graphic for brand nogfx"), std::string::npos);
  EXPECT_NE(log.find("E: No ID for syrup in file mix.XML"), std::string::npos);
  EXPECT_NE(log.find("W: No name for syrup plain"), std::string::npos);
  // An image name that leaves its folder counts as a missing image; the brand stays.
  EXPECT_NE(log.find("E: Image name \"../../etc/e.png\""), std::string::npos);
  // Two built-ins plus plain, ice, black, none and escape. The entries lacking a ratio, a graphic
  // or an id are dropped, while a missing name only warns and the id takes its place.
  ASSERT_EQ(db.GetCount(), 7u);

  int32_t plain = db.FindId(widestr(L"plain"));
  EXPECT_EQ(W(db.GetName(static_cast<uint32_t>(plain))), L"plain");
  EXPECT_FLOAT_EQ(db.GetRatio(static_cast<uint32_t>(plain), 1), 4.5f);  // iceratio falls back to the ratio
  EXPECT_EQ(db.GetWaterType(static_cast<uint32_t>(plain)), 0u);
  EXPECT_TRUE(db.GetExtraCarb(static_cast<uint32_t>(plain)));
  // With no flavcombo element the list acts as an empty blacklist: true with a count of 0.
  EXPECT_TRUE(db.GetFlavComboUse(static_cast<uint32_t>(plain)));
  EXPECT_EQ(db.GetFlavComboCount(static_cast<uint32_t>(plain)), 0u);

  uint32_t ice = static_cast<uint32_t>(db.FindId(widestr(L"ice")));
  EXPECT_FLOAT_EQ(db.GetRatio(ice, 1), 6.0f);
  // False means whitelist. Only the list named by use is kept, so vanilla from the blacklist is
  // not counted.
  EXPECT_FALSE(db.GetFlavComboUse(ice));
  ASSERT_EQ(db.GetFlavComboCount(ice), 2u);
  EXPECT_EQ(W(db.GetFlavComboId(ice, 1)), L"lime");

  uint32_t black = static_cast<uint32_t>(db.FindId(widestr(L"black")));
  // True is also the answer for an unknown index, so it is the count of 1 below that shows the
  // entry was really found.
  EXPECT_TRUE(db.GetFlavComboUse(black));
  EXPECT_EQ(db.GetFlavComboCount(black), 1u);
  uint32_t none = static_cast<uint32_t>(db.FindId(widestr(L"none")));
  // An empty whitelist stays a whitelist and does not turn into the default seen for plain.
  EXPECT_FALSE(db.GetFlavComboUse(none));
  EXPECT_EQ(db.GetFlavComboCount(none), 0u);
}

TEST_F(PackageTest, FolderLoadSkipsBrokenPackages) {
  Brand("good.xml", B("g", "Good"));
  box.WriteFile("/var/zerbix/brands/broken.xml", "<brandlist><brand>");
  box.WriteFile("/var/zerbix/brands/junk.pkg", "not a container");
  // A directory whose name ends like a package must not upset the folder scan.
  box.MakeDir("/var/zerbix/brands/sub.xml");
  cfgbranddb db;
  cfgsyrup::LoadFolder(FOLDER_BRANDS, db);
  EXPECT_EQ(db.FindId(widestr(L"g")), 2);
  EXPECT_NE(err.Text().find("Could not open broken.xml"), std::string::npos);
  EXPECT_NE(err.Text().find("Could not open package junk.pkg"), std::string::npos);
  EXPECT_FALSE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"missing.xml"), false));
}

TEST_F(PackageTest, FlavorsFormOneCategory) {
  box.WriteFile("/var/zerbix/flavors/f.xml",
                "<flavorlist><flavor><id>cherry</id><name>Cherry</name><group>red</group><ratio>20</ratio>"
                "<textgfx>c.png</textgfx></flavor><flavor><id>lime</id><name>Lime</name><group>green</group>"
                "<ratio>20</ratio><textgfx>l.png</textgfx></flavor></flavorlist>");
  cfgflavordb db;
  cfgsyrup::LoadFolder(FOLDER_FLAVORS, db);
  // Unlike the brands, a flavor database starts without built-in entries.
  ASSERT_EQ(db.GetCount(), 2u);
  EXPECT_EQ(db.GetCategoryCount(), 1u);
  // The groups red and green do not split the list, which still begins with the "no entry" item.
  EXPECT_EQ(Names(db, 0), (std::vector<std::wstring>{L"-", L"Cherry", L"Lime"}));
}

// A container package: member 0 is the description, the others its images.
// A graphic given by member index counts as present even when that member is
// a TGA (which brands do not use); a member beyond the container is ignored.
TEST_F(PackageTest, ContainerPackages) {
  // The checks up to Shutdown are all EXPECT, so a failing one does not return early and leave the
  // cache initialized.
  arccache::Init();
  std::string xml =
      "<brandlist><version><date>2026-02-01</date></version>"
      "<resources><resource idx='1' type='image/png'/><resource idx='2' type='image/tga'/>"
      "<resource idx='9' type='image/png'/></resources>"
      "<brand><id>p</id><name>Packed</name><ratio>5</ratio><gfx><res idx='1'/></gfx></brand>"
      "<brand><id>t</id><name>Targa</name><ratio>5</ratio><gfx><res idx='2'/></gfx></brand></brandlist>";
  // Members are numbered from 0, so these three have indices 0 to 2 and resource 9 points past the
  // end. The image bytes are plain text, yet the package loads.
  box.WriteFile("/var/zerbix/brands/pack.brand", testsupport::BuildPackage({xml, "png bytes", "tga bytes"}));
  box.WriteFile("/var/zerbix/brands/broken.brand", testsupport::BuildPackage({"<brandlist>", "x"}));
  cfgbranddb db;
  EXPECT_TRUE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"pack.brand"), false));
  EXPECT_EQ(db.FindId(widestr(L"p")), 2);
  EXPECT_EQ(db.FindId(widestr(L"t")), 3);
  EXPECT_FALSE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"broken.brand"), false));
  EXPECT_NE(err.Text().find("Could not open package broken.brand"), std::string::npos);
  arccache::Shutdown();
}

// A package (or its description member) one byte above the size limit is
// refused before parsing, with its size and the limit, and skipped like a
// package that does not parse.
TEST_F(PackageTest, PackagesAboveTheSizeLimitAreRefused) {
  arccache::Init();
  std::string big = "<brandlist><brand><id>big</id><name>Big</name><ratio>5</ratio><gfx>b.png</gfx></brand><!--";
  // The 15 bytes held back are exactly the length of the closing text added next. The padding sits
  // inside an XML comment, so the file still parses as one brand.
  big.resize(xpathdoc::MAX_FILE_SIZE - 15, 'x');
  big += "--></brandlist>";
  ASSERT_EQ(big.size(), xpathdoc::MAX_FILE_SIZE);
  box.WriteFile("/var/zerbix/brands/limit.xml", big);
  // The extra space after the root element leaves the XML well-formed, so size is the only reason
  // to refuse it.
  box.WriteFile("/var/zerbix/brands/over.xml", big + " ");
  // The size reported for this one is that of the description member, not of the whole container.
  box.WriteFile("/var/zerbix/brands/over.brand", testsupport::BuildPackage({big + " ", "png bytes"}));
  cfgbranddb db;
  EXPECT_TRUE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"limit.xml"), false));
  EXPECT_FALSE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"over.xml"), false));
  EXPECT_FALSE(cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(L"over.brand"), false));
  std::string log = err.Text();
  // The expected text spells out the limit, 3 * 1024 * 1024 = 3145728, so a change of
  // MAX_FILE_SIZE has to be repeated here.
  for (const char* name : {"over.xml", "over.brand"})
    EXPECT_NE(log.find(std::string("E: /var/zerbix/brands/") + name + " is 3145729 bytes, above the limit of 3145728 bytes"),
              std::string::npos)
        << log;
  EXPECT_NE(log.find("Could not open over.xml"), std::string::npos);
  EXPECT_NE(log.find("Could not open package over.brand"), std::string::npos);
  // A file of exactly the limit must load without being mentioned in the log.
  EXPECT_EQ(log.find("limit.xml"), std::string::npos) << log;
  EXPECT_EQ(db.FindId(widestr(L"big")), 2);
  arccache::Shutdown();
}

}  // namespace
