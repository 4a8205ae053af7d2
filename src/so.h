// Sold-out sensors: which valves and the CO2 supply read sold out, from the
// sensor inputs and the operator's overrides. Targets: -1 is CO2, 0 and up
// are valve indexes. Minimal interface until the module is built.
#pragma once

#include <cstdint>

namespace so {
void Init();
void Poll();
void Update();
uint8_t IsBrandSoldOut(uint32_t slot);
uint8_t IsFlavorSoldOut(uint32_t slot);
uint8_t IsValveSoldOut(uint32_t valve);
uint8_t IsCo2SoldOut();
// Some input that drives the target reads sold out (overrides do not count).
bool IsTargetSoldOut(int32_t target);
// Some input drives the target.
bool IsTargetMapped(int32_t target);
uint8_t GetInput(uint32_t input);
}  // namespace so
