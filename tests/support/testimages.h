// Small images for control and page tests, served by the real image library:
// each is written as a 32-bit TGA (so not turned, alpha kept) and loaded as a
// named background image, category IMGCAT_BACKGROUND, at any slot. The image
// library lives as long as the object.
//
//   testsupport::SandboxRoot box;             // or a SampleTower's Box()
//   testsupport::TestImages images(box);
//   images.Put(3, 40, 40, 0xFF00FF00u);       // images::GetImage(IMGCAT_BACKGROUND, 3)
#pragma once

#include <cstdint>
#include <functional>

#include "images.h"
#include "support/sandbox.h"

class gfxdc;

namespace testsupport {

class TestImages {
 public:
  static constexpr uint32_t CATEGORY = IMGCAT_BACKGROUND;

  explicit TestImages(const SandboxRoot& box);
  ~TestImages();
  TestImages(const TestImages&) = delete;
  TestImages& operator=(const TestImages&) = delete;

  // A w x h image of pixel(x, y) (0xAARRGGBB) in slot, loaded at once (the
  // reload's broadcast goes to the page stub only). Returns the library's surface.
  gfxdc& Put(uint32_t slot, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel);
  gfxdc& Put(uint32_t slot, int32_t w, int32_t h, uint32_t argb);
  // The slot emptied (the library answers with the empty image).
  void Remove(uint32_t slot);

 private:
  void Reload();
  const SandboxRoot& m_box;
  uint32_t m_uWrites = 0;
};

}  // namespace testsupport
