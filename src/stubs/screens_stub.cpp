// Stand-ins for the menu template, the message box and the NTP poll until
// the controls and screens exist.
#include "controls/dlgmsgbox.h"
#include "pages/menutemplate.h"
#include "pages/ntpstat.h"

menutemplate vMenuTemplate;
void menutemplate::Create(menutemplate&, myscrnman*) {}

namespace dlgmsgbox {
void Create() {}
void Destroy() {}
}  // namespace dlgmsgbox

namespace ntpstat {
void Init() {}
void Poll() {}
void Close() {}
}  // namespace ntpstat
