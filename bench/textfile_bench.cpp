// Text-file loading and price parsing. Baselines measured in the same run:
// reading the same file with fread into a buffer, and wcstoll of the same
// number texts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "base/textfile.h"
#include "price.h"

namespace {

// A temporary file of about 256 KiB of mixed UTF-8 text, removed at exit.
class benchfile {
 public:
  // mkstemp overwrites the X's in m_path with the name it picked, so the path must be a writable
  // array and is valid only after this call. A short write aborts too, so Size() always matches
  // the file.
  explicit benchfile(const std::string& bytes) {
    int fd = mkstemp(m_path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) abort();
    close(fd);
    m_size = bytes.size();
  }
  ~benchfile() { unlink(m_path); }
  const char* Path() const { return m_path; }
  size_t Size() const { return m_size; }

 private:
  char m_path[32] = "/tmp/textfile_bench.XXXXXX";
  size_t m_size = 0;
};

const benchfile& Utf8File() {
  // Built on the first call and shared, so both file benchmarks read the same bytes. Whole 38-byte
  // lines are appended until 256 KiB is reached, giving 262162 bytes with no character cut at the
  // end.
  static benchfile f([] {
    std::string s;
    while (s.size() < 256 * 1024) s += "Licence text \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 2,50 \xF0\x9F\x98\x80 line\n";
    return s;
  }());
  return f;
}

void BM_FreadBaseline(benchmark::State& state) {
  const benchfile& f = Utf8File();
  std::vector<char> buf(f.Size());
  for (auto _ : state) {
    // Opening and closing are timed as well, because textfile::Load is also given a path on each
    // pass.
    FILE* s = fopen(f.Path(), "rb");
    size_t n = fread(buf.data(), 1, buf.size(), s);
    fclose(s);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_FreadBaseline);

void BM_TextfileLoadUtf8(benchmark::State& state) {
  const benchfile& f = Utf8File();
  for (auto _ : state) {
    // A new object on each pass keeps one load from reusing the state of the last; its destruction
    // is part of the time.
    textfile t;
    if (!t.Load(f.Path(), textfile::AUTO)) abort();
    benchmark::DoNotOptimize(t.GetText());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.Size()));
}
BENCHMARK(BM_TextfileLoadUtf8);

// The texts cover a sign, surrounding spaces, a missing fraction, more than six decimals, and the
// digits of the largest int64_t with six of them after the point.
const wchar_t* const NUMBERS[] = {L"2.5", L"-0.0000005", L"1.23456749", L"9223372036854.775807", L"0.9999995",
                                  L"12", L"  3.10 ", L"1999.99"};

void BM_WcstollBaseline(benchmark::State& state) {
  for (auto _ : state) {
    // wcstoll skips leading spaces and stops at the point, so "1999.99" gives 1999: the baseline
    // converts only the integer part.
    for (const wchar_t* n : NUMBERS) benchmark::DoNotOptimize(wcstoll(n, nullptr, 10));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (sizeof NUMBERS / sizeof NUMBERS[0])));
}
BENCHMARK(BM_WcstollBaseline);

void BM_PriceParse(benchmark::State& state) {
  for (auto _ : state) {
    for (const wchar_t* n : NUMBERS) {
      price p;
      benchmark::DoNotOptimize(price::Parse(p, n));
      benchmark::DoNotOptimize(p);
    }
  }
  // Counted per number text, not per pass over the table, to match the baseline's rate.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (sizeof NUMBERS / sizeof NUMBERS[0])));
}
BENCHMARK(BM_PriceParse);

void BM_PriceFormat(benchmark::State& state) {
  int64_t v = 1234567;
  for (auto _ : state) {
    widestr s = price::Format(price(v));
    benchmark::DoNotOptimize(s.GetText());
    // The value changes on every pass, 1234567 then 1242486, so the same number is not formatted
    // over and over.
    v += 7919;
  }
}
BENCHMARK(BM_PriceFormat);

}  // namespace
