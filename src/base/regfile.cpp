#define _FILE_OFFSET_BITS 64

#include "base/regfile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "base/uiroot.h"

namespace regfile {
namespace {

const std::string& OwnFile() {
  static const std::string own = [] {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  return own;
}

}  // namespace

std::string HostPath(const char* path) {
  if (!OwnFile().empty() && OwnFile() == path) return path;
  return uiroot::Resolve(path);
}

FILE* OpenRead(const char* path, struct stat* st) {
  if (!path) return nullptr;
  int fd = open(HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat s;
  if (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  if (st) *st = s;
  return f;
}

}  // namespace regfile
