/*
 * Builds UTF-8 strings from wide or Latin-1 text in two passes, one to measure and one to encode
 * into a block of that size, which Adopt then hands to the string.
 */
#include "base/utf8str.h"

#include "base/utf8.h"
#include "base/widestr.h"

utf8str::utf8str(const wchar_t* text) {
  size_t n = utf8::Encode(text, nullptr);
  if (n == 0) return;
  char* p = Allocate(n);
  utf8::Encode(text, p + 1);
  Adopt(p);
}

utf8str::utf8str(const widestr& text) : utf8str(text.GetText()) {}

utf8str utf8str::FromLatin1(const char* text) {
  utf8str s;
  if (!text) return s;
  size_t n = 0;
  // From 0x80 up a Latin-1 byte takes two bytes: E9 becomes C3 A9.
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(text); *b; ++b) n += *b < 0x80 ? 1 : 2;
  if (n == 0) return s;
  char* p = Allocate(n);
  char* o = p + 1;
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(text); *b; ++b) {
    if (*b < 0x80) {
      *o++ = static_cast<char>(*b);
    } else {
      *o++ = static_cast<char>(0xC0 + (*b >> 6));
      *o++ = static_cast<char>(0x80 + (*b & 0x3F));
    }
  }
  *o = 0;
  s.Adopt(p);
  return s;
}

utf8str utf8str::Concat(const utf8str& a, const char* text) {
  utf8str r(a);
  r.Append(text);
  return r;
}
