#include "support/testimages.h"

#include <string>

#include "arccache.h"
#include "base/widestr.h"
#include "support/capture.h"
#include "support/tgabuild.h"

namespace testsupport {

// The archive cache is left as it is (others may have filled it) and emptied
// at the end, which frees whatever it holds.
TestImages::TestImages(const SandboxRoot& box) : m_box(box) {
  images::Init();
  images::EndDeferredReload();
}

TestImages::~TestImages() {
  images::Shutdown();
  arccache::Shutdown();
}

void TestImages::Reload() {
  StdoutCapture quiet;  // the loader's progress lines
  images::Reload(CATEGORY);
}

gfxdc& TestImages::Put(uint32_t slot, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel) {
  tgaimage t;
  t.depth = 32;
  t.descriptor = 0x28;  // top row first, 8 alpha bits
  t.width = static_cast<uint16_t>(w);
  t.height = static_cast<uint16_t>(h);
  t.pixels.clear();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) t.pixels.push_back(pixel(x, y));
  // A new name each time, so the library sees a new reference and loads it.
  const std::string name = "test" + std::to_string(slot) + "_" + std::to_string(++m_uWrites) + ".tga";
  m_box.WriteFile("/usr/zerbix/custom/" + name, BuildTga(t));
  images::SetNamed(CATEGORY, slot, widestr::FromUtf8(name.c_str()));
  Reload();
  return images::GetImage(CATEGORY, slot);
}

gfxdc& TestImages::Put(uint32_t slot, int32_t w, int32_t h, uint32_t argb) {
  return Put(slot, w, h, [argb](int32_t, int32_t) { return argb; });
}

void TestImages::Remove(uint32_t slot) {
  images::SetNamed(CATEGORY, slot, widestr(L""));
  Reload();
}

}  // namespace testsupport
