// The directory document of a resource archive (its member 0) with arbitrary
// content, asked for the entries the program looks up; a found entry has a
// member index that fits 16 bits.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "images.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const wchar_t* key : {L"/a.png", L"fonts/x.tga", L"'\"]", L""}) {
    uint32_t index = 0;
    uint8_t kind = 0;
    bool known = false;
    if (images::FindInDirectory(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), key, &index, &kind,
                                &known) &&
        index > 0xFFFF)
      abort();
  }
  return 0;
}
