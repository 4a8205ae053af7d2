// The operator settings over settings.xml in the data folder. The object keeps
// the parsed document for the whole run; every setter changes its field and
// writes the matching element into the document at once, and nothing reaches
// the disk until Save writes the whole document through a temporary file.
// Load again throws the in-memory changes away. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "cfglightseq.h"
#include "cfgmodel.h"
#include "cfgvalve.h"
#include "price.h"
#include "texttable.h"

class xpathdoc;

constexpr uint32_t SO_COUNT = 10;
constexpr uint32_t SO_EXTRA_TARGETS = 1;
constexpr uint32_t CFG_BRAND_SLOTS = 24;
constexpr uint32_t CFG_FLAVOR_SLOTS = 8;
constexpr uint32_t CFG_WATER_SLOTS = 2;
constexpr uint32_t CFG_UNIT_VOL_CNT = 2;
constexpr uint32_t CFG_PORTION_CNT = 4;
constexpr uint32_t PAGES_MAIN_COUNT = 1;
constexpr uint32_t LIGHT_COUNT = 4;
enum : uint32_t { LIGHT_SCREEN = 0, LIGHT_NOZZLE = 1, LIGHT_RIBBON = 2, LIGHT_ACCSCREEN = 3 };
enum : uint32_t { UI_IDLE = 0, UI_DISPENSE = 1 };

// One unit row: short and long phrase, factor from and to the metric unit,
// decimals shown.
struct cfgunit {
  textid m_uShort;
  textid m_uLong;
  float m_fFromMetric;
  float m_fToMetric;
  uint32_t m_uDecimals;
};
extern const cfgunit vVolumeUnit[CFG_UNIT_VOL_CNT];
extern const cfgunit vFlowUnit[CFG_UNIT_VOL_CNT];
extern const float vPortionDefault[CFG_PORTION_CNT];

struct cfgdaypart {
  widestr m_vFile;
  uint8_t m_bActive = 0;
  uint32_t m_uFrom = 0;
  uint32_t m_uTo = 0;
};

// One portion: the amounts of its three steps.
struct pourportion {
  float m_fPour;
  float m_fSettle;
  float m_fTopoff;
};

class cfgsetting {
 public:
  enum : uint8_t { RATIO_NOICE = 0, RATIO_ICE = 1 };
  enum : uint32_t { IFLOCK_NONE = 0, IFLOCK_SELF = 1, IFLOCK_CREW = 2 };

  cfgsetting();
  ~cfgsetting();

  // 1 after a complete load; 0 only when no document at all could be made.
  int Load();
  // 1 when the document was written and committed; 0 otherwise (settings.xml
  // then keeps its old content). A settings.xml that the last Load refused is
  // first kept aside as settings.xml.refused; when that fails nothing is saved.
  int Save();
  void LoadValves();
  void RebuildSlots();
  xpathdoc* GetDocument() const { return m_pDoc; }

  // Slots and valve records.
  int32_t GetBrandValve(uint32_t n) const { return n < CFG_BRAND_SLOTS ? m_aiBrandSlots[n] : -1; }
  int32_t GetFlavorValve(uint32_t n) const { return n < CFG_FLAVOR_SLOTS ? m_aiFlavorSlots[n] : -1; }
  int32_t GetWaterValve(uint32_t n) const { return n < CFG_WATER_SLOTS ? m_aiWaterSlots[n] : -1; }
  bool IsSodaWaterSlot(uint32_t n) const;
  uint32_t GetBrandCount() const { return m_uBrandCount; }
  uint32_t GetFlavorCount() const { return m_uFlavorCount; }
  uint32_t GetWaterCount() const { return m_uWaterCount; }
  bool HasBrandFlavor(uint32_t b, uint32_t f) const;
  bool HasWaterFlavor(uint32_t w, uint32_t f) const;
  cfgvalve& GetValve(uint32_t uIdx);
  cfgvalve& GetValveOrSpare(int32_t idx);

  // Water valves.
  int32_t GetBrandWaterValve(uint32_t brandValve, uint32_t waterType) const;
  uint32_t GetBrandWaterTypes(uint32_t brandValve, uint32_t out[3]) const;
  uint32_t GetBrandWaterTypeCount(uint32_t brandValve) const;
  uint32_t GetWaterTypeCount(uint32_t tech) const;
  uint32_t ChooseBrandWaterType(uint32_t brandValve, uint32_t wanted, uint32_t* position = nullptr) const;
  int32_t FindWaterValve(uint32_t waterType, uint32_t tech) const;
  bool HasWaterValveFor(const cfgvalve& v) const { return GetWaterTypeCount(v.GetTech()) != 0; }
  // Called by the valve records' first loading pass.
  void RegisterWaterValve(uint32_t tech, uint32_t waterType, int32_t valve);

  // Portions.
  bool IsPortionEnabled(uint32_t uSize) const;
  void SetPortionEnabled(uint32_t uSize, bool enabled);
  pourportion GetPortion(uint32_t uSize) const;
  void SetPortionStep(uint32_t uSize, uint32_t uStep, float value);

  // Sold-out wiring: bit 0 CO2, bit v+1 valve v.
  uint64_t GetSoldOutMask(uint32_t uSO) const;
  bool IsSoldOutTarget(uint32_t uSO, int32_t target) const;
  void SetSoldOutTarget(uint32_t uSO, int32_t target, bool on);
  void ClearSoldOutTargets();
  uint32_t GetSoldOutTargetCount() const { return vCfgModel.GetValveCount() + 1; }
  int32_t GetSoldOutTargetByIndex(uint32_t i) const { return static_cast<int32_t>(i) - 1; }
  static uint64_t GetSoldOutBit(int32_t target);
  uint32_t GetSoldOutExtraTargetCount() const { return SO_EXTRA_TARGETS; }
  int32_t GetSoldOutExtraTarget(uint32_t uIdx) const;
  widestr GetSoldOutTargetName(int32_t target) const;

  // Modes.
  uint8_t GetRatioMode() const { return m_uRatioMode; }
  void SetRatioMode(uint8_t mode);
  bool IsCrewMode() const { return m_bCrew != 0; }
  void SetCrewMode(bool on);
  bool IsCrewModeAllowed() const { return m_uIfLock != IFLOCK_SELF; }
  bool IsSelfModeAllowed() const { return m_uIfLock != IFLOCK_CREW; }
  void SetInterfaceLock(uint32_t lock);
  bool IsCustomBackgroundAllowed() const { return m_bCustBgAllowed != 0; }
  void SetCustomBackgroundAllowed(bool allowed);
  bool IsCustomBackground() const { return m_bCustBg != 0; }
  void SetCustomBackground(bool on);
  void SetUiPage(uint32_t uIdx);
  bool IsNutritionShown() const { return m_bNutrition != 0; }
  void SetNutritionShown(bool shown);

  // Time-outs in milliseconds.
  bool IsScreenSaverEnabled() const { return m_bSSEnabled != 0; }
  void SetScreenSaverEnabled(bool on);
  uint32_t GetScreenSaverDelay() const { return m_uSSDelay; }
  void SetScreenSaverDelay(uint32_t ms);
  bool IsAutoSleepEnabled() const { return m_bAutoSleep != 0; }
  void SetAutoSleepEnabled(bool on);
  uint32_t GetAutoSleepDelay() const { return m_uAutoSleepDelay; }
  void SetAutoSleepDelay(uint32_t ms);
  bool IsBrandTimeoutEnabled() const { return m_bBrandTo != 0; }
  void SetBrandTimeoutEnabled(bool on);
  uint32_t GetBrandTimeout() const { return m_uBrandTo; }
  void SetBrandTimeout(uint32_t ms);
  bool IsDispenseTimeoutEnabled() const { return m_bDispenseTo != 0; }
  void SetDispenseTimeoutEnabled(bool on);
  uint32_t GetDispenseTimeout() const { return m_uDispenseTo; }
  void SetDispenseTimeout(uint32_t ms);

  // Locale, units and formats.
  uint32_t GetLocale() const { return m_uLocale; }
  void SetLocale(uint32_t n, bool images);
  uint32_t GetVolumeUnit() const { return m_uVolumeUnit; }
  textid GetVolumeUnitTextId(uint32_t uIdx) const;
  void SetVolumeUnit(uint32_t uIdx);
  bool GetUse12Hour() const { return m_bUse12Hour != 0; }
  void SetUse12Hour(bool on);
  bool Is12HourClockAllowed() const;
  bool Use12HourClock() const { return GetUse12Hour() && Is12HourClockAllowed(); }

  // Water buttons: 0 soda, 1 water.
  int32_t GetWaterButton(uint32_t uIdx) const;
  void SetWaterButton(uint32_t uIdx, int32_t iValve);

  // Prices.
  const price& GetDrinkPrice() const { return m_vDrinkPrice; }
  void SetDrinkPrice(const price& p);
  float GetDrinkUnit() const { return m_fDrinkUnit; }
  void SetDrinkUnit(float v);
  float GetTick() const { return m_fTick; }
  void SetTick(float v);
  const price& GetTransactionFee() const { return m_vTransFee; }
  void SetTransactionFee(const price& p);
  const price& GetPortionPrice(uint32_t uSize) const;
  void SetPortionPrice(uint32_t uSize, const price& p);

  // Lights (percent) and the ribbon's idle colour sequence.
  uint32_t GetLight(uint32_t iLight, uint32_t iState) const;
  void SetLight(uint32_t iLight, uint32_t iState, uint32_t value);
  cfglightseq& GetLightSequence(uint32_t iLight, uint32_t iState);

  // Screen-saver dayparts.
  bool IsCustomDayparts() const { return m_bCustomDayparts != 0; }
  void SetCustomDayparts(bool on);
  uint32_t GetDaypartCount() const { return static_cast<uint32_t>(m_vSSDP.size()); }
  void GetDaypart(uint32_t uIdx, widestr* file, bool* active, uint32_t* from, uint32_t* to) const;
  bool FindDaypart(const widestr& file, bool* active, uint32_t* from, uint32_t* to) const;
  void SetDaypart(const widestr& file, bool active, uint32_t from, uint32_t to);
  void RemoveDaypart(const widestr& file);
  void ClearDayparts();

 private:
  void SetPresence(const wchar_t* path, bool present);
  // Stores ms limited to min..86400000 and writes "/settings/timing/<name>".
  void WriteDelay(uint32_t* field, uint32_t ms, uint32_t min, const wchar_t* name);
  void WriteText(const wchar_t* path, const widestr& text);
  void Remove(const wchar_t* path);
  void LoadLights();
  void LoadPortions();
  void LoadSoldOut();
  void LoadPricing();
  void LoadDayparts();
  void BindValves();
  void ApplyCustomBackground();

  int32_t m_aiBrandSlots[CFG_BRAND_SLOTS];
  int32_t m_aiFlavorSlots[CFG_FLAVOR_SLOTS];
  int32_t m_aiWaterSlots[CFG_WATER_SLOTS];
  uint32_t m_uBrandCount, m_uFlavorCount, m_uWaterCount;
  uint32_t m_uVolumeUnit;
  uint8_t m_bUse12Hour;
  xpathdoc* m_pDoc;
  bool m_bRefused;  // settings.xml was there but could not be used
  cfgvalve m_avValve[MAX_VALVES];
  float m_afPortions[CFG_PORTION_CNT][3];
  uint8_t m_abPortionDisabled[CFG_PORTION_CNT];
  uint64_t m_auSoldOut[SO_COUNT];
  uint8_t m_uRatioMode;
  uint8_t m_bCrew;
  uint8_t m_bNutrition;
  uint8_t m_bCustBg;
  uint32_t m_uMainPage;
  uint8_t m_bSSEnabled, m_bAutoSleep, m_bBrandTo, m_bDispenseTo;
  uint32_t m_uSSDelay, m_uAutoSleepDelay, m_uBrandTo, m_uDispenseTo;
  uint32_t m_auLights[LIGHT_COUNT][2];
  uint32_t m_uLocale;
  uint32_t m_uIfLock;
  uint8_t m_bCustBgAllowed;
  int32_t m_aiWaterValves[cfgvalve::TECH_COUNT][cfgcarb::COUNT];
  int32_t m_aiWaterButtons[2];
  price m_vDrinkPrice;
  float m_fDrinkUnit;
  float m_fTick;
  price m_vTransFee;
  price m_avPortionPrices[CFG_PORTION_CNT];
  cfglightseq m_vRibbonSeq;
  std::vector<cfgdaypart> m_vSSDP;
  uint8_t m_bCustomDayparts;
};

extern cfgsetting vCfgSetting;
