/*
 * Converts shared wide strings from and to Latin-1 and UTF-8, and compares them by character
 * value. The text sits one element into an allocated block, as in the UTF-8 class.
 */
#include "base/widestr.h"

#include "base/utf8.h"

widestr::widestr(const char* latin1) {
  if (!latin1 || !latin1[0]) return;
  size_t n = strlen(latin1);
  wchar_t* p = Allocate(n);
  // Without the unsigned cast a byte such as E9 could widen to a negative value.
  for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<unsigned char>(latin1[i]);
  p[1 + n] = 0;
  Adopt(p);
}

widestr widestr::FromUtf8(const char* text) {
  widestr s;
  size_t n = utf8::CountChars(text);
  if (n == 0) return s;
  wchar_t* p = Allocate(n);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n; ++i) p[1 + i] = static_cast<wchar_t>(utf8::DecodeOne(&in));
  p[1 + n] = 0;
  s.Adopt(p);
  return s;
}

bool widestr::IsEqualLatin1(const char* text) const {
  const wchar_t* a = GetText();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    // If one text ends first, its 0 differs from the other's character, so neither is read past
    // its end.
    if (static_cast<uint32_t>(*a) != *b) return false;
    if (*b == 0) return true;
  }
}

bool widestr::IsLess(const widestr& o) const {
  if (GetBlock() == o.GetBlock()) return false;
  return wcscmp(GetText(), o.GetText()) < 0;
}

widestr widestr::Concat(const widestr& a, const wchar_t* text) {
  widestr r(a);
  r.Append(text);
  return r;
}

char* widestr::ToUtf8Array() const {
  size_t n = utf8::Encode(GetText(), nullptr);
  char* out = new char[n + 1];
  utf8::Encode(GetText(), out);
  return out;
}
