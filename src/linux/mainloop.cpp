/*
 * Paces application ticks to about one per millisecond and feeds the watchdog after each tick.
 * Time left in a pass is spent in select, which serial input or a signal ends early. The signal
 * handler only sets a flag, which the loop tests between steps.
 */
#include "linux/mainloop.h"

#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

#include <syslog.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "base/osutil.h"
#include "linux/app.h"
#include "linux/linuxgfx.h"
#include "linux/linuxserial.h"
#include "secureuser.h"

namespace mainloop {
namespace {

volatile sig_atomic_t vQuit = 0;

int32_t vWatchdogFd = -1;
uint8_t vKeepAlive = 0;
uint32_t vLastKeepAlive = 0;

void WriteChar(char c) {
  ssize_t r;
  do {
    r = write(vWatchdogFd, &c, 1);
  } while (r < 0 && errno == EINTR);
}

}  // namespace

void OnQuitSignal(int) { vQuit = 1; }

bool IsQuitRequested() { return vQuit != 0; }

int32_t ParseWatchdog(const char* text) {
  if (!text || !text[0]) return -1;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // Rejects trailing text as well as overflow: "12x" stops at the x and gives -1.
  if (errno != 0 || *end != 0 || v < 0 || v > INT_MAX || end == text) {
    syslog(LOG_ERR, "E: Invalid watchdog descriptor \"%s\"; running without a watchdog\n", text);
    return -1;
  }
  return static_cast<int32_t>(v);
}

void SetWatchdog(int32_t descriptor) {
  vWatchdogFd = descriptor;
  // With the flag at 0, the first feed at a permitted level counts as a change and writes "k" at
  // once.
  vKeepAlive = 0;
}

void FeedWatchdogLevel(uint32_t level) {
  uint8_t wanted = level <= SECLEVEL_LOCK ? 1 : 0;
  if (vWatchdogFd < 0) return;
  if (wanted != vKeepAlive) {
    vKeepAlive = wanted;
    if (!wanted) {
      WriteChar('V');
      return;
    }
    WriteChar('k');
    vLastKeepAlive = osutil::GetTickMs();
    return;
  }
  // After a "k" at tick 1000, nothing is written at 1099 and the next goes out at 1100.
  if (vKeepAlive && osutil::GetElapsedMs(vLastKeepAlive) > 99) {
    WriteChar('k');
    vLastKeepAlive = osutil::GetTickMs();
  }
}

void FeedWatchdog() { FeedWatchdogLevel(secureuser::GetCurrentLevel()); }

void CloseWatchdog() {
  if (vWatchdogFd >= 0) WriteChar('V');
}

linuxgfx* GetScreen(uint32_t index) { return linuxgfx::GetScreen(index); }

uint32_t Run() {
  while (!vQuit) {
    struct timeval t0, t1;
    osutil::GetWallTime(&t0);
    app::Tick();
    FeedWatchdog();
    osutil::GetWallTime(&t1);
    long sec = t1.tv_sec - t0.tv_sec;
    long usec = t1.tv_usec - t0.tv_usec;
    // Borrows a second: from 5.999800 to 6.000300 gives 1 s and -999500 us, which becomes 0 s and
    // 500 us, leaving 500 us to wait.
    if (usec < 0) {
      usec += 1000000;
      --sec;
    }
    // Asked every pass: a line that hung up is closed (-1) until it is back.
    linuxserial::Poll();
    int fd = linuxserial::GetFd();
    if (sec == 0 && usec < 1000 && !vQuit) {
      fd_set rd;
      FD_ZERO(&rd);
      if (fd >= 0) FD_SET(fd, &rd);
      struct timeval wait = {0, 1000 - usec};
      // Without a serial descriptor the set is empty and select serves as a plain sleep.
      select(fd >= 0 ? fd + 1 : 0, &rd, nullptr, nullptr, &wait);
    }
  }
  return 0;
}

}  // namespace mainloop
