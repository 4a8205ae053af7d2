// The NTP status poll. Minimal interface until the consumer screens are built.
#pragma once

namespace ntpstat {
void Init();
void Poll();
void Close();
}  // namespace ntpstat
