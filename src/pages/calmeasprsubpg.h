// The measured-pour calibration panel: the technician starts a test pour,
// measures what came out, types the volume and gets the valve's factor with
// a judgement icon; Set Calibration keeps the factor and tells the parent
// (MSG_EDIT_DONE, a = the panel's id, b = 0, bubbling from the panel). The
// pour and the formula belong to the pourer it is given; storing the factor
// is the parent's job. Placed logically inside its rectangle, whose height
// is its logical width on the turned service screen. Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/numedit.h"
#include "cmnctl/txtlabel.h"
#include "controls/scaleimg.h"
#include "texttable.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}

// One range of a calibration method's factors, for display only.
struct calrange {
  float fMin;
  float fMax;
  float fNominal;     // the typical value, in the legend
  textid uLegend;     // with "{1}" for the nominal value
  uint32_t uImageSet; // images::GetImage arguments of the icon
  uint32_t uImageId;
  uint8_t bCatchAll;  // matches any value
};

struct calrangetable {
  uint32_t uDecimals;  // decimals of the factors of this method
  textid uUnit;        // shown after a factor
  uint32_t uCount;
  const calrange* pRanges;

  // The first entry that is a catch-all (only with catchAll) or holds the
  // value (both ends inclusive); null when none does.
  const calrange* Match(float value, bool catchAll = true) const;
};

class calmeasprsubpg : public controlstack {
 public:
  // A calibration method: starts and stops the test pour, tells when it
  // ended, checks the controller's measurement and turns the measured
  // volume into the factor.
  class pourer {
   public:
    virtual ~pourer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // True while the test pour runs; called once a frame.
    virtual bool Poll() = 0;
    // After Poll returned false: true when the pour shows a fault; the
    // message is then set.
    virtual bool Check(widestr& message) = 0;
    // The factor of a measured volume in ml (above 0).
    virtual float Factor(float ml) = 0;
  };

  static constexpr uint32_t ID_START = 1;
  static constexpr uint32_t ID_VOLUME = 2;
  static constexpr uint32_t ID_SET = 3;

  calmeasprsubpg(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id, const rect& r);
  ~calmeasprsubpg() override;
  void DeleteThis() override { delete this; }

  // Prepares the panel for one valve and method; neither pointer is owned.
  void Setup(pourer* p, const calrangetable* table, float current);
  // Shows (with a table) and keeps the current factor.
  void ShowCurrent(float factor);
  float GetFactor() const { return m_fCurrent; }
  // Stops the held pourer's pour and drops it; the panel is inert until the
  // next Setup.
  void Stop();
  // The range icon of a value on one icon: the matching entry's image and
  // shown, else hidden; fallback 0 leaves catch-all entries out.
  void ShowRangeIcon(scaleimg& icon, uint8_t fallback, float value);

  // Polls the pour, then the children's hooks.
  void OnFrame() override;
  // MSG_CLICK (any a) and MSG_EDIT_DONE of the volume: 1; others 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint8_t IsPouring() const { return m_uPouring; }
  float GetNewFactor() const { return m_fNew; }
  pourer* GetPourer() const { return m_pPourer; }
  cmnctl::menubtn& GetStart() { return m_Start; }
  cmnctl::menubtn& GetSet() { return m_Set; }
  cmnctl::txtlabel& GetMessage() { return m_Message; }
  cmnctl::txtlabel& GetCurrentValue() { return m_CurrentValue; }
  cmnctl::txtlabel& GetNewValue() { return m_NewValue; }
  cmnctl::txtlabel& GetVolumeCaption() { return m_VolumeCaption; }
  cmnctl::txtlabel& GetVolumeUnit() { return m_VolumeUnit; }
  cmnctl::txtlabel& GetLegendCaption() { return m_LegendCaption; }
  cmnctl::txtlabel& GetLegend(uint32_t i) { return m_aLegend[i]; }
  cmnctl::numedit& GetVolume() { return m_Volume; }
  scaleimg& GetCurrentIcon() { return m_CurrentIcon; }
  scaleimg& GetNewIcon() { return m_NewIcon; }
  scaleimg& GetLegendIcon(uint32_t i) { return m_aLegendIcon[i]; }

 private:
  void HideResult();
  void PlaceIcon(scaleimg& icon, int32_t dx, int32_t dy);
  void VolumeEntered();
  void SetCalibration();

  cmnctl::screenman* m_pManager;
  uint32_t m_uFlags;
  cmnctl::txtlabel m_Instructions;
  cmnctl::menubtn m_Start;
  cmnctl::txtlabel m_Message;
  cmnctl::txtlabel m_CurrentCaption;
  cmnctl::txtlabel m_CurrentValue;
  scaleimg m_CurrentIcon;
  cmnctl::txtlabel m_VolumeCaption;
  cmnctl::numedit m_Volume;
  cmnctl::txtlabel m_VolumeUnit;
  cmnctl::txtlabel m_NewValue;
  scaleimg m_NewIcon;
  cmnctl::menubtn m_Set;
  cmnctl::txtlabel m_LegendCaption;
  cmnctl::txtlabel m_aLegend[3];
  scaleimg m_aLegendIcon[3];

  uint32_t m_uId;
  float m_fCurrent;
  float m_fNew;
  uint8_t m_uPouring;
  pourer* m_pPourer;
  const calrangetable* m_pTable;
};
