/*
 * Lends out two surfaces that are created together on the first Acquire and reused from then on.
 * The handle is the surface's index, and each Acquire needs a Release, because a third loan at
 * once fails the assertion.
 */
#include "tempdc.h"

#include "linux/assertion.h"
#include "linux/linuxgfx.h"

namespace {

gfxdc vTempSurfaces[2];
bool vTempCreated = false;
bool vTempInUse[2] = {false, false};

}  // namespace

namespace tempdc {

uint32_t* Acquire(uint32_t* handle) {
  if (!vTempCreated) {
    for (gfxdc& s : vTempSurfaces) s.Create(WIDTH, HEIGHT);
    vTempCreated = true;
  }
  uint32_t index = !vTempInUse[0] ? 0 : 1;
  if (vTempInUse[index]) assertion::Fail("0", "tempdc", __LINE__);
  vTempInUse[index] = true;
  gfxdc& s = vTempSurfaces[index];
  // Undoes the origin and clip left by the previous borrower.
  s.SetOrigin(0, 0);
  rect all{0, 0, WIDTH, HEIGHT};
  s.SetClipRect(all);
  *handle = index;
  return handle;
}

gfxdc* Get(const uint32_t* handle) { return *handle < 2 ? &vTempSurfaces[*handle] : nullptr; }

void Release(const uint32_t* handle) {
  if (*handle < 2) vTempInUse[*handle] = false;
}

}  // namespace tempdc
