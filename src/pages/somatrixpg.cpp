/*
 * Shows which sensors make which targets sold out and lets a tap change it. m_uFirstTarget and
 * m_uFirstSensor are the scroll origin that tags and grid share: origin plus screen position gives
 * a target index or a sensor, and TargetOf turns the index into the number used by the settings
 * and the so calls. The settings own the assignments and the grid keeps a copy for drawing, so an
 * edit goes to the settings first, then so::Update, then RefreshCells. Tag colours are refreshed
 * separately, by ShowTargets and ShowSensors.
 */
#include "pages/somatrixpg.h"

#include <algorithm>

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "so.h"

namespace {

constexpr textid kTitle = 1;  // "Sold Out"
constexpr textid kTask = 40;
constexpr textid kClearAll = 280;
constexpr textid kOverride = 281;
constexpr textid kSensors = 122;
constexpr uint32_t kCellFill = 0xFFD4D4D4;

// Summed in 64 bits, so two large counts cannot wrap to a small total.
uint64_t TargetCount() {
  return uint64_t(vCfgModel.GetValveCount()) + vCfgSetting.GetSoldOutExtraTargetCount();
}

}  // namespace

void somatrix::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  gfxdc& on = images::GetImage(IMGCAT_BUILTIN, IMG_MENU_SOCONNECT);
  gfxdc& off = images::GetImage(IMGCAT_BUILTIN, IMG_MENU_SONOCONNECT);
  dc.SetFillColorMode(kCellFill, GFXMOV);
  for (uint32_t r = 0; r < m_uLines; ++r) {
    for (uint32_t c = 0; c < m_uColumns; ++c) {
      rect cell = CellRect(r, c);  // FillRect clips it in place
      dc.FillRect(cell);
      gfxdc& mark = m_aCells[r][c] ? on : off;
      // An image without size cannot be stretched; the cell then keeps its plain fill.
      if (mark.GetWidth() == 0 || mark.GetHeight() == 0) continue;
      rect src = mark.GetView();
      // Computed afresh, since stretching the mark into a rectangle already cut by the fill would
      // distort it.
      cell = CellRect(r, c);
      dc.Blit(GFXSTRETCH | GFXOPAQUE, &mark, src, cell, 255);
    }
  }
}

// m_Stack is the first member, so it exists before the controls that take its address and outlives
// them.
somatrixpg::somatrixpg(cmnctl::screenman* sm)
    : m_Stack(this, STACK_ID, controlstack::FLAT, rect{0, 0, 1024, 768}),
      m_SensorScroll(sm, sm->GetOrientation(), &m_Stack, SENSOR_SCROLL_ID),
      m_TargetScroll(sm, sm->GetOrientation(), &m_Stack, TARGET_SCROLL_ID),
      m_Clear(sm, sm->GetOrientation(), &m_Stack, CLEAR_ID),
      m_Task(sm, sm->GetOrientation(), &m_Stack),
      m_Tabs(sm, sm->GetOrientation() ^ ORIENT_ROTATE, &m_Stack, TAB_ID),
      m_apTargets(),
      m_apSensors(),
      m_pGrid(nullptr),
      m_uFirstTarget(0),
      m_uFirstSensor(0) {
  m_SensorScroll.SetRect(rect{90, 208, 49, 509});
  m_TargetScroll.SetRect(rect{140, 718, 713, 49});
  m_Clear.SetTextId(kClearAll);
  m_Clear.SetRect(rect{879, 57, 70, 150});
  m_Task.SetTextId(kTask);
  m_Task.SetTextDirection(0);
  m_Task.SetAlignment(0, TEXTALIGN_MIDDLE);
  m_Task.SetPaddingX(10);
  m_Task.SetRect(rect{663, 0, 311, 50});
  m_Tabs.SetOptionCount(2);
  m_Tabs.SetOptionTextId(0, kOverride);
  m_Tabs.SetOptionTextId(1, kSensors);
  m_Tabs.SetMargin(0);
  m_Tabs.Move(362, 0);
  for (uint32_t i = 0; i < somatrix::LINES; ++i) {
    syruptag* t = new syruptag(sm, 5, &m_Stack);
    t->SetSingleLabel(1);
    t->SetRect(rect{803 - somatrix::PITCH * int32_t(i), 57, 50, 150});
    m_apTargets[i] = t;
  }
  for (uint32_t i = 0; i < SENSORS; ++i) {
    syruptag* t = new syruptag(sm, 0, &m_Stack);
    t->SetSingleLabel(1);
    t->ShowIcon(0);
    t->SetRect(rect{854, 208 + somatrix::PITCH * int32_t(i), 100, 50});
    m_apSensors[i] = t;
  }
  m_pGrid = new somatrix(&m_Stack, GRID_ID);
  m_pGrid->SetRect(rect{140, 208, somatrix::WIDTH, 509});
}

somatrixpg::~somatrixpg() {
  // The allocated controls go here, while m_Stack, their parent, still exists.
  m_pGrid->DeleteThis();
  for (syruptag* t : m_apSensors) t->DeleteThis();
  for (syruptag* t : m_apTargets) t->DeleteThis();
}

// With 12 valves and one extra target, index 11 gives 11, index 12 gives extra target 0, and index
// 13 gives false with *target untouched. Callers add origin and row in 64 bits, so a large origin
// cannot wrap round to a valve.
bool somatrixpg::TargetOf(uint64_t index, int32_t* target) {
  const uint32_t valves = vCfgModel.GetValveCount();
  if (index < valves) {
    *target = static_cast<int32_t>(index);
    return true;
  }
  if (index < TargetCount()) {
    *target = vCfgSetting.GetSoldOutExtraTarget(static_cast<uint32_t>(index - valves));
    return true;
  }
  return false;
}

void somatrixpg::ShowTargets() {
  const uint32_t valves = vCfgModel.GetValveCount();
  for (uint32_t i = 0; i < somatrix::LINES; ++i) {
    syruptag& tag = *m_apTargets[i];
    const uint64_t t = uint64_t(m_uFirstTarget) + i;
    int32_t target = 0;
    if (!TargetOf(t, &target)) {
      tag.SetSource(syruptag::KIND_NONE, 0);
      continue;
    }
    // The kind depends on the index, not on the target number, because an extra target's number is
    // no valve index.
    tag.SetSource(t < valves ? syruptag::KIND_VALVE : syruptag::KIND_TARGET, target);
    if (so::IsTargetSoldOut(target))
      tag.SetColours(0xFFFFFFFF, RED);
    else
      tag.SetDefaultColours();
  }
}

void somatrixpg::ShowSensors() {
  for (uint32_t i = 0; i < SENSORS; ++i) {
    syruptag& tag = *m_apSensors[i];
    const uint64_t s = uint64_t(m_uFirstSensor) + i;
    // From a first sensor of 3, tags 0 to 6 show sensors 3 to 9 and the last three are blanked.
    if (s >= SENSORS) {
      tag.SetSource(syruptag::KIND_NONE, 0);
      continue;
    }
    tag.SetSource(syruptag::KIND_SOINPUT, static_cast<int32_t>(s));
    if (so::GetInput(static_cast<uint32_t>(s)))
      tag.SetColours(0xFFFFFFFF, RED);
    else
      tag.SetDefaultColours();
  }
}

void somatrixpg::RefreshCells() {
  const uint64_t total = TargetCount();
  // Compared before subtracting, so an origin beyond the end gives no lines instead of a wrapped
  // count. With 16 targets and origin 4, 12 lines are shown.
  const uint64_t lines = total > m_uFirstTarget ? std::min<uint64_t>(total - m_uFirstTarget, somatrix::LINES) : 0;
  const uint32_t columns = m_uFirstSensor < SENSORS ? SENSORS - m_uFirstSensor : 0;
  bool changed = m_pGrid->SetShown(static_cast<uint32_t>(lines), columns);
  for (uint32_t r = 0; r < lines; ++r) {
    int32_t target = 0;
    if (!TargetOf(uint64_t(m_uFirstTarget) + r, &target)) continue;
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t sensor = m_uFirstSensor + c;
      // The |= still calls SetCell after a change was found; a short-circuit would leave later
      // cells stale.
      changed |= m_pGrid->SetCell(r, c, vCfgSetting.IsSoldOutTarget(sensor, target) ? 1 : 0);
    }
  }
  if (changed) m_pGrid->Invalidate();
}

void somatrixpg::ToggleCell(uint32_t targetIndex, uint32_t sensor) {
  int32_t target = 0;
  // Both numbers are absolute, with the scroll origin already added; a tap beyond the last target
  // or sensor does nothing.
  if (sensor >= SENSORS || !TargetOf(targetIndex, &target)) return;
  vCfgSetting.SetSoldOutTarget(sensor, target, !vCfgSetting.IsSoldOutTarget(sensor, target));
  so::Update();
  RefreshCells();
}

void somatrixpg::ClearAll() {
  vCfgSetting.ClearSoldOutTargets();
  so::Update();
  RefreshCells();
}

bool somatrixpg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  // Stack id 0 carries messages for the page as a whole; those of its controls arrive under
  // STACK_ID.
  if (stackId == 0) {
    if (code == MSG_SHOW) {
      vMenuTemplate.SetTitle(kTitle);
      m_SensorScroll.SetRange(SENSORS, SENSORS, 0);
      // All ten sensors fit beside the grid, so this bar has nothing to scroll.
      m_SensorScroll.SetVisible(0);
      const uint64_t total = TargetCount();
      m_TargetScroll.SetRange(static_cast<uint32_t>(total), somatrix::LINES, 0);
      // The bar appears from 15 targets on; 14 still fit.
      m_TargetScroll.SetVisible(total >= somatrix::LINES + 1 ? 1 : 0);
      // Reset before the three refresh calls below, which read the origin.
      m_uFirstTarget = m_uFirstSensor = 0;
      m_SensorScroll.SetPosition(0);
      m_TargetScroll.SetPosition(0);
      m_Tabs.SetSelection(1);
      ShowTargets();
      ShowSensors();
      RefreshCells();
      return true;
    }
    if (code == MSG_SOLDOUT) {
      // Only the tags depend on the sold-out state; the cells show assignments, which this message
      // leaves alone.
      ShowTargets();
      ShowSensors();
      return true;
    }
    return false;
  }
  if (stackId != STACK_ID) return false;
  switch (code) {
    case MSG_CLICK:
      if (a == GRID_ID) {
        const uint32_t ub = static_cast<uint32_t>(b);
        ToggleCell(m_uFirstTarget + (ub >> 16), m_uFirstSensor + (ub & 0xFFFF));
      } else if (a == CLEAR_ID) {
        ClearAll();
      } else if (a == TAB_ID && b == 0) {
        pages::ShowPage(pages::PAGE_SOLDOUT);
      }
      return false;
    case MSG_SCROLL:
    case MSG_SCROLL_DRAG:
      if (a == TARGET_SCROLL_ID) {
        // A negative position would turn into a huge index, so it counts as 0.
        m_uFirstTarget = b < 0 ? 0 : static_cast<uint32_t>(b);
        ShowTargets();
      } else if (a == SENSOR_SCROLL_ID) {
        m_uFirstSensor = b < 0 ? 0 : static_cast<uint32_t>(b);
        ShowSensors();
      }
      RefreshCells();
      return false;
    case MSG_MENU_BACK:
      vMenuTemplate.UnwindToLevel(a);
      return true;
    default:
      return false;
  }
}
