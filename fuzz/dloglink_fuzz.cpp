// Feeds arbitrary bytes to the receive side of the data-log link, cut into two
// chunks where the first byte says, then reads back what the data-log page
// would: logger names and the default status section. After each chunk the
// data logging page's status text is composed from whatever status document
// arrived, and its length must stay within what the document can give.
#include <cstdint>
#include <cstdlib>

#include "datalog.h"
#include "pages/datalogpg.h"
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
  // Every line of the text comes from one element of at least a few bytes
  // and is indented by at most four spaces per level of the document's
  // nesting, which the XML parser bounds; names and values come from the
  // bytes themselves.
  const size_t bound = (size + 16) * (4 * 256 + 8);
  auto compose = [&] {
    if (datalogpg::ComposeStatus().GetLength() > bound) abort();
  };
  dloglink::OnBytes(p, static_cast<uint32_t>(cut));
  compose();
  dloglink::OnBytes(p + cut, static_cast<uint32_t>(size - cut));
  compose();
  dloglink::OnBytes("", 1);  // ends whatever document is still open
  compose();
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
