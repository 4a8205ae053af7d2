// The MAC address file's text: the result is empty or twelve upper-case hex
// digits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/netinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string mac = netinfo::ParseMacAddress(reinterpret_cast<const char*>(data), size);
  if (!mac.empty() && mac.size() != 12) abort();
  for (char c : mac)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) abort();
  return 0;
}
