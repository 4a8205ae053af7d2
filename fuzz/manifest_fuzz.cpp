// The manifest of the program's own package (/usr/zerbix/.manifest) with
// arbitrary content: the system configuration loads and names the program.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/syscfgsystem.h"
#include "support/fuzzroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  fuzzroot::Write(root + "/usr/zerbix/.manifest", data, size);
  syscfgsystem::Load();
  if (syscfgsystem::GetUnid(syscfgsystem::COMP_UI).GetLength() == 0) abort();
  syscfgsystem::GetVersion(syscfgsystem::COMP_UI);
  syscfgsystem::Unload();
  return 0;
}
