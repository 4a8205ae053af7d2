// Hardware buttons. Minimal interface until the buttons are built.
#pragma once

namespace keystroke {
void Init();
void Poll();
}  // namespace keystroke
