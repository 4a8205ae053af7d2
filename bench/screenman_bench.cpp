// The screen manager's layout cache and the screen corners, against
// baselines timed in the same run:
// - the focus moving between two fields that both ask for kind 5, with the
//   numeric keypad docked at the bottom of a flags-5 screen: the hand-over
//   whose relayout uses the keypad's cached extent (only its keys are
//   refreshed), reported as "second_vs_first", relative to the first
//   relayout after the keypad's entry was marked dirty (it is measured and
//   its keys laid out); goal 0.2 or less;
// - a full vframe draw into a 1024 x 768 surface, reported as "vs_memcpy",
//   relative to a memcpy of the bytes of its four 95 x 95 corners; goal 4 or
//   less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "cmnctl/numpad.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/vframe.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"
#include "texttable.h"

namespace {

using clk = std::chrono::steady_clock;

// A field that asks for digits and a decimal separator when it gets the focus
// and times the relayout its request causes.
class digitfield : public control {
 public:
  digitfield(cmnctl::screenman* man, control* parent) : control(parent, 1), m_pMan(man) {}
  uint32_t OnMessage(control*, int32_t code, uint32_t, int32_t) override {
    if (code != MSG_FOCUS_IN) return 1;
    auto t0 = clk::now();
    m_pMan->SetKeypadRequest(5);
    m_dRelayout = std::chrono::duration<double>(clk::now() - t0).count();
    return 1;
  }
  double m_dRelayout = 0;

 private:
  cmnctl::screenman* m_pMan;
};

void BM_FocusMoveCached(benchmark::State& state) {
  vTextTable.SetBuiltin(vTextLanguages);
  cmnctl::screenman man(vScreenMetrics, ORIENT_MIRRORX | ORIENT_ROTATE);
  cmnctl::numpad pad(31, 29, 30);
  controlstack page(nullptr, controlstack::FLAT, rect{0, 0, 1024, 768});
  man.SetParent(&page);
  man.AddKeypad(&pad, EDGE_BOTTOM, 1);
  digitfield a(&man, &page), b(&man, &page);
  man.SetFocus(&a);

  bool onA = true;
  auto move = [&] {
    man.SetFocus(onA ? static_cast<control*>(&b) : &a);
    onA = !onA;
  };
  for (auto _ : state) move();

  // Both relayouts in each round: the first after the keypad's entry went
  // dirty while it was hidden (the invalidating pass skips it), then a move.
  std::vector<double> first, second;
  for (int i = 0; i < 1001; ++i) {
    man.ReleaseFocus(&page);
    man.InvalidatePanel(&pad);
    man.SetFocus(&a);
    man.SetFocus(&b);
    first.push_back(a.m_dRelayout);
    second.push_back(b.m_dRelayout);
  }
  // The clock's own cost in each interval, taken off both.
  std::vector<double> clock;
  for (int i = 0; i < 101; ++i) {
    auto t0 = clk::now();
    clock.push_back(std::chrono::duration<double>(clk::now() - t0).count());
  }
  std::nth_element(first.begin(), first.begin() + 500, first.end());
  std::nth_element(second.begin(), second.begin() + 500, second.end());
  std::nth_element(clock.begin(), clock.begin() + 50, clock.end());
  const double firstTime = first[500] - clock[50], secondTime = second[500] - clock[50];
  state.counters["second_vs_first"] = secondTime / firstTime;
  state.counters["first_us"] = firstTime * 1e6;
  state.counters["second_us"] = secondTime * 1e6;
  man.ReleaseFocus(&page);
}
BENCHMARK(BM_FocusMoveCached);

void BM_VframeDraw(benchmark::State& state) {
  // An opaque screen, as the frame buffer is.
  gfxdc screen(1024, 768);
  rect all{0, 0, 1024, 768};
  rect fill = all;
  screen.SetFillColorMode(0xFF406080u, GFXMOV);
  screen.FillRect(fill);
  vframe frame(nullptr);
  frame.Draw(screen, all, nullptr);  // builds the shared corners
  auto draw = [&] {
    frame.Draw(screen, all, nullptr);
    benchmark::DoNotOptimize(screen.GetPixels());
  };
  for (auto _ : state) draw();

  constexpr size_t kBytes = size_t{vframe::CORNER} * vframe::CORNER * 4;
  std::vector<uint32_t> dst(kBytes / 4 * vframe::CORNER_COUNT);
  auto copy = [&] {
    for (uint32_t i = 0; i < vframe::CORNER_COUNT; ++i)
      memcpy(dst.data() + i * (kBytes / 4), vframe::GetCorner(i).GetPixels(), kBytes);
    benchmark::DoNotOptimize(dst.data());
  };
  // Work and baseline timed in turns, so a busy machine slows both alike.
  std::vector<double> draws, copies;
  for (int i = 0; i < 201; ++i) {
    auto t0 = clk::now();
    draw();
    auto t1 = clk::now();
    copy();
    auto t2 = clk::now();
    draws.push_back(std::chrono::duration<double>(t1 - t0).count());
    copies.push_back(std::chrono::duration<double>(t2 - t1).count());
  }
  std::nth_element(draws.begin(), draws.begin() + 100, draws.end());
  std::nth_element(copies.begin(), copies.begin() + 100, copies.end());
  const double perDraw = draws[100], perCopy = copies[100];
  state.counters["vs_memcpy"] = perDraw / perCopy;
  state.counters["memcpy_us"] = perCopy * 1e6;
}
BENCHMARK(BM_VframeDraw);

}  // namespace
