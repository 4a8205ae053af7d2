// Renders the whole repertoire of each built-in font to a PNG contact sheet,
// so that a person can look at the glyphs:
//
//   fontsheet <out dir>     writes font33.png, font43.png, ... font95.png
//
// Each row starts with the hexadecimal code point of its first glyph (in the
// 33 font) and holds 32 glyphs, each centred in its cell, black on white.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/bmpfont.h"
#include "gfx/gfxdc.h"

namespace {

class surface : public gfxdc_sw {
 public:
  void Finish() override {}
};

constexpr int PER_ROW = 32;
constexpr int LABEL_WIDTH = 64;

std::vector<uint32_t> CodePoints(const bmpfont::fontdef* f) {
  std::vector<uint32_t> cps;
  for (uint32_t i = 0; i < f->uRangeCount; ++i)
    for (uint32_t c = f->pRanges[i].uFirst; c <= f->pRanges[i].uLast; ++c) cps.push_back(c);
  std::sort(cps.begin(), cps.end());
  return cps;
}

bool WritePng(const std::string& path, const gfxdc_sw& dc) {
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(dc.GetWidth());
  img.height = static_cast<png_uint_32>(dc.GetHeight());
  img.format = PNG_FORMAT_BGRA;  // an ARGB word in little-endian memory
  bool ok = png_image_write_to_file(&img, path.c_str(), 0, dc.GetPixels(), dc.GetStride() * 4, nullptr);
  png_image_free(&img);
  return ok;
}

bool Sheet(const bmpfont::fontdef* f, const std::string& path) {
  std::vector<uint32_t> cps = CodePoints(f);
  int cellW = 4;
  for (uint32_t c : cps) {
    uint16_t x, row;
    uint8_t w;
    int8_t bearing, gap;
    bmpfont::GetGlyph(f, c, &x, &row, &w, &bearing, &gap);
    cellW = std::max(cellW, (w + 1) / 2 + 4);
  }
  const int cellH = (f->uLineHeight + f->iLineGap + 1) / 2 + 4;
  const int rows = static_cast<int>((cps.size() + PER_ROW - 1) / PER_ROW);
  surface dc;
  if (!dc.TryCreate(LABEL_WIDTH + PER_ROW * cellW, rows * cellH)) return false;
  rect all = {0, 0, dc.GetWidth(), dc.GetHeight()};
  dc.SetFillColor(0xFFFFFFFF);
  dc.FillRect(all);
  dc.SetPenColor(0xFF000000);
  for (size_t i = 0; i < cps.size(); ++i) {
    const int col = static_cast<int>(i % PER_ROW), row = static_cast<int>(i / PER_ROW);
    const int top = row * cellH;
    rect box;
    if (col == 0) {
      wchar_t label[16];
      std::swprintf(label, 16, L"%04X", cps[i]);
      rect clip = {0, top, LABEL_WIDTH, cellH};
      dc.SetClipRect(clip);
      bmpfont::DrawText(&box, &dc, 2, top + cellH / 2, 32, label, vFont33);
    }
    // Each glyph is clipped to its cell, so the mask's extent never limits it.
    rect clip = {LABEL_WIDTH + col * cellW, top, cellW, cellH};
    dc.SetClipRect(clip);
    const wchar_t text[2] = {static_cast<wchar_t>(cps[i]), 0};
    bmpfont::DrawText(&box, &dc, clip.x + cellW / 2, top + 2, bmpfont::BMPFONT_DRAW_C, text, f);
  }
  return WritePng(path, dc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fontsheet <out dir>\n");
    return 2;
  }
  const std::pair<const char*, const bmpfont::fontdef*> fonts[] = {
      {"font33", vFont33}, {"font43", vFont43}, {"font61", vFont61}, {"font71", vFont71}, {"font95", vFont95}};
  int status = 0;
  for (const auto& f : fonts) {
    std::string path = std::string(argv[1]) + "/" + f.first + ".png";
    if (!Sheet(f.second, path)) {
      std::fprintf(stderr, "fontsheet: cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
