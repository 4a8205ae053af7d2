// Stand-in for the application run until its components exist.
#include "linux/app.h"

namespace app {
uint32_t Run(const char*) { return 0; }
void Tick() {}
}  // namespace app
