#include "linux/linuxtouch.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/uiroot.h"
#include "base/utf8str.h"
#include "linux/assertion.h"

namespace {

constexpr int64_t kDivisor = 4096;
constexpr uint16_t kCodeTouch = 330;
constexpr uint16_t kCodeLeft = 272;

static_assert(sizeof(struct input_event) <= linuxtouch::MAX_EVENT_SIZE, "event buffer");

// Truncates toward zero into the 32-bit range.
int32_t Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int64_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int64_t>(v);
}

linuxtouch vTouch0;

}  // namespace

linuxtouch::linuxtouch()
    : m_iFd(-1),
      m_iA(0), m_iB(0), m_iC(0), m_iD(0), m_iE(0), m_iF(0),
      m_iRawX(0), m_iRawY(0),
      m_bPressed(false),
      m_iX(0), m_iY(0),
      m_bLatched(false),
      m_iRotation(0), m_iXMin(0), m_iXMax(0), m_iYMin(0), m_iYMax(0),
      m_iWidth(100), m_iHeight(100),
      m_uPending(0) {}

linuxtouch::~linuxtouch() {
  if (m_iFd >= 0) close(m_iFd);
}

bool linuxtouch::GetTouch(int32_t& x, int32_t& y) {
  x = m_iX;
  y = m_iY;
  m_bUnread = false;
  return m_bLatched;
}

void linuxtouch::Configure(const widestr& path, int32_t rotation, int32_t xmin, int32_t xmax, int32_t ymin,
                           int32_t ymax) {
  m_iRotation = rotation;
  m_iXMin = xmin;
  m_iXMax = xmax;
  m_iYMin = ymin;
  m_iYMax = ymax;
  Recompute();
  m_sPath = path;
}

void linuxtouch::Release() {
  m_sPath = widestr();
  m_bPressed = false;
  m_bLatched = false;
}

void linuxtouch::SetSize(int32_t width, int32_t height) {
  m_iWidth = width;
  m_iHeight = height;
  Recompute();
}

void linuxtouch::Recompute() {
  m_iA = m_iB = m_iC = m_iD = m_iE = m_iF = 0;
  if (m_iWidth <= 0 || m_iHeight <= 0 || m_iXMin == m_iXMax || m_iYMin == m_iYMax) return;
  double r = m_iRotation * M_PI / 180.0;
  double s = std::sin(r) * kDivisor, c = std::cos(r) * kDivisor;
  int64_t w = m_iWidth, h = m_iHeight;
  int64_t dx = static_cast<int64_t>(m_iXMax) - m_iXMin, dy = static_cast<int64_t>(m_iYMax) - m_iYMin;
  int64_t cx = m_iXMin + dx / 2, cy = m_iYMin + dy / 2;
  m_iA = Trunc(c * w / dx);
  m_iB = -Trunc(w * s / dy);
  m_iD = Trunc(s * h / dx);
  m_iE = Trunc(c * h / dy);
  m_iC = (w >> 1) * kDivisor - (cx * m_iA + cy * m_iB);
  m_iF = (h >> 1) * kDivisor - (cy * m_iE + cx * m_iD);
}

void linuxtouch::Map(int32_t rawX, int32_t rawY, int32_t& x, int32_t& y) const {
  x = Clamp32((m_iA * rawX + m_iB * rawY + m_iC) / kDivisor);
  y = Clamp32((m_iD * rawX + m_iE * rawY + m_iF) / kDivisor);
}

void linuxtouch::CloseDevice() {
  if (m_iFd >= 0) close(m_iFd);
  m_iFd = -1;
  m_uPending = 0;
  m_bPressed = false;
  m_bLatched = false;
}

linuxtouch::handled linuxtouch::Handle(const uint8_t* event, bool full) {
  struct input_event ev;
  memcpy(&ev, event, sizeof ev);
  if (ev.type == EV_ABS) {
    if (ev.code == ABS_X) m_iRawX = ev.value;
    else if (ev.code == ABS_Y) m_iRawY = ev.value;
  } else if (ev.type == EV_KEY) {
    if (ev.code == kCodeTouch || ev.code == kCodeLeft) m_bPressed = ev.value != 0;
  } else if (ev.type == EV_SYN) {
    // A second press change before anyone read the first waits for the next
    // poll, so a tap or a lift followed by a new touch within one frame is
    // not merged away. Only a full buffer lets it through.
    if (m_bPressed != m_bLatched && m_bUnread && !full) return HELD;
    if (m_bPressed != m_bLatched) m_bUnread = true;
    Map(m_iRawX, m_iRawY, m_iX, m_iY);
    m_bLatched = m_bPressed;
    return PUBLISHED;
  }
  return TAKEN;
}

uint32_t linuxtouch::PollDevice() {
  if (m_iFd < 0) {
    if (m_sPath.GetLength() == 0) return 0;
    std::string path = uiroot::Resolve(utf8str(m_sPath).GetText());
    m_iFd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_iFd < 0) return 0;
    // A FIFO (the host's touch feed) reports end-of-file whenever no feeder
    // holds it open; holding its write end too keeps it quiet between feeds.
    struct stat st;
    if (fstat(m_iFd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      int rw = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (rw >= 0) {
        close(m_iFd);
        m_iFd = rw;
      }
    }
    m_uPending = 0;
  }
  if (m_sPath.GetLength() == 0) {
    CloseDevice();
    return 0;
  }
  constexpr uint32_t size = sizeof(struct input_event);
  constexpr uint32_t room = MAX_EVENTS_PER_PASS * size;
  // One read a pass, into what is left of the buffer after the events still
  // waiting from the last pass (a part of an event, or reports held back).
  if (m_uPending < room) {
    ssize_t n;
    do {
      n = read(m_iFd, m_aPending + m_uPending, room - m_uPending);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      m_uPending += static_cast<uint32_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      printf("Error reading touchscreen\n");
      fflush(stdout);
      CloseDevice();
      return 0;
    }
  }
  const uint32_t events = m_uPending / size;
  const bool full = m_uPending == room;
  // The events of a held report are handled again from its start next time;
  // only its SYN publishes, so handling them twice changes nothing.
  uint32_t taken = events;
  for (uint32_t i = 0, published = 0; i < events; ++i) {
    handled h = Handle(m_aPending + i * size, full);
    if (h == HELD) {
      taken = published;
      break;
    }
    if (h == PUBLISHED) published = i + 1;
  }
  m_uPending -= taken * size;
  memmove(m_aPending, m_aPending + taken * size, m_uPending);
  return taken;
}

linuxtouch* linuxtouch::GetSource(uint32_t uIdx) {
  UI_ASSERT(uIdx<SCREEN_CNT, "linux/linuxtouch");
  return &vTouch0;
}

void linuxtouch::Open(uint32_t uIdx, const widestr& path, int32_t rotation, int32_t xmin, int32_t xmax, int32_t ymin,
                      int32_t ymax) {
  UI_ASSERT(uIdx<SCREEN_CNT, "linux/linuxtouch");
  vTouch0.Configure(path, rotation, xmin, xmax, ymin, ymax);
}

void linuxtouch::Close(uint32_t uIdx) {
  UI_ASSERT(uIdx<SCREEN_CNT, "linux/linuxtouch");
  vTouch0.Release();
}

void linuxtouch::SetScreenSize(uint32_t uIdx, int32_t width, int32_t height) {
  UI_ASSERT(uIdx<SCREEN_CNT, "linux/linuxtouch");
  vTouch0.SetSize(width, height);
}

void linuxtouch::Poll() { vTouch0.PollDevice(); }
