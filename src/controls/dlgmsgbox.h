// The program's single message box. Minimal interface until the controls are built.
#pragma once

namespace dlgmsgbox {
void Create();
void Destroy();
}  // namespace dlgmsgbox
