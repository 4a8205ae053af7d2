// The numeric keypad: the program's only on-screen keypad, a docked keypad of
// seventeen push buttons: ten digits, minus, a separator key, Clear,
// Backspace, Enter and two places for the screen manager's command keys.
//
// It offers digits, the decimal separator, point, comma, minus and colon and
// takes room only at the logical top or bottom edge (432 pixels deep with the
// gap 1). The buttons exist while it is docked. A tap on a key sends the
// character or command to the focused field (screenman::SendCharKey,
// SendCommandKey) or presses the command key of its place
// (screenman::PressKey). Keys are labelled and enabled for the screen
// manager's shown request: keys of classes not asked for are disabled, the
// separator key shows and sends ".", "," or ":" as asked, minus and the
// command-key places show only when needed.
//
// vNumpad is the application's instance, built before main with the phrases
// "Backspace", "Enter" and "Clear" and destroyed at exit. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/screenman.h"
#include "texttable.h"

namespace cmnctl {

class numpad : public keypad {
 public:
  static constexpr uint32_t KEY_COUNT = 17;
  static constexpr uint32_t PLACES = 2;
  static constexpr keypadkind KIND = 0x20E5;
  // Key kinds of the key table.
  static constexpr uint8_t KEY_CHAR = 0;
  static constexpr uint8_t KEY_COMMAND = 1;
  static constexpr uint8_t KEY_PLACE = 2;
  // Indexes of the label text ids.
  static constexpr uint32_t LABEL_CLEAR = 0;
  static constexpr uint32_t LABEL_BACKSPACE = 1;
  static constexpr uint32_t LABEL_ENTER = 2;

  // One row of the key table; the button of row i has command id i.
  struct keydef {
    uint8_t uKind;
    uint32_t uCode;         // character, command (KEYCMD_...) or place
    keypadkind uClass;      // the class that enables the key; 0x7FFFFFFF for commands
    const wchar_t* pLabel;  // character keys
    uint32_t uLabel;        // command keys: LABEL_...
    uint8_t uColumn;        // 0 the separate column, 1-4 the main block
    uint8_t uRow;
    uint8_t uWide;          // two columns
    uint8_t uTall;          // two rows
    uint8_t uLarge;         // the 95-px font instead of the 61-px font
    uint8_t uTurned;        // ORIENT_ROTATE toggled in the key's flags
  };
  static const keydef KEYS[KEY_COUNT];
  static constexpr textid LITERAL = 0xFFFFFFFFu;

  numpad(textid backspace, textid enter, textid clear);
  // Deletes the buttons, then undocks as every panel does.
  ~numpad() override;
  void DeleteThis() override { delete this; }

  // MSG_CLICK of a key (1); other codes 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // Deletes the buttons; makes new ones for a new screen manager.
  void OnScreenmanChanged(screenman* oldMan, screenman* newMan) override;
  // The offer is the request with one separator class; hits and misses count
  // the character keys that are relevant to it.
  void ScoreRequest(keypadkind* kind, uint32_t* count, uint32_t* hits, uint32_t* misses) override;
  // 0 without buttons or at the left and right edges, else 3 x gap + 429;
  // not prospective, the keys are laid out and refreshed first.
  int32_t MeasureFor(uint32_t edge, int32_t length, uint8_t prospective, keypadkind kind,
                     uint32_t count) override;
  void RefreshKeys() override;

  // The key button of a table row; null while not docked.
  menubtn* GetKey(uint32_t row) const { return row < KEY_COUNT ? m_apKeys[row] : nullptr; }
  uint32_t GetSeparator() const { return m_uSeparator; }

 private:
  // What the keys were last refreshed for: nothing to do while it holds.
  struct refreshinputs {
    keypadkind uShown;
    screenman::keyentry aPlaces[PLACES];
    uint8_t uPlaces;  // how many of the places had a key
    uint32_t uLang;   // the phrase language the labels were composed in
  };

  void DeleteKeys();
  refreshinputs Inputs(const screenman& man) const;
  // Key row shows the phrase id, or the literal, unless it already does.
  void ShowLabelId(uint32_t row, textid id);
  void ShowLabel(uint32_t row, const wchar_t* text);
  void LayoutKeys(uint32_t edge, int32_t length, keypadkind kind, uint32_t count);

  menubtn* m_apKeys[KEY_COUNT];
  textid m_auShownIds[KEY_COUNT];  // the phrase each key shows; LITERAL for a literal
  refreshinputs m_last;
  uint8_t m_uLastValid;
  textid m_auLabels[3];  // Clear, Backspace, Enter
  uint8_t m_uBuilt;
  uint32_t m_uDecimal;
  uint32_t m_uSeparator;
};

}  // namespace cmnctl

extern cmnctl::numpad vNumpad;
