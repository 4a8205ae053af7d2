// The vertical scrolling container of the common controls: content hangs
// from an anchor inside a client stack that clips it, and the anchor is moved
// up by the scroll position; a scrollbar at the logical right edge shows
// while the content does not fit. The visible part is also cut to the screen
// manager's client rectangle, so docked panels and the keypad never cover
// content that could be scrolled into view.
//
// Content: controls created with GetAnchor() as parent, in coordinates from
// the top of the content; they belong to their creator.
//
// Notices, bubbling from the scroller: MSG_SCROLLER_MOVED (id, position)
// when its bar reported MSG_SCROLL or MSG_SCROLL_END; MSG_SHOW_CONTROL (0, 0)
// passed on after bringing a control into view, so enclosing scrollers bring
// this one into view; MSG_SCROLLER_RESIZED (id, 0) when a layout changed the
// client rectangle. The scroller takes no touches itself. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/scrollbar.h"
#include "winman/control.h"

namespace cmnctl {

class screenman;

// The 1 x 1 control that carries a scroller's content; draws nothing.
class scrolleranchor : public control {
 public:
  explicit scrolleranchor(control* parent) : control(parent, 0) {}
  void DeleteThis() override { delete this; }
};

class scroller : public controlstack {
 public:
  static constexpr uint32_t BAR_ID = 1;

  scroller(screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r, uint8_t hierarchical);
  ~scroller() override;
  void DeleteThis() override { delete this; }

  // Both lay out with notice (Move only while clipping to the screen).
  void SetRect(const rect& r) override;
  void Move(int32_t x, int32_t y) override;
  // The bar's notices, MSG_LAYOUT and MSG_SHOW_CONTROL (see the header).
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // Negative counts as 0; always lays out with notice.
  void SetContentLength(int32_t unused, int32_t length);
  // The client rectangle of the last layout, always leaving room for the bar.
  const rect& GetClientRect() const { return m_rClient; }
  // Moves the content (callers keep it at most content - visible length).
  void SetScrollPos(int32_t position);
  // Scrolls the least that shows c whole; the top wins for a tall control.
  // Nothing unless c lies under the anchor.
  void EnsureVisible(const control* c);
  void SetOrientation(uint32_t flags);
  void SetClipToScreen(uint8_t clip);
  // On: a frame moves what stays visible by copy and draws only the strip
  // scrolled into view, where the renderer finds that exact (see
  // controlset::AddCopyScroll). Off at construction.
  void SetCopyScroll(uint8_t on);
  // The anchor placed again at minus the position.
  void ApplyPosition();

  scrolleranchor* GetAnchor() { return &m_anchor; }
  controlstack& GetClient() { return m_client; }
  scrollbar& GetScrollbar() { return m_bar; }
  uint32_t GetPosition() const { return m_uPosition; }
  uint32_t GetContentLength() const { return m_uContentLength; }
  uint32_t GetId() const { return m_uId; }
  uint32_t GetOrientation() const { return m_uOrientation; }
  screenman* GetScreenman() const { return m_pScreenman; }

 protected:
  void UpdateLayout(bool notice);

 private:
  controlstack m_client;
  scrolleranchor m_anchor;
  scrollbar m_bar;
  screenman* m_pScreenman;
  uint32_t m_uOrientation;
  uint32_t m_uId;
  uint8_t m_uClipToScreen;
  uint8_t m_uQuietPosition;
  uint32_t m_uContentLength;
  uint32_t m_uPosition;
  rect m_rClient;
};

}  // namespace cmnctl
