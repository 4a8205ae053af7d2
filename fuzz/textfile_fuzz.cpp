// Loads the bytes (after the first, which picks the encoding) as a text file
// and checks that the buffer ends with its terminator.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "base/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static char path[] = "/tmp/textfile_fuzz.XXXXXX";
  static int fd = mkstemp(path);
  static int cleanup = atexit([] { unlink(path); });
  (void)cleanup;
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) abort();
  textfile t;
  if (!t.Load(path, data[0] % 6)) abort();
  if (t.GetLength() > size || t.GetText()[t.GetLength()] != 0) abort();
  return 0;
}
