/*
 * Turns inotify activity in one folder into SDL events. The constructor splits the path and starts
 * Run on its own thread, which filters records by name and calls Post. The destructor signals an
 * eventfd that Run polls beside inotify.
 */
#include "watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <SDL.h>

watch::watch(const std::string& fbPath, uint32_t eventType) : m_uEventType(eventType) {
  size_t slash = fbPath.rfind('/');
  // "/tmp/fb0" gives "/tmp/" and "fb0"; a bare "fb0" gives "." and "fb0".
  m_sFolder = slash == std::string::npos ? "." : fbPath.substr(0, slash + 1);
  m_sFile = slash == std::string::npos ? fbPath : fbPath.substr(slash + 1);
  m_sPan = m_sFile + ".pan";
  m_iStop = eventfd(0, EFD_CLOEXEC);
  // Started last, because Run reads the names and m_iStop.
  m_thread = std::thread(&watch::Run, this);
}

watch::~watch() {
  eventfd_write(m_iStop, 1);
  // Join before closing, since Run still polls this descriptor.
  m_thread.join();
  close(m_iStop);
}

void watch::Post() {
  if (m_bPosted.exchange(true)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = m_uEventType;
  SDL_PushEvent(&e);
}

void watch::Run() {
  const uint32_t mask =
      IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF;
  int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  int wd = -1;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    if (in >= 0 && wd < 0) wd = inotify_add_watch(in, m_sFolder.c_str(), mask);
    struct pollfd fds[2] = {{m_iStop, POLLIN, 0}, {in, POLLIN, 0}};
    // Without a watch, the 1000 ms timeout brings the loop back to inotify_add_watch; with one, it
    // sleeps until a descriptor wakes it.
    if (poll(fds, in >= 0 ? 2 : 1, wd < 0 ? 1000 : -1) < 0) continue;
    if (fds[0].revents) break;
    if (in < 0 || !(fds[1].revents & POLLIN)) continue;
    ssize_t n;
    bool changed = false;
    // Drains the non-blocking queue, so a burst ends in one Post.
    while ((n = read(in, buf, sizeof buf)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        if (e->mask & IN_IGNORED) {
          // The folder went away: watch it again once it is back.
          wd = -1;
          changed = true;
        } else if (e->len && (m_sFile == e->name || m_sPan == e->name)) {
          changed = true;
        }
      }
    }
    if (changed) Post();
  }
  if (in >= 0) close(in);
}
