// Sold-out sensors: ten active-low inputs (GPIO lines SO1..SO10) mapped
// through the operator's assignment in the settings to valves and to the CO2
// supply, with each valve's manager override applied, and folded into the
// brand and flavor slots. Targets: -1 is CO2, 0 and up are valve indexes.
//
// Main thread only. The input levels come from the GPIO worker's sampled
// word (at most 50 ms old); nothing here blocks or makes a system call.
#pragma once

#include <cstdint>

namespace so {

// Clears all state; the first Poll then sees every input that reads sold out
// as a change.
void Init();
// Per tick: reads the ten inputs and runs Update when any of them changed.
void Poll();
// Recomputes valves, CO2, brand and flavor slots from the stored input states
// and the settings, then sends MSG_SOLDOUT to every page.
void Update();

// 1 when sold out; 0 outside the slot or valve range.
uint8_t IsBrandSoldOut(uint32_t slot);
uint8_t IsFlavorSoldOut(uint32_t slot);
uint8_t IsValveSoldOut(uint32_t valve);
uint8_t IsCo2SoldOut();
// Some input that drives the target reads sold out (overrides do not count).
bool IsTargetSoldOut(int32_t target);
// Some input drives the target.
bool IsTargetMapped(int32_t target);
// The input's state (1 reads sold out); an input of 10 or more is fatal.
uint8_t GetInput(uint32_t input);

}  // namespace so
