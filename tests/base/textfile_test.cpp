/*
 * Checks how the bytes of a file become wide text in a textfile and how its buffer grows. The
 * encoding tests write raw bytes into a sandbox root, load them through LoadBytes in the fixture
 * and compare code points held as UTF-32. Utf8 and Utf16 encode random text independently of the
 * loader, which makes a round trip possible. The last two tests keep one textfile over many calls,
 * so the order of their loads, appends and clears matters.
 */
#include "base/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <new>
#include <random>
#include <string>

#include "support/sandbox.h"

namespace {

// Stops at the first zero, so a NUL left inside the loaded text would cut the result short and
// fail the comparison. Each wchar_t is taken as a whole code point, which holds where it has 32
// bits, as on Linux.
std::u32string Chars(const textfile& t) {
  std::u32string s;
  for (const wchar_t* p = t.GetText(); *p; ++p) s.push_back(static_cast<char32_t>(*p));
  return s;
}

// Surrogates and values above 0x10FFFF are not checked, so callers must pass valid code points.
// For example 0x20AC takes the three-byte branch and gives E2 82 AC.
std::string Utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Writes no byte order mark; a caller that wants one puts it in front.
std::string Utf16(const std::u32string& s, bool bigEndian) {
  std::string out;
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  };
  for (char32_t c : s) {
    if (c < 0x10000) {
      unit(c);
    } else {
      // 0x1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3D and its lower ten 0x200, which
      // gives the pair D83D DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// bytes is a std::string because many rows hold zero bytes. Those rows pass an explicit length,
// since a bare literal would end at its first zero.
struct loadcase {
  const char* name;
  std::string bytes;
  uint32_t encoding;
  std::u32string text;
};

class TextFile : public ::testing::Test {
 protected:
  // Uses a new textfile for each call because Load appends; a shared one would carry text from one
  // case into the next.
  std::u32string LoadBytes(const std::string& bytes, uint32_t encoding, bool* ok = nullptr) {
    m_root.WriteFile("/t.txt", bytes);
    textfile t;
    bool r = t.Load("/t.txt", encoding);
    if (ok) *ok = r;
    // The length must stay below the capacity to leave room for the terminator. A buffer never
    // allocated has zero for both, and the added term turns that check into 0 < 1.
    EXPECT_LT(t.GetLength(), t.GetCapacity() + (t.GetCapacity() == 0));
    return Chars(t);
  }
  testsupport::SandboxRoot m_root;
};

TEST_F(TextFile, RecognisesTheEncoding) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: \xBF
  // directly followed by "caf" would be read as one number.
  const loadcase cases[] = {
      {"utf-8 mark only", "\xEF\xBB\xBF", textfile::AUTO, U""},
      {"utf-8 with mark", "\xEF\xBB\xBF" "caf\xC3\xA9", textfile::AUTO, U"caf\u00e9"},
      {"utf-8 without mark", "caf\xC3\xA9 \xE2\x82\xAC 1", textfile::AUTO, U"caf\u00e9 \u20ac 1"},
      {"utf-16le with mark", std::string("\xFF\xFE" "A\0\xAC\x20", 6), textfile::AUTO, U"A\u20ac"},
      {"utf-16be with mark", std::string("\xFE\xFF\0A\x20\xAC", 6), textfile::AUTO, U"A\u20ac"},
      {"utf-16le ascii", std::string("H\0i\0 \0t\0h\0e\0r\0e\0", 16), textfile::AUTO, U"Hi there"},
      {"utf-16be ascii", std::string("\0H\0i\0 \0t\0h\0e\0r\0e", 16), textfile::AUTO, U"Hi there"},
      {"latin-1", "caf\xE9 au lait", textfile::AUTO, U"caf\u00e9 au lait"},
      {"latin-1 bad lead", "\x80" "abcd", textfile::AUTO, U"\u0080abcd"},
      {"one byte", "A", textfile::AUTO, U"A"},
      {"two latin bytes", "\xE9" "A", textfile::AUTO, U"\ufffdA"},  // too short to test: UTF-8
      {"forced latin-1 keeps the mark", "\xEF\xBB\xBF" "a", textfile::LATIN1, U"\u00ef\u00bb\u00bf" "a"},
      {"other values are latin-1", "\xE9", 9, U"\u00e9"},
      {"forced utf-8 skips the mark", "\xEF\xBB\xBF" "a", textfile::UTF8, U"a"},
      {"forced utf-16be skips the mark", std::string("\xFE\xFF\0a", 4), textfile::UTF16BE, U"a"},
      {"forced utf-16le, no mark", std::string("a\0b\0", 4), textfile::UTF16LE, U"ab"},
      {"nul dropped", std::string("a\0b", 3), textfile::UTF8, U"ab"},
      {"nul units dropped", std::string("a\0\0\0b\0", 6), textfile::UTF16LE, U"ab"},
      {"empty", "", textfile::AUTO, U""},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(LoadBytes(c.bytes, c.encoding, &ok), c.text) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
}

TEST_F(TextFile, MalformedSequencesBecomeReplacementCharacters) {
  // A broken sequence gives one replacement character for the bytes it covers: E2 82 before x
  // becomes a single U+FFFD and the x survives. Bytes that cannot start a sequence, such as C0 or
  // a stray 80, give one each. An odd last byte in UTF-16 is dropped without a replacement.
  const loadcase cases[] = {
      {"pair", std::string("\xD8\x40\xDC\x00", 4), textfile::UTF16BE, U"\U00020000"},
      {"emoji", std::string("\x3D\xD8\x00\xDE", 4), textfile::UTF16LE, U"\U0001F600"},
      {"lone low", std::string("\xDC\x00", 2), textfile::UTF16BE, U"\ufffd"},
      {"high then letter", std::string("\xD8\x00\x00\x41", 4), textfile::UTF16BE, U"\ufffdA"},
      {"high at the end", std::string("a\0\x00\xD8", 4), textfile::UTF16LE, U"a\ufffd"},
      {"odd last byte", std::string("a\0b", 3), textfile::UTF16LE, U"ab"},
      {"cut at the end", "abc\xC3", textfile::UTF8, U"abc\ufffd"},
      {"cut before a letter", "\xE2\x82x", textfile::UTF8, U"\ufffdx"},
      {"overlong 3", "\xE0\x80\x80", textfile::UTF8, U"\ufffd"},
      {"overlong 4", "\xF0\x80\x80\x80", textfile::UTF8, U"\ufffd"},
      {"surrogate", "\xED\xA0\x80", textfile::UTF8, U"\ufffd"},
      {"above 10FFFF", "\xF4\x90\x80\x80", textfile::UTF8, U"\ufffd"},
      {"bad leads", "\xC0\xC1\xF5\xFF\x80", textfile::UTF8, U"\ufffd\ufffd\ufffd\ufffd\ufffd"},
      {"largest", "\xF4\x8F\xBF\xBF", textfile::UTF8, U"\U0010FFFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadBytes(c.bytes, c.encoding), c.text) << c.name;
}

// Long texts of every width come back whole, whatever falls on the block
// boundaries at 8192 bytes.
TEST_F(TextFile, BlockBoundariesLoseNothing) {
  std::mt19937 rng(7);
  // Covers UTF-8 lengths from one to four bytes, both neighbours of the surrogate range and the
  // largest code point. The fixed seed repeats the same texts on each run.
  const char32_t pool[] = {U'a', U'Z', U' ', 0xE9, 0x20AC, 0xD7FF, 0xE000, 0xFFFD, 0x1F600, 0x10FFFF};
  for (size_t shift = 0; shift < 4; ++shift) {
    // The leading x characters change the byte offset of what follows, so characters can straddle
    // a boundary at different points. With 9000 characters even the shortest UTF-8 form passes
    // 8192 bytes, and UTF-16 passes it twice.
    std::u32string text(shift, U'x');
    while (text.size() < 9000) text.push_back(pool[rng() % (sizeof pool / sizeof pool[0])]);
    EXPECT_EQ(LoadBytes(Utf8(text), textfile::AUTO), text) << shift;
    EXPECT_EQ(LoadBytes("\xFF\xFE" + Utf16(text, false), textfile::AUTO), text) << shift;
    EXPECT_EQ(LoadBytes(Utf16(text, true), textfile::UTF16BE), text) << shift;
  }
}

TEST_F(TextFile, FilesAppendOneAfterAnother) {
  m_root.WriteFile("/a.txt", "one ");
  m_root.WriteFile("/b.txt", std::string("\xFF\xFEt\0w\0o\0", 8));
  textfile t;
  // Text is already present before the first load, which shows that Load adds to it. The mark of
  // the second file must be recognised and dropped although its text lands in the middle.
  EXPECT_TRUE(t.AppendText(L">"));
  EXPECT_TRUE(t.Load("/a.txt", textfile::AUTO));
  EXPECT_TRUE(t.Load("/b.txt", textfile::AUTO));
  EXPECT_EQ(Chars(t), U">one two");
  EXPECT_FALSE(t.Load("/missing.txt", textfile::AUTO));
  m_root.MakeDir("/dir");
  EXPECT_FALSE(t.Load("/dir", textfile::AUTO));
  // Nothing opens the other end of this pipe, so an ordinary open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo(m_root.Path("/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(t.Load("/fifo", textfile::AUTO));  // refused without blocking
  EXPECT_EQ(Chars(t), U">one two");
  t.Clear();
  // Clear gives up the storage as well as the text, so the next load has to allocate again.
  EXPECT_EQ(t.GetCapacity(), 0u);
  EXPECT_TRUE(t.Load("/a.txt", textfile::AUTO));
  EXPECT_EQ(Chars(t), U"one ");
}

TEST(TextFileBuffer, GrowsByDoublingAndKeepsTheTerminator) {
  textfile t;
  EXPECT_STREQ(t.GetText(), L"");
  // Appending a zero succeeds but stores nothing, and does not even allocate.
  EXPECT_TRUE(t.AppendChar(0));
  EXPECT_EQ(t.GetCapacity(), 0u);
  std::wstring expect;
  // 1023 characters and the terminator fill 1024 places exactly, so the next append must double
  // the buffer.
  for (int i = 0; i < 1023; ++i) {
    ASSERT_TRUE(t.AppendChar(L'a' + i % 26));
    expect.push_back(L'a' + i % 26);
  }
  EXPECT_EQ(t.GetCapacity(), 1024u);
  EXPECT_TRUE(t.AppendText(L"b"));
  EXPECT_EQ(t.GetCapacity(), 2048u);
  expect += L"b";
  std::wstring big(5000, L'c');
  EXPECT_TRUE(t.AppendText(big.c_str()));
  expect += big;
  // 1024 characters plus 5000 plus the terminator need 6025 places, so one append takes the
  // capacity from 2048 past 4096 to 8192.
  EXPECT_EQ(t.GetCapacity(), 8192u);
  EXPECT_EQ(t.GetLength(), expect.size());
  EXPECT_EQ(std::wstring(t.GetText()), expect);
  EXPECT_TRUE(t.AppendText(nullptr));

  textfile r;
  r.Reserve(5000);
  EXPECT_EQ(r.GetCapacity(), 8192u);
  // The argument leaves out the terminator: 8191 characters and one more place just fit in 8192.
  r.Reserve(8191);
  EXPECT_EQ(r.GetCapacity(), 8192u);
  EXPECT_STREQ(r.GetText(), L"");
  // One more than UINT32_MAX wraps to zero in 32 bits. The request has to throw and leave the
  // existing buffer as it was.
  EXPECT_THROW(r.Reserve(UINT32_MAX), std::bad_alloc);
  EXPECT_EQ(r.GetCapacity(), 8192u);
}

}  // namespace
