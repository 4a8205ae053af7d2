// Stand-in for the screen-saver manager: nothing is scheduled.
#include "ssman.h"

namespace ssman {
void Init() {}
void ApplySettings() {}
void Poll() {}
void Close() {}
}  // namespace ssman
