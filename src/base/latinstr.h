// Reference-counted 8-bit text, read as Latin-1 where it is widened: a few
// narrow file names and number texts.
#pragma once

#include "base/rcstring.h"

class widestr;
struct latinstr_tag;

class latinstr : public rcstring::base<char, latinstr_tag> {
  using base_t = rcstring::base<char, latinstr_tag>;

 public:
  latinstr() = default;
  latinstr(const latinstr&) = default;
  latinstr(latinstr&&) noexcept = default;
  latinstr& operator=(const latinstr&) = default;
  latinstr& operator=(latinstr&&) noexcept = default;
  latinstr(const char* bytes) : base_t(bytes) {}
  latinstr(const char* bytes, unsigned n) : base_t(bytes, n) {}
  // Characters below 256 become that byte, any other "?".
  explicit latinstr(const wchar_t* text);
  explicit latinstr(const widestr& text);

  // Code points below 0x100 become that byte; others and invalid input "?".
  static latinstr FromUtf8(const char* utf8);
  static latinstr Concat(const latinstr& a, const char* text);
};
