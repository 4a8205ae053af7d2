// A growable buffer of wide characters into which whole text files are read,
// whatever their encoding: UTF-8, UTF-16 of either byte order or Latin-1, told
// by byte-order mark or by looking at the first block of the file. Loading
// never fails on malformed text: what cannot be decoded becomes U+FFFD, and
// NUL characters are dropped.
//
// The array always holds a 0 after the last character once it exists
// (length < capacity). The first array has 1024 characters; growing doubles
// the capacity until the length that must fit and the terminator do.
#pragma once

#include <cstdint>

class textfile {
 public:
  // Encodings of Load; any value other than these four reads Latin-1.
  enum : uint32_t { AUTO = 0, UTF8 = 1, LATIN1 = 2, UTF16BE = 3, UTF16LE = 4 };

  textfile() : m_pText(nullptr), m_uCapacity(0), m_uLength(0) {}
  ~textfile();
  textfile(const textfile&) = delete;
  textfile& operator=(const textfile&) = delete;

  // Frees the array.
  void Clear();
  // False when memory runs out; the buffer is then unchanged.
  bool AppendText(const wchar_t* text);
  // A character 0 is ignored (true).
  bool AppendChar(uint32_t character);
  // Makes the capacity exceed n; throws std::bad_alloc when it cannot.
  void Reserve(uint32_t n);
  // Appends the decoded characters of the file (under the root) to what the
  // buffer holds. False when the file is not a readable regular file or when
  // memory runs out (what was appended before stays); true otherwise, also for
  // an empty file.
  bool Load(const char* path, uint32_t encoding);

  // The text, never null.
  const wchar_t* GetText() const { return m_pText ? m_pText : L""; }
  uint32_t GetLength() const { return m_uLength; }
  uint32_t GetCapacity() const { return m_uCapacity; }

 private:
  // Makes room for need characters and the terminator; false when it cannot.
  bool Grow(uint64_t need);

  wchar_t* m_pText;
  uint32_t m_uCapacity;
  uint32_t m_uLength;
};
