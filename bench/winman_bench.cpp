// One rendered frame of a representative screen: a background, five panels
// as nested stacks (flat and hierarchical) with fills, sprites, images and
// texts, about 150 controls in all. Budget and ratio as in framebudget.h.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "framebudget.h"
#include "gfx/bmpfont.h"
#include "winman/control.h"
#include "winman/simplecontrols.h"

namespace {

using framebudget::Frames;
using framebudget::H;
using framebudget::W;

// Builds the control tree once, so the benchmarks below time only what they do per frame. The
// stacks and leaves live in controls, while root is a plain member declared before that vector and
// so outlives them all.
struct screen {
  gfxdc target{W, H};
  gfxdc icon;
  gfxdc art;
  controlstack root{nullptr, controlstack::FLAT, rect{0, 0, W, H}};
  std::vector<std::unique_ptr<control>> controls;
  controlset set;
  control* button = nullptr;

  // Creates a control and keeps ownership in controls; the returned pointer is only borrowed. A
  // parent has to be added before its children, because the destructor relies on that order.
  template <class T, class... A>
  T* Add(A... args) {
    T* c = new T(args...);
    controls.emplace_back(c);
    return c;
  }

  screen() {
    icon.Create(48, 48);
    art.Create(120, 90);
    // Squares of 8 pixels alternate between half-transparent white and opaque blue: (8, 0) gives 8
    // and is white, (8, 8) gives 0 and is blue. The sprite thus has both kinds of alpha.
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 48; ++x) icon.PutPixel(x, y, ((x ^ y) & 8 ? 0x80FFFFFFu : 0xFF2060A0u));
    for (int32_t y = 0; y < 90; ++y)
      for (int32_t x = 0; x < 120; ++x) art.PutPixel(x, y, 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y) << 8);
    Add<controlfill>(&root)->SetColor(0xFF101820u, GFXMOV);
    static const wchar_t* kLabels[] = {L"Cola", L"Diet", L"Lemon", L"Orange", L"Water", L"Soda"};
    for (int32_t p = 0; p < 5; ++p) {
      // Panels 1 and 3 are hierarchical, 0, 2 and 4 flat. Left edges step by 200 for a width of
      // 190, so the panels never overlap.
      controlstack* panel = Add<controlstack>(&root, p % 2 ? controlstack::HIERARCHICAL : controlstack::FLAT,
                                              rect{10 + p * 200, 40, 190, 700});
      controlfill* bg = Add<controlfill>(panel);
      bg->SetColor(0xFF304050u + uint32_t(p), GFXMOV);
      for (int32_t b = 0; b < 7; ++b) {
        controlgroup* g = Add<controlgroup>(panel);
        g->SetRect({5, 5 + b * 98, 180, 92});
        controlfill* face = Add<controlfill>(g);
        face->SetZ(0);
        face->SetRect({0, 0, 180, 92});
        face->SetColor(0xC0A0B0C0u, GFXBLEND);
        controlsprite* s = Add<controlsprite>(g);
        s->SetImage(&icon);
        s->SetRect({4, 22, 48, 48});
        controltext* t = Add<controltext>(g, kLabels[(p + b) % 6]);
        t->Move(60, 30);
        t->SetColor(0xFFFFFFFFu);
        // Keeps the first face made, top row of panel 0, as the one control that
        // BM_FrameOneInvalidated dirties.
        if (!button) button = face;
      }
      controlimg* pic = Add<controlimg>(panel);
      pic->SetImage(&art);
      pic->SetRect({35, 600, 120, 90});
    }
    set.SetRoot(&root);
    // Draws the new tree before any timing starts, so its first painting is not counted in the
    // measured frames.
    for (int i = 0; i < 4; ++i) set.Render(&target, nullptr);
  }
  ~screen() {
    set.SetRoot(nullptr);
    // Children before their parents, so no control is left in a freed stack.
    while (!controls.empty()) controls.pop_back();
  }
};

void BM_FrameUnchanged(benchmark::State& state) {
  screen s;
  Frames(state, [&] { s.set.Render(&s.target, nullptr); });
  // Comes to 156: the background plus 31 for each of five panels; root is not in the vector.
  state.counters["controls"] = double(s.controls.size());
}
BENCHMARK(BM_FrameUnchanged);

void BM_FrameOneInvalidated(benchmark::State& state) {
  screen s;
  Frames(state, [&] {
    s.button->Invalidate();
    s.set.Render(&s.target, nullptr);
  });
}
BENCHMARK(BM_FrameOneInvalidated);

void BM_FrameAfterSetRoot(benchmark::State& state) {
  screen s;
  Frames(state, [&] {
    // Sets the same root again before each frame, so the cost of SetRoot is part of the measured
    // time.
    s.set.SetRoot(&s.root);
    s.set.Render(&s.target, nullptr);
  });
}
BENCHMARK(BM_FrameAfterSetRoot);

}  // namespace
