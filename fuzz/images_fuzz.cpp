// Image decoding over arbitrary bytes: PNG, the animated kind and TGA from memory.
#include <initializer_list>

#include "images.h"
#include "linux/linuxgfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static imgloadctx ctx;  // no progress lines; the scratch buffer is reused
  for (uint8_t kind : {IMGTYPE_PNG, IMGTYPE_APNG, IMGTYPE_TGA}) {
    gfxdc dst;
    images::DecodeImage(&dst, reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), kind, &ctx);
  }
  return 0;
}
