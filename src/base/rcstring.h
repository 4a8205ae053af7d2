// Shared machinery of the three reference-counted string classes.
//
// A string is one pointer to a heap block laid out as {count; characters; 0}.
// Element 0 of the block holds the reference count (the unsigned type of the
// character's width), elements 1.. the text. Copies share the block; writing
// makes it private first. The empty text never owns a block: it points at a
// per-class empty value in static storage that is never counted, written or
// freed. A block whose count has reached the maximum of its width is no longer
// shared: a copy gets a private block instead, so counts never wrap.
//
// Counts are plain integers: a string and all copies sharing its block belong
// to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace rcstring {

template <typename Ch> struct traits;
template <> struct traits<wchar_t> {
  using count_t = uint32_t;
  static constexpr count_t kMax = 0xFFFFFFFFu;
  static size_t Length(const wchar_t* s) { return wcslen(s); }
};
template <> struct traits<char> {
  using count_t = uint8_t;
  static constexpr count_t kMax = 255;
  static size_t Length(const char* s) { return strlen(s); }
};

// Tag gives each derived class its own empty value.
template <typename Ch, typename Tag> class base {
 public:
  using count_t = typename traits<Ch>::count_t;

  base() : m_p(EmptyBlock()) {}
  base(const base& o) : m_p(ShareOrCopy(o.m_p)) {}
  base(base&& o) noexcept : m_p(o.m_p) { o.m_p = EmptyBlock(); }
  base(const Ch* text, size_t n) : m_p(MakeBlock(text, n)) {}
  explicit base(const Ch* text) : m_p(text ? MakeBlock(text, traits<Ch>::Length(text)) : EmptyBlock()) {}
  ~base() { Drop(m_p); }

  base& operator=(const base& o) {
    Assign(o);
    return *this;
  }
  base& operator=(base&& o) noexcept {
    if (this != &o) {
      Drop(m_p);
      m_p = o.m_p;
      o.m_p = EmptyBlock();
    }
    return *this;
  }

  // The terminated characters; valid while the string is unchanged.
  const Ch* GetText() const { return m_p + 1; }
  uint32_t GetLength() const { return static_cast<uint32_t>(traits<Ch>::Length(m_p + 1)); }
  bool IsEmpty() const { return m_p[1] == 0; }

  // Shares the other's block (a private copy when it is saturated).
  void Assign(const base& o) {
    if (o.m_p == m_p) return;
    Ch* p = ShareOrCopy(o.m_p);
    Drop(m_p);
    m_p = p;
  }
  void AssignText(const Ch* text) {
    Ch* p = text ? MakeBlock(text, traits<Ch>::Length(text)) : EmptyBlock();
    Drop(m_p);
    m_p = p;
  }
  // The text may lie inside this string's own characters.
  void Append(const Ch* text) {
    if (!text || !text[0]) return;
    size_t add = traits<Ch>::Length(text);
    size_t len = traits<Ch>::Length(m_p + 1);
    Ch* p = Allocate(len + add);
    memcpy(p + 1, m_p + 1, len * sizeof(Ch));
    memcpy(p + 1 + len, text, add * sizeof(Ch));
    p[1 + len + add] = 0;
    Drop(m_p);
    m_p = p;
  }

  // Makes the string writable with room for at least n characters (0 counts
  // as 1) and returns its array.
  Ch* GetBuffer(size_t n) {
    if (n == 0) n = 1;
    size_t len = traits<Ch>::Length(m_p + 1);
    if (m_p != EmptyBlock() && Count(m_p) == 1 && len >= n) return m_p + 1;
    Ch* p = Allocate(n);
    size_t keep = len < n ? len : n;
    memcpy(p + 1, m_p + 1, keep * sizeof(Ch));
    memset(p + 1 + keep, 0, (n + 1 - keep) * sizeof(Ch));
    Drop(m_p);
    m_p = p;
    return m_p + 1;
  }
  // After writing through the array: an empty result gives back the block.
  void ReleaseBuffer() {
    if (m_p != EmptyBlock() && m_p[1] == 0) {
      Drop(m_p);
      m_p = EmptyBlock();
    }
  }
  // After writing through the array: ends the text at index n. An index at
  // or past the end changes nothing; a block still shared with copies is
  // left to them (this string takes a private copy of the first n).
  void Truncate(size_t n) {
    if (m_p == EmptyBlock() || n >= traits<Ch>::Length(m_p + 1)) return;
    if (n == 0) {
      Drop(m_p);
      m_p = EmptyBlock();
      return;
    }
    if (Count(m_p) != 1) {
      Adopt(MakeBlock(m_p + 1, n));
      return;
    }
    m_p[1 + n] = 0;
  }

  bool IsEqualText(const Ch* text) const {
    const Ch* a = m_p + 1;
    if (!text) return a[0] == 0;
    for (;; ++a, ++text) {
      if (*a != *text) return false;
      if (*a == 0) return true;
    }
  }

  // For tests and diagnostics: the reference count of the block (0 for the
  // shared empty value) and whether this is the shared empty value.
  count_t GetRefCount() const { return Count(m_p); }
  bool IsSharedEmpty() const { return m_p == EmptyBlock(); }
  const void* GetBlock() const { return m_p; }

 protected:
  static Ch* EmptyBlock() {
    static Ch empty[2] = {0, 0};
    return empty;
  }
  static count_t Count(const Ch* p) { return static_cast<count_t>(p[0]); }
  static void SetCount(Ch* p, count_t c) { p[0] = static_cast<Ch>(c); }

  // A block of count 1 with room for n characters and the terminator.
  static Ch* Allocate(size_t n) {
    Ch* p = new Ch[n + 2];
    SetCount(p, 1);
    return p;
  }
  static Ch* MakeBlock(const Ch* text, size_t n) {
    if (!text || n == 0) return EmptyBlock();
    size_t len = 0;
    while (len < n && text[len]) ++len;  // never reads past n
    if (len == 0) return EmptyBlock();
    Ch* p = Allocate(len);
    memcpy(p + 1, text, len * sizeof(Ch));
    p[1 + len] = 0;
    return p;
  }
  // Takes ownership of a block that the caller filled (count 1).
  void Adopt(Ch* p) {
    Drop(m_p);
    m_p = p;
  }
  static Ch* ShareOrCopy(Ch* p) {
    if (p == EmptyBlock()) return p;
    count_t c = Count(p);
    if (c == traits<Ch>::kMax) return MakeBlock(p + 1, traits<Ch>::Length(p + 1));
    SetCount(p, static_cast<count_t>(c + 1));
    return p;
  }
  static void Drop(Ch* p) {
    if (p == EmptyBlock()) return;
    count_t c = Count(p);
    if (c <= 1) {
      delete[] p;
      return;
    }
    SetCount(p, static_cast<count_t>(c - 1));
  }

  Ch* m_p;
};

}  // namespace rcstring
