/*
 * Turns conf.xml into the in-memory machine model and answers questions about it. Load reads
 * delays, ratio limits and valves in one pass. For a valve, cfgmodelaccept::Read parses both the
 * valve's own description and the uses its mount lists, and the default function is kept only if
 * it is among the accepted uses. Valve indices follow document order, and other code refers to a
 * valve by that index or looks it up by physical name. The small readers at the top decide what a
 * missing or malformed number becomes, so Load itself seldom has to fail.
 */
#include "cfgmodel.h"

#include <syslog.h>

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "base/filesys.h"
#include "base/strutil.h"
#include "base/xpathdoc.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "linux/assertion.h"

cfgmodel vCfgModel;

const wchar_t* const vFunctionName[cfgvalve::FUNCTION_COUNT] = {L"none", L"water", L"brand", L"flavor"};
const wchar_t* const vFunctionDisplay[cfgvalve::FUNCTION_COUNT] = {L"none", L"water", L"brand", L"additive"};
const textid vFunctionText[cfgvalve::FUNCTION_COUNT] = {130, 131, 132, 133};
// Entry 0 is no keyword, so cfgmodelaccept::Read searches from entry 1 and adds 1 to the result:
// LVV is found at position 1 and becomes tech 2.
const wchar_t* const vTechName[cfgvalve::TECH_COUNT] = {L"", L"FCV", L"LVV", L"LCV"};
const wchar_t* const vTechDisplay[cfgvalve::TECH_COUNT] = {L"N/A", L"FCV", L"LVV", L"LCV"};
const textid vTechText[cfgvalve::TECH_COUNT] = {125, 134, 135, 161};
const wchar_t* const vCarbName[cfgcarb::COUNT] = {L"ncarb", L"carb", L"midcarb", L"premix"};
const wchar_t* const vCarbLogName[cfgcarb::COUNT] = {L"noncarb", L"carb", L"midcarb", L"premix"};
const textid vCarbShortText[cfgcarb::COUNT] = {34, 33, 118, 158};
const textid vCarbText[cfgcarb::COUNT] = {22, 23, 119, TEXTID_NONE};
const uint32_t vCarbIcon[cfgcarb::COUNT] = {IMG_MENU_WATER, IMG_MENU_SODA, IMG_MENU_MIDCARB, IMG_MENU_WATER};
// These names are also the element names under /machine/delays. Their order must match
// kDelayDefault and the index passed to ctl::SetDelay.
const wchar_t* const vDelayName[CFG_DELAY_CNT] = {L"WaterOn",   L"WaterOff",   L"BrandOn",    L"BrandOff",
                                                  L"FlavorOn",  L"FlavorOff",  L"VVWaterOn",  L"VVWaterOff",
                                                  L"VVBrandOn", L"VVBrandOff", L"VVFlavorOn", L"VVFlavorOff"};

namespace {

// Matched to vDelayName by position: BrandOn falls back to 50, FlavorOn to 75 and the others to 0.
const uint16_t kDelayDefault[CFG_DELAY_CNT] = {0, 0, 50, 0, 75, 0, 0, 0, 0, 0, 0, 0};

// Element text as a decimal integer, the C library's way (0 for a text that
// is not a number); false when the element is missing.
bool ReadLong(xpathcontext& ctx, const wchar_t* path, long* out) {
  widestr text;
  if (!ctx.GetString(path, text)) return false;
  *out = wcstol(text.GetText(), nullptr, 10);
  return true;
}

// Converts with wcstod, which takes a leading number, gives 0 for other text and also accepts
// "nan". That is why callers pass the result through Clamp.
bool ReadDouble(xpathcontext& ctx, const wchar_t* path, double* out) {
  widestr text;
  if (!ctx.GetString(path, text)) return false;
  *out = wcstod(text.GetText(), nullptr);
  return true;
}

// A strictly parsed positive float, or false.
bool ReadFloat(xpathcontext& ctx, const wchar_t* path, float* out) {
  widestr text;
  if (!ctx.GetString(path, text)) return false;
  return strutil::ParseFloat(text.GetText(), out);
}

// The test is written as a negated comparison because a comparison with NaN is false, which sends
// NaN to the lower limit.
float Clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return static_cast<float>(lo);  // NaN too
  if (v > hi) return static_cast<float>(hi);
  return static_cast<float>(v);
}

// Index of text in a keyword table, or -1.
int32_t Keyword(const widestr& text, const wchar_t* const* table, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (text.IsEqualText(table[i])) return i;
  return -1;
}

// Used when the first calibration is missing or unusable. LVV has one value for water and another
// for the other functions; LCV ends at 0, which IsCalibrationValid accepts for that tech.
float DefaultCalibration(int32_t tech, int32_t function) {
  if (tech == cfgvalve::FCV) {
    if (function == cfgvalve::WATER || function == cfgvalve::BRAND) return 36.97f;
    if (function == cfgvalve::FLAVOR) return 1.84f;
  } else if (tech == cfgvalve::LVV) {
    return function == cfgvalve::WATER ? 358.0f : 0.074f;
  }
  return 0.0f;
}

// A solenoid or flow-meter index: -1 when missing or outside 0..255.
int32_t ReadIndex(xpathcontext& ctx, const wchar_t* path, const char* what) {
  long v;
  if (!ReadLong(ctx, path, &v)) return -1;
  // The range is checked on the long, before narrowing, so a huge number cannot wrap into a valid
  // index.
  if (v < 0 || v > 255) {
    syslog(LOG_ERR, "E: Invalid %s %d\n", what, static_cast<int>(v));
    return -1;
  }
  return static_cast<int32_t>(v);
}

// A use is possible only when the valve has the solenoids it needs: brand on LVV needs both
// indices, while water on LVV needs just the first.
bool HasSolenoids(const cfgmodelvalve& v, int32_t function, int32_t tech) {
  uint32_t need = cfgmodel::GetSolenoidCount(function, tech);
  if (need >= 1 && v.m_iLogical < 0) return false;
  if (need >= 2 && v.m_iLogical2 < 0) return false;
  return true;
}

}  // namespace

// Fills the whole of out even when it returns false, using defaults for whatever is missing or
// unknown. Callers must test the result before using the function and tech.
bool cfgmodelaccept::Read(cfgmodelaccept& out, xpathcontext& node) {
  static const wchar_t* const kWater[] = {L"ncarb", L"carb", L"midcarb"};
  static const wchar_t* const kType[] = {L"none", L"water", L"brand", L"flavor"};
  widestr text;

  node.GetString("water", text);
  int32_t water = Keyword(text, kWater, 3);
  // Remembered separately because the "soda" type below implies carbonated water only when no
  // valid water type was given.
  bool waterGiven = water >= 0;
  out.m_iWater = waterGiven ? water : cfgcarb::NCARB;

  node.GetString("type", text);
  int32_t type = Keyword(text, kType, 4);
  if (type >= 0) {
    // The keyword's position is stored directly as the function, so kType must stay in the order
    // of the cfgvalve function values.
    out.m_iFunction = type;
  } else if (text.IsEqualText(L"soda")) {
    out.m_iFunction = cfgvalve::WATER;
    if (!waterGiven) out.m_iWater = cfgcarb::CARB;
  } else {
    out.m_iFunction = cfgvalve::NONE;
    syslog(LOG_ERR, "E: Unknown valve type %ls\n", text.GetText());
  }

  if (!node.GetString("tech", text)) {
    // A missing tech means FCV, but an unknown one gives TECH_NONE and makes the description
    // unusable.
    out.m_iTech = cfgvalve::FCV;
  } else {
    int32_t tech = Keyword(text, vTechName + 1, 3);
    if (tech >= 0) {
      out.m_iTech = tech + 1;
    } else {
      out.m_iTech = cfgvalve::TECH_NONE;
      syslog(LOG_ERR, "E: Unknown valve tech %ls\n", text.GetText());
    }
  }

  static const wchar_t* const kCal[CFG_CAL_CNT] = {L"calibration", L"calibration2", L"calibration3"};
  for (uint32_t i = 0; i < CFG_CAL_CNT; ++i) {
    float v;
    bool ok = ReadFloat(node, kCal[i], &v);
    // A first calibration of zero or less counts as missing for FCV and LVV. FCV water with
    // calibration 0 therefore ends up with 36.97.
    if (ok && i == 0 && (out.m_iTech == cfgvalve::FCV || out.m_iTech == cfgvalve::LVV) && !(v > 0)) ok = false;
    out.m_afCal[i] = ok ? v : (i == 0 ? DefaultCalibration(out.m_iTech, out.m_iFunction) : 0.0f);
  }

  widestr fm;
  // Only the element's presence is recorded here; Load reads and range-checks the index itself
  // through ReadIndex.
  out.m_bHasFlowmeter = node.GetString("flowmeter", fm) ? 1 : 0;
  float fmcal;
  // The second test runs only after a successful read, so fmcal is never used unset. Values below
  // 0.1 give 100, the same bound as IsFlowmeterCalibrationValid.
  out.m_fFmCal = ReadFloat(node, L"fmcalibration", &fmcal) && fmcal >= 0.1f ? fmcal : 100.0f;

  // Water on LCV is refused, so no accepted use has that pair.
  return out.m_iFunction != cfgvalve::NONE && out.m_iTech != cfgvalve::TECH_NONE &&
         !(out.m_iFunction == cfgvalve::WATER && out.m_iTech == cfgvalve::LCV);
}

// Stops at the first entry without a function, which relies on the accepted uses being packed from
// the front of the array.
const cfgmodelaccept* cfgmodelvalve::FindAccept(int32_t function, int32_t tech) const {
  for (uint32_t i = 0; i < CFG_ACCEPT_CNT && m_aAccepts[i].m_iFunction != cfgvalve::NONE; ++i)
    if (m_aAccepts[i].m_iFunction == function && m_aAccepts[i].m_iTech == tech) return &m_aAccepts[i];
  return nullptr;
}

uint32_t cfgmodelvalve::GetAcceptCount() const {
  uint32_t n = 0;
  while (n < CFG_ACCEPT_CNT && m_aAccepts[n].m_iFunction != cfgvalve::NONE) ++n;
  return n;
}

cfgmodel::cfgmodel()
    : m_fRatioMin(2), m_fRatioMax(12), m_fFlavRatioMin(2), m_fFlavRatioMax(30), m_uValveCtlCount(0), m_uValveCount(0) {
  for (auto& d : m_auDelays) d = 0;
}

const cfgmodelvalve& cfgmodel::GetValve(uint32_t uIdx) const {
  UI_ASSERT(uIdx<MAX_VALVES, "cfgmodel");
  return m_aValves[uIdx];
}

int32_t cfgmodel::FindValve(const widestr& name) const {
  for (uint32_t i = 0; i < m_uValveCount; ++i)
    if (m_aValves[i].m_vPhysical.IsEqual(name)) return static_cast<int32_t>(i);
  return -1;
}

// The second solenoid is needed only for LVV valves that do not carry water.
uint32_t cfgmodel::GetSolenoidCount(int32_t function, int32_t tech) {
  if (function == cfgvalve::NONE) return 0;
  if (tech == cfgvalve::LVV && function != cfgvalve::WATER) return 2;
  return 1;
}

// Must agree with the check in cfgmodelaccept::Read: only the first calibration of FCV and LVV has
// to be positive.
bool cfgmodel::IsCalibrationValid(uint32_t uIdx, int32_t /*function*/, int32_t tech, float value) {
  UI_ASSERT(uIdx<CFG_CAL_CNT, "cfgmodel");
  if ((tech == cfgvalve::FCV || tech == cfgvalve::LVV) && uIdx == 0) return value > 0;
  return true;
}

bool cfgmodel::IsFlowmeterCalibrationValid(int32_t, int32_t, float value) { return value >= 0.1f; }

int cfgmodel::Load() {
  // Cleared before opening the file, so a failed load leaves a model with no valves.
  m_uValveCount = 0;
  xpathdoc* doc = xpathdoc::Load(filesys::GetPath(FOLDER_CONFIG, nullptr, L"conf.xml"));
  if (!doc) {
    puts("Could not open conf.xml");
    return 0;
  }

  for (uint32_t i = 0; i < CFG_DELAY_CNT; ++i) {
    uint16_t value = kDelayDefault[i];
    long v;
    widestr path = widestr::Concat(widestr(L"/machine/delays/"), vDelayName[i]);
    // A missing or negative delay keeps its default, and one above the 16-bit range is capped:
    // 70000 becomes 65535. The result goes to the control layer in either case.
    if (ReadLong(*doc, path.GetText(), &v) && v >= 0) {
      if (v > 0xFFFF) {
        syslog(LOG_ERR, "E: Delay %ls of %ld is too large, using 65535\n", vDelayName[i], v);
        v = 0xFFFF;
      }
      value = static_cast<uint16_t>(v);
    }
    m_auDelays[i] = value;
    ctl::SetDelay(i, value);
  }

  doc->GetString("/machine/attributes/name", m_vName);
  syslog(LOG_INFO, "Model is \"%ls\"\n", m_vName.GetText());

  long count = 0;
  ReadLong(*doc, L"/machine/attributes/valvectlcount", &count);
  m_uValveCtlCount = count < 0 ? 0 : static_cast<uint32_t>(count);

  double v;
  m_fRatioMin = ReadDouble(*doc, L"/machine/attributes/ratio/min", &v) ? Clamp(v, 1, 100) : 2.0f;
  // The minimum must be read first because it is the lower limit for the maximum: min 5 with max 3
  // gives a maximum of 5.
  m_fRatioMax = ReadDouble(*doc, L"/machine/attributes/ratio/max", &v) ? Clamp(v, m_fRatioMin, 100) : 12.0f;
  m_fFlavRatioMin = ReadDouble(*doc, L"/machine/attributes/flavratio/min", &v) ? Clamp(v, 1, 100) : 2.0f;
  m_fFlavRatioMax =
      ReadDouble(*doc, L"/machine/attributes/flavratio/max", &v) ? Clamp(v, m_fFlavRatioMin, 100) : 30.0f;

  xpathitt* it = doc->Select("/machine/valves/valve");
  for (; it && it->IsValid() && m_uValveCount < MAX_VALVES; it->Next()) {
    cfgmodelvalve& valve = m_aValves[m_uValveCount];
    // Starts from a blank record so that accepted uses from an earlier load do not survive.
    valve = cfgmodelvalve();
    it->GetString("physical", valve.m_vPhysical);
    valve.m_iLogical = ReadIndex(*it, L"logical", "logical solenoid");
    valve.m_iLogical2 = ReadIndex(*it, L"logical2", "second logical solenoid");
    valve.m_iFlowmeter = ReadIndex(*it, L"flowmeter", "flowmeter index");

    widestr mount;
    bool hasMount = it->GetString("mount", mount);
    uint32_t accepts = 0;
    if (hasMount) {
      // The mount id is quoted as an XPath literal, so quotation marks in it cannot break the
      // expression.
      widestr expr = widestr::Concat(widestr(L"/machine/mounts/mount[@id="), xpath::QuoteLiteral(mount.GetText()).GetText());
      expr.Append(L"]/accept");
      xpathitt* acc = doc->Select(expr);
      bool warned = false;
      for (; acc && acc->IsValid(); acc->Next()) {
        cfgmodelaccept a;
        if (!cfgmodelaccept::Read(a, *acc)) continue;
        if (!HasSolenoids(valve, a.m_iFunction, a.m_iTech)) continue;
        // The first use with a given function and tech wins. Repeats are dropped before the
        // capacity test, so they do not cause the warning.
        if (valve.FindAccept(a.m_iFunction, a.m_iTech)) continue;
        if (accepts == CFG_ACCEPT_CNT) {
          if (!warned) syslog(LOG_WARNING, "W: Mount %ls accepts more than 12 uses; the rest are ignored\n", mount.GetText());
          warned = true;
          continue;
        }
        valve.m_aAccepts[accepts++] = a;
      }
      delete acc;
    }

    cfgmodelaccept own;
    // The valve's own description gives its default use. Without a mount it is also the only
    // accepted use; with one, it must match a use the mount accepts, otherwise the valve has no
    // default.
    bool usable = cfgmodelaccept::Read(own, *it);
    if (!usable || !HasSolenoids(valve, own.m_iFunction, own.m_iTech)) {
      valve.m_iDefFunction = cfgvalve::NONE;
      valve.m_iDefTech = cfgvalve::TECH_NONE;
    } else {
      if (!hasMount) valve.m_aAccepts[0] = own;
      bool accepted = valve.FindAccept(own.m_iFunction, own.m_iTech) != nullptr;
      valve.m_iDefFunction = accepted ? own.m_iFunction : cfgvalve::NONE;
      valve.m_iDefTech = accepted ? own.m_iTech : cfgvalve::TECH_NONE;
    }
    if (valve.m_vPhysical.IsEmpty()) syslog(LOG_ERR, "E: Valve has no name\n");
    // A valve without a name or a usable default still counts, so the indices of later valves do
    // not shift.
    ++m_uValveCount;
  }
  // The iterator walks nodes of the document, so it is released first.
  delete it;
  delete doc;
  return 1;
}
