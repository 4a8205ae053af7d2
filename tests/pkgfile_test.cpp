/*
 * Exercises the pkgfile reader and writer on small containers held in temporary files. The reader
 * tests take a byte string from BuildPackage, sometimes damage a few bytes of it, and open it
 * through OpenPackage, where a null reader means the container was refused. The patches rely on a
 * little-endian layout: version, member count, then an offset and a size for each member, with the
 * tag block behind that table in version 2. The writer test calls pkgfile directly and reopens the
 * same FILE to read back what was written.
 */
#include "pkgfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/pkgbuild.h"

namespace {

using testsupport::BuildPackage;
using testsupport::TempFileWith;

// Owns both the FILE and the reader on it. The member order matters: f is declared before r, so it
// is already open when pkgfile::Open(f) runs.
struct OpenPackage {
  explicit OpenPackage(const std::string& bytes) : f(TempFileWith(bytes)), r(pkgfile::Open(f)) {}
  ~OpenPackage() {
    // The reader goes first, while its FILE is still open; Close leaves the FILE to its owner. For
    // a refused container r is null here, so these tests also need Close to accept null.
    pkgfile::Close(r);
    fclose(f);
  }
  FILE* f;
  pkgfile::reader* r;
};

std::string Member(const OpenPackage& p, uint32_t kind, uint32_t index) {
  std::unique_ptr<char[]> buf;
  uint32_t size = 0;
  if (!pkgfile::ReadEntry(p.r, kind, index, &buf, &size, 1u << 20)) return "<none>";
  return std::string(buf.get(), size);
}

// Overwrites four bytes, lowest first: 1000 (0x3E8) becomes E8 03 00 00. The caller must keep at +
// 3 inside the string.
void Patch32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(PkgFile, VersionOneRoundTrip) {
  OpenPackage p(BuildPackage({"first", "", "third member"}));
  ASSERT_NE(p.r, nullptr);
  EXPECT_EQ(pkgfile::GetVersion(p.r), 1u);
  EXPECT_EQ(pkgfile::GetContainerStart(p.r), 0u);
  EXPECT_EQ(pkgfile::GetCount(p.r, pkgfile::KIND_MEMBER), 3u);
  EXPECT_EQ(pkgfile::GetCount(p.r, pkgfile::KIND_TAG), 0u);
  EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 0), "first");
  EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 1), "");
  EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 2), "third member");
  // Index 3 equals the count, the first index out of range.
  EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 3), "<none>");
  // A bare container has no host image.
  EXPECT_EQ(pkgfile::GetCount(p.r, pkgfile::KIND_HOST), 0u);
  EXPECT_EQ(Member(p, pkgfile::KIND_HOST, 0), "<none>");
  EXPECT_TRUE(pkgfile::CheckHeader(p.r));
}

TEST(PkgFile, VersionTwoTags) {
  OpenPackage p(BuildPackage({"m0", "m1"}, {{"NAME", "brand"}, {"ICON", "xyz"}, {"NAME", "second"}}));
  ASSERT_NE(p.r, nullptr);
  EXPECT_EQ(pkgfile::GetVersion(p.r), 2u);
  EXPECT_EQ(pkgfile::GetCount(p.r, pkgfile::KIND_TAG), 3u);
  EXPECT_EQ(Member(p, pkgfile::KIND_TAG, 1), "xyz");
  EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 1), "m1");
  uint64_t off;
  uint32_t size;
  EXPECT_EQ(pkgfile::FindTag(p.r, "NAME", &off, &size), 0);  // the first of two
  // Five bytes is "brand"; the later NAME tag, "second", would give six.
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(pkgfile::FindTag(p.r, "ICON", &off, &size), 1);
  EXPECT_EQ(pkgfile::FindTag(p.r, "NONE", &off, &size), -1);
  char id[4];
  ASSERT_TRUE(pkgfile::GetTagId(p.r, 2, id));
  // The id is four bytes without a terminator, hence the explicit length.
  EXPECT_EQ(std::string(id, 4), "NAME");
  EXPECT_FALSE(pkgfile::GetTagId(p.r, 3, id));
}

TEST(PkgFile, FoundAfterHostImages) {
  struct Case {
    const char* name;
    std::string host;
    bool found;  // whether the container after the host is found
  };
  std::string bigEndian = testsupport::MinimalElf32();
  // Byte 5 of an ELF header gives the data encoding; 2 means big-endian.
  bigEndian[5] = 2;
  std::string mz = "MZ" + std::string(100, '\0');  // no PE header behind it
  const Case cases[] = {
      {"elf32", testsupport::MinimalElf32(), true},
      {"elf64", testsupport::MinimalElf64(), true},
      {"pe32 with debug data", testsupport::MinimalPe(), true},
      {"big-endian elf", bigEndian, false},
      {"mz without pe", mz, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPackage p(BuildPackage({"hello", "world"}, {}, c.host));
    if (!c.found) {
      EXPECT_EQ(p.r, nullptr);
      continue;
    }
    ASSERT_NE(p.r, nullptr);
    // The container directly follows the host image, so its start equals the host's length.
    EXPECT_EQ(pkgfile::GetContainerStart(p.r), c.host.size());
    EXPECT_EQ(Member(p, pkgfile::KIND_MEMBER, 1), "world");
    EXPECT_EQ(pkgfile::GetCount(p.r, pkgfile::KIND_HOST), 1u);
    EXPECT_EQ(Member(p, pkgfile::KIND_HOST, 0), c.host);
    // The same host image without a container is no package.
    OpenPackage bare(c.host);
    EXPECT_EQ(bare.r, nullptr);
  }
}

TEST(PkgFile, CorruptContainersAreRefused) {
  const std::string v1 = BuildPackage({"abcd", "efgh"});
  const std::string v2 = BuildPackage({"abcd"}, {{"TAG1", "data"}});
  // The tag block follows the 8-byte header and one 8-byte member entry, at offset 16. Within it
  // the tag count is at +4, the block length at +6 and the first tag entry at +8.
  const size_t tagBlock = 8 * 2;  // one member in v2
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Takes the string by value, so v1 and v2 stay intact for the later cases.
  auto patched = [](std::string s, size_t at, uint32_t v) {
    Patch32(&s, at, v);
    return s;
  };
  cases.push_back({"version 3", patched(v1, 0, 3)});
  cases.push_back({"version 0", patched(v1, 0, 0)});
  cases.push_back({"member table past the end", patched(v1, 4, 1000)});
  // The second member's entry starts at 8 + 8 and its size field 4 bytes later. "efgh" ends the
  // file, so size 5 instead of 4 reaches just one byte too far.
  cases.push_back({"member past the end", patched(v1, 8 + 8 + 4, 5)});
  cases.push_back({"member offset past the end", patched(v1, 8 + 8, 0xFFFFFFF0u)});
  cases.push_back({"truncated", v1.substr(0, v1.size() - 1)});
  cases.push_back({"too short", v1.substr(0, 15)});
  cases.push_back({"empty", ""});
  cases.push_back({"wrong magic", patched(v2, tagBlock, 0x12345678)});
  std::string many = v2;
  // 8192 is 0x2000, so the low byte becomes 0 and the high byte 32.
  many[tagBlock + 4] = static_cast<char>(8192 & 0xFF);
  many[tagBlock + 5] = static_cast<char>(8192 >> 8);
  cases.push_back({"8192 tags", many});
  std::string pastL = v2;
  pastL[tagBlock + 8 + 6] = 100;  // tag size runs past the block length
  cases.push_back({"tag past the block", pastL});
  std::string shortL = v2;
  shortL[tagBlock + 6] = 8;  // shorter than its own table
  shortL[tagBlock + 7] = 0;
  cases.push_back({"block shorter than its table", shortL});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenPackage p(c.bytes);
    EXPECT_EQ(p.r, nullptr);
  }
  // The unpatched container opens, so the refusals of its variants come from the patched bytes.
  OpenPackage ok(v2);
  EXPECT_NE(ok.r, nullptr);
}

TEST(PkgFile, MaximumSizeIsCheckedBeforeReading) {
  const uint32_t limit = 3u << 20;
  // One member of exactly the limit and one a byte longer: the limit is inclusive, and it applies
  // when an entry is read, not when the package is opened.
  OpenPackage p(BuildPackage({std::string(limit, 'a'), std::string(limit + 1, 'b')}));
  ASSERT_NE(p.r, nullptr);
  std::unique_ptr<char[]> buf;
  uint32_t size = 0;
  EXPECT_TRUE(pkgfile::ReadEntry(p.r, pkgfile::KIND_MEMBER, 0, &buf, &size, limit));
  EXPECT_EQ(size, limit);
  // Emptied first, so the null check below shows that the refused read put nothing into buf.
  buf.reset();
  EXPECT_FALSE(pkgfile::ReadEntry(p.r, pkgfile::KIND_MEMBER, 1, &buf, &size, limit));
  EXPECT_EQ(buf, nullptr);
}

TEST(PkgFile, WriterEnforcesItsOrder) {
  FILE* out = tmpfile();
  pkgfile::writer* w = pkgfile::CreateWriter(out);
  EXPECT_FALSE(pkgfile::AddMember(w, "x", 1));  // nothing reserved yet
  // The arguments are the member slots, then the tag slots. The refused AddMember before it does
  // not spoil the writer.
  ASSERT_TRUE(pkgfile::Reserve(w, 1, 1));
  EXPECT_FALSE(pkgfile::Reserve(w, 1, 1));
  ASSERT_TRUE(pkgfile::AddMember(w, "x", 1));
  EXPECT_FALSE(pkgfile::AddTag(w, "LATE", "t", 1));  // tags come before members
  EXPECT_FALSE(pkgfile::AddMember(w, "y", 1));       // capacity reached
  EXPECT_TRUE(pkgfile::Finish(w));
  EXPECT_FALSE(pkgfile::Finish(w));
  pkgfile::DeleteWriter(w);
  pkgfile::reader* r = pkgfile::Open(out);
  ASSERT_NE(r, nullptr);
  // The reserved tag slot was never filled and is not counted, unlike an unused member slot.
  EXPECT_EQ(pkgfile::GetCount(r, pkgfile::KIND_TAG), 0u);
  pkgfile::Close(r);
  fclose(out);

  // Unused member slots become empty members; tag data is limited to 64 KiB.
  out = tmpfile();
  w = pkgfile::CreateWriter(out);
  ASSERT_TRUE(pkgfile::Reserve(w, 3, 2));
  // 0x10000 is 65536, one more than 16 bits can hold. The writer stays usable after the refusal.
  EXPECT_FALSE(pkgfile::AddTag(w, "HUGE", std::string(0x10000, 'h').data(), 0x10000));
  ASSERT_TRUE(pkgfile::AddMember(w, "only", 4));
  ASSERT_TRUE(pkgfile::Finish(w));
  pkgfile::DeleteWriter(w);
  r = pkgfile::Open(out);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pkgfile::GetCount(r, pkgfile::KIND_MEMBER), 3u);
  uint64_t off;
  // Starts at 1 so that the zero expected below must come from GetEntry.
  uint32_t size = 1;
  EXPECT_TRUE(pkgfile::GetEntry(r, pkgfile::KIND_MEMBER, 2, &off, &size));
  EXPECT_EQ(size, 0u);
  pkgfile::Close(r);
  fclose(out);
}

}  // namespace
