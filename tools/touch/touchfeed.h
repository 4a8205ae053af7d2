// Writes touches into the running program's touch feed: the device that the
// system configuration's "MainTouch" input names (under UI_ROOT), with screen
// points turned into raw ones through that input's calibration. The developer
// tools tools/touch and tools/view share it.
//
// A point is written as one report (both axes, the pressed state when it
// changes, a synchronisation); the program's own touch transform is inverted,
// so a point lands on the pixel asked for wherever the calibration allows.
#pragma once

#include <cstdint>
#include <string>

#include "linux/linuxtouch.h"

class xpathcontext;
struct input_event;

namespace touchfeed {

class feed {
 public:
  feed() = default;
  ~feed() { Close(); }
  feed(const feed&) = delete;
  feed& operator=(const feed&) = delete;

  // Takes the screen size, the calibration and the device path from a loaded
  // system configuration; false with *error set when it names no device.
  bool Configure(xpathcontext* system, std::string* error);
  // The device's host path (under UI_ROOT).
  const std::string& GetDevice() const { return m_sDevice; }

  // Opens the device for writing without blocking. False with *error set; a
  // FIFO that no program reads fails with ENXIO.
  bool Open(std::string* error);
  void Close();
  bool IsOpen() const { return m_iFd >= 0; }

  enum class press { KEEP, DOWN };
  // A report at screen point (x, y), pressing the screen with press::DOWN.
  // False with *error set when the report could not be written whole (EPIPE
  // when the reader went away, EAGAIN when the feed is full).
  bool At(int32_t x, int32_t y, press state, std::string* error);
  bool Release(std::string* error);

 private:
  bool Send(struct input_event* events, size_t count, std::string* error);

  linuxtouch m_Map;  // the program's own transform, for the inverse
  std::string m_sDevice;
  int m_iFd = -1;
};

}  // namespace touchfeed
