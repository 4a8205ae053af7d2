/*
 * Guides a technician through a measured pour and turns the typed volume into a calibration
 * factor. A click on Start runs the pourer, OnFrame polls it to its end and then shows either a
 * fault message or the volume field. Ending that edit computes m_fNew, which stays a proposal
 * until Set makes it m_fCurrent and tells the parent. Setup has to come first, as it supplies the
 * pourer and the range table used by the later steps.
 */
#include "pages/calmeasprsubpg.h"

#include "base/strutil.h"
#include "cfgsetting.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"

namespace {

constexpr textid kInstructions = 91;
constexpr textid kStartText = 92;
constexpr textid kSetText = 93;
constexpr textid kCurrentCaption = 94;
constexpr textid kVolumeCaption = 95;
constexpr textid kLegend = 96;
constexpr textid kValue = 88;  // "{1} {2}"

}  // namespace

const calrange* calrangetable::Match(float value, bool catchAll) const {
  for (uint32_t i = 0; i < uCount; ++i) {
    const calrange& e = pRanges[i];
    // A catch-all entry ignores its own limits, and with catchAll false it is skipped even if the
    // value lies inside them. The first match wins, so a catch-all belongs behind the real ranges,
    // or it would hide them.
    if (e.bCatchAll ? catchAll : (e.fMin <= value && value <= e.fMax)) return &e;
  }
  return nullptr;
}

calmeasprsubpg::calmeasprsubpg(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r)
    : controlstack(parent, FLAT, r),
      m_pManager(sm),
      m_uFlags(flags),
      m_Instructions(sm, flags, this),
      m_Start(sm, flags, this, ID_START),
      m_Message(sm, flags, this),
      m_CurrentCaption(sm, flags, this),
      m_CurrentValue(sm, flags, this),
      m_CurrentIcon(this, 1),
      m_VolumeCaption(sm, flags, this),
      m_Volume(sm, flags, this, ID_VOLUME),
      m_VolumeUnit(sm, flags, this),
      m_NewValue(sm, flags, this),
      m_NewIcon(this, 1),
      m_Set(sm, flags, this, ID_SET),
      m_LegendCaption(sm, flags, this),
      m_aLegend{{sm, flags, this}, {sm, flags, this}, {sm, flags, this}},
      m_aLegendIcon{{this, 1}, {this, 1}, {this, 1}},
      m_uId(id),
      m_fCurrent(1.0f),
      m_fNew(1.0f),
      m_uPouring(0),
      m_pPourer(nullptr),
      m_pTable(nullptr) {
  // The panel is turned with the screen: its logical width is its height.
  const int32_t w = r.h;
  orient::SetRectInParent(flags, &m_Instructions, 0, 5, w, 90, 0);
  m_Instructions.SetAlignment(0, TEXTALIGN_TOP);
  m_Instructions.SetPaddingY(5);
  m_Instructions.SetWrapMode(1);
  m_Instructions.SetTextId(kInstructions);
  // The instructions take the captions of the two buttons as arguments, so the wording follows the
  // buttons if their texts change.
  m_Instructions.SetArgId(0, kStartText);
  m_Instructions.SetArgId(1, kSetText);

  orient::SetRectInParent(flags, &m_Start, 0, 95, 300, 80, 0);
  m_Start.SetFont(vFont61);
  m_Start.SetTextId(kStartText);

  orient::SetRectInParent(flags, &m_Message, 310, 95, w - 310, 80, 0);
  m_Message.SetAlign(0);
  m_Message.SetPaddingX(2);
  m_Message.SetWrapMode(1);
  m_Message.SetBackground(0xFFFFFFFF);
  m_Message.SetTextColour(0xFFFF0000);

  orient::SetRectInParent(flags, &m_CurrentCaption, 0, 200, w - 200, 60, 0);
  m_CurrentCaption.SetFont(vFont61);
  m_CurrentCaption.SetTextId(kCurrentCaption);

  orient::SetRectInParent(flags, &m_CurrentValue, w - 200, 205, 180, 50, 0);
  m_CurrentValue.SetAlignment(2, TEXTALIGN_MIDDLE);
  m_CurrentValue.SetFont(vFont61);
  m_CurrentValue.SetTextId(kValue);
  // 230 is the middle of the value's rows, 205 to 255. In a panel 648 wide the value spans 448 to
  // 628 and the icon point is at 638.
  PlaceIcon(m_CurrentIcon, w - 10, 230);

  orient::SetRectInParent(flags, &m_VolumeCaption, 0, 280, w - 325, 60, 0);
  m_VolumeCaption.SetFont(vFont61);
  m_VolumeCaption.SetTextId(kVolumeCaption);
  orient::SetRectInParent(flags, &m_Volume, w - 325, 285, 95, 50, 0);
  orient::SetRectInParent(flags, &m_VolumeUnit, w - 230, 285, 30, 50, 0);
  m_VolumeUnit.SetPaddingX(3);
  m_VolumeUnit.SetFont(vFont61);

  orient::SetRectInParent(flags, &m_NewValue, w - 200, 285, 180, 50, 0);
  m_NewValue.SetAlignment(2, TEXTALIGN_MIDDLE);
  m_NewValue.SetFont(vFont61);
  m_NewValue.SetTextId(kValue);
  PlaceIcon(m_NewIcon, w - 10, 310);

  orient::SetRectInParent(flags, &m_Set, w - 150, 335, 150, 50, 0);
  m_Set.SetTextId(kSetText);

  orient::SetRectInParent(flags, &m_LegendCaption, 0, 360, w - 150, 25, 0);
  m_LegendCaption.SetTextId(kLegend);
  for (uint32_t i = 0; i < 3; ++i) {
    // Rows at 385, 410 and 435; the icon point is 12 further down, about the middle of a 25 high
    // row.
    const int32_t y = 385 + 25 * static_cast<int32_t>(i);
    orient::SetRectInParent(flags, &m_aLegend[i], 30, y, w - 30, 25, 0);
    PlaceIcon(m_aLegendIcon[i], 18, y + 12);
  }
  // Comes last because it changes the children laid out above. Without a pourer a click on Start
  // is ignored.
  Setup(nullptr, nullptr, 1.0f);
}

calmeasprsubpg::~calmeasprsubpg() = default;

// dx and dy are logical offsets from the panel's own origin; the orient calls turn them into the
// panel's real coordinates, as SetRectInParent does for the other children.
void calmeasprsubpg::PlaceIcon(scaleimg& icon, int32_t dx, int32_t dy) {
  orient::point p;
  orient::AnchorPoint(&p, m_uFlags, rect{0, 0, GetRect().w, GetRect().h}, 0);
  orient::OffsetPoint(&p, m_uFlags, dx, dy);
  icon.Place(4, p.x, p.y, 1.0f);
}

// Takes back everything that follows a finished pour. The volume field is disabled as well as
// hidden, and OnFrame undoes both before it starts the edit.
void calmeasprsubpg::HideResult() {
  m_VolumeCaption.SetVisible(0);
  m_Volume.SetDisabled(1);
  m_Volume.SetVisible(0);
  m_VolumeUnit.SetVisible(0);
  m_NewValue.SetVisible(0);
  m_NewIcon.SetVisible(0);
  m_Set.SetState(cmnctl::menubtn::STATE_HIDDEN);
}

// Replaces the held pourer without stopping it, so a pour still running has to be ended with Stop
// first. The table may be null: the legend and range icons are then hidden and the factor is kept
// without being shown.
void calmeasprsubpg::Setup(pourer* p, const calrangetable* table, float current) {
  m_pPourer = p;
  m_pTable = table;
  m_uPouring = 0;
  // A unit setting outside the table falls back to entry 0. VolumeEntered repeats the same choice,
  // so the entry is converted in the unit shown beside it.
  const cfgunit& unit = vVolumeUnit[vCfgSetting.GetVolumeUnit() < CFG_UNIT_VOL_CNT ? vCfgSetting.GetVolumeUnit() : 0];
  m_VolumeUnit.SetTextId(unit.m_uShort);
  // One decimal more than the unit normally shows, with the range kept to five digits. For a unit
  // with 1 decimal, d is 2, step is 0.01 and the upper limit 999.99.
  const uint32_t d = unit.m_uDecimals + 1;
  float step = 1.0f;
  for (uint32_t i = 0; i < d; ++i) step /= 10.0f;
  m_Volume.SetPrecision(d);
  m_Volume.SetRange(0.0f, 99999.0f * step);
  m_Start.SetState(cmnctl::menubtn::STATE_NORMAL);
  m_Message.SetVisible(0);
  HideResult();
  const textid unitText = table ? table->uUnit : TEXTID_NONE;
  m_CurrentValue.SetArgId(1, unitText);
  m_NewValue.SetArgId(1, unitText);
  const uint32_t count = table ? table->uCount : 0;
  m_LegendCaption.SetVisible(count > 0);
  // The legend has room for three entries; Match still searches the whole table.
  for (uint32_t i = 0; i < 3; ++i) {
    if (i < count) {
      const calrange& e = table->pRanges[i];
      m_aLegend[i].SetTextId(e.uLegend);
      m_aLegend[i].SetArg(0, strutil::FormatFloat(table->uDecimals, e.fNominal));
      m_aLegendIcon[i].SetImage(e.uImageSet, e.uImageId);
    }
    m_aLegend[i].SetVisible(i < count);
    m_aLegendIcon[i].SetVisible(i < count);
  }
  // ShowCurrent leaves the icon untouched without a table, so one from an earlier Setup has to be
  // hidden here.
  if (!table) m_CurrentIcon.SetVisible(0);
  ShowCurrent(current);
}

void calmeasprsubpg::ShowRangeIcon(scaleimg& icon, uint8_t fallback, float value) {
  const calrange* e = m_pTable ? m_pTable->Match(value, fallback != 0) : nullptr;
  if (e) icon.SetImage(e->uImageSet, e->uImageId);
  icon.SetVisible(e != nullptr);
}

void calmeasprsubpg::ShowCurrent(float factor) {
  if (m_pTable) {
    ShowRangeIcon(m_CurrentIcon, 1, factor);
    m_CurrentValue.SetArg(0, strutil::FormatFloat(m_pTable->uDecimals, factor));
  }
  m_fCurrent = factor;
}

// m_uPouring is not cleared here. OnFrame and the Start click also test the pourer, so the flag
// has no effect until Setup resets it.
void calmeasprsubpg::Stop() {
  if (!m_pPourer) return;
  m_pPourer->Stop();
  m_pPourer = nullptr;
}

void calmeasprsubpg::OnFrame() {
  // The order of the tests matters: Poll is reached only during a pour, and its first false ends
  // the pour, so Check runs once for each.
  if (m_uPouring && m_pPourer && !m_pPourer->Poll()) {
    m_uPouring = 0;
    m_Start.SetState(cmnctl::menubtn::STATE_NORMAL);
    widestr message;
    // After a fault the volume field stays hidden, so no factor can be entered until another pour
    // succeeds.
    if (m_pPourer->Check(message)) {
      m_Message.SetText(message);
      m_Message.SetVisible(1);
    } else {
      m_VolumeCaption.SetVisible(1);
      m_Volume.SetDisabled(0);
      m_Volume.SetVisible(1);
      m_Volume.SetValue(0.0f);
      m_Volume.StartEdit();
      m_VolumeUnit.SetVisible(1);
    }
  }
  controlstack::OnFrame();
}

void calmeasprsubpg::VolumeEntered() {
  m_pManager->ReleaseFocus(&m_Volume);
  const cfgunit& unit = vVolumeUnit[vCfgSetting.GetVolumeUnit() < CFG_UNIT_VOL_CNT ? vCfgSetting.GetVolumeUnit() : 0];
  const float ml = m_Volume.GetValue() * unit.m_fToMetric;
  // Written as a negated comparison so that NaN is refused along with zero and negative volumes;
  // Factor expects a volume above 0. Refusing also withdraws a proposal from an earlier entry,
  // while the field stays open for another try.
  if (!(ml > 0.0f) || !m_pPourer) {
    m_NewValue.SetVisible(0);
    m_NewIcon.SetVisible(0);
    m_Set.SetState(cmnctl::menubtn::STATE_HIDDEN);
    return;
  }
  m_fNew = m_pPourer->Factor(ml);
  ShowRangeIcon(m_NewIcon, 1, m_fNew);
  if (m_pTable) m_NewValue.SetArg(0, strutil::FormatFloat(m_pTable->uDecimals, m_fNew));
  m_NewValue.SetVisible(1);
  m_Set.SetState(cmnctl::menubtn::STATE_NORMAL);
}

void calmeasprsubpg::SetCalibration() {
  if (m_pTable) {
    // The new factor has to be in m_fCurrent before the message below goes out, because the parent
    // reads it through GetFactor while handling that message.
    ShowCurrent(m_fNew);
  } else {
    m_fCurrent = m_fNew;
  }
  // Also hides Set, so the same result cannot be confirmed twice; the next one needs a new pour.
  HideResult();
  if (GetParent()) control::SendMessage(GetParent(), MSGMODE_BUBBLE, this, MSG_EDIT_DONE, m_uId, 0);
}

uint32_t calmeasprsubpg::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  (void)source;
  (void)b;
  if (code == MSG_CLICK) {
    // A click on Start during a pour or after Stop does nothing but still counts as handled.
    if (a == ID_START && !m_uPouring && m_pPourer) {
      m_uPouring = 1;
      m_Start.SetState(cmnctl::menubtn::STATE_DISABLED);
      m_pPourer->Start();
      m_Message.SetVisible(0);
      HideResult();
    } else if (a == ID_SET) {
      SetCalibration();
    }
    return 1;
  }
  if (code == MSG_EDIT_DONE && a == ID_VOLUME) {
    VolumeEntered();
    return 1;
  }
  return 0;
}
