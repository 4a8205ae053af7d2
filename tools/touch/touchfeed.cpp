/*
 * Turns screen points into raw axis values and writes them to the touch device as input events.
 * Configure loads the calibration into m_Map and the path into m_sDevice, so it comes before Open,
 * and Open before At or Release. At inverts m_Map numerically through ToRaw, builds one report and
 * hands it to Send, which stamps and writes it in one go.
 */
#include "touchfeed.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/uiroot.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"

namespace touchfeed {

namespace {

// Text with no leading number reads as 0, because wcstol then converts nothing.
int32_t Number(xpathcontext* doc, const std::string& expr) {
  widestr text;
  doc->GetString(expr.c_str(), text);
  return static_cast<int32_t>(wcstol(text.GetText(), nullptr, 10));
}

// The raw point that maps closest to (x, y): the inverse of the linear map
// estimated from three points, then refined among its neighbours.
bool ToRaw(const linuxtouch& map, int32_t x, int32_t y, int32_t& rawX, int32_t& rawY) {
  // A wide probe distance keeps rounding in Map's whole-number results small: one pixel of error
  // changes a slope by only 1/65536.
  const int32_t step = 1 << 16;
  int32_t x0, y0, x1, y1, x2, y2;
  map.Map(0, 0, x0, y0);
  map.Map(step, 0, x1, y1);
  map.Map(0, step, x2, y2);
  double a = double(x1 - x0) / step, b = double(x2 - x0) / step;
  double d = double(y1 - y0) / step, e = double(y2 - y0) / step;
  double det = a * e - b * d;
  // With a determinant of zero the map flattens the plane onto a line or a point, and the division
  // below would have no answer.
  if (std::fabs(det) < 1e-12) return false;
  double dx = x - x0, dy = y - y0;
  // Solves the 2x2 system by Cramer's rule. With a = e = 0.5, b = d = 0 and x0 = 0, x = 100 gives
  // gx = 200.
  int64_t gx = std::llround((e * dx - b * dy) / det), gy = std::llround((a * dy - d * dx) / det);
  int64_t best = -1;
  const int32_t reach = 8;
  // Tries 17 x 17 raw points around the estimate through the real map, since its rounding can put
  // the estimate a little off. The first candidate is taken because best starts at -1, so the
  // outputs are set whenever this returns true; on a tie the earlier candidate stays.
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

struct input_event Ev(uint16_t type, uint16_t code, int32_t value) {
  struct input_event e;
  memset(&e, 0, sizeof(e));
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

}  // namespace

bool feed::Configure(xpathcontext* system, std::string* error) {
  const std::string lcd = "/system/fblist/fb[name='MainLCD']/";
  const std::string in = "/system/inputlist/input[name='MainTouch']/";
  int32_t w = Number(system, lcd + "xres"), h = Number(system, lcd + "yres");
  // The size is passed on only when both numbers are positive; otherwise the map keeps the one it
  // had.
  if (w > 0 && h > 0) m_Map.SetSize(w, h);
  auto num = [&](const char* child) { return Number(system, in + child); };
  m_Map.Configure(widestr(), num("rot"), num("xmin"), num("xmax"), num("ymin"), num("ymax"));
  widestr device;
  system->GetString((in + "value").c_str(), device);
  std::string path = utf8str(device).GetText();
  if (path.empty()) {
    *error = "the system configuration names no MainTouch device";
    return false;
  }
  m_sDevice = uiroot::Resolve(path);
  return true;
}

bool feed::Open(std::string* error) {
  Close();
  // With O_NONBLOCK a FIFO without a reader fails at once instead of holding the caller until one
  // appears, and a full one fails the write.
  m_iFd = open(m_sDevice.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (m_iFd < 0) {
    *error = errno == ENXIO ? "no program reads the touch feed " + m_sDevice
                            : "cannot open " + m_sDevice + ": " + strerror(errno);
    return false;
  }
  return true;
}

void feed::Close() {
  if (m_iFd >= 0) close(m_iFd);
  // The -1 makes a repeated Close do nothing, which Open and the destructor rely on.
  m_iFd = -1;
}

bool feed::Send(struct input_event* events, size_t count, std::string* error) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  for (size_t i = 0; i < count; ++i) {
    // The events of a report share one timestamp.
    events[i].input_event_sec = now.tv_sec;
    events[i].input_event_usec = now.tv_usec;
  }
  // One write of a few events: a FIFO takes it whole or not at all.
  size_t n = count * sizeof(struct input_event);
  ssize_t r = write(m_iFd, events, n);
  if (r != static_cast<ssize_t>(n)) {
    *error = "writing " + m_sDevice + ": " + (r < 0 ? strerror(errno) : "short write");
    return false;
  }
  return true;
}

bool feed::At(int32_t x, int32_t y, press state, std::string* error) {
  int32_t rx = 0, ry = 0;
  if (!ToRaw(m_Map, x, y, rx, ry)) {
    *error = "the calibration maps every point to one place";
    return false;
  }
  struct input_event ev[4] = {Ev(EV_ABS, ABS_X, rx), Ev(EV_ABS, ABS_Y, ry), Ev(EV_KEY, BTN_TOUCH, 1),
                              Ev(EV_SYN, SYN_REPORT, 0)};
  if (state == press::KEEP) {
    // Moves the synchronisation over the BTN_TOUCH event, so a KEEP report is just X, Y and
    // SYN_REPORT, three events instead of four.
    ev[2] = ev[3];
    return Send(ev, 3, error);
  }
  return Send(ev, 4, error);
}

bool feed::Release(std::string* error) {
  struct input_event ev[2] = {Ev(EV_KEY, BTN_TOUCH, 0), Ev(EV_SYN, SYN_REPORT, 0)};
  return Send(ev, 2, error);
}

}  // namespace touchfeed
