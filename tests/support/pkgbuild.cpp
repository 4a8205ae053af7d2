/*
 * Assembles binary fixtures in memory, and packages through pkgfile's writer, which works on a
 * temporary file that is then read back into a string. Host images are made by Put calls at fixed
 * offsets in a zero-filled string, so fields not set stay zero. A failed writer call ends in an
 * exception rather than a partial package.
 */
#include "support/pkgbuild.h"

#include <cstdint>
#include <stdexcept>

#include "pkgfile.h"
#include "support/pngbuild.h"

namespace testsupport {
namespace {

// Stores v little-endian and grows the string when needed: 0x10B with n = 2 becomes the bytes 0B
// 01.
void Put(std::string* s, size_t at, uint64_t v, int n) {
  if (s->size() < at + n) s->resize(at + n, '\0');
  for (int i = 0; i < n; i++) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

std::string Elf(bool wide) {
  // Header, a 100-byte data section, then the section table (null, PROGBITS,
  // NOBITS of 4000 bytes that must not count).
  const size_t header = wide ? 64 : 52, entry = wide ? 64 : 40;
  // In the 32-bit case the data fills 52 to 152, the table starts at 152 and the image ends at 272
  // (152 + 3 * 40).
  const size_t data = header, shoff = header + 100;
  std::string s(shoff + 3 * entry, '\0');
  s[0] = 0x7F, s[1] = 'E', s[2] = 'L', s[3] = 'F';
  s[4] = wide ? 2 : 1;
  s[5] = 1;
  s[6] = 1;
  for (size_t i = data; i < data + 100; i++) s[i] = static_cast<char>(i);
  Put(&s, wide ? 40 : 32, shoff, wide ? 8 : 4);
  Put(&s, wide ? 58 : 46, entry, 2);
  Put(&s, wide ? 60 : 48, 3, 2);
  auto section = [&](int i, uint32_t type, uint64_t off, uint64_t size) {
    size_t at = shoff + i * entry;
    Put(&s, at + 4, type, 4);
    Put(&s, at + (wide ? 24 : 16), off, wide ? 8 : 4);
    Put(&s, at + (wide ? 32 : 20), size, wide ? 8 : 4);
  };
  section(1, 1, data, 100);
  // These bytes exist only in memory: counting them would put the end of the 32-bit image at 4152
  // instead of 272.
  section(2, 8, shoff, 4000);
  return s;
}

}  // namespace

std::string MinimalElf32() { return Elf(false); }
std::string MinimalElf64() { return Elf(true); }

std::string MinimalPe() {
  std::string s(0x440, '\0');
  s[0] = 'M', s[1] = 'Z';
  Put(&s, 60, 64, 4);
  s.replace(64, 4, std::string("PE\0\0", 4));
  Put(&s, 64 + 6, 1, 2);     // one section
  Put(&s, 64 + 20, 224, 2);  // optional header size
  const size_t opt = 64 + 24;
  Put(&s, opt, 0x10B, 2);
  Put(&s, opt + 92, 16, 4);               // data directories
  // Directory entries take 8 bytes each from opt + 96, so the debug entry, index 6, is at 96 + 48
  // = 144. Its address maps to file offset 0x1010 - 0x1000 + 0x200 = 0x210, where the two debug
  // fields below are based.
  Put(&s, opt + 144, 0x1000 + 16, 4);     // debug directory address
  Put(&s, opt + 148, 28, 4);              // one entry
  const size_t sec = opt + 224;
  Put(&s, sec + 8, 0x100, 4);   // virtual size
  Put(&s, sec + 12, 0x1000, 4); // virtual address
  Put(&s, sec + 16, 0x200, 4);  // raw size
  Put(&s, sec + 20, 0x200, 4);  // raw pointer: the section ends at 0x400
  Put(&s, 0x200 + 16 + 16, 0x40, 4);   // debug data size
  Put(&s, 0x200 + 16 + 24, 0x400, 4);  // debug data at 0x400: the image ends at 0x440
  return s;
}

FILE* TempFileWith(const std::string& bytes) {
  FILE* f = tmpfile();
  if (!f) throw std::runtime_error("tmpfile");
  if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw std::runtime_error("write");
  fflush(f);
  rewind(f);
  return f;
}

std::string BuildPackage(const std::vector<std::string>& members, const std::vector<pkgtag>& tags,
                         const std::string& host) {
  FILE* out = tmpfile();
  if (!out) throw std::runtime_error("tmpfile");
  pkgfile::writer* w = pkgfile::CreateWriter(out);
  bool ok = true;
  if (!host.empty()) {
    FILE* src = TempFileWith(host);
    ok = pkgfile::WriteHost(w, src, 0, host.size());
    fclose(src);
  }
  // The writer is told both counts before the first tag or member, so they must match the two
  // loops below.
  ok = ok && pkgfile::Reserve(w, static_cast<uint32_t>(members.size()), static_cast<uint32_t>(tags.size()));
  for (const pkgtag& t : tags) ok = ok && pkgfile::AddTag(w, t.id.data(), t.data.data(), t.data.size());
  for (const std::string& m : members) ok = ok && pkgfile::AddMember(w, m.data(), m.size());
  ok = ok && pkgfile::Finish(w);
  // Reached after a failure too: ok skips the remaining writer calls but not this cleanup.
  pkgfile::DeleteWriter(w);
  if (!ok) throw std::runtime_error("package writer failed");
  std::string result;
  rewind(out);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, out)) > 0) result.append(buf, n);
  fclose(out);
  return result;
}

std::string NoiseBrandPackage(const std::string& id, uint32_t side) {
  uint32_t seed = 2166136261u;
  // The seed is a hash of id, so the same id and side give the same picture in every run.
  for (char c : id) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  const std::string png = BuildPng(side, side, [&](uint32_t, uint32_t) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat in short cycles, so the colour takes the upper 24;
    // alpha stays 0xFF.
    return 0xFF000000u | (seed >> 8);
  });
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<brandlist>\n <version><date>2026-12-01</date></version>\n"
      " <resources><resource idx=\"1\" type=\"image/png\"/></resources>\n <brand><id>" + id + "</id><name>" + id +
      "</name><ratio>5</ratio><gfx><res idx=\"1\"/></gfx><menugfx><res idx=\"1\"/></menugfx>"
      "<textgfx><res idx=\"1\"/></textgfx><outgfx><res idx=\"1\"/></outgfx></brand>\n</brandlist>\n";
  return BuildPackage({doc, png});
}

}  // namespace testsupport
