// Reads the bytes (UTF-8) with every strict number parser and the time-of-day
// parser, and checks what they promise about the values they accept.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/strutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  widestr text = widestr::FromUtf8(std::string(reinterpret_cast<const char*>(data), size).c_str());
  const wchar_t* t = text.GetText();
  uint32_t u, u2;
  if (strutil::ParseULong(t, &u) && !(strutil::ParseULong(strutil::FormatULong(u).GetText(), &u2) && u2 == u)) abort();
  int32_t l, l2;
  if (strutil::ParseLong(t, &l) && !(strutil::ParseLong(strutil::FormatLong(l).GetText(), &l2) && l2 == l)) abort();
  double d;
  if (strutil::ParseDouble(t, &d) && !std::isfinite(d)) abort();
  float f;
  if (strutil::ParseFloat(t, &f) && !(f > 0 && std::isfinite(f))) abort();
  if (strutil::ParseTimeOfDay(t) >= 86400) abort();
  return 0;
}
