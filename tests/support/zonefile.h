// Zone information files for the tests, written word by word: the raw
// builder (any header, table start, counts and mask, for the reader's
// corrupt-file cases) and a full 14-column table made of named zone rows
// (for the pages that sort and show zones).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

inline uint32_t FloatBits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Header words, the cell table at word `table`, then the texts appended.
struct zonefile {
  std::vector<uint32_t> w;
  zonefile(uint32_t header, uint32_t table, uint32_t rows, uint32_t columns, uint32_t mask)
      : w{header, table, rows, columns, mask} {
    w.resize(table > 5 ? table : 5);
    w.resize(w.size() + static_cast<size_t>(rows) * columns);
  }
  uint32_t& Cell(uint32_t row, uint32_t column) { return w[w[1] + w[3] * row + column]; }
  // A zero-ended text after everything so far; its word offset.
  uint32_t Text(const std::wstring& s) {
    uint32_t at = static_cast<uint32_t>(w.size());
    for (wchar_t c : s) w.push_back(static_cast<uint32_t>(c));
    w.push_back(0);
    return at;
  }
  std::string Bytes() const {
    std::string b;
    for (uint32_t x : w)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(x >> (8 * i)));
    return b;
  }
};

// One zone of a full table; texts left null are cells naming an empty text.
struct zonerow {
  const wchar_t* name;
  const wchar_t* region;
  const wchar_t* display;
  float longitude;
  int32_t offset;  // current, seconds east of UTC
  const wchar_t* abbreviation;
  int32_t winter;
  int32_t summer;
};

// All 14 columns (every mask bit of them set), one row per zone.
inline std::string ZoneTable(const std::vector<zonerow>& rows) {
  const uint32_t columns = 14;
  zonefile z(5, 5, static_cast<uint32_t>(rows.size()), columns, (1u << columns) - 1);
  const uint32_t empty = z.Text(L"");
  auto text = [&](const wchar_t* s) { return s ? z.Text(s) : empty; };
  for (uint32_t r = 0; r < rows.size(); ++r) {
    const zonerow& row = rows[r];
    for (uint32_t c : {2u, 9u, 11u, 13u}) z.Cell(r, c) = empty;
    z.Cell(r, 0) = text(row.name);
    z.Cell(r, 1) = text(row.region);
    z.Cell(r, 3) = text(row.display);
    z.Cell(r, 4) = FloatBits(0.0f);
    z.Cell(r, 5) = FloatBits(row.longitude);
    z.Cell(r, 6) = static_cast<uint32_t>(row.offset);
    z.Cell(r, 7) = text(row.abbreviation);
    z.Cell(r, 8) = static_cast<uint32_t>(row.winter);
    z.Cell(r, 10) = static_cast<uint32_t>(row.summer);
    z.Cell(r, 12) = 0;
  }
  return z.Bytes();
}

}  // namespace testsupport
