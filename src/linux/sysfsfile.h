// Writes to sysfs attribute files (GPIO lines, PWM duty cycles). An attribute
// is rewritten whole at offset 0; a plain file standing in for one (host runs,
// tests) is cut to the written length so that it reads back like sysfs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace sysfsfile {

// One attribute file held open by the main thread. It remembers the text last
// written to it successfully and skips a write of the same text, so a level
// that does not change costs no system call. A failed write, a reopen and a
// close forget the text, so the next write always goes out. The file is cut
// only when the new text is shorter than the one it holds; its length and
// whether it is a plain file are learnt once (fstat) at the first write after
// an open or a failure.
class attrfile {
 public:
  attrfile() = default;
  ~attrfile() { Close(); }
  attrfile(const attrfile&) = delete;
  attrfile& operator=(const attrfile&) = delete;

  // Opens the file (closing the one held first); false when the open failed.
  bool Open(const std::string& path, int flags);
  void Close();
  bool IsOpen() const { return m_iFd >= 0; }
  // The descriptor, -1 when closed (readers may pread it).
  int Fd() const { return m_iFd; }

  // True when the file holds the n bytes afterwards; false when it is closed
  // or a step failed.
  bool Write(const char* text, size_t n);
  // True when the last successful write wrote exactly these bytes.
  bool Holds(const char* text, size_t n) const;
  // The next write goes out whatever it writes (the file changed behind us).
  void Forget() { m_bKnown = false; }

 private:
  static constexpr size_t kMaxText = 32;
  int m_iFd = -1;
  bool m_bKnown = false;    // m_acText holds the file's whole content
  bool m_bRegular = false;  // a plain file: cut it to the written length
  size_t m_uLength = 0;
  char m_acText[kMaxText] = {};
};

// Test seam over pwrite(2) of attribute files; null restores it.
using pwritefn = ssize_t (*)(int fd, const void* buf, size_t n, off_t offset);
void SetWriteFunction(pwritefn fn);

}  // namespace sysfsfile
