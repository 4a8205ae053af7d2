// A group of option buttons of which exactly one is selected. A fixed group
// lays its options out in one row or one column and sizes itself around
// them. A scrollable group keeps its rectangle, arranges the options in a
// grid of lines and, when they do not all fit, shows two arrow buttons that
// scroll one line per tap. The normal arrangement scrolls across the lines
// (a line holds options along the arrows' axis); the paging arrangement
// pages through lines that follow each other along the arrows' axis.
//
// A tapped option is selected and MSG_CLICK (id, option) goes to the parent,
// also when it was selected already; a locked group ignores option taps but
// still scrolls. MSG_TEXT_CHANGED (id, option) goes to the parent when an
// option's text changed. Option i is the button with command id i + 2.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cmnctl/menubtn.h"
#include "texttable.h"
#include "winman/control.h"

class widestr;

namespace cmnctl {

class screenman;

// Carries a radio group's option buttons; moved to scroll. Draws nothing.
class radioscrolleranchor : public control {
 public:
  explicit radioscrolleranchor(control* parent) : control(parent, 0) {}
  void DeleteThis() override { delete this; }
};

class radio : public control {
 public:
  static constexpr uint32_t DIRECTION_ROWS = 0;
  static constexpr uint32_t DIRECTION_COLUMNS = 1;

  // One option, selected; fixed, margin on, options in a row.
  radio(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~radio() override;
  void DeleteThis() override { delete this; }

  // Scrollable: takes the rect and lays out. Fixed: keeps its size, placed
  // at its alignment anchor on the same anchor of r.
  void SetRect(const rect& r) override;
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // 0 is fatal. A selection beyond the new count becomes option 0.
  void SetOptionCount(uint32_t count);
  uint32_t GetOptionCount() const { return static_cast<uint32_t>(m_avpButtons.size()); }
  // A bad index is fatal for these four.
  void SetOptionTextId(uint32_t index, textid id);
  void SetOptionText(uint32_t index, const widestr& text);
  const widestr& GetOptionText(uint32_t index) const;
  // No message; a scrollable group scrolls the option into view.
  void SetSelection(uint32_t index);
  uint32_t GetSelection() const { return m_uSelection; }
  uint8_t IsLocked() const { return m_uLocked; }
  // Logical option size in use.
  void GetOptionSize(int32_t* ow, int32_t* oh) const;
  void SetDirection(uint32_t direction);
  void SetScrollable(uint8_t on);
  void SetMargin(uint8_t on);
  void SetPagingLayout(uint8_t on);
  void SetWholeLines(uint8_t on);
  void SetAlignAnchor(uint32_t anchor);
  // A size on the screen (w along physical x), in either orientation.
  void SetOptionSize(int32_t w, int32_t h);
  void ClearOptionSize();
  void SetLocked(uint8_t on);
  void SetOrientation(uint32_t flags);
  void ScrollTo(uint32_t line);
  void ScrollToIfScrollable(uint32_t line);
  void EnsureVisible(uint32_t index);
  // Grows to at least w x h (logical), aligned at the alignment anchor.
  void EnsureMinSize(int32_t w, int32_t h);
  // The client rectangle's size (plus the margin), the alignment anchor's
  // point kept.
  void FitToClient();
  void GetPreferredRect(rect* out) const;

  menubtn* GetOption(uint32_t index) const { return index < m_avpButtons.size() ? m_avpButtons[index] : nullptr; }
  menubtn& BackArrow() { return m_back; }
  menubtn& ForwardArrow() { return m_forward; }
  controlstack& GetClient() { return m_client; }
  radioscrolleranchor& GetAnchor() { return m_anchor; }
  uint32_t GetFirstLine() const { return m_uFirstLine; }
  uint32_t GetLastLine() const { return m_uLastLine; }
  uint32_t GetLastOffset() const { return m_uLastOffset; }
  uint32_t GetCountAlong() const { return m_uCountAlong; }
  uint32_t GetCountAcross() const { return m_uCountAcross; }

 private:
  void Layout();
  void LayoutFixed();
  void LayoutScrollable();
  void ApplyStates();
  uint32_t StateOf(uint32_t index) const;
  void LogicalSize(int32_t* w, int32_t* h) const;
  // control::SetRect to logical w x h aligned at the alignment anchor inside
  // the current rect.
  void ResizeAligned(int32_t w, int32_t h);
  void Place(control* c, const rect& logical);
  int32_t Gap() const;
  int32_t Unit() const;
  int32_t Margin() const { return m_uMargin ? 2 * Gap() : 0; }
  void SetArrowsShown(bool shown);

  screenman* m_pScreenman;
  uint32_t m_uOrientation;
  uint32_t m_uId;
  controlstack m_client;
  radioscrolleranchor m_anchor;
  rect m_rClient;
  uint32_t m_uFirstLine;
  uint32_t m_uLastLine;
  uint32_t m_uLastOffset;
  uint32_t m_uCountAlong;
  uint32_t m_uCountAcross;
  menubtn m_back;
  menubtn m_forward;
  std::vector<menubtn*> m_avpButtons;
  uint8_t m_uMargin;
  uint8_t m_uLocked;
  uint8_t m_uScrollable;
  uint8_t m_uWholeLines;
  uint8_t m_uPaging;
  uint32_t m_uAlignAnchor;
  uint8_t m_uFixedSize;
  int32_t m_iFixedW;
  int32_t m_iFixedH;
  uint32_t m_uDirection;
  uint32_t m_uSelection;
  bool m_bArrowsShown;
};

}  // namespace cmnctl
