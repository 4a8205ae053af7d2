// The screen saver's rescan of its media folder: ssman::LoadPlaylists over
// 100 and 1,000 list files (directives and media lines, as the sample's),
// against opening and reading the same files in a plain loop. "ratio" is the
// median rescan over the median plain loop, timed in turns (goal: at most 3);
// "stall_ms" is the median rescan itself, the time the main loop stands still
// when the settings are loaded or a USB copy ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "baseline.h"
#include "ssman.h"
#include "support/capture.h"
#include "support/sandbox.h"

namespace {

struct folder {
  testsupport::SandboxRoot box;
  std::vector<std::string> paths;
  explicit folder(int count) {
    box.WriteFile("/var/zerbix/ss/list.txt", ":slides slides/day\nwelcome.mp4\nmenu-loop.mp4\n");
    paths.push_back(box.Path("/var/zerbix/ss/list.txt"));
    for (int i = 0; i < count; ++i) {
      const std::string name = "list" + std::to_string(10000 + i) + ".txt";
      const int h = i % 24;
      box.WriteFile("/var/zerbix/ss/" + name, ":daypart " + std::to_string(h) + ":00 " + std::to_string((h + 2) % 24) +
                                                  ":30\n:slides slides/s" + std::to_string(i % 7) +
                                                  "\nclip-a.mp4\nclip-b.mp4\nclip-c.mp4\n");
      paths.push_back(box.Path("/var/zerbix/ss/" + name));
    }
  }
};

void PlainRead(const std::vector<std::string>& paths) {
  char buf[1024];
  for (const std::string& p : paths) {
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) abort();
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }
}

void BM_LoadPlaylists(benchmark::State& state) {
  folder f(static_cast<int>(state.range(0)));
  testsupport::StdoutCapture quiet;  // the "SSMan:" lines of every rescan
  ssman::Init();
  ssman::LoadPlaylists();
  if (ssman::GetPlaylistCount() != static_cast<uint32_t>(state.range(0))) {
    state.SkipWithError("list files missing");
    return;
  }
  for (auto _ : state) ssman::LoadPlaylists();
  const benchbase::turns t = benchbase::InTurns([] { ssman::LoadPlaylists(); }, [&] { PlainRead(f.paths); }, 31);
  state.counters["ratio"] = t.work / t.baseline;
  state.counters["stall_ms"] = t.work * 1000.0;
  ssman::Close();
}
BENCHMARK(BM_LoadPlaylists)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
