// The machine model: what the tower physically is (valves, their solenoids and
// flow meters, what each mount accepts with its factory calibration, the valve
// controllers' delays and the ratio limits). Read once at start-up from
// conf.xml in the configuration folder and never written.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "cfgvalve.h"
#include "texttable.h"

class xpathcontext;

constexpr uint32_t MAX_VALVES = 32;
constexpr uint32_t CFG_CAL_CNT = 3;
constexpr uint32_t CFG_ACCEPT_CNT = 12;
constexpr uint32_t CFG_DELAY_CNT = 12;

// One use that a mount accepts; also the result of reading any valve description.
struct cfgmodelaccept {
  int32_t m_iFunction = cfgvalve::NONE;
  int32_t m_iTech = cfgvalve::TECH_NONE;
  int32_t m_iWater = cfgcarb::NCARB;
  float m_afCal[CFG_CAL_CNT] = {0, 0, 0};
  float m_fFmCal = 100.0f;
  uint8_t m_bHasFlowmeter = 0;

  // Reads the description at node; true when the function/tech pair is usable.
  static bool Read(cfgmodelaccept& out, xpathcontext& node);
};

struct cfgmodelvalve {
  int32_t m_iLogical = -1;
  int32_t m_iLogical2 = -1;
  int32_t m_iFlowmeter = -1;
  widestr m_vPhysical;
  int32_t m_iDefFunction = cfgvalve::NONE;
  int32_t m_iDefTech = cfgvalve::TECH_NONE;
  cfgmodelaccept m_aAccepts[CFG_ACCEPT_CNT];

  // The first accepted use with that pair, or null.
  const cfgmodelaccept* FindAccept(int32_t function, int32_t tech) const;
  uint32_t GetAcceptCount() const;
};

class cfgmodel {
 public:
  cfgmodel();

  // 1 when conf.xml was parsed, 0 when it cannot be opened or parsed.
  int Load();

  const widestr& GetName() const { return m_vName; }
  uint32_t GetValveCtlCount() const { return m_uValveCtlCount; }
  uint32_t GetValveCount() const { return m_uValveCount; }
  const cfgmodelvalve& GetValve(uint32_t uIdx) const;
  // Index of the first valve with that physical name, or -1.
  int32_t FindValve(const widestr& name) const;
  uint16_t GetDelay(uint32_t i) const { return i < CFG_DELAY_CNT ? m_auDelays[i] : 0; }

  static uint32_t GetSolenoidCount(int32_t function, int32_t tech);
  static bool IsCalibrationValid(uint32_t uIdx, int32_t function, int32_t tech, float value);
  static bool IsFlowmeterCalibrationValid(int32_t function, int32_t tech, float value);

  // Read directly by the valve record and the valve configuration page.
  float m_fRatioMin, m_fRatioMax;
  float m_fFlavRatioMin, m_fFlavRatioMax;

 private:
  widestr m_vName;
  uint32_t m_uValveCtlCount;
  uint32_t m_uValveCount;
  cfgmodelvalve m_aValves[MAX_VALVES];
  uint16_t m_auDelays[CFG_DELAY_CNT];
};

extern cfgmodel vCfgModel;

// Vocabulary tables, indexed by the enumeration values.
extern const wchar_t* const vFunctionName[cfgvalve::FUNCTION_COUNT];
extern const wchar_t* const vFunctionDisplay[cfgvalve::FUNCTION_COUNT];
extern const textid vFunctionText[cfgvalve::FUNCTION_COUNT];
extern const wchar_t* const vTechName[cfgvalve::TECH_COUNT];
extern const wchar_t* const vTechDisplay[cfgvalve::TECH_COUNT];
extern const textid vTechText[cfgvalve::TECH_COUNT];
extern const wchar_t* const vCarbName[cfgcarb::COUNT];
extern const wchar_t* const vCarbLogName[cfgcarb::COUNT];
extern const textid vCarbShortText[cfgcarb::COUNT];
extern const textid vCarbText[cfgcarb::COUNT];
// The built-in image slot (IMG_MENU_...) of each water type's icon.
extern const uint32_t vCarbIcon[cfgcarb::COUNT];
extern const wchar_t* const vDelayName[CFG_DELAY_CNT];
