// Stand-in of the image library until the drawing surfaces exist: references
// and reloads are accepted and do nothing.
#include "images.h"

namespace images {
void Init() {}
void EndDeferredReload() {}
void Shutdown() {}
void Poll() {}
bool CreateSets(uint32_t) { return true; }
void SetRef(uint32_t, uint32_t, uint32_t, uint8_t, const widestr&, uint16_t, uint8_t) {}
void SetFile(uint32_t, uint32_t, uint32_t, const widestr&) {}
void SetNamed(uint32_t, uint32_t, const widestr&) {}
void SetNamedRef(uint32_t, uint32_t, uint8_t, const widestr&, uint16_t, uint8_t) {}
void Acquire(uint32_t, uint32_t) {}
void Release(uint32_t, uint32_t) {}
void ReleaseAll(uint32_t) {}
void ResetSets(uint32_t) {}
void Reload(uint32_t) {}
}  // namespace images
