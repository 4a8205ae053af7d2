#include "rgbcolor.h"

#include <cwchar>

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

}  // namespace

rgbcolor rgbcolor::Parse(const wchar_t* text) {
  if (!text || text[0] != L'#') return rgbcolor();
  size_t n = wcslen(text);
  if (n != 4 && n != 7) return rgbcolor();
  uint32_t v = 0;
  for (size_t i = 1; i < n; ++i) {
    int d = HexDigit(text[i]);
    if (d < 0) return rgbcolor();
    v = n == 4 ? (v << 8) | static_cast<uint32_t>(d * 17) : (v << 4) | static_cast<uint32_t>(d);
  }
  return rgbcolor(v);
}

widestr rgbcolor::Format() const {
  wchar_t buf[8];
  swprintf(buf, 8, L"#%06X", m_uColor);
  return widestr(buf);
}
