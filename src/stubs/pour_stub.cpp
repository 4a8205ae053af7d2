// Stand-ins for the lighting and the buttons.
#include "keystroke.h"
#include "lighting.h"

namespace lighting {
void Init() {}
void Shutdown() {}
void SetState(uint32_t) {}
void Tick() {}
}  // namespace lighting
namespace keystroke {
void Init() {}
void Poll() {}
}  // namespace keystroke
