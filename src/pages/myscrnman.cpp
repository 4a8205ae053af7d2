/*
 * Builds one screen manager for each of two screens and gives each a cursor, a backdrop, a frame
 * and up to two docked bars. The manager docks, shows and releases the bars but does not delete
 * them; menutemplate owns the ones it passes in.
 */
#include "pages/myscrnman.h"

#include "cmnctl/numpad.h"
#include "cmnctl/orient.h"
#include "gfx/gfxdc.h"
#include "pages/bootlogo.h"

namespace {
// Screen 1, screen 0.
myscrnman* vManagers[2] = {nullptr, nullptr};
}  // namespace

myscrnman::myscrnman(const screenmetrics& metrics, uint32_t orientation)
    : cmnctl::screenman(metrics, orientation),
      m_Cursor(nullptr),
      m_Backdrop(nullptr),
      m_Frame(nullptr),
      m_pTop(nullptr),
      m_pBottom(nullptr) {
  m_Backdrop.SetColor(0xFFB0B0B0, 0);
  m_Backdrop.SetZ(-1);
  m_Backdrop.SetVisible(0);
  m_Frame.SetVisible(0);
}

// The guard tests the entry made last, so a repeated call does nothing. The number pad goes to
// screen 0's manager only.
void myscrnman::CreateAll() {
  if (vManagers[1]) return;
  vManagers[0] = new myscrnman(vScreenMetrics, ORIENTATION);
  vManagers[1] = new myscrnman(vScreenMetrics, ORIENTATION);
  vManagers[1]->AddKeypad(&vNumpad, 1, 1);
}

// The array is reversed: screen 0 is entry 1, any other number entry 0. The result is null before
// CreateAll and after DestroyAll.
myscrnman* myscrnman::Get(uint32_t screen) { return vManagers[screen == 0 ? 1 : 0]; }

void myscrnman::DestroyAll() {
  delete vManagers[0];
  vManagers[0] = nullptr;
  delete vManagers[1];
  vManagers[1] = nullptr;
}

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

// The cursor, backdrop and frame are siblings of the manager, so each has to be moved along with
// it.
void myscrnman::SetParent(control* parent) {
  cmnctl::screenman::SetParent(parent);
  m_Cursor.SetParent(parent);
  m_Backdrop.SetParent(parent);
  m_Frame.SetParent(parent);
}

void myscrnman::ShowPanels(uint8_t on) {
  m_Backdrop.SetVisible(on);
  m_Frame.SetVisible(on);
  SetPanelVisible(m_pTop, on);
  SetPanelVisible(m_pBottom, on);
}

void myscrnman::SetPanels(cmnctl::panel* top, cmnctl::panel* bottom) {
  // Without this the old bars would stay docked with no pointer left to remove them.
  ClearPanels();
  if (top) AddPanel(top, 0, 0);
  m_pTop = top;
  if (bottom) AddPanel(bottom, 1, 0);
  m_pBottom = bottom;
}

// Must run while the bars still exist; the cleared pointers make a second call do nothing.
void myscrnman::ClearPanels() {
  if (m_pTop) RemovePanel(m_pTop);
  if (m_pBottom) RemovePanel(m_pBottom);
  m_pTop = nullptr;
  m_pBottom = nullptr;
}
