// The board lines and the USB stick that the viewer's keys work: the ten
// sold-out sensor lines SO1 to SO10 and the button lines Button1 to Button4
// (plain files standing in for sysfs GPIO values under UI_ROOT) and the USB
// partition of the host run (its node file present while the stick, the
// folder beside it named as the node plus ".stick", is plugged in).
#pragma once

#include <string>

class xpathcontext;

namespace board {

constexpr int SOLDOUT_LINES = 10;
constexpr int BUTTONS = 4;

class lines {
 public:
  // Takes the value files and the USB partition from a loaded system
  // configuration; lines it does not name stay empty and do nothing.
  void Configure(xpathcontext* system);

  // Each action returns the line to show the user ("SO1 sold out", or what
  // went wrong).
  // Sold-out lines read sold out at level 0: toggles line n (0..9).
  std::string ToggleSoldOut(int n);
  // Buttons pull their line low while pressed (n 0..3 for Button1..Button4).
  std::string SetButton(int n, bool pressed);
  // Removes the node file when present, else makes the stick folder when
  // missing and then the node file.
  std::string ToggleUsbStick();

 private:
  std::string m_asSoldOut[SOLDOUT_LINES];
  std::string m_asButton[BUTTONS];
  std::string m_sUsbNode;
};

}  // namespace board
