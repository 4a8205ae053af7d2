// Image decoding, thumbnails and the archive cache. The baseline is memcpy of
// one 1024 x 768 screen (3 MiB), measured in the same run: compare the
// bytes-per-second figures (every image benchmark counts the decoded pixels'
// bytes).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "arccache.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "pkgfile.h"
#include "support/pngbuild.h"
#include "support/tgabuild.h"

namespace {

constexpr uint32_t kW = 1024, kH = 768;
// The braces widen kW to 64 bits before the multiplication: 1024 * 768 * 4 = 3,145,728 bytes.
constexpr int64_t kScreenBytes = int64_t{kW} * kH * 4;

// A plausible picture: gradients with a little texture.
uint32_t Picture(uint32_t x, uint32_t y) {
  // Alpha is always 0xFF. Red runs 0 to 255 across the width (1023 / 4 = 255), green 0 to 255 down
  // the height (767 / 3 = 255), and the xor leaves 0 to 31 in blue, so neighbouring pixels seldom
  // repeat.
  return 0xFF000000u | ((x / 4) & 0xFF) << 16 | ((y / 3) & 0xFF) << 8 | (((x * 7) ^ (y * 13)) & 0x1F);
}

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint32_t> src(kW * kH, 0x11223344), dst(src.size());
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size() * 4);
    // Keeps the compiler from dropping a copy whose result is never read.
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_MemcpyScreen);

void BM_PngDecodeTurned(benchmark::State& state) {
  std::string png = testsupport::BuildPng(kW, kH, Picture);
  imgloadctx ctx;
  for (auto _ : state) {
    // A new surface each pass, so its set-up and release are part of the time.
    gfxdc img;
    images::DecodeImage(&img, png.data(), static_cast<uint32_t>(png.size()), IMGTYPE_PNG, &ctx);
    benchmark::DoNotOptimize(img.GetPixels());
  }
  // ctx outlives the loop, so its scratch buffer is released once, after the last decode.
  delete[] ctx.m_pdwScratch;
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_PngDecodeTurned)->Unit(benchmark::kMillisecond);

void BM_TgaRleDecode(benchmark::State& state) {
  testsupport::tgaimage t;
  t.type = 10;
  t.depth = 32;
  // 0x20 puts the first row at the top; the low 8 is the count of alpha bits.
  t.descriptor = 0x28;
  t.width = kW;
  t.height = kH;
  // Clearing the low four bits of x gives pixels 0 to 15 one colour and 16 to 31 the next: 64 runs
  // a row. Red steps by 4 between them, so adjacent runs never merge.
  for (uint32_t y = 0; y < kH; y++)
    for (uint32_t x = 0; x < kW; x++) t.pixels.push_back(Picture(x & ~15u, y));  // runs of 16
  std::string tga = testsupport::BuildTga(t);
  imgloadctx ctx;
  for (auto _ : state) {
    gfxdc img;
    images::DecodeImage(&img, tga.data(), static_cast<uint32_t>(tga.size()), IMGTYPE_TGA, &ctx);
    benchmark::DoNotOptimize(img.GetPixels());
  }
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_TgaRleDecode)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
  gfxdc src;
  src.Create(kW, kH);
  for (uint32_t y = 0; y < kH; y++)
    for (uint32_t x = 0; x < kW; x++) src.PutPixel(x, y, Picture(x, y));
  for (auto _ : state) {
    gfxdc thumb;
    images::MakeThumb(&thumb, &src, nullptr);
    benchmark::DoNotOptimize(thumb.GetPixels());
  }
  // Counts the source pixels read, not the smaller thumbnail's.
  state.SetBytesProcessed(state.iterations() * kScreenBytes);
}
BENCHMARK(BM_Thumbnail);

// Package reads: a hit reuses the open file and its tables; a miss (the
// cache held by another access) opens and parses the package each time.
struct cachefixture {
  cachefixture() {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/imgbench.XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/pkg.brand";
    FILE* out = fopen(path.c_str(), "wb");
    pkgfile::writer* w = pkgfile::CreateWriter(out);
    // The 40 here, the loop below and the modulus in CacheRead must agree.
    pkgfile::Reserve(w, 40, 0);
    std::string member(16384, 'm');
    for (int i = 0; i < 40; i++) pkgfile::AddMember(w, member.data(), static_cast<uint32_t>(member.size()));
    pkgfile::Finish(w);
    pkgfile::DeleteWriter(w);
    // Flushes the buffered bytes, so a later open by path finds the whole package.
    fclose(out);
    arccache::Init();
  }
  ~cachefixture() {
    arccache::Shutdown();
    // The file goes first: rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir, path;
};

void CacheRead(benchmark::State& state, bool hold) {
  cachefixture fx;
  if (hold) arccache::TryHold();
  uint32_t member = 0;
  for (auto _ : state) {
    std::unique_ptr<char[]> buf;
    uint32_t size;
    // Walks members 0 to 39 and wraps, so successive reads never ask for the same one.
    arccache::ReadMember(fx.path.c_str(), member++ % 40, &buf, &size);
    benchmark::DoNotOptimize(buf.get());
  }
  // Must precede the end of the function, where fx shuts the cache down.
  if (hold) arccache::Unhold();
  state.SetBytesProcessed(state.iterations() * 16384);
}
// The very first read still has to open the package; the many iterations after it hide that cost.
void BM_CacheHit(benchmark::State& state) { CacheRead(state, false); }
void BM_CacheMiss(benchmark::State& state) { CacheRead(state, true); }
BENCHMARK(BM_CacheHit);
BENCHMARK(BM_CacheMiss);

}  // namespace
