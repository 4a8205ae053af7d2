#include "base/filesys.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <mntent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/regfile.h"
#include "base/syscfgsystem.h"
#include "base/uiroot.h"
#include "base/utf8str.h"
#include "hostmount.h"

namespace filesys {
namespace {

struct folderpaths {
  const char* m_pAbsolute;
  const char* m_pOnUsb;
};

const folderpaths kFolders[] = {
    {"/usr/zerbix", ""},
    {"/usr/zerbix/images", "/images"},
    {"/var/zerbix/images/brands", "/images/brands"},
    {"/usr/zerbix/custom", "/custom"},
    {"/var/zerbix/ss", "/images/ss"},
    {"/var/zerbix", ""},
    {"/usr/zerbix/images/flags", "/images/flags"},
    {"/var/zerbix/images/flavors", "/images/flavors"},
    {"/var/zerbix/brands", "/brands"},
    {"/var/zerbix/flavors", "/flavors"},
    {"/etc/zerbix", ""},
    {"/var/zerbix", "/images"},
    {"/sources", ""},
};
constexpr uint32_t kFolderCount = sizeof(kFolders) / sizeof(kFolders[0]);

const char kUsbFolder[] = "/usb";

std::string vPath;      // shared by GetPath
widestr vPathW;         // shared by GetPathW
std::string vExePath;   // empty until read
widestr vExePathW;

const std::string& ExePath() {
  if (vExePath.empty()) {
    char buf[256];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
    if (n >= 1 && n <= 255) {
      vExePath.assign(buf, static_cast<size_t>(n));
      vExePathW = widestr::FromUtf8(vExePath.c_str());
    }
  }
  return vExePath;
}

// A text that may be joined under a folder: not absolute, no "." or ".."
// component.
bool IsJoinable(const wchar_t* text) {
  if (text[0] == L'/') return false;
  const wchar_t* p = text;
  while (true) {
    const wchar_t* end = wcschr(p, L'/');
    size_t n = end ? static_cast<size_t>(end - p) : wcslen(p);
    if ((n == 1 && p[0] == L'.') || (n == 2 && p[0] == L'.' && p[1] == L'.')) return false;
    if (!end) return true;
    p = end + 1;
  }
}

bool Append(std::string& out, const wchar_t* part) {
  if (!part) return true;
  if (!IsJoinable(part)) {
    syslog(LOG_ERR, "E: refused path component \"%ls\"\n", part);
    return false;
  }
  out += '/';
  out += utf8str(part).GetText();
  return true;
}

bool BuildPath(std::string& out, uint32_t folder, const wchar_t* sub, const wchar_t* name, location where) {
  if (folder == FOLDER_EXE) {
    out = ExePath();
    return !out.empty();
  }
  if (folder >= kFolderCount) return false;
  if (where == ON_USB) {
    out = kUsbFolder;
    out += kFolders[folder].m_pOnUsb;
  } else {
    out = kFolders[folder].m_pAbsolute;
  }
  return Append(out, sub) && Append(out, name);
}

// A fileop started by start and waited for; true when it succeeded.
template <typename S>
bool RunToEnd(S start) {
  fileop op;
  start(op);
  op.Poll(true);
  return op.Succeeded();
}

bool StatPath(const char* path, struct stat& st) {
  return path && stat(uiroot::Resolve(path).c_str(), &st) == 0;
}

// chmod 0660 of the entry itself, never of what a link points at (a link
// keeps its mode), then unlink; true when unlink succeeded.
bool RemoveEntry(const std::string& resolved) {
  fchmodat(AT_FDCWD, resolved.c_str(), 0660, AT_SYMLINK_NOFOLLOW);
  return unlink(resolved.c_str()) == 0;
}

// The source of a file copy, opened without following a link and without
// blocking (a FIFO would block), and only when it is a regular file; -1
// after an "E: " line.
int OpenCopySource(const char* source, struct stat& st) {
  const int fd = regfile::OpenReadFd(source, st, true);
  if (fd >= 0) return fd;
  if (errno == ELOOP)
    syslog(LOG_ERR, "E: %s is a link; it is not copied\n", source);
  else if (errno == EINVAL)
    syslog(LOG_ERR, "E: %s is not a regular file; it is not copied\n", source);
  else
    syslog(LOG_ERR, "E: %m opening %s to copy it\n", source);
  return -1;
}

// The destination of a file copy: a new file, never one that stands there
// already nor one a link points at, with the source's mode plus ug+rw; -1
// after an "E: " line.
int CreateCopy(const char* destination, const char* source, mode_t mode) {
  const int fd = open(uiroot::Resolve(destination).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      (mode & 0777) | 0660);
  if (fd < 0) {
    if (errno == EEXIST)
      syslog(LOG_ERR, "E: %s already exists; %s is not copied over it\n", destination, source);
    else
      syslog(LOG_ERR, "E: %m creating %s to copy %s\n", destination, source);
    return -1;
  }
  // The mode as cp and chmod ug+rw would leave it (the umask applied).
  struct stat st;
  if (fstat(fd, &st) == 0) fchmod(fd, (st.st_mode & 0777) | 0660);
  return fd;
}

// In a child process: the bytes of from to to, then to closed; only calls
// that are safe after a fork from a process with threads.
bool CopyBytes(int from, int to) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(from, buf, sizeof buf);
    if (n == 0) return close(to) == 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

class DirItt : public filesysdiritt {
 public:
  DirItt(DIR* dir, std::string folder) : m_pDir(dir), m_bMore(true), m_sFolder(std::move(folder)) {}
  ~DirItt() override { closedir(m_pDir); }

  bool Next(widestr& name, bool& isDir) override {
    while (m_bMore) {
      struct dirent* e = readdir(m_pDir);
      if (!e) {
        m_bMore = false;
        break;
      }
      if (e->d_type != DT_UNKNOWN) {
        isDir = e->d_type == DT_DIR;
      } else {
        struct stat st;
        std::string full = m_sFolder + "/" + e->d_name;
        if (stat(full.c_str(), &st) != 0) continue;
        isDir = S_ISDIR(st.st_mode);
      }
      name = widestr::FromUtf8(e->d_name);
      return true;
    }
    return false;
  }

 private:
  DIR* m_pDir;
  bool m_bMore;
  std::string m_sFolder;  // under the root, no trailing "/"
};

// The safe save's system calls.
ssize_t SysWrite(int fd, const void* data, size_t n) { return write(fd, data, n); }
const fileops kSystemOps = {SysWrite, fsync, close, rename, sync};
const fileops* vOps = &kSystemOps;

// The temporary file's stream writes through vOps, so a failed write shows
// as a stream error at the write or flush that made it. A cookie write
// reports a failure as 0 bytes, never as -1: stdio would take -1 as a count
// and write past its buffer.
struct streamcookie {
  int m_iFd;
};

ssize_t CookieRead(void* c, char* buf, size_t n) { return read(static_cast<streamcookie*>(c)->m_iFd, buf, n); }
ssize_t CookieWrite(void* c, const char* buf, size_t n) {
  ssize_t r = vOps->write(static_cast<streamcookie*>(c)->m_iFd, buf, n);
  return r < 0 ? 0 : r;
}
int CookieSeek(void* c, off64_t* pos, int whence) {
  off_t r = lseek(static_cast<streamcookie*>(c)->m_iFd, static_cast<off_t>(*pos), whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}
int CookieClose(void* c) {
  streamcookie* cookie = static_cast<streamcookie*>(c);
  int r = vOps->close(cookie->m_iFd);
  delete cookie;
  return r;
}

FILE* OpenStream(int fd) {
  streamcookie* cookie = new streamcookie{fd};
  cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
  FILE* f = fopencookie(cookie, "r+", io);
  if (!f) delete cookie;
  return f;
}

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class TmpFile : public filesystmpfile {
 public:
  TmpFile(FILE* f, int fd, const widestr& target, const widestr& tmp)
      : m_pFile(f), m_iFd(fd), m_sTarget(target), m_sTmp(tmp) {}
  ~TmpFile() override { Discard(); }

  void Discard() override {
    if (!m_pFile) return;
    fclose(m_pFile);
    m_pFile = nullptr;
    unlink(Resolved(m_sTmp).c_str());
  }

  bool Commit() override {
    if (!m_pFile || m_sTarget.GetLength() == 0) {
      Discard();
      return true;
    }
    std::string tmp = Resolved(m_sTmp), target = Resolved(m_sTarget);
    const char* failed = nullptr;
    bool wasError = ferror(m_pFile) != 0;
    if (fflush(m_pFile) != 0 || wasError) failed = "writing";
    else if (vOps->fsync(m_iFd) != 0) failed = "syncing";
    int closed = fclose(m_pFile);
    m_pFile = nullptr;
    if (!failed && closed != 0) failed = "closing";
    if (!failed && vOps->rename(tmp.c_str(), target.c_str()) != 0) failed = "renaming";
    if (failed) {
      syslog(LOG_ERR, "E: %m %s %s, %s kept\n", failed, tmp.c_str(), target.c_str());
      unlink(tmp.c_str());
      return false;
    }
    // The rename is durable only once the folder is on disk too.
    int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dir >= 0 && vOps->fsync(dir) == 0;
    if (!synced) syslog(LOG_ERR, "E: %m syncing the folder of %s\n", target.c_str());
    if (dir >= 0) close(dir);
    return synced;
  }

  FILE* GetFile() override { return m_pFile; }
  const wchar_t* GetTmpPath() override { return m_sTmp.GetLength() ? m_sTmp.GetText() : nullptr; }
  const wchar_t* GetPath() override { return m_sTarget.GetLength() ? m_sTarget.GetText() : nullptr; }

 private:
  static std::string Resolved(const widestr& path) { return uiroot::Resolve(utf8str(path).GetText()); }

  FILE* m_pFile;
  int m_iFd;
  widestr m_sTarget;
  widestr m_sTmp;
};

bool IsDotName(const std::wstring& name) { return name.empty() || name == L"." || name == L".."; }

filesystmpfile* Wrap(int fd, const widestr& target, const widestr& tmp) {
  FILE* f = OpenStream(fd);
  if (!f) {
    close(fd);
    unlink(uiroot::Resolve(utf8str(tmp).GetText()).c_str());
    return nullptr;
  }
  return new TmpFile(f, fd, target, tmp);
}

// mkostemp on a pattern ending in "tmpXXXXXX"; the generated system path in tmp.
int MakeUnique(const std::string& folder, widestr& tmp) {
  std::string pattern = folder + "/tmpXXXXXX";
  std::string resolved = uiroot::Resolve(pattern);
  std::vector<char> buf(resolved.begin(), resolved.end());
  buf.push_back(0);
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  tmp = widestr::FromUtf8((pattern.substr(0, pattern.size() - 6) + (buf.data() + buf.size() - 7)).c_str());
  return fd;
}

}  // namespace

const char* GetPath(uint32_t folder, const wchar_t* sub, const wchar_t* name, location where) {
  if (!BuildPath(vPath, folder, sub, name, where)) return nullptr;
  return vPath.c_str();
}

char* NewPath(uint32_t folder, const wchar_t* sub, const wchar_t* name, location where) {
  std::string path;
  if (!BuildPath(path, folder, sub, name, where)) return nullptr;
  char* out = new char[path.size() + 1];
  memcpy(out, path.c_str(), path.size() + 1);
  return out;
}

const widestr& GetPathW(uint32_t folder, const wchar_t* sub, const wchar_t* name, location where) {
  std::string path;
  vPathW = BuildPath(path, folder, sub, name, where) ? widestr::FromUtf8(path.c_str()) : widestr();
  return vPathW;
}

const widestr& GetExePathW() {
  ExePath();
  return vExePathW;
}

bool IsBareName(const wchar_t* name) {
  if (name && name[0] && !wcschr(name, L'/') && wcscmp(name, L".") != 0 && wcscmp(name, L"..") != 0) return true;
  syslog(LOG_ERR, "E: refused file name \"%ls\"\n", name ? name : L"");
  return false;
}

bool IsFile(const char* path) {
  struct stat st;
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool IsDir(const char* path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return path && lstat(uiroot::Resolve(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRealDir(const char* path) {
  struct stat st;
  return path && lstat(uiroot::Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLinkFreeOnStick(const char* path) {
  if (!path) return false;
  const std::string p(path);
  const size_t top = sizeof kUsbFolder - 1;
  if (p.compare(0, top, kUsbFolder) != 0 || (p.size() > top && p[top] != '/')) return true;
  // "/usb" itself is the mount point (a link to the stick's folder on a
  // host); each component below it is looked at, the first one first.
  for (size_t end = top; end < p.size();) {
    end = p.find('/', end + 1);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(0, end);
    struct stat st;
    if (lstat(uiroot::Resolve(part).c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) {
      if (end == p.size())
        syslog(LOG_ERR, "E: %s on the USB stick is a link; it is not used\n", path);
      else
        syslog(LOG_ERR, "E: %s on the USB stick lies behind the link %s; it is not used\n", path, part.c_str());
      return false;
    }
  }
  return true;
}

namespace {

// The walk of KeepPlainEntries: nftw takes no context, and the walk runs on
// the main thread only.
std::vector<std::string>* vUnplain = nullptr;

int NoteUnplain(const char* path, const struct stat* st, int kind, struct FTW*) {
  if (kind == FTW_DNR || kind == FTW_NS) {
    syslog(LOG_ERR, "E: cannot look into %s\n", path);
    return 1;
  }
  if (kind == FTW_SL || kind == FTW_SLN || (kind == FTW_F && !S_ISREG(st->st_mode))) vUnplain->push_back(path);
  return 0;
}

}  // namespace

bool KeepPlainEntries(const char* copy, const char* source) {
  if (!copy || !source) return false;
  if (!IsRealDir(copy)) {
    syslog(LOG_ERR, "E: the copy %s of %s is not a folder\n", copy, source);
    return false;
  }
  const std::string root = uiroot::Resolve(copy);
  std::vector<std::string> unplain;
  vUnplain = &unplain;
  const int walked = nftw(root.c_str(), NoteUnplain, 16, FTW_PHYS);
  vUnplain = nullptr;
  if (walked != 0) {
    if (walked < 0) syslog(LOG_ERR, "E: %m walking the copy %s of %s\n", copy, source);
    return false;
  }
  bool kept = true;
  for (const std::string& entry : unplain) {
    const std::string named = std::string(source) + entry.substr(root.size());
    if (unlink(entry.c_str()) != 0) {
      syslog(LOG_ERR, "E: %m removing the copy of %s\n", named.c_str());
      kept = false;
      continue;
    }
    syslog(LOG_WARNING, "W: %s is not a plain file or folder; it is left out of the copy\n", named.c_str());
  }
  return kept;
}

bool Exists(const char* path) {
  struct stat st;
  return path && lstat(uiroot::Resolve(path).c_str(), &st) == 0;
}

bool CopyFile(const char* destination, const char* source) {
  return RunToEnd([&](fileop& op) { op.StartCopyFile(destination, source); });
}

bool CopyTree(const char* destination, const char* source) {
  return RunToEnd([&](fileop& op) { op.StartCopyTree(destination, source); });
}

bool RemoveFile(const char* path) { return path && RemoveEntry(uiroot::Resolve(path)); }

bool RemoveTree(const char* path) {
  return RunToEnd([&](fileop& op) { op.StartRemoveTree(path); });
}

filesysdiritt* OpenDir(const char* path) {
  if (!path) return nullptr;
  std::string folder(path);
  if (folder.size() >= 256) return nullptr;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder = uiroot::Resolve(folder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return nullptr;
  return new DirItt(dir, folder);
}

filesystmpfile* CreateTmpFile(const wchar_t* target, const wchar_t* tmpName, bool replace, bool removeDir) {
  if (!target) return nullptr;
  std::wstring t(target);
  size_t slash = t.rfind(L'/');
  // A target without a folder keeps its temporary file beside it, in the
  // current folder (not in "/").
  bool relative = slash == std::wstring::npos;
  std::wstring folder = relative ? std::wstring(L".") : t.substr(0, slash);
  if (IsDotName(relative ? t : t.substr(slash + 1))) return nullptr;
  if (!tmpName) {
    widestr tmp;
    int fd = MakeUnique(utf8str(folder.c_str()).GetText(), tmp);
    if (fd < 0) return nullptr;
    fchmod(fd, 0660);
    return Wrap(fd, widestr(target), tmp);
  }
  std::wstring n(tmpName);
  size_t nslash = n.rfind(L'/');
  if (nslash != std::wstring::npos) n = n.substr(nslash + 1);
  if (IsDotName(n)) return nullptr;
  widestr tmp(((relative ? std::wstring() : folder + L"/") + n).c_str());
  std::string resolved = uiroot::Resolve(utf8str(tmp).GetText());
  if (replace) {
    struct stat st;
    if (lstat(resolved.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        RemoveEntry(resolved);
      } else if (removeDir) {
        RunToEnd([&](fileop& op) { op.Start({{"/bin/rm", "-rf", "--", resolved}}); });
      }
    }
  }
  // Exclusive and not through a link: whatever still stands there is not ours.
  int fd = open(resolved.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0660);
  if (fd < 0) return nullptr;
  return Wrap(fd, widestr(target), tmp);
}

filesystmpfile* CreateScratchFile(const wchar_t* folder, bool world) {
  std::string f = folder ? utf8str(folder).GetText() : "/tmp";
  if (f.empty()) f = ".";
  if (f.size() > 1 && f.back() == '/') f.pop_back();
  widestr tmp;
  int fd = MakeUnique(f, tmp);
  if (fd < 0) return nullptr;
  if (folder || world) fchmod(fd, 0644);
  return Wrap(fd, widestr(), tmp);
}

void SetFileOps(const fileops* ops) { vOps = ops ? ops : &kSystemOps; }

void Sync() {
  if (vOps->sync)
    vOps->sync();
  else
    sync();
}

bool Rename(const char* from, const char* to) {
  if (!from || !to) return false;
  return vOps->rename(uiroot::Resolve(from).c_str(), uiroot::Resolve(to).c_str()) == 0;
}

bool SyncFolder(const char* folder) {
  if (!folder) return false;
  int dir = open(uiroot::Resolve(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool synced = vOps->fsync(dir) == 0;
  close(dir);
  return synced;
}

bool KeepRefused(const char* pPath) {
  if (!pPath) return false;
  const std::string path(pPath);  // the caller's text may be a shared path buffer
  const std::string kept = path + ".refused";
  if (!Rename(path.c_str(), kept.c_str())) {
    if (errno == ENOENT) return true;
    syslog(LOG_ERR, "E: %m keeping the refused %s as %s; it is not replaced\n", path.c_str(), kept.c_str());
    return false;
  }
  SyncFolder(FolderOf(path).c_str());
  syslog(LOG_ERR, "E: %s could not be used at start-up; it is kept as %s and replaced now\n", path.c_str(),
         kept.c_str());
  return true;
}

fileop::~fileop() { Stop(); }

void fileop::Start(std::vector<std::vector<std::string>> programs) { Begin(std::move(programs), {}, {}); }

void fileop::Begin(std::vector<std::vector<std::string>> programs, std::string copy, std::string copySource) {
  Poll(true);
  m_Programs = std::move(programs);
  m_sCopy = std::move(copy);
  m_sCopySource = std::move(copySource);
  m_uNext = 0;
  m_bOk = false;
  Launch();
}

void fileop::StartCopyFile(const char* destination, const char* source) {
  Start({});
  if (!destination || !source) return;
  // Both files are opened and checked here; the child only moves the bytes,
  // so it never opens anything by name.
  struct stat st;
  const int from = OpenCopySource(source, st);
  if (from < 0) return;
  const int to = CreateCopy(destination, source, st.st_mode);
  if (to >= 0) {
    StartChild(CopyBytes, from, to, std::string("the copy of ") + source);
    close(to);
  }
  close(from);
}

void fileop::StartCopyTree(const char* destination, const char* source) {
  const std::string dst = uiroot::Resolve(destination);
  Begin({{"/bin/cp", "-r", "-f", "--", uiroot::Resolve(source), dst}, {"/bin/chmod", "-Rf", "ug+rw", "--", dst}},
        destination, source);
}

void fileop::StartRemoveTree(const char* path) { Start({{"/bin/rm", "-rf", "--", uiroot::Resolve(path)}}); }

void fileop::StartSync() {
  Start({});
  m_bOk = true;
  if (vOps->sync) {
    vOps->sync();
    return;
  }
  StartChild(
      [](int, int) {
        sync();
        return true;
      },
      -1, -1, "the flush");
}

void fileop::StartChild(bool (*work)(int, int), int a, int b, std::string what) {
  m_sRunning = std::move(what);
  m_bOk = true;
  m_Pid = fork();
  if (m_Pid == 0) _exit(work(a, b) ? 0 : 1);
  if (m_Pid < 0) {
    syslog(LOG_ERR, "E: %m starting %s\n", m_sRunning.c_str());
    m_bOk = false;
  }
}

// Starts the programs from the next one on until one is running; a program
// that cannot be started counts as failed.
void fileop::Launch() {
  while (m_Pid < 0 && m_uNext < m_Programs.size()) {
    const std::vector<std::string>& args = m_Programs[m_uNext++];
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_sRunning = args[0];
    m_Pid = fork();
    if (m_Pid == 0) {
      execv(argv[0], argv.data());
      _exit(1);
    }
    if (m_Pid < 0) syslog(LOG_ERR, "E: %m starting %s\n", args[0].c_str());
  }
}

bool fileop::Poll(bool wait) {
  while (m_Pid > 0) {
    int status = 0;
    const pid_t r = waitpid(m_Pid, &status, wait ? 0 : WNOHANG);
    if (r == 0) return false;
    if (r < 0 && errno == EINTR) continue;
    const bool ok = r == m_Pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // The first program decides; a child without a program decides alone.
    if (m_Programs.empty() ? !ok : m_uNext == 1) m_bOk = ok;
    if (m_uNext == 1 && !m_sCopy.empty()) {
      // A folder copy is made plain before its chmod, which then never
      // follows a link; a copy that is not plain gets no chmod.
      if (m_bOk) m_bOk = KeepPlainEntries(m_sCopy.c_str(), m_sCopySource.c_str());
      if (!m_bOk) m_uNext = m_Programs.size();
    }
    m_Pid = -1;
    Launch();
  }
  return true;
}

void fileop::Stop(uint32_t boundMs) {
  if (m_Pid <= 0) return;
  // Nothing starts after the running child; a copy whose cp is cut short
  // that way has not succeeded.
  m_uNext = m_Programs.size();
  // The bound is real time, whatever clock the program runs on.
  const uint64_t start = MonotonicMs();
  while (!Poll(false)) {
    if (MonotonicMs() - start >= boundMs) {
      syslog(LOG_WARNING, "W: %s (pid %d) still runs %u ms after the stop; it is killed\n", m_sRunning.c_str(),
             static_cast<int>(m_Pid), boundMs);
      kill(m_Pid, SIGKILL);
      Poll(true);
      m_bOk = false;
      return;
    }
    struct timespec pause = {0, 5 * 1000000};
    nanosleep(&pause, nullptr);
  }
}

// USB stick.
namespace {

// mount(2) for a real partition; the stick's files are never run or trusted
// as device nodes.
class kernelmounter : public usbmounter {
 public:
  bool Mount(const char* device, const char* folder) override {
    return mount(uiroot::Resolve(device).c_str(), uiroot::Resolve(folder).c_str(), "vfat", MS_NOSUID | MS_NODEV,
                 "") == 0;
  }
  bool Unmount(const char* folder) override { return umount(uiroot::Resolve(folder).c_str()) == 0; }
};

// Block devices get the kernel, anything else (a test folder) the host mounter.
class defaultmounter : public usbmounter {
 public:
  bool Mount(const char* device, const char* folder) override {
    struct stat st;
    m_pUsed = StatPath(device, st) && S_ISBLK(st.st_mode) ? static_cast<usbmounter*>(&m_Kernel) : &m_Host;
    return m_pUsed->Mount(device, folder);
  }
  bool Unmount(const char* folder) override { return (m_pUsed ? m_pUsed : &m_Kernel)->Unmount(folder); }

 private:
  kernelmounter m_Kernel;
  hostmount::mounter m_Host;
  usbmounter* m_pUsed = nullptr;
};

defaultmounter vDefaultMounter;
usbmounter* vMounter = &vDefaultMounter;
std::string vUsbDevice;
// vUsbDevice under UI_ROOT, resolved once at UsbInit: the poll stats it every
// pass and builds no string.
std::string vUsbDevicePath;
bool vUsbAttached = false;

bool UsbNodePresent() {
  struct stat st;
  return stat(vUsbDevicePath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

void SetUsbMounter(usbmounter* mounter) { vMounter = mounter ? mounter : &vDefaultMounter; }

void UsbInit() {
  vUsbAttached = false;
  vUsbDevice = utf8str(syscfgsystem::GetSetting(L"usbpart")).GetText();
  vUsbDevicePath = uiroot::Resolve(vUsbDevice);
}

void UsbPoll() {
  if (vUsbAttached) {
    if (UsbNodePresent()) return;
    vUsbAttached = false;
    vMounter->Unmount(kUsbFolder);
  } else if (!vUsbDevice.empty() && UsbNodePresent()) {
    // Set whether or not the mount works: a failed mount waits for the node
    // to go and come back.
    vUsbAttached = true;
    vMounter->Mount(vUsbDevice.c_str(), kUsbFolder);
  }
}

void UsbShutdown() {
  if (!vUsbAttached) return;
  vUsbAttached = false;
  vMounter->Unmount(kUsbFolder);
}

bool IsUsbMounted() {
  FILE* f = setmntent(uiroot::Resolve("/etc/mtab").c_str(), "r");
  if (!f) return false;
  bool found = false;
  while (struct mntent* m = getmntent(f)) {
    if (strcmp(m->mnt_dir, kUsbFolder) == 0) {
      found = true;
      break;
    }
  }
  endmntent(f);
  return found;
}

}  // namespace filesys
