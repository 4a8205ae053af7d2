// The valve type page: the function (Unused, Water, Brand, Flavor) and the
// tech of the valve given as page argument, offering only the pairs that the
// machine model accepts for the valve's mount, and the water type of a water
// valve. Nothing is written while the page is shown; leaving through a
// breadcrumb stores the function and tech (only when one of them changed)
// and then the water type. A brand whose tech has no water valve gets a
// warning, and can still be stored. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/radio.h"
#include "cmnctl/txtlabel.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}

class vtypepg : public controlstack {
 public:
  static constexpr uint32_t FUNCTION_ID = 1;
  static constexpr uint32_t TYPE_ID = 2;
  static constexpr uint32_t WATER_ID = 3;

  explicit vtypepg(cmnctl::screenman* sm);
  ~vtypepg() override;
  void DeleteThis() override { delete this; }

  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // The warning rule of a type choice, kept as an operation for callers to
  // come; the page applies it inline.
  void UpdateWaterMessage(uint32_t function, uint32_t tech);

  int32_t GetValve() const { return m_iValve; }
  uint32_t GetFunctionOption(uint32_t i) const { return m_auFunctions[i]; }
  uint32_t GetTechOption(uint32_t i) const { return m_auTechs[i]; }
  cmnctl::radio& GetFunctionRadio() { return m_Function; }
  cmnctl::radio& GetTypeRadio() { return m_Type; }
  cmnctl::radio& GetWaterRadio() { return m_Water; }
  cmnctl::txtlabel& GetMessage() { return m_Message; }
  cmnctl::txtlabel& GetTypeLabel() { return m_TypeLabel; }
  cmnctl::txtlabel& GetWaterLabel() { return m_WaterLabel; }

 private:
  void Show();
  void UpdateTypes(uint32_t function);
  void ShowMessage(bool shown);
  void Leave(uint32_t level);
  uint32_t SelectedFunction() const;

  cmnctl::txtlabel m_Message;
  cmnctl::txtlabel m_FunctionLabel;
  cmnctl::txtlabel m_TypeLabel;
  cmnctl::txtlabel m_WaterLabel;
  cmnctl::radio m_Function;
  cmnctl::radio m_Type;
  cmnctl::radio m_Water;
  uint32_t m_auFunctions[4];
  uint32_t m_auTechs[4];
  int32_t m_iValve;
  // The record's tech is not among the offered ones and no type was chosen
  // since: leaving keeps the record's tech.
  uint8_t m_uTechUnchosen;
};
