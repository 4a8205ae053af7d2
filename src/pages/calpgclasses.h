// The three calibration methods of the measured-pour panel, each with the
// range table that judges its factors:
// - vvsmpourer: volumetric stroke modules (LVV valves other than water), two
//   consecutive stroke pours, factor in fluid ounces per stroke (OPP);
// - vvwmpourer: volumetric water modules (LVV water), a 6 s pour counted by
//   the module, factor in counts per fluid ounce (CPO);
// - fcvfmpourer: flow-control valves with a flow meter, a 6 s pour counted by
//   the meter's monitor on slot 3, factor in counts per ml (C/ml).
// A pour that the controller refused or failed, or one that could not start
// (no module or flow meter), is reported by Check as no flow, so no volume is
// asked for it. One process-wide instance of each. Main thread only.
#pragma once

#include <cstdint>

#include "pages/calmeasprsubpg.h"

namespace calpgclasses {

class vvsmpourer : public calmeasprsubpg::pourer {
 public:
  void Start() override;
  void Stop() override;
  bool Poll() override;
  // No flow only after a failed or empty start.
  bool Check(widestr& message) override;
  float Factor(float ml) override;

  int32_t m_iModule = -1;
  uint8_t m_bSecondPending = 0;
  uint8_t m_bRunning = 0;
  uint8_t m_bFailed = 0;
};

// The 6 s calibration pour on slot 0, measured by the controller.
class sixsecpourer : public calmeasprsubpg::pourer {
 public:
  void Start() override;
  void Stop() override;
  bool Poll() override;
  bool Check(widestr& message) override;

  int32_t m_iModule = -1;
  float m_fAmount = 0.0f;
  uint8_t m_bRunning = 0;
  uint8_t m_bFailed = 0;
};

class vvwmpourer : public sixsecpourer {
 public:
  bool Check(widestr& message) override;
  float Factor(float ml) override;
};

class fcvfmpourer : public calmeasprsubpg::pourer {
 public:
  void Start() override;
  void Stop() override;
  bool Poll() override;
  bool Check(widestr& message) override;
  float Factor(float ml) override;

  int32_t m_iModule = 0;
  int32_t m_iFlowmeter = 0;
  float m_fAmount = 0.0f;
  uint8_t m_bRunning = 0;
  uint8_t m_bFailed = 0;
};

// Fewer counts than this after the 6 s pour is no flow.
constexpr float CAL_MIN_COUNTS = 10.0f;
// The length of a counted calibration pour, in seconds.
constexpr float CAL_POUR_SECONDS = 6.0f;
// OPP: the measured ounces divided by the strokes of the two pours.
constexpr float CAL_STROKES = 80.0f;

}  // namespace calpgclasses

extern calpgclasses::vvsmpourer vVvsmPourer;
extern calpgclasses::vvwmpourer vVvwmPourer;
extern calpgclasses::fcvfmpourer vFcvfmPourer;

extern const calrangetable vCalRangesCpo;
extern const calrangetable vCalRangesOpp;
extern const calrangetable vCalRangesCml;
