// The one-dimensional scrollbar of the common controls: one field unit thick,
// an arrow button at each end, a grey track between them and a light thumb
// whose place shows the position. Total, page and position are in the
// owner's units. The bar never moves anything itself: every change of
// position is reported upward and the owner scrolls its content.
//
// Notices, all bubbling from the bar with a = id: MSG_SCROLL (b = position)
// after an arrow tap, a track tap, the end of a drag or hold and
// SetPosition; MSG_SCROLL_HOLD (0) when a press becomes a hold;
// MSG_SCROLL_DRAG (b = live position) for each drag move that changes the
// position; MSG_SCROLL_END (0) at the release of a drag or hold, just before
// its MSG_SCROLL.
//
// The bar is vertical when it is higher than wide. A reversed bar runs from
// right to left or bottom to top: its arrow 1 (one line back) sits at its
// start point. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/orient.h"
#include "winman/control.h"

namespace cmnctl {

class screenman;

class scrollbar : public control {
 public:
  // Arrows with command ids 1 and 2; laid out 100 px long along logical x
  // (no track, so disabled), total 110, page 10, overlap 0, line step 1.
  scrollbar(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~scrollbar() override = default;
  void DeleteThis() override { delete this; }

  // PlaceAlong between the rect's anchor points 0 and 8, side 0: the bar
  // keeps the length of the longer side and is one unit thick at the
  // logical start of the other axis.
  void SetRect(const rect& r) override;
  // Lays the bar out on the line from start to end. Side 0 puts it below
  // (right of) the line, 1 above (left of) it, each swapped by the flip
  // (mirror) flag.
  void PlaceAlong(const orient::point& start, const orient::point& end, uint32_t side);
  // Stores the flags and hands them to the arrows; the owner lays out again.
  void SetOrientation(uint32_t flags);
  // The position is clamped without a notice; fixed 1 makes the thumb one
  // unit long.
  void SetRange(uint32_t total, uint32_t page, uint8_t fixed);
  // 0 .. 0.9 of a page kept in view by a page step.
  void SetOverlap(float fraction);
  // 0 counts as 1.
  void SetLineStep(uint32_t step);
  // Clamped to total - page; MSG_SCROLL whether or not it changed. Nothing
  // while there is nothing to scroll.
  void SetPosition(uint32_t position);
  uint32_t GetPosition() const { return m_uPosition; }

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;
  // The arrows' MSG_CLICK move by a line step (1); others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint8_t IsDisabled() const { return m_uDisabled; }
  uint8_t IsReversed() const { return m_uReversed; }
  uint8_t IsDragging() const { return m_uDragging; }
  uint8_t HasNothingToScroll() const { return m_uNothingToScroll; }
  uint32_t GetPageStep() const { return m_uPageStep; }
  uint32_t GetLineStep() const { return m_uLineStep; }
  float GetRatio() const { return m_fRatio; }
  uint32_t GetThumbLength() const { return m_uThumbLength; }
  // Thumb travel room (thumb included) and the largest thumb offset.
  int32_t GetTrack() const;
  int32_t GetAvail() const { return GetTrack() - static_cast<int32_t>(m_uThumbLength); }
  // The thumb's offset from the start of the track, before reversal.
  int32_t GetThumbOffset() const;
  menubtn& Arrow1() { return m_arrow1; }
  menubtn& Arrow2() { return m_arrow2; }

 private:
  bool IsVertical() const { return m_rRect.h > m_rRect.w; }
  int32_t Length() const { return IsVertical() ? m_rRect.h : m_rRect.w; }
  int32_t Unit() const;
  int32_t Gap() const;
  void UpdateThumb();
  void ApplyArrowStates();
  // position = value, MSG_SCROLL, arrow states, redraw.
  void MoveTo(uint32_t value);
  uint32_t Notify(int32_t code, uint32_t b);
  uint32_t MaxPosition() const { return m_uTotal - m_uPage; }

  screenman* m_pScreenman;
  uint32_t m_uOrientation;
  uint32_t m_uId;
  menubtn m_arrow1;
  menubtn m_arrow2;
  uint8_t m_uDisabled;
  uint8_t m_uFixedThumb;
  uint8_t m_uReversed;
  uint8_t m_uDragging;
  uint8_t m_uNothingToScroll;
  uint32_t m_uTotal;
  uint32_t m_uPage;
  uint32_t m_uPageStep;
  uint32_t m_uLineStep;
  uint32_t m_uPosition;
  float m_fRatio;
  uint32_t m_uThumbLength;
  float m_fOverlap;
};

}  // namespace cmnctl
