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
};

// Never destroyed: the screen's static destructor may still close its file.
struct registry {
  std::mutex lock;
  std::condition_variable gateChanged;
  std::map<int, state> files;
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
  v.yres_virtual = HEIGHT;
  v.bits_per_pixel = 32;
  v.transp = {24, 8, 0};
  v.red = {16, 8, 0};
  v.green = {8, 8, 0};
  v.blue = {0, 8, 0};
  return v;
}

// Writes the offset through a temporary file, so a reader never sees half a number.
bool WritePanFile(const std::string& path, uint32_t offset) {
  std::string tmp = path + ".pan.tmp", target = path + ".pan";
  char text[16];
  int n = snprintf(text, sizeof text, "%u\n", offset);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text, static_cast<size_t>(n)) == n;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace

bool Attach(int fd, const std::string& path) {
  std::lock_guard<std::mutex> g(Registry().lock);
  for (uint32_t slot = 0; slot < PHYS_SLOTS; ++slot) {
    uint32_t physical = PHYS_ADDRESS + slot * PHYS_SLOT;
    bool taken = false;
    for (const auto& f : Registry().files) taken = taken || f.second.physical == physical;
    if (taken) continue;
    Registry().files[fd] = {path, InitialVar(), physical};
    return true;
  }
  return false;
}

namespace {
uint32_t PhysicalOf(int fd) {
  std::lock_guard<std::mutex> g(Registry().lock);
  auto it = Registry().files.find(fd);
  return it == Registry().files.end() ? 0 : it->second.physical;
}
}  // namespace

void Detach(int fd) {
  std::lock_guard<std::mutex> g(Registry().lock);
  Registry().files.erase(fd);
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
      s.var.yres_virtual = std::min<uint32_t>(std::max<uint32_t>(v.yres_virtual, HEIGHT), HEIGHT * BUFFERS);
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
      Registry().gateChanged.wait(g, [] { return Registry().gateOpen; });
      Registry().waitingAtGate = false;
      auto again = Registry().files.find(fd);
      if (again == Registry().files.end()) {
        errno = EBADF;
        return -1;
      }
      again->second.var.yoffset = v.yoffset;
      ++Registry().pans[again->second.path];
      if (!WritePanFile(again->second.path, v.yoffset)) return -1;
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
  if (static_cast<uint64_t>(st.st_size) < bytes && ftruncate(fd, static_cast<off_t>(bytes)) != 0) return nullptr;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  gal2dhost::MapWindow(physical, p, bytes);
  return p;
}

void Unmap(int fd, void* memory, size_t bytes) {
  if (uint32_t physical = PhysicalOf(fd)) gal2dhost::UnmapWindow(physical);
  munmap(memory, bytes);
}

void SetPanGate(bool open) {
  std::lock_guard<std::mutex> g(Registry().lock);
  Registry().gateOpen = open;
  Registry().gateChanged.notify_all();
}

void WaitPanAtGate() {
  std::unique_lock<std::mutex> g(Registry().lock);
  Registry().gateChanged.wait(g, [] { return Registry().waitingAtGate; });
}

uint32_t GetPanCount(const std::string& path) {
  std::lock_guard<std::mutex> g(Registry().lock);
  auto it = Registry().pans.find(path);
  return it == Registry().pans.end() ? 0 : it->second;
}

uint32_t ReadPanOffset(const std::string& path) {
  FILE* f = fopen((path + ".pan").c_str(), "r");
  if (!f) return 0;
  unsigned v = 0;
  if (fscanf(f, "%u", &v) != 1) v = 0;
  fclose(f);
  return v;
}

}  // namespace fbfile
