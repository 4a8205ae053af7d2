// The time edit field: a time of day held as seconds since midnight and shown
// as hh:mm, or hh:mm:ss with seconds, on the 24-hour clock or on the 12-hour
// clock followed by the AM or PM phrase (310, 311) with no space.
//
// It is typed from the docked keypad with digits and the colon key, field by
// field from the left: each two-digit field is wrapped into its range when it
// is completed and the colons appear by themselves. On the 12-hour clock the
// keypad also shows AM and PM command keys (codes 1 and 2, added with the
// focus), which set the half of the day of what was typed. Enter and the
// loss of the focus read the typed text (only when something was typed) and
// write it again from the value; Enter reports MSG_EDIT_DONE with b = 0.
// The value is kept as set, not reduced to one day. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"
#include "texttable.h"

class timeedit : public cmnctl::editbase {
 public:
  static constexpr textid TEXT_AM = 310;
  static constexpr textid TEXT_PM = 311;
  // Codes of the command keys (a of the MSG_CLICK they send).
  static constexpr uint32_t KEY_AM = 1;
  static constexpr uint32_t KEY_PM = 2;

  // 24-hour clock without seconds, value 0 (00:00), shown from the start;
  // 2.5 field units along logical x.
  timeedit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~timeedit() override;
  void DeleteThis() override { delete this; }

  // MSG_KEY, and MSG_CLICK of the AM and PM keys; neither when sent by the
  // field itself (its own tap notice climbs on). Other messages as the edit
  // base.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  void FormatValue() override;
  void ParseText() override;
  void RequestKeypad() override;

  // Reads pending typed text first.
  uint32_t GetTime();
  // Kept as given (90000 shows 01:00 and reads back 90000); formats.
  void SetTime(uint32_t seconds);
  // Each formats when the flag changes; the command keys follow at the next
  // focus.
  void SetShowSeconds(uint8_t on);
  void Set12Hour(uint8_t on);

  // The value as held, without reading pending typed text.
  uint32_t GetHeldTime() const { return m_uValue; }
  bool IsPm() const { return m_uPm != 0; }

 private:
  // Length of a full time without the phrase: 5, or 8 with seconds.
  uint32_t FullLength() const { return m_uShowSeconds ? 8 : 5; }
  void OnChar(uint32_t ch);
  void OnCommand(uint32_t command);
  void OnHalfDay(uint32_t key);

  uint8_t m_u12Hour;
  uint8_t m_uShowSeconds;
  uint8_t m_uPm;
  uint32_t m_uValue;
};
