// Opens files for reading and refuses whatever is not a regular file; OpenRead puts a stdio stream
// on the descriptor that OpenReadFd has checked. The define must come before the first system
// header so that file sizes are 64 bits wide on 32-bit targets too.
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
    // Without a readable link the name is empty and HostPath maps each path under the root.
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }();
  return own;
}

}  // namespace

std::string HostPath(const char* path) {
  if (!OwnFile().empty() && OwnFile() == path) return path;
  return uiroot::Resolve(path);
}

int OpenReadFd(const char* path, struct stat& st, bool noFollow) {
  if (!path) return -1;
  const int fd = open(HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

FILE* OpenRead(const char* path, struct stat* st) {
  struct stat s;
  const int fd = OpenReadFd(path, s);
  if (fd < 0) return nullptr;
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
