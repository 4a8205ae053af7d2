// The viewer's cost (tools/view) under a virtual X server, at scale 1: its
// CPU time, user and system from /proc, over 10 s, as a share of one core
// for the same period. Three screens: still (no pan at all), changing every
// frame (100 pans a second, each to a buffer holding another picture), and
// the same picture panned 100 times a second (what an idle program does).
// Skipped when the viewer is not built or Xvfb cannot start.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fbfile.h"
#include "support/sandbox.h"
#include "support/xdisplay.h"

namespace {

using clk = std::chrono::steady_clock;

const std::string kViewer = UI_BINARY_DIR "/tools/view/uiview";

// User plus system time of a process and its threads, in seconds.
double CpuSeconds(pid_t pid) {
  FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char text[1024];
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  text[n] = 0;
  // Fields 14 and 15, counted after the command name's closing parenthesis.
  const char* p = strrchr(text, ')');
  unsigned long user = 0, sys = 0;
  if (!p || sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &sys) != 2) return 0;
  return double(user + sys) / double(sysconf(_SC_CLK_TCK));
}

void WritePan(const std::string& fb, uint32_t line) {
  std::string tmp = fb + ".pan.tmp", text = std::to_string(line) + "\n";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (ok) rename(tmp.c_str(), (fb + ".pan").c_str());
}

// The frame rate that the viewer's title gives for the last second.
double ShownFps(const testsupport::VirtualDisplay& display) {
  std::string title;
  if (!display.XdoTool({"search", "--name", "^uiview", "getwindowname"}, &title)) return -1;
  size_t at = title.find(" fps");
  size_t from = at == std::string::npos ? at : title.rfind(' ', at - 1);
  return from == std::string::npos ? -1 : atof(title.c_str() + from + 1);
}

enum class screen { STILL, CHANGING, SAME_PICTURE };

void ViewerCost(benchmark::State& state, screen kind) {
  if (access(kViewer.c_str(), X_OK) != 0) {
    state.SkipWithError("uiview is not part of this build (no SDL2)");
    return;
  }
  testsupport::VirtualDisplay display;
  if (!display.IsReady()) {
    state.SkipWithError(display.Problem().c_str());
    return;
  }
  testsupport::SandboxRoot box;
  box.WriteFile("/var/system.xml",
                "<system><settings><fb>/dev/fb0</fb></settings><fblist><fb><name>MainLCD</name><xres>1024</xres>"
                "<yres>768</yres></fb></fblist><inputlist><input><name>MainTouch</name><value>/dev/input/touch</value>"
                "<xmin>0</xmin><xmax>4095</xmax><ymin>0</ymin><ymax>4095</ymax></input></inputlist></system>");
  // Three buffers of different pictures (or one picture three times).
  std::string fb = box.Path("/dev/fb0");
  {
    std::vector<uint8_t> pixels(fbfile::BYTES);
    for (size_t i = 0; i < pixels.size(); ++i) {
      size_t buffer = kind == screen::SAME_PICTURE ? 0 : i / (fbfile::BYTES / fbfile::BUFFERS);
      pixels[i] = static_cast<uint8_t>(i / 4096 + buffer * 85);
    }
    box.WriteFile("/dev/fb0", std::string(pixels.begin(), pixels.end()));
  }
  WritePan(fb, 0);
  testsupport::ChildProcess viewer(kViewer, {}, {display.Env()});
  if (!viewer.WaitFor("showing " + fb)) {
    state.SkipWithError(("the viewer shows nothing: " + viewer.Output()).c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (auto _ : state) {
    double cpu0 = CpuSeconds(viewer.Pid());
    auto start = clk::now(), end = start + std::chrono::seconds(10);
    uint32_t pans = 0;
    double fps = -1;
    for (auto next = start; next < end; next += std::chrono::milliseconds(10)) {
      std::this_thread::sleep_until(next);
      if (kind != screen::STILL) WritePan(fb, (++pans % fbfile::BUFFERS) * fbfile::HEIGHT);
      if (fps < 0 && next >= end - std::chrono::milliseconds(500)) fps = ShownFps(display);
    }
    double wall = std::chrono::duration<double>(clk::now() - start).count();
    double cpu = CpuSeconds(viewer.Pid()) - cpu0;
    state.SetIterationTime(wall);
    state.counters["cpu_share_pct"] = 100 * cpu / wall;
    state.counters["pans_per_s"] = pans / wall;
    state.counters["shown_fps"] = fps;
  }
}

void BM_ViewerStillScreen(benchmark::State& state) { ViewerCost(state, screen::STILL); }
void BM_ViewerChangingEveryFrame(benchmark::State& state) { ViewerCost(state, screen::CHANGING); }
void BM_ViewerSamePicturePanned(benchmark::State& state) { ViewerCost(state, screen::SAME_PICTURE); }

}  // namespace

BENCHMARK(BM_ViewerStillScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ViewerChangingEveryFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ViewerSamePicturePanned)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
