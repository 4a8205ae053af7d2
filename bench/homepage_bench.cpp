// The home page of the sample dispenser, awake with three brands and its
// placeholder artwork loaded:
// - a full repaint of the screen (goal: vs_copy <= 10);
// - a frame in which nothing changed (goal: vs_copy <= 0.05);
// - showing the page (MSG_SHOW: sold-out update, arrangement, button states,
//   video window, the awake frame; goal: budget <= 0.5);
// - an intro frame while the background fades in over the whole screen
//   (frames 29 to 66) and the brand buttons grow (57 to 74): the frame set
//   and the screen rendered (goal: budget <= 0.33, the worst of the frames
//   given).
// Budget and ratio as in framebudget.h.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "framebudget.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/ivramainpg.h"
#include "pages/myscrnman.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;
using framebudget::quiet;


// The sample laid out and loaded, its images read, the screens and pages
// built and started: the home page is current and awake.
struct home {
  gfxdc target{framebudget::W, framebudget::H};
  controlset set;
  std::unique_ptr<testsupport::SampleTower> tower;
  home() {
    quiet q;
    vTextTable.SetBuiltin(vTextLanguages);
    images::Init();
    tower = std::make_unique<testsupport::SampleTower>();
    images::Reload(IMGCAT_ALL);
    images::EndDeferredReload();
    myscrnman::CreateAll();
    pages::CreateAll();
    pages::Start();
    set.SetRoot(refresh::GetRoot(0));
  }
  ~home() {
    set.SetRoot(nullptr);
    pages::DestroyAll();
    myscrnman::DestroyAll();
    images::Shutdown();
    tower.reset();
  }
};

void BM_HomePageFullRepaint(benchmark::State& state) {
  home h;
  Frames(state, [&] { h.set.RenderAll(&h.target); });
}
BENCHMARK(BM_HomePageFullRepaint);

void BM_HomePageFrameNothingDirty(benchmark::State& state) {
  home h;
  for (int i = 0; i < 4; ++i) h.set.Render(&h.target, nullptr);  // every buffer up to date
  Frames(state, [&] { h.set.Render(&h.target, nullptr); });
}
BENCHMARK(BM_HomePageFrameNothingDirty);

void BM_HomePageShow(benchmark::State& state) {
  home h;
  quiet q;
  Frames(state, [&] { pages::SendMessage(pages::PAGE_MAIN, MSG_SHOW, 0, 0); });
}
BENCHMARK(BM_HomePageShow);

void BM_HomePageIntroFrame(benchmark::State& state) {
  home h;
  quiet q;
  auto* stack = dynamic_cast<pagestack*>(refresh::GetRoot(0));
  auto* page = stack ? dynamic_cast<ivramainpg*>(stack->GetOwner()) : nullptr;
  if (!page) {
    state.SkipWithError("the home page is not on the screen");
    return;
  }
  const int32_t n = static_cast<int32_t>(state.range(0));
  page->SetFrame(n - 1);
  for (int i = 0; i < 4; ++i) h.set.Render(&h.target, nullptr);
  bool next = true;
  // Every frame moves between frame n - 1 and n: one intro step drawn.
  Frames(state, [&] {
    page->SetFrame(next ? n : n - 1);
    next = !next;
    h.set.Render(&h.target, nullptr);
  });
}
BENCHMARK(BM_HomePageIntroFrame)->Arg(30)->Arg(48)->Arg(58)->Arg(66)->Arg(74);

}  // namespace
