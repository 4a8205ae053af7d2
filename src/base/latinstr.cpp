/*
 * Narrows wide or UTF-8 text to one byte per character: each converter fills a block from
 * Allocate, with the text from index 1 behind the count, and hands it to Adopt.
 */
#include "base/latinstr.h"

#include "base/utf8.h"
#include "base/widestr.h"

latinstr::latinstr(const wchar_t* text) {
  if (!text || !text[0]) return;
  size_t n = wcslen(text);
  char* p = Allocate(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    // U+00E9 is stored as byte 0xE9; U+20AC does not fit and becomes "?".
    p[1 + i] = c < 256 ? static_cast<char>(c) : '?';
  }
  p[1 + n] = 0;
  Adopt(p);
}

latinstr::latinstr(const widestr& text) : latinstr(text.GetText()) {}

latinstr latinstr::FromUtf8(const char* text) {
  latinstr s;
  size_t n = utf8::CountChars(text);
  if (n == 0) return s;
  char* p = Allocate(n);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = utf8::DecodeOne(&in);
    p[1 + i] = c < 0x100 ? static_cast<char>(c) : '?';
  }
  p[1 + n] = 0;
  s.Adopt(p);
  return s;
}

latinstr latinstr::Concat(const latinstr& a, const char* text) {
  latinstr r(a);
  r.Append(text);
  return r;
}
