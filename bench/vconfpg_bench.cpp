// The valve page while its grid fills: the page shown for B3 over a category
// of sixteen brand cells, then frames until every cell and the preview show
// their pictures, each frame collecting the loader's job, taking a finished
// fetch (the 100 x 100 stretch and the copies to the cells), asking for the
// next and drawing the screen. Reported: "worst", the slowest frame of the
// fill as a fraction of the 10 ms frame (goal: at most 0.5), and "budget",
// the mean frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "cfgsyrup.h"
#include "cmnctl/screenman.h"
#include "framebudget.h"
#include "sampleimages.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/vconfpg.h"
#include "support/fakeclock.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::quiet;

void BM_ValvePageGridFill(benchmark::State& state) {
  std::unique_ptr<testsupport::SampleTower> tower = framebudget::LoadSample();
  // The fetches load the brands' menu pictures: they must be there.
  if (images::GetImage(IMGCAT_BRAND_MENU, 0).GetView().w == 0) {
    state.SkipWithError("no brand pictures loaded");
    return;
  }
  // Category 0 as sixteen cells of the sample's brands (repeats share a fetch).
  cfgsyrupcat* all = vCfgBrandDb.GetCategory(0);
  all->m_aiEntries.clear();
  for (uint32_t i = 0; i < 16; ++i) all->m_aiEntries.push_back(static_cast<int32_t>(i % vCfgBrandDb.GetCount()));
  all->m_uCount = 16;
  double worst = 0, total = 0;
  uint64_t frames = 0;
  {
    testsupport::FakeClock clock;
    gfxdc target{framebudget::W, framebudget::H};
    controlset set;
    cmnctl::screenman sm{vScreenMetrics, 5};
    vconfpg page(&sm);
    set.SetRoot(&page);
    auto filled = [&] {
      for (uint32_t k = 0; k <= vconfpg::CELL_COUNT; ++k)
        if (page.GetShownId(k) != page.GetWantedId(k)) return false;
      return page.GetPendingId() < 0;
    };
    for (auto _ : state) {
      pages::SetPageArg(2);
      page.OnMessage(nullptr, MSG_SHOW, 0, 0);
      set.RenderAll(&target);
      for (int n = 0; n < 2000 && !filled(); ++n) {
        clock.Advance(10);  // the screen left alone: loading goes on
        const auto t0 = std::chrono::steady_clock::now();
        images::Poll();
        set.Render(&target, nullptr);  // the page's frame hook, then the changed areas drawn
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, s);
        total += s;
        ++frames;
        // The loader's thread gets the time a frame leaves over.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (!filled()) {
        state.SkipWithError("the grid did not fill");
        break;
      }
    }
    set.SetRoot(nullptr);
  }
  state.counters["worst"] = worst / framebudget::kFrameSeconds;
  state.counters["budget"] = frames ? total / double(frames) / framebudget::kFrameSeconds : 0;
  quiet q;
  images::Shutdown();
  tower.reset();
}
BENCHMARK(BM_ValvePageGridFill)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
