// File names and file operations of the program.
//
// Every file name is built here from a folder id, an optional sub-folder and
// an optional name, on the device or on the USB stick ("/usb"). Built paths
// are the system's own absolute paths; whoever opens one takes it under the
// root with uiroot::Resolve (the operations below do so themselves).
//
// Names joined under a folder are refused (null path, "E: " log line) when
// they are absolute or hold a "." or ".." component; IsBareName checks a name
// that must not name a sub-folder at all.
//
// Folder copies and removals run /bin/cp, /bin/chmod and /bin/rm in a child
// process (fork and exec, no shell); a file copy runs in a child process of
// its own between two descriptors opened and checked beforehand. The
// operations below wait for the child: the caller stalls meanwhile. A fileop
// runs the same children without waiting, for copies long enough to hold up
// the main loop.
//
// Main thread only: GetPath and GetPathW return shared buffers that the next
// call overwrites.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/widestr.h"

constexpr uint32_t FOLDER_BASE = 0;          // /usr/zerbix
constexpr uint32_t FOLDER_IMAGES = 1;        // /usr/zerbix/images
constexpr uint32_t FOLDER_BRANDIMAGES = 2;   // /var/zerbix/images/brands
constexpr uint32_t FOLDER_CUSTOM = 3;        // /usr/zerbix/custom
constexpr uint32_t FOLDER_SLIDES = 4;        // /var/zerbix/ss
constexpr uint32_t FOLDER_DATA = 5;          // /var/zerbix
constexpr uint32_t FOLDER_FLAGS = 6;         // /usr/zerbix/images/flags
constexpr uint32_t FOLDER_FLAVORIMAGES = 7;  // /var/zerbix/images/flavors
constexpr uint32_t FOLDER_BRANDS = 8;        // /var/zerbix/brands
constexpr uint32_t FOLDER_FLAVORS = 9;       // /var/zerbix/flavors
constexpr uint32_t FOLDER_CONFIG = 10;       // /etc/zerbix
constexpr uint32_t FOLDER_BACKGROUND = 11;   // /var/zerbix
constexpr uint32_t FOLDER_SOURCES = 12;      // /sources
constexpr uint32_t FOLDER_EXE = 13;          // the program's own file

// Iterator over the entries of one folder ("." and ".." included).
class filesysdiritt {
 public:
  virtual ~filesysdiritt() = default;
  // The next entry's name (decoded from UTF-8) and whether it is a folder;
  // false at the end and from then on.
  virtual bool Next(widestr& name, bool& isDir) = 0;
};

// A temporary file beside its target. Commit replaces the target with it
// only when every step (flush, fsync, close, rename, fsync of the folder)
// succeeded; otherwise the temporary file is removed, the target keeps its old
// content, the failure is logged and Commit returns false. Destroying an
// uncommitted file discards it.
class filesystmpfile {
 public:
  virtual ~filesystmpfile() = default;
  virtual void Discard() = 0;
  virtual bool Commit() = 0;
  // The stream, open for reading and writing; null after commit or discard.
  virtual FILE* GetFile() = 0;
  // The temporary and target paths (system paths); null when empty.
  virtual const wchar_t* GetTmpPath() = 0;
  virtual const wchar_t* GetPath() = 0;
};

namespace filesys {

enum location { ON_DEVICE = 0, ON_USB = 1 };

// Ids up to 12: the folder (or its place under "/usb"), then "/" sub and
// "/" name when given (an empty text still adds its "/"). FOLDER_EXE: the
// executable's real path from /proc/self/exe, already a path of this machine:
// it is opened as it is, never taken under the root. Null for other ids and
// refused names. UTF-8.
const char* GetPath(uint32_t folder, const wchar_t* sub = nullptr, const wchar_t* name = nullptr,
                    location where = ON_DEVICE);
// The same in a new array the caller deletes with delete[].
char* NewPath(uint32_t folder, const wchar_t* sub = nullptr, const wchar_t* name = nullptr,
              location where = ON_DEVICE);
// The same as a wide text; empty where GetPath gives null.
const widestr& GetPathW(uint32_t folder, const wchar_t* sub = nullptr, const wchar_t* name = nullptr,
                        location where = ON_DEVICE);
const widestr& GetExePathW();

// True when the text can be joined under a folder as one file name: not
// empty, no "/", not "." or "..". Logs an "E: " line when it cannot.
bool IsBareName(const wchar_t* name);

// Operations on system paths (taken under the root here).
bool IsFile(const char* path);
bool IsDir(const char* path);
// True when the path itself (a link not followed) is a regular file.
bool IsRegularFile(const char* path);
// True when the path itself (a link not followed) is a folder.
bool IsRealDir(const char* path);
// A path on the stick reaches nothing through a link: true unless one of
// its components below "/usb" (the last one too) is a link, which an "E: "
// line then names. Paths off the stick are not looked at.
bool IsLinkFreeOnStick(const char* path);
// Leaves the fresh copy of a folder holding only folders and regular files:
// each link or other entry (FIFO, device, socket) in it is removed, with a
// "W: " line naming it as source holds it, so nothing read from the copy
// leads out of it. False, after an "E: " line, when the copy is not itself a
// folder or cannot be walked or cleaned.
bool KeepPlainEntries(const char* copy, const char* source);
// True when anything stands at the path (a dangling link too).
bool Exists(const char* path);
// Copies a regular file: the source is opened without following a link and
// without blocking and must be a regular file; the destination is made new
// (never written over, never through a link) with the source's mode plus
// ug+rw. True when the whole file was copied; a refusal has an "E: " line.
bool CopyFile(const char* destination, const char* source);
// cp -r -f, then KeepPlainEntries of the destination, then chmod -Rf ug+rw of
// it; true when cp and KeepPlainEntries succeeded. After a failure the
// chmod does not run, so it never reaches through a link.
bool CopyTree(const char* destination, const char* source);
// chmod 0660 of the entry itself (a link is never followed and keeps its
// mode), then unlink; true when unlink succeeded.
bool RemoveFile(const char* path);

// rm -rf; true when rm succeeded.
bool RemoveTree(const char* path);
// Null when the path has 256 bytes or more or cannot be opened.
filesysdiritt* OpenDir(const char* path);

// The safe save: a temporary file beside target, named tmpName (its part
// after the last "/") or made unique when tmpName is null. replace removes a
// stale temporary file first (with removeDir also a folder of that name).
// Null when the target or temporary name is not usable or the file cannot be
// created.
filesystmpfile* CreateTmpFile(const wchar_t* target, const wchar_t* tmpName, bool replace, bool removeDir);
// A unique "tmpXXXXXX" in folder ("." when empty, /tmp when null) with no
// target: Commit only discards it. Mode 0644 when a folder is given or world.
filesystmpfile* CreateScratchFile(const wchar_t* folder, bool world);

// The calls the safe save makes, replaceable so tests can make each fail.
struct fileops {
  ssize_t (*write)(int fd, const void* data, size_t n);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  // The sync of every file system that follows a saved document; null for
  // the system's sync().
  void (*sync)();
};
// Null restores the system's calls.
void SetFileOps(const fileops* ops);
// sync() through the replaceable calls.
void Sync();
// rename(2) of two system paths through the replaceable calls; true on
// success.
bool Rename(const char* from, const char* to);
// fsync of a folder through the replaceable calls, so renames in it are on
// disk; true on success.
bool SyncFolder(const char* folder);
// A file the program refused to use (too large, not its document) is kept
// before a save replaces it: renamed beside itself as "<path>.refused" (an
// older kept copy is replaced) and its folder synced, with an "E: " line
// naming the kept copy. True when it was kept or is no longer there; false,
// after an "E: " line, when it could not be kept (the caller then leaves it).
bool KeepRefused(const char* path);

// A copy, removal or flush whose programs run in child processes without
// the caller waiting for them, so its loop goes on; Poll tells when they
// have ended. The blocking operations above are these run to their end.
class fileop {
 public:
  // How long Stop lets a running child go on before it kills it.
  static constexpr uint32_t kStopBoundMs = 2000;

  fileop() = default;
  // Stops the operation (Stop with its usual bound).
  ~fileop();
  fileop(const fileop&) = delete;
  fileop& operator=(const fileop&) = delete;

  // Each starts an operation; one still running is waited for first.
  void StartCopyFile(const char* destination, const char* source);
  void StartCopyTree(const char* destination, const char* source);
  void StartRemoveTree(const char* path);
  // The flush of every file system (sync() in a child process, or the
  // replaceable sync call on the spot).
  void StartSync();
  // Runs a program (argv[0] is its path), and the ones after it in turn.
  void Start(std::vector<std::vector<std::string>> programs);

  // True once the operation has ended; wait blocks until then.
  bool Poll(bool wait);
  // Ends the operation: nothing more is started, and a child still running
  // after boundMs (real time) is killed, with a "W: " line naming it; the
  // operation has then failed. Quick when nothing runs.
  void Stop(uint32_t boundMs = kStopBoundMs);
  // After the end: whether the first program exited normally with status 0
  // (for a folder copy the cp; the chmod after it does not count) and, for a
  // folder, the copy was left plain; for a file copy or a flush, whether its
  // child did its work.
  bool Succeeded() const { return m_bOk; }

 private:
  void Begin(std::vector<std::vector<std::string>> programs, std::string copy, std::string copySource);
  void Launch();
  // Runs work(a, b) in a child process without a program (only calls that
  // are safe after a fork from a process with threads); its result is the
  // operation's. what names it in the log.
  void StartChild(bool (*work)(int, int), int a, int b, std::string what);

  std::vector<std::vector<std::string>> m_Programs;  // empty: a child without a program
  // A folder copy: the copy and its source, made plain once the cp has
  // succeeded and before the chmod runs.
  std::string m_sCopy, m_sCopySource;
  size_t m_uNext = 0;
  pid_t m_Pid = -1;
  std::string m_sRunning;  // the running child, as the log names it
  bool m_bOk = false;
};

// Mounting the USB stick's partition on "/usb".
class usbmounter {
 public:
  virtual ~usbmounter() = default;
  // device and folder are system paths.
  virtual bool Mount(const char* device, const char* folder) = 0;
  virtual bool Unmount(const char* folder) = 0;
};
// Replaces the mounter (not owned); null restores the default, which mounts
// block devices with mount(2) and anything else through the host mounter.
void SetUsbMounter(usbmounter* mounter);

// Start-up: not attached; the partition device comes from the "usbpart" setting
// and is taken under UI_ROOT as it is set now.
void UsbInit();
// Every tick: mounts the stick when its device node appears and unmounts it
// when the node goes away. A failed mount is not retried until the node has
// gone and come back.
void UsbPoll();
void UsbShutdown();
// True when /etc/mtab lists a file system mounted on "/usb".
bool IsUsbMounted();

}  // namespace filesys
