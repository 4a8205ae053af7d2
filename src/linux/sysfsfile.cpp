/*
 * Puts a text into an open descriptor with one positioned write, then trims whatever longer
 * content a regular file still has. Write asks Holds first and refreshes the remembered bytes only
 * after the steps before it succeeded. Open closes the old descriptor first, so an object owns at
 * most one.
 */
#include "linux/sysfsfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace sysfsfile {
namespace {

pwritefn vWrite = pwrite;

}  // namespace

void SetWriteFunction(pwritefn fn) { vWrite = fn ? fn : pwrite; }

bool attrfile::Open(const std::string& path, int flags) {
  Close();
  m_iFd = open(path.c_str(), flags | O_CLOEXEC);
  return m_iFd >= 0;
}

void attrfile::Close() {
  if (m_iFd >= 0) close(m_iFd);
  m_iFd = -1;
  m_bKnown = false;
}

bool attrfile::Holds(const char* text, size_t n) const {
  return m_bKnown && n == m_uLength && memcmp(text, m_acText, n) == 0;
}

bool attrfile::Write(const char* text, size_t n) {
  if (m_iFd < 0) return false;
  if (Holds(text, n)) return true;
  ssize_t r;
  do {
    r = vWrite(m_iFd, text, n, 0);
  } while (r < 0 && errno == EINTR);
  if (r != static_cast<ssize_t>(n)) {
    m_bKnown = false;
    return false;
  }
  // What the file held before: known from the last write, else asked once.
  uint64_t before = m_uLength;
  if (!m_bKnown) {
    struct stat st;
    if (fstat(m_iFd, &st) != 0) return true;  // written; the length stays unknown
    m_bRegular = S_ISREG(st.st_mode);
    before = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  // Writing "50" over "100" leaves "500" in a plain file until it is cut from 3 bytes to 2.
  if (m_bRegular && before > n && ftruncate(m_iFd, static_cast<off_t>(n)) != 0) {
    m_bKnown = false;
    return false;
  }
  // A text above 32 bytes is written but not remembered, so repeating it writes again.
  m_bKnown = n <= kMaxText;
  if (m_bKnown) {
    memcpy(m_acText, text, n);
    m_uLength = n;
  }
  return true;
}

}  // namespace sysfsfile
