// Parses the bytes as a document, reads through it, changes it and saves it.
#include <cstdio>
#include <memory>

#include "base/xpathdoc.h"

// Swallows libxml2's error messages, which malformed input would otherwise print in great number.
static void Quiet(void*, const char*, ...) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlSetGenericErrorFunc(nullptr, Quiet);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<xpathdoc> d(xpathdoc::LoadMemory(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));
  if (!d) return 0;
  widestr s;
  d->GetString("/*/*[1]", s);
  std::unique_ptr<xpathitt> it(d->Select("//*"));
  // The iterator is tested for null as well as for its end.
  for (; it && it->IsValid(); it->Next()) it->GetString("@*", s);
  d->SetText("/*/fuzz[2]/@id", "x");
  // In XPath this matches each element that is the third child element of its parent, not the
  // third of the document.
  d->Remove("//*[3]");
  static FILE* sink = fopen("/dev/null", "wb");
  d->SaveTo(sink);
  return 0;
}
