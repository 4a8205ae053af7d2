// String copy and UTF-8 conversion throughput; memcpy of the same bytes is the
// baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/utf8str.h"
#include "base/widestr.h"

namespace {

// Both buffers are allocated before the loop, so only the memcpy itself is timed.
void BM_MemcpyBaseline(benchmark::State& state) {
  std::vector<char> src(static_cast<size_t>(state.range(0)), 'a'), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MemcpyBaseline)->Arg(4096);

void BM_WidestrCopyAssign(benchmark::State& state) {
  widestr a(L"Cola Zero 500 ml");
  widestr b;
  // Each pass times a copy construction, an assignment over the text left by the previous pass,
  // and the destruction of c; b outlives the loop.
  for (auto _ : state) {
    widestr c(a);
    b = c;
    benchmark::DoNotOptimize(b.GetText());
  }
}
BENCHMARK(BM_WidestrCopyAssign);

std::string MixedUtf8(size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += "Limonade \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 2,50 \xED\x95\x9C ";
  // The phrase is 28 bytes, so for 4096 the loop stops at 4116 and this cuts back to 4096, just
  // after an ASCII "Limonade". Another size can cut inside a multi-byte character: 16 would end on
  // the first byte of the euro sign.
  s.resize(bytes - bytes % 16);
  return s;
}

void BM_Utf8Decode(benchmark::State& state) {
  std::string s = MixedUtf8(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    widestr w = widestr::FromUtf8(s.c_str());
    benchmark::DoNotOptimize(w.GetText());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_Utf8Decode)->Arg(4096);

void BM_Utf8Encode(benchmark::State& state) {
  // Decoded once outside the loop, so that only the encoding is timed.
  widestr w = widestr::FromUtf8(MixedUtf8(static_cast<size_t>(state.range(0))).c_str());
  for (auto _ : state) {
    utf8str u(w);
    benchmark::DoNotOptimize(u.GetText());
  }
  // The requested size equals the length of the UTF-8 text only for multiples of 16, as 4096 is.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Utf8Encode)->Arg(4096);

}  // namespace
