// TGA decoding over arbitrary bytes, from memory and through the file window.
#include <cstdio>
#include <vector>

#include "tgadecoder.h"

namespace {
std::vector<uint32_t> vPixels;
// Sizes up to 65536 pixels are accepted: 256 by 256 passes, 257 by 256 (65792) is refused. The
// product is taken in 64 bits so that large sides cannot wrap to a small number.
bool Prepare(void*, uint32_t w, uint32_t h, tgapixels* t) {
  if (static_cast<uint64_t>(w) * h > (1u << 16)) return false;
  vPixels.assign(static_cast<size_t>(w) * h, 0);
  *t = {vPixels.data(), static_cast<int32_t>(w), w, h};
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGAMemAccess mem(data, static_cast<uint32_t>(size));
  tgadecoder().Decode(&mem, Prepare, nullptr);
  // The memory decoder has already seen the empty input.
  if (size == 0) return 0;
  if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb")) {
    TGABufferedAccess file;
    file.Open(f);
    tgadecoder().Decode(&file, Prepare, nullptr);
    fclose(f);
  }
  return 0;
}
