#include "linux/pwm.h"

#include <fcntl.h>
#include <syslog.h>

#include <charconv>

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
  sysfsfile::attrfile m_File;
};

channel vChannels[PWMCOUNT];

// Duty = minimum + (maximum - minimum) x part / whole, in 64 bits.
// A duty the file already holds is not written again.
void WriteDuty(channel& c, uint64_t part, uint64_t whole) {
  if (!c.m_File.IsOpen()) return;
  uint64_t duty = c.m_Info.m_uMin + (uint64_t(c.m_Info.m_uMax) - c.m_Info.m_uMin) * part / whole;
  // Formatted on every tick of the ribbon animation, so without printf.
  char text[24];
  char* end = std::to_chars(text, text + sizeof(text), duty).ptr;
  c.m_File.Write(text, static_cast<size_t>(end - text));
}

}  // namespace

void Init() {
  for (uint32_t i = 0; i < PWMCOUNT; ++i) {
    channel& c = vChannels[i];
    syscfgsystem::GetPwmRange(kNames[i], c.m_Info);
    if (c.m_Info.m_sPath.GetLength() == 0) continue;
    if (!c.m_File.Open(uiroot::Resolve(utf8str(c.m_Info.m_sPath).GetText()), O_WRONLY))
      syslog(LOG_ERR, "Error opening PWM chan %u\n", i);
  }
}

void Shutdown() {
  for (channel& c : vChannels) c.m_File.Close();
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
