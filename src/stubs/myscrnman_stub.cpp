// Stand-in for the screen managers until the common screen manager exists;
// the boot screen itself is drawn as the system shows it.
#include "gfx/gfxdc.h"
#include "pages/bootlogo.h"
#include "pages/myscrnman.h"

void myscrnman::CreateAll() {}
myscrnman* myscrnman::Get(uint32_t) { return nullptr; }

void myscrnman::DrawBootScreen(gfxdc_sw& dc) {
  rect all = {0, 0, 1024, 768};
  dc.SetFillColorMode(0xFFE31833, 0);
  dc.FillRect(all);
  dc.SetPenColorMode(0xFFFFFFFF, 1);
  rect logo = {0, 0, bootlogo::WIDTH, bootlogo::HEIGHT};
  dc.DrawAlphaMask(bootlogo::GetMask(), bootlogo::WORDS_PER_ROW, logo, (1024 - bootlogo::WIDTH) / 2,
                   (768 - bootlogo::HEIGHT) / 2);
  dc.SetFillColorMode(0xFF000000, 0);
}

void myscrnman::DestroyAll() {}
void myscrnman::SetParent(control*) {}
void myscrnman::SetLayoutCallback(layoutcallback, void*) {}
