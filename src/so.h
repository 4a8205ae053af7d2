// Sold-out sensors. Minimal interface until the sensors are built.
#pragma once

namespace so {
void Init();
void Poll();
}  // namespace so
