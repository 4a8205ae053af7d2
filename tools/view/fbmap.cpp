/*
 * Keeps a caller's frame equal to the screen buffer on show in a framebuffer file. Each Update
 * first has Follow check or renew the mapping, then asks which line is shown, and compares before
 * copying. The reads run under a SIGBUS guard that vGuard shares with the signal handler.
 */
#include "fbmap.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fbfile.h"
#include "fbshot.h"

namespace {

sigjmp_buf* vGuard = nullptr;  // set while a mapping is read

// During a guarded read this jumps back into Update. Any other SIGBUS gets the default action
// again and is raised anew, so it still ends the process.
void OnBusError(int sig) {
  if (vGuard) siglongjmp(*vGuard, 1);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

fbmap::fbmap(const std::string& path) : m_sPath(path) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnBusError;
  sigaction(SIGBUS, &sa, nullptr);
}

fbmap::~fbmap() { Unmap(); }

void fbmap::Unmap() {
  if (m_pMap) munmap(const_cast<uint8_t*>(m_pMap), fbfile::BYTES);
  m_pMap = nullptr;
}

bool fbmap::Follow(std::string* error) {
  struct stat st;
  if (stat(m_sPath.c_str(), &st) != 0) {
    Unmap();
    *error = m_sPath + ": " + strerror(errno);
    return false;
  }
  bool whole = S_ISREG(st.st_mode) && uint64_t(st.st_size) >= fbfile::BYTES;
  // The same device and inode mean the name still leads to the mapped file; a replacement differs
  // and is mapped afresh.
  if (m_pMap && whole && st.st_dev == m_dev && st.st_ino == m_ino) return true;
  Unmap();
  if (!whole) {
    *error = m_sPath + ": holds less than the three screen buffers (not sized yet?)";
    return false;
  }
  int fd = open(m_sPath.c_str(), O_RDONLY | O_CLOEXEC);
  void* map = fd < 0 ? MAP_FAILED : mmap(nullptr, fbfile::BYTES, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) *error = m_sPath + ": " + strerror(errno);
  // The mapping outlives the descriptor, so it can be closed here.
  if (fd >= 0) close(fd);
  if (map == MAP_FAILED) return false;
  m_pMap = static_cast<const uint8_t*>(map);
  m_dev = st.st_dev;
  m_ino = st.st_ino;
  return true;
}

fbmap::result fbmap::Update(uint8_t* frame, std::string* error) {
  uint32_t line;
  if (!Follow(error) || !fbshot::ShownLine(m_sPath, &line, error)) return result::FAILED;
  const uint8_t* shown = m_pMap + uint64_t{line} * fbfile::LINE_LENGTH;
  const size_t bytes = size_t{fbfile::LINE_LENGTH} * fbfile::HEIGHT;
  // Volatile, because a plain local changed after sigsetjmp has no defined value after the jump.
  // It stays FAILED until a compare or copy has finished.
  volatile result outcome = result::FAILED;
  sigjmp_buf jump;
  // The 1 saves the signal mask. Without it SIGBUS would stay blocked after the jump, and the next
  // one would kill the process.
  if (sigsetjmp(jump, 1) == 0) {
    vGuard = &jump;
    if (memcmp(shown, frame, bytes) == 0) {
      outcome = result::SAME;
    } else {
      memcpy(frame, shown, bytes);
      outcome = result::CHANGED;
    }
  }
  vGuard = nullptr;
  if (outcome == result::FAILED) {
    // Dropping the mapping makes the next Follow check the size and map again.
    Unmap();
    *error = m_sPath + ": cut short while being read";
  }
  return outcome;
}
