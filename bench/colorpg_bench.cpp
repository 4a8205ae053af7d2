// The colour page's hue and saturation field: a full redraw of its 512 x 512
// pixels, and the partial repaint a moving cursor causes (the field under the
// cursor's old and new places, 120 x 120 each, the size of the sample's
// cursor image). Budget and ratio as in framebudget.h (goals: at most 0.3
// and 0.05 of the frame).
#include <benchmark/benchmark.h>

#include "framebudget.h"
#include "pages/colorpg.h"
#include "rgbcolor.h"

namespace {

using framebudget::Frames;

constexpr rect kPicker = {91, 70, 552, 552};
constexpr int32_t kCursor = 120;

void Draw(colorpgpicker& picker, gfxdc& target, const rgn& clip) {
  target.SetClipRgn(clip);
  target.SetOrigin(kPicker.x, kPicker.y);
  picker.Draw(target, kPicker, nullptr);
}

void BM_ColorPickerFullRedraw(benchmark::State& state) {
  gfxdc target(framebudget::W, framebudget::H);
  colorpgpicker picker(nullptr, colorpg::ID_PICKER);
  picker.SetRect(kPicker);
  colorpg::Open(rgbcolor(), nullptr, 0, static_cast<uint8_t>(state.range(0)));
  rgn clip;
  clip.AddRect(kPicker);
  Frames(state, [&] { Draw(picker, target, clip); });
}
BENCHMARK(BM_ColorPickerFullRedraw)->Arg(0)->Arg(1)->ArgName("preview");

void BM_ColorPickerCursorRepaint(benchmark::State& state) {
  gfxdc target(framebudget::W, framebudget::H);
  colorpgpicker picker(nullptr, colorpg::ID_PICKER);
  picker.SetRect(kPicker);
  colorpg::Open(rgbcolor(), nullptr, 0, 1);
  uint32_t step = 0;
  Frames(state, [&] {
    // The cursor moves 8 px a frame along a diagonal of the field.
    int32_t x, y;
    colorpg::PickerPoint(step * 4 % 256, step * 4 % 256, &x, &y);
    ++step;
    rgn clip;
    clip.AddRect({x - kCursor / 2, y - kCursor / 2, kCursor, kCursor});
    clip.AddRect({x - kCursor / 2 - 8, y - kCursor / 2 - 8, kCursor, kCursor});
    Draw(picker, target, clip);
  });
}
BENCHMARK(BM_ColorPickerCursorRepaint);

}  // namespace
