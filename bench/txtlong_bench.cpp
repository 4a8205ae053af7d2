// The long wrapped text with a licence-sized document (300 KB of text):
// building its line table, as a ratio to one measuring pass of the same text
// by the font renderer (goal: at most 1.5), and one frame of the Component
// Versions page as the service menu shows it (backdrop, bars, the licence
// row) scrolled by 600, 20 and 1 px a frame through the program's refresh,
// as a share of the 10 ms frame (goal: budget at most 0.1).
#include <benchmark/benchmark.h>

#include <string>

#include "baseline.h"
#include "cmnctl/txtlong.h"
#include "framebudget.h"
#include "gfx/bmpfont.h"
#include "pages/myscrnman.h"
#include "support/licenceview.h"
#include "texttable.h"

namespace {

const std::wstring& LicenceText() { return testsupport::LicenceDocument(); }

constexpr int32_t kWidth = 584;  // the licence row of the turned screen

void BM_TxtLongLineTable(benchmark::State& state) {
  vTextTable.SetBuiltin(vTextLanguages);
  myscrnman::CreateAll();
  cmnctl::txtlong view(myscrnman::Get(0), 0, nullptr);
  view.SetRect({0, 0, kWidth, 100});
  view.SetMarginX(5);
  const std::wstring& text = LicenceText();
  auto build = [&] {
    view.SetText(text.c_str());
    benchmark::DoNotOptimize(view.GetTextHeight());
  };
  auto measure = [&] {
    rect box;
    bmpfont::DrawTextN(&box, nullptr, 0, 0, kWidth - 10, bmpfont::BMPFONT_INBOX | bmpfont::BMPFONT_WRAP,
                       text.c_str(), vFontDefault, 0);
    benchmark::DoNotOptimize(box);
  };
  benchbase::turns t{};
  for (auto _ : state) t = benchbase::InTurns(build, measure, 31);
  state.counters["vs_measure"] = t.work / t.baseline;
  state.counters["lines"] = view.GetEntryCount() - 1;
  state.counters["table_ms"] = t.work * 1000;
  myscrnman::DestroyAll();
}
BENCHMARK(BM_TxtLongLineTable)->Iterations(1);

// The page scrolled from the middle of the text, back and forth at the ends;
// every frame repaints what the page needs (the renderer's own choice).
void BM_TxtLongScrolledRepaint(benchmark::State& state) {
  framebudget::quiet silent;
  testsupport::LicenceView view;
  if (!view.Ok()) {
    state.SkipWithError("the versions page did not show");
    return;
  }
  const int32_t room = view.Room(), step = static_cast<int32_t>(state.range(0));
  int32_t pos = room / 2, dir = step;
  view.ScrollTo(pos);
  view.Frame(3);
  framebudget::Frames(state, [&] {
    if (pos + dir > room || pos + dir < 0) dir = -dir;
    pos += dir;
    view.ScrollTo(pos);
    view.Frame();
  });
  state.counters["content"] = room;
}
BENCHMARK(BM_TxtLongScrolledRepaint)->Arg(600)->Arg(20)->Arg(1);

}  // namespace
