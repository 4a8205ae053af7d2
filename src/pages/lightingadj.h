// The light slider of the lighting page: a scrollbar of positions 0 to 100
// with a percent readout after its end. It passes every notice of its bar on
// to its parent, bubbling from itself with a = its own id, after showing the
// new level on the readout. The control itself draws nothing. Main thread
// only.
#pragma once

#include <cstdint>

#include "cmnctl/scrollbar.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}

class lightingadj : public control {
 public:
  // Logical length of the readout after the bar.
  static constexpr int32_t READOUT_LENGTH = 75;
  // The longest bar.
  static constexpr int32_t MAX_BAR_LENGTH = 550;

  lightingadj(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~lightingadj() override = default;
  void DeleteThis() override { delete this; }
  // Takes the rect's logical width and one field unit of thickness at its
  // anchor 0: the bar (at most 550 long, 75 left for the readout) at the
  // start, the readout after it.
  void SetRect(const rect& r) override;
  // The bar's MSG_SCROLL, MSG_SCROLL_HOLD, MSG_SCROLL_DRAG and MSG_SCROLL_END
  // go on to the parent (1); others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // The readout of a level: three characters right-aligned and "%".
  static void FormatReadout(uint32_t level, wchar_t out[5]);

  cmnctl::scrollbar& GetBar() { return m_Bar; }
  cmnctl::txtlabel& GetReadout() { return m_Readout; }
  uint32_t GetId() const { return m_uId; }

 private:
  cmnctl::screenman* m_pManager;
  uint32_t m_uOrientation;
  cmnctl::scrollbar m_Bar;
  cmnctl::txtlabel m_Readout;
  uint32_t m_uId;
};
