// Reference-counted UTF-8 text: what goes to and comes from libxml2 and the
// service sockets.
#pragma once

#include "base/rcstring.h"

class widestr;
struct utf8str_tag;

class utf8str : public rcstring::base<char, utf8str_tag> {
  using base_t = rcstring::base<char, utf8str_tag>;

 public:
  utf8str() = default;
  utf8str(const utf8str&) = default;
  utf8str(utf8str&&) noexcept = default;
  utf8str& operator=(const utf8str&) = default;
  utf8str& operator=(utf8str&&) noexcept = default;
  // The bytes as they are, no check of the encoding.
  utf8str(const char* bytes) : base_t(bytes) {}
  utf8str(const char* bytes, unsigned n) : base_t(bytes, n) {}
  explicit utf8str(const wchar_t* text);
  explicit utf8str(const widestr& text);

  static utf8str FromLatin1(const char* text);
  static utf8str Concat(const utf8str& a, const char* text);
};
