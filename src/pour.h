// Pour control and accounting. Minimal interface until the pour is built.
#pragma once

namespace pour {
void Reset();
void Poll();
}  // namespace pour
