// The scrolled licence page, frame by frame, for bench/board_scroll.py: for
// each step (600, 20 and 1 px) three frames to settle into the step, then 12
// frames, each between CountOn and CountOff, the marks the instruction
// counter watches under qemu-arm. Prints the content length and positions.
#include <cstdio>

#include "support/licenceview.h"

extern "C" __attribute__((noipa)) void boardscroll_CountOn() { asm volatile("nop" ::: "memory"); }
extern "C" __attribute__((noipa)) void boardscroll_CountOff() { asm volatile("nop\n\tnop" ::: "memory"); }

int main() {
  testsupport::LicenceView v;
  if (!v.Ok()) return 1;
  const int32_t room = v.Room();
  constexpr int kSettle = 3, kFrames = 12;
  for (int32_t step : {600, 20, 1}) {
    int32_t pos = room / 2, dir = step;
    v.ScrollTo(pos);
    v.Frame();
    for (int i = 0; i < kSettle + kFrames; ++i) {
      if (pos + dir > room || pos + dir < 0) dir = -dir;
      pos += dir;
      v.WaitFlip();
      if (i >= kSettle) boardscroll_CountOn();
      v.ScrollTo(pos);
      v.Frame();
      if (i >= kSettle) boardscroll_CountOff();
    }
    printf("step %d: room %d, last position %d\n", step, room, v.Position());
  }
  return 0;
}
