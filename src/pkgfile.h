// Package container: a table of members (and, in version 2, tagged entries)
// that stands alone in a file or is appended to an executable image (PE,
// ELF32 or ELF64, little-endian). The reader finds where the host image ends
// and reads entries into memory; the writer produces the same layout.
//
// Layout, little-endian, offsets from the container start C (the end of the
// host image, or 0 for a bare container):
//   C+0 version (1 or 2), C+4 member count N, C+8 N x {offset from C, size};
//   version 2 then has the tag block at T = C + 8 x (N + 1):
//   T+0 magic 0xB14A9278, T+4 tag count K (u16), T+6 block length L (u16),
//   T+8 K x {4-byte tag, u16 data offset from T, u16 size}, tag data within L.
//
// Every bound is checked in 64 bits against the file's size. Nothing here
// logs; failures are null, false or -1. The reader never closes its stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace pkgfile {

enum : uint32_t {
  KIND_HOST = 0,    // the host image: offset 0, size C (only when C is not 0)
  KIND_MEMBER = 1,  // a member
  KIND_TAG = 2,     // a tagged entry
};

constexpr uint32_t TAG_MAGIC = 0xB14A9278u;
constexpr uint32_t MAX_TAGS = 8191;

struct reader;

// Reads the stream (opened "rb") from its start. Null when the stream is null
// or holds no valid container.
reader* Open(FILE* stream);
// Deletes the reader; the stream stays open.
void Close(reader* r);

// Where the host image of the file ends (0 when the file does not start with
// a PE or a little-endian ELF image, or that image cannot be read).
uint64_t FindContainerStart(FILE* stream);
uint64_t GetContainerStart(const reader* r);
uint32_t GetVersion(const reader* r);

// Members (kind 1), tags (kind 2), 1 or 0 for the host image (kind 0).
uint32_t GetCount(const reader* r, uint32_t kind);
// Absolute file offset and size of an entry; false when it does not exist or
// its table entry cannot be read.
bool GetEntry(const reader* r, uint32_t kind, uint32_t index, uint64_t* offset, uint32_t* size);
// Reads an entry into a new array; false (and no array) when the entry does
// not exist, is larger than maxSize (checked before allocating) or cannot be
// read. A zero-sized entry gives a one-byte array and size 0.
bool ReadEntry(const reader* r, uint32_t kind, uint32_t index, std::unique_ptr<char[]>* out,
               uint32_t* size, uint32_t maxSize);
// Index of the first tag with these four bytes, or -1.
int32_t FindTag(const reader* r, const char tag[4], uint64_t* offset, uint32_t* size);
bool GetTagId(const reader* r, uint32_t index, char tag[4]);
// Repeats the checks of Open at the stored container start.
bool CheckHeader(const reader* r);

// Writing. The steps, in this order:
//   CreateWriter; optionally WriteHost; Reserve (fixes the member and tag
//   capacities); AddTag / AddTagFromFile (only before the first member);
//   AddMember / AddMemberFromFile; Finish; DeleteWriter.
// The output stream must be seekable (opened "wb" or "w+b"); the writer does
// not close it. A writer with tag capacity 0 writes version 1, else version 2.
// Members not added by Finish become empty members.
struct writer;

writer* CreateWriter(FILE* out);
void DeleteWriter(writer* w);
bool WriteHost(writer* w, FILE* src, uint64_t srcOffset, uint64_t size);
// Capacities: members at most 0x1FFFFFFE, tags at most 8190 (the tag table
// and its header must fit the 16-bit block length).
bool Reserve(writer* w, uint32_t memberCapacity, uint32_t tagCapacity);
bool AddTag(writer* w, const char tag[4], const void* data, uint32_t size);
bool AddTagFromFile(writer* w, const char tag[4], FILE* src, uint64_t srcOffset, uint32_t size);
bool AddMember(writer* w, const void* data, uint32_t size);
bool AddMemberFromFile(writer* w, FILE* src, uint64_t srcOffset, uint32_t size);
bool Finish(writer* w);

}  // namespace pkgfile
