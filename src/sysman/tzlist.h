// Time-zone table: a read-only memory image of the zone information file that
// the system manager names in its time-zone list reply.
//
// File layout (32-bit little-endian words): 0 header length in words (>= 5),
// 1 word offset of the cell table (> 4), 2 row count, 3 column count (>= 1),
// 4 column mask (bit 0 set); then rows x columns cells, row after row; texts
// are UTF-32 characters ended by a zero word. Columns 0..13 have fixed kinds
// (text, float or integer); higher columns are never readable.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sysman {

class protocoltzlist {
 public:
  virtual ~protocoltzlist() {}
  virtual uint32_t GetRowCount() const = 0;
  virtual bool HasColumn(uint32_t column) const = 0;
  // Each typed read fails (false, out untouched) for a row or column out of
  // range, a column missing from the mask or a column of another kind.
  virtual bool GetText(int32_t row, uint32_t column, const wchar_t** out) const = 0;
  virtual bool GetFloat(int32_t row, uint32_t column, float* out) const = 0;
  virtual bool GetInteger(int32_t row, uint32_t column, int32_t* out) const = 0;
};

class unixtzlist : public protocoltzlist {
 public:
  // Takes over a checked mapping of size bytes; the destructor unmaps it.
  unixtzlist(const uint8_t* base, size_t size);
  ~unixtzlist() override;
  unixtzlist(const unixtzlist&) = delete;
  unixtzlist& operator=(const unixtzlist&) = delete;

  uint32_t GetRowCount() const override;
  bool HasColumn(uint32_t column) const override;
  // The text points into the mapping and is valid while the list lives.
  bool GetText(int32_t row, uint32_t column, const wchar_t** out) const override;
  bool GetFloat(int32_t row, uint32_t column, float* out) const override;
  bool GetInteger(int32_t row, uint32_t column, int32_t* out) const override;

  // True when a memory image of size bytes has a usable header and cell table.
  static bool IsValidImage(const uint8_t* base, size_t size);

 private:
  uint32_t Word(uint64_t index) const;
  bool GetCell(int32_t row, uint32_t column, int kind, uint32_t* out) const;

  const uint8_t* m_pBase;
  size_t m_uBytes;
  uint64_t m_uWords;
};

// Maps the named file read-only and returns the list, or null (the failures
// of opening and mapping and an invalid table are reported on stderr).
protocoltzlist* OpenZoneList(const wchar_t* path);

}  // namespace sysman
