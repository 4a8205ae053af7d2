// The application run: sets every component up in a fixed order, runs the
// main loop and tears everything down in reverse (also when a later step
// fails or an exception passes through).
#pragma once

#include <cstdint>

namespace app {
// 0 after a clean stop; 1 when the serial port, the configuration or the touch
// source fails to open.
uint32_t Run(const char* serialDevice);
// One pass over all pollers in their fixed order.
void Tick();

// Tests: called with each set-up step (setup true) and tear-down (false) by
// name; returning false from a set-up that can fail makes it fail.
using stephook = bool (*)(const char* step, bool setup);
void SetStepHook(stephook hook);
}  // namespace app
