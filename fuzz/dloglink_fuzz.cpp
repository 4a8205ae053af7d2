// Feeds arbitrary bytes to the receive side of the data-log link, cut into two
// chunks where the first byte says, then reads back what the data-log page
// would: logger names and the default status section.
#include <cstdint>

#include "datalog.h"
#include "dloglink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_ready = [] {
    datalog::Init();
    dloglink::Init();
    return true;
  }();
  (void)s_ready;
  const char* p = reinterpret_cast<const char*>(data);
  const size_t cut = size ? data[0] % size : 0;
  dloglink::OnBytes(p, static_cast<uint32_t>(cut));
  dloglink::OnBytes(p + cut, static_cast<uint32_t>(size - cut));
  dloglink::OnBytes("", 1);  // ends whatever document is still open
  for (uint32_t i = 0; i < datalog::GetLoggerCount(); ++i) {
    datalog::GetLoggerName(i);
    datalog::IsLoggerActive(i);
  }
  datalog::statuswalker w;
  datalog::GetDefaultSection(w);
  for (int n = 0; datalog::IsItemValid(w) && n < 10000; ++n, datalog::NextItem(w)) {
    datalog::GetItemHeading(w);
    datalog::GetItemValue(w);
  }
  return 0;
}
