/*
 * Keeps the user's settings both as fields for quick reading and as an XML document that Save
 * writes to settings.xml. Load fills the fields, replacing missing or bad values with defaults and
 * often repairing the document as it goes. Setters change the field and the document together, but
 * nothing reaches the disk until Save. Valve records hold contexts into the same document, so they
 * must be unbound before it is replaced or deleted. The machine model has to be loaded first,
 * because valves, sold-out targets and water buttons are stored by physical name and resolved
 * through it.
 */
#include "cfgsetting.h"

#include <syslog.h>
#include <unistd.h>

#include <cmath>
#include <cwchar>
#include <memory>

#include "base/filesys.h"
#include "base/strutil.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgsyrup.h"
#include "datalog.h"
#include "images.h"
#include "linux/assertion.h"
#include "pages.h"
#include "ssman.h"

cfgsetting vCfgSetting;

// In the second row the two factors undo each other: 100 x 0.033814 is 3.3814, and 3.3814 x
// 29.57353 is 100 again. The row order must match kVolumeName.
const cfgunit vVolumeUnit[CFG_UNIT_VOL_CNT] = {{28, 28, 1.0f, 1.0f, 0}, {185, 187, 0.033814f, 29.57353f, 1}};
const cfgunit vFlowUnit[CFG_UNIT_VOL_CNT] = {{79, 79, 1.0f, 1.0f, 0}, {186, 186, 0.033814f, 29.57353f, 1}};
const float vPortionDefault[CFG_PORTION_CNT] = {248, 343, 493, 730};

namespace {

// These name tables supply the XML element names and are indexed by the same numbers as the
// fields, so reordering one would attach stored values to the wrong setting.
const wchar_t* const kSizeName[CFG_PORTION_CNT] = {L"s", L"m", L"l", L"x"};
const wchar_t* const kStepName[3] = {L"pour", L"settle", L"topoff"};
// Upper limits for pour, settle and topoff, shared by LoadPortions and SetPortionStep.
const float kStepLimit[3] = {9999, 30, 9999};
const wchar_t* const kLightName[LIGHT_COUNT] = {L"screen", L"nozzle", L"ribbon", L"accscreen"};
const wchar_t* const kStateName[2] = {L"idle", L"dispense"};
const wchar_t* const kWaterButtonName[2] = {L"soda", L"water"};
const wchar_t* const kVolumeName[CFG_UNIT_VOL_CNT] = {L"metric", L"US"};
// One limit for the loader and the setters, so a delay that a setter accepts
// survives the next load.
constexpr uint32_t kMaxDelay = 86400000;
constexpr uint32_t kBackgroundCategory = 8;
constexpr uint8_t kTypePng = 1;
constexpr uint32_t kBuiltinBrandMask = 9153;

// "/settings/<a>/<b>..." built from pieces.
widestr Path(const wchar_t* a, const wchar_t* b = nullptr, const wchar_t* c = nullptr) {
  // For example, the pieces portions, s and pour give /settings/portions/s/pour.
  widestr p(L"/settings/");
  p.Append(a);
  if (b) {
    p.Append(L"/");
    p.Append(b);
  }
  if (c) {
    p.Append(L"/");
    p.Append(c);
  }
  return p;
}

widestr FormatG(double v) {
  // Seven significant digits need at most 13 characters for a float, as in -1.234567e-05, so the
  // text and its terminator fit.
  wchar_t buf[15];
  swprintf(buf, 15, L"%.7g", v);
  return widestr(buf);
}

widestr Decimal(uint32_t v) {
  wchar_t buf[12];
  swprintf(buf, 12, L"%u", v);
  return widestr(buf);
}

// The four time-outs: element under "/settings/timing/", default and minimum.
// Below the minimum gives the minimum; the loader takes the default above
// kMaxDelay, a setter takes kMaxDelay.
struct delayrule {
  const wchar_t* name;
  uint32_t def;
  uint32_t min;
};
const delayrule kSSDelay = {L"ss", 60000, 10000};
const delayrule kAutoSleepDelay = {L"autosleep", 7200000, 10000};
const delayrule kBrandTimeout = {L"brandto", 5000, 1000};
const delayrule kDispenseTimeout = {L"dispenseto", 30000, 10000};

// For the ss rule, 5000 is raised to 10000, while 90000000 exceeds kMaxDelay and gives the default
// 60000. A text that is not a number reads as 0 and gives the minimum; a small negative number
// wraps to a huge one and gives the default.
uint32_t LoadDelay(xpathdoc* doc, const delayrule& rule) {
  widestr text;
  if (!doc->GetString(Path(L"timing", rule.name), text)) return rule.def;
  unsigned long long v = wcstoull(text.GetText(), nullptr, 10);
  if (v > kMaxDelay) return rule.def;
  return v < rule.min ? rule.min : static_cast<uint32_t>(v);
}

// As in the model's Clamp, the negated comparison makes NaN come out as the lower limit.
float ClampFloat(double v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : static_cast<float>(v);
}

// The user clock format: the stored 12-hour flag, unless the language forbids it.
class settingsclock : public strutil::clockformat {
 public:
  bool Use12HourClock() const override { return vCfgSetting.Use12HourClock(); }
  widestr GetAmText() const override { return vTextTable.GetPhrase(310); }
  widestr GetPmText() const override { return vTextTable.GetPhrase(311); }
};
// Has static lifetime because Load hands its address to strutil::SetClockFormat, which needs the
// object to outlast that call.
const settingsclock vClock;

// Every setting lives under the root element "settings"; a document with
// another root could hold none and would take none of the writes.
bool HasSettingsRoot(xpathdoc* doc) {
  std::unique_ptr<xpathitt> root(doc->Select("/settings"));
  return root && root->IsValid();
}

}  // namespace

// These values hold until Load runs. The interface lock starts as IFLOCK_SELF and Load does not
// read it from the document, so a lock meant to affect loading has to be set beforehand.
cfgsetting::cfgsetting()
    : m_uBrandCount(0),
      m_uFlavorCount(0),
      m_uWaterCount(0),
      m_uVolumeUnit(0),
      m_bUse12Hour(0),
      m_pDoc(nullptr),
      m_bRefused(false),
      m_afPortions{},
      m_abPortionDisabled{},
      m_auSoldOut{},
      m_uRatioMode(RATIO_NOICE),
      m_bCrew(0),
      m_bNutrition(1),
      m_bCustBg(0),
      m_uMainPage(0),
      m_bSSEnabled(0),
      m_bAutoSleep(0),
      m_bBrandTo(0),
      m_bDispenseTo(0),
      m_uSSDelay(0),
      m_uAutoSleepDelay(0),
      m_uBrandTo(0),
      m_uDispenseTo(0),
      m_auLights{},
      m_uLocale(0),
      m_uIfLock(IFLOCK_SELF),
      m_bCustBgAllowed(0),
      m_fDrinkUnit(10),
      m_fTick(10),
      m_bCustomDayparts(0) {
  // Valve index 0 is valid, so -1 marks an empty slot, button or table cell.
  for (auto& s : m_aiBrandSlots) s = -1;
  for (auto& s : m_aiFlavorSlots) s = -1;
  for (auto& s : m_aiWaterSlots) s = -1;
  for (auto& row : m_aiWaterValves)
    for (auto& v : row) v = -1;
  m_aiWaterButtons[0] = m_aiWaterButtons[1] = -1;
}

cfgsetting::~cfgsetting() {
  // The records let go of their contexts while the document still exists.
  for (auto& v : m_avValve) v.Reset();
  delete m_pDoc;
}

// Without a document the write is skipped and the setting lives only in its field.
void cfgsetting::WriteText(const wchar_t* path, const widestr& text) {
  if (m_pDoc) m_pDoc->SetText(path, text);
}

void cfgsetting::Remove(const wchar_t* path) {
  if (m_pDoc) m_pDoc->Remove(path);
}

// Field and document both get the limited value, so they agree: a brand time-out of 500 is stored
// as 1000 in both places.
void cfgsetting::WriteDelay(uint32_t* field, uint32_t ms, uint32_t min, const wchar_t* name) {
  *field = ms < min ? min : ms > kMaxDelay ? kMaxDelay : ms;
  WriteText(Path(L"timing", name).GetText(), Decimal(*field));
}

// For these flags the element's existence is the value; its text does not matter.
void cfgsetting::SetPresence(const wchar_t* path, bool present) {
  if (present)
    WriteText(path, widestr());
  else
    Remove(path);
}

// Replaces the document and refreshes the fields from it, then binds and loads the valves. A
// missing or unusable file is replaced by an empty document and still counts as success. It
// returns 0 only when no document can be made, and the previous document is then left in place.
int cfgsetting::Load() {
  xpathdoc::loadfail why;
  xpathdoc* doc = xpathdoc::Load(filesys::GetPath(FOLDER_DATA, nullptr, L"settings.xml"), &why);
  m_bRefused = false;
  if (doc && !HasSettingsRoot(doc)) {
    syslog(LOG_ERR, "E: settings.xml holds no settings document\n");
    delete doc;
    doc = nullptr;
    m_bRefused = true;
  }
  // Any failure other than a missing file means there is content on disk that was not understood.
  // The flag makes Save put that file aside before writing over its name.
  if (!doc && why != xpathdoc::LOAD_MISSING) m_bRefused = true;
  if (!doc) {
    // A file that is too large or does not parse was logged by the loader.
    if (why == xpathdoc::LOAD_MISSING) syslog(LOG_NOTICE, "Could not open settings.xml\n");
    // A thrown bad_alloc and a null result are treated alike, by the check that follows.
    try {
      doc = xpathdoc::Create("settings");
    } catch (const std::bad_alloc&) {
      doc = nullptr;
    }
    if (!doc) {
      syslog(LOG_CRIT, "Could not create settings document\n");
      return 0;
    }
  }
  // The valve records hold contexts into the old document: unbind them first.
  for (auto& v : m_avValve) v.Reset();
  delete m_pDoc;
  m_pDoc = doc;
  // Bound to the new document before any broadcast, so no handler can reach
  // the old one through the ribbon sequence.
  m_vRibbonSeq.Load(doc, widestr(L"/settings/lighting/rgbribbon/idle"));
  strutil::SetClockFormat(&vClock);

  widestr text;
  doc->GetString("/settings/units/volume", text);
  // Anything other than US, including a missing element, means metric.
  m_uVolumeUnit = text.IsEqualText(L"US") ? 1 : 0;
  m_bUse12Hour = doc->GetString("/settings/formats/time/use12hour", text);
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_FORMATS_CHANGED, 0, 0);

  doc->GetString("/settings/locale", text);
  uint32_t loc = vCfgLocale.FindLocale(text);
  // Entry 0 means no listed locale was chosen. m_uLocale then stays 0 to record that, while entry
  // 1 becomes the current locale; SetLocale follows the same convention.
  if (loc != 0) {
    m_uLocale = loc;
    vCfgLocale.SetCurrent(loc, false);
  } else {
    m_uLocale = 0;
    vCfgLocale.SetCurrent(1, false);
  }

  m_uMainPage = 0;
  doc->GetString("/settings/modes/ui", text);

  doc->GetString("/settings/modes/ratio", text);
  if (text.IsEqualText(L"ice")) {
    m_uRatioMode = RATIO_ICE;
  } else {
    // A missing or unknown mode becomes "no ice", and the document is corrected so that the next
    // load finds a known word.
    m_uRatioMode = RATIO_NOICE;
    if (!text.IsEqualText(L"no ice")) doc->SetText("/settings/modes/ratio", "no ice");
  }

  // A lock overrides the stored mode and rewrites it. Without one, anything but "self" means crew.
  if (m_uIfLock == IFLOCK_CREW || m_uIfLock == IFLOCK_SELF) {
    m_bCrew = m_uIfLock == IFLOCK_CREW;
    doc->SetText("/settings/modes/interface", m_bCrew ? "crew" : "self");
  } else {
    doc->GetString("/settings/modes/interface", text);
    if (text.IsEqualText(L"self")) {
      m_bCrew = 0;
    } else {
      m_bCrew = 1;
      if (!text.IsEqualText(L"crew")) doc->SetText("/settings/modes/interface", "crew");
    }
  }

  m_bCustBg = doc->GetString("/settings/modes/custbg", text);
  ApplyCustomBackground();
  // Elements named "no..." store the negation, so an empty document leaves nutrition, the screen
  // saver and both time-outs switched on. Auto sleep is stored directly and therefore starts off.
  m_bNutrition = !doc->GetString("/settings/modes/nonutrition", text);

  LoadLights();

  m_bSSEnabled = !doc->GetString("/settings/modes/noss", text);
  m_bAutoSleep = doc->GetString("/settings/modes/autosleep", text);
  m_bBrandTo = !doc->GetString("/settings/modes/nobrandto", text);
  m_bDispenseTo = !doc->GetString("/settings/modes/nodispenseto", text);
  m_uSSDelay = LoadDelay(doc, kSSDelay);
  m_uAutoSleepDelay = LoadDelay(doc, kAutoSleepDelay);
  m_uBrandTo = LoadDelay(doc, kBrandTimeout);
  m_uDispenseTo = LoadDelay(doc, kDispenseTimeout);

  LoadPortions();
  LoadSoldOut();
  LoadPricing();
  LoadDayparts();
  std::unique_ptr<xpathitt> ui(doc->Select("/settings/uispecific"));
  ui.reset();

  // Binding comes first because it gives every model valve a record with a place in the document,
  // which LoadValves then reads.
  BindValves();
  LoadValves();
  pages::SetMainPage(m_uMainPage);
  // Logged last, when settings and valves are both loaded.
  datalog::LogDispConf();
  return 1;
}

// Works from m_bCustBg, so callers must set the flag before calling.
void cfgsetting::ApplyCustomBackground() {
  if (m_bCustBg)
    images::SetNamedRef(kBackgroundCategory, 0, FOLDER_BACKGROUND, widestr(L"background.png"), 0, kTypePng);
  else
    images::SetNamed(kBackgroundCategory, 0, widestr());
}

void cfgsetting::LoadLights() {
  widestr text;
  for (uint32_t l = 0; l < LIGHT_COUNT; ++l) {
    widestr idlePath = Path(L"lighting", kLightName[l], L"idle");
    uint32_t idle = 100;
    if (!m_pDoc->GetString(Path(L"lighting", kLightName[l]), text)) {
      m_pDoc->SetText(idlePath, "100");
    } else {
      // Starting from -1 sends a missing idle value down the same path as one outside 0..100: both
      // give 100 and are written back.
      long v = -1;
      if (m_pDoc->GetString(idlePath, text)) v = wcstol(text.GetText(), nullptr, 10);
      if (v < 0 || v > 100) {
        m_pDoc->SetText(idlePath, "100");
      } else {
        idle = static_cast<uint32_t>(v);
      }
      // The screen never loads darker than 2 when idle. Only the field is raised, not the
      // document, and dispense inherits the raised value below.
      if (l == LIGHT_SCREEN && idle < 2) idle = 2;
    }
    m_auLights[l][UI_IDLE] = idle;
    // Dispense follows idle unless it has a valid value of its own: idle 40 with no dispense
    // element gives 40 for both.
    m_auLights[l][UI_DISPENSE] = idle;
    widestr dispPath = Path(L"lighting", kLightName[l], L"dispense");
    if (m_pDoc->GetString(dispPath, text)) {
      long v = wcstol(text.GetText(), nullptr, 10);
      if (v >= 0 && v <= 100)
        m_auLights[l][UI_DISPENSE] = static_cast<uint32_t>(v);
      else
        m_pDoc->Remove(dispPath);
    }
  }
}

void cfgsetting::LoadPortions() {
  widestr text;
  for (uint32_t s = 0; s < CFG_PORTION_CNT; ++s) {
    m_abPortionDisabled[s] = 0;
    if (!m_pDoc->GetString(Path(L"portions", kSizeName[s]), text)) {
      // With the whole size missing, the small one becomes pour 248, settle 0 and topoff 0. It is
      // written out, and it stays enabled because there is no "disabled" element to look for.
      m_afPortions[s][0] = vPortionDefault[s];
      m_afPortions[s][1] = m_afPortions[s][2] = 0;
      for (uint32_t t = 0; t < 3; ++t) m_pDoc->SetText(Path(L"portions", kSizeName[s], kStepName[t]), FormatG(m_afPortions[s][t]));
      continue;
    }
    for (uint32_t t = 0; t < 3; ++t) {
      widestr p = Path(L"portions", kSizeName[s], kStepName[t]);
      if (m_pDoc->GetString(p, text)) {
        // Limited in memory only: a settle of 45 loads as 30, while the document keeps its text.
        m_afPortions[s][t] = ClampFloat(wcstod(text.GetText(), nullptr), 0, kStepLimit[t]);
      } else if (t == 0) {
        m_afPortions[s][t] = vPortionDefault[s];
        m_pDoc->SetText(p, FormatG(vPortionDefault[s]));
      } else {
        m_afPortions[s][t] = 0;
        m_pDoc->SetText(p, "");
      }
    }
    m_abPortionDisabled[s] = m_pDoc->GetString(Path(L"portions", kSizeName[s], L"disabled"), text);
  }
}

// Builds one bit mask per sold-out input from the valve names and the co2 element, and converts
// older entries to the current form on the way.
void cfgsetting::LoadSoldOut() {
  for (uint32_t n = 0; n < SO_COUNT; ++n) {
    m_auSoldOut[n] = 0;
    wchar_t path[32];
    // Element numbers start at 1, so index 0 is read from so1.
    swprintf(path, 32, L"/settings/so/so%u", n + 1);
    bool found = false;
    std::unique_ptr<xpathitt> so(m_pDoc->Select(path));
    if (so && so->IsValid()) {
      widestr text;
      if (so->GetString("co2", text)) {
        // Bit 0 is the CO2 target, the same bit GetSoldOutBit gives for -1.
        m_auSoldOut[n] |= 1;
        found = true;
      }
      std::unique_ptr<xpathitt> valves(so->Select("valve"));
      for (; valves && valves->IsValid(); valves->Next()) {
        valves->GetString("string()", text);
        int32_t v = vCfgModel.FindValve(text);
        // A name the model does not know sets no bit. If nothing else in the input is known
        // either, the whole entry is reset below.
        if (v >= 0) {
          m_auSoldOut[n] |= GetSoldOutBit(v);
          found = true;
        }
      }
      valves.reset();
      // The older form: the valve's name as the element's own text.
      std::unique_ptr<xpathitt> own(so->Select("text()"));
      // The names are gathered before the tree is changed, because adding children while the text
      // nodes are being walked could disturb the iteration.
      std::vector<widestr> names;
      for (; own && own->IsValid(); own->Next()) {
        own->GetString("string()", text);
        names.push_back(text);
      }
      own.reset();
      for (const widestr& name : names) {
        int32_t v = vCfgModel.FindValve(name);
        if (v < 0) continue;
        m_auSoldOut[n] |= GetSoldOutBit(v);
        found = true;
        widestr q = widestr::Concat(widestr(L"valve[string()="), xpath::QuoteLiteral(name.GetText()).GetText());
        q.Append(L"]");
        std::unique_ptr<xpathitt> dup(so->Select(q));
        bool exists = dup && dup->IsValid();
        dup.reset();
        // Adds the valve child only when none with that name exists, so a valve given in both
        // forms appears once.
        if (!exists) so->AddChild("valve", name);
      }
      // The old text goes once its names are handled, so the conversion is not repeated. Names
      // unknown to the model disappear with it.
      if (!names.empty()) so->Remove("text()");
    }
    so.reset();
    if (!found) {
      // Leaves an empty element for an input with no known target, creating it if it was absent.
      m_pDoc->Remove(path);
      m_pDoc->SetText(path, "");
    }
  }
}

void cfgsetting::LoadPricing() {
  widestr text;
  double v;
  // A value outside 0.5..3000 gives the default 10 and is not moved to the nearest limit: 0.4
  // loads as 10, whereas SetTick would store 0.5.
  m_fTick = m_pDoc->GetString("/settings/pricing/tick", text) && (v = wcstod(text.GetText(), nullptr)) >= 0.5 && v <= 3000
                ? static_cast<float>(v)
                : 10.0f;
  m_fDrinkUnit =
      m_pDoc->GetString("/settings/pricing/drink/unit", text) && (v = wcstod(text.GetText(), nullptr)) >= 0.5 && v <= 3000
          ? static_cast<float>(v)
          : 10.0f;
  // Resets the price first, so a missing, malformed or negative entry leaves the default price and
  // returns false.
  auto readPrice = [&](const wchar_t* path, price* out) {
    price p;
    *out = price();
    if (m_pDoc->GetString(path, text) && price::Parse(p, text.GetText()) && !price::IsLess(p, price())) {
      *out = p;
      return true;
    }
    return false;
  };
  readPrice(L"/settings/pricing/drink/global", &m_vDrinkPrice);
  readPrice(L"/settings/pricing/transfee", &m_vTransFee);
  for (uint32_t s = 0; s < CFG_PORTION_CNT; ++s) {
    widestr p = Path(L"pricing", L"portions", kSizeName[s]);
    // Only portion prices are removed when unusable; the two global entries above stay as they are
    // in the document.
    if (!readPrice(p.GetText(), &m_avPortionPrices[s])) m_pDoc->Remove(p);
  }
}

void cfgsetting::LoadDayparts() {
  // Cleared first, so loading again replaces the list and does not add to it.
  m_vSSDP.clear();
  std::unique_ptr<xpathcontext> dp(m_pDoc->OpenElement("/settings/ssdayparts"));
  widestr text;
  m_bCustomDayparts = dp && dp->GetString("usecustom", text);
  std::unique_ptr<xpathitt> it(dp ? dp->Select("daypart") : nullptr);
  for (; it && it->IsValid(); it->Next()) {
    cfgdaypart d;
    // The file name is the key of a daypart, so an entry without one is skipped. Missing times
    // count as 0.
    if (!it->GetString("file", d.m_vFile)) continue;
    d.m_bActive = it->GetString("active", text);
    d.m_uFrom = it->GetString("from", text) ? strutil::ParseTimeOfDay(text.GetText()) : 0;
    d.m_uTo = it->GetString("to", text) ? strutil::ParseTimeOfDay(text.GetText()) : 0;
    m_vSSDP.push_back(d);
  }
  // The iterator was made from the context, so it is released before it. ssman is told only once
  // the list is complete.
  it.reset();
  dp.reset();
  ssman::ApplySettings();
}

// Gives each model valve exactly one element and one bound record. It relies on Load having reset
// the records, because a nonnegative index is taken to mean that a valve is already bound.
void cfgsetting::BindValves() {
  std::unique_ptr<xpathitt> it(m_pDoc->Select("/settings/valves/valve"));
  std::vector<xmlNodePtr> drop;
  for (; it && it->IsValid(); it->Next()) {
    widestr name;
    int32_t v = it->GetString("physical", name) ? vCfgModel.FindValve(name) : -1;
    // Elements for unknown valves are dropped, and so are repeats: the first element naming a
    // valve wins.
    if (v < 0 || m_avValve[v].GetIndex() >= 0) {
      drop.push_back(it->GetNode());
      continue;
    }
    m_avValve[v].Bind(xpathcontext::FromNode(it->GetNode()), v);
  }
  it.reset();
  // Removal waits until the iterator is gone, so no node is deleted while it is being walked.
  for (xmlNodePtr n : drop) {
    std::unique_ptr<xpathcontext> ctx(xpathcontext::FromNode(n));
    if (ctx) ctx->RemoveNode();
  }
  std::unique_ptr<xpathitt> left(m_pDoc->Select("/settings/valves/valve"));
  uint32_t k = left ? left->GetCount() : 0;
  left.reset();
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) {
    if (m_avValve[v].GetIndex() >= 0) continue;
    // New elements follow the ones that remain. With two left, the first unbound valve is created
    // as valve[3] and the next as valve[4].
    ++k;
    wchar_t path[48];
    swprintf(path, 48, L"/settings/valves/valve[%u]", k);
    m_pDoc->SetText(widestr::Concat(widestr(path), L"/physical"), vCfgModel.GetValve(v).m_vPhysical);
    m_avValve[v].Bind(m_pDoc->OpenElement(path), static_cast<int32_t>(v));
  }
}

int cfgsetting::Save() {
  int result = 0;
  if (m_bRefused) {
    // If the unreadable file cannot be put aside, saving stops here so that its content is not
    // overwritten.
    if (!filesys::KeepRefused(filesys::GetPath(FOLDER_DATA, nullptr, L"settings.xml"))) return 0;
    // Once the old file is set aside, later saves replace settings.xml directly.
    m_bRefused = false;
  }
  const widestr& target = filesys::GetPathW(FOLDER_DATA, nullptr, L"settings.xml");
  // The document goes to a temporary file first, and settings.xml is replaced only by Commit after
  // a complete write. A failed write leaves the existing file alone.
  std::unique_ptr<filesystmpfile> tmp(filesys::CreateTmpFile(target.GetText(), L"settings.tmp", true, false));
  if (tmp && m_pDoc) {
    if (m_pDoc->SaveTo(tmp->GetFile(), "settings.xml") != -1) {
      result = tmp->Commit() ? 1 : 0;
      if (!result) syslog(LOG_ERR, "Error saving settings.xml\n");
    } else {
      syslog(LOG_ERR, "Error writing settings.tmp\n");
      tmp->Discard();
    }
  } else {
    syslog(LOG_ERR, "Could not create settings.tmp\n");
  }
  // Reached after success and failure alike; only the refused-file case returns earlier.
  filesys::Sync();
  datalog::LogDispConf();
  return result;
}

// Fills the table that brand valves consult for their water. Pairs out of range are ignored, and a
// later call for the same pair replaces the earlier valve.
void cfgsetting::RegisterWaterValve(uint32_t tech, uint32_t waterType, int32_t valve) {
  if (tech < cfgvalve::TECH_COUNT && waterType < cfgcarb::COUNT) m_aiWaterValves[tech][waterType] = valve;
}

// Rebuilds everything derived from the valve records: image references, the water table, the
// buttons and the slots. The order matters because each stage uses the one before it.
void cfgsetting::LoadValves() {
  images::ReleaseAll(IMGMASK_SETS);
  images::Acquire(kBuiltinBrandMask, 0);
  images::Acquire(kBuiltinBrandMask, 1);
  // Emptied before the records load, so a valve that no longer supplies water does not linger in
  // the table.
  for (auto& row : m_aiWaterValves)
    for (auto& v : row) v = -1;
  uint32_t count = vCfgModel.GetValveCount();
  // Done for the whole set before the first Load, so no record loads while another is still
  // without its model data.
  for (uint32_t v = 0; v < count; ++v) m_avValve[v].ApplyModel();
  for (uint32_t v = 0; v < count; ++v) m_avValve[v].Load();
  for (uint32_t b = 0; b < 2; ++b) {
    widestr name;
    widestr path = Path(L"waterbtns", kWaterButtonName[b]);
    if (m_pDoc) m_pDoc->GetString(path, name);
    int32_t v = vCfgModel.FindValve(name);
    // A button may only name a valve that currently carries water, which is known only after the
    // records are loaded. Otherwise the button and its stored name are cleared.
    if (v >= 0 && m_avValve[v].GetFunction() == cfgvalve::WATER) {
      m_aiWaterButtons[b] = v;
    } else {
      m_aiWaterButtons[b] = -1;
      WriteText(path.GetText(), widestr());
    }
  }
  RebuildSlots();
  // Sent last, so pages that react see finished slots.
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_VALVES_CHANGED, 0, 0);
}

// Packs the slots in valve order. Valves without a syrup are left out, and so are those beyond the
// slot capacity.
void cfgsetting::RebuildSlots() {
  m_uBrandCount = m_uFlavorCount = m_uWaterCount = 0;
  for (auto& s : m_aiBrandSlots) s = -1;
  for (auto& s : m_aiFlavorSlots) s = -1;
  for (auto& s : m_aiWaterSlots) s = -1;
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) {
    const cfgvalve& r = m_avValve[v];
    if (r.GetSyrupId() < 0) continue;
    if (r.GetFunction() == cfgvalve::BRAND && m_uBrandCount < CFG_BRAND_SLOTS)
      m_aiBrandSlots[m_uBrandCount++] = static_cast<int32_t>(v);
    else if (r.GetFunction() == cfgvalve::FLAVOR && m_uFlavorCount < CFG_FLAVOR_SLOTS)
      m_aiFlavorSlots[m_uFlavorCount++] = static_cast<int32_t>(v);
  }
  // Water slots come from the two buttons, not from all water valves. Soda goes first; if only the
  // water button is set, it takes slot 0.
  for (uint32_t b = 0; b < 2; ++b)
    if (m_aiWaterButtons[b] >= 0) m_aiWaterSlots[m_uWaterCount++] = m_aiWaterButtons[b];
}

// Compares valves rather than positions, because slot 0 holds plain water when no soda button is
// set.
bool cfgsetting::IsSodaWaterSlot(uint32_t n) const {
  return n < CFG_WATER_SLOTS && m_aiWaterSlots[n] >= 0 && m_aiWaterSlots[n] == m_aiWaterButtons[0];
}

// Slot numbers are first turned into valve indices, and an empty slot on either side gives false.
bool cfgsetting::HasBrandFlavor(uint32_t b, uint32_t f) const {
  int32_t bv = GetBrandValve(b), fv = GetFlavorValve(f);
  return bv >= 0 && fv >= 0 && m_avValve[bv].HasFlavorValve(static_cast<uint32_t>(fv));
}

bool cfgsetting::HasWaterFlavor(uint32_t w, uint32_t f) const {
  int32_t wv = GetWaterValve(w), fv = GetFlavorValve(f);
  return wv >= 0 && fv >= 0 && m_avValve[wv].HasFlavorValve(static_cast<uint32_t>(fv));
}

cfgvalve& cfgsetting::GetValve(uint32_t uIdx) {
  UI_ASSERT(uIdx<vCfgModel.GetValveCount(), "cfgsetting");
  return m_avValve[uIdx];
}

// Unlike GetValve, accepts any index: one outside the model gives the shared spare record, not an
// assertion.
cfgvalve& cfgsetting::GetValveOrSpare(int32_t idx) {
  if (idx < 0 || static_cast<uint32_t>(idx) >= vCfgModel.GetValveCount()) return vCfgSpareValve;
  return m_avValve[idx];
}

namespace {
// LCV brands take their water from the LVV row, as the model accepts no LCV water valve.
uint32_t TechRow(uint32_t tech) { return tech == cfgvalve::LCV ? static_cast<uint32_t>(cfgvalve::LVV) : tech; }
}  // namespace

int32_t cfgsetting::GetBrandWaterValve(uint32_t uBrandValve, uint32_t waterType) const {
  UI_ASSERT(uBrandValve<vCfgModel.GetValveCount(), "cfgsetting");
  UI_ASSERT(m_avValve[uBrandValve].GetFunction()==cfgvalve::BRAND, "cfgsetting");
  // Only the first three types can be chosen for a brand; premix is excluded.
  if (waterType >= 3) return -1;
  return m_aiWaterValves[TechRow(m_avValve[uBrandValve].GetTech())][waterType];
}

// Lists the available types in ascending order and returns how many were written. Later entries of
// out are left untouched.
uint32_t cfgsetting::GetBrandWaterTypes(uint32_t uBrandValve, uint32_t out[3]) const {
  uint32_t n = 0;
  for (uint32_t k = 0; k < 3; ++k)
    if (GetBrandWaterValve(uBrandValve, k) >= 0) out[n++] = k;
  return n;
}

uint32_t cfgsetting::GetBrandWaterTypeCount(uint32_t uBrandValve) const {
  uint32_t types[3];
  return GetBrandWaterTypes(uBrandValve, types);
}

uint32_t cfgsetting::GetWaterTypeCount(uint32_t tech) const {
  if (tech >= cfgvalve::TECH_COUNT) return 0;
  uint32_t n = 0;
  for (uint32_t k = 0; k < 3; ++k)
    if (m_aiWaterValves[TechRow(tech)][k] >= 0) ++n;
  return n;
}

// Tries the wanted type, then carb if midcarb was wanted, then midcarb, then the first available.
// With ncarb and midcarb available and carb wanted, the result is midcarb at position 1. With
// nothing available it returns carb at position 0, so callers must not assume that a valve exists
// for the result.
uint32_t cfgsetting::ChooseBrandWaterType(uint32_t uBrandValve, uint32_t wanted, uint32_t* position) const {
  uint32_t list[3];
  uint32_t n = GetBrandWaterTypes(uBrandValve, list);
  auto pick = [&](uint32_t pos) {
    if (position) *position = pos;
    return list[pos];
  };
  if (n == 0) {
    if (position) *position = 0;
    return cfgcarb::CARB;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == wanted) return pick(i);
  if (wanted == cfgcarb::MIDCARB)
    for (uint32_t i = 0; i < n; ++i)
      if (list[i] == cfgcarb::CARB) return pick(i);
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == cfgcarb::MIDCARB) return pick(i);
  return pick(0);
}

// An exact match returns at once. Otherwise the last water valve of the same tech is preferred to
// the last one of the same water type.
int32_t cfgsetting::FindWaterValve(uint32_t waterType, uint32_t tech) const {
  int32_t lastTech = -1, lastType = -1;
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) {
    const cfgvalve& r = m_avValve[v];
    if (r.GetFunction() != cfgvalve::WATER) continue;
    if (r.GetTech() == tech && r.GetCarbonation() == waterType) return static_cast<int32_t>(v);
    if (r.GetTech() == tech)
      lastTech = static_cast<int32_t>(v);
    else if (r.GetCarbonation() == waterType)
      lastType = static_cast<int32_t>(v);
  }
  // LVV never falls back to a valve of another tech, so the result can be -1 even when water of
  // the right type exists.
  if (tech == cfgvalve::LVV) return lastTech;
  return lastTech >= 0 ? lastTech : lastType;
}

bool cfgsetting::IsPortionEnabled(uint32_t uSize) const {
  UI_ASSERT(uSize<4, "cfgsetting");
  return !m_abPortionDisabled[uSize];
}

void cfgsetting::SetPortionEnabled(uint32_t uSize, bool enabled) {
  UI_ASSERT(uSize<4, "cfgsetting");
  // The stored flag is the opposite of the argument, so equality with its negation means nothing
  // changes.
  if (enabled == !m_abPortionDisabled[uSize]) return;
  m_abPortionDisabled[uSize] = !enabled;
  SetPresence(Path(L"portions", kSizeName[uSize], L"disabled").GetText(), !enabled);
}

pourportion cfgsetting::GetPortion(uint32_t uSize) const {
  UI_ASSERT(uSize<4, "cfgsetting");
  return {m_afPortions[uSize][0], m_afPortions[uSize][1], m_afPortions[uSize][2]};
}

void cfgsetting::SetPortionStep(uint32_t uSize, uint32_t uStep, float value) {
  UI_ASSERT(uSize<4, "cfgsetting");
  UI_ASSERT(uStep<3, "cfgsetting");
  float v = ClampFloat(value, 0, kStepLimit[uStep]);
  // Compared after limiting, so asking again for a value beyond the limit writes nothing.
  if (v == m_afPortions[uSize][uStep]) return;
  m_afPortions[uSize][uStep] = v;
  WriteText(Path(L"portions", kSizeName[uSize], kStepName[uStep]).GetText(), FormatG(v));
}

uint64_t cfgsetting::GetSoldOutMask(uint32_t uSO) const {
  UI_ASSERT(uSO<SO_COUNT, "cfgsetting");
  return m_auSoldOut[uSO];
}

// Valve v uses bit v + 1, because bit 0 belongs to CO2: valve 3 gives 16. Valve 62 takes the top
// bit, and anything higher or below -1 gives 0.
uint64_t cfgsetting::GetSoldOutBit(int32_t target) {
  if (target == -1) return 1;
  if (target < 0 || target >= 63) return 0;
  return uint64_t{1} << (target + 1);
}

bool cfgsetting::IsSoldOutTarget(uint32_t uSO, int32_t target) const {
  return (GetSoldOutMask(uSO) & GetSoldOutBit(target)) != 0;
}

void cfgsetting::SetSoldOutTarget(uint32_t uSO, int32_t target, bool on) {
  UI_ASSERT(uSO<SO_COUNT, "cfgsetting");
  // The count is cast to signed because -1 is a legal target and would turn into a huge number in
  // an unsigned comparison.
  if (target >= static_cast<int32_t>(vCfgModel.GetValveCount()) || target < -1) return;
  uint64_t bit = GetSoldOutBit(target);
  bool set = (m_auSoldOut[uSO] & bit) != 0;
  // Without a document the mask is left unchanged too.
  if (on == set || !m_pDoc) return;
  wchar_t path[32];
  swprintf(path, 32, L"/settings/so/so%u", uSO + 1);
  if (on) {
    m_auSoldOut[uSO] |= bit;
    std::unique_ptr<xpathcontext> so(m_pDoc->OpenElement(path));
    if (!so) return;
    if (target == -1) {
      so->AddChild("co2", "");
    } else {
      const widestr& name = vCfgModel.GetValve(static_cast<uint32_t>(target)).m_vPhysical;
      // A nameless valve cannot be stored by name, so it is marked in memory only.
      if (name.IsEmpty()) return;
      widestr q = widestr::Concat(widestr(L"valve[string()="), xpath::QuoteLiteral(name.GetText()).GetText());
      q.Append(L"]");
      std::unique_ptr<xpathitt> dup(so->Select(q));
      bool exists = dup && dup->IsValid();
      dup.reset();
      // Skipped when the name is already listed, so the document holds no second entry.
      if (!exists) so->AddChild("valve", name);
    }
  } else {
    m_auSoldOut[uSO] &= ~bit;
    if (target == -1) {
      m_pDoc->Remove(widestr::Concat(widestr(path), L"/co2"));
    } else {
      const widestr& name = vCfgModel.GetValve(static_cast<uint32_t>(target)).m_vPhysical;
      widestr q = widestr::Concat(widestr(path), L"/valve[text()=");
      q.Append(xpath::QuoteLiteral(name.GetText()).GetText());
      q.Append(L"]");
      m_pDoc->Remove(q);
    }
  }
}

void cfgsetting::ClearSoldOutTargets() {
  // The masks are cleared even when there is no document to update.
  for (auto& m : m_auSoldOut) m = 0;
  if (!m_pDoc) return;
  m_pDoc->SetText("/settings/so", "");
  for (uint32_t n = 1; n <= SO_COUNT; ++n) {
    wchar_t path[32];
    swprintf(path, 32, L"/settings/so/so%u", n);
    m_pDoc->SetText(path, "");
  }
}

int32_t cfgsetting::GetSoldOutExtraTarget(uint32_t uIdx) const {
  UI_ASSERT(uIdx<SO_EXTRA_TARGETS, "cfgsetting");
  // Every extra position maps to the CO2 target.
  return -1;
}

widestr cfgsetting::GetSoldOutTargetName(int32_t target) const {
  return target == -1 ? vTextTable.GetPhrase(123) : widestr();
}

void cfgsetting::SetRatioMode(uint8_t mode) {
  uint8_t m = mode ? RATIO_ICE : RATIO_NOICE;
  if (m == m_uRatioMode) return;
  m_uRatioMode = m;
  WriteText(L"/settings/modes/ratio", widestr(m ? L"ice" : L"no ice"));
}

void cfgsetting::SetCrewMode(bool on) {
  // A lock blocks only a move away from its own mode, which lets SetInterfaceLock set the lock
  // first and still switch.
  if ((on && m_uIfLock == IFLOCK_SELF) || (!on && m_uIfLock == IFLOCK_CREW)) return;
  if (on == (m_bCrew != 0)) return;
  m_bCrew = on;
  WriteText(L"/settings/modes/interface", widestr(on ? L"crew" : L"self"));
}

void cfgsetting::SetInterfaceLock(uint32_t lock) {
  m_uIfLock = lock;
  // Any other lock value leaves the current mode as it is.
  if (lock == IFLOCK_CREW) SetCrewMode(true);
  if (lock == IFLOCK_SELF) SetCrewMode(false);
}

void cfgsetting::SetCustomBackgroundAllowed(bool allowed) {
  m_bCustBgAllowed = allowed;
  // Withdrawing permission also switches off a background in use and forgets it. Granting
  // permission turns nothing on.
  if (!allowed && m_bCustBg) {
    m_bCustBg = 0;
    images::SetNamed(kBackgroundCategory, 0, widestr());
    Remove(L"/settings/modes/custbg");
  }
}

void cfgsetting::SetCustomBackground(bool on) {
  if (on && !m_bCustBgAllowed) return;
  if (on == (m_bCustBg != 0)) return;
  m_bCustBg = on;
  ApplyCustomBackground();
  SetPresence(L"/settings/modes/custbg", on);
}

void cfgsetting::SetUiPage(uint32_t uIdx) {
  UI_ASSERT(uIdx<PAGES_MAIN_COUNT, "cfgsetting");
  if (m_uMainPage != 0) {
    m_uMainPage = 0;
    pages::SetMainPage(0);
  }
  Remove(L"/settings/modes/ui");
}

void cfgsetting::SetNutritionShown(bool shown) {
  m_bNutrition = shown;
  SetPresence(L"/settings/modes/nonutrition", !shown);
}

void cfgsetting::SetScreenSaverEnabled(bool on) {
  m_bSSEnabled = on;
  SetPresence(L"/settings/modes/noss", !on);
}

void cfgsetting::SetScreenSaverDelay(uint32_t ms) {
  // The shared helper applies the limits, so a request for 5000 is stored as 10000.
  WriteDelay(&m_uSSDelay, ms, kSSDelay.min, kSSDelay.name);
}

void cfgsetting::SetAutoSleepEnabled(bool on) {
  m_bAutoSleep = on;
  SetPresence(L"/settings/modes/autosleep", on);
}

void cfgsetting::SetAutoSleepDelay(uint32_t ms) {
  WriteDelay(&m_uAutoSleepDelay, ms, kAutoSleepDelay.min, kAutoSleepDelay.name);
}

void cfgsetting::SetBrandTimeoutEnabled(bool on) {
  m_bBrandTo = on;
  SetPresence(L"/settings/modes/nobrandto", !on);
}

void cfgsetting::SetBrandTimeout(uint32_t ms) {
  WriteDelay(&m_uBrandTo, ms, kBrandTimeout.min, kBrandTimeout.name);
}

void cfgsetting::SetDispenseTimeoutEnabled(bool on) {
  m_bDispenseTo = on;
  SetPresence(L"/settings/modes/nodispenseto", !on);
}

void cfgsetting::SetDispenseTimeout(uint32_t ms) {
  WriteDelay(&m_uDispenseTo, ms, kDispenseTimeout.min, kDispenseTimeout.name);
}

void cfgsetting::SetLocale(uint32_t n, bool images) {
  vCfgLocale.SetCurrent(n, images);
  // Read back from the locale list, so the stored id belongs to the entry that actually became
  // current.
  m_uLocale = vCfgLocale.GetCurrent();
  if (m_uLocale != 0) {
    WriteText(L"/settings/locale", vCfgLocale.GetId(m_uLocale));
  } else {
    Remove(L"/settings/locale");
    // Same convention as in Load: m_uLocale stays 0 for no stored choice while entry 1 is in use.
    vCfgLocale.SetCurrent(1, false);
  }
}

textid cfgsetting::GetVolumeUnitTextId(uint32_t uIdx) const {
  UI_ASSERT(uIdx<CFG_UNIT_VOL_CNT, "cfgsetting");
  return vVolumeUnit[uIdx].m_uLong;
}

void cfgsetting::SetVolumeUnit(uint32_t uIdx) {
  UI_ASSERT(uIdx<CFG_UNIT_VOL_CNT, "cfgsetting");
  if (uIdx == m_uVolumeUnit) return;
  m_uVolumeUnit = uIdx;
  WriteText(L"/settings/units/volume", widestr(kVolumeName[uIdx]));
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_FORMATS_CHANGED, 0, 0);
}

void cfgsetting::SetUse12Hour(bool on) {
  if (on == (m_bUse12Hour != 0)) return;
  m_bUse12Hour = on;
  SetPresence(L"/settings/formats/time/use12hour", on);
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_FORMATS_CHANGED, 0, 0);
}

// A language rules out the 12-hour clock by giving phrase 314 a text.
bool cfgsetting::Is12HourClockAllowed() const { return vTextTable.GetText(314)[0] == 0; }

int32_t cfgsetting::GetWaterButton(uint32_t uIdx) const {
  UI_ASSERT(uIdx<2, "cfgsetting");
  return m_aiWaterButtons[uIdx];
}

void cfgsetting::SetWaterButton(uint32_t uIdx, int32_t iValve) {
  UI_ASSERT(uIdx<2, "cfgsetting");
  // Compared as signed so that -1, which clears the button, passes.
  UI_ASSERT(iValve<(int)vCfgModel.GetValveCount(), "cfgsetting");
  if (iValve == m_aiWaterButtons[uIdx]) return;
  bool water = iValve >= 0 && m_avValve[iValve].GetFunction() == cfgvalve::WATER;
  // A valve that does not carry water clears the button instead of being stored.
  m_aiWaterButtons[uIdx] = water ? iValve : -1;
  WriteText(Path(L"waterbtns", kWaterButtonName[uIdx]).GetText(),
            water ? vCfgModel.GetValve(static_cast<uint32_t>(iValve)).m_vPhysical : widestr());
  // The slots are derived from the buttons, so they are rebuilt before the pages are told.
  RebuildSlots();
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_VALVES_CHANGED, 0, 0);
}

void cfgsetting::SetDrinkPrice(const price& p) {
  if (price::IsEqual(p, m_vDrinkPrice)) return;
  m_vDrinkPrice = p;
  WriteText(L"/settings/pricing/drink/global", price::Format(p));
}

void cfgsetting::SetDrinkUnit(float v) {
  // Moves a value to the nearest limit, so the stored number always passes the range check in
  // LoadPricing: 0.2 becomes 0.5.
  float c = ClampFloat(v, 0.5f, 3000);
  if (c == m_fDrinkUnit) return;
  m_fDrinkUnit = c;
  WriteText(L"/settings/pricing/drink/unit", FormatG(c));
}

void cfgsetting::SetTick(float v) {
  float c = ClampFloat(v, 0.5f, 3000);
  if (c == m_fTick) return;
  m_fTick = c;
  WriteText(L"/settings/pricing/tick", FormatG(c));
}

void cfgsetting::SetTransactionFee(const price& p) {
  if (price::IsEqual(p, m_vTransFee)) return;
  m_vTransFee = p;
  WriteText(L"/settings/pricing/transfee", price::Format(p));
}

const price& cfgsetting::GetPortionPrice(uint32_t uSize) const {
  UI_ASSERT(uSize<4, "cfgsetting");
  return m_avPortionPrices[uSize];
}

void cfgsetting::SetPortionPrice(uint32_t uSize, const price& p) {
  UI_ASSERT(uSize<4, "cfgsetting");
  if (price::IsEqual(p, m_avPortionPrices[uSize])) return;
  m_avPortionPrices[uSize] = p;
  WriteText(Path(L"pricing", L"portions", kSizeName[uSize]).GetText(), price::Format(p));
}

uint32_t cfgsetting::GetLight(uint32_t iLight, uint32_t iState) const {
  UI_ASSERT(iLight<LIGHT_COUNT, "cfgsetting");
  UI_ASSERT(iState<2, "cfgsetting");
  return m_auLights[iLight][iState];
}

void cfgsetting::SetLight(uint32_t iLight, uint32_t iState, uint32_t value) {
  UI_ASSERT(iLight<LIGHT_COUNT, "cfgsetting");
  UI_ASSERT(iState<2, "cfgsetting");
  if (value > 100) value = 100;  // the PWM layer takes percentages only
  // Checked after the cap, so a request for 150 on a light already at 100 writes nothing.
  if (value == m_auLights[iLight][iState]) return;
  m_auLights[iLight][iState] = value;
  WriteText(Path(L"lighting", kLightName[iLight], kStateName[iState]).GetText(), Decimal(value));
}

cfglightseq& cfgsetting::GetLightSequence(uint32_t iLight, uint32_t iState) {
  // Only the ribbon's idle state has a sequence; any other pair fails the assertions.
  UI_ASSERT(iLight==LIGHT_RIBBON, "cfgsetting");
  UI_ASSERT(iState==UI_IDLE, "cfgsetting");
  return m_vRibbonSeq;
}

void cfgsetting::SetCustomDayparts(bool on) {
  m_bCustomDayparts = on;
  SetPresence(L"/settings/ssdayparts/usecustom", on);
}

void cfgsetting::GetDaypart(uint32_t uIdx, widestr* file, bool* active, uint32_t* from, uint32_t* to) const {
  UI_ASSERT(uIdx<m_vSSDP.size(), "cfgsetting");
  const cfgdaypart& d = m_vSSDP[uIdx];
  // Each output pointer may be null when the caller does not need that value.
  if (file) *file = d.m_vFile;
  if (active) *active = d.m_bActive != 0;
  if (from) *from = d.m_uFrom;
  if (to) *to = d.m_uTo;
}

// The outputs are written only when the file is found, so after false they keep what the caller
// put there.
bool cfgsetting::FindDaypart(const widestr& file, bool* active, uint32_t* from, uint32_t* to) const {
  for (const cfgdaypart& d : m_vSSDP)
    if (d.m_vFile.IsEqual(file)) {
      if (active) *active = d.m_bActive != 0;
      if (from) *from = d.m_uFrom;
      if (to) *to = d.m_uTo;
      return true;
    }
  return false;
}

namespace {
// Selects dayparts by file name, the same key the list uses; quoting keeps names with quotation
// marks valid in the expression.
widestr DaypartPath(const widestr& file) {
  widestr q(L"/settings/ssdayparts/daypart[file=");
  q.Append(xpath::QuoteLiteral(file.GetText()).GetText());
  q.Append(L"]");
  return q;
}
}  // namespace

// Updates the daypart for this file or adds one, in the list and then in the document, so a file
// normally has one entry in each.
void cfgsetting::SetDaypart(const widestr& file, bool active, uint32_t from, uint32_t to) {
  cfgdaypart* entry = nullptr;
  for (cfgdaypart& d : m_vSSDP)
    if (d.m_vFile.IsEqual(file)) {
      entry = &d;
      break;
    }
  if (!entry) {
    m_vSSDP.emplace_back();
    entry = &m_vSSDP.back();
    entry->m_vFile = file;
  }
  entry->m_bActive = active;
  entry->m_uFrom = from;
  entry->m_uTo = to;
  // The list is already updated here, so the change takes effect in memory even without a
  // document.
  if (!m_pDoc) return;

  std::unique_ptr<xpathitt> found(m_pDoc->Select(DaypartPath(file)));
  std::unique_ptr<xpathcontext> node;
  if (found && found->IsValid()) {
    node.reset(xpathcontext::FromNode(found->GetNode()));
  } else {
    std::unique_ptr<xpathcontext> parent(m_pDoc->OpenElement("/settings/ssdayparts"));
    if (parent) node.reset(parent->AddChildContext("daypart", ""));
  }
  // The node's own context is enough from here on, so the iterator is released before the element
  // is edited.
  found.reset();
  if (!node) return;
  node->SetText("file", file);
  // Active is a presence flag, so turning it off removes the element.
  if (active)
    node->SetText("active", "");
  else
    node->Remove("active");
  // Stored as time texts, which LoadDayparts turns back into numbers with ParseTimeOfDay.
  node->SetText("from", strutil::FormatTimeOfDay(from, 1));
  node->SetText("to", strutil::FormatTimeOfDay(to, 1));
}

void cfgsetting::RemoveDaypart(const widestr& file) {
  for (size_t i = 0; i < m_vSSDP.size(); ++i)
    if (m_vSSDP[i].m_vFile.IsEqual(file)) {
      m_vSSDP.erase(m_vSSDP.begin() + static_cast<long>(i));
      // Leaves the loop at once, because erasing shifts the remaining entries.
      break;
    }
  if (m_pDoc) m_pDoc->Remove(DaypartPath(file));
}

// Removes only the entries; the custom-dayparts flag and its element stay as they are.
void cfgsetting::ClearDayparts() {
  m_vSSDP.clear();
  Remove(L"/settings/ssdayparts/daypart");
}
