#define _FILE_OFFSET_BITS 64

#include "base/regfile.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace regfile {

FILE* OpenRead(const char* path, struct stat* st) {
  if (!path) return nullptr;
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
