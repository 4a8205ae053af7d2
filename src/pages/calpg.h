// The calibration page of one valve (the page argument). It picks the
// method from the valve's tech, function, brand or flavor choice and flow
// meter: flow-control valves get the timed-pour panel and, with a flow meter
// on a controller that counts meters, a switch to the measured flow-meter
// method; volumetric valves get the measured panel with the stroke or water
// module method. Confirmed values are written into the valve's settings
// record: the flow rate of water and premix valves and the factor of
// volumetric valves as calibration value 0, the flow-meter factor apart.
// Brand and flavor valves with water store no flow rate; the panel shows the
// flow they must deliver. Leaving through a breadcrumb stops the running
// panel. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/radio.h"
#include "pages/calmeasprsubpg.h"
#include "pages/caltimeprsubpg.h"
#include "pages/page.h"

namespace cmnctl {
class screenman;
}
class cfgvalve;
struct cfgmodelvalve;

class calpg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t ID_METHOD = 1;
  static constexpr uint32_t ID_TIMED = 5;
  static constexpr uint32_t ID_MEASURED = 6;
  enum : uint32_t { KIND_NONE = 0, KIND_TIMED = 1, KIND_LVV = 2, KIND_FLOWMETER = 3 };

  explicit calpg(cmnctl::screenman* sm);
  ~calpg() override;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  // Reads the valve and prepares the panels; sends the menu back when the
  // valve cannot be calibrated here.
  void Prepare();

  uint32_t GetKind() const { return m_uKind; }
  bool GetStoreFlag() const { return m_bStore != 0; }
  int32_t GetValve() const { return m_iValve; }
  pagestack& GetStack() { return m_Stack; }
  caltimeprsubpg& GetTimed() { return m_Timed; }
  calmeasprsubpg& GetMeasured() { return m_Measured; }
  cmnctl::radio& GetMethod() { return m_Method; }

 private:
  void ShowPanels();

  pagestack m_Stack;
  caltimeprsubpg m_Timed;
  calmeasprsubpg m_Measured;
  cmnctl::radio m_Method;
  int32_t m_iValve;
  uint32_t m_uKind;
  uint8_t m_bStore;
  const cfgmodelvalve* m_pModel;
  cfgvalve* m_pRecord;
};
