// Stand-ins for the pour, the lighting and the buttons.
#include "keystroke.h"
#include "lighting.h"
#include "pour.h"

namespace pour {
void Reset() {}
void Poll() {}
}  // namespace pour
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
