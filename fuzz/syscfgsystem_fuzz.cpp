// system.xml with arbitrary content: loading and every lookup must hold, and
// a PWM range must never invert.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/syscfgsystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string root;
  // The folder and UI_ROOT are set up for the first input only and reused by later ones.
  if (root.empty()) {
    char dir[] = "/tmp/syscfgfuzzXXXXXX";
    root = mkdtemp(dir);
    setenv("UI_ROOT", root.c_str(), 1);
    mkdir((root + "/var").c_str(), 0700);
  }
  // Mode "wb" empties the file first, so a short input keeps no tail of a longer one before it.
  FILE* f = fopen((root + "/var/system.xml").c_str(), "wb");
  fwrite(data, 1, size, f);
  fclose(f);
  syscfgsystem::Load();
  for (const wchar_t* name : {L"backlight", L"red", L"x"}) {
    syscfgsystem::pwminfo p;
    syscfgsystem::GetPwmRange(name, p);
    // Equal ends abort too: the maximum must be strictly above the minimum, even for the unknown
    // name "x".
    if (p.m_uMax <= p.m_uMin) abort();
  }
  syscfgsystem::gpioinfo g;
  syscfgsystem::GetGpioPaths(L"SO1", g);
  syscfgsystem::ToNarrow(syscfgsystem::GetSetting(L"dispctl"));
  // The bound is inclusive on purpose of range: the last pass asks for COMP_COUNT itself, one past
  // the highest valid index.
  for (uint32_t i = 0; i <= syscfgsystem::COMP_COUNT; ++i) {
    syscfgsystem::GetVersion(i);
    syscfgsystem::HasFeature(i, widestr(L"time"));
  }
  syscfgsystem::Unload();
  return 0;
}
