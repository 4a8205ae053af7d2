// The program version, 1.39.173.
#pragma once

#include <cstdint>

namespace version {
uint32_t GetMajor();
uint32_t GetMinor();
uint32_t GetBuild();
const char* GetName();  // the fixed text "???"
}  // namespace version
