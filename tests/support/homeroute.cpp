/*
 * Works through the three choices in order, holding each press until a pixel visibly differs from
 * the picture taken just before it, or 5 s pass.
 */
#include "support/homeroute.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/menuroute.h"

namespace testsupport {

void ChooseBrandFlavorAndWater(HostRun& run) {
  const rect screen = {0, 0, HostRun::kScreenW, HostRun::kScreenH};
  for (const int* at : {kBrand0, kFlavor, kSparkling}) {
    std::vector<uint32_t> before;
    ASSERT_TRUE(run.Screen(&before));
    ASSERT_TRUE(run.Press(at[0], at[1]));
    // Not fatal, so the touch is released even when nothing changed.
    EXPECT_TRUE(
        run.WaitForScreen([&](const std::vector<uint32_t>& px) { return Differing(px, before, screen) > 0; }, 5000));
    ASSERT_TRUE(run.Release());
  }
}

}  // namespace testsupport
