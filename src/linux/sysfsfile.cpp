#include "linux/sysfsfile.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sysfsfile {

bool Write(int fd, const void* data, size_t n) {
  if (fd < 0) return false;
  ssize_t r;
  do {
    r = pwrite(fd, data, n, 0);
  } while (r < 0 && errno == EINTR);
  if (r != static_cast<ssize_t>(n)) return false;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > static_cast<off_t>(n))
    return ftruncate(fd, static_cast<off_t>(n)) == 0;
  return true;
}

}  // namespace sysfsfile
