// The dotted address edit field: an IPv4 address held as a 32-bit value, the
// first octet in the lowest byte, shown as "a.b.c.d".
//
// It is typed from the docked keypad with digits and the separator key,
// octet by octet: an octet takes at most three digits and never exceeds 255,
// a separator closes it (an empty octet becomes 0) and a digit after three
// closes it too. The typing state belongs to one entry and only Clear resets
// it, so keys typed onto a shown address continue its text. Enter and the
// loss of the focus read the text back; a text that is not four octets of one
// to three digits reads as address 0. Enter reports MSG_EDIT_DONE with b = 0
// and then gives up the focus, which reports it again with b = 1.
// Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"

class dotdedit : public cmnctl::editbase {
 public:
  // Address 0 (0.0.0.0), shown from the start; 4.5 field units along
  // logical x.
  dotdedit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~dotdedit() override;
  void DeleteThis() override { delete this; }

  // MSG_KEY (1, but not for one from the field itself); other messages as
  // the edit base.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  void FormatValue() override;
  void ParseText() override;
  void RequestKeypad() override;

  // Reads the text first.
  uint32_t GetAddress();
  // Formats; the typing state stays.
  void SetAddress(uint32_t address);

  // The address as held, without reading the text.
  uint32_t GetHeldAddress() const { return m_uAddress; }
  // The address a text reads as: 0 unless it is four octets of 1 to 3 digits.
  static uint32_t Parse(const wchar_t* text);

 private:
  void OnChar(uint32_t ch);
  // Appends the separator and starts the next octet.
  void CloseOctet();

  uint32_t m_uAddress;
  uint32_t m_uOctet;
  uint32_t m_uDigits;
  uint32_t m_uOctetValue;
};
