// Reads the bytes (UTF-8) as a price and as a scaled number, and checks that
// every value formats to a text that reads back as the same value (with 19
// decimals even the leading "0" does not fit, so the check stops at 18).
#include <cstdlib>
#include <string>

#include "base/widestr.h"
#include "price.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int32_t decimals = static_cast<int8_t>(data[0]) % 24;
  widestr text = widestr::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str());
  price p;
  price::Parse(p, text.GetText());
  price back;
  if (!price::Parse(back, price::Format(p).GetText()) || !price::IsEqual(back, p)) abort();
  int64_t v = price::ParseScaled(text.GetText(), decimals);
  if (decimals >= 0 && decimals <= 18 && price::ParseScaled(price::FormatScaled(v, decimals, -1).GetText(), decimals) != v) abort();
  return 0;
}
