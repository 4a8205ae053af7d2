// Stand-in of the system configuration until its reader lands: no settings,
// every lookup gives its default, no component is configured.
#include "base/syscfgsystem.h"

#include <string>

#include "base/utf8str.h"

namespace syscfgsystem {

// The source is dropped, so nothing set here can change a later lookup.
void SetDatalogSource(datalogsource*) {}
void Load() {}
void Unload() {}
widestr GetSetting(const wchar_t*) { return widestr(); }
void GetGpioPaths(const wchar_t*, gpioinfo& out) { out = gpioinfo(); }
// Fills the range with 0 to 100 instead of zeros, so a caller that divides by the span between the
// limits has a non-zero divisor.
void GetPwmRange(const wchar_t*, pwminfo& out) {
  out.m_sPath = widestr();
  out.m_uMax = 100;
  out.m_uMin = 0;
}
// The text lives in one static buffer and the pointer holds only until the next call. Two calls
// within one printf would both show the text converted last.
const char* ToNarrow(const widestr& text) {
  static std::string buffer;
  buffer = utf8str(text).GetText();
  return buffer.c_str();
}
bool IsPresent(uint32_t) { return false; }
widestr GetName(uint32_t) { return widestr(); }
widestr GetUnid(uint32_t) { return widestr(); }
widestr GetVersion(uint32_t) { return widestr(); }
uint8_t GetMajor(uint32_t) { return 0; }
uint8_t GetMinor(uint32_t) { return 0; }
uint16_t GetBuild(uint32_t) { return 0; }
bool HasFeature(uint32_t, const widestr&) { return false; }
void DevAdd(void*, const wchar_t*, const wchar_t*, const wchar_t*, uint32_t, const sysman::param*) {}
void DevRem(void*, const wchar_t*, const wchar_t*) {}
void OnSystemInfo(void*, uint32_t, uint32_t, const wchar_t*) {}
// The text is ignored, but all three outputs are written, so callers read no uninitialised values.
void ParseVersion(const wchar_t*, uint8_t& major, uint8_t& minor, uint16_t& build) {
  major = 0;
  minor = 0;
  build = 0;
}

}  // namespace syscfgsystem
