// The file-backed framebuffer: when the framebuffer device is a regular file,
// the framebuffer layer serves its requests from here instead of the driver.
// The file holds 1024 x 768 visible pixels of 32 bits, line length 4096, room
// for three buffers back to back, vertical pan step 1. The fixed information
// reports a physical address from PHYS_ADDRESS on (one 16 MiB slot per open
// file); mapping the file makes it reachable by the software 2D engine there,
// so screen fills and blits take the engine path. A pan writes the shown buffer's vertical
// offset as decimal text into "<file>.pan", padded with spaces to a fixed width
// and ended by a newline, rewritten in place.
//
// Thread-safe: the pan thread and the main thread both make requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fbfile {

constexpr uint32_t WIDTH = 1024;
constexpr uint32_t HEIGHT = 768;
constexpr uint32_t LINE_LENGTH = WIDTH * 4;
constexpr uint32_t BUFFERS = 3;
constexpr uint64_t BYTES = uint64_t{LINE_LENGTH} * HEIGHT * BUFFERS;
constexpr uint32_t PHYS_ADDRESS = 0x80000000u;
constexpr uint32_t PHYS_SLOT = 16u << 20;
constexpr uint32_t PHYS_SLOTS = 32;

// Starts serving the requests of fd (a regular file opened read-write);
// false when every physical slot is taken.
bool Attach(int fd, const std::string& path);
void Detach(int fd);
// The framebuffer requests: FBIOGET_FSCREENINFO, FBIOGET_VSCREENINFO,
// FBIOPUT_VSCREENINFO, FBIOPAN_DISPLAY and the local-alpha request. -1 with
// errno set on failure, as ioctl.
int Request(int fd, unsigned long request, void* arg);
// Maps the file shared (grown to `bytes` first) and makes it reachable by the
// engine at its physical address; null on failure.
void* Map(int fd, size_t bytes);
void Unmap(int fd, void* memory, size_t bytes);

// For tests: while closed, a pan request waits inside until the gate opens.
void SetPanGate(bool open);
// Waits until a pan request is waiting at the closed gate.
void WaitPanAtGate();
// Pans carried out on the framebuffer file at path.
uint32_t GetPanCount(const std::string& path);

// The shown buffer's vertical offset recorded for a framebuffer file (0 when
// nothing was recorded).
uint32_t ReadPanOffset(const std::string& path);

}  // namespace fbfile
