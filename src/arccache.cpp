// Keeps archive files open between queries, so that repeated access to one path need not open it
// again. A query runs between Acquire and ReleaseAccess: it gets a cache slot with the mutex held
// or, when the mutex is taken, a private record opened for that query alone. Slots are matched by
// path, checked against the file on disk and replaced by least recent use. The define has to
// precede the includes to give off_t 64 bits.
#define _FILE_OFFSET_BITS 64

#include "arccache.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "base/osutil.h"
#include "base/regfile.h"
#include "base/xpathdoc.h"
#include "pkgfile.h"

namespace arccache {
namespace {

struct slot {
  uint32_t uStamp = 0;
  bool bValid = false;
  bool bPrivate = false;
  std::string path;
  FILE* pFile = nullptr;
  pkgfile::reader* pReader = nullptr;
  // Identity of the file when it was opened, to notice a replaced file.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
};

// Guards the slots and vCounter. Private records are opened without it, which is why vOpens is
// atomic.
osmutex vMutex;
slot vSlots[SLOT_COUNT];
uint32_t vCounter = 0;
std::atomic<uint32_t> vOpens{0};

// The reader works on the file, so it is closed first.
void Empty(slot* s) {
  pkgfile::Close(s->pReader);
  if (s->pFile) fclose(s->pFile);
  s->pReader = nullptr;
  s->pFile = nullptr;
  s->path.clear();
  s->bValid = false;
  s->uStamp = 0;
}

// A file renamed into place shows by its inode, one rewritten in place by its size or modification
// time.
bool SameFile(const slot& s, const struct stat& st) {
  return s.dev == st.st_dev && s.ino == st.st_ino && s.size == st.st_size && s.mtime.tv_sec == st.st_mtim.tv_sec &&
         s.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

// Opens the file and its reader into s; false (s unchanged) on failure.
bool OpenInto(slot* s, const char* path) {
  struct stat st;
  FILE* f = regfile::OpenRead(path, &st);
  if (!f) return false;
  vOpens++;
  pkgfile::reader* r = pkgfile::Open(f);
  if (!r) {
    fclose(f);
    return false;
  }
  // s takes ownership only after both opens have succeeded.
  s->path = path;
  s->pFile = f;
  s->pReader = r;
  s->dev = st.st_dev;
  s->ino = st.st_ino;
  s->size = st.st_size;
  s->mtime = st.st_mtim;
  return true;
}

// One access: a cache slot (mutex held) or a private record. Null on failure.
slot* Acquire(const char* path) {
  if (!path) return nullptr;
  // Never waits: a second caller pays for an open of its own instead.
  if (!vMutex.TryLock()) {
    slot* p = new slot();
    p->bPrivate = true;
    if (!OpenInto(p, path)) {
      delete p;
      return nullptr;
    }
    return p;
  }
  for (slot& s : vSlots) {
    if (!s.bValid || s.path != path) continue;
    struct stat st;
    if (stat(regfile::HostPath(path).c_str(), &st) == 0 && SameFile(s, st)) {
      s.uStamp = vCounter++;
      return &s;
    }
    Empty(&s);  // replaced or gone: read it afresh below
    break;
  }
  slot* pick = nullptr;
  for (slot& s : vSlots) {
    if (!s.bValid) {
      pick = &s;
      break;
    }
  }
  if (!pick) {
    pick = &vSlots[0];
    // Unsigned subtraction gives the age even after the counter wraps: with vCounter 2 and stamp
    // 0xFFFFFFFE it is 4.
    for (slot& s : vSlots)
      if (vCounter - s.uStamp > vCounter - pick->uStamp) pick = &s;
  }
  Empty(pick);
  if (!OpenInto(pick, path)) {
    // The caller gets null and will not release, so the mutex is freed here. The emptied slot
    // stays free.
    vMutex.Unlock();
    return nullptr;
  }
  pick->bValid = true;
  pick->uStamp = vCounter++;
  return pick;
}

void ReleaseAccess(slot* s) {
  if (s->bPrivate) {
    Empty(s);
    delete s;
  } else {
    vMutex.Unlock();
  }
}

}  // namespace

void Init() {
  // A second Init (a restart within one process) closes what the slots still hold.
  for (slot& s : vSlots) {
    // Closes the handles first, as the assignment below would merely overwrite them. No lock is
    // taken, so no query may be running.
    Empty(&s);
    s = slot();
  }
  vCounter = 0;
  vOpens = 0;
}

void Shutdown() {
  for (slot& s : vSlots) Empty(&s);
}

bool ReadMember(const char* path, uint32_t member, std::unique_ptr<char[]>* out, uint32_t* size) {
  slot* s = Acquire(path);
  if (!s) return false;
  bool ok = pkgfile::ReadEntry(s->pReader, pkgfile::KIND_MEMBER, member, out, size, MAX_MEMBER_SIZE);
  ReleaseAccess(s);
  return ok;
}

bool GetMemberCount(const char* path, uint32_t* count) {
  slot* s = Acquire(path);
  if (!s) return false;
  *count = pkgfile::GetCount(s->pReader, pkgfile::KIND_MEMBER);
  ReleaseAccess(s);
  return true;
}

bool GetMemberSize(const char* path, uint32_t member, uint32_t* size) {
  slot* s = Acquire(path);
  if (!s) return false;
  uint64_t offset;
  bool ok = pkgfile::GetEntry(s->pReader, pkgfile::KIND_MEMBER, member, &offset, size);
  ReleaseAccess(s);
  return ok;
}

bool HasFirstMember(const char* path) {
  uint32_t size;
  return GetMemberSize(path, 0, &size);
}

bool CheckDirectory(const char* path) {
  std::unique_ptr<char[]> buf;
  uint32_t size;
  if (!ReadMember(path, 0, &buf, &size)) return false;
  // LoadMemory gets the size as a signed 32-bit number. The slot is already released, so parsing
  // holds up nobody.
  if (size > INT32_MAX) return false;
  std::unique_ptr<xpathdoc> doc(xpathdoc::LoadMemory(buf.get(), static_cast<int32_t>(size), path));
  return doc != nullptr;
}

std::string GetSlotPath(uint32_t index) {
  if (index >= SLOT_COUNT || !vSlots[index].bValid) return std::string();
  return vSlots[index].path;
}

uint32_t GetOpenCount() { return vOpens; }

// While this is held, queries use private records. Unhold may follow only a true result.
bool TryHold() { return vMutex.TryLock(); }
void Unhold() { vMutex.Unlock(); }

}  // namespace arccache
