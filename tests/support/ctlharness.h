// The control harness: a screen of controls run headless, frame by frame,
// through the program's own refresh, renderer and gesture recogniser.
//
//   testsupport::ControlHarness h;            // 1024 x 768, 100 frames a second
//   mybutton b(..., &h.Root(), ...);          // build the tree under Root()
//   testsupport::noticelog notices;           // every control::SendMessage from now on
//   h.Frame();                                // one frame: 10 ms, gestures, render, flip
//   h.Tap(120, 40);                           // press, one frame down, release
//   EXPECT_EQ(notices.Count(MSG_CLICK), 1);
//   EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, 200, 80}, "cmnctl/ref/button.png"));
//
// - The frame buffer is memory with three buffers shown in turn, as on the
//   board: Shown() is the buffer on display after the last frame, Screen() the
//   one being drawn next. The renderer repaints a change in each buffer in
//   turn; refresh::GetControlSet(0).SetFrameCount(1) makes one buffer enough.
// - The touch screen is a faketouch (support/recorder.h) read by the real
//   gesturemanreal once per frame; the clock is a FakeClock moved by one frame
//   period before each frame, so a hold is a number of frames down.
// - Notices: noticelog records every SendMessage (target, source, code, a, b,
//   mode); the recorder<> controls record what they receive.
// - For the dispenser's own data, add a SampleTower (support/sampletower.h),
//   with secureuser::Load when the security levels are needed; log and trace
//   lines through StderrCapture/StdoutCapture (support/capture.h).
// - Reference images are small PNGs under tests/; MatchesReference compares a
//   part of a surface with one, writes "<name>.actual.png" into the working
//   folder on a mismatch, and with UI_UPDATE_REFERENCES=1 in the environment
//   writes the reference instead (then check the picture and commit it).
//
// One harness at a time: it owns the refresh module's screen 0 while it lives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "linux/linuxgfx.h"
#include "support/fakeclock.h"
#include "support/recorder.h"
#include "winman/control.h"

namespace testsupport {

// A frame buffer in memory: three w x h buffers, flips that complete at once.
class memfb : public gfxfb {
 public:
  static constexpr uint32_t BUFFER_COUNT = 3;

  memfb(int32_t w, int32_t h);
  ~memfb() override;
  memfb(const memfb&) = delete;
  memfb& operator=(const memfb&) = delete;

  void SyncBuffers() override;
  void BeginFrame() override {}
  void Flip() override;
  bool IsFlipDone() override { return true; }

  uint32_t GetDisplayedIndex() const { return m_uDisplayed; }
  uint32_t* GetBufferAddress(uint32_t index) const;
  int GetFlips() const { return m_iFlips; }

 private:
  void SelectDrawBuffer();

  int32_t m_iW;
  int32_t m_iH;
  std::vector<uint32_t> m_vPixels;
  uint32_t m_uDisplayed = 0;
  int m_iFlips = 0;
};

// Every control::SendMessage call while it lives, in order.
class noticelog {
 public:
  noticelog();
  ~noticelog();
  noticelog(const noticelog&) = delete;
  noticelog& operator=(const noticelog&) = delete;

  const std::vector<notice>& All() const { return m_vNotices; }
  // The notices with this code (and, when given, this source).
  std::vector<notice> Of(int32_t code, const control* source = nullptr) const;
  int Count(int32_t code, const control* source = nullptr) const {
    return static_cast<int>(Of(code, source).size());
  }
  void Clear() { m_vNotices.clear(); }

 private:
  static void Observe(void* context, control* target, int32_t mode, control* source, int32_t code, uint32_t a,
                      int32_t b);
  std::vector<notice> m_vNotices;
};

class ControlHarness {
 public:
  static constexpr uint32_t FRAME_RATE = 100;
  static constexpr uint32_t FRAME_MS = 10;

  // Root: a flat stack over the whole screen (hierarchical when asked).
  // Runs one frame, so the recogniser is ready for a press.
  explicit ControlHarness(int32_t w = 1024, int32_t h = 768, uint8_t hierarchical = controlstack::FLAT);
  ~ControlHarness();
  ControlHarness(const ControlHarness&) = delete;
  ControlHarness& operator=(const ControlHarness&) = delete;

  controlstack& Root() { return m_root; }
  FakeClock& Clock() { return m_clock; }
  faketouch& Touch() { return m_touch; }
  memfb& Screen() { return m_fb; }
  // A view of the buffer on display (valid until the harness ends).
  gfxdc& Shown();

  // n frames: each moves the clock by FRAME_MS and runs refresh::Tick.
  void Frame(uint32_t n = 1);
  // The finger goes down at (or moves to) x, y and stays for the next frames.
  void Down(int32_t x, int32_t y);
  void Up();
  // Down, one frame, up, one frame.
  void Tap(int32_t x, int32_t y);
  // Down for ms (whole frames, at least one), up, one frame.
  void Hold(int32_t x, int32_t y, uint32_t ms);
  // Down at the start, moved in steps frames to the end, up, one frame.
  void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t steps);

 private:
  FakeClock m_clock;
  memfb m_fb;
  faketouch m_touch;
  controlstack m_root;
  gfxdc m_dcShown;
};

// The source tree path of a file given relative to tests/.
std::string TestDataPath(const std::string& relative);
// r of the surface as an RGB PNG (alpha dropped); false when it cannot be written.
bool WriteSurfacePng(const gfxdc_sw& dc, const rect& r, const std::string& path);
// r of the surface against the reference PNG tests/<relative>, within
// tolerance per channel. See the header comment for the files it writes.
::testing::AssertionResult MatchesReference(const gfxdc_sw& dc, const rect& r, const std::string& relative,
                                            uint32_t tolerance = 1);

}  // namespace testsupport
