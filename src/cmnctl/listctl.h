// A table of rows and columns whose cells the owner describes on demand
// through a cell callback; the list holds no cell data. A grey grid, an
// optional header row that stays while the rows scroll under it, a light
// selected row, and two scrollbars that appear when the rows are taller or
// the columns wider than the list (or always, for the vertical one; with
// overlay it hangs outside the list's right edge).
//
// A tap on a row selects it and reports MSG_CLICK (id, row), bubbling from
// the list. The bars' MSG_SCROLL and MSG_SCROLL_DRAG stop at the list, which
// redraws; MSG_SCROLL_END and MSG_SCROLL_HOLD go on to the owner. The list
// itself cannot be dragged. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cmnctl/scrollbar.h"
#include "winman/control.h"

namespace bmpfont {
struct fontdef;
}

namespace cmnctl {

class screenman;

// What one cell shows, filled in by the owner's callback.
struct listcell {
  static constexpr uint32_t KIND_NONE = 0;
  static constexpr uint32_t KIND_TEXT = 1;
  static constexpr uint32_t KIND_IMAGE = 2;
  uint32_t uKind;   // cleared to KIND_NONE before each call
  uint32_t uAlign;  // along the row: 0 start, 1 centre, 2 end
  const wchar_t* pText;  // KIND_TEXT; valid until the cell is drawn
  const gfxdc* pImage;   // KIND_IMAGE, drawn at its own size
};

class listctl : public control {
 public:
  // Row -1 asks for a header cell.
  typedef void (*cellcallback)(void* context, int32_t row, uint32_t column, listcell* cell);

  listctl(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~listctl() override = default;
  void DeleteThis() override { delete this; }

  void SetRect(const rect& r) override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  void SetCellCallback(cellcallback fn, void* context);
  // New columns are one field unit wide in the default font; no layout.
  void SetColumnCount(uint32_t count);
  // A negative width is one field unit; a null font the default font.
  void SetColumn(uint32_t column, int32_t width, const bmpfont::fontdef* font);
  void SetRowCount(uint32_t count);
  // A row height below 1 is the unit height; a negative header height the
  // row height.
  void SetRowHeight(int32_t rowHeight, int32_t headerHeight);
  void SetHeader(uint8_t on);
  void SetScrollbarOverlay(uint8_t on);
  void SetScrollbarAlways(uint8_t on);
  void SetOrientation(uint32_t flags);
  void SetStretchLast(uint8_t on);
  // Outside 0 .. rows - 1 clears it; else scrolled into view. No message.
  void SetSelection(int32_t row);
  int32_t GetSelection() const { return m_iSelection; }
  void ScrollToRow(uint32_t row);
  void ShowRow(int32_t row);

  uint32_t GetRowCount() const { return m_uRows; }
  uint32_t GetColumnCount() const { return m_uColumns; }
  uint32_t GetRowHeight() const { return m_uRowHeight; }
  uint32_t GetHeaderHeight() const { return m_uHeaderHeight; }
  scrollbar& VerticalBar() { return m_vbar; }
  scrollbar& HorizontalBar() { return m_hbar; }

 private:
  struct column {
    int32_t iWidth;
    const bmpfont::fontdef* pFont;
  };
  void Relayout();
  int32_t Gap() const;
  int32_t UnitW() const;
  int32_t UnitH() const;
  int32_t Pitch() const { return static_cast<int32_t>(m_uRowHeight) + Gap(); }
  int32_t HeaderShown() const { return m_uHeader ? static_cast<int32_t>(m_uHeaderHeight) : 0; }
  void LogicalSize(int32_t* w, int32_t* h) const;
  // A logical rect (from the list's logical origin) in local coordinates.
  rect Physical(int32_t x, int32_t y, int32_t w, int32_t h) const;
  void Fill(gfxdc& dc, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) const;
  void DrawCell(gfxdc& dc, const rect& screenRect, int32_t row, uint32_t col, int32_t x, int32_t y, int32_t w,
                int32_t h) const;

  screenman* m_pScreenman;
  uint32_t m_uOrientation;
  uint32_t m_uId;
  scrollbar m_vbar;
  scrollbar m_hbar;
  cellcallback m_pfnCell;
  void* m_pContext;
  uint32_t m_uColumns;
  uint32_t m_uRows;
  int32_t m_iSelection;
  uint32_t m_uRowHeight;
  uint32_t m_uHeaderHeight;
  uint8_t m_uHeader;
  uint8_t m_uOverlay;
  uint8_t m_uAlways;
  uint8_t m_uStretchLast;
  std::vector<column> m_aColumns;
};

}  // namespace cmnctl
