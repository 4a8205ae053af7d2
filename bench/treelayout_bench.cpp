// Service pages built on the tree layout: one scroll step (the content moved
// by a line and the frame drawn) of a page with 40 rows, each with a two-way
// choice, and the System page built, shown and painted whole for the first
// time. Budget and ratio as in framebudget.h (goal: at most a fifth of the
// frame, budget <= 0.2).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cmnctl/radio.h"
#include "framebudget.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "pages/systempg.h"
#include "pages/treelayout.h"
#include "texttable.h"

namespace {

using framebudget::Frames;

constexpr uint32_t kRows = 40;

// A heading every fifth row, each other row with its own choice.
const std::vector<cmnctl::hierlayoutrow>& Rows() {
  static const std::vector<cmnctl::hierlayoutrow> rows = [] {
    std::vector<cmnctl::hierlayoutrow> r;
    for (uint32_t i = 0; i < kRows; ++i) r.push_back({i % 5 == 0 ? 0u : 1u, i, i % 5 == 0 ? 179u : 188u});
    return r;
  }();
  return rows;
}

class fortyrows : public treelayout {
 public:
  explicit fortyrows(cmnctl::screenman* sm) : treelayout(sm, 179, kRows, Rows().data()) {
    for (uint32_t i = 0; i < kRows; ++i) {
      m_vChoices.emplace_back(new cmnctl::radio(sm, sm->GetOrientation(), &GetGroup(), 100 + i));
      m_vChoices.back()->SetOptionCount(2);
      m_vChoices.back()->SetOptionTextId(0, 150);
      m_vChoices.back()->SetOptionTextId(1, 151);
    }
  }
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t) override {
    if (value % 5 == 0) return -1;
    cmnctl::radio& r = *m_vChoices[value];
    orient::MoveToPoint(flags, &r, p, 0);
    orient::point bottom;
    orient::AnchorPoint(&bottom, flags, r.GetRect(), 6);
    return orient::DistanceY(bottom, flags, p) + 1;
  }

 private:
  std::vector<std::unique_ptr<cmnctl::radio>> m_vChoices;
};

struct screens {
  gfxdc target{framebudget::W, framebudget::H};
  controlset set;
  screens() {
    vTextTable.SetBuiltin(vTextLanguages);
    myscrnman::CreateAll();
    pages::CreateAll();
  }
  ~screens() {
    set.SetRoot(nullptr);
    pages::DestroyAll();
    myscrnman::DestroyAll();
  }
};

void BM_TreeLayoutScrollStep(benchmark::State& state) {
  screens s;
  fortyrows page(pages::GetScreenManager());
  page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  s.set.SetRoot(page.GetControl(0));
  s.set.RenderAll(&s.target);
  cmnctl::hierlayout& list = page.GetRows();
  const int32_t room = static_cast<int32_t>(list.GetContentLength()) - list.GetClient().GetRect().w;
  int32_t pos = 0, step = 50;
  Frames(state, [&] {
    if (pos + step > room || pos + step < 0) step = -step;
    pos += step;
    list.SetScrollPos(pos);
    s.set.Render(&s.target, nullptr);
  });
  state.counters["content"] = list.GetContentLength();
}
BENCHMARK(BM_TreeLayoutScrollStep);

void BM_SystemPageFirstPaint(benchmark::State& state) {
  screens s;
  Frames(state, [&] {
    systempg page(pages::GetScreenManager());
    page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
    s.set.SetRoot(page.GetControl(0));
    s.set.RenderAll(&s.target);
    s.set.SetRoot(nullptr);
  });
}
BENCHMARK(BM_SystemPageFirstPaint);

}  // namespace
