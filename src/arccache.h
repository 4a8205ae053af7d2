// Archive cache: up to six package files kept open with their readers, shared
// by the main thread and the image-load thread under one mutex that is only
// ever try-locked. An access that finds the cache busy opens the file
// privately for that one access instead of waiting, so no caller ever blocks.
//
// A cached file is checked against the file on disk (device, inode, size and
// modification time) at every hit and reopened when it was replaced.
// Paths are the program's (taken under the root, regfile::HostPath); only
// regular files open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace arccache {

constexpr uint32_t SLOT_COUNT = 6;
constexpr uint32_t MAX_MEMBER_SIZE = 0x300000;  // 3 MiB per read

// Set-up and tear-down (main thread, while no image job runs).
void Init();
void Shutdown();

// Member index of the package at path, into a new array of at most 3 MiB.
bool ReadMember(const char* path, uint32_t member, std::unique_ptr<char[]>* out, uint32_t* size);
// The package's member count; false when it cannot be opened.
bool GetMemberCount(const char* path, uint32_t* count);
// True when the package opens and has a member 0.
bool HasFirstMember(const char* path);
// The size of member index; false when the package or the member is missing.
bool GetMemberSize(const char* path, uint32_t member, uint32_t* size);
// True when member 0 parses as an XML document (a refused one is logged).
bool CheckDirectory(const char* path);

// Inspection for tests: the path held by a slot ("" when empty), and how many
// times a package file has been opened (cached or private) since Init.
std::string GetSlotPath(uint32_t slot);
uint32_t GetOpenCount();
// Holds the cache as an access does (false when it is busy); tests use this to
// stand for another thread's access.
bool TryHold();
void Unhold();

}  // namespace arccache
