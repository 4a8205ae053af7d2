/*
 * Exercises the package cache through its public calls, on files written into a sandbox directory.
 * The fixture brackets each test with Init and Shutdown, and the tests judge the cache by slot
 * paths, member contents and the number of opens. The expected open counts are absolute, so they
 * depend on counting from zero in every test.
 */
#include "arccache.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "support/pkgbuild.h"
#include "support/sandbox.h"

namespace {

// The sandbox is a member, so it is destroyed only after TearDown: the package files still exist
// while Shutdown runs.
class ArcCache : public ::testing::Test {
 protected:
  void SetUp() override { arccache::Init(); }
  void TearDown() override { arccache::Shutdown(); }

  // A package /p/<name> whose member 0 is its name; returns the host path.
  std::string Package(const std::string& name, const std::vector<std::string>& extra = {}) {
    // With the name as member 0, a plain Read shows which file was really read; the extra members
    // start at index 1.
    std::vector<std::string> members{name};
    members.insert(members.end(), extra.begin(), extra.end());
    sandbox.WriteFile("/p/" + name, testsupport::BuildPackage(members));
    return sandbox.Path("/p/" + name);
  }
  static std::string Read(const std::string& path, uint32_t member = 0) {
    std::unique_ptr<char[]> buf;
    uint32_t size;
    // A refused read becomes a string, so one EXPECT_EQ covers both outcomes; no package may use
    // this text as a member.
    if (!arccache::ReadMember(path.c_str(), member, &buf, &size)) return "<fail>";
    return std::string(buf.get(), size);
  }
  static std::vector<std::string> Slots() {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < arccache::SLOT_COUNT; i++) v.push_back(arccache::GetSlotPath(i));
    return v;
  }

  testsupport::SandboxRoot sandbox;
};

TEST_F(ArcCache, LeastRecentlyUsedSlotIsEvicted) {
  std::vector<std::string> paths;
  for (char c = 'a'; c <= 'g'; c++) paths.push_back(Package(std::string(1, c)));
  // Six reads fill the slots in order, which makes slot 0 the oldest.
  for (int i = 0; i < 6; i++) EXPECT_EQ(Read(paths[i]), std::string(1, 'a' + i));
  EXPECT_EQ(Slots(), std::vector<std::string>(paths.begin(), paths.begin() + 6));
  // The seventh file takes the slot of the first; the first back takes the second's.
  EXPECT_EQ(Read(paths[6]), "g");
  EXPECT_EQ(Slots()[0], paths[6]);
  // With "g" in slot 0, the least recently used file is "b" in slot 1, so "a" lands there.
  EXPECT_EQ(Read(paths[0]), "a");
  EXPECT_EQ(Slots()[1], paths[0]);
  // Six first reads, then "g", then "a" once more because it had been evicted.
  EXPECT_EQ(arccache::GetOpenCount(), 8u);
}

TEST_F(ArcCache, InitAgainClosesTheCachedFiles) {
  auto openFiles = [] {
    size_t n = 0;
    for (uint32_t i = 0; i < arccache::SLOT_COUNT; i++) n += arccache::GetSlotPath(i).empty() ? 0 : 1;
    return n;
  };
  auto fds = [] {
    size_t n = 0;
    // F_GETFD fails on a number that is not open, so this counts the open descriptors below 1024.
    for (int fd = 0; fd < 1024; fd++) n += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
    return n;
  };
  // Taken after SetUp, so descriptors already open by then cancel out and each cached file must
  // add exactly one.
  const size_t before = fds();
  EXPECT_EQ(Read(Package("a")), "a");
  EXPECT_EQ(Read(Package("b")), "b");
  EXPECT_EQ(openFiles(), 2u);
  EXPECT_EQ(fds(), before + 2);
  // Called with no Shutdown before it: Init itself has to release the old slots.
  arccache::Init();
  EXPECT_EQ(openFiles(), 0u);
  EXPECT_EQ(fds(), before);
}

TEST_F(ArcCache, RepeatedReadsHitTheCache) {
  std::string path = Package("pkg", {"one", "two"});
  EXPECT_EQ(Read(path, 1), "one");
  EXPECT_EQ(Read(path, 2), "two");
  uint32_t count = 0;
  EXPECT_TRUE(arccache::GetMemberCount(path.c_str(), &count));
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(arccache::HasFirstMember(path.c_str()));
  // Two reads, the member count and the first-member check all shared a single open.
  EXPECT_EQ(arccache::GetOpenCount(), 1u);
  // The package has members 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(Read(path, 3), "<fail>");
}

TEST_F(ArcCache, BusyCacheOpensPrivately) {
  std::string path = Package("pkg", {"one"});
  EXPECT_EQ(Read(path, 1), "one");
  std::promise<void> held, done;
  // Another thread takes the hold, so the reads on this one find the cache busy.
  std::thread other([&] {
    ASSERT_TRUE(arccache::TryHold());
    held.set_value();
    done.get_future().wait();
    arccache::Unhold();
  });
  // Without this wait the reads below could run before the hold is in place.
  held.get_future().wait();
  std::string second = Package("second");
  EXPECT_EQ(Read(path, 1), "one");
  EXPECT_EQ(Read(second), "second");
  // The cached open from the start plus one for each read made during the hold.
  EXPECT_EQ(arccache::GetOpenCount(), 3u);  // two private opens
  EXPECT_EQ(Slots()[1], "");                // the cache was not touched
  // Must come before join, since the other thread waits for it before it lets go.
  done.set_value();
  other.join();
  EXPECT_EQ(Read(path, 1), "one");
  EXPECT_EQ(arccache::GetOpenCount(), 3u);  // still cached
}

TEST_F(ArcCache, FailuresLeaveTheSlotEmpty) {
  std::vector<std::string> paths;
  for (char c = 'a'; c <= 'f'; c++) paths.push_back(Package(std::string(1, c)));
  // All six slots are now taken, with "a" the oldest, so a failing open has to evict to get a
  // slot.
  for (const std::string& p : paths) Read(p);
  sandbox.WriteFile("/p/junk", "not a package at all");
  // A plain blocking open of a FIFO for reading waits for a writer, so a cache that did not guard
  // against this would hang here.
  mkfifo(sandbox.Path("/p/fifo").c_str(), 0600);
  const std::string bad[] = {sandbox.Path("/p/missing"), sandbox.Path("/p/junk"), sandbox.Path("/p/fifo"),
                             sandbox.Path("/p")};
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    EXPECT_EQ(Read(b), "<fail>");
    uint32_t count;
    EXPECT_FALSE(arccache::GetMemberCount(b.c_str(), &count));
  }
  EXPECT_EQ(Slots()[0], "");
  EXPECT_FALSE(arccache::CheckDirectory(paths[1].c_str()));  // member 0 "b" is no XML
}

TEST_F(ArcCache, MemberLimitIsThreeMebibytes) {
  // The file as a whole exceeds twice the limit, so the successful read also shows that the limit
  // applies per member.
  std::string path = Package("big", {std::string(arccache::MAX_MEMBER_SIZE, 'x'),
                                     std::string(arccache::MAX_MEMBER_SIZE + 1, 'y')});
  // The limit is inclusive: exactly MAX_MEMBER_SIZE bytes pass, one more fails.
  EXPECT_EQ(Read(path, 1).size(), arccache::MAX_MEMBER_SIZE);
  EXPECT_EQ(Read(path, 2), "<fail>");
}

TEST_F(ArcCache, ReplacedFileIsReadAfresh) {
  sandbox.WriteFile("/p/dir", testsupport::BuildPackage({"<archive/>"}));
  std::string path = sandbox.Path("/p/dir");
  // Brings the first version into the cache, so the later read meets a slot with the same path.
  EXPECT_TRUE(arccache::CheckDirectory(path.c_str()));
  // Replaced by rename, as an update does: a new inode under the same name.
  sandbox.WriteFile("/p/dir.new", testsupport::BuildPackage({"<archive><resources/></archive>"}));
  ASSERT_EQ(rename(sandbox.Path("/p/dir.new").c_str(), path.c_str()), 0);
  // A descriptor kept from before the rename would still deliver the old content.
  EXPECT_EQ(Read(path), "<archive><resources/></archive>");
  EXPECT_EQ(Slots()[0], path);
  // One open for each version, the second reusing slot 0.
  EXPECT_EQ(arccache::GetOpenCount(), 2u);
}

}  // namespace
