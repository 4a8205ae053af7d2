/*
 * Loads a text file in one of four encodings into a growing, zero-terminated wide buffer. Load
 * reads it block by block, lets Choose pick the decoder from the first block, skips a byte order
 * mark and passes each decoded character to AppendChar, which makes room through Grow. Up to 3
 * undecoded bytes are carried from one block to the next, so a character cut by a block's end is
 * still read whole. Whenever a buffer exists, m_uLength is below m_uCapacity and the terminator
 * stands at m_uLength.
 */
#include "base/textfile.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "base/regfile.h"
#include "base/uiroot.h"

namespace {

const size_t BLOCK = 8192;
const uint32_t BAD = 0xFFFD;

enum decoder { DEC_LATIN1, DEC_UTF8, DEC_UTF16BE, DEC_UTF16LE };

bool StartsWith(const unsigned char* b, size_t n, const char* mark, size_t markLen) {
  return n >= markLen && memcmp(b, mark, markLen) == 0;
}

bool IsCont(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Continuation bytes that follow a lead byte from 0xC2 to 0xF4.
size_t ContCount(unsigned char lead) { return lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3; }

// Whether the block reads as UTF-8; the test stops short of the last 3 bytes,
// where a sequence may be cut by the block's end.
bool LooksUtf8(const unsigned char* b, size_t n) {
  size_t i = 0;
  // The longest sequence has 4 bytes, so b[i + j] stays inside the block and n - i cannot wrap
  // below zero.
  while (n - i >= 4) {
    unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c < 0xC2 || c > 0xF4) return false;
    size_t k = ContCount(c);
    for (size_t j = 1; j <= k; ++j) {
      if (!IsCont(b[i + j])) return false;
    }
    i += 1 + k;
  }
  return true;
}

// An explicit encoding wins, and an unknown value means Latin-1. AUTO tries the marks, then the
// share of zero bytes, then the UTF-8 test.
decoder Choose(uint32_t encoding, const unsigned char* b, size_t n) {
  switch (encoding) {
    case textfile::AUTO:
      break;
    case textfile::UTF8:
      return DEC_UTF8;
    case textfile::UTF16BE:
      return DEC_UTF16BE;
    case textfile::UTF16LE:
      return DEC_UTF16LE;
    default:
      return DEC_LATIN1;
  }
  if (StartsWith(b, n, "\xEF\xBB\xBF", 3)) return DEC_UTF8;
  if (StartsWith(b, n, "\xFE\xFF", 2)) return DEC_UTF16BE;
  if (StartsWith(b, n, "\xFF\xFE", 2)) return DEC_UTF16LE;
  if (n >= 2) {
    // Percentages of non-zero bytes at even and at odd offsets: ASCII in
    // UTF-16 has every high byte 0.
    size_t pairs = n / 2, even = 0, odd = 0;
    for (size_t k = 0; k < pairs; ++k) {
      even += b[2 * k] != 0;
      odd += b[2 * k + 1] != 0;
    }
    // Whole percentages, rounded down. The bytes 41 00 42 00 give e = 100 and o = 0, so
    // little-endian; 00 41 00 42 give the reverse. Plain 8-bit text has 100 for both and goes on
    // to the UTF-8 test.
    size_t e = 200 * even / (2 * pairs), o = 200 * odd / (2 * pairs);
    if (e < 91) return e <= o ? DEC_UTF16BE : DEC_UTF16LE;
    if (o < 91) return DEC_UTF16LE;
  }
  return LooksUtf8(b, n) ? DEC_UTF8 : DEC_LATIN1;
}

// Applies to an explicit encoding too, but only a mark that fits the decoder is skipped.
size_t MarkLength(decoder d, const unsigned char* b, size_t n) {
  switch (d) {
    case DEC_UTF8:
      return StartsWith(b, n, "\xEF\xBB\xBF", 3) ? 3 : 0;
    case DEC_UTF16BE:
      return StartsWith(b, n, "\xFE\xFF", 2) ? 2 : 0;
    case DEC_UTF16LE:
      return StartsWith(b, n, "\xFF\xFE", 2) ? 2 : 0;
    default:
      return 0;
  }
}

// The caller must have 4 readable bytes at *pos. E2 82 AC gives 0x2, 0x82 and finally 0x20AC. A
// broken sequence such as C3 41 gives BAD, and the next call reads the 41 as "A".
uint32_t DecodeUtf8(const unsigned char* b, size_t* pos) {
  unsigned char lead = b[(*pos)++];
  if (lead < 0x80) return lead;
  if (lead < 0xC2 || lead > 0xF4) return BAD;
  size_t k = ContCount(lead);
  uint32_t v = lead & (0x3F >> k);
  for (size_t j = 0; j < k; ++j) {
    if (!IsCont(b[*pos])) return BAD;  // the cursor stays on the breaking byte
    v = (v << 6) | (b[(*pos)++] & 0x3F);
  }
  // Refuses surrogates, values written with more bytes than needed and those above the Unicode
  // range. Two-byte forms need no length test, as their leads start at 0xC2.
  if ((v >= 0xD800 && v <= 0xDFFF) || (k == 2 && v < 0x800) || (k == 3 && v < 0x10000) || v > 0x10FFFF) return BAD;
  return v;
}

uint32_t Unit(const unsigned char* b, bool bigEndian) {
  return bigEndian ? (uint32_t(b[0]) << 8) | b[1] : (uint32_t(b[1]) << 8) | b[0];
}

uint32_t DecodeUtf16(const unsigned char* b, size_t* pos, bool bigEndian) {
  uint32_t u = Unit(b + *pos, bigEndian);
  *pos += 2;
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u >= 0xDC00) return BAD;
  // A high surrogate needs a low one behind it; otherwise the second unit is left for the next
  // call. D83D DE00 gives 0x1F600.
  uint32_t low = Unit(b + *pos, bigEndian);
  if (low < 0xDC00 || low > 0xDFFF) return BAD;
  *pos += 2;
  return 0x10000 + ((u & 0x3FF) << 10) + (low & 0x3FF);
}

// Reads one character at *pos; at most 4 bytes are looked at.
uint32_t Decode(decoder d, const unsigned char* b, size_t* pos) {
  switch (d) {
    case DEC_UTF8:
      return DecodeUtf8(b, pos);
    case DEC_UTF16BE:
      return DecodeUtf16(b, pos, true);
    case DEC_UTF16LE:
      return DecodeUtf16(b, pos, false);
    default:
      return b[(*pos)++];
  }
}

}  // namespace

textfile::~textfile() { delete[] m_pText; }

void textfile::Clear() {
  delete[] m_pText;
  m_pText = nullptr;
  m_uCapacity = 0;
  m_uLength = 0;
}

// need counts characters without the terminator, so the capacity must exceed it: 1024 characters
// take a buffer of 2048. On failure the old buffer and text stay as they were.
bool textfile::Grow(uint64_t need) {
  if (need < m_uCapacity) return true;
  uint64_t cap = m_uCapacity ? m_uCapacity : 1024;
  while (cap <= need) cap *= 2;
  if (cap > UINT32_MAX) cap = UINT32_MAX;
  if (cap <= need || cap > SIZE_MAX / sizeof(wchar_t)) return false;
  wchar_t* p;
  try {
    p = new wchar_t[static_cast<size_t>(cap)];
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (m_pText) memcpy(p, m_pText, (m_uLength + 1) * sizeof(wchar_t));
  p[m_uLength] = 0;
  delete[] m_pText;
  m_pText = p;
  m_uCapacity = static_cast<uint32_t>(cap);
  return true;
}

// Reports failure by an exception, unlike the append methods, which return false.
void textfile::Reserve(uint32_t n) {
  if (!Grow(n)) throw std::bad_alloc();
}

bool textfile::AppendText(const wchar_t* text) {
  if (!text) return true;
  size_t n = wcslen(text);
  // Summed in 64 bits so that the length cannot wrap. Grow may free the old buffer, so text must
  // not point into it.
  if (!Grow(uint64_t(m_uLength) + n)) return false;
  memcpy(m_pText + m_uLength, text, n * sizeof(wchar_t));
  m_uLength += static_cast<uint32_t>(n);
  m_pText[m_uLength] = 0;
  return true;
}

bool textfile::AppendChar(uint32_t character) {
  // A zero would end the text early for readers of the terminated buffer, so it is skipped as a
  // success.
  if (character == 0) return true;
  if (!Grow(uint64_t(m_uLength) + 1)) return false;
  m_pText[m_uLength++] = static_cast<wchar_t>(character);
  m_pText[m_uLength] = 0;
  return true;
}

// Appends to the text already held. An empty file succeeds; when memory runs out, the characters
// decoded so far stay and the result is false.
bool textfile::Load(const char* path, uint32_t encoding) {
  if (!path) return false;
  FILE* f = regfile::OpenRead(uiroot::Resolve(path).c_str());
  if (!f) return false;
  // Up to 3 carried bytes, a block behind them, and 4 bytes of zero padding.
  unsigned char buf[3 + BLOCK + 4];
  size_t have = fread(buf, 1, BLOCK, f);
  if (have == 0) {
    fclose(f);
    return true;
  }
  decoder d = Choose(encoding, buf, have);
  size_t pos = MarkLength(d, buf, have);
  bool ok = true;
  for (;;) {
    while (ok && have - pos >= 4) ok = AppendChar(Decode(d, buf, &pos));
    // Leaves have as it is, at most 3 + BLOCK, so the zero padding below still fits the buffer.
    if (!ok) break;
    have -= pos;
    memmove(buf, buf + pos, have);
    pos = 0;
    // At most 3 bytes were carried, so a full block fits behind them.
    size_t got = fread(buf + have, 1, BLOCK, f);
    if (got == 0) break;
    have += got;
  }
  // The last bytes (fewer than 4) are decoded with zeros behind them.
  memset(buf + have, 0, 4);
  while (ok && pos < have) ok = AppendChar(Decode(d, buf, &pos));
  fclose(f);
  return ok;
}
