/*
 * Converts between message structures and the packed little-endian packets of the socket. Encoding
 * lays out fields, then parameters, behind an 8-byte header. Decoding walks the same layout,
 * checks each length against the total before using it, and hands out pointers into the caller's
 * buffer instead of copies. No state is kept between calls, so the buffer is all that ties a
 * decoded message to its packet.
 */
#include "sysman/message.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

static_assert(sizeof(wchar_t) == 4, "texts are UTF-32 in place");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "decoded texts are read in place as wchar_t");

namespace sysman {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t Get16(const uint8_t* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

// Rounds up to a multiple of 4: 17 becomes 20, and 20 stays 20.
uint64_t Pad4(uint64_t n) { return (n + 3) & ~static_cast<uint64_t>(3); }

// A null text has length 0, so PutText never reads through the pointer.
uint64_t TextLength(const wchar_t* s) { return s ? wcslen(s) : 0; }

void PutText(uint8_t* p, const wchar_t* s, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(s[i]);
    p[4 * i] = static_cast<uint8_t>(c);
    p[4 * i + 1] = static_cast<uint8_t>(c >> 8);
    p[4 * i + 2] = static_cast<uint8_t>(c >> 16);
    p[4 * i + 3] = static_cast<uint8_t>(c >> 24);
  }
}

// Writes one text item (length header and characters) at out.
uint64_t PutTextItem(uint8_t* out, const wchar_t* s, uint64_t n) {
  Put16(out, static_cast<uint32_t>(n));
  out[2] = out[3] = 0;
  PutText(out + 4, s, n);
  return 4 + 4 * n;
}

}  // namespace

// The total length at bytes 2 and 3 is written last, since it is known only after all items are
// laid out. On -1, out may already hold part of the message and must not be sent.
int32_t EncodeMessage(uint8_t* out, const message& msg) {
  if (msg.m_uFieldCount > MAX_FIELDS || msg.m_uParamCount > MAX_PARAMS) return -1;
  out[0] = 0xB1;
  out[1] = 0xFB;
  out[4] = msg.m_uCode;
  out[5] = msg.m_uSub;
  out[6] = msg.m_uFieldCount;
  out[7] = msg.m_uParamCount;
  uint64_t len = 8;
  for (uint32_t i = 0; i < msg.m_uFieldCount; ++i) {
    const field& f = msg.m_aField[i];
    if (len + 4 + f.m_uLength > MAX_MESSAGE) return -1;
    Put16(out + len, f.m_uLength);
    out[len + 2] = out[len + 3] = 0;
    if (f.m_uLength) memcpy(out + len + 4, f.m_pData, f.m_uLength);
    uint64_t end = len + 4 + f.m_uLength;
    uint64_t padded = Pad4(end);
    if (padded > MAX_MESSAGE) return -1;
    memset(out + end, 0, padded - end);
    len = padded;
  }
  for (uint32_t i = 0; i < msg.m_uParamCount; ++i) {
    const param& p = msg.m_aParam[i];
    uint64_t nameLen = TextLength(p.m_pName);
    uint64_t valueLen = TextLength(p.m_pValue);
    // The 8 stands for the two item headers. Characters take 4 bytes each, so parameters keep the
    // offset a multiple of 4 without padding.
    if (len + 8 + 4 * (nameLen + valueLen) > MAX_MESSAGE) return -1;
    len += PutTextItem(out + len, p.m_pName, nameLen);
    len += PutTextItem(out + len, p.m_pValue, valueLen);
  }
  Put16(out + 2, static_cast<uint32_t>(len));
  return static_cast<int32_t>(len);
}

// The total may be smaller than n, and bytes beyond it are not parsed. On false, out may be partly
// filled and the buffer partly overwritten.
bool DecodeMessage(uint8_t* buf, uint32_t n, message* out) {
  if (n < 8 || buf[0] != 0xB1 || buf[1] != 0xFB) return false;
  const uint64_t total = Get16(buf + 2);
  if (total < 8 || total > n) return false;
  const uint32_t fieldCount = buf[6];
  const uint32_t paramCount = buf[7];
  out->m_uCode = buf[4];
  out->m_uSub = buf[5];
  out->m_uFieldCount = static_cast<uint8_t>(fieldCount < MAX_FIELDS ? fieldCount : MAX_FIELDS);
  out->m_uParamCount = static_cast<uint8_t>(paramCount < MAX_PARAMS ? paramCount : MAX_PARAMS);

  uint64_t off = 8;
  uint64_t end = 8;  // end of the last item's data
  for (uint32_t i = 0; i < fieldCount; ++i) {
    if (off + 4 > total) return false;
    const uint64_t length = Get16(buf + off);
    if (off + 4 + length > total) return false;
    // The length must be read before this. The cleared header is also what terminates the text of
    // the item before it.
    memset(buf + off, 0, 4);
    if (i < MAX_FIELDS) {
      out->m_aField[i].m_uLength = static_cast<uint16_t>(length);
      out->m_aField[i].m_pData = buf + off + 4;
    }
    end = off + 4 + length;
    // A 5-byte field at offset 8 has its data at 12, so end is 17 and the next item starts at 20.
    off = Pad4(end);
  }
  for (uint32_t i = 0; i < paramCount; ++i) {
    const wchar_t* texts[2];
    for (const wchar_t*& text : texts) {
      if (off + 4 > total) return false;
      const uint64_t chars = Get16(buf + off);
      if (off + 4 + 4 * chars > total) return false;
      memset(buf + off, 0, 4);
      text = reinterpret_cast<const wchar_t*>(buf + off + 4);
      end = off = off + 4 + 4 * chars;
    }
    if (i < MAX_PARAMS) {
      out->m_aParam[i].m_pName = texts[0];
      out->m_aParam[i].m_pValue = texts[1];
    }
  }
  // The closing zero word goes at the last item's padded end, which must lie
  // inside the received bytes: otherwise a text in the last field could not be
  // terminated within the buffer.
  if (off > n) return false;
  // Clears the last padding and one more word. With end 17 and off 20 that is 7 bytes, 17 to 23;
  // as off is at most n, it stays within the 4 spare bytes after n.
  memset(buf + end, 0, static_cast<size_t>(off - end) + 4);
  return true;
}

// Counts are capped at the array sizes, so a message with larger counts is printed only in part.
void DumpMessage(const message& msg) {
  fprintf(stderr, "-----Message(%u,%u)\n", msg.m_uCode, msg.m_uSub);
  for (uint32_t i = 0; i < msg.m_uFieldCount && i < MAX_FIELDS; ++i) {
    const field& f = msg.m_aField[i];
    fprintf(stderr, "Fld %u,%u=", i, f.m_uLength);
    for (uint32_t b = 0; b < f.m_uLength; ++b) fprintf(stderr, "%02X", f.m_pData[b]);
    fputc('\n', stderr);
  }
  for (uint32_t i = 0; i < msg.m_uParamCount && i < MAX_PARAMS; ++i) {
    const param& p = msg.m_aParam[i];
    fprintf(stderr, "Prm %u \"%ls\"=\"%ls\"\n", i, p.m_pName ? p.m_pName : L"", p.m_pValue ? p.m_pValue : L"");
  }
  fputs("-----\n", stderr);
}

}  // namespace sysman
