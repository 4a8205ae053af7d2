/*
 * Checks the file layer inside a sandbox folder tree: path building, copies and removals, folder
 * iteration, the safe save and the USB polling. Tests pass system paths such as /var/zerbix/a.txt
 * to the code, and SandboxRoot::Path gives the real host path where a test calls chmod, symlink or
 * stat itself. Tests that expect a complaint open the log first and then match the text captured
 * from stderr. The safe save runs on a table of replaced system calls, one of which can be made to
 * fail through a global that the fixture resets. The USB tests load the system settings before
 * UsbInit and then drive mounting by polling.
 */
#include "base/filesys.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "base/syscfgsystem.h"
#include "hostmount.h"
#include "support/capture.h"
#include "support/sandbox.h"

namespace {

using testsupport::SandboxRoot;

// Runs each row through all three forms of the path call, which must agree. The location can
// change the base as well as the prefix: FOLDER_BACKGROUND is /usb/images on the stick but
// /var/zerbix on the device.
TEST(FilesysPath, FolderTableOnDeviceAndStick) {
  struct row {
    uint32_t folder;
    const wchar_t* sub;
    const wchar_t* name;
    filesys::location where;
    // UTF-8 text of the system path; the sandbox's own host folder must not show up in it.
    const char* expected;
  } rows[] = {
      {FOLDER_DATA, nullptr, L"settings.xml", filesys::ON_DEVICE, "/var/zerbix/settings.xml"},
      {FOLDER_SLIDES, L"a", nullptr, filesys::ON_USB, "/usb/images/ss/a"},
      {FOLDER_DATA, nullptr, nullptr, filesys::ON_USB, "/usb"},
      {FOLDER_BACKGROUND, nullptr, nullptr, filesys::ON_USB, "/usb/images"},
      {FOLDER_BACKGROUND, nullptr, nullptr, filesys::ON_DEVICE, "/var/zerbix"},
      {FOLDER_SOURCES, L"", L"", filesys::ON_DEVICE, "/sources//"},
      {FOLDER_FLAGS, L"sub/dir", L"x.png", filesys::ON_DEVICE, "/usr/zerbix/images/flags/sub/dir/x.png"},
      {FOLDER_BRANDS, nullptr, L"K\u00f6ln\u4e2d.brand", filesys::ON_DEVICE,
       "/var/zerbix/brands/K\xc3\xb6ln\xe4\xb8\xad.brand"},
  };
  for (const row& r : rows) {
    const char* p = filesys::GetPath(r.folder, r.sub, r.name, r.where);
    ASSERT_NE(p, nullptr) << r.expected;
    EXPECT_STREQ(p, r.expected);
    EXPECT_EQ(filesys::GetPathW(r.folder, r.sub, r.name, r.where), widestr::FromUtf8(r.expected));
    // NewPath hands over a char array that the caller owns and must release with delete[].
    std::unique_ptr<char[]> copy(filesys::NewPath(r.folder, r.sub, r.name, r.where));
    EXPECT_STREQ(copy.get(), r.expected);
  }
}

// A refused path is a null pointer from GetPath and NewPath but an empty string from GetPathW, so
// callers of the wide form have to test the length.
TEST(FilesysPath, UnknownFolderAndUnsafeComponentsGiveNoPath) {
  EXPECT_EQ(filesys::GetPath(14), nullptr);
  EXPECT_EQ(filesys::GetPathW(14).GetLength(), 0u);
  EXPECT_EQ(filesys::NewPath(14), nullptr);
  for (const wchar_t* bad : {L"../etc/passwd", L"/etc/passwd", L"a/../../b", L".", L"a/./b", L".."}) {
    EXPECT_EQ(filesys::GetPath(FOLDER_IMAGES, nullptr, bad), nullptr) << bad;
    // The same bad text is tried as the subfolder with a good file name, since both parts must
    // pass the check.
    EXPECT_EQ(filesys::GetPath(FOLDER_IMAGES, bad, L"x.png"), nullptr) << bad;
    EXPECT_EQ(filesys::GetPathW(FOLDER_IMAGES, nullptr, bad).GetLength(), 0u);
  }
  // The check is on whole path components: a name that merely starts with two dots is an ordinary
  // file name.
  EXPECT_NE(filesys::GetPath(FOLDER_IMAGES, nullptr, L"..x.png"), nullptr);
}

TEST(FilesysPath, BareNames) {
  for (const wchar_t* ok : {L"a.png", L"..a", L"x y"}) EXPECT_TRUE(filesys::IsBareName(ok)) << ok;
  for (const wchar_t* bad : {L"", L".", L"..", L"a/b", L"/a"}) EXPECT_FALSE(filesys::IsBareName(bad)) << bad;
  EXPECT_FALSE(filesys::IsBareName(nullptr));
}

TEST(FilesysPath, ExecutablePathIsThisProgram) {
  // For FOLDER_EXE the subfolder and name do not take part in the result.
  const char* p = filesys::GetPath(FOLDER_EXE, L"ignored", L"ignored");
  ASSERT_NE(p, nullptr);
  char buf[512];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  ASSERT_GT(n, 0);
  // readlink does not terminate what it writes, which is why one byte of the buffer was held back
  // above.
  buf[n] = 0;
  // The exact comparison is made for links shorter than 256 bytes; a longer one skips it.
  if (n < 256) {
    EXPECT_STREQ(p, buf);
  }
  EXPECT_EQ(filesys::GetExePathW(), widestr::FromUtf8(p));
}

TEST(FilesysOps, TestsCopiesAndRemovals) {
  SandboxRoot root;
  root.WriteFile("/var/zerbix/a.txt", "alpha");
  root.WriteFile("/var/zerbix/tree/sub/b.txt", "beta");
  EXPECT_TRUE(filesys::IsFile("/var/zerbix/a.txt"));
  EXPECT_FALSE(filesys::IsDir("/var/zerbix/a.txt"));
  EXPECT_TRUE(filesys::IsDir("/var/zerbix/tree"));
  EXPECT_FALSE(filesys::IsFile("/var/zerbix/missing"));

  // Names that look like options are still paths.
  EXPECT_TRUE(filesys::CopyFile("/var/zerbix/-rf", "/var/zerbix/a.txt"));
  // CopyFile takes the destination first and the source second, as CopyTree does.
  EXPECT_EQ(root.ReadFile("/var/zerbix/-rf"), "alpha");
  struct stat st;
  ASSERT_EQ(stat(root.Path("/var/zerbix/-rf").c_str(), &st), 0);
  // The mask looks at the read and write bits of owner and group alone, so bits for others do not
  // decide the test.
  EXPECT_EQ(st.st_mode & 0660, 0660u);
  EXPECT_FALSE(filesys::CopyFile("/var/zerbix/c.txt", "/var/zerbix/missing"));

  EXPECT_TRUE(filesys::CopyTree("/var/zerbix/copy", "/var/zerbix/tree"));
  EXPECT_EQ(root.ReadFile("/var/zerbix/copy/sub/b.txt"), "beta");

  EXPECT_TRUE(filesys::RemoveFile("/var/zerbix/-rf"));
  // Removing a name that is already gone counts as a failure, not as a success with nothing to do.
  EXPECT_FALSE(filesys::RemoveFile("/var/zerbix/-rf"));
  EXPECT_TRUE(filesys::RemoveTree("/var/zerbix/copy"));
  EXPECT_FALSE(root.Exists("/var/zerbix/copy"));
  EXPECT_TRUE(root.Exists("/var/zerbix/tree/sub/b.txt"));
}

// Gives the type and permission bits of a sandbox entry, or 0 if there is none. It uses lstat, so
// a link reports itself and not its target; callers rely on this to tell a link from a copied
// file.
mode_t ModeOf(const SandboxRoot& root, const std::string& systemPath) {
  struct stat st;
  return lstat(root.Path(systemPath).c_str(), &st) == 0 ? st.st_mode : 0;
}

// The chmod before the unlink acts on the file itself (seen through a second
// name of it) and never through a link, which is removed itself.
TEST(FilesysOps, RemovalChangesTheFileItselfNeverWhatALinkPointsAt) {
  SandboxRoot root;
  root.WriteFile("/var/zerbix/a.txt", "alpha");
  ASSERT_EQ(chmod(root.Path("/var/zerbix/a.txt").c_str(), 0400), 0);
  // The hard link shares one inode with a.txt. It keeps the file reachable after the removal, so
  // that the mode set just before the unlink can still be read.
  ASSERT_EQ(link(root.Path("/var/zerbix/a.txt").c_str(), root.Path("/var/zerbix/a2.txt").c_str()), 0);
  root.WriteFile("/outside/secret.txt", "secret");
  ASSERT_EQ(chmod(root.Path("/outside/secret.txt").c_str(), 0400), 0);
  ASSERT_EQ(symlink(root.Path("/outside/secret.txt").c_str(), root.Path("/var/zerbix/link").c_str()), 0);
  ASSERT_EQ(mkfifo(root.Path("/var/zerbix/fifo").c_str(), 0600), 0);

  EXPECT_TRUE(filesys::RemoveFile("/var/zerbix/a.txt"));
  // The mode began as 0400, so 0660 here proves that the chmod reached the file itself.
  EXPECT_EQ(ModeOf(root, "/var/zerbix/a2.txt") & 07777, 0660u);
  EXPECT_TRUE(filesys::RemoveFile("/var/zerbix/link"));
  EXPECT_FALSE(root.Exists("/var/zerbix/link"));
  // Had the chmod followed the link, this file would now show 0660 instead of 0400.
  EXPECT_EQ(ModeOf(root, "/outside/secret.txt") & 07777, 0400u);
  EXPECT_EQ(root.ReadFile("/outside/secret.txt"), "secret");
  EXPECT_TRUE(filesys::RemoveFile("/var/zerbix/fifo"));
  EXPECT_FALSE(filesys::RemoveFile(nullptr));
}

// A file copy reads only a regular file (a FIFO or folder is refused at
// once, never read) and writes only a file it makes new: nothing standing at
// the destination, a link there included, is written over or through.
TEST(FilesysOps, FileCopyReadsOnlyRegularFilesAndWritesOnlyNewOnes) {
  SandboxRoot root;
  testsupport::OpenTestLog();
  root.WriteFile("/usb/a.png", "picture");
  root.WriteFile("/outside/secret.txt", "secret");
  ASSERT_EQ(chmod(root.Path("/outside/secret.txt").c_str(), 0400), 0);
  // Opening a FIFO for reading blocks until a writer comes, and none does here; a copy that simply
  // opened it would hang the test.
  ASSERT_EQ(mkfifo(root.Path("/usb/fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(symlink(root.Path("/outside/secret.txt").c_str(), root.Path("/usb/link.png").c_str()), 0);
  root.MakeDir("/usb/folder.png");
  root.WriteFile("/var/zerbix/taken.png", "taken");
  ASSERT_EQ(symlink(root.Path("/outside/secret.txt").c_str(), root.Path("/var/zerbix/linked.png").c_str()), 0);
  struct row {
    const char* source;
    const char* destination;
    // Text that must occur somewhere in the captured log; the E: marks an error line.
    const char* line;
  };
  const row rows[] = {
      {"/usb/fifo.png", "/var/zerbix/b.png", "E: /usb/fifo.png is not a regular file; it is not copied"},
      {"/usb/folder.png", "/var/zerbix/b.png", "E: /usb/folder.png is not a regular file; it is not copied"},
      {"/usb/link.png", "/var/zerbix/b.png", "E: /usb/link.png is a link; it is not copied"},
      {"/usb/missing.png", "/var/zerbix/b.png", "E: No such file or directory opening /usb/missing.png to copy it"},
      {"/usb/a.png", "/var/zerbix/taken.png",
       "E: /var/zerbix/taken.png already exists; /usb/a.png is not copied over it"},
      {"/usb/a.png", "/var/zerbix/linked.png",
       "E: /var/zerbix/linked.png already exists; /usb/a.png is not copied over it"},
      {"/usb/a.png", "/var/zerbix/none/b.png", "E: No such file or directory creating /var/zerbix/none/b.png"},
  };
  for (const row& r : rows) {
    // A new capture for each row keeps an earlier row's message from satisfying a later check.
    testsupport::StderrCapture log;
    EXPECT_FALSE(filesys::CopyFile(r.destination, r.source)) << r.source << " " << r.destination;
    EXPECT_NE(log.Text().find(r.line), std::string::npos) << r.line << "\n" << log.Text();
  }
  // No refused source may leave an empty or partial b.png behind. The good copy below also depends
  // on this, because a destination that exists is refused.
  EXPECT_FALSE(root.Exists("/var/zerbix/b.png"));
  EXPECT_EQ(root.ReadFile("/var/zerbix/taken.png"), "taken");
  EXPECT_EQ(root.ReadFile("/outside/secret.txt"), "secret");
  EXPECT_EQ(ModeOf(root, "/outside/secret.txt") & 07777, 0400u);

  EXPECT_TRUE(filesys::CopyFile("/var/zerbix/b.png", "/usb/a.png"));
  EXPECT_EQ(root.ReadFile("/var/zerbix/b.png"), "picture");
  EXPECT_TRUE(S_ISREG(ModeOf(root, "/var/zerbix/b.png")));
  EXPECT_EQ(ModeOf(root, "/var/zerbix/b.png") & 0660, 0660u);
}

// Stop lets a child end within its bound and kills one that outlives it
// (which then never gets to its last step); nothing after the running
// program starts.
TEST(FilesysOps, StopKillsAChildThatOutlivesItsBound) {
  SandboxRoot root;
  testsupport::OpenTestLog();
  root.MakeDir("/var/zerbix");
  {
    testsupport::StderrCapture log;
    filesys::fileop op;
    // The outer list holds commands to run in order, each with its arguments. The shell takes the
    // first argument after its script as $0, so the path reaches touch without being pasted into
    // the script text.
    op.Start({{"/bin/sh", "-c", "sleep 2 && touch -- \"$0\"", root.Path("/var/zerbix/ended")},
              {"/usr/bin/touch", "--", root.Path("/var/zerbix/next")}});
    // The bound is in milliseconds: 50 is far below the two seconds the shell sleeps, so the child
    // has to be killed.
    op.Stop(50);
    // Even a killed operation counts as finished; that it went wrong is told by Succeeded alone.
    EXPECT_TRUE(op.Poll(false));
    EXPECT_FALSE(op.Succeeded());
    EXPECT_NE(log.Text().find("W: /bin/sh (pid "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(" still runs 50 ms after the stop; it is killed"), std::string::npos) << log.Text();
  }
  // The second command must not start once the first has been stopped.
  EXPECT_FALSE(root.Exists("/var/zerbix/next"));
  EXPECT_FALSE(root.Exists("/var/zerbix/ended"));
  {
    testsupport::StderrCapture log;
    filesys::fileop op;
    op.Start({{"/bin/true"}});
    // Twenty seconds leave /bin/true ample time to end by itself. Success without a warning line
    // shows that it was not killed.
    op.Stop(20000);
    EXPECT_TRUE(op.Succeeded());
    EXPECT_EQ(log.Text().find("W: "), std::string::npos) << log.Text();
  }
}

// A folder copy holds only folders and regular files, and its chmod reaches
// nothing a link points at; a source that is a link gives no copy.
TEST(FilesysOps, FolderCopyLeavesLinksOutAndChangesNothingTheyPointAt) {
  SandboxRoot root;
  testsupport::OpenTestLog();
  root.WriteFile("/outside/secret.txt", "secret");
  root.MakeDir("/outside/sub");
  // The outside modes differ from the 0660 and 0770 that a copy gets, so a chmod that strayed
  // through a link would be noticed.
  chmod(root.Path("/outside/secret.txt").c_str(), 0400);
  chmod(root.Path("/outside/sub").c_str(), 0500);
  root.WriteFile("/var/zerbix/src/a.txt", "alpha");
  root.WriteFile("/var/zerbix/src/sub/b.txt", "beta");
  ASSERT_EQ(symlink(root.Path("/outside/secret.txt").c_str(), root.Path("/var/zerbix/src/file").c_str()), 0);
  ASSERT_EQ(symlink(root.Path("/outside").c_str(), root.Path("/var/zerbix/src/sub/dir").c_str()), 0);
  ASSERT_EQ(symlink("/nowhere", root.Path("/var/zerbix/src/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(root.Path("/var/zerbix/src/sub/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(root.Path("/outside").c_str(), root.Path("/var/zerbix/linked").c_str()), 0);
  // Run after both copies, the good one and the refused one, since neither may touch what the
  // links point at.
  auto outsideUnchanged = [&] {
    EXPECT_EQ(ModeOf(root, "/outside/secret.txt") & 07777, 0400u);
    EXPECT_EQ(ModeOf(root, "/outside/sub") & 07777, 0500u);
    EXPECT_EQ(root.ReadFile("/outside/secret.txt"), "secret");
  };

  {
    testsupport::StderrCapture log;
    // Entries that are left out do not make the copy fail; they are named in warnings and the rest
    // is still copied.
    EXPECT_TRUE(filesys::CopyTree("/var/zerbix/copy", "/var/zerbix/src"));
    const std::string text = log.Text();
    for (const char* left : {"/file", "/dangling", "/sub/dir", "/sub/fifo"}) {
      // Zero from ModeOf means that nothing at all stands there, not even a dangling link, which a
      // check that followed links would take for missing.
      EXPECT_EQ(ModeOf(root, std::string("/var/zerbix/copy") + left), 0u) << left;
      EXPECT_NE(text.find(std::string("W: /var/zerbix/src") + left + " is not a plain file or folder"),
                std::string::npos)
          << left << "\n" << text;
    }
  }
  EXPECT_EQ(root.ReadFile("/var/zerbix/copy/sub/b.txt"), "beta");
  EXPECT_EQ(ModeOf(root, "/var/zerbix/copy/a.txt") & 0660, 0660u);
  // Folders also need the execute bits, without which they could not be entered, hence 0770 here
  // against 0660 for a file.
  EXPECT_EQ(ModeOf(root, "/var/zerbix/copy/sub") & 0770, 0770u);
  outsideUnchanged();

  {
    testsupport::StderrCapture log;
    // The source is a link to a real folder, so only the refusal of links can make this copy fail.
    EXPECT_FALSE(filesys::CopyTree("/var/zerbix/copy2", "/var/zerbix/linked"));
    EXPECT_NE(log.Text().find("E: the copy /var/zerbix/copy2 of /var/zerbix/linked is not a folder"),
              std::string::npos)
        << log.Text();
  }
  outsideUnchanged();
  EXPECT_FALSE(filesys::CopyTree("/var/zerbix/copy3", "/var/zerbix/missing"));
}

TEST(FilesysPath, LinksBelowTheStickFolder) {
  SandboxRoot root;
  testsupport::OpenTestLog();
  // The host mounter's way: "/usb" itself is a link to the stick's folder.
  root.MakeDir("/stick/real");
  root.WriteFile("/stick/real/file.xml", "x");
  root.WriteFile("/var/zerbix/target.xml", "t");
  // Because the mount folder may be a link itself, the check has to start below /usb; the first
  // row of the table expects exactly that.
  ASSERT_EQ(symlink(root.Path("/stick").c_str(), root.Path("/usb").c_str()), 0);
  ASSERT_EQ(symlink(root.Path("/var/zerbix/target.xml").c_str(), root.Path("/stick/linked.xml").c_str()), 0);
  // This link stands in the middle of a path: /usb/images/target.xml ends in a regular file, yet
  // must be refused because it is reached through /usb/images.
  ASSERT_EQ(symlink(root.Path("/var/zerbix").c_str(), root.Path("/stick/images").c_str()), 0);
  ASSERT_EQ(symlink(root.Path("/var/zerbix/target.xml").c_str(), root.Path("/var/zerbix/link.xml").c_str()), 0);
  struct row {
    const char* path;
    bool free;
    // Null for the rows that are accepted; for those the log is not looked at.
    const char* line;
  };
  const row rows[] = {
      {"/usb", true, nullptr},
      {"/usb/real/file.xml", true, nullptr},
      {"/usb/missing/file.xml", true, nullptr},
      {"/usb/linked.xml", false, "E: /usb/linked.xml on the USB stick is a link; it is not used"},
      {"/usb/images/target.xml", false,
       "E: /usb/images/target.xml on the USB stick lies behind the link /usb/images; it is not used"},
      {"/usb/images", false, "E: /usb/images on the USB stick is a link"},
      {"/var/zerbix/link.xml", true, nullptr},  // off the stick
  };
  for (const row& r : rows) {
    testsupport::StderrCapture log;
    EXPECT_EQ(filesys::IsLinkFreeOnStick(r.path), r.free) << r.path;
    if (r.line) {
      EXPECT_NE(log.Text().find(r.line), std::string::npos) << r.path << "\n" << log.Text();
    }
  }
}

// Collects a folder's entries as pairs of UTF-8 name and folder flag. A set is used because the
// order of directory entries is not defined. A folder that cannot be opened gives an empty set.
std::set<std::pair<std::string, bool>> ListDir(const char* path) {
  std::set<std::pair<std::string, bool>> out;
  std::unique_ptr<filesysdiritt> it(filesys::OpenDir(path));
  if (!it) return out;
  widestr name;
  bool isDir = false;
  while (it->Next(name, isDir)) out.insert({utf8str(name).GetText(), isDir});
  // After the end, further calls must go on returning false.
  EXPECT_FALSE(it->Next(name, isDir));
  return out;
}

TEST(FilesysOps, DirectoryIteration) {
  SandboxRoot root;
  root.WriteFile("/var/zerbix/d/f\xc3\xa9.txt", "x");
  root.MakeDir("/var/zerbix/d/sub");
  // The iterator passes on the entries for the folder itself and its parent, so code that walks a
  // tree with it must skip them.
  std::set<std::pair<std::string, bool>> expected = {
      {".", true}, {"..", true}, {"f\xc3\xa9.txt", false}, {"sub", true}};
  EXPECT_EQ(ListDir("/var/zerbix/d"), expected);
  EXPECT_EQ(ListDir("/var/zerbix/d/"), expected);
  EXPECT_EQ(filesys::OpenDir("/var/zerbix/missing"), nullptr);
  // The prefix has 14 characters, so 242 more make a path of exactly 256.
  std::string longPath = "/var/zerbix/d/" + std::string(256 - 14, 'x');
  ASSERT_EQ(longPath.size(), 256u);
  EXPECT_EQ(filesys::OpenDir(longPath.c_str()), nullptr);
}

// The safe save's system calls with one step made to fail.
enum failstep { FAIL_NONE, FAIL_WRITE, FAIL_FSYNC, FAIL_CLOSE, FAIL_RENAME, FAIL_DIRSYNC };
// Read by the replaced calls below; a test sets it to choose the step that fails.
failstep vFail = FAIL_NONE;
// Tells the two syncs of a commit apart: the first is for the file, the second for its folder.
int vFsyncCalls = 0;

ssize_t SeamWrite(int fd, const void* data, size_t n) {
  if (vFail == FAIL_WRITE) {
    // Fails before any byte reaches the file, as on a full disk.
    errno = ENOSPC;
    return -1;
  }
  return write(fd, data, n);
}
int SeamFsync(int fd) {
  // Counts failed calls too, so the number keeps its meaning as the position within one commit.
  ++vFsyncCalls;
  if ((vFail == FAIL_FSYNC && vFsyncCalls == 1) || (vFail == FAIL_DIRSYNC && vFsyncCalls == 2)) {
    errno = EIO;
    return -1;
  }
  return fsync(fd);
}
int SeamClose(int fd) {
  // The descriptor is really closed before the error is reported, so a simulated failure leaks
  // nothing.
  int r = close(fd);
  if (vFail == FAIL_CLOSE) {
    errno = EIO;
    return -1;
  }
  return r;
}
int SeamRename(const char* from, const char* to) {
  if (vFail == FAIL_RENAME) {
    // Neither name is touched, so the target still holds its old content and the temporary file is
    // left for Commit to clear away.
    errno = EXDEV;
    return -1;
  }
  return rename(from, to);
}
// The table is passed by address, so it has static storage and outlives every test that installs
// it.
const filesys::fileops kSeam = {SeamWrite, SeamFsync, SeamClose, SeamRename, nullptr};

// Gives each test a fresh sandbox with an old settings file and the replaced system calls in
// place.
class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    root.WriteFile("/var/zerbix/settings.xml", "old");
    filesys::SetFileOps(&kSeam);
    vFail = FAIL_NONE;
    vFsyncCalls = 0;
  }
  // The table is global to the file layer; without this, tests that run later would still go
  // through the replaced calls.
  void TearDown() override { filesys::SetFileOps(nullptr); }

  // Opens a save of the settings file that may replace a stale temporary file but not a folder.
  // The caller owns the result, which is null on failure.
  filesystmpfile* Create() { return filesys::CreateTmpFile(L"/var/zerbix/settings.xml", L"settings.tmp", true, false); }

  SandboxRoot root;
};

TEST_F(SafeSave, CommitReplacesTheTarget) {
  std::unique_ptr<filesystmpfile> f(Create());
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetPath(), L"/var/zerbix/settings.xml");
  EXPECT_STREQ(f->GetTmpPath(), L"/var/zerbix/settings.tmp");
  fputs("new", f->GetFile());
  EXPECT_TRUE(f->Commit());
  // Commit closes the stream, so nobody may write through an earlier copy of the pointer.
  EXPECT_EQ(f->GetFile(), nullptr);
  EXPECT_EQ(root.ReadFile("/var/zerbix/settings.xml"), "new");
  EXPECT_FALSE(root.Exists("/var/zerbix/settings.tmp"));
  EXPECT_EQ(vFsyncCalls, 2);  // the file, then its folder
}

TEST_F(SafeSave, EveryFailingStepKeepsTheOldContent) {
  struct row {
    failstep step;
    size_t bytes;  // more than the stream buffer makes the write itself fail
  } rows[] = {{FAIL_WRITE, 1 << 20}, {FAIL_WRITE, 3}, {FAIL_FSYNC, 3}, {FAIL_CLOSE, 3}, {FAIL_RENAME, 3}};
  // FAIL_DIRSYNC is not among the rows, as the promise of old content is not made for it; it has
  // its own test below.
  for (const row& r : rows) {
    vFail = r.step;
    // FAIL_FSYNC strikes when the count is 1, so a count left from the previous row would let the
    // sync pass.
    vFsyncCalls = 0;
    std::unique_ptr<filesystmpfile> f(Create());
    ASSERT_NE(f, nullptr);
    // The result is not checked: three bytes stay in the stream buffer and fail when it is
    // flushed, while 1048576 bytes may already fail here. Commit has to report both.
    fwrite(std::string(r.bytes, 'n').data(), 1, r.bytes, f->GetFile());
    EXPECT_FALSE(f->Commit()) << r.step;
    EXPECT_EQ(root.ReadFile("/var/zerbix/settings.xml"), "old") << r.step;
    EXPECT_FALSE(root.Exists("/var/zerbix/settings.tmp")) << r.step;
  }
}

TEST_F(SafeSave, DocumentsSaveThroughTheStream) {
  std::unique_ptr<xpathdoc> doc(xpathdoc::Create("settings"));
  ASSERT_TRUE(doc->SetText("/settings/volume", "12"));
  std::unique_ptr<filesystmpfile> f(Create());
  ASSERT_NE(f, nullptr);
  // SaveTo writes to the open stream and leaves it open, since Commit still has to flush and close
  // it.
  ASSERT_GT(doc->SaveTo(f->GetFile()), 0);
  EXPECT_TRUE(f->Commit());
  std::unique_ptr<xpathdoc> back(xpathdoc::Load("/var/zerbix/settings.xml"));
  ASSERT_NE(back, nullptr);
  widestr v;
  EXPECT_TRUE(back->GetString("/settings/volume", v));
  EXPECT_EQ(v, widestr(L"12"));
}

TEST_F(SafeSave, FailedFolderSyncIsReported) {
  vFail = FAIL_DIRSYNC;
  std::unique_ptr<filesystmpfile> f(Create());
  ASSERT_NE(f, nullptr);
  fputs("new", f->GetFile());
  // The file's own sync passes and the folder's fails. Commit must return false even so, because
  // the new directory entry may not survive a power loss.
  EXPECT_FALSE(f->Commit());
}

TEST_F(SafeSave, DiscardAndDestroyLeaveTheTarget) {
  {
    std::unique_ptr<filesystmpfile> f(Create());
    fputs("lost", f->GetFile());
    f->Discard();
    EXPECT_FALSE(root.Exists("/var/zerbix/settings.tmp"));
    // After Discard there is nothing left to save, and Commit returns true; its result alone does
    // not prove that the target was replaced.
    EXPECT_TRUE(f->Commit());
  }
  {
    std::unique_ptr<filesystmpfile> f(Create());
    // Leaving the scope without Commit must act like Discard.
    fputs("lost", f->GetFile());
  }
  EXPECT_EQ(root.ReadFile("/var/zerbix/settings.xml"), "old");
  EXPECT_FALSE(root.Exists("/var/zerbix/settings.tmp"));
}

TEST_F(SafeSave, StaleTemporaryFiles) {
  // A stale file or link is replaced, never written through nor given
  // another mode.
  root.WriteFile("/var/zerbix/settings.tmp", "stale");
  root.WriteFile("/var/zerbix/victim", "keep");
  ASSERT_EQ(chmod(root.Path("/var/zerbix/victim").c_str(), 0400), 0);
  std::unique_ptr<filesystmpfile> f(Create());
  ASSERT_NE(f, nullptr);
  // Frees the temporary name; symlink fails if the name is taken.
  f->Discard();
  ASSERT_EQ(symlink(root.Path("/var/zerbix/victim").c_str(), root.Path("/var/zerbix/settings.tmp").c_str()), 0);
  f.reset(Create());
  ASSERT_NE(f, nullptr);
  fputs("new", f->GetFile());
  EXPECT_TRUE(f->Commit());
  EXPECT_EQ(root.ReadFile("/var/zerbix/victim"), "keep");
  // An open that followed the link would have altered the text, and a chmod that followed it the
  // 0400.
  EXPECT_EQ(ModeOf(root, "/var/zerbix/victim") & 07777, 0400u);

  // Without the replace flag nothing is removed and the open fails.
  root.WriteFile("/var/zerbix/settings.tmp", "stale");
  EXPECT_EQ(filesys::CreateTmpFile(L"/var/zerbix/settings.xml", L"settings.tmp", false, false), nullptr);
  // Cleared by hand, because the next step needs a folder of this name.
  unlink(root.Path("/var/zerbix/settings.tmp").c_str());

  // A folder in the way is removed only with the folder flag.
  root.WriteFile("/var/zerbix/settings.tmp/inner", "x");
  EXPECT_EQ(Create(), nullptr);
  f.reset(filesys::CreateTmpFile(L"/var/zerbix/settings.xml", L"settings.tmp", true, true));
  ASSERT_NE(f, nullptr);
}

TEST_F(SafeSave, NamesAndUniqueFiles) {
  // These targets end in no usable file name, so there is nothing the temporary file could be
  // renamed to.
  for (const wchar_t* target : {L"/var/zerbix/", L"/var/zerbix/..", L"."})
    EXPECT_EQ(filesys::CreateTmpFile(target, L"x.tmp", true, false), nullptr) << target;
  // Since the last part alone counts, a/.. comes down to the parent folder and is refused like a
  // single dot.
  for (const wchar_t* tmp : {L"", L"a/..", L"."})
    EXPECT_EQ(filesys::CreateTmpFile(L"/var/zerbix/settings.xml", tmp, true, false), nullptr) << tmp;

  // Only the last part of a temporary name counts: it stays beside the target.
  std::unique_ptr<filesystmpfile> f(
      filesys::CreateTmpFile(L"/var/zerbix/settings.xml", L"../../elsewhere/s.tmp", true, false));
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetTmpPath(), L"/var/zerbix/s.tmp");
  // A null name asks for a unique one. The new file is made before reset destroys the old object,
  // which is harmless as the two names differ.
  f.reset(filesys::CreateTmpFile(L"/var/zerbix/settings.xml", nullptr, true, false));
  ASSERT_NE(f, nullptr);
  std::wstring tmp = f->GetTmpPath();
  EXPECT_EQ(tmp.substr(0, 15), L"/var/zerbix/tmp");
  // The folder and the tmp prefix take 15 characters, and six more make the name unique: 15 + 6 =
  // 21.
  EXPECT_EQ(tmp.size(), 21u);
  fputs("new", f->GetFile());
  EXPECT_TRUE(f->Commit());
  EXPECT_EQ(root.ReadFile("/var/zerbix/settings.xml"), "new");

  // A target without a folder keeps its temporary file in the current folder.
  f.reset(filesys::CreateTmpFile(L"local.xml", L"local.tmp", true, false));
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->GetTmpPath(), L"local.tmp");
  f->Discard();
  f.reset(filesys::CreateTmpFile(L"local.xml", nullptr, true, false));
  ASSERT_NE(f, nullptr);
  // A generated name gets an explicit ./ in front, unlike the given name above, which stays as it
  // was.
  EXPECT_EQ(std::wstring(f->GetTmpPath()).substr(0, 5), L"./tmp");
  f->Discard();

  f.reset(filesys::CreateScratchFile(L"/var/zerbix", false));
  ASSERT_NE(f, nullptr);
  // A scratch file has no target; Commit then just closes and removes it, as the last check shows.
  EXPECT_EQ(f->GetPath(), nullptr);
  std::string scratch = utf8str(f->GetTmpPath()).GetText();
  struct stat st;
  ASSERT_EQ(stat(root.Path(scratch).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(f->Commit());
  EXPECT_FALSE(root.Exists(scratch));
}

TEST(FilesysUsb, HostMounterFollowsTheMtabLine) {
  SandboxRoot root;
  root.WriteFile("/etc/mtab", "proc /proc proc rw 0 0\n");
  root.WriteFile("/dev/sda1", "");
  // The host mounter finds a stick's content in a folder named after the device node with .stick
  // added.
  root.WriteFile("/dev/sda1.stick/images/a.png", "png");
  root.MakeDir("/usb");
  hostmount::mounter m;
  // The folder /usb already exists here, so its mere presence must not count as a mounted stick.
  EXPECT_FALSE(filesys::IsUsbMounted());
  ASSERT_TRUE(m.Mount("/dev/sda1", "/usb"));
  EXPECT_TRUE(filesys::IsUsbMounted());
  EXPECT_EQ(root.ReadFile("/usb/images/a.png"), "png");
  ASSERT_TRUE(m.Unmount("/usb"));
  EXPECT_FALSE(filesys::IsUsbMounted());
  EXPECT_FALSE(root.Exists("/usb/images/a.png"));
  // Unmounting takes out its own line and leaves the others exactly as they were.
  EXPECT_EQ(root.ReadFile("/etc/mtab"), "proc /proc proc rw 0 0\n");
  EXPECT_FALSE(m.Mount("/dev/sdb1", "/usb"));  // no stick folder
}

}  // namespace

namespace {

// Notes the calls in order and lets each mount fail, so a test can see how often the polling
// tries.
class recordingmounter : public filesys::usbmounter {
 public:
  bool Mount(const char* device, const char* folder) override {
    calls += std::string("mount ") + device + " " + folder + "\n";
    return false;
  }
  bool Unmount(const char* folder) override {
    calls += std::string("unmount ") + folder + "\n";
    return true;
  }
  std::string calls;
};

TEST(FilesysUsb, PollMountsWhenTheNodeAppearsAndUnmountsWhenItGoes) {
  SandboxRoot root;
  root.WriteFile("/var/system.xml", "<system><settings><usbpart>/dev/sda1</usbpart></settings></system>");
  root.WriteFile("/etc/mtab", "");
  root.WriteFile("/dev/sda1.stick/brands/a.brand", "pkg");
  root.MakeDir("/usb");
  // UsbInit relies on the partition setting, so the settings have to be written and loaded first.
  syscfgsystem::Load();
  filesys::UsbInit();
  filesys::UsbPoll();
  EXPECT_FALSE(filesys::IsUsbMounted());

  root.WriteFile("/dev/sda1", "");
  filesys::UsbPoll();
  EXPECT_TRUE(filesys::IsUsbMounted());
  EXPECT_EQ(root.ReadFile("/usb/brands/a.brand"), "pkg");
  // A poll with the node still there must leave the mounted stick alone.
  filesys::UsbPoll();
  EXPECT_TRUE(filesys::IsUsbMounted());

  unlink(root.Path("/dev/sda1").c_str());
  filesys::UsbPoll();
  EXPECT_FALSE(filesys::IsUsbMounted());
  EXPECT_FALSE(root.Exists("/usb/brands/a.brand"));

  // The cycle must work more than once: a node that comes back is mounted again.
  root.WriteFile("/dev/sda1", "");
  filesys::UsbPoll();
  EXPECT_TRUE(filesys::IsUsbMounted());
  // The node is still present, so here it is the shutdown that unmounts.
  filesys::UsbShutdown();
  EXPECT_FALSE(filesys::IsUsbMounted());
  syscfgsystem::Unload();
}

TEST(FilesysUsb, FailedMountWaitsForTheNodeToComeBack) {
  SandboxRoot root;
  root.WriteFile("/var/system.xml", "<system><settings><usbpart>/dev/sdb1</usbpart></settings></system>");
  syscfgsystem::Load();
  recordingmounter m;
  // The file layer keeps a pointer to this local object, so it must be taken back before the test
  // ends.
  filesys::SetUsbMounter(&m);
  filesys::UsbInit();
  root.MakeDir("/dev/sdb1");  // a folder is not a device node
  filesys::UsbPoll();
  rmdir(root.Path("/dev/sdb1").c_str());
  root.WriteFile("/dev/sdb1", "");
  filesys::UsbPoll();
  // The node has not gone away since the failed mount, so this poll must not try again.
  filesys::UsbPoll();
  unlink(root.Path("/dev/sdb1").c_str());
  filesys::UsbPoll();
  filesys::UsbPoll();
  filesys::UsbShutdown();
  // One mount for five polls: the folder caused none and the second poll of the file did not
  // repeat it. The single unmount follows although the mount had failed.
  EXPECT_EQ(m.calls, "mount /dev/sdb1 /usb\nunmount /usb\n");

  // Without a partition setting nothing is ever mounted.
  root.WriteFile("/var/system.xml", "<system/>");
  syscfgsystem::Load();
  filesys::UsbInit();
  root.WriteFile("/dev/sdb1", "");
  filesys::UsbPoll();
  // The record is the same as before, so the new node led to no call.
  EXPECT_EQ(m.calls, "mount /dev/sdb1 /usb\nunmount /usb\n");
  filesys::SetUsbMounter(nullptr);
  syscfgsystem::Unload();
}

}  // namespace
