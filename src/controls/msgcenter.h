// The status icon panel: up to four warning icons for faults a technician
// should notice, sampled every frame: the touch screen is not open, the
// dispense controller is not ready, CO2 is sold out, and a payment warning
// this system never raises. A change of the first two is logged at level 6
// ("msgcenter: Touch Error ON" / "off", "msgcenter: dispctl Error ..."); the
// shown icons are laid out in lines around the panel's own position.
//
// Layout: icons per line along y, lines advancing along x (vertical: rows
// along x, advancing along y), 76 pixels apart along a line and 26 across
// (vertical: 26 along, 76 across). An anchor in the middle row centres the
// lines on the position; the bottom row and the right column reverse the
// along and across directions. The pages use anchor 3 with 8 per line, the
// service menu's bottom panel anchor 7, vertical, 2 per line.
#pragma once

#include <cstdint>

#include "winman/control.h"

class scaleimg;

class msgcenter : public control {
 public:
  static constexpr uint32_t ICON_COUNT = 4;
  // Condition bits, in icon order.
  static constexpr uint32_t COND_TOUCH = 1;
  static constexpr uint32_t COND_DISPCTL = 2;
  static constexpr uint32_t COND_CO2 = 4;
  static constexpr uint32_t COND_PAYMENT = 8;  // never set
  static constexpr int32_t STEP_LONG = 76;
  static constexpr int32_t STEP_SHORT = 26;

  // Anchor 0..8 and at least one icon per line; anything else is fatal.
  // The icons start hidden.
  msgcenter(control* parent, uint32_t anchor, uint8_t vertical, uint32_t perLine);
  ~msgcenter() override;
  void DeleteThis() override { delete this; }

  // Samples the conditions; on a change logs and lays the icons out.
  void OnFrame() override;

  // The condition bits as they are now.
  static uint32_t Sample();
  // Shows the icons of a condition set in their lines (the layout step of
  // OnFrame; the state itself is not changed).
  void Layout(uint32_t state);
  uint32_t GetState() const { return m_uState; }
  // The icon of condition bit i (0..3).
  scaleimg* GetIcon(uint32_t i) const { return m_vppIcons[i]; }

 private:
  void Append(scaleimg* icon);

  uint8_t m_uVertical;
  uint32_t m_uPerLine;
  uint32_t m_uState;
  uint32_t m_uAnchor;
  scaleimg** m_vppIcons;
  uint32_t m_uCount;
  uint32_t m_uCapacity;
};
