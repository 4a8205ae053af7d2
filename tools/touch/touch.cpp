// Touches the screen of a running program: writes input events into the touch
// device that the system configuration names (under UI_ROOT), at screen
// coordinates turned into raw ones through that configuration's calibration.
//
//   touch [--system FILE] press X Y | move X Y | release | tap X Y
//         | drag X1 Y1 X2 Y2 [STEPS]
//
// FILE defaults to /var/system.xml (under UI_ROOT).
#include <fcntl.h>
#include <linux/input.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/uiroot.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "linux/linuxtouch.h"

namespace {

struct feed {
  linuxtouch m_Map;  // the program's own transform, for the inverse
  std::string m_sDevice;
  int m_iFd = -1;
};

int32_t Number(xpathcontext* doc, const char* expr) {
  widestr text;
  doc->GetString(expr, text);
  return static_cast<int32_t>(wcstol(text.GetText(), nullptr, 10));
}

bool LoadFeed(const char* system, feed& f) {
  std::unique_ptr<xpathdoc> doc(xpathdoc::Load(system));
  if (!doc) {
    fprintf(stderr, "touch: cannot read %s\n", uiroot::Resolve(system).c_str());
    return false;
  }
  const char* lcd = "/system/fblist/fb[name='MainLCD']/";
  const char* in = "/system/inputlist/input[name='MainTouch']/";
  int32_t w = Number(doc.get(), (std::string(lcd) + "xres").c_str());
  int32_t h = Number(doc.get(), (std::string(lcd) + "yres").c_str());
  if (w > 0 && h > 0) f.m_Map.SetSize(w, h);
  auto num = [&](const char* child) { return Number(doc.get(), (std::string(in) + child).c_str()); };
  f.m_Map.Configure(widestr(), num("rot"), num("xmin"), num("xmax"), num("ymin"), num("ymax"));
  widestr device;
  doc->GetString((std::string(in) + "value").c_str(), device);
  f.m_sDevice = utf8str(device).GetText();
  if (f.m_sDevice.empty()) {
    fprintf(stderr, "touch: %s names no MainTouch device\n", system);
    return false;
  }
  return true;
}

// The raw point that maps closest to (x, y): the inverse of the linear map
// estimated from three points, then refined among its neighbours.
bool ToRaw(const linuxtouch& map, int32_t x, int32_t y, int32_t& rawX, int32_t& rawY) {
  const int32_t step = 1 << 16;
  int32_t x0, y0, x1, y1, x2, y2;
  map.Map(0, 0, x0, y0);
  map.Map(step, 0, x1, y1);
  map.Map(0, step, x2, y2);
  double a = double(x1 - x0) / step, b = double(x2 - x0) / step;
  double d = double(y1 - y0) / step, e = double(y2 - y0) / step;
  double det = a * e - b * d;
  if (std::fabs(det) < 1e-12) return false;
  double dx = x - x0, dy = y - y0;
  int64_t gx = std::llround((e * dx - b * dy) / det), gy = std::llround((a * dy - d * dx) / det);
  int64_t best = -1;
  const int32_t reach = 8;
  for (int32_t i = -reach; i <= reach; ++i)
    for (int32_t j = -reach; j <= reach; ++j) {
      int32_t cx = static_cast<int32_t>(gx + i), cy = static_cast<int32_t>(gy + j), mx, my;
      map.Map(cx, cy, mx, my);
      int64_t err = std::llabs(int64_t(mx) - x) + std::llabs(int64_t(my) - y);
      if (best < 0 || err < best) {
        best = err;
        rawX = cx;
        rawY = cy;
      }
    }
  return true;
}

bool Send(feed& f, std::vector<struct input_event> events) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  for (struct input_event& e : events) {
    e.input_event_sec = now.tv_sec;
    e.input_event_usec = now.tv_usec;
  }
  size_t n = events.size() * sizeof(struct input_event);
  if (write(f.m_iFd, events.data(), n) != static_cast<ssize_t>(n)) {
    perror("touch: writing the touch feed");
    return false;
  }
  return true;
}

struct input_event Ev(uint16_t type, uint16_t code, int32_t value) {
  struct input_event e;
  memset(&e, 0, sizeof(e));
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

bool At(feed& f, int32_t x, int32_t y, int pressed) {
  int32_t rx = 0, ry = 0;
  if (!ToRaw(f.m_Map, x, y, rx, ry)) {
    fprintf(stderr, "touch: the calibration maps every point to one place\n");
    return false;
  }
  std::vector<struct input_event> ev = {Ev(EV_ABS, ABS_X, rx), Ev(EV_ABS, ABS_Y, ry)};
  if (pressed >= 0) ev.push_back(Ev(EV_KEY, BTN_TOUCH, pressed));
  ev.push_back(Ev(EV_SYN, SYN_REPORT, 0));
  return Send(f, ev);
}

bool Release(feed& f) { return Send(f, {Ev(EV_KEY, BTN_TOUCH, 0), Ev(EV_SYN, SYN_REPORT, 0)}); }

// Long enough for the program to see each report on its own frame.
void Pause() { usleep(50 * 1000); }

int Usage() {
  fprintf(stderr,
          "usage: touch [--system FILE] press X Y | move X Y | release | tap X Y | drag X1 Y1 X2 Y2 [STEPS]\n");
  return 2;
}

bool ArgInt(const char* text, int32_t& out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* system = "/var/system.xml";
  int i = 1;
  if (i + 1 < argc && strcmp(argv[i], "--system") == 0) {
    system = argv[i + 1];
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string cmd = argv[i++];
  std::vector<int32_t> nums;
  for (; i < argc; ++i) {
    int32_t v;
    if (!ArgInt(argv[i], v)) return Usage();
    nums.push_back(v);
  }
  feed f;
  if (!LoadFeed(system, f)) return 1;
  std::string device = uiroot::Resolve(f.m_sDevice);
  f.m_iFd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (f.m_iFd < 0) {
    fprintf(stderr, "touch: cannot open %s: %s\n", device.c_str(), strerror(errno));
    return 1;
  }
  bool ok;
  if ((cmd == "press" || cmd == "move") && nums.size() == 2) {
    ok = At(f, nums[0], nums[1], cmd == "press" ? 1 : -1);
  } else if (cmd == "release" && nums.empty()) {
    ok = Release(f);
  } else if (cmd == "tap" && nums.size() == 2) {
    ok = At(f, nums[0], nums[1], 1);
    Pause();
    ok = ok && Release(f);
  } else if (cmd == "drag" && (nums.size() == 4 || nums.size() == 5)) {
    int32_t steps = nums.size() == 5 && nums[4] > 0 ? nums[4] : 10;
    ok = At(f, nums[0], nums[1], 1);
    for (int32_t s = 1; ok && s <= steps; ++s) {
      Pause();
      ok = At(f, nums[0] + (nums[2] - nums[0]) * s / steps, nums[1] + (nums[3] - nums[1]) * s / steps, -1);
    }
    Pause();
    ok = ok && Release(f);
  } else {
    close(f.m_iFd);
    return Usage();
  }
  close(f.m_iFd);
  return ok ? 0 : 1;
}
