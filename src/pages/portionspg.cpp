/*
 * Edits the four sizes as a chain of number fields that write through to the settings. On MSG_SHOW
 * the page has its rows copy their stored values into the fields and activates the first enabled
 * row. A field's notices go to its row, which stores the value, applies the cut rule and moves the
 * focus; a finished row bubbles MSG_PORTION_NEXT and the page picks the next one. Load must run
 * before the fields are used, since until then the amount fields have neither their range nor
 * their unit.
 */
#include "pages/portionspg.h"

#include <algorithm>

#include "cfgsetting.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "linux/assertion.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 2;  // "Portions"
constexpr textid kDisableKey = 32;
constexpr uint32_t kActiveFill = 0xFFFFFFC0;
constexpr uint32_t kIdleFill = 0xFFD4D4D4;
constexpr uint32_t kCross = 0xFFFF0000;
constexpr uint32_t kUnitTextCode = 36;  // reading direction 4, cross middle
constexpr float kMaxAmount = 9999.0f;
// Below these a step counts as none.
constexpr float kAmountNone = 0.5f;
constexpr float kSettleNone = 0.05f;
// The middle of each field's column: left edge 114 - 52k plus half of the width 50 gives 139, 87
// and 35.
constexpr int32_t kStepX[portionpgsub::STEP_COUNT] = {139, 87, 35};

// The settings' volume units as step units.
const portionunit* VolumeUnit(uint32_t index) {
  static const portionunit units[CFG_UNIT_VOL_CNT] = {
      {vVolumeUnit[0].m_uShort, vVolumeUnit[0].m_uLong, vVolumeUnit[0].m_fFromMetric, vVolumeUnit[0].m_fToMetric,
       int32_t(vVolumeUnit[0].m_uDecimals)},
      {vVolumeUnit[1].m_uShort, vVolumeUnit[1].m_uLong, vVolumeUnit[1].m_fFromMetric, vVolumeUnit[1].m_fToMetric,
       int32_t(vVolumeUnit[1].m_uDecimals)},
  };
  return &units[index < CFG_UNIT_VOL_CNT ? index : 0];
}

// Centred on (cx, cy), halves truncated toward zero.
void BlitCentred(gfxdc& dc, uint32_t slot, int32_t cx, int32_t cy, uint8_t alpha) {
  gfxdc& img = images::GetImage(IMGCAT_BUILTIN, slot);
  if (img.GetWidth() == 0 || img.GetHeight() == 0) return;
  rect src = img.GetView();
  rect dst{cx - src.w / 2, cy - src.h / 2, src.w, src.h};
  dc.Blit(GFXBLEND, &img, src, dst, alpha);
}

}  // namespace

const portionunit portionpgsub::SECONDS = {27, 27, 1.0f, 1.0f, 0};

// A field's id is its step number, which OnMessage gets back as a; DISABLE_KEY is 3 so that it
// cannot collide with ids 0 to 2. The amount fields get their ranges in Load because these depend
// on the unit.
portionpgsub::portionpgsub(cmnctl::screenman* sm, control* parent, uint32_t size)
    : control(parent, 1), m_pManager(sm), m_uSize(size), m_uActive(0), m_uDisabled(0), m_apFields() {
  for (uint32_t k = 0; k < STEP_COUNT; ++k) {
    m_apFields[k] = new cmnctl::numedit(sm, sm->GetOrientation(), this, k);
    m_apFields[k]->SetRect(rect{114 - 52 * int32_t(k), 214, 50, 95});
    m_apFields[k]->SetZ(1);
    m_apUnits[k] = &SECONDS;
  }
  m_apFields[1]->SetRange(0.0f, 60.0f);
  m_apFields[1]->SetPrecision(1);
}

portionpgsub::~portionpgsub() {
  if (m_uActive) m_pManager->RemoveKeys(this, 0);
  for (cmnctl::numedit* f : m_apFields) f->DeleteThis();
}

float portionpgsub::Stored(uint32_t step) { return m_apFields[step]->GetValue() * m_apUnits[step]->fStorage; }

// Compares in stored units, so the limit does not move with the volume unit shown.
bool portionpgsub::IsNone(uint32_t step) { return Stored(step) < (step == 1 ? kSettleNone : kAmountNone); }

void portionpgsub::Load() {
  m_uDisabled = vCfgSetting.IsPortionEnabled(m_uSize) ? 0 : 1;
  const pourportion p = vCfgSetting.GetPortion(m_uSize);
  const float stored[STEP_COUNT] = {p.m_fPour, p.m_fSettle, p.m_fTopoff};
  bool cut = false;
  // The unit is set before the value, because IsNone reads the field back through it. Once a step
  // is none the later ones are disabled: with 100 ml, 0 s and 20 ml stored, pour and settle stay
  // enabled and top-off does not.
  for (uint32_t k = 0; k < STEP_COUNT; ++k) {
    cmnctl::numedit& f = *m_apFields[k];
    if (k == 1) {
      m_apUnits[k] = &SECONDS;
    } else {
      const portionunit* u = VolumeUnit(vCfgSetting.GetVolumeUnit());
      m_apUnits[k] = u;
      f.SetRange(0.0f, kMaxAmount * u->fDisplay);
      f.SetPrecision(uint32_t(std::max(u->iDecimals + 1, 0)));
    }
    f.SetValue(stored[k] * m_apUnits[k]->fDisplay);
    f.SetDisabled(m_uDisabled || cut ? 1 : 0);
    if (IsNone(k)) cut = true;
  }
  Invalidate();
}

void portionpgsub::ApplyCut() {
  const bool pourNone = IsNone(0);
  m_apFields[1]->SetDisabled(pourNone ? 1 : 0);
  m_apFields[2]->SetDisabled(pourNone || IsNone(1) ? 1 : 0);
}

void portionpgsub::Focus(uint32_t step) { m_pManager->SetFocus(m_apFields[step]); }

// May be called repeatedly: the key is added only on the change to active. Focus goes to the pour
// field only when no field has it, so a tap on another field keeps the focus there.
void portionpgsub::SetActive(uint8_t active) {
  if (active) {
    if (!m_uActive) {
      m_uActive = 1;
      Invalidate();
      m_pManager->AddKey(this, DISABLE_KEY, kDisableKey, 1);
    }
    bool focused = false;
    for (cmnctl::numedit* f : m_apFields) focused = focused || f->HasFocus();
    if (!focused) Focus(0);
    return;
  }
  if (!m_uActive) return;
  m_uActive = 0;
  Invalidate();
  m_pManager->RemoveKeys(this, 0);
}

void portionpgsub::ActivateFromTap() {
  // The broadcast goes first because a row answers it by deactivating; sent afterwards, it could
  // switch this row off again.
  control::SendMessage(GetParent(), MSGMODE_TREE, this, MSG_PORTION_ACTIVE, 0, 0);
  SetActive(1);
}

void portionpgsub::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  UI_ASSERT(m_uSize < 4, "pages/portionspg");
  rect all{0, 0, m_rRect.w, m_rRect.h};
  dc.SetFillColor(m_uActive ? kActiveFill : kIdleFill);
  dc.FillRect(all);
  dc.SetPenColor(0xFF000000);
  dc.SetFillColor(0xFF000000);
  for (uint32_t k = 0; k < STEP_COUNT; ++k) {
    rect drawn;
    bmpfont::DrawText(&drawn, &dc, kStepX[k], 312, kUnitTextCode, vTextTable.GetText(m_apUnits[k]->uShort), vFont61);
  }
  BlitCentred(dc, IMG_SIZE_S + m_uSize, 87, 87, m_uDisabled ? 64 : 255);
  if (m_uDisabled) {
    dc.SetPenColor(kCross);
    // Three lines one pixel apart thicken each diagonal of the cross, which reaches 50 pixels
    // either way from the icon's centre at 87, 87.
    dc.DrawLine(37, 37, 137, 137);
    dc.DrawLine(38, 37, 137, 136);
    dc.DrawLine(37, 38, 136, 137);
    dc.DrawLine(37, 137, 137, 37);
    dc.DrawLine(38, 137, 137, 38);
    dc.DrawLine(37, 136, 136, 37);
  }
  const uint32_t steps[STEP_COUNT] = {IMG_MENU_PC_FILL, IMG_MENU_PC_SETTLE, IMG_MENU_PC_TOPOFF};
  for (uint32_t k = 0; k < STEP_COUNT; ++k) BlitCentred(dc, steps[k], kStepX[k], 194, 255);
}

uint32_t portionpgsub::OnInput(inputevent& ev) {
  if (ev.m_uType == inputevent::PRESS) {
    ev.m_uWanted = inputevent::WANT_TAP;
    return 1;
  }
  if (ev.m_uType != inputevent::TAP) return 1;
  if (m_uDisabled) {
    vCfgSetting.SetPortionEnabled(m_uSize, true);
    m_uDisabled = 0;
    // ApplyCut covers settle and top-off only, so the pour field is enabled here, before SetActive
    // may give it the focus.
    m_apFields[0]->SetDisabled(0);
    ApplyCut();
    Invalidate();
  }
  ActivateFromTap();
  return 0;
}

uint32_t portionpgsub::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_PORTION_ACTIVE:
      SetActive(0);
      return 1;
    case MSG_CLICK:
      if (a == DISABLE_KEY) {
        vCfgSetting.SetPortionEnabled(m_uSize, false);
        m_uDisabled = 1;
        for (cmnctl::numedit* f : m_apFields) f->SetDisabled(1);
        Invalidate();
        control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_PORTION_NEXT, m_uSize, 0);
      } else if (a < STEP_COUNT && !m_uActive) {
        ActivateFromTap();
      }
      return 1;
    case MSG_EDIT_DONE: {
      if (a >= STEP_COUNT) return 1;
      cmnctl::numedit& f = *m_apFields[a];
      // A pour of 0.3 ml is below the limit, so the field is zeroed first and 0 is what gets
      // stored.
      if (IsNone(a)) f.SetValue(0.0f);
      vCfgSetting.SetPortionStep(m_uSize, a, Stored(a));
      const bool enter = b == 0;
      const bool none = IsNone(a);
      if (a == 0) {
        ApplyCut();
      } else if (a == 1) {
        m_apFields[2]->SetDisabled(none ? 1 : 0);
      }
      // Enter on a settle of 0 passes over the disabled top-off and goes on to the next size, as
      // does Enter on the last field.
      if (enter) {
        if (a < 2 && !none)
          Focus(a + 1);
        else
          control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_PORTION_NEXT, m_uSize, 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}

portionspg::portionspg(cmnctl::screenman* sm)
    : controlstack(nullptr, controlstack::FLAT, rect{0, 0, sm->GetMetrics().iWidth, sm->GetMetrics().iHeight}),
      m_pManager(sm),
      m_apRows() {
  for (uint32_t k = 0; k < ROW_COUNT; ++k) {
    m_apRows[k] = new portionpgsub(sm, this, k);
    m_apRows[k]->SetRect(rect{779 - 175 * int32_t(k % 2), 29 + 355 * int32_t(k / 2), 174, 354});
  }
}

portionspg::~portionspg() {
  for (portionpgsub* r : m_apRows) r->DeleteThis();
}

uint32_t portionspg::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  switch (code) {
    case MSG_SHOW: {
      vMenuTemplate.SetTitle(kTitle);
      for (portionpgsub* r : m_apRows) r->Load();
      bool found = false;
      for (portionpgsub* r : m_apRows) {
        if (!found && !r->IsDisabled()) {
          found = true;
          r->SetActive(1);
        } else {
          r->SetActive(0);
        }
      }
      return 1;
    }
    case MSG_PORTION_NEXT: {
      const uint32_t s = a % ROW_COUNT;
      m_apRows[s]->SetActive(0);
      // Starts after s, wraps round and ends at s itself: from 3 the order is 0, 1, 2, 3. A sole
      // enabled size is thus activated again, and with all sizes disabled none is.
      for (uint32_t i = 1; i <= ROW_COUNT; ++i) {
        portionpgsub* r = m_apRows[(s + i) % ROW_COUNT];
        if (r->IsDisabled()) continue;
        r->SetActive(1);
        break;
      }
      return 1;
    }
    case MSG_MENU_BACK:
      vMenuTemplate.UnwindToLevel(a);
      // Takes back the Disable key, which the active row had added.
      for (portionpgsub* r : m_apRows) r->SetActive(0);
      return 1;
    default:
      return 0;
  }
}
