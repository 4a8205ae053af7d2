// The service page "Portions" (slot PAGE_PORTIONS): the four sizes s, m, l
// and x that the home page can pour, each a pour amount, a settle pause and a
// top-off amount. Each size is a row with three number fields; one row at a
// time is active, owns the keypad and adds a "Disable" key that switches its
// size off (a tap on a disabled row switches it on again). Enter walks the
// fields and on to the next enabled size. Amounts are shown in the settings'
// volume unit and stored in millilitres, settle pauses in seconds; an amount
// below 0.5 ml or a settle below 0.05 s counts as none and disables the steps
// after it. Every value goes into the settings document at once. Main thread
// only.
#pragma once

#include <cstdint>

#include "cmnctl/numedit.h"
#include "texttable.h"
#include "winman/control.h"

namespace cmnctl {
class screenman;
}

// How a step is shown and stored: shown = stored x display, stored = shown x storage.
struct portionunit {
  textid uShort;
  textid uLong;
  float fDisplay;
  float fStorage;
  int32_t iDecimals;
};

class portionpgsub : public control {
 public:
  static constexpr uint32_t STEP_COUNT = 3;
  static constexpr uint32_t DISABLE_KEY = 3;
  static const portionunit SECONDS;

  portionpgsub(cmnctl::screenman* sm, control* parent, uint32_t size);
  ~portionpgsub() override;
  void DeleteThis() override { delete this; }

  // The size's values and unit from the settings, the fields' enabled states.
  void Load();
  void SetActive(uint8_t active);
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  uint32_t GetSize() const { return m_uSize; }
  uint8_t IsActive() const { return m_uActive; }
  uint8_t IsDisabled() const { return m_uDisabled; }
  cmnctl::numedit& GetField(uint32_t step) const { return *m_apFields[step]; }
  const portionunit& GetUnit(uint32_t step) const { return *m_apUnits[step]; }

 private:
  // The stored value of the step's field.
  float Stored(uint32_t step);
  bool IsNone(uint32_t step);
  // Settle and top-off enabled or not by the cut rule over the fields' values.
  void ApplyCut();
  void ActivateFromTap();
  void Focus(uint32_t step);

  cmnctl::screenman* m_pManager;
  uint32_t m_uSize;
  uint8_t m_uActive;
  uint8_t m_uDisabled;
  cmnctl::numedit* m_apFields[STEP_COUNT];  // owned
  const portionunit* m_apUnits[STEP_COUNT];
};

class portionspg : public controlstack {
 public:
  static constexpr uint32_t ROW_COUNT = 4;

  explicit portionspg(cmnctl::screenman* sm);
  ~portionspg() override;
  void DeleteThis() override { delete this; }

  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  portionpgsub& GetRow(uint32_t size) const { return *m_apRows[size]; }

 private:
  cmnctl::screenman* m_pManager;
  portionpgsub* m_apRows[ROW_COUNT];  // owned
};
