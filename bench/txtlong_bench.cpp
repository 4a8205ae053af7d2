// The long wrapped text with a licence-sized document (300 KB of text):
// building its line table, as a ratio to one measuring pass of the same text
// by the font renderer (goal: at most 1.5), and one frame of the scrolled
// licence view in a tree-layout page, as a share of the 10 ms frame (goal:
// budget at most 0.1).
#include <benchmark/benchmark.h>

#include <string>

#include "baseline.h"
#include "cmnctl/txtlong.h"
#include "framebudget.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "pages/treelayout.h"
#include "texttable.h"

namespace {

// About 300 KB of licence-like paragraphs and short lines.
const std::wstring& LicenceText() {
  static const std::wstring text = [] {
    const std::wstring paragraph =
        L"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
        L"associated documentation files (the \"Software\"), to deal in the Software without restriction, "
        L"including without limitation the rights to use, copy, modify, merge, publish, distribute, "
        L"sublicense, and/or sell copies of the Software.\n"
        L"Files: src/*\nCopyright: 1998-2017 Example Authors\nLicense: MIT\n\n";
    std::wstring t;
    while (t.size() < 300000) t += paragraph;
    return t;
  }();
  return text;
}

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

// One row holding the long text, placed as the versions page places its
// licence view.
class licencepage : public treelayout {
 public:
  static constexpr cmnctl::hierlayoutrow kRow = {0, 1, 0xFFFFFFFFu};
  explicit licencepage(cmnctl::screenman* sm)
      : treelayout(sm, 274, 1, &kRow), m_View(sm, sm->GetOrientation(), &GetGroup()) {
    m_View.SetMarginX(5);
    m_View.SetMarginY(5);
    m_View.SetText(LicenceText().c_str());
  }
  int32_t LayoutRow(uint32_t flags, uint32_t, const orient::point& p, int32_t w) override {
    orient::SetRectAtPoint(flags, &m_View, p, w, 0, 0);
    const int32_t h = m_View.GetTextHeight();
    orient::SetRectAtPoint(flags, &m_View, p, w, h, 0);
    return h;
  }

 private:
  cmnctl::txtlong m_View;
};

void BM_TxtLongScrolledRepaint(benchmark::State& state) {
  framebudget::quiet silent;
  vTextTable.SetBuiltin(vTextLanguages);
  myscrnman::CreateAll();
  pages::CreateAll();
  {
    gfxdc target{framebudget::W, framebudget::H};
    controlset set;
    licencepage page(pages::GetScreenManager());
    page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    set.SetRoot(page.GetControl(0));
    set.RenderAll(&target);
    cmnctl::hierlayout& list = page.GetRows();
    const int32_t room = static_cast<int32_t>(list.GetContentLength()) - list.GetClient().GetRect().w;
    // Page by page through the middle of the text, back and forth.
    int32_t pos = room / 2, step = 600;
    framebudget::Frames(state, [&] {
      if (pos + step > room || pos + step < 0) step = -step;
      pos += step;
      list.SetScrollPos(pos);
      set.Render(&target, nullptr);
    });
    state.counters["content"] = list.GetContentLength();
    set.SetRoot(nullptr);
  }
  pages::DestroyAll();
  myscrnman::DestroyAll();
}
BENCHMARK(BM_TxtLongScrolledRepaint);

}  // namespace
