// Captures what the process writes on a descriptor (standard error, where
// syslog's LOG_PERROR copy goes, or standard output) while the object lives.
#pragma once

#include <string>

namespace testsupport {

class FdCapture {
 public:
  explicit FdCapture(int fd);
  ~FdCapture();
  FdCapture(const FdCapture&) = delete;
  FdCapture& operator=(const FdCapture&) = delete;

  // Everything written so far (capture goes on).
  std::string Text();

 private:
  int m_fd;
  int m_saved;
  std::string m_path;
};

struct StderrCapture : FdCapture {
  StderrCapture() : FdCapture(2) {}
};
struct StdoutCapture : FdCapture {
  StdoutCapture() : FdCapture(1) {}
};

// Opens syslog the way the program does ("UI", LOG_PERROR), so log lines reach
// standard error in tests.
void OpenTestLog();

}  // namespace testsupport
