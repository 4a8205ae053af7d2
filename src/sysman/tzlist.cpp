/*
 * Maps a zone file read-only and answers typed cell reads straight from the mapping, without
 * building a parsed copy. OpenZoneList checks the header and the extent of the cell table once,
 * before the list object exists, so the readers rely on those. What a cell contains is not checked
 * at that point: GetText tests its text offset on every read. The list owns the mapping, and
 * deleting it invalidates every text pointer it gave out.
 */
#include "sysman/tzlist.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/uiroot.h"
#include "base/widestr.h"

namespace sysman {
namespace {

enum { KIND_NONE, KIND_TEXT, KIND_FLOAT, KIND_INTEGER };
constexpr uint32_t KIND_COLUMNS = 14;
constexpr int kColumnKind[KIND_COLUMNS] = {KIND_TEXT,  KIND_TEXT,    KIND_TEXT, KIND_TEXT,    KIND_FLOAT,
                                           KIND_FLOAT, KIND_INTEGER, KIND_TEXT, KIND_INTEGER, KIND_TEXT,
                                           KIND_INTEGER, KIND_TEXT,  KIND_INTEGER, KIND_TEXT};
constexpr size_t MIN_FILE = 20;

uint32_t ReadWord(const uint8_t* base, uint64_t index) {
  const uint8_t* p = base + 4 * index;
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

unixtzlist::unixtzlist(const uint8_t* base, size_t size) : m_pBase(base), m_uBytes(size), m_uWords(size / 4) {}

unixtzlist::~unixtzlist() { munmap(const_cast<uint8_t*>(m_pBase), m_uBytes); }

// Reading the counts as signed rejects values from 2^31 up, which keeps the product below within
// 64 bits. With the table at word 5, 2 rows and 14 columns, 5 + 28 = 33 words are needed, so 132
// bytes pass and 131 do not. Zero rows are valid.
bool unixtzlist::IsValidImage(const uint8_t* base, size_t size) {
  if (size < MIN_FILE) return false;
  const uint64_t words = size / 4;
  const uint32_t header = ReadWord(base, 0);
  const uint32_t table = ReadWord(base, 1);
  const int32_t rows = static_cast<int32_t>(ReadWord(base, 2));
  const int32_t columns = static_cast<int32_t>(ReadWord(base, 3));
  const uint32_t mask = ReadWord(base, 4);
  if (header < 5 || table <= 4 || rows < 0 || columns <= 0 || !(mask & 1)) return false;
  // At most 2^62 cells plus a 32-bit offset: no overflow in 64 bits.
  return static_cast<uint64_t>(table) + static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) <= words;
}

uint32_t unixtzlist::Word(uint64_t index) const { return ReadWord(m_pBase, index); }

uint32_t unixtzlist::GetRowCount() const { return Word(2); }

// Tests the mask only, so a true result does not promise a readable cell: column 20 may be in the
// mask, yet its typed reads fail. The bound of 32 keeps the shift defined.
bool unixtzlist::HasColumn(uint32_t column) const { return column < 32 && (Word(4) >> column & 1); }

// Cells lie row after row and missing columns still take their place: with the table at word 5 and
// 14 columns, row 1, column 6 is word 5 + 14 + 6 = 25.
bool unixtzlist::GetCell(int32_t row, uint32_t column, int kind, uint32_t* out) const {
  const uint32_t columns = Word(3);
  if (row < 0 || static_cast<uint32_t>(row) >= Word(2) || column >= columns || !HasColumn(column)) return false;
  if (column >= KIND_COLUMNS || kColumnKind[column] != kind) return false;
  *out = Word(Word(1) + static_cast<uint64_t>(columns) * static_cast<uint64_t>(row) + column);
  return true;
}

bool unixtzlist::GetText(int32_t row, uint32_t column, const wchar_t** out) const {
  uint32_t start;
  if (!GetCell(row, column, KIND_TEXT, &start)) return false;
  // The cell holds a word offset from the start of the file, which must lie past the header and
  // inside the image.
  if (start < Word(0) || start >= m_uWords) return false;
  // The terminator must be found inside the image before the pointer is given out, since callers
  // read up to it with no length.
  for (uint64_t i = start; i < m_uWords; ++i) {
    if (Word(i) == 0) {
      *out = reinterpret_cast<const wchar_t*>(m_pBase + 4 * static_cast<uint64_t>(start));
      return true;
    }
  }
  return false;
}

bool unixtzlist::GetFloat(int32_t row, uint32_t column, float* out) const {
  uint32_t bits;
  if (!GetCell(row, column, KIND_FLOAT, &bits)) return false;
  static_assert(sizeof(float) == 4, "single precision");
  // Copies the bit pattern; a cast would convert the integer's value instead.
  memcpy(out, &bits, 4);
  return true;
}

bool unixtzlist::GetInteger(int32_t row, uint32_t column, int32_t* out) const {
  uint32_t bits;
  if (!GetCell(row, column, KIND_INTEGER, &bits)) return false;
  *out = static_cast<int32_t>(bits);
  return true;
}

protocoltzlist* OpenZoneList(const wchar_t* path) {
  std::unique_ptr<char[]> utf8(widestr(path).ToUtf8Array());
  const std::string name = uiroot::Resolve(utf8.get());
  // Non-blocking open: a FIFO in place of the file must not stall the loop.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    perror("Opening zone information");
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(MIN_FILE)) {
    close(fd);
    return nullptr;
  }
  if (static_cast<uint64_t>(st.st_size) > SIZE_MAX) {
    close(fd);
    fputs("Invalid zone information\n", stderr);
    return nullptr;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* base = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (base == MAP_FAILED) {
    perror("Mapping zone information");
    return nullptr;
  }
  // No list owns the mapping yet, so a rejected image is unmapped here.
  if (!unixtzlist::IsValidImage(static_cast<const uint8_t*>(base), size)) {
    munmap(base, size);
    fputs("Invalid zone information\n", stderr);
    return nullptr;
  }
  return new unixtzlist(static_cast<const uint8_t*>(base), size);
}

}  // namespace sysman
