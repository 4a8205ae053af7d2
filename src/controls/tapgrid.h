// The cells of a service page's tap grid: L x C flags, of which the first
// lines x columns are shown. Lines run from right to left and columns from
// top to bottom, P pixels apart (a P - 1 square and a 1-pixel gap), so cell
// (r, c) is CellRect(r, c) of the grid's own area and the grid is WIDTH wide.
// A tap on a shown cell sends MSG_CLICK (id, c | r << 16) bubbling; a tap on
// a gap counts for the cell with the smaller coordinate. Derived grids draw
// the cells. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "msgcodes.h"
#include "winman/control.h"

template <uint32_t L, uint32_t C, int32_t P>
class tapgrid : public control {
 public:
  static constexpr uint32_t LINES = L;
  static constexpr uint32_t COLUMNS = C;
  static constexpr int32_t PITCH = P;
  static constexpr int32_t CELL = P - 1;
  static constexpr int32_t WIDTH = int32_t(L) * P - 1;

  tapgrid(control* parent, uint32_t id) : control(parent, 1), m_uId(id) {}

  static rect CellRect(uint32_t r, uint32_t c) {
    return rect{WIDTH - CELL - PITCH * int32_t(r), PITCH * int32_t(c), CELL, CELL};
  }

  uint32_t OnInput(inputevent& ev) override {
    if (ev.m_uType == inputevent::PRESS) {
      ev.m_uWanted = inputevent::WANT_TAP;
      return 1;
    }
    if (ev.m_uType != inputevent::TAP) return 1;
    int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
    control::ScreenToLocal(this, &x, &y);
    // A point beside the grid is no cell (division alone would give it line
    // 0 or column 0).
    if (x < 0 || x >= WIDTH || y < 0) return 0;
    const int32_t r = (WIDTH - x) / PITCH, c = y / PITCH;
    if (r >= int32_t(m_uLines) || c >= int32_t(m_uColumns)) return 0;
    control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId, c | (r << 16));
    return 0;
  }

  uint8_t GetCell(uint32_t r, uint32_t c) const { return r < LINES && c < COLUMNS ? m_aCells[r][c] : 0; }
  // True when the cell changed.
  bool SetCell(uint32_t r, uint32_t c, uint8_t on) {
    if (r >= LINES || c >= COLUMNS || m_aCells[r][c] == on) return false;
    m_aCells[r][c] = on;
    return true;
  }
  // True when either count changed.
  bool SetShown(uint32_t lines, uint32_t columns) {
    lines = std::min(lines, LINES);
    columns = std::min(columns, COLUMNS);
    if (lines == m_uLines && columns == m_uColumns) return false;
    m_uLines = lines;
    m_uColumns = columns;
    return true;
  }
  uint32_t GetLines() const { return m_uLines; }
  uint32_t GetColumns() const { return m_uColumns; }
  uint32_t GetId() const { return m_uId; }

 protected:
  uint8_t m_aCells[L][C] = {};
  uint32_t m_uLines = 0;
  uint32_t m_uColumns = 0;

 private:
  uint32_t m_uId;
};
