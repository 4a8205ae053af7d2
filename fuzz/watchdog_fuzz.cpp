// The watchdog argument of the command line: -1, or a descriptor whose
// decimal text is the argument.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linux/mainloop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // an argument ends at its first NUL
  int32_t fd = mainloop::ParseWatchdog(text.c_str());
  if (fd < -1) abort();
  if (fd >= 0 && std::to_string(fd) != text && std::stol(text) != fd) abort();
  return 0;
}
