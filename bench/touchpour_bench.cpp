// Latency of a pour from the touch screen, with the whole program as it runs
// (the sample dispenser, the simulated board and the peers, main-loop passes
// 1 ms apart as the loop runs them): from a press on the home page's pour
// button written to the touch device to the start-dispense frame written on
// the serial line, and from the lift to the stop frame, median and worst over
// 50 pours. The baseline, measured in the same run on the same program: the
// same frames after a direct pour::StartBrandPour and pour::Release. Reported
// as ratios (touch / direct) and as the time the touch path adds, in 10 ms
// frames (goal: at most three).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/xpathdoc.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "dloglink.h"
#include "linux/linuxserial.h"
#include "pages.h"
#include "pages/ivramainpg.h"
#include "pour.h"
#include "sysman/sysmanlink.h"
#include "touchfeed.h"
#include "wholeprogram.h"
#include "winman/refresh.h"

namespace {

using clk = std::chrono::steady_clock;

constexpr uint8_t kCmdDispense = 5;
constexpr uint8_t kCmdStop = 6;
constexpr int kPours = 50;
constexpr double kFrameMs = 10.0;

// Screen points of the home page (the turned screen): brand 0, its flavor,
// sparkling water, the pour button.
constexpr int32_t kBrand[2] = {501, 146};
constexpr int32_t kFlavor[2] = {227, 146};
constexpr int32_t kSparkling[2] = {227, 622};
constexpr int32_t kPour[2] = {264, 384};

// The serial port's own operations, and the real time of the last frame
// written per command (the program's writes pass through NotedWrite).
serialif vPort;
clk::time_point vLastWrite[256];
uint32_t vWrites[256];

uint16_t NotedWrite(const uint8_t* p, uint16_t n) {
  uint16_t w = vPort.Write(p, n);
  if (w >= 3 && p[0] == 0xB1 && p[1] == 0xFB) {
    vLastWrite[p[2]] = clk::now();
    ++vWrites[p[2]];
  }
  return w;
}

using wholeprogram::PassUntil;
using wholeprogram::Passes;

double Ms(clk::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

ivramainpg* HomePage() {
  auto* stack = dynamic_cast<pagestack*>(refresh::GetRoot(0));
  return stack ? dynamic_cast<ivramainpg*>(stack->GetOwner()) : nullptr;
}

benchmark::State* vState = nullptr;

// A press held until the page shows it took it, then the lift.
bool Touch(touchfeed::feed& feed, const int32_t* at, const std::function<bool()>& taken) {
  std::string error;
  if (!feed.At(at[0], at[1], touchfeed::feed::press::DOWN, &error)) return false;
  const bool ok = PassUntil(taken, 5000);
  if (!feed.Release(&error)) return false;
  Passes(50);  // the lift taken
  return ok;
}

void Measure(benchmark::State& state) {
  auto ready = [] {
    ivramainpg* page = HomePage();
    return page && page->GetWakeState() == ivramainpg::AWAKE && ctl::IsRunning() && pour::IsIdle() &&
           sysmanlink::IsConnected() && dloglink::IsConnected();
  };
  if (!PassUntil(ready, 30000)) return state.SkipWithError("the home page or the board did not come up");
  Passes(3000);  // the board's set-up exchanges settle

  std::unique_ptr<xpathdoc> doc(xpathdoc::Load("/var/system.xml"));
  touchfeed::feed feed;
  std::string error;
  if (!doc || !feed.Configure(doc.get(), &error) || !feed.Open(&error))
    return state.SkipWithError(("touch feed: " + error).c_str());

  std::vector<double> touchStart, touchStop, directStart, directStop;
  // Ticks until the frame of cmd goes out after writes; its time, or a negative
  // value when it never did.
  auto frameAfter = [](uint8_t cmd, uint32_t writes, clk::time_point from) {
    if (!PassUntil([&] { return vWrites[cmd] > writes; }, 3000)) return -1.0;
    return Ms(vLastWrite[cmd] - from);
  };
  auto poured = [] { return !pour::IsIdle(); };
  auto idle = [] { return pour::IsIdle(); };
  for (auto _ : state) {
    for (int i = 0; i < kPours; ++i) {
      ivramainpg* page = HomePage();
      if (!page) return state.SkipWithError("the home page went away");
      // A page gone idle between pours wakes on a touch first.
      if (page->GetWakeState() != ivramainpg::AWAKE &&
          !Touch(feed, kBrand, [&] { return page->GetWakeState() == ivramainpg::AWAKE; }))
        return state.SkipWithError("the home page did not wake");
      // The drink: brand 0 with its flavor and sparkling water, chosen again
      // when a pour's end or a time-out dropped it.
      const ivramainpg::choice& c = page->GetChoice();
      if (!c.m_uSelection && !Touch(feed, kBrand, [&] { return c.m_uSelection != 0; })) {
        return state.SkipWithError("the brand was not chosen");
      }
      if (c.m_uFlavorOffered && !c.m_uFlavorChosen && !Touch(feed, kFlavor, [&] { return c.m_uFlavorChosen != 0; }))
        return state.SkipWithError("the flavor was not chosen");
      if (c.m_uWaterOffered && !c.m_uWaterChosen && !Touch(feed, kSparkling, [&] { return c.m_uWaterChosen != 0; }))
        return state.SkipWithError("the water was not chosen");

      uint32_t starts = vWrites[kCmdDispense], stops = vWrites[kCmdStop];
      auto t0 = clk::now();
      if (!feed.At(kPour[0], kPour[1], touchfeed::feed::press::DOWN, &error))
        return state.SkipWithError(error.c_str());
      double start = frameAfter(kCmdDispense, starts, t0);
      if (start < 0) return state.SkipWithError("no dispense frame after the press");
      touchStart.push_back(start);
      // Lifted at a varying point of the board's heartbeat.
      Passes(150 + i * 7 % 100);
      auto t1 = clk::now();
      if (!feed.Release(&error)) return state.SkipWithError(error.c_str());
      double stop = frameAfter(kCmdStop, stops, t1);
      if (stop < 0) return state.SkipWithError("no stop frame after the lift");
      touchStop.push_back(stop);
      PassUntil(idle, 10000);

      // The same drink's frames, with the pour module called directly.
      starts = vWrites[kCmdDispense];
      stops = vWrites[kCmdStop];
      const int32_t slot = page->GetBrandSlot(0);
      t0 = clk::now();
      if (slot < 0 || !pour::StartBrandPour(static_cast<uint32_t>(slot), 0, nullptr, 0, true, 0))
        return state.SkipWithError("the direct pour was refused");
      start = frameAfter(kCmdDispense, starts, t0);
      PassUntil(poured, 100);
      Passes(150 + i * 7 % 100);
      t1 = clk::now();
      pour::Release();
      stop = frameAfter(kCmdStop, stops, t1);
      if (start < 0 || stop < 0) return state.SkipWithError("no frame after a direct call");
      directStart.push_back(start);
      directStop.push_back(stop);
      PassUntil(idle, 10000);
    }
  }
  const double ds = Median(directStart), dp = Median(directStop);
  state.counters["touch_start_median_ms"] = Median(touchStart);
  state.counters["touch_start_worst_ms"] = Worst(touchStart);
  state.counters["touch_stop_median_ms"] = Median(touchStop);
  state.counters["touch_stop_worst_ms"] = Worst(touchStop);
  state.counters["direct_start_median_ms"] = ds;
  state.counters["direct_stop_median_ms"] = dp;
  // Ratios to the direct call (its median; at least one pass, so a frame that
  // goes out within the call's own pass does not divide by nothing).
  state.counters["start_vs_direct"] = Median(touchStart) / std::max(ds, 1.0);
  state.counters["stop_vs_direct"] = Median(touchStop) / std::max(dp, 1.0);
  // What the touch path adds, in frames: worst touch against the direct median.
  state.counters["start_added_frames"] = (Worst(touchStart) - ds) / kFrameMs;
  state.counters["stop_added_frames"] = (Worst(touchStop) - dp) / kFrameMs;
}

// The step hook: the serial writes are noted once the frame layer is set up;
// the measurement runs at the first tear-down, while everything is still up.
bool Hook(const char* step, bool setup) {
  if (setup && std::string(step) == "arccache::Init") {
    linuxserial::GetInterface(0, &vPort);
    serialif noted = vPort;
    noted.Write = NotedWrite;
    comm::Init(noted);  // nothing has been sent yet
    return true;
  }
  if (setup || !vState) return true;
  benchmark::State& state = *vState;
  vState = nullptr;
  Measure(state);
  return true;
}

void BM_TouchPourLatency(benchmark::State& state) {
  vState = &state;
  wholeprogram::Run(state, {}, Hook);
}
// One run of the program for the 50 pours.
BENCHMARK(BM_TouchPourLatency)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
