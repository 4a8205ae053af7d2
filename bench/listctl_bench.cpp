// Lists and choices of the service pages: a zone table of 400 rows and five
// text columns scrolled with both bars (one step of each a frame, drawn),
// and a drop-down of 20 options opened into its paging list and closed
// again, each frame drawn. Budget and ratio as in framebudget.h (goal: at
// most a fifth of the frame, budget <= 0.2).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/widestr.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/listctl.h"
#include "cmnctl/screenman.h"
#include "framebudget.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;

struct screen {
  gfxdc target{framebudget::W, framebudget::H};
  controlset set;
  controlstack root{nullptr, controlstack::FLAT, rect{0, 0, framebudget::W, framebudget::H}};
  cmnctl::screenman sm{vScreenMetrics, 0};
  screen() {
    vTextTable.SetBuiltin(vTextLanguages);
    set.SetRoot(&root);
  }
  ~screen() { set.SetRoot(nullptr); }
};

// Zone-table-like cells: a name and four short offset texts.
struct zonecells {
  std::vector<std::wstring> names;
  zonecells() {
    for (int i = 0; i < 400; ++i) names.push_back(L"Region/Zone number " + std::to_wstring(i));
  }
  static void Cell(void* context, int32_t row, uint32_t col, cmnctl::listcell* cell) {
    static const wchar_t* const kHead[5] = {L"Zone", L"Abrev.", L"Offset", L"Winter", L"Summer"};
    zonecells* z = static_cast<zonecells*>(context);
    cell->uKind = cmnctl::listcell::KIND_TEXT;
    cell->pText = row < 0 ? kHead[col] : col == 0 ? z->names[static_cast<size_t>(row)].c_str() : L"UTC+5.50";
  }
};

void BM_ZoneTableScrollBothBars(benchmark::State& state) {
  screen s;
  zonecells cells;
  cmnctl::listctl list(&s.sm, 0, &s.root, 2);
  list.SetCellCallback(&zonecells::Cell, &cells);
  list.SetColumnCount(5);
  list.SetColumn(0, 500, nullptr);
  for (uint32_t c = 1; c < 5; ++c) list.SetColumn(c, 100, nullptr);
  list.SetHeader(1);
  list.SetRowHeight(25, 50);
  list.SetRowCount(400);
  list.SetRect({50, 100, 800, 550});
  s.set.RenderAll(&s.target);
  uint32_t v = 0, h = 0;
  int32_t dv = 26, dh = 20;
  Frames(state, [&] {
    const uint32_t vmax = 50 + 400 * 26 - 500, hmax = 920 - 749;
    if ((dv > 0 && v + dv > vmax) || (dv < 0 && v < static_cast<uint32_t>(-dv))) dv = -dv;
    if ((dh > 0 && h + dh > hmax) || (dh < 0 && h < static_cast<uint32_t>(-dh))) dh = -dh;
    v += dv;
    h += dh;
    list.VerticalBar().SetPosition(v);
    list.HorizontalBar().SetPosition(h);
    s.set.Render(&s.target, nullptr);
  });
}
BENCHMARK(BM_ZoneTableScrollBothBars);

void BM_DropDownTwentyOpen(benchmark::State& state) {
  screen s;
  cmnctl::dropradio drop(&s.sm, 0, &s.root, 1);
  drop.SetOptionCount(20);
  for (uint32_t i = 0; i < 20; ++i) drop.SetOptionText(i, widestr(("Option " + std::to_string(i)).c_str()));
  drop.SetSelection(12);
  drop.SetRect({400, 300, 0, 0});
  s.set.RenderAll(&s.target);
  Frames(state, [&] {
    drop.SetOpen(1);
    s.set.Render(&s.target, nullptr);
    drop.SetOpen(0);
    s.set.Render(&s.target, nullptr);
  });
  state.counters["frames_each"] = 2;
}
BENCHMARK(BM_DropDownTwentyOpen);

}  // namespace
