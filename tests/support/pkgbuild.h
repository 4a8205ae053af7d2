// Package fixtures: containers written through the program's own writer, and
// minimal host images (ELF32, ELF64, PE) to append them to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct pkgtag {
  std::string id;  // four bytes
  std::string data;
};

// host, then a container holding the members (and the tags, version 2 when
// there are any) written by pkgfile's writer.
std::string BuildPackage(const std::vector<std::string>& members, const std::vector<pkgtag>& tags = {},
                         const std::string& host = std::string());

// A brand package (list date 2026-12-01) of one brand with that id and name
// whose four pictures are one side x side picture of noise, so that the PNG
// barely compresses (about 400 KB for side 320).
std::string NoiseBrandPackage(const std::string& id, uint32_t side = 320);

// Host images whose end lies beyond every header: a little-endian ELF32 and
// ELF64 with a data section, a section without file bytes and the section
// table at the end, and a PE32 whose debug data lies past its last section.
std::string MinimalElf32();
std::string MinimalElf64();
std::string MinimalPe();

// An anonymous temporary file holding bytes, positioned at its start.
FILE* TempFileWith(const std::string& bytes);

}  // namespace testsupport
