// Update Brands from a stick holding 50 packages of about 400 KB each (20 MB):
// the main-loop stall of the item (the copy beside the live folder, the
// renames, the old folder removed, the brands and valves loaded again and
// their menu images reloaded), as a ratio to copying the same folder with
// /bin/cp alone, timed in turns (goal: at most 1.5), and for context to the
// copy followed by a sync of the file systems.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

void BM_UpdateBrands(benchmark::State& state) {
  stick s;
  // Each copy into a folder of its own, removed after the timing.
  int copies = 0;
  auto baseline = [&] {
    const std::string to = "/var/zerbix/cpcopy" + std::to_string(copies++);
    filesys::CopyTree(to.c_str(), "/usb/brands");
  };
  auto work = [&] {
    quiet q;
    s.page->RunItem(kBrands, 0);
  };
  // For context: the copy followed by the sync of the file systems, which
  // the item makes so that the copy is on disk before it is swapped in.
  auto synced = [&] {
    baseline();
    filesys::Sync();
  };
  for (auto _ : state) {
    const benchbase::turns t = benchbase::InTurns(work, baseline, 5);
    const benchbase::turns u = benchbase::InTurns(work, synced, 5);
    state.counters["stall_ms"] = t.work * 1e3;
    state.counters["cp_ms"] = t.baseline * 1e3;
    state.counters["ratio"] = t.work / t.baseline;
    state.counters["ratio_cp_sync"] = u.work / u.baseline;
  }
  for (int k = 0; k < copies; ++k) filesys::RemoveTree(("/var/zerbix/cpcopy" + std::to_string(k)).c_str());
}
BENCHMARK(BM_UpdateBrands)->Iterations(1)->Unit(benchmark::kMillisecond);


}  // namespace
