/*
 * Runs a control tree without a display by giving the refresh module a memory frame buffer, a
 * scripted touch and a root stack as screen 0. Down and Up only set touch state, which takes
 * effect when a later Frame advances the clock and ticks refresh. Drawing goes to the buffer after
 * the displayed one, and Flip then puts that buffer on display. The picture functions read a
 * surface pixel by pixel, to write it as a PNG or compare it with a stored one.
 */
#include "support/ctlharness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/pngbuild.h"
#include "support/pngread.h"
#include "support/sandbox.h"
#include "winman/refresh.h"

namespace testsupport {

memfb::memfb(int32_t w, int32_t h)
    : m_iW(w), m_iH(h), m_vPixels(static_cast<size_t>(w) * static_cast<size_t>(h) * BUFFER_COUNT, 0xFF000000u) {
  SelectDrawBuffer();
  Reset();
}

memfb::~memfb() { DropBuffer(); }

uint32_t* memfb::GetBufferAddress(uint32_t index) const {
  // The index wraps, so callers may pass m_uDisplayed + 1 unreduced: with buffer 2 on display, 3 %
  // 3 selects buffer 0.
  return const_cast<uint32_t*>(m_vPixels.data()) + static_cast<size_t>(index % BUFFER_COUNT) * m_iW * m_iH;
}

void memfb::SelectDrawBuffer() {
  SetBuffer(GetBufferAddress(m_uDisplayed + 1), {0, 0, m_iW, m_iH}, m_iW, 0);
}

// Copies the buffer being drawn over the other two, the displayed one included, at 4 bytes a
// pixel.
void memfb::SyncBuffers() {
  uint32_t draw = (m_uDisplayed + 1) % BUFFER_COUNT;
  size_t bytes = static_cast<size_t>(m_iW) * m_iH * 4;
  for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
    if (i != draw) memcpy(GetBufferAddress(i), GetBufferAddress(draw), bytes);
}

void memfb::Flip() {
  ++m_iFlips;
  m_uDisplayed = (m_uDisplayed + 1) % BUFFER_COUNT;
  SelectDrawBuffer();
}

noticelog::noticelog() { control::SetSendObserver(Observe, this); }

noticelog::~noticelog() { control::SetSendObserver(nullptr, nullptr); }

void noticelog::Observe(void* context, control* target, int32_t mode, control* source, int32_t code, uint32_t a,
                        int32_t b) {
  static_cast<noticelog*>(context)->m_vNotices.push_back({target, source, code, a, b, mode});
}

// A null source matches notices from every source.
std::vector<notice> noticelog::Of(int32_t code, const control* source) const {
  std::vector<notice> out;
  for (const notice& n : m_vNotices)
    if (n.m_iCode == code && (!source || n.m_pSource == source)) out.push_back(n);
  return out;
}

// m_clock is the first member, so fake time is already installed when refresh::Init runs.
ControlHarness::ControlHarness(int32_t w, int32_t h, uint8_t hierarchical)
    : m_fb(w, h), m_root(nullptr, hierarchical, rect{0, 0, w, h}) {
  refresh::Init();
  refresh::SetFrameRate(FRAME_RATE);
  refresh::SetScreen(0, &m_fb, &m_touch);
  refresh::SetRoot(0, &m_root);
  Frame();
}

// Withdraws the pointers to m_root, m_fb and m_touch while those members still exist, since they
// are destroyed after this body.
ControlHarness::~ControlHarness() {
  refresh::SetRoot(0, nullptr);
  refresh::SetCapture(0, nullptr, nullptr);
  refresh::SetScreen(0, nullptr, nullptr);
  refresh::Shutdown();
}

gfxdc& ControlHarness::Shown() {
  // Attached anew on each call because every flip changes the displayed index. The same object is
  // returned each time, so an earlier reference moves to the new buffer too.
  m_dcShown.AttachBuffer(m_fb.GetBufferAddress(m_fb.GetDisplayedIndex()), m_fb.GetWidth(), m_fb.GetHeight(),
                         m_fb.GetWidth());
  m_dcShown.Reset();
  return m_dcShown;
}

void ControlHarness::Frame(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    m_clock.Advance(FRAME_MS);
    refresh::Tick();
  }
}

void ControlHarness::Down(int32_t x, int32_t y) {
  m_touch.m_bDown = true;
  m_touch.m_iX = x;
  m_touch.m_iY = y;
}

void ControlHarness::Up() { m_touch.m_bDown = false; }

void ControlHarness::Tap(int32_t x, int32_t y) {
  Down(x, y);
  Frame();
  Up();
  Frame();
}

void ControlHarness::Hold(int32_t x, int32_t y, uint32_t ms) {
  Down(x, y);
  // Rounds up to whole frames: 25 ms gives (25 + 9) / 10 = 3 frames, and 0 ms gives 0, which the
  // next line raises to 1.
  uint32_t frames = (ms + FRAME_MS - 1) / FRAME_MS;
  Frame(frames ? frames : 1);
  Up();
  Frame();
}

void ControlHarness::Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t steps) {
  Down(x1, y1);
  Frame();
  for (uint32_t i = 1; i <= steps; ++i) {
    // Each point is computed from the start, so rounding doesn't build up and the last step lands
    // exactly on the end: 10 to 25 in 4 steps gives 13, 17, 21, 25. The 64-bit product avoids
    // overflow. With steps 0 the loop is skipped and the drag is a tap at the start.
    Down(x1 + static_cast<int32_t>((int64_t(x2) - x1) * i / steps),
         y1 + static_cast<int32_t>((int64_t(y2) - y1) * i / steps));
    Frame();
  }
  Up();
  Frame();
}

std::string TestDataPath(const std::string& relative) { return SourceDir() + "/tests/" + relative; }

bool WriteSurfacePng(const gfxdc_sw& dc, const rect& r, const std::string& path) {
  if (r.w <= 0 || r.h <= 0) return false;
  std::string png = BuildPng(static_cast<uint32_t>(r.w), static_cast<uint32_t>(r.h), [&](uint32_t x, uint32_t y) {
    return 0xFF000000u | dc.GetPixel(r.x + static_cast<int32_t>(x), r.y + static_cast<int32_t>(y));
  });
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first so the file is closed even after a short write, and its result catches data
  // that failed to flush.
  return fclose(f) == 0 && ok;
}

::testing::AssertionResult MatchesReference(const gfxdc_sw& dc, const rect& r, const std::string& relative,
                                            uint32_t tolerance) {
  std::string refPath = TestDataPath(relative);
  const char* update = getenv("UI_UPDATE_REFERENCES");
  if (update && strcmp(update, "1") == 0) {
    if (!WriteSurfacePng(dc, r, refPath)) return ::testing::AssertionFailure() << "cannot write " << refPath;
    return ::testing::AssertionSuccess() << "wrote " << refPath;
  }
  std::string name = relative;
  for (char& c : name)
    if (c == '/') c = '_';
  // Slashes became underscores, so the picture needs no subfolder: cmnctl/ref/button.png gives
  // cmnctl_ref_button.actual.png.
  std::string actual = name.substr(0, name.rfind('.')) + ".actual.png";
  rgbimage ref;
  if (!ReadPngRgb(refPath, &ref)) {
    WriteSurfacePng(dc, r, actual);
    return ::testing::AssertionFailure() << "no reference " << refPath << " (this run's picture: " << actual << ")";
  }
  // Sizes must agree before the loop below, which uses the reference's dimensions to index both
  // pictures.
  if (ref.width != static_cast<uint32_t>(r.w) || ref.height != static_cast<uint32_t>(r.h)) {
    WriteSurfacePng(dc, r, actual);
    return ::testing::AssertionFailure() << relative << " is " << ref.width << " x " << ref.height << ", the area "
                                         << r.w << " x " << r.h << " (see " << actual << ")";
  }
  uint32_t bad = 0;
  int32_t firstX = -1, firstY = -1;
  uint32_t firstGot = 0, firstWant = 0;
  for (uint32_t y = 0; y < ref.height; ++y) {
    for (uint32_t x = 0; x < ref.width; ++x) {
      uint32_t got = dc.GetPixel(r.x + static_cast<int32_t>(x), r.y + static_cast<int32_t>(y)) & 0xFFFFFFu;
      uint32_t want = ref.At(x, y);
      bool close = true;
      for (int s = 0; s < 24; s += 8) {
        // Channels are compared separately and signed, so with tolerance 1, 0x80 against 0x82
        // gives -2 and the pixel counts as different.
        int32_t d = static_cast<int32_t>((got >> s) & 255) - static_cast<int32_t>((want >> s) & 255);
        if (static_cast<uint32_t>(d < 0 ? -d : d) > tolerance) close = false;
      }
      if (close) continue;
      if (bad++ == 0) {
        firstX = static_cast<int32_t>(x);
        firstY = static_cast<int32_t>(y);
        firstGot = got;
        firstWant = want;
      }
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  WriteSurfacePng(dc, r, actual);
  char first[96];
  snprintf(first, sizeof first, "first at %d, %d: 0x%06X, want 0x%06X", firstX, firstY, firstGot, firstWant);
  return ::testing::AssertionFailure() << relative << ": " << bad << " pixels differ, " << first << " (see " << actual
                                       << ")";
}

}  // namespace testsupport
