// The mount table (/etc/mtab) with arbitrary content: reading it for the USB
// stick's mount holds.
#include <cstdint>
#include <string>

#include "base/filesys.h"
#include "support/fuzzroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  fuzzroot::Write(root + "/etc/mtab", data, size);
  filesys::IsUsbMounted();
  return 0;
}
