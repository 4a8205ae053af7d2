// The operator settings of one valve: function, tech, brand or flavor, ratio,
// water type, calibration, the flavor valves that may pour with it, the
// sold-out override and the price modes. The settings object holds one record
// per model valve and binds it to that valve's element of settings.xml; every
// change is mirrored into the element at once. Loading repairs what the model
// or the databases do not accept, in memory and in the document.
// Main thread only.
#pragma once

#include <cstdint>

#include "bitfield.h"
#include "price.h"

class xpathcontext;
struct cfgmodelvalve;

class cfgvalve {
 public:
  enum FUNCTION : int32_t { NONE = 0, WATER = 1, BRAND = 2, FLAVOR = 3, FUNCTION_COUNT = 4 };
  enum TECH : int32_t { TECH_NONE = 0, FCV = 1, LVV = 2, LCV = 3, TECH_COUNT = 4 };
  enum SOLDOUT : uint32_t { SO_AUTO = 0, SO_READY = 1, SO_OUT = 2 };
  enum PRICEMODE : uint32_t { PRICE_GLOBAL = 0, PRICE_FREE = 1, PRICE_INDEPENDENT = 2 };

  cfgvalve();
  ~cfgvalve();
  cfgvalve(const cfgvalve&) = delete;
  cfgvalve& operator=(const cfgvalve&) = delete;

  // Takes ownership of the node (the valve's element) and stores the index.
  void Bind(xpathcontext* node, int32_t index);
  // Unbinds: no node, index -1, every flavor-valve bit cleared.
  void Reset();
  int32_t GetIndex() const { return m_iIndex; }

  // The two loading passes: every record's ApplyModel runs before any Load.
  void ApplyModel();
  void Load();

  uint32_t GetFunction() const { return m_uFunction; }
  uint32_t GetTech() const { return m_uTech; }
  int32_t GetSyrupId() const { return m_iSyrupId; }
  float GetCalibration(uint32_t uIdx) const;
  float GetFlowmeterCalibration() const { return m_fFmCal; }
  float GetRatio() const { return m_fRatio; }
  uint32_t GetCarbonation() const;
  bool GetExtraCarb() const { return m_uFunction == BRAND && m_bXCarb; }
  bool HasFlowmeter() const { return m_bHasFlowmeter != 0; }
  bool HasFlavorValve(uint32_t v) const { return m_vFlavorValves.TestBit(v); }
  uint32_t GetCalibrationType() const;
  uint32_t GetSoldOutOverride() const { return m_uSoldOut; }
  uint32_t GetDrinkPriceMode() const { return m_uDrinkPriceMode; }
  uint32_t GetPortionPriceMode() const { return m_uPortionPriceMode; }
  const price& GetDrinkPrice() const { return m_vDrinkPrice; }

  // False for a pair the model valve does not accept (function none always succeeds).
  bool SetType(uint32_t function, uint32_t tech);
  void SetSyrupId(int32_t id);
  void SetRatio(float r);
  void ResetRatio();
  void SetCarbonation(uint32_t waterType);
  void SetExtraCarb(bool on);
  // False when the model rejects the value (0, negative or NaN for the first
  // value of an FCV or LVV valve); nothing changes then.
  bool SetCalibration(uint32_t uIdx, float value);
  void SetFlowmeterCalibration(float value);
  void SetFlavorValve(uint32_t v, bool on);
  void ResetFlavorValves();
  void UpdateFlavorValve(uint32_t v);
  void SetSoldOutOverride(uint32_t mode);
  void SetDrinkPriceMode(uint32_t mode);
  void SetPortionPriceMode(uint32_t mode);
  void SetDrinkPrice(const price& p);

 private:
  bool Membership(uint32_t v, bool* member) const;
  // Removes the calibration subtree when its type and tech are not the valve's.
  void CheckCalibrationNode();
  void WriteCalibrationHeader();
  void SetNone();
  void AnnounceModule();

  xpathcontext* m_pNode;
  const cfgmodelvalve* m_pModel;
  int32_t m_iIndex;
  int32_t m_iSyrupId;
  float m_afCal[3];
  float m_fFmCal;
  float m_fRatio;
  uint32_t m_uWater;
  uint8_t m_bXCarb;
  uint8_t m_bHasFlowmeter;
  uint32_t m_uSoldOut;
  uint32_t m_uFunction;
  uint32_t m_uTech;
  bitfield m_vFlavorValves;
  uint32_t m_uDrinkPriceMode;
  price m_vDrinkPrice;
  uint32_t m_uPortionPriceMode;
};

namespace cfgcarb {
enum : int32_t { NCARB = 0, CARB = 1, MIDCARB = 2, PREMIX = 3, COUNT = 4 };
}

extern cfgvalve vCfgSpareValve;
