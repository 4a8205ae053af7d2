// The application run: sets every component up in a fixed order, runs the
// main loop and tears everything down in reverse.
#pragma once

#include <cstdint>

namespace app {
// 0 after a clean stop; 1 when the serial port, the configuration or the touch
// source fails to open.
uint32_t Run(const char* serialDevice);
// One pass over all pollers in their fixed order.
void Tick();
}  // namespace app
