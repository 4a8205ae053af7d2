// Reference-counted wide (UTF-32) text: configuration values, phrases, file
// names and everything shown on the screen. Copies cost no allocation.
#pragma once

#include "base/rcstring.h"

struct widestr_tag;

class widestr : public rcstring::base<wchar_t, widestr_tag> {
  using base_t = rcstring::base<wchar_t, widestr_tag>;

 public:
  widestr() = default;
  widestr(const widestr&) = default;
  widestr(widestr&&) noexcept = default;
  widestr& operator=(const widestr&) = default;
  widestr& operator=(widestr&&) noexcept = default;
  widestr(const wchar_t* text) : base_t(text) {}
  widestr(const wchar_t* text, unsigned n) : base_t(text, n) {}
  // Latin-1 widening: each byte becomes the character of the same value.
  explicit widestr(const char* latin1);

  static widestr FromUtf8(const char* utf8);

  bool IsEqual(const widestr& o) const { return GetBlock() == o.GetBlock() || IsEqualText(o.GetText()); }
  bool IsEqualLatin1(const char* text) const;
  bool IsLess(const widestr& o) const;
  static widestr Concat(const widestr& a, const wchar_t* text);

  // A new array holding the UTF-8 encoding; the caller frees it with delete[].
  char* ToUtf8Array() const;

  bool operator==(const widestr& o) const { return IsEqual(o); }
  bool operator!=(const widestr& o) const { return !IsEqual(o); }
  bool operator<(const widestr& o) const { return IsLess(o); }
};
