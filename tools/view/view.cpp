// uiview: a window on the screen of the program running on this host. It
// shows the buffer that the file-backed framebuffer shows, upright as the page
// stands on the tower (or as it lies, with --raw), turns the mouse into
// touches on the touch feed through the same turn and its keys into sold-out
// sensors, hardware buttons and the USB stick (see Usage). It ends on Q or
// when the window closes; the program goes on running.
#include <signal.h>
#include <unistd.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/uiroot.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "board.h"
#include "fbfile.h"
#include "fbmap.h"
#include "fbshot.h"
#include "touchfeed.h"
#include "upright.h"
#include "watch.h"

namespace {

constexpr uint64_t kFrameMs = 10;    // at most 100 pictures a second
constexpr uint64_t kRetryMs = 1000;  // missing files and the touch feed are tried again this often
constexpr int kWidth = static_cast<int>(fbfile::WIDTH), kHeight = static_cast<int>(fbfile::HEIGHT);
constexpr size_t kFrameWords = size_t{fbfile::LINE_LENGTH} / 4 * fbfile::HEIGHT;
const char* const kKeys = "S screenshot, 1..0 toggle sold-out SO1..SO10, F1..F4 hold Button1..4, U USB stick, Q quit";

const char* const kUsage =
    "usage: uiview [--system FILE] [--scale S] [--raw] [--dump PNG] [FB]\n"
    "Shows the screen of the program running under UI_ROOT: the buffer that the\n"
    "file-backed framebuffer FB shows (default: the \"fb\" setting of FILE, which\n"
    "defaults to /var/system.xml under UI_ROOT), turned upright as the page\n"
    "stands on the tower. The left mouse button touches the screen through the\n"
    "touch feed of FILE, at the point of the panel that the window shows there.\n"
    "  --scale S   window size as a factor of the screen's, 0.5 to 2 (default 1)\n"
    "  --raw       show the framebuffer as it lies on the panel (turned a quarter)\n"
    "  --dump PNG  after every picture, write the window's contents to PNG\n"
    "Keys: S writes the screen as shown to uiview-<time>.png in the UI_ROOT\n"
    "folder (the current one without UI_ROOT); 1 to 9 and 0 toggle the\n"
    "sold-out lines SO1 to SO10; F1 to F4 press Button1 to Button4 while held;\n"
    "U plugs the USB stick in or pulls it out; Q closes the viewer.\n";

struct options {
  std::string system = "/var/system.xml";
  std::string fb;
  double scale = 1;
  bool raw = false;
  std::string dump;
};

bool ParseArgs(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--system" && more) {
      o.system = argv[++i];
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--dump" && more) {
      o.dump = argv[++i];
    } else if (a == "--scale" && more) {
      char* end = nullptr;
      o.scale = strtod(argv[++i], &end);
      if (*end || !(o.scale >= 0.5 && o.scale <= 2)) return false;
    } else if (a.empty() || a[0] == '-' || !o.fb.empty()) {
      return false;
    } else {
      o.fb = a;
    }
  }
  return true;
}

class viewer {
 public:
  viewer(const options& o, const std::string& fb)
      : m_opt(o),
        m_sFb(fb),
        m_turn(o.raw ? upright::For(0, kWidth, kHeight) : upright::Program()),
        m_map(fb),
        m_frame(kFrameWords),
        m_page(o.raw ? 0 : size_t(m_turn.width) * size_t(m_turn.height)) {}
  ~viewer();
  bool Open(xpathcontext* system);
  int Run();

 private:
  bool Handle(const SDL_Event& e);
  void Key(const SDL_KeyboardEvent& k);
  void Tick(uint64_t now);
  void Paint(uint64_t now);
  void Dump();
  void Screenshot();
  void Say(const std::string& line) {
    printf("uiview: %s\n", line.c_str());
    fflush(stdout);
  }
  // Reports a problem once, when it starts, and its end once.
  void Problem(std::string& current, const std::string& problem, const std::string& fixed);
  // Touches: a point in window coordinates, or the release.
  void TouchAt(int32_t wx, int32_t wy, touchfeed::feed::press state);
  void TouchRelease();
  void TouchFailed(const std::string& error);
  void UpdateTitle(uint64_t now);

  options m_opt;
  std::string m_sFb;
  upright::turn m_turn;  // from the window's picture to the panel's
  touchfeed::feed m_feed;
  board::lines m_board;
  SDL_Window* m_pWindow = nullptr;
  fbmap m_map;
  std::vector<uint32_t> m_frame;    // the shown buffer, as the file holds it
  std::vector<uint32_t> m_page;     // the picture shown, turned by m_turn (none when raw)
  SDL_Surface* m_pFrame = nullptr;  // over m_page, or m_frame when raw
  std::unique_ptr<watch> m_pWatch;
  uint32_t m_uChanged = 0;  // the watcher's event type
  bool m_bDirty = true;
  bool m_bShowing = false;  // the last picture came from the file
  bool m_bExposed = true;   // the window must be painted again, changed or not
  bool m_bTouching = false;
  bool m_bMoved = false;
  int32_t m_iMoveX = 0, m_iMoveY = 0;
  bool m_abButton[board::BUTTONS] = {};
  uint64_t m_uLastPaint = 0, m_uFpsSince = 0;
  uint32_t m_uFrames = 0;
  std::string m_sTitle;
  // What stands in the way of the picture and of touching; the first success is reported too.
  std::string m_sFbProblem = "starting", m_sFeedProblem = "starting";
};

bool viewer::Open(xpathcontext* system) {
  std::string error;
  if (!m_feed.Configure(system, &error)) {
    fprintf(stderr, "uiview: %s\n", error.c_str());
    return false;
  }
  m_board.Configure(system);
  // Every press is a touch, also the one that gives the window the focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "uiview: no display: %s\n", SDL_GetError());
    return false;
  }
  int w = static_cast<int>(std::lround(m_turn.width * m_opt.scale)),
      h = static_cast<int>(std::lround(m_turn.height * m_opt.scale));
  m_pWindow = SDL_CreateWindow("uiview", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
  // X11 shows the window's surface through shared memory; SDL would go
  // through OpenGL by default, which without a GPU costs far more.
  if (strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The file's bytes B, G, R, A are the words 0xAARRGGBB of this layout, alpha unused.
  m_pFrame = m_opt.raw ? SDL_CreateRGBSurfaceWithFormatFrom(m_frame.data(), kWidth, kHeight, 32,
                                                            static_cast<int>(fbfile::LINE_LENGTH), SDL_PIXELFORMAT_RGB888)
                       : SDL_CreateRGBSurfaceWithFormatFrom(m_page.data(), m_turn.width, m_turn.height, 32,
                                                            m_turn.width * 4, SDL_PIXELFORMAT_RGB888);
  m_uChanged = SDL_RegisterEvents(1);
  if (!m_pWindow || !m_pFrame || m_uChanged == static_cast<uint32_t>(-1)) {
    fprintf(stderr, "uiview: cannot open the window: %s\n", SDL_GetError());
    return false;
  }
  SDL_SetSurfaceBlendMode(m_pFrame, SDL_BLENDMODE_NONE);
  m_pWatch.reset(new watch(m_sFb, m_uChanged));
  // The window's X id, for tools that drive it (xdotool).
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(m_pWindow, &wm) && wm.subsystem == SDL_SYSWM_X11)
    Say("X window " + std::to_string(wm.info.x11.window));
  Say(std::string("keys: ") + kKeys);
  return true;
}

viewer::~viewer() {
  // Nothing stays pressed on the program's side when the viewer goes.
  if (m_bTouching) TouchRelease();
  for (int n = 0; n < board::BUTTONS; ++n)
    if (m_abButton[n]) m_board.SetButton(n, false);
  m_pWatch.reset();
  // The window and the display connections go with the process. SDL's X11
  // backend may have sent its wake-up message to the window on a second
  // connection while the last events came in; destroying the window first
  // can make the server refuse that message, and the refusal, read when
  // SDL_Quit closes the connection, ends the process with status 1.
  if (m_pFrame) SDL_FreeSurface(m_pFrame);
}

int viewer::Run() {
  uint64_t nextTick = SDL_GetTicks64();
  for (;;) {
    uint64_t now = SDL_GetTicks64();
    uint64_t due = m_bDirty ? m_uLastPaint + kFrameMs : nextTick;
    if (m_bDirty && due > nextTick) due = nextTick;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, due > now ? static_cast<int>(due - now) : 0)) {
      do {
        if (!Handle(e)) return 0;
      } while (SDL_PollEvent(&e));
    }
    // Mouse motion collapses into one report per pass.
    if (m_bMoved) TouchAt(m_iMoveX, m_iMoveY, touchfeed::feed::press::KEEP);
    now = SDL_GetTicks64();
    if (m_bDirty && now >= m_uLastPaint + kFrameMs) Paint(now);
    if (now >= nextTick) {
      Tick(now);
      nextTick = now + kRetryMs;
    }
  }
}

bool viewer::Handle(const SDL_Event& e) {
  if (e.type == m_uChanged) {
    m_pWatch->Taken();
    m_bDirty = true;
    return true;
  }
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_q) return false;
      Key(e.key);
      break;
    case SDL_KEYUP:
      Key(e.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) TouchAt(e.button.x, e.button.y, touchfeed::feed::press::DOWN);
      break;
    case SDL_MOUSEMOTION:
      if (m_bTouching) {
        m_bMoved = true;
        m_iMoveX = e.motion.x;
        m_iMoveY = e.motion.y;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && m_bTouching) {
        if (m_bMoved) TouchAt(m_iMoveX, m_iMoveY, touchfeed::feed::press::KEEP);
        TouchRelease();
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) m_bDirty = m_bExposed = true;
      // A button held when the window loses the keyboard would never see its key go up.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        for (int n = 0; n < board::BUTTONS; ++n)
          if (m_abButton[n]) Say(m_board.SetButton(n, m_abButton[n] = false));
      break;
    default:
      break;
  }
  return true;
}

void viewer::Key(const SDL_KeyboardEvent& k) {
  SDL_Keycode sym = k.keysym.sym;
  bool down = k.type == SDL_KEYDOWN;
  if (sym >= SDLK_F1 && sym < SDLK_F1 + board::BUTTONS) {
    int n = sym - SDLK_F1;
    if (m_abButton[n] != down) Say(m_board.SetButton(n, m_abButton[n] = down));
    return;
  }
  if (!down || k.repeat) return;
  if (sym >= SDLK_1 && sym <= SDLK_9) {
    Say(m_board.ToggleSoldOut(sym - SDLK_1));
  } else if (sym == SDLK_0) {
    Say(m_board.ToggleSoldOut(9));
  } else if (sym == SDLK_u) {
    Say(m_board.ToggleUsbStick());
  } else if (sym == SDLK_s) {
    Screenshot();
  }
}

void viewer::Tick(uint64_t now) {
  if (!m_feed.IsOpen()) {
    std::string error;
    Problem(m_sFeedProblem, m_feed.Open(&error) ? "" : error, "touching through " + m_feed.GetDevice());
  }
  // Drawing into the shown buffer moves no pan record: look at it now and
  // then (Paint shows nothing new when nothing changed).
  m_bDirty = true;
  UpdateTitle(now);
}

void viewer::Paint(uint64_t now) {
  m_bDirty = false;
  m_uLastPaint = now;
  std::string error;
  fbmap::result r = m_map.Update(reinterpret_cast<uint8_t*>(m_frame.data()), &error);
  Problem(m_sFbProblem, error, "showing " + m_sFb);
  // Pans to a buffer that holds the same picture show nothing new.
  if (r == fbmap::result::SAME && m_bShowing && !m_bExposed) return;
  m_bShowing = r != fbmap::result::FAILED;
  m_bExposed = false;
  if (m_bShowing && !m_opt.raw) upright::Apply(m_turn, m_frame.data(), fbfile::LINE_LENGTH / 4, m_page.data());
  SDL_Surface* window = SDL_GetWindowSurface(m_pWindow);
  if (!window) return;
  if (!m_bShowing) {
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0x80, 0x80, 0x80));
  } else if (window->w == m_turn.width && window->h == m_turn.height) {
    SDL_BlitSurface(m_pFrame, nullptr, window, nullptr);
  } else {
    SDL_BlitScaled(m_pFrame, nullptr, window, nullptr);
  }
  SDL_UpdateWindowSurface(m_pWindow);
  ++m_uFrames;
  if (!m_opt.dump.empty()) Dump();
}

// The window's contents read back from its surface, through a temporary file
// so that a reader never sees half a picture.
void viewer::Dump() {
  SDL_Surface* window = SDL_GetWindowSurface(m_pWindow);
  SDL_Surface* rgb = window ? SDL_ConvertSurfaceFormat(window, SDL_PIXELFORMAT_RGB888, 0) : nullptr;
  std::string tmp = m_opt.dump + ".tmp", error;
  bool ok = rgb && fbshot::WritePng(static_cast<const uint32_t*>(rgb->pixels), static_cast<uint32_t>(rgb->w),
                                    static_cast<uint32_t>(rgb->h), static_cast<size_t>(rgb->pitch) / 4, tmp, &error) &&
            rename(tmp.c_str(), m_opt.dump.c_str()) == 0;
  if (!ok) fprintf(stderr, "uiview: cannot dump the window to %s %s\n", m_opt.dump.c_str(), error.c_str());
  if (rgb) SDL_FreeSurface(rgb);
}

// Into the sandbox the program runs in, where the run's other files are.
void viewer::Screenshot() {
  char name[64];
  time_t t = time(nullptr);
  strftime(name, sizeof name, "uiview-%Y%m%d-%H%M%S.png", localtime(&t));
  const std::string root = uiroot::GetRoot();
  const std::string path = (root.empty() ? std::string(".") : root) + "/" + name;
  std::string error;
  Say(upright::WriteShown(m_sFb, path, !m_opt.raw, &error) ? "wrote " + path : error);
}

void viewer::Problem(std::string& current, const std::string& problem, const std::string& fixed) {
  if (problem == current) return;
  if (!problem.empty())
    fprintf(stderr, "uiview: %s; trying again every second\n", problem.c_str());
  else
    Say(fixed);
  current = problem;
}

void viewer::TouchAt(int32_t wx, int32_t wy, touchfeed::feed::press state) {
  m_bMoved = false;
  m_bTouching = true;
  if (!m_feed.IsOpen()) return;
  // Window pixels back to the picture's, then to the panel's; motion
  // captured outside the window stays on the picture's edge.
  int32_t x = static_cast<int32_t>(std::floor(wx / m_opt.scale)), y = static_cast<int32_t>(std::floor(wy / m_opt.scale));
  x = x < 0 ? 0 : x >= m_turn.width ? m_turn.width - 1 : x;
  y = y < 0 ? 0 : y >= m_turn.height ? m_turn.height - 1 : y;
  const orient::point p = m_turn.ToPanel(x, y);
  std::string error;
  if (!m_feed.At(p.x, p.y, state, &error)) TouchFailed(error);
}

void viewer::TouchRelease() {
  m_bTouching = false;
  m_bMoved = false;
  std::string error;
  if (m_feed.IsOpen() && !m_feed.Release(&error)) TouchFailed(error);
}

void viewer::TouchFailed(const std::string& error) {
  m_feed.Close();
  Problem(m_sFeedProblem, error, "");
}

void viewer::UpdateTitle(uint64_t now) {
  uint64_t span = now - m_uFpsSince;
  std::string title = "uiview";
  if (!m_sFbProblem.empty()) {
    title += " - no picture: " + m_sFbProblem;
  } else if (span > 0) {
    title += " - " + std::to_string((m_uFrames * 1000 + span / 2) / span) + " fps";
  }
  title += std::string(" - ") + kKeys;
  m_uFrames = 0;
  m_uFpsSince = now;
  if (title == m_sTitle) return;
  m_sTitle = title;
  SDL_SetWindowTitle(m_pWindow, title.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (!ParseArgs(argc, argv, opt)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // A touch feed whose reader went away must fail the write, not end the viewer.
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<xpathdoc> system(xpathdoc::Load(opt.system.c_str()));
  if (!system) {
    fprintf(stderr, "uiview: cannot read %s\n", uiroot::Resolve(opt.system).c_str());
    return 1;
  }
  std::string fb = opt.fb;
  if (fb.empty()) {
    widestr setting;
    system->GetString("/system/settings/fb", setting);
    fb = uiroot::Resolve(utf8str(setting).GetText());
    if (fb.empty()) {
      fprintf(stderr, "uiview: %s names no framebuffer (\"fb\" setting)\n", opt.system.c_str());
      return 1;
    }
  }
  viewer v(opt, fb);
  if (!v.Open(system.get())) return 1;
  return v.Run();
}
