/*
 * Returns the program's version numbers and name as compiled-in constants.
 */
#include "linux/version.h"

namespace version {
uint32_t GetMajor() { return 1; }
uint32_t GetMinor() { return 39; }
uint32_t GetBuild() { return 173; }
const char* GetName() { return "???"; }
}  // namespace version
