/*
 * Lets an ordinary file act as a framebuffer device. Attach gives a descriptor its state and a
 * physical address, Request answers the framebuffer ioctls from that state, and Map maps the file
 * and registers the memory with gal2dhost under that address. A pan also writes its offset to a
 * side file, which ReadPanOffset reads. One mutex guards the shared registry. Attach comes before
 * Map and Unmap before Detach, because the address is looked up by descriptor.
 */
#include "fbfile.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "gal2d.h"

namespace fbfile {

namespace {

constexpr unsigned long kSetLocalAlpha = 0xC0104626ul;

struct state {
  std::string path;
  fb_var_screeninfo var;
  uint32_t physical;
  int panFd;  // the pan record, -1 until the first pan
};

// Never destroyed: the screen's static destructor may still close its file.
struct registry {
  std::mutex lock;
  // Signals both ways: a pan arriving at the gate and the gate being opened. Hence notify_all, as
  // the waiters look for different things.
  std::condition_variable gateChanged;
  std::map<int, state> files;
  // Keyed by path, so a count outlives Detach and goes on when the file is attached again.
  std::map<std::string, uint32_t> pans;
  bool gateOpen = true;
  bool waitingAtGate = false;
};

registry& Registry() {
  static registry* r = new registry;
  return *r;
}

fb_var_screeninfo InitialVar() {
  fb_var_screeninfo v;
  memset(&v, 0, sizeof v);
  v.xres = v.xres_virtual = WIDTH;
  v.yres = HEIGHT;
  // Only one screen high at first; a caller has to raise it with FBIOPUT_VSCREENINFO before it can
  // pan to a second buffer.
  v.yres_virtual = HEIGHT;
  v.bits_per_pixel = 32;
  // Each triple is bit offset, length and msb_right, so opaque red is 0xFFFF0000.
  v.transp = {24, 8, 0};
  v.red = {16, 8, 0};
  v.green = {8, 8, 0};
  v.blue = {0, 8, 0};
  return v;
}

// The pan record: the offset as decimal text padded with spaces to a fixed
// width and a newline, rewritten in place with one pwrite at offset 0, so a
// reader always finds a whole number (every record is as long as the last)
// and a flip costs one system call. The file is opened at the first pan.
constexpr int kPanWidth = 10;  // digits of the largest 32-bit offset

bool WritePanFile(state& s, uint32_t offset) {
  if (s.panFd < 0) {
    s.panFd = open((s.path + ".pan").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (s.panFd < 0) return false;
  }
  // Ten digits, the newline and the terminating NUL.
  char text[kPanWidth + 2];
  int n = snprintf(text, sizeof text, "%-*u\n", kPanWidth, offset);
  if (pwrite(s.panFd, text, static_cast<size_t>(n), 0) == n) return true;
  close(s.panFd);  // opened afresh at the next pan
  s.panFd = -1;
  return false;
}

void ClosePanFile(state& s) {
  if (s.panFd >= 0) close(s.panFd);
  s.panFd = -1;
}

}  // namespace

bool Attach(int fd, const std::string& path) {
  std::lock_guard<std::mutex> g(Registry().lock);
  for (uint32_t slot = 0; slot < PHYS_SLOTS; ++slot) {
    uint32_t physical = PHYS_ADDRESS + slot * PHYS_SLOT;
    bool taken = false;
    // The descriptor's own earlier entry counts as taken too, so attaching it again moves it to
    // another slot and fails when none is free.
    for (const auto& f : Registry().files) taken = taken || f.second.physical == physical;
    if (taken) continue;
    auto old = Registry().files.find(fd);
    // The entry is about to be overwritten, which would lose its open pan descriptor.
    if (old != Registry().files.end()) ClosePanFile(old->second);
    Registry().files[fd] = {path, InitialVar(), physical, -1};
    return true;
  }
  return false;
}

namespace {
// Gives 0 for a descriptor that is not attached. It takes the lock itself, so a caller must not
// hold it.
uint32_t PhysicalOf(int fd) {
  std::lock_guard<std::mutex> g(Registry().lock);
  auto it = Registry().files.find(fd);
  return it == Registry().files.end() ? 0 : it->second.physical;
}
}  // namespace

void Detach(int fd) {
  std::lock_guard<std::mutex> g(Registry().lock);
  auto it = Registry().files.find(fd);
  if (it == Registry().files.end()) return;
  ClosePanFile(it->second);
  Registry().files.erase(it);
}

int Request(int fd, unsigned long request, void* arg) {
  std::unique_lock<std::mutex> g(Registry().lock);
  auto it = Registry().files.find(fd);
  if (it == Registry().files.end() || !arg) {
    errno = EBADF;
    return -1;
  }
  state& s = it->second;
  switch (request) {
    case FBIOGET_FSCREENINFO: {
      fb_fix_screeninfo fix;
      memset(&fix, 0, sizeof fix);
      snprintf(fix.id, sizeof fix.id, "filefb");
      fix.smem_start = s.physical;
      fix.smem_len = static_cast<uint32_t>(BYTES);
      fix.type = FB_TYPE_PACKED_PIXELS;
      fix.visual = FB_VISUAL_TRUECOLOR;
      fix.ypanstep = 1;
      fix.line_length = LINE_LENGTH;
      memcpy(arg, &fix, sizeof fix);
      return 0;
    }
    case FBIOGET_VSCREENINFO: memcpy(arg, &s.var, sizeof s.var); return 0;
    case FBIOPUT_VSCREENINFO: {
      // Like a driver: the geometry is fixed, the depth is always 32 bits and
      // the virtual height is limited to the memory there is.
      fb_var_screeninfo v;
      memcpy(&v, arg, sizeof v);
      // Clamped between one screen and BUFFERS screens: a request for 0 becomes HEIGHT.
      s.var.yres_virtual = std::min<uint32_t>(std::max<uint32_t>(v.yres_virtual, HEIGHT), HEIGHT * BUFFERS);
      // An offset that does not fit leaves the old one in place without an error; the caller sees
      // it in the structure copied back.
      if (v.yoffset + HEIGHT <= s.var.yres_virtual) s.var.yoffset = v.yoffset;
      memcpy(arg, &s.var, sizeof s.var);
      return 0;
    }
    case FBIOPAN_DISPLAY: {
      fb_var_screeninfo v;
      memcpy(&v, arg, sizeof v);
      if (v.yoffset + HEIGHT > s.var.yres_virtual || v.xoffset != 0) {
        errno = EINVAL;
        return -1;
      }
      Registry().waitingAtGate = !Registry().gateOpen;
      Registry().gateChanged.notify_all();
      // The wait releases the lock, so the file may be detached meanwhile. The references taken
      // above may then dangle, which is why the entry is looked up again.
      Registry().gateChanged.wait(g, [] { return Registry().gateOpen; });
      Registry().waitingAtGate = false;
      auto again = Registry().files.find(fd);
      if (again == Registry().files.end()) {
        errno = EBADF;
        return -1;
      }
      again->second.var.yoffset = v.yoffset;
      ++Registry().pans[again->second.path];
      if (!WritePanFile(again->second, v.yoffset)) return -1;
      return 0;
    }
    case kSetLocalAlpha: return 0;
    default: errno = ENOTTY; return -1;
  }
}

void* Map(int fd, size_t bytes) {
  uint32_t physical = PhysicalOf(fd);
  struct stat st;
  if (!physical || bytes > PHYS_SLOT || fstat(fd, &st) != 0) return nullptr;
  // The file is grown when too short, since touching mapped pages beyond its end raises SIGBUS.
  if (static_cast<uint64_t>(st.st_size) < bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  gal2dhost::MapWindow(physical, p, bytes);
  return p;
}

void Unmap(int fd, void* memory, size_t bytes) {
  // The window goes first, so gal2dhost does not keep an address whose memory is already unmapped.
  if (uint32_t physical = PhysicalOf(fd)) gal2dhost::UnmapWindow(physical);
  munmap(memory, bytes);
}

void SetPanGate(bool open) {
  std::lock_guard<std::mutex> g(Registry().lock);
  Registry().gateOpen = open;
  Registry().gateChanged.notify_all();
}

// Shut the gate before calling this: the flag is only set by a pan that finds it shut, so with an
// open gate the wait does not end.
void WaitPanAtGate() {
  std::unique_lock<std::mutex> g(Registry().lock);
  Registry().gateChanged.wait(g, [] { return Registry().waitingAtGate; });
}

uint32_t GetPanCount(const std::string& path) {
  std::lock_guard<std::mutex> g(Registry().lock);
  auto it = Registry().pans.find(path);
  return it == Registry().pans.end() ? 0 : it->second;
}

// Reads the side file rather than the registry, so it needs no attached descriptor. A missing or
// unreadable record gives 0, the same as a pan to the top.
uint32_t ReadPanOffset(const std::string& path) {
  FILE* f = fopen((path + ".pan").c_str(), "r");
  if (!f) return 0;
  unsigned v = 0;
  if (fscanf(f, "%u", &v) != 1) v = 0;
  fclose(f);
  return v;
}

}  // namespace fbfile
