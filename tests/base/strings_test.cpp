/*
 * Tests the wide, UTF-8 and Latin-1 string types: how they share blocks, convert, hand out
 * buffers, edit and compare. Sharing is judged by GetBlock and GetRefCount, and its cost by the
 * array operators below, which replace the global ones and count calls. Decoded text is compared
 * as code points through Chars, so a failure shows up per character.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/latinstr.h"
#include "base/utf8.h"
#include "base/utf8str.h"
#include "base/widestr.h"

// Counts array allocations made by the test program, to show that copies and
// the empty text cost none.
static std::atomic<long> vArrayNews{0};
// This replaces the operator for the whole program, so arrays from elsewhere are counted too and
// tests compare differences, not totals. The memory comes from plain operator new, so the array
// deletes below must pass it to plain operator delete.
void* operator new[](size_t n) {
  ++vArrayNews;
  return ::operator new(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  ++vArrayNews;
  return ::operator new(n, std::nothrow);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, size_t) noexcept { ::operator delete(p); }

namespace {

std::u32string Chars(const widestr& s) {
  std::u32string out;
  // Each wchar_t becomes one code point, which relies on a 32-bit wchar_t, as on Linux.
  for (const wchar_t* p = s.GetText(); *p; ++p) out.push_back(static_cast<char32_t>(*p));
  return out;
}

TEST(Strings, EmptyAndCopiesNeverAllocate) {
  long before = vArrayNews;
  {
    widestr a;
    widestr b(a);
    utf8str c;
    utf8str d(c);
    latinstr e;
    widestr f(L"");
    widestr g(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(a.IsSharedEmpty() && b.IsSharedEmpty() && f.IsSharedEmpty() && g.IsSharedEmpty());
    // The shared empty block is not counted: the answer is 0 although several strings point at it.
    EXPECT_EQ(a.GetRefCount(), 0u);
    EXPECT_TRUE(c.IsSharedEmpty() && d.IsSharedEmpty() && e.IsSharedEmpty());
  }
  EXPECT_EQ(vArrayNews - before, 0);

  widestr s(L"hello");
  // Taken again here so that the allocation for "hello" itself stays out of the difference.
  before = vArrayNews;
  {
    widestr t(s);
    widestr u;
    u = t;
    EXPECT_EQ(s.GetBlock(), u.GetBlock());
    EXPECT_EQ(s.GetRefCount(), 3u);
  }
  EXPECT_EQ(vArrayNews - before, 0);
  EXPECT_EQ(s.GetRefCount(), 1u);
}

TEST(Strings, EightBitCountSaturatesAt255) {
  utf8str first("shared");
  // The vector makes 254 copies, which with the first string gives 255, the most an 8-bit count
  // can hold. One more share would wrap to 0, so the next copy gets its own block with a count of
  // 1.
  std::vector<utf8str> copies(254, first);
  EXPECT_EQ(first.GetRefCount(), 255u);
  utf8str extra(first);
  EXPECT_NE(extra.GetBlock(), first.GetBlock());
  EXPECT_EQ(extra.GetRefCount(), 1u);
  EXPECT_STREQ(extra.GetText(), "shared");
  EXPECT_EQ(first.GetRefCount(), 255u);
  utf8str assigned;
  // Assign must take the same way out as the copy constructor when the count is full.
  assigned.Assign(first);
  EXPECT_EQ(assigned.GetRefCount(), 1u);
  for (auto& c : copies) EXPECT_STREQ(c.GetText(), "shared");
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u32string chars;
};

TEST(Strings, Utf8DecodingTable) {
  // A lead byte and its continuation bytes are taken as one unit, so an overlong form, a surrogate
  // or a value above 10FFFF gives a single U+FFFD. C0 and F5 are no valid leads, so C0 80 gives
  // two. A cut sequence gives up only its own bytes: in F0 9F C3 A9 the C3 starts a new character.
  const Utf8Case cases[] = {
      {"ascii", "abc", U"abc"},
      {"two-byte", "\xC3\xA9", U"\u00E9"},
      {"cut at end", "\xC3", U"\uFFFD"},
      {"cut by ascii", "\xC3(", U"\uFFFD("},
      {"overlong three", "\xE0\x80\x80", U"\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD"},
      {"above max", "\xF4\x90\x80\x80", U"\uFFFD"},
      {"C0 lead", "\xC0\x80", U"\uFFFD\uFFFD"},
      {"four-byte", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"lone continuation", "\x80" "a", U"\uFFFDa"},
      {"F5 lead", "\xF5" "b", U"\uFFFDb"},
      {"cut four then lead", "\xF0\x9F\xC3\xA9", U"\uFFFD\u00E9"},
      {"euro", "\xE2\x82\xAC", U"\u20AC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Chars(widestr::FromUtf8(c.bytes.c_str())), c.chars) << c.name;
    // The count includes replacement characters, so CountChars has to split malformed input
    // exactly as the decoder does.
    EXPECT_EQ(utf8::CountChars(c.bytes.c_str()), c.chars.size()) << c.name;
  }
  EXPECT_TRUE(widestr::FromUtf8(nullptr).IsSharedEmpty());
  EXPECT_TRUE(widestr::FromUtf8("").IsSharedEmpty());
}

TEST(Strings, Utf8EncodingTable) {
  const struct {
    std::u32string chars;
    std::string bytes;
  } cases[] = {
      {U"\U0001F600", "\xF0\x9F\x98\x80"},
      {U"\u20AC", "\xE2\x82\xAC"},
      {U"a\u00E9", "a\xC3\xA9"},
      {std::u32string(1, char32_t(0xD800)), "\xED\xA0\x80"},  // surrogates are encoded as any value
  };
  for (const auto& c : cases) {
    std::wstring w(c.chars.begin(), c.chars.end());
    widestr s(w.c_str());
    // The array belongs to the caller and has to be freed with delete[].
    char* arr = s.ToUtf8Array();
    EXPECT_EQ(std::string(arr), c.bytes);
    delete[] arr;
    EXPECT_EQ(std::string(utf8str(s).GetText()), c.bytes);
  }
  // 0x110000 is one past the last code point. It is left out, with no replacement character.
  const wchar_t dropped[] = {L'a', static_cast<wchar_t>(0x110000), L'b', 0};
  EXPECT_STREQ(utf8str(dropped).GetText(), "ab");
  // With a null output Encode only measures: two bytes, terminator not included.
  EXPECT_EQ(utf8::Encode(dropped, nullptr), 2u);
}

TEST(Strings, EightBitConversions) {
  EXPECT_STREQ(latinstr(L"a\u20ACb").GetText(), "a?b");
  EXPECT_STREQ(latinstr(L"\u00FF").GetText(), "\xFF");
  // C3 A9 becomes E9; the euro sign has no 8-bit form and the last C3 is cut short, so both become
  // '?'.
  EXPECT_STREQ(latinstr::FromUtf8("\xC3\xA9\xE2\x82\xAC\xC3").GetText(), "\xE9??");
  EXPECT_STREQ(utf8str::FromLatin1("a\xE9").GetText(), "a\xC3\xA9");
  widestr w("\xE9\xFF");  // Latin-1 widening
  EXPECT_EQ(Chars(w), U"\u00E9\u00FF");
  EXPECT_TRUE(w.IsEqualLatin1("\xE9\xFF"));
  EXPECT_FALSE(w.IsEqualLatin1("\xE9"));
  // Cut to eight bits, U+0100 would be 0 and look like the end of the text, so the comparison has
  // to use whole characters.
  EXPECT_FALSE(widestr(L"\u0100").IsEqualLatin1("\x00"));
}

TEST(Strings, CountedConstructorStopsAtCount) {
  // With no terminator in the array, the constructor must not look past the count.
  const wchar_t unterminated[3] = {L'x', L'y', L'z'};
  widestr s(unterminated, 2);
  EXPECT_TRUE(s.IsEqualText(L"xy"));
  // The count is an upper limit; a terminator before it ends the text.
  EXPECT_TRUE(widestr(L"ab", 10).IsEqualText(L"ab"));
  EXPECT_TRUE(widestr(L"ab", 0).IsSharedEmpty());
  const char bytes[2] = {'q', 'r'};
  EXPECT_STREQ(utf8str(bytes, 1).GetText(), "q");
}

TEST(Strings, BufferWritesArePrivate) {
  widestr a(L"abc");
  widestr b(a);
  // The block is shared with a, so GetBuffer must give b its own copy before the write.
  wchar_t* p = b.GetBuffer(3);
  p[0] = L'X';
  EXPECT_TRUE(a.IsEqualText(L"abc"));
  EXPECT_TRUE(b.IsEqualText(L"Xbc"));
  EXPECT_EQ(a.GetRefCount(), 1u);

  // A private block large enough is reused in place.
  const void* block = b.GetBlock();
  b.GetBuffer(2);
  EXPECT_EQ(b.GetBlock(), block);

  b.GetBuffer(10)[0] = 0;
  // The terminator written at the front makes the text empty, and ReleaseBuffer then goes back to
  // the shared empty block.
  b.ReleaseBuffer();
  EXPECT_TRUE(b.IsSharedEmpty());

  widestr c(L"hello");
  c.GetBuffer(5);
  c.Truncate(2);
  EXPECT_TRUE(c.IsEqualText(L"he"));
  c.Truncate(0);
  EXPECT_TRUE(c.IsSharedEmpty());

  widestr e;
  // Even a request for 0 must give a private block, or the write would change every empty string.
  // The test adds no terminator, so a zero has to stand behind the first character already.
  wchar_t* q = e.GetBuffer(0);
  q[0] = L'z';
  EXPECT_TRUE(e.IsEqualText(L"z"));
}

TEST(Strings, TruncateLeavesCopiesSharingTheOldBlock) {
  // Dropping the last character the usual way: GetBuffer, then Truncate.
  widestr a(L"1234");
  widestr copy(a);
  a.GetBuffer(a.GetLength());
  // GetLength still gives 4, so GetBuffer must have carried the text into the new block.
  a.Truncate(a.GetLength() - 1);
  EXPECT_TRUE(a.IsEqualText(L"123"));
  EXPECT_TRUE(copy.IsEqualText(L"1234"));

  // Without GetBuffer the shared block is left alone too.
  widestr b(L"abcd");
  widestr other(b);
  b.Truncate(1);
  EXPECT_TRUE(b.IsEqualText(L"a"));
  EXPECT_TRUE(other.IsEqualText(L"abcd"));
  EXPECT_EQ(other.GetRefCount(), 1u);

  // At or past the end nothing changes (and nothing is written there).
  widestr c(L"xy");
  for (size_t n : {2u, 3u, 1000u}) {
    c.Truncate(n);
    EXPECT_TRUE(c.IsEqualText(L"xy")) << n;
  }
}

TEST(Strings, AssignAppendConcat) {
  widestr a(L"abc");
  // If the old block were let go before the new reference is taken, this would free the text it is
  // meant to keep.
  a.Assign(a);
  EXPECT_TRUE(a.IsEqualText(L"abc"));
  a = a;
  EXPECT_TRUE(a.IsEqualText(L"abc"));

  widestr shared(a);
  // The argument points into the block being replaced, which must stay alive until its characters
  // are copied.
  a.Append(a.GetText());
  EXPECT_TRUE(a.IsEqualText(L"abcabc"));
  EXPECT_TRUE(shared.IsEqualText(L"abc"));
  a.Append(a.GetText() + 4);  // a tail of its own characters
  EXPECT_TRUE(a.IsEqualText(L"abcabcbc"));

  widestr c = widestr::Concat(shared, L"!");
  EXPECT_TRUE(c.IsEqualText(L"abc!"));
  EXPECT_TRUE(shared.IsEqualText(L"abc"));
  widestr d = widestr::Concat(shared, L"");
  // With nothing to add, Concat shares the block instead of copying it.
  EXPECT_EQ(d.GetBlock(), shared.GetBlock());

  a.AssignText(nullptr);
  EXPECT_TRUE(a.IsSharedEmpty());

  latinstr l;
  l.AssignText("x");
  EXPECT_TRUE(l.IsEqualText("x"));
  EXPECT_FALSE(l.IsEqualText("xy"));
}

TEST(Strings, EqualityAndOrder) {
  widestr a(L"abc"), b(L"abd"), a2(L"abc");
  EXPECT_TRUE(a.IsEqual(a2));
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_TRUE(a.IsLess(b));
  EXPECT_FALSE(b.IsLess(a));
  // The order is strict: a text is not less than itself.
  EXPECT_FALSE(a.IsLess(a));
  EXPECT_TRUE(widestr().IsLess(a));
  EXPECT_TRUE(widestr(L"Z").IsLess(widestr(L"a")));  // by code point
  EXPECT_EQ(a.GetLength(), 3u);
}

}  // namespace
