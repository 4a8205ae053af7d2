// The Time & Delays page's clock: each frame the page's hook shows the local
// time in the date and time edits and the frame is drawn. Two cases: the
// wall clock moves on a second every frame (the edits change and are drawn
// again: the worst frame), and the clock stays within its second (99 of 100
// frames on the screen). Budget and ratio as in framebudget.h (goal: at most
// a twentieth of the frame, budget <= 0.05).
#include <benchmark/benchmark.h>
#include <sys/time.h>

#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "framebudget.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "pages/timepg.h"
#include "sysman/message.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;

int64_t vWallSeconds = 1700000000;

void Monotonic(struct timeval* tv) {
  tv->tv_sec = 1000;
  tv->tv_usec = 0;
}
void Wall(struct timeval* tv) {
  tv->tv_sec = static_cast<time_t>(vWallSeconds);
  tv->tv_usec = 0;
}

struct screens {
  gfxdc target{framebudget::W, framebudget::H};
  controlset set;
  framebudget::quiet quiet;
  screens() {
    vTextTable.SetBuiltin(vTextLanguages);
    osutil::SetTimeSource(Monotonic, Wall);
    syscfgsystem::Load();
    syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01000000, L"time");
    myscrnman::CreateAll();
  }
  ~screens() {
    set.SetRoot(nullptr);
    myscrnman::DestroyAll();
    syscfgsystem::Unload();
    osutil::SetTimeSource(nullptr, nullptr);
  }
};

void ClockFrames(benchmark::State& state, int64_t step) {
  screens s;
  timepg page(myscrnman::Get(0));
  page.OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  s.set.SetRoot(page.GetControl(0));
  s.set.RenderAll(&s.target);
  Frames(state, [&] {
    vWallSeconds += step;
    s.set.Render(&s.target, nullptr);
  });
}

void BM_TimePageClockNextSecond(benchmark::State& state) { ClockFrames(state, 1); }
BENCHMARK(BM_TimePageClockNextSecond);

void BM_TimePageClockSameSecond(benchmark::State& state) { ClockFrames(state, 0); }
BENCHMARK(BM_TimePageClockSameSecond);

}  // namespace
