/*
 * Turns the model's accepted pairs and the valve's record into radio options, and the selections
 * back into a record. Show fills m_auFunctions and calls UpdateTypes, which fills m_auTechs and
 * puts the type and water controls on or off the page. Both arrays translate an option index into
 * a function or tech value, so they must match the options the radios currently show. Clicks
 * change only this page state; Leave reads it through the same arrays.
 */
#include "pages/vtypepg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 127;  // "{1} Valve Type"
constexpr textid kFunctionText = 128;
constexpr textid kTypeText = 129;
constexpr textid kWaterText = 60;
constexpr textid kNoWater = 136;  // "No compatible water modules found!"
// The order is that of the carbonation values: the index of the selected option is what Leave
// passes to SetCarbonation.
constexpr textid kWaterTypes[3] = {34, 33, 118};
// The type and water radios are taken off the page by moving them to this position, while their
// labels are hidden.
constexpr int32_t kOff = -200;
constexpr uint32_t kMenuPictures = IMGCAT_BRAND_MENU | IMGCAT_FLAVOR_MENU;

void Heading(cmnctl::txtlabel& l, const rect& r, textid text) {
  l.SetRect(r);
  l.SetAlignment(1, TEXTALIGN_GLYPHBOTTOM);
  l.SetPaddingY(5);
  l.SetTextId(text);
}

bool Accepts(const cfgmodelvalve& m, uint32_t function, uint32_t tech) {
  const uint32_t n = m.GetAcceptCount();
  for (uint32_t i = 0; i < n; ++i)
    if (m.m_aAccepts[i].m_iFunction == static_cast<int32_t>(function) &&
        m.m_aAccepts[i].m_iTech == static_cast<int32_t>(tech))
      return true;
  return false;
}

bool AcceptsFunction(const cfgmodelvalve& m, uint32_t function) {
  for (uint32_t t = 0; t < cfgvalve::TECH_COUNT; ++t)
    if (Accepts(m, function, t)) return true;
  return false;
}

}  // namespace

vtypepg::vtypepg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_Message(sm, sm->GetOrientation(), this),
      m_FunctionLabel(sm, sm->GetOrientation(), this),
      m_TypeLabel(sm, sm->GetOrientation(), this),
      m_WaterLabel(sm, sm->GetOrientation(), this),
      m_Function(sm, sm->GetOrientation(), this, FUNCTION_ID),
      m_Type(sm, sm->GetOrientation(), this, TYPE_ID),
      m_Water(sm, sm->GetOrientation(), this, WATER_ID),
      m_auFunctions{},
      m_auTechs{},
      m_iValve(-1),
      m_uTechUnchosen(0) {
  m_Message.SetRect(rect{90, 70, 230, 628});
  m_Message.SetAlignment(0, TEXTALIGN_GLYPHTOP);
  m_Message.SetPaddingY(5);
  m_Message.SetWrapMode(1);
  m_Message.SetText(widestr());
  Heading(m_FunctionLabel, rect{934, 70, 25, 150}, kFunctionText);
  Heading(m_TypeLabel, rect{934, 230, 25, 150}, kTypeText);
  Heading(m_WaterLabel, rect{934, 390, 25, 150}, kWaterText);
  for (cmnctl::radio* r : {&m_Function, &m_Type, &m_Water}) {
    r->SetDirection(cmnctl::radio::DIRECTION_COLUMNS);
    r->SetMargin(0);
  }
  m_Water.SetOptionCount(3);
  for (uint32_t i = 0; i < 3; ++i) m_Water.SetOptionTextId(i, kWaterTypes[i]);
  m_Type.Move(kOff, kOff);
  m_Water.Move(kOff, kOff);
}

vtypepg::~vtypepg() = default;

// The mask keeps the index inside the four entries.
uint32_t vtypepg::SelectedFunction() const { return m_auFunctions[m_Function.GetSelection() & 3]; }

void vtypepg::ShowMessage(bool shown) {
  if (shown) m_Message.SetTextId(kNoWater);
  m_Message.SetVisible(shown ? 1 : 0);
}

void vtypepg::UpdateWaterMessage(uint32_t function, uint32_t tech) {
  ShowMessage(function == cfgvalve::BRAND && vCfgSetting.GetWaterTypeCount(tech) == 0);
}

void vtypepg::Show() {
  const uint32_t count = vCfgModel.GetValveCount();
  m_iValve = pages::GetPageArg();
  // A valve the model does not have is no valve at all.
  if (m_iValve < 0 || static_cast<uint32_t>(m_iValve) >= count) {
    // Cleared before going back, so that clicks are ignored and Leave unwinds without touching a
    // record.
    m_iValve = -1;
    vMenuTemplate.Back();
    return;
  }
  const cfgmodelvalve& model = vCfgModel.GetValve(static_cast<uint32_t>(m_iValve));
  const cfgvalve& rec = vCfgSetting.GetValve(static_cast<uint32_t>(m_iValve));
  vMenuTemplate.SetTitle(kTitle);
  vMenuTemplate.SetTitleParam(0, model.m_vPhysical);
  // NONE is offered for every valve; the other functions only when the model accepts them with at
  // least one tech.
  uint32_t n = 0;
  m_auFunctions[n++] = cfgvalve::NONE;
  for (uint32_t f = cfgvalve::WATER; f <= cfgvalve::FLAVOR; ++f)
    if (AcceptsFunction(model, f)) m_auFunctions[n++] = f;
  m_Function.SetOptionCount(n);
  // The right edge stays at 934 with 51 per option: three options start at 934 - 153 = 781, the
  // fixed position of the three water options.
  m_Function.Move(934 - 51 * static_cast<int32_t>(n), 70);
  for (uint32_t i = 0; i < n; ++i) {
    m_Function.SetOptionTextId(i, vFunctionText[m_auFunctions[i]]);
    if (m_auFunctions[i] == rec.GetFunction()) m_Function.SetSelection(i);
  }
  UpdateTypes(rec.GetFunction());
  // A carbonation value without an option falls back to the first one.
  m_Water.SetSelection(rec.GetCarbonation() < 3 ? rec.GetCarbonation() : 0);
}

// Rebuilds the tech options for function f, which is the record's own from Show or a newly clicked
// one that is not stored yet.
void vtypepg::UpdateTypes(uint32_t f) {
  const cfgmodelvalve& model = vCfgModel.GetValve(static_cast<uint32_t>(m_iValve));
  const cfgvalve& rec = vCfgSetting.GetValve(static_cast<uint32_t>(m_iValve));
  // Gives slot 0 a defined value for the case that the model accepts no tech for f.
  m_auTechs[0] = cfgvalve::TECH_NONE;
  uint32_t count = 0;
  for (uint32_t t = 0; t < cfgvalve::TECH_COUNT; ++t)
    if (Accepts(model, f, t)) m_auTechs[count++] = t;
  m_uTechUnchosen = 0;
  if (count == 0) {
    m_Type.SetOptionCount(1);
    m_Type.Move(kOff, kOff);
    m_TypeLabel.SetVisible(0);
    m_Water.Move(kOff, kOff);
    m_WaterLabel.SetVisible(0);
    // There is no tech to go by here, so the water types of tech 0 decide.
    ShowMessage(f == cfgvalve::BRAND && vCfgSetting.GetWaterTypeCount(0) == 0);
    return;
  }
  m_Type.SetOptionCount(count);
  m_Type.Move(934 - 51 * static_cast<int32_t>(count), 230);
  m_TypeLabel.SetVisible(1);
  for (uint32_t i = 0; i < count; ++i) m_Type.SetOptionTextId(i, vTechText[m_auTechs[i]]);
  uint32_t t;
  // A function other than the stored one starts with the first offered tech. For the stored
  // function the record's tech is looked up, and m_uTechUnchosen stays 1 when it is not among the
  // options.
  if (f != rec.GetFunction()) {
    m_Type.SetSelection(0);
    t = m_auTechs[0];
  } else {
    t = rec.GetTech();
    m_uTechUnchosen = 1;
    for (uint32_t i = 0; i < count; ++i) {
      if (m_auTechs[i] != t) continue;
      m_Type.SetSelection(i);
      m_uTechUnchosen = 0;
    }
  }
  // A brand's water type is not chosen on this page, so the control goes away and only the warning
  // depends on the tech.
  if (f == cfgvalve::BRAND) {
    ShowMessage(vCfgSetting.GetWaterTypeCount(t) == 0);
    m_Water.Move(kOff, kOff);
    m_WaterLabel.SetVisible(0);
    return;
  }
  ShowMessage(false);
  if (f == cfgvalve::WATER) {
    m_Water.Move(781, 390);
    m_WaterLabel.SetVisible(1);
  } else {
    m_Water.Move(kOff, kOff);
    m_WaterLabel.SetVisible(0);
  }
}

void vtypepg::Leave(uint32_t level) {
  if (m_iValve >= 0) {
    cfgvalve& rec = vCfgSetting.GetValve(static_cast<uint32_t>(m_iValve));
    const uint32_t f = SelectedFunction();
    // Without this test, merely opening and leaving the page would replace a stored tech that is
    // not offered by whatever the radio has selected.
    const uint32_t t = m_uTechUnchosen ? rec.GetTech() : m_auTechs[m_Type.GetSelection() & 3];
    // SetType refuses a pair the model does not take; the page offers none.
    if (f != rec.GetFunction() || t != rec.GetTech()) rec.SetType(f, t);
    if (f == cfgvalve::WATER) rec.SetCarbonation(m_Water.GetSelection());
    // Runs for any valid valve, even when its type did not change.
    images::Reload(kMenuPictures);
  }
  vMenuTemplate.UnwindToLevel(level);
}

uint32_t vtypepg::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW:
      Show();
      return 1;
    case MSG_CLICK:
      // b is the clicked option's index; it is checked here and against the option count before it
      // indexes the arrays.
      if (m_iValve < 0 || b < 0) return 0;
      if (a == FUNCTION_ID && static_cast<uint32_t>(b) < m_Function.GetOptionCount()) {
        UpdateTypes(m_auFunctions[b]);
      } else if (a == TYPE_ID && static_cast<uint32_t>(b) < m_Type.GetOptionCount()) {
        // An explicit click counts as a choice, so Leave now takes the radio's tech.
        m_uTechUnchosen = 0;
        UpdateWaterMessage(SelectedFunction(), m_auTechs[b]);
      }
      return 0;
    case MSG_MENU_BACK:
      Leave(a);
      return 1;
    default:
      return 0;
  }
}
