// An NTP reply with arbitrary content: a short one is never synchronised and
// a leap indicator of 3 never is.
#include <cstdint>
#include <cstdlib>

#include "pages/ntpstat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool synced = ntpstat::IsReplySynchronised(data, size);
  if (synced && (size < ntpstat::PACKET_SIZE || (data[0] >> 6) == 3)) abort();
  return 0;
}
