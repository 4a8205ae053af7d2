// The consumer's way on the home page of the running program, for
// end-to-end tests: the panel points of the sample's first brand, of the
// flavor and sparkling water it offers once the settings give them, and of
// the pour button; and the choice of those three.
#pragma once

#include "support/hostrun.h"

namespace testsupport {

constexpr int kBrand0[2] = {501, 146};
constexpr int kFlavor[2] = {227, 146};
constexpr int kSparkling[2] = {227, 622};
constexpr int kPour[2] = {264, 384};

// Brand 0, its flavor and sparkling water, each held until the page answers
// (the screen changes) and released; failures are the test's.
void ChooseBrandFlavorAndWater(HostRun& run);

}  // namespace testsupport
