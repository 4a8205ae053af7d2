/*
 * Keeps each valve's configuration in step with its settings node, checking stored values against
 * what the hardware model accepts. Control runs in a fixed order: Bind hands over the node,
 * ApplyModel settles function, technology and calibration and announces the module to ctl, then
 * Load reads syrup, ratio, water, prices and flavor valves according to that function. The setters
 * change the member and the node's text together, and return early when there is no node. Changing
 * a type, or the water of a water valve, goes through vCfgSetting.LoadValves because other valves
 * depend on it.
 */
#include "cfgvalve.h"

#include <cmath>
#include <cwchar>
#include <memory>

#include "base/strutil.h"
#include "base/xpathdoc.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "linux/assertion.h"
#include "pages.h"

cfgvalve vCfgSpareValve;

namespace {

// The position in each table is the value kept in the member, so the order must match the SO_ and
// PRICE_ constants; the setters index with the constant and Load searches for the text.
const wchar_t* const kSoldOutName[] = {L"auto", L"ready", L"out"};
const wchar_t* const kPriceModeName[] = {L"global", L"free", L"independent"};
const wchar_t* const kCalElement[3] = {L"value", L"value2", L"value3"};

// Seven significant digits hide the noise of a float widened to double, so 3.14f is written as
// 3.14. The longest finite result, such as -1.234567e-308, has 14 characters and fills the buffer
// with its terminator.
widestr FormatG(double v) {
  wchar_t buf[15];
  swprintf(buf, 15, L"%.7g", v);
  return widestr(buf);
}

// Returns -1 for text that is not in the table; callers take that as "not set" and fall back to a
// default.
int32_t IndexOf(const widestr& text, const wchar_t* const* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (text.IsEqualText(table[i])) return i;
  return -1;
}

float Limit(float v, float lo, float hi) {
  // Written as a negated comparison so that NaN, which fails every comparison, also ends up at lo.
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// Everything except FLAVOR gets the brand database, so callers must check the function or have a
// syrup index before they look up an entry.
cfgsyrupdb& DbFor(uint32_t function) {
  return function == cfgvalve::FLAVOR ? static_cast<cfgsyrupdb&>(vCfgFlavorDb) : static_cast<cfgsyrupdb&>(vCfgBrandDb);
}

}  // namespace

// Index -1 and a null node mark an unbound valve, for which ApplyModel and Load do nothing.
cfgvalve::cfgvalve()
    : m_pNode(nullptr),
      m_pModel(nullptr),
      m_iIndex(-1),
      m_iSyrupId(-1),
      m_afCal{0, 0, 0},
      m_fFmCal(0),
      m_fRatio(3.14f),
      m_uWater(0),
      m_bXCarb(0),
      m_bHasFlowmeter(0),
      m_uSoldOut(SO_AUTO),
      m_uFunction(NONE),
      m_uTech(TECH_NONE),
      m_vFlavorValves{},
      m_uDrinkPriceMode(PRICE_GLOBAL),
      m_uPortionPriceMode(PRICE_GLOBAL) {}

cfgvalve::~cfgvalve() {
  delete m_pNode;
  m_vFlavorValves.Free();
}

// Takes ownership of the node and deletes the previous one first, so the node already held must
// not be passed again. Nothing is read from it here; ApplyModel and then Load have to follow.
void cfgvalve::Bind(xpathcontext* node, int32_t index) {
  delete m_pNode;
  m_pNode = node;
  m_iIndex = index;
}

// Returns the valve to the unbound state. Function, calibration and prices keep their last values
// until the next ApplyModel and Load.
void cfgvalve::Reset() {
  delete m_pNode;
  m_pNode = nullptr;
  m_iIndex = -1;
  m_vFlavorValves.Clear();
}

float cfgvalve::GetCalibration(uint32_t uIdx) const {
  UI_ASSERT(uIdx<CFG_CAL_CNT, "cfgvalve");
  return m_afCal[uIdx];
}

// Flavor and unused valves report 0 whatever m_uWater holds.
uint32_t cfgvalve::GetCarbonation() const {
  return m_uFunction == WATER || m_uFunction == BRAND ? m_uWater : 0;
}

// 0 means nothing to calibrate, 2 is an LVV valve that does not carry water, and 1 is every other
// case.
uint32_t cfgvalve::GetCalibrationType() const {
  if (m_uFunction == NONE) return 0;
  return m_uTech == LVV && m_uFunction != WATER ? 2 : 1;
}

// Builds the module description from the current members, so function, technology and calibration
// must be final before the call.
void cfgvalve::AnnounceModule() {
  ctlmodule m{};
  switch (m_uTech) {
    case FCV: m.nType = MODTYPE::FCV; break;
    case LVV: m.nType = m_uFunction == WATER ? MODTYPE::VOLWM : MODTYPE::VOLSM; break;
    case LCV: m.nType = MODTYPE::LCV; break;
    default: m.nType = MODTYPE::NONE; break;
  }
  // The function overrides the technology: a valve without a function is announced as no module
  // even if m_uTech names one.
  if (m_uFunction == NONE) m.nType = MODTYPE::NONE;
  m.uOutput = m_pModel ? static_cast<uint8_t>(m_pModel->m_iLogical) : 0;
  m.uOutput2 = m_pModel ? static_cast<uint8_t>(m_pModel->m_iLogical2) : 0;
  for (int i = 0; i < 3; ++i) m.afCal[i] = m_afCal[i];
  m.nState = 1;
  ctl::SetModule(static_cast<uint32_t>(m_iIndex), m);
}

// The fields are cleared before the announcement because AnnounceModule reads them.
void cfgvalve::SetNone() {
  m_uFunction = NONE;
  m_uTech = TECH_NONE;
  m_bHasFlowmeter = 0;
  AnnounceModule();
}

void cfgvalve::ApplyModel() {
  if (m_iIndex < 0 || !m_pNode) return;
  m_pModel = &vCfgModel.GetValve(static_cast<uint32_t>(m_iIndex));
  widestr type;
  // A stored "none" is a deliberate choice and is kept, whereas a missing type means that the
  // model's default applies.
  bool hasType = m_pNode->GetString("type", type);
  if (hasType && type.IsEqualText(L"none")) {
    SetNone();
    return;
  }
  const cfgmodelaccept* acc = nullptr;
  // The parsed value only serves as a search key. acc must point to the model's own entry, which
  // holds the default calibration and outlives this block.
  if (hasType) {
    cfgmodelaccept parsed;
    if (cfgmodelaccept::Read(parsed, *m_pNode)) acc = m_pModel->FindAccept(parsed.m_iFunction, parsed.m_iTech);
  }
  // A type the model does not offer is dropped from the settings together with its technology, so
  // that the two cannot disagree, and the model's default takes over.
  if (!acc) {
    m_pNode->Remove("type");
    m_pNode->Remove("tech");
    acc = m_pModel->FindAccept(m_pModel->m_iDefFunction, m_pModel->m_iDefTech);
    if (!acc) {
      SetNone();
      return;
    }
  }
  m_uFunction = static_cast<uint32_t>(acc->m_iFunction);
  m_uTech = static_cast<uint32_t>(acc->m_iTech);
  // Both the accepted type and the valve's model entry must provide a flowmeter.
  m_bHasFlowmeter = acc->m_bHasFlowmeter && m_pModel->m_iFlowmeter >= 0;

  // Water is settled here and not in Load, because water valves are registered with vCfgSetting
  // while Load asks vCfgSetting which water a brand can get.
  if (m_uFunction == WATER) {
    widestr water;
    m_pNode->GetString("water", water);
    int32_t w = IndexOf(water, vCarbName, 3);
    m_uWater = static_cast<uint32_t>(w >= 0 ? w : acc->m_iWater);
    vCfgSetting.RegisterWaterValve(m_uTech, m_uWater, m_iIndex);
  }

  // Stored calibration counts only if it was made for the function and technology now in use;
  // otherwise the whole node is replaced by the model's defaults.
  std::unique_ptr<xpathitt> cal(m_pNode->Select("calibration"));
  bool calOk = false;
  if (cal && cal->IsValid()) {
    cfgmodelaccept parsed;
    calOk = cfgmodelaccept::Read(parsed, *cal) && static_cast<uint32_t>(parsed.m_iFunction) == m_uFunction &&
            static_cast<uint32_t>(parsed.m_iTech) == m_uTech;
  }
  if (!calOk) {
    for (int i = 0; i < 3; ++i) m_afCal[i] = acc->m_afCal[i];
    m_fFmCal = acc->m_fFmCal;
    m_pNode->Remove("calibration");
  } else {
    // Counts the stored values that survive. Each bad value falls back to the model's default on
    // its own: with a valid "value" and an invalid "value2", the first is kept and only the second
    // is removed.
    int kept = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      widestr text;
      float v;
      if (cal->GetString(kCalElement[i], text) && strutil::ParseFloat(text.GetText(), &v) &&
          cfgmodel::IsCalibrationValid(i, static_cast<int32_t>(m_uFunction), static_cast<int32_t>(m_uTech), v)) {
        m_afCal[i] = v;
        ++kept;
      } else {
        m_afCal[i] = acc->m_afCal[i];
        cal->Remove(kCalElement[i]);
      }
    }
    widestr text;
    float v;
    if (cal->GetString("flowmeter", text) && strutil::ParseFloat(text.GetText(), &v) &&
        cfgmodel::IsFlowmeterCalibrationValid(static_cast<int32_t>(m_uFunction), static_cast<int32_t>(m_uTech), v)) {
      m_fFmCal = v;
    } else {
      m_fFmCal = acc->m_fFmCal;
      cal->Remove("flowmeter");
      // With no valid value and no valid flowmeter figure, only the type header would remain, so
      // the node goes as well.
      if (kept == 0) {
        cal.reset();
        m_pNode->Remove("calibration");
      }
    }
  }
  AnnounceModule();
}

// Relies on the m_uFunction that ApplyModel chose, and removes settings that do not belong to that
// function.
void cfgvalve::Load() {
  if (m_iIndex < 0 || !m_pNode) return;
  m_pModel = &vCfgModel.GetValve(static_cast<uint32_t>(m_iIndex));
  m_iSyrupId = -1;
  widestr text;

  if (m_uFunction == BRAND || m_uFunction == FLAVOR) {
    bool brand = m_uFunction == BRAND;
    cfgsyrupdb& db = DbFor(m_uFunction);
    const wchar_t* own = brand ? L"brand" : L"flavor";
    // A brand is looked up only if some brand water type is available to this valve. Otherwise the
    // valve runs without a syrup, but the stored brand id stays in the settings for a later load.
    if (!brand || vCfgSetting.GetBrandWaterTypeCount(static_cast<uint32_t>(m_iIndex)) > 0) {
      m_pNode->GetString(own, text);
      if (!text.IsEmpty()) m_iSyrupId = db.FindId(text);
      if (m_iSyrupId < 0)
        m_pNode->SetText(own, "");
      else
        images::Acquire(brand ? IMGMASK_BRANDS : IMGMASK_FLAVORS, static_cast<uint32_t>(m_iSyrupId));
    }
    m_pNode->Remove(brand ? "flavor" : "brand");

    float lo = brand ? vCfgModel.m_fRatioMin : vCfgModel.m_fFlavRatioMin;
    float hi = brand ? vCfgModel.m_fRatioMax : vCfgModel.m_fFlavRatioMax;
    float def = m_iSyrupId < 0 ? 5.0f : db.GetRatio(static_cast<uint32_t>(m_iSyrupId), vCfgSetting.GetRatioMode());
    // Text that is not a number parses as 0 and is removed like any ratio below 1, giving the
    // default. A ratio of 1 or more is only clamped in memory; its stored text stays as it was.
    if (m_pNode->GetString("ratio", text)) {
      double r = wcstod(text.GetText(), nullptr);
      if (r < 1.0 || std::isnan(r)) {
        m_pNode->Remove("ratio");
        m_fRatio = def;
      } else {
        m_fRatio = Limit(static_cast<float>(r), lo, hi);
      }
    } else {
      m_fRatio = def;
    }

    if (brand) {
      int32_t w = -1;
      if (m_pNode->GetString("water", text)) {
        w = IndexOf(text, vCarbName, cfgcarb::COUNT);
        if (w < 0) m_pNode->Remove("water");
      }
      // The order of preference is the stored water, then the brand's own type, then CARB without
      // a brand. ChooseBrandWaterType has the last word, and its choice is not written back.
      if (w < 0) w = m_iSyrupId < 0 ? cfgcarb::CARB : static_cast<int32_t>(db.GetWaterType(static_cast<uint32_t>(m_iSyrupId)));
      m_uWater = vCfgSetting.ChooseBrandWaterType(static_cast<uint32_t>(m_iIndex), static_cast<uint32_t>(w));
      m_pNode->GetString("xcarb", text);
      if (text.IsEqualText(L"yes"))
        m_bXCarb = 1;
      else if (text.IsEqualText(L"no"))
        m_bXCarb = 0;
      else
        m_bXCarb = m_iSyrupId < 0 ? 0 : db.GetExtraCarb(static_cast<uint32_t>(m_iSyrupId));
    } else {
      m_uWater = cfgcarb::CARB;
      m_bXCarb = 0;
      m_pNode->Remove("water");
    }
  } else {
    m_pNode->Remove("brand");
    m_pNode->Remove("flavor");
    m_fRatio = 5.0f;
    m_pNode->Remove("ratio");
    // A water valve keeps its "water" text, which ApplyModel has already read; only an unused
    // valve loses it.
    if (m_uFunction == NONE) {
      m_uWater = cfgcarb::CARB;
      m_bXCarb = 0;
      m_pNode->Remove("water");
    }
  }

  m_pNode->GetString("managerso", text);
  int32_t so = IndexOf(text, kSoldOutName, 3);
  if (so < 0) {
    so = 0;
    m_pNode->SetText("managerso", "auto");
  }
  m_uSoldOut = static_cast<uint32_t>(so);

  m_pNode->GetString("drinkpricemode", text);
  int32_t dm = IndexOf(text, kPriceModeName, 3);
  m_uDrinkPriceMode = dm < 0 ? PRICE_GLOBAL : static_cast<uint32_t>(dm);
  m_vDrinkPrice = price();
  // The price is read only in independent mode. One that does not parse, or is less than a
  // default-constructed price, leaves the default in place.
  if (m_uDrinkPriceMode == PRICE_INDEPENDENT && m_pNode->GetString("drinkprice", text)) {
    price p;
    if (price::Parse(p, text.GetText()) && !price::IsLess(p, price())) m_vDrinkPrice = p;
  }
  m_pNode->GetString("portionpricemode", text);
  // Portions have no independent price, so any text other than "free" means global.
  m_uPortionPriceMode = text.IsEqualText(L"free") ? PRICE_FREE : PRICE_GLOBAL;

  m_vFlavorValves.Clear();
  std::unique_ptr<xpathitt> fv(m_pNode->Select("flavorvalves[1]/physical"));
  for (; fv && fv->IsValid(); fv->Next()) {
    fv->GetString("string()", text);
    int32_t v = vCfgModel.FindValve(text);
    // Names the model does not know are skipped but remain in the settings.
    if (v >= 0) m_vFlavorValves.SetBit(static_cast<uint32_t>(v));
  }
}

// Only the settings text is changed here, and only after the model has accepted the pair, so a
// refusal leaves everything untouched. The old water and ratio are dropped because they were
// chosen for the previous type. LoadValves must run before ResetFlavorValves, which decides by the
// valve's function.
bool cfgvalve::SetType(uint32_t function, uint32_t tech) {
  if (!m_pNode || !m_pModel) return false;
  if (function == NONE) {
    m_pNode->SetText("type", "none");
    m_pNode->Remove("tech");
  } else {
    if (function >= FUNCTION_COUNT || tech >= TECH_COUNT) return false;
    if (!m_pModel->FindAccept(static_cast<int32_t>(function), static_cast<int32_t>(tech))) return false;
    m_pNode->SetText("type", vFunctionName[function]);
    m_pNode->SetText("tech", vTechName[tech]);
  }
  m_pNode->Remove("water");
  m_pNode->Remove("ratio");
  vCfgSetting.LoadValves();
  ResetFlavorValves();
  return true;
}

// Makes the syrup's own ratio and water the current ones and discards the stored overrides. The
// slots are rebuilt and the pages notified even when the id is unchanged.
void cfgvalve::SetSyrupId(int32_t id) {
  if (id != m_iSyrupId && (m_uFunction == BRAND || m_uFunction == FLAVOR) && m_pNode) {
    bool brand = m_uFunction == BRAND;
    cfgsyrupdb& db = DbFor(m_uFunction);
    uint32_t mask = brand ? IMGMASK_BRANDS : IMGMASK_FLAVORS;
    // Images are counted against the old index, so this must happen before m_iSyrupId is
    // overwritten.
    if (m_iSyrupId >= 0) images::Release(mask, static_cast<uint32_t>(m_iSyrupId));
    widestr idText = id >= 0 ? db.GetId(static_cast<uint32_t>(id)) : widestr();
    // A negative id and an entry with empty id text both mean "no syrup".
    if (idText.IsEmpty()) {
      m_iSyrupId = -1;
    } else {
      m_iSyrupId = id;
      images::Acquire(mask, static_cast<uint32_t>(id));
    }
    m_pNode->SetText(brand ? "brand" : "flavor", idText);
    float lo = brand ? vCfgModel.m_fRatioMin : vCfgModel.m_fFlavRatioMin;
    float hi = brand ? vCfgModel.m_fRatioMax : vCfgModel.m_fFlavRatioMax;
    float def = m_iSyrupId < 0 ? 5.0f : db.GetRatio(static_cast<uint32_t>(m_iSyrupId), vCfgSetting.GetRatioMode());
    m_fRatio = Limit(def, lo, hi);
    m_pNode->Remove("ratio");
    if (brand) {
      uint32_t w = m_iSyrupId < 0 ? static_cast<uint32_t>(cfgcarb::CARB) : db.GetWaterType(static_cast<uint32_t>(m_iSyrupId));
      m_uWater = vCfgSetting.ChooseBrandWaterType(static_cast<uint32_t>(m_iIndex), w);
      m_bXCarb = m_iSyrupId < 0 ? 0 : db.GetExtraCarb(static_cast<uint32_t>(m_iSyrupId));
      m_pNode->Remove("water");
      ResetFlavorValves();
    } else {
      // The lists of flavor valves belong to the brand and water valves, so a new flavor here
      // means that every valve must reconsider this one.
      for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v)
        vCfgSetting.GetValve(v).UpdateFlavorValve(static_cast<uint32_t>(m_iIndex));
    }
  }
  vCfgSetting.RebuildSlots();
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_VALVES_CHANGED, 0, 0);
}

void cfgvalve::SetRatio(float r) {
  bool flavor = m_uFunction == FLAVOR;
  float lo = flavor ? vCfgModel.m_fFlavRatioMin : vCfgModel.m_fRatioMin;
  float hi = flavor ? vCfgModel.m_fFlavRatioMax : vCfgModel.m_fRatioMax;
  float v = Limit(r, lo, hi);
  // The comparison uses the clamped value, so asking for more than the maximum when already at the
  // maximum writes nothing.
  if (v == m_fRatio || !m_pNode) return;
  m_fRatio = v;
  m_pNode->SetText("ratio", FormatG(v));
}

// Without the stored ratio, later loads follow the syrup's default again; 5 stands in when there
// is no syrup.
void cfgvalve::ResetRatio() {
  if (m_pNode) m_pNode->Remove("ratio");
  cfgsyrupdb& db = DbFor(m_uFunction);
  m_fRatio = m_iSyrupId < 0 ? 5.0f : db.GetRatio(static_cast<uint32_t>(m_iSyrupId), vCfgSetting.GetRatioMode());
}

void cfgvalve::SetCarbonation(uint32_t w) {
  if (!m_pNode) return;
  if (m_uFunction == BRAND) {
    if (w == m_uWater || w >= cfgcarb::COUNT) return;
    m_uWater = w;
    m_pNode->SetText("water", vCarbName[w]);
  } else if (m_uFunction == WATER) {
    // A water valve is limited to the first three names, the same range ApplyModel searches. It
    // needs a full reload because the valve is registered under its water type.
    if (w >= 3 || w == m_uWater) return;
    m_uWater = w;
    m_pNode->SetText("water", vCarbName[w]);
    vCfgSetting.LoadValves();
  }
}

// Writes "no" explicitly instead of removing the text, since a missing value would bring back the
// brand's default.
void cfgvalve::SetExtraCarb(bool on) {
  if (m_uFunction != BRAND || !m_pNode || (m_bXCarb != 0) == on) return;
  m_bXCarb = on;
  m_pNode->SetText("xcarb", on ? "yes" : "no");
}

// Must run before a new calibration value is written. Otherwise WriteCalibrationHeader would
// relabel values left from another type as belonging to the current one.
void cfgvalve::CheckCalibrationNode() {
  std::unique_ptr<xpathitt> cal(m_pNode->Select("calibration"));
  if (!cal || !cal->IsValid()) return;
  cfgmodelaccept parsed;
  bool same = cfgmodelaccept::Read(parsed, *cal) && static_cast<uint32_t>(parsed.m_iFunction) == m_uFunction &&
              static_cast<uint32_t>(parsed.m_iTech) == m_uTech;
  cal.reset();
  if (!same) m_pNode->Remove("calibration");
}

// ApplyModel compares this header with the valve's type and discards the calibration if they
// differ, so it has to accompany every stored value.
void cfgvalve::WriteCalibrationHeader() {
  m_pNode->SetText("calibration/type", vFunctionName[m_uFunction < FUNCTION_COUNT ? m_uFunction : 0]);
  m_pNode->SetText("calibration/tech", vTechName[m_uTech < TECH_COUNT ? m_uTech : 0]);
}

// Returns false only for a value the model rules or NaN refuse; an unchanged value, or a valve
// without a node, still gives true.
bool cfgvalve::SetCalibration(uint32_t uIdx, float value) {
  UI_ASSERT(uIdx<CFG_CAL_CNT, "cfgvalve");
  if (!cfgmodel::IsCalibrationValid(uIdx, static_cast<int32_t>(m_uFunction), static_cast<int32_t>(m_uTech), value) ||
      std::isnan(value))
    return false;
  if (value == m_afCal[uIdx] || !m_pNode) return true;
  m_afCal[uIdx] = value;
  CheckCalibrationNode();
  widestr path = widestr::Concat(widestr(L"calibration/"), kCalElement[uIdx]);
  m_pNode->SetText(path, FormatG(value));
  WriteCalibrationHeader();
  const ctlmodule* old = ctl::GetModule(static_cast<uint32_t>(m_iIndex));
  if (old) {
    // Works on a copy of the announced module so that its type, outputs and other calibration
    // values stay as they are.
    ctlmodule m = *old;
    m.afCal[uIdx] = value;
    ctl::SetModule(static_cast<uint32_t>(m_iIndex), m);
  }
  return true;
}

void cfgvalve::SetFlowmeterCalibration(float value) {
  if (!m_bHasFlowmeter || value == m_fFmCal || !m_pNode) return;
  m_fFmCal = value;
  CheckCalibrationNode();
  m_pNode->SetText("calibration/flowmeter", FormatG(value));
  WriteCalibrationHeader();
}

void cfgvalve::SetFlavorValve(uint32_t v, bool on) {
  if (m_vFlavorValves.TestBit(v) == on || !m_pNode || v >= MAX_VALVES) return;
  const widestr& name = vCfgModel.GetValve(v).m_vPhysical;
  if (on) {
    std::unique_ptr<xpathitt> all(m_pNode->Select("flavorvalves/physical"));
    // XPath positions start at 1, so the count plus one addresses a new element at the end: with
    // two present, the path ends in physical[3]. Even a ten-digit number gives 36 characters,
    // which fits the buffer.
    uint32_t n = (all ? all->GetCount() : 0) + 1;
    wchar_t path[48];
    swprintf(path, 48, L"flavorvalves[1]/physical[%u]", n);
    all.reset();
    m_pNode->SetText(path, name);
    m_vFlavorValves.SetBit(v);
  } else {
    // The element is found by its text, not its position, because removals shift the positions;
    // quoting keeps the name a single XPath literal.
    widestr path = widestr::Concat(widestr(L"flavorvalves/physical[string()="), xpath::QuoteLiteral(name.GetText()).GetText());
    path.Append(L"]");
    m_pNode->Remove(path);
    m_vFlavorValves.ClearBit(v);
  }
}

// Returns false when the question does not apply and the bit should be left alone; otherwise
// *member says whether valve v belongs in this valve's list.
bool cfgvalve::Membership(uint32_t v, bool* member) const {
  if (v >= vCfgModel.GetValveCount()) return false;
  if (m_uFunction != WATER && m_uFunction != BRAND) return false;
  const cfgvalve& b = vCfgSetting.GetValve(v);
  *member = false;
  if (b.GetFunction() != FLAVOR) return true;
  widestr flavorId = b.GetSyrupId() < 0 ? widestr() : vCfgFlavorDb.GetId(static_cast<uint32_t>(b.GetSyrupId()));
  if (flavorId.IsEmpty() || m_uFunction != BRAND || m_iSyrupId < 0) return true;
  uint32_t brand = static_cast<uint32_t>(m_iSyrupId);
  bool use = vCfgBrandDb.GetFlavComboUse(brand);
  for (uint32_t i = 0; i < vCfgBrandDb.GetFlavComboCount(brand); ++i)
    if (vCfgBrandDb.GetFlavComboId(brand, i).IsEqual(flavorId)) {
      // The use flag is the answer for flavors not listed, and a listed flavor gets the opposite.
      // With the flag at 1 and a list of A and B, A gives false and C gives true; with 0 it is the
      // reverse. Stopping at the first match keeps a duplicate from flipping the answer back.
      use = !use;
      break;
    }
  *member = use;
  return true;
}

void cfgvalve::UpdateFlavorValve(uint32_t v) {
  bool member;
  if (Membership(v, &member)) SetFlavorValve(v, member);
}

// The node and the bits must be cleared together: SetFlavorValve returns early when a bit already
// has the wanted state, so a leftover bit would never be written out again.
void cfgvalve::ResetFlavorValves() {
  if (m_pNode) m_pNode->Remove("flavorvalves");
  m_vFlavorValves.Clear();
  if (m_uFunction != WATER && m_uFunction != BRAND) return;
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) UpdateFlavorValve(v);
}

void cfgvalve::SetSoldOutOverride(uint32_t mode) {
  if (mode == m_uSoldOut || mode > SO_OUT || !m_pNode) return;
  m_uSoldOut = mode;
  m_pNode->SetText("managerso", kSoldOutName[mode]);
}

// Global is stored as the absence of both texts. Free removes only the stored price; m_vDrinkPrice
// stays in memory, so switching to independent before the next load writes the earlier price
// again.
void cfgvalve::SetDrinkPriceMode(uint32_t mode) {
  if (mode == m_uDrinkPriceMode || !m_pNode) return;
  if (mode == PRICE_FREE) {
    m_uDrinkPriceMode = PRICE_FREE;
    m_pNode->SetText("drinkpricemode", "free");
    m_pNode->Remove("drinkprice");
  } else if (mode == PRICE_INDEPENDENT) {
    m_uDrinkPriceMode = PRICE_INDEPENDENT;
    m_pNode->SetText("drinkpricemode", "independent");
    m_pNode->SetText("drinkprice", price::Format(m_vDrinkPrice));
  } else {
    m_uDrinkPriceMode = PRICE_GLOBAL;
    m_pNode->Remove("drinkprice");
    m_pNode->Remove("drinkpricemode");
  }
}

void cfgvalve::SetPortionPriceMode(uint32_t mode) {
  // Independent is folded into global before the comparison, so asking for it on a global valve
  // changes nothing.
  uint32_t m = mode == PRICE_FREE ? PRICE_FREE : PRICE_GLOBAL;
  if (m == m_uPortionPriceMode || !m_pNode) return;
  m_uPortionPriceMode = m;
  if (m == PRICE_FREE)
    m_pNode->SetText("portionpricemode", "free");
  else
    m_pNode->Remove("portionpricemode");
}

// Leaves the mode alone; Load reads the stored price back only in independent mode.
void cfgvalve::SetDrinkPrice(const price& p) {
  if (price::IsEqual(p, m_vDrinkPrice) || !m_pNode) return;
  m_vDrinkPrice = p;
  m_pNode->SetText("drinkprice", price::Format(p));
}
