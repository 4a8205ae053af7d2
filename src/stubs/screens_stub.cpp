// Stand-ins for the menu template and the NTP poll until the screens exist.
#include "pages/menutemplate.h"
#include "pages/ntpstat.h"

menutemplate vMenuTemplate;
void menutemplate::Create(menutemplate&, myscrnman*) {}

namespace ntpstat {
void Init() {}
void Poll() {}
void Close() {}
}  // namespace ntpstat
