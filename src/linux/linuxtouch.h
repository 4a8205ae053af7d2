// The touch screen read through the Linux input-event interface.
//
// A source holds the device path and the calibration; the device is opened by
// the next Poll (retried every tick while it cannot be opened) and read
// without blocking. Absolute axes 0 and 1 give the raw point, key codes 330
// (touch) and 272 (left button) the pressed state; a synchronisation event
// publishes position and pressed state together. Raw points are mapped to
// pixels by an integer affine transform in 1/4096 that rotates about the
// centre of the calibrated range; without a usable range every point maps to
// (0, 0). A read error reports the touch released and reopens the device.
//
// A poll takes at most MAX_EVENTS_PER_PASS events (one read), far more than a
// controller reports between two ticks; whatever else is queued waits for the
// next poll, so a flood on the device never holds up the main loop. A press
// or lift is kept latched until GetTouch has seen it: a report that would
// change the pressed state again before that waits for a later poll, so a
// quick tap or a lift and a new touch queued during a slow frame stay apart
// (unless the pending events fill the buffer).
//
// Main thread only. The static functions serve the one source of screen 0.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "winman/gesttouchsrc.h"

class linuxtouch : public gesttouchsrc {
 public:
  static constexpr uint32_t SCREEN_CNT = 1;
  static constexpr uint32_t MAX_EVENTS_PER_PASS = 64;
  // The platform's struct input_event: 16 bytes on 32-bit ARM, 24 on x86-64.
  static constexpr uint32_t MAX_EVENT_SIZE = 24;

  linuxtouch();
  ~linuxtouch() override;
  linuxtouch(const linuxtouch&) = delete;
  linuxtouch& operator=(const linuxtouch&) = delete;

  bool GetTouch(int32_t& x, int32_t& y) override;
  bool IsOpen() override { return m_iFd >= 0; }

  // A new path takes effect once the open device has been closed.
  void Configure(const widestr& path, int32_t rotation, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
  // Empties the path and reports the touch released; the next poll closes the device.
  void Release();
  void SetSize(int32_t width, int32_t height);
  // Reads the events pending on the device, at most MAX_EVENTS_PER_PASS;
  // returns how many whole events it took.
  uint32_t PollDevice();
  // The pixel position of a raw point.
  void Map(int32_t rawX, int32_t rawY, int32_t& x, int32_t& y) const;

  // The source of screen 0; any other index is an internal error.
  static linuxtouch* GetSource(uint32_t screen);
  static void Open(uint32_t screen, const widestr& path, int32_t rotation, int32_t xmin, int32_t xmax, int32_t ymin,
                   int32_t ymax);
  static void Close(uint32_t screen);
  static void SetScreenSize(uint32_t screen, int32_t width, int32_t height);
  static void Poll();
  static bool Init() { return true; }
  static void Shutdown() {}

 private:
  void Recompute();
  void CloseDevice();

  widestr m_sPath;
  int32_t m_iFd;
  // x = (a X + b Y + c) / 4096, y = (d X + e Y + f) / 4096.
  int64_t m_iA, m_iB, m_iC, m_iD, m_iE, m_iF;
  int32_t m_iRawX, m_iRawY;
  bool m_bPressed;
  int32_t m_iX, m_iY;
  bool m_bLatched;
  int32_t m_iRotation, m_iXMin, m_iXMax, m_iYMin, m_iYMax;
  int32_t m_iWidth, m_iHeight;
  // Whether the latched press changed since GetTouch last looked.
  bool m_bUnread = false;
  enum handled { TAKEN, PUBLISHED, HELD };
  handled Handle(const uint8_t* event, bool full);

  // The bytes of one pass; the first m_uPending hold the events still waiting
  // (held reports, an event that arrived in part).
  uint8_t m_aPending[MAX_EVENTS_PER_PASS * MAX_EVENT_SIZE];
  uint32_t m_uPending;
};
