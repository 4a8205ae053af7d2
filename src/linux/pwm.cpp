#include "linux/pwm.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>

#include "base/syscfgsystem.h"
#include "base/uiroot.h"
#include "base/utf8str.h"
#include "linux/assertion.h"
#include "linux/sysfsfile.h"

namespace pwm {
namespace {

const wchar_t* const kNames[PWMCOUNT] = {L"backlight", L"nozzle", L"ribbon",        L"red",
                                         L"green",     L"blue",   L"auxtsbacklight"};

struct channel {
  syscfgsystem::pwminfo m_Info{widestr(), 100, 0};
  int m_iFd = -1;
};

channel vChannels[PWMCOUNT];

// Duty = minimum + (maximum - minimum) x part / whole, in 64 bits.
void WriteDuty(const channel& c, uint64_t part, uint64_t whole) {
  if (c.m_iFd < 0) return;
  uint64_t duty = c.m_Info.m_uMin + (uint64_t(c.m_Info.m_uMax) - c.m_Info.m_uMin) * part / whole;
  char text[24];
  int n = snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(duty));
  sysfsfile::Write(c.m_iFd, text, static_cast<size_t>(n));
}

}  // namespace

void Init() {
  for (uint32_t i = 0; i < PWMCOUNT; ++i) {
    channel& c = vChannels[i];
    syscfgsystem::GetPwmRange(kNames[i], c.m_Info);
    if (c.m_Info.m_sPath.GetLength() == 0) continue;
    c.m_iFd = open(uiroot::Resolve(utf8str(c.m_Info.m_sPath).GetText()).c_str(), O_WRONLY | O_CLOEXEC);
    if (c.m_iFd < 0) syslog(LOG_ERR, "Error opening PWM chan %u\n", i);
  }
}

void Shutdown() {
  for (channel& c : vChannels) {
    if (c.m_iFd >= 0) close(c.m_iFd);
    c.m_iFd = -1;
  }
}

void SetPercent(uint32_t iIdx, uint32_t nPercent) {
  UI_ASSERT(iIdx<PWMCOUNT, "linux/pwm");
  WriteDuty(vChannels[iIdx], nPercent > 100 ? 100 : nPercent, 100);
}

void SetLevel(uint32_t iIdx, uint8_t level) {
  UI_ASSERT(iIdx<PWMCOUNT, "linux/pwm");
  WriteDuty(vChannels[iIdx], level, 255);
}

}  // namespace pwm
