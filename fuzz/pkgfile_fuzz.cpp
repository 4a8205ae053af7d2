// Container reader over arbitrary bytes: open, then read every entry.
#include <cstdio>
#include <memory>

#include "pkgfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty buffer is skipped because fmemopen may refuse a size of zero.
  if (size == 0) return 0;
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  if (pkgfile::reader* r = pkgfile::Open(f)) {
    for (uint32_t kind = 0; kind < 3; kind++) {
      uint32_t n = pkgfile::GetCount(r, kind);
      // At most 64 entries of each kind are read, so a container that claims a huge count cannot
      // stall one run.
      for (uint32_t i = 0; i < n && i < 64; i++) {
        std::unique_ptr<char[]> buf;
        uint32_t got;
        pkgfile::ReadEntry(r, kind, i, &buf, &got, 1u << 20);
      }
    }
    uint64_t off;
    uint32_t len;
    pkgfile::FindTag(r, "TAG0", &off, &len);
    pkgfile::CheckHeader(r);
    pkgfile::Close(r);
  }
  // Reached with or without a reader.
  fclose(f);
  return 0;
}
