// The first paint of the maintenance page: the page shown (every tile filled
// from the valve records, the buttons set) and the whole screen drawn with
// twelve tiles of pictures and labels. Budget and ratio as in framebudget.h
// (goal: at most a fifth of the frame, budget <= 0.2).
#include <benchmark/benchmark.h>

#include <memory>

#include "cmnctl/screenman.h"
#include "framebudget.h"
#include "sampleimages.h"
#include "images.h"
#include "msgcodes.h"
#include "pages/servicepg.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;
using framebudget::quiet;

void BM_MaintenanceFirstPaint(benchmark::State& state) {
  std::unique_ptr<testsupport::SampleTower> tower = framebudget::LoadSample();
  // The tiles draw the brand pictures: they must be there to be timed.
  if (images::GetImage(IMGCAT_BRAND_MENU, 0).GetView().w == 0) {
    state.SkipWithError("no brand pictures loaded");
    return;
  }
  {
    gfxdc target{framebudget::W, framebudget::H};
    controlset set;
    cmnctl::screenman sm{vScreenMetrics, 5};
    servicepg page(&sm);
    set.SetRoot(&page);
    Frames(state, [&] {
      page.OnMessage(nullptr, MSG_SHOW, 0, 0);
      set.RenderAll(&target);
    });
    set.SetRoot(nullptr);
  }
  quiet q;
  images::Shutdown();
  tower.reset();
}
BENCHMARK(BM_MaintenanceFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
