// A touch screen as the gesture recogniser reads it: the last published
// position in screen pixels and whether the screen is pressed.
#pragma once

#include <cstdint>

class gesttouchsrc {
 public:
  virtual ~gesttouchsrc() = default;
  // Writes the position of the last complete report; true while pressed.
  virtual bool GetTouch(int32_t& x, int32_t& y) = 0;
  virtual bool IsOpen() = 0;
};
