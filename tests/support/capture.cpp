/*
 * Redirects a descriptor into a temporary file with dup2 and flushes stdio before each switch or
 * read, so buffered text lands on the right side.
 */
#include "support/capture.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/sandbox.h"

namespace testsupport {

FdCapture::FdCapture(int fd) : m_fd(fd) {
  fflush(nullptr);
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/uicapture.XXXXXX";
  int f = mkstemp(&tmpl[0]);
  if (f < 0) throw std::runtime_error("mkstemp failed");
  m_path = tmpl;
  // Keeps the old target open, because dup2 closes what fd referred to.
  m_saved = dup(fd);
  dup2(f, fd);
  close(f);
}

FdCapture::~FdCapture() {
  fflush(nullptr);
  dup2(m_saved, m_fd);
  close(m_saved);
  unlink(m_path.c_str());
}

std::string FdCapture::Text() {
  fflush(nullptr);
  return ReadWholeFile(m_path);
}

void OpenTestLog() { openlog("UI", LOG_PERROR, LOG_USER); }

}  // namespace testsupport
