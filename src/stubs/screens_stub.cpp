// Stand-in for the NTP poll until its screen exists.
#include "pages/ntpstat.h"

namespace ntpstat {
void Init() {}
void Poll() {}
void Close() {}
}  // namespace ntpstat
