// Reads and writes a container of indexed members and small tagged records, which may stand alone
// or follow an executable image. Open derives the end of a PE or ELF host from its headers, checks
// the container's tables there and keeps only positions; entry data is read from the file when
// asked for. The writer runs through fixed phases: optional host, Reserve, tags, members, Finish.
// Reserve zeroes the tables, each add fills one slot, and Finish writes the container header last.
// The caller owns the FILE, which must stay open as long as the reader or writer is used.
#define _FILE_OFFSET_BITS 64  // packages and host images may pass 2 GiB on 32-bit targets

#include "pkgfile.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace pkgfile {

// Positions are absolute file offsets, whereas the offsets stored in the file are relative to the
// container or to the tag block.
struct reader {
  uint32_t uVersion;
  uint64_t uStart;        // container start
  uint64_t uMemberTable;  // uStart + 8
  uint32_t uMembers;
  uint64_t uTagBlock;  // equals uStart for version 1
  uint64_t uTagTable;  // uTagBlock + 8 (uStart for version 1)
  uint32_t uTags;
  FILE* pFile;
};

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened before shifting, since a high byte shifted by 24 would overflow a signed
  // int. Assembling bytes also makes the result independent of the machine's byte order and
  // alignment.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }
// Keeps the low 16 bits only; the range is checked where the values are made.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// off_t is signed, so offsets above this limit are refused before the cast.
constexpr uint64_t kMaxOff = static_cast<uint64_t>(INT64_MAX);

bool SeekTo(FILE* f, uint64_t offset) {
  return offset <= kMaxOff && fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Seeks on every call, so callers need not track the file position, and a read may follow a write
// on the same stream. A short read counts as failure.
bool ReadAt(FILE* f, uint64_t offset, void* buf, size_t n) {
  return SeekTo(f, offset) && fread(buf, 1, n, f) == n;
}

bool WriteAt(FILE* f, uint64_t offset, const void* buf, size_t n) {
  return SeekTo(f, offset) && fwrite(buf, 1, n, f) == n;
}

bool FileSize(FILE* f, uint64_t* size) {
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  off_t end = ftello(f);
  if (end < 0) return false;
  *size = static_cast<uint64_t>(end);
  return true;
}

// End of a PE image: the furthest section data or debug data. 0 on any failure.
uint64_t PeEnd(FILE* f) {
  uint8_t b[40];
  // The DOS header stores the position of the PE signature at 60. The 24 bytes read next are the
  // signature and the COFF header.
  if (!ReadAt(f, 60, b, 4)) return 0;
  uint64_t pe = Le32(b);
  if (!ReadAt(f, pe, b, 24)) return 0;
  if (memcmp(b, "PE\0\0", 4) != 0) return 0;
  uint32_t sections = Le16(b + 6);
  uint32_t optSize = Le16(b + 20);
  // 96 bytes is the fixed part of a PE32 optional header, before its data directories.
  if (optSize < 96) return 0;
  uint64_t opt = pe + 24;
  if (!ReadAt(f, opt, b, 2)) return 0;
  uint32_t magic = Le16(b);
  if (magic != 0x10B && magic != 0x20B) return 0;
  bool wide = magic == 0x20B;
  // PE32+ has 16 more bytes ahead of the directory count. The debug directory is number 6 at 8
  // bytes each, so it lies at 96 + 48 = 144 or 112 + 48 = 160 and exists only when the count
  // exceeds 6.
  if (!ReadAt(f, opt + (wide ? 108 : 92), b, 4)) return 0;
  uint32_t debugAddr = 0, debugEntries = 0;
  if (Le32(b) > 6) {
    if (!ReadAt(f, opt + (wide ? 160 : 144), b, 8)) return 0;
    debugAddr = Le32(b);
    debugEntries = Le32(b + 4) / 28;
  }
  uint64_t end = 0, debugOffset = 0;
  bool debugMapped = false;
  uint64_t sec = opt + optSize;
  for (uint32_t i = 0; i < sections; i++, sec += 40) {
    if (!ReadAt(f, sec, b, 40)) return 0;
    uint32_t vsize = Le32(b + 8), va = Le32(b + 12), rawSize = Le32(b + 16), rawPtr = Le32(b + 20);
    end = std::max(end, static_cast<uint64_t>(rawPtr) + rawSize);
    // Translates the debug directory's memory address into a file offset through the first section
    // containing it. Address 0x2010 in a section at 0x2000 with raw data at 0x600 gives 0x610.
    if (!debugMapped && debugAddr >= va && static_cast<uint64_t>(debugAddr) < static_cast<uint64_t>(va) + vsize) {
      debugMapped = true;
      debugOffset = static_cast<uint64_t>(debugAddr - va) + rawPtr;
    }
  }
  if (debugMapped) {
    // Debug data can lie behind the last section, so each 28-byte entry's file pointer plus size
    // counts towards the end as well.
    for (uint32_t i = 0; i < debugEntries; i++) {
      if (!ReadAt(f, debugOffset + 28ull * i, b, 28)) return 0;
      end = std::max(end, static_cast<uint64_t>(Le32(b + 24)) + Le32(b + 16));
    }
  }
  return end;
}

// End of a little-endian ELF image: the section header table or the furthest
// section data that occupies file space. 0 on any failure.
uint64_t ElfEnd(FILE* f, bool wide) {
  uint8_t h[64];
  if (!ReadAt(f, 0, h, wide ? 64 : 52)) return 0;
  uint64_t shoff = wide ? Le64(h + 40) : Le32(h + 32);
  uint32_t entSize = Le16(h + (wide ? 58 : 46));
  uint32_t count = Le16(h + (wide ? 60 : 48));
  // An entry must at least cover the fields read below, which end at byte 40 in 64-bit and byte 24
  // in 32-bit files.
  if (count > 0 && entSize < (wide ? 40u : 24u)) return 0;
  // The section header table often comes last: 30 entries of 64 bytes at 0x3000 end at 0x3780. The
  // next line catches a sum that wrapped around.
  uint64_t end = shoff + static_cast<uint64_t>(count) * entSize;
  if (end < shoff) return 0;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t s[40];
    if (!ReadAt(f, shoff + static_cast<uint64_t>(i) * entSize, s, wide ? 40 : 24)) return 0;
    if (Le32(s + 4) == 8) continue;  // SHT_NOBITS holds no file bytes
    uint64_t off = wide ? Le64(s + 24) : Le32(s + 16);
    uint64_t size = wide ? Le64(s + 32) : Le32(s + 20);
    // With both values at most INT64_MAX their sum cannot wrap in 64 bits.
    if (off > kMaxOff || size > kMaxOff) return 0;
    end = std::max(end, off + size);
  }
  return end;
}

// Validates the container at start and fills r. Every bound is in 64 bits.
bool ReadContainer(FILE* f, uint64_t start, reader* r) {
  uint64_t fileSize;
  if (!FileSize(f, &fileSize)) return false;
  // Limiting start first keeps the additions here and below from wrapping.
  if (start > kMaxOff || fileSize < start + 16) return false;
  uint8_t b[8];
  if (!ReadAt(f, start, b, 8)) return false;
  uint32_t version = Le32(b), members = Le32(b + 4);
  if (version != 1 && version != 2) return false;
  // The header and each member entry take 8 bytes, so with three members the tag block begins at
  // start + 32.
  uint64_t tagBlock = start + 8ull * (static_cast<uint64_t>(members) + 1);
  if (fileSize < tagBlock) return false;
  if (!SeekTo(f, start + 8)) return false;
  for (uint32_t i = 0; i < members; i++) {
    if (fread(b, 1, 8, f) != 8) return false;
    // Member offsets count from the container start, not from the start of the file.
    if (fileSize < start + Le32(b) + Le32(b + 4)) return false;
  }
  // A later check can still fail with r partly filled; Open then deletes it, and CheckHeader uses
  // a scratch one.
  r->uVersion = version;
  r->uStart = start;
  r->uMemberTable = start + 8;
  r->uMembers = members;
  r->pFile = f;
  if (version == 1) {
    r->uTagBlock = r->uTagTable = start;
    r->uTags = 0;
    return true;
  }
  if (fileSize < tagBlock + 8) return false;
  if (!ReadAt(f, tagBlock, b, 8)) return false;
  uint32_t tags = Le16(b + 4), length = Le16(b + 6);
  if (Le32(b) != TAG_MAGIC || tags > MAX_TAGS) return false;
  // length covers the whole tag block: its 8-byte header, the table and the tag data.
  if (length < 8ull * (tags + 1) || fileSize < tagBlock + length) return false;
  for (uint32_t i = 0; i < tags; i++) {
    if (fread(b, 1, 8, f) != 8) return false;
    if (static_cast<uint32_t>(Le16(b + 4)) + Le16(b + 6) > length) return false;
  }
  r->uTagBlock = tagBlock;
  r->uTagTable = tagBlock + 8;
  r->uTags = tags;
  return true;
}

}  // namespace

// Returns 0 both for a file without a host and for a host that cannot be parsed. Open then looks
// for a container at offset 0, where the first bytes of an executable fail the version check.
uint64_t FindContainerStart(FILE* f) {
  uint8_t b[6];
  if (!f || !ReadAt(f, 0, b, 4)) return 0;
  if (b[0] == 'M' && b[1] == 'Z') return PeEnd(f);
  if (b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F') {
    if (!ReadAt(f, 4, b, 2) || b[1] != 1) return 0;  // little-endian only
    if (b[0] == 1) return ElfEnd(f, false);
    if (b[0] == 2) return ElfEnd(f, true);
  }
  return 0;
}

// Null on any failure. The result must be released with Close, which leaves the file open.
reader* Open(FILE* f) {
  if (!f) return nullptr;
  reader* r = new (std::nothrow) reader();
  if (!r) return nullptr;
  if (!ReadContainer(f, FindContainerStart(f), r)) {
    delete r;
    return nullptr;
  }
  return r;
}

void Close(reader* r) { delete r; }

uint64_t GetContainerStart(const reader* r) { return r->uStart; }
uint32_t GetVersion(const reader* r) { return r->uVersion; }

uint32_t GetCount(const reader* r, uint32_t kind) {
  switch (kind) {
    case KIND_HOST: return r->uStart != 0 ? 1 : 0;
    case KIND_MEMBER: return r->uMembers;
    case KIND_TAG: return r->uTags;
  }
  return 0;
}

// offset and size are written only on success. An index at or beyond the count fails, which covers
// the tags of a version 1 container, whose count is 0.
bool GetEntry(const reader* r, uint32_t kind, uint32_t index, uint64_t* offset, uint32_t* size) {
  uint8_t b[8];
  switch (kind) {
    case KIND_HOST:
      // A host image above 4 GiB cannot be described by a 32-bit size.
      if (index != 0 || r->uStart == 0 || r->uStart > UINT32_MAX) return false;
      *offset = 0;
      *size = static_cast<uint32_t>(r->uStart);
      return true;
    case KIND_MEMBER:
      if (index >= r->uMembers || !ReadAt(r->pFile, r->uMemberTable + 8ull * index, b, 8)) return false;
      *offset = r->uStart + Le32(b);
      *size = Le32(b + 4);
      return true;
    case KIND_TAG:
      if (index >= r->uTags || !ReadAt(r->pFile, r->uTagTable + 8ull * index, b, 8)) return false;
      *offset = r->uTagBlock + Le16(b + 4);
      *size = Le16(b + 6);
      return true;
  }
  return false;
}

bool ReadEntry(const reader* r, uint32_t kind, uint32_t index, std::unique_ptr<char[]>* out, uint32_t* size,
               uint32_t maxSize) {
  uint64_t offset;
  uint32_t n;
  if (!GetEntry(r, kind, index, &offset, &n) || n > maxSize) return false;
  // An empty entry still yields a non-null buffer. No terminator is added, so callers must go by
  // size.
  std::unique_ptr<char[]> buf(new (std::nothrow) char[n ? n : 1]);
  if (!buf || !ReadAt(r->pFile, offset, buf.get(), n)) return false;
  *out = std::move(buf);
  *size = n;
  return true;
}

bool GetTagId(const reader* r, uint32_t index, char tag[4]) {
  if (index >= r->uTags) return false;
  return ReadAt(r->pFile, r->uTagTable + 8ull * index, tag, 4);
}

// The first match in table order wins. Tags are four raw bytes, compared without a terminator.
int32_t FindTag(const reader* r, const char tag[4], uint64_t* offset, uint32_t* size) {
  for (uint32_t i = 0; i < r->uTags; i++) {
    char id[4];
    if (GetTagId(r, i, id) && memcmp(id, tag, 4) == 0 && GetEntry(r, KIND_TAG, i, offset, size))
      return static_cast<int32_t>(i);
  }
  return -1;
}

// Repeats the checks of Open at the known start against the file as it is now, without changing r.
bool CheckHeader(const reader* r) {
  reader scratch;
  return ReadContainer(r->pFile, r->uStart, &scratch);
}

// ---- writer ----

struct writer {
  uint32_t uPhase = 0;  // 0 new, 1 host written, 2 tables reserved, 3 tags open, 4 members, 5 finished
  // The position where the next data goes; it advances only when an add has fully succeeded.
  uint64_t uOffset = 0;
  uint64_t uStart = 0;
  uint64_t uMemberTable = 0;
  uint32_t uMembers = 0, uMemberCap = 0;
  uint64_t uTagBlock = 0, uTagTable = 0;
  uint32_t uTags = 0, uTagCap = 0;
  uint64_t uFirstMember = 0;
  bool bFirstMember = false;
  FILE* pOut = nullptr;
};

namespace {

// Copies in chunks of up to 4096 bytes: 10000 bytes go as 4096, 4096 and 1808.
bool CopyFrom(FILE* out, uint64_t at, FILE* src, uint64_t srcOffset, uint64_t size) {
  char chunk[4096];
  while (size > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof chunk));
    if (!ReadAt(src, srcOffset, chunk, n) || !WriteAt(out, at, chunk, n)) return false;
    size -= n;
    srcOffset += n;
    at += n;
  }
  return true;
}

bool WriteZeros(FILE* out, uint64_t at, uint64_t size) {
  static const char zeros[4096] = {};
  while (size > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof zeros));
    if (!WriteAt(out, at, zeros, n)) return false;
    size -= n;
    at += n;
  }
  return true;
}

// Member data is written by the caller's copy function at w->uOffset.
template <typename CopyFn> bool AddMemberWith(writer* w, uint32_t size, CopyFn copy) {
  if (w->uPhase < 2 || w->uPhase > 4 || w->uMembers >= w->uMemberCap) return false;
  uint64_t rel = w->uOffset - w->uStart;
  // The table stores offset and size in 32 bits, so data must end within 4 GiB of the container
  // start.
  if (rel + size > (1ull << 32) || rel > UINT32_MAX) return false;
  // The data goes out before its table entry, and the counters move last. After a failed add, the
  // next one reuses the same slot and position.
  if (!copy(w->uOffset)) return false;
  uint8_t e[8];
  Put32(e, static_cast<uint32_t>(rel));
  Put32(e + 4, size);
  if (!WriteAt(w->pOut, w->uMemberTable + 8ull * w->uMembers, e, 8)) return false;
  if (!w->bFirstMember) {
    w->bFirstMember = true;
    w->uFirstMember = w->uOffset;
  }
  // The first member ends the tag phase; AddTagWith refuses from here on.
  w->uPhase = 4;
  w->uMembers++;
  w->uOffset += size;
  return true;
}

template <typename CopyFn> bool AddTagWith(writer* w, const char tag[4], uint32_t size, CopyFn copy) {
  if (w->uPhase != 3 || w->uTags >= w->uTagCap) return false;
  uint64_t rel = w->uOffset - w->uTagBlock;
  // Tag offsets have 16 bits and count from the tag block, so its header and table use up part of
  // the 64 KiB. With a capacity of 10 the first tag lies at 88, leaving 65447 bytes for data.
  if (rel + size > 0xFFFF) return false;
  if (!copy(w->uOffset)) return false;
  uint8_t e[8];
  memcpy(e, tag, 4);
  Put16(e + 4, static_cast<uint32_t>(rel));
  Put16(e + 6, size);
  if (!WriteAt(w->pOut, w->uTagTable + 8ull * w->uTags, e, 8)) return false;
  w->uTags++;
  w->uOffset += size;
  return true;
}

}  // namespace

writer* CreateWriter(FILE* out) {
  if (!out) return nullptr;
  writer* w = new (std::nothrow) writer();
  if (w) w->pOut = out;
  return w;
}

void DeleteWriter(writer* w) { delete w; }

// Allowed once and only before Reserve. The container follows directly, so size must equal the end
// that FindContainerStart computes, or Open will look in the wrong place.
bool WriteHost(writer* w, FILE* src, uint64_t srcOffset, uint64_t size) {
  if (w->uPhase != 0 || !CopyFrom(w->pOut, 0, src, srcOffset, size)) return false;
  w->uOffset = size;
  w->uPhase = 1;
  return true;
}

bool Reserve(writer* w, uint32_t memberCapacity, uint32_t tagCapacity) {
  // The limits keep the table sizes within their fields: 8 * (0x1FFFFFFE + 1) = 0xFFFFFFF8 fits in
  // 32 bits, and a tag capacity of 8190 gives 65528, the most that fits in 16.
  if (w->uPhase > 1 || memberCapacity > 0x1FFFFFFEu || 8ull * (tagCapacity + 1ull) > 0xFFFF) return false;
  w->uStart = w->uOffset;
  w->uMemberTable = w->uStart + 8;
  w->uMemberCap = memberCapacity;
  // For 4 members and 2 tags at start 0 the member table lies at 8, the tag block at 40, the tag
  // table at 48, and data begins at 64.
  w->uTagBlock = w->uStart + 8ull * (memberCapacity + 1ull);
  w->uTagCap = tagCapacity;
  w->uTagTable = tagCapacity ? w->uTagBlock + 8 : w->uTagBlock;
  uint64_t end = tagCapacity ? w->uTagTable + 8ull * tagCapacity : w->uTagBlock;
  if (!WriteZeros(w->pOut, w->uStart, end - w->uStart)) return false;
  w->uOffset = end;
  w->uPhase = tagCapacity ? 3 : 2;
  return true;
}

bool AddTag(writer* w, const char tag[4], const void* data, uint32_t size) {
  return AddTagWith(w, tag, size, [&](uint64_t at) { return size == 0 || WriteAt(w->pOut, at, data, size); });
}

bool AddTagFromFile(writer* w, const char tag[4], FILE* src, uint64_t srcOffset, uint32_t size) {
  return AddTagWith(w, tag, size, [&](uint64_t at) { return CopyFrom(w->pOut, at, src, srcOffset, size); });
}

bool AddMember(writer* w, const void* data, uint32_t size) {
  return AddMemberWith(w, size, [&](uint64_t at) { return size == 0 || WriteAt(w->pOut, at, data, size); });
}

bool AddMemberFromFile(writer* w, FILE* src, uint64_t srcOffset, uint32_t size) {
  return AddMemberWith(w, size, [&](uint64_t at) { return CopyFrom(w->pOut, at, src, srcOffset, size); });
}

bool Finish(writer* w) {
  if (w->uPhase > 4) return false;
  // Without a Reserve this produces an empty version 1 container.
  if (w->uPhase < 2 && !Reserve(w, 0, 0)) return false;
  uint64_t rel = w->uOffset - w->uStart;
  if (rel > UINT32_MAX) return false;
  uint8_t e[8];
  Put32(e, static_cast<uint32_t>(rel));
  Put32(e + 4, 0);
  // Unused slots become empty members at the end of the data, so their offsets pass the reader's
  // bounds check. The header stores the capacity: 3 members added to a capacity of 4 read back as
  // 4, the last one empty.
  for (uint32_t i = w->uMembers; i < w->uMemberCap; i++)
    if (!WriteAt(w->pOut, w->uMemberTable + 8ull * i, e, 8)) return false;
  uint32_t version = 1;
  if (w->uTagCap) {
    version = 2;
    // The tag block extends to the first member, or to the end of the data when there is none.
    uint64_t first = w->bFirstMember ? w->uFirstMember : w->uOffset;
    Put32(e, TAG_MAGIC);
    Put16(e + 4, w->uTags);
    Put16(e + 6, static_cast<uint32_t>(first - w->uTagBlock));
    if (!WriteAt(w->pOut, w->uTagBlock, e, 8)) return false;
  }
  Put32(e, version);
  Put32(e + 4, w->uMemberCap);
  // Written last: until then the version field holds the zeros from Reserve, which ReadContainer
  // rejects.
  if (!WriteAt(w->pOut, w->uStart, e, 8)) return false;
  // Buffered writes may fail only at the flush, so success is reported after it.
  if (fflush(w->pOut) != 0 || ferror(w->pOut)) return false;
  w->uPhase = 5;
  return true;
}

}  // namespace pkgfile
