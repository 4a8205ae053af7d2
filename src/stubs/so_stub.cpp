// Stand-in for the sold-out queries: no input is wired and nothing is sold
// out (Init and Poll stand in beside the pour's stand-in).
#include "so.h"

namespace so {
void Update() {}
uint8_t IsBrandSoldOut(uint32_t) { return 0; }
uint8_t IsFlavorSoldOut(uint32_t) { return 0; }
uint8_t IsValveSoldOut(uint32_t) { return 0; }
uint8_t IsCo2SoldOut() { return 0; }
bool IsTargetSoldOut(int32_t) { return false; }
bool IsTargetMapped(int32_t) { return false; }
uint8_t GetInput(uint32_t) { return 0; }
}  // namespace so
