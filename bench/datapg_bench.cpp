// Update Brands from a stick holding 50 packages of about 400 KB each (20 MB),
// run through the frames as the main loop runs them: the copy beside the
// live folder, its flush, the renames and the removal of the old folder in
// child processes that the frames check, the brands and valves loaded again
// and their menu images reloaded on the main thread. The main-loop stall is
// the longest frame of the item, as a ratio to copying the same folder with
// /bin/cp alone (goal: at most 1.5); for context the main thread's time over
// all the item's frames and the item's whole time, both against the copy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/filesys.h"
#include "baseline.h"
#include "framebudget.h"
#include "sampleimages.h"
#include "images.h"
#include "pages/datapg.h"
#include "pages/myscrnman.h"
#include "support/pkgbuild.h"
#include "support/sampletower.h"
#include "texttable.h"

namespace {

using framebudget::quiet;

constexpr int kPackages = 50;
constexpr uint32_t kSide = 320;  // 320 x 320 noise: about 400 KB of PNG
constexpr uint32_t kBrands = 4;

struct stick {
  std::unique_ptr<testsupport::SampleTower> tower;
  datapg* page = nullptr;
  stick() {
    tower = framebudget::LoadSample();
    quiet q;
    tower->Box().MakeDir("/usb");
    tower->Box().WriteFile("/etc/mtab", "/dev/sda1 /usb vfat rw 0 0\n");
    for (int k = 0; k < kPackages; ++k) {
      const std::string id = "bench" + std::to_string(k);
      tower->Box().WriteFile("/usb/brands/" + id + ".brand", testsupport::NoiseBrandPackage(id, kSide));
    }
    myscrnman::CreateAll();
    page = new datapg(myscrnman::Get(0), nullptr);
  }
  ~stick() {
    page->DeleteThis();
    myscrnman::DestroyAll();
    tower.reset();
    images::Shutdown();
  }
};

// The longest frame and all frames' time, and the whole time from the start
// to the end, in seconds.
struct itemframes {
  double worst = 0, frames = 0, whole = 0;
};

itemframes ThroughFrames(datapg* page) {
  itemframes r;
  const auto start = std::chrono::steady_clock::now();
  auto frame = [&](auto fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    const double d = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.worst = std::max(r.worst, d);
    r.frames += d;
  };
  frame([&] { page->StartItem(kBrands, 0); });
  while (page->IsRunning()) {
    // The loop's wait for the next frame, shortened: the child ends are
    // seen sooner, which only packs more of the item into a frame.
    usleep(1000);
    frame([&] { page->OnFrame(); });
  }
  r.whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

void BM_UpdateBrands(benchmark::State& state) {
  stick s;
  // Each copy into a folder of its own, removed after the timing.
  int copies = 0;
  auto baseline = [&] {
    const std::string to = "/var/zerbix/cpcopy" + std::to_string(copies++);
    const auto t0 = std::chrono::steady_clock::now();
    filesys::CopyTree(to.c_str(), "/usb/brands");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    // In turns, so a machine whose load changes meanwhile weighs on both.
    std::vector<double> cp, worst, frames, whole;
    for (int k = 0; k < 5; ++k) {
      cp.push_back(baseline());
      quiet q;
      const itemframes r = ThroughFrames(s.page);
      if (!filesys::IsFile("/var/zerbix/brands/bench49.brand") || filesys::Exists("/var/zerbix/brands.old")) {
        state.SkipWithError("the brands were not replaced");
        return;
      }
      worst.push_back(r.worst);
      frames.push_back(r.frames);
      whole.push_back(r.whole);
    }
    const double c = benchbase::MiddleOf(cp);
    state.counters["cp_ms"] = c * 1e3;
    state.counters["stall_ms"] = benchbase::MiddleOf(worst) * 1e3;
    state.counters["ratio"] = benchbase::MiddleOf(worst) / c;
    state.counters["frames_vs_cp"] = benchbase::MiddleOf(frames) / c;
    state.counters["whole_vs_cp"] = benchbase::MiddleOf(whole) / c;
  }
  for (int k = 0; k < copies; ++k) filesys::RemoveTree(("/var/zerbix/cpcopy" + std::to_string(k)).c_str());
}
BENCHMARK(BM_UpdateBrands)->Iterations(1)->Unit(benchmark::kMillisecond);


}  // namespace
