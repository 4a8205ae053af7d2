// The Component Versions page as the service menu shows it (backdrop, menu
// bars, the component rows and the licence text), drawn by the program's own
// refresh into a file-backed frame buffer opened through linuxgfx, so screen
// fills and blits between engine surfaces take the 2D engine as on the board.
// The licence text is a fixed document of about 300 KB laid into the sandbox.
//
//   testsupport::LicenceView v;     // the page shown, its frames settled
//   v.ScrollTo(v.Room() / 2);       // the page's rows scrolled
//   v.Frame();                      // one frame: refresh::Tick, flip
//   v.Shown();                      // the buffer on display
//
// Used by the scrolled-page tests and the board's instruction-count driver
// (bench/boardscroll.cpp). One at a time: it owns the screen and the pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "linux/linuxgfx.h"

namespace testsupport {

// About 300 KB of licence-like paragraphs and short lines.
const std::wstring& LicenceDocument();

class LicenceView {
 public:
  LicenceView();
  ~LicenceView();
  LicenceView(const LicenceView&) = delete;
  LicenceView& operator=(const LicenceView&) = delete;

  // False when the page could not be built or shown (the reason on stderr).
  bool Ok() const { return m_bOk; }
  // The scroll position of the page's rows; the largest that still fills the
  // visible part with content.
  void ScrollTo(int32_t position);
  int32_t Position() const;
  int32_t Room() const;
  // Waits (real time) until the last flip reached the display, so the next
  // frame is never skipped; outside any measured stretch.
  void WaitFlip();
  // n frames, each after WaitFlip: the clock moved by one frame period, then
  // refresh::Tick.
  void Frame(uint32_t n = 1);
  // A view of the buffer on display.
  gfxdc& Shown();
  // The visible part of the licence row's scroller on the screen.
  rect ClientRect() const;

 private:
  struct parts;
  std::unique_ptr<parts> m_p;
  bool m_bOk = false;
};

}  // namespace testsupport
