// The passcode keypad: a full-screen overlay with a centred panel of 13 keys
// (digits, ".", Clear, Enter), four boxes that show one dot per typed
// character, a title row (only in the OVERRIDE step) and a translucent
// background between them.
//
// Its owner opens it with the security operations a passcode may perform
// (mode bits). On Enter the enabled operations are tried through the security
// module in a fixed order (WAKE, SLEEP, RELOG, NORM, SIMPLE); the first that
// accepts the code wins: the keypad closes, sends MSG_LOGIN_OK and then shows
// the operation's page (none for RELOG). The security module's master
// passcode, when an enabled operation would accept it, leads to the OVERRIDE
// step: the module's challenge code is shown and its answer must be typed. A
// failure (wrong code, wrong answer, empty code) turns the keypad red and
// locks it for 3,000 ms, after which it closes with MSG_LOGIN_CLOSED; each
// failure stands alone, there is no counter. A press outside the panel (not
// while locked) closes it with MSG_LOGIN_CLOSED and goes on to the controls
// below.
//
// The typed code is shown only as dots and never logged; it and the saved
// master code are wiped whenever the keypad closes. The keypad holds no
// passcode of its own. Notices go from the keypad itself, bubbling. Main
// thread only.
#pragma once

#include <cstdint>

#include "cmnctl/txtlabel.h"
#include "controls/fillrgn.h"
#include "winman/control.h"

namespace cmnctl {
class menubtn;
class screenman;
}  // namespace cmnctl
class token;

class security : public controlstack {
 public:
  // Mode bits; the names are the words written to the data log.
  static constexpr uint32_t NORM = 1;
  static constexpr uint32_t SIMPLE = 2;
  static constexpr uint32_t SLEEP = 4;
  static constexpr uint32_t WAKE = 8;
  static constexpr uint32_t RELOG = 16;
  static constexpr uint32_t OVERRIDE = 32;

  static constexpr uint32_t KEY_COUNT = 13;
  static constexpr uint32_t KEY_POINT = 10;
  static constexpr uint32_t KEY_CLEAR = 11;
  static constexpr uint32_t KEY_ENTER = 12;
  static constexpr uint32_t CODE_LENGTH = 4;
  static constexpr uint32_t LOCK_MS = 3000;

  // The layout's inputs, in the logical axes of the screen's orientation.
  struct layoutinput {
    int32_t iGap;                // g
    int32_t iHeight, iWidth;     // H, W: screen extent along logical y and x
    int32_t iDpiV, iDpiH;        // Dv, Dh
    int32_t iUnitV, iUnitH;      // Fv, Fh: field units
    int32_t iMinKey;             // T: 2g + half the key font's cap height
    int32_t iDotV, iDotH;        // dv, dh: 2g + the dot image's extent
  };
  struct layoutsizes {
    int32_t iKeyW, iKeyH;    // Kw, Kh
    int32_t iBox;            // B: digit box height
    int32_t iGapV;           // G: between key block, boxes and title
    int32_t iTitle;          // Ti
    int32_t iMarginV, iMarginH;
  };
  // The sizes for a screen: the governing axis, then one pass of the shrink
  // steps per axis (a remaining deficit is accepted).
  static layoutsizes ComputeSizes(const layoutinput& in);

  // Hidden, mode 0, not locked; the whole screen of the manager's metrics.
  security(cmnctl::screenman* manager, control* parent);
  ~security() override;
  void DeleteThis() override { delete this; }

  // Opens the keypad with the mode bits; 0 does nothing.
  void Start(uint32_t mode);
  // Closes without a notice.
  void Hide();
  // Colour set 0 (normal, keys enabled) or 1 (failed, keys disabled); fatal
  // ("uSet<2") for more.
  void SetAlert(uint32_t uSet);

  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  uint32_t OnInput(inputevent& ev) override;
  // Ends the failure lock; the children get no frame hook through it.
  void OnFrame() override;

  uint32_t GetMode() const { return m_uMode; }
  uint8_t IsLocked() const { return m_uLocked; }
  // The panel in the keypad's (= screen) coordinates and its size.
  const rect& GetPanel() const { return m_rPanel; }
  int32_t GetKeypadWidth() const { return m_iWidth; }
  int32_t GetKeypadHeight() const { return m_iHeight; }
  // Number of characters typed so far (the code itself is not exposed).
  uint32_t GetCodeLength() const;
  cmnctl::menubtn* GetKey(uint32_t i) const { return i < KEY_COUNT ? m_apKeys[i] : nullptr; }
  cmnctl::txtlabel* GetBox(uint32_t k) const { return k < CODE_LENGTH ? m_apBoxes[k] : nullptr; }
  token* GetDot(uint32_t k) const { return k < CODE_LENGTH ? m_apDots[k] : nullptr; }
  const cmnctl::txtlabel& GetTitle() const { return m_Title; }
  const fillrgn& GetBackground() const { return m_Background; }

 private:
  struct colourset {
    uint32_t uBox;
    uint32_t uDot;
    uint32_t uBackground;
  };

  void Layout(bool title);
  void RefreshDots();
  void ApplyLook(uint32_t set);
  // The result bit of the first enabled operation that accepts the code, 0
  // when none does; logged when it is not only a check.
  uint32_t Check(bool checkOnly);
  void Submit();
  // Hides, mode 0, both codes wiped.
  void Close();
  void ClearCode();

  cmnctl::screenman* m_pManager;
  cmnctl::menubtn* m_apKeys[KEY_COUNT];
  cmnctl::txtlabel* m_apBoxes[CODE_LENGTH];
  token* m_apDots[CODE_LENGTH];
  cmnctl::txtlabel m_Title;
  fillrgn m_Background;
  rect m_rPanel;
  wchar_t m_awCode[CODE_LENGTH + 1];
  wchar_t m_awSaved[CODE_LENGTH + 1];
  uint32_t m_uMode;
  int32_t m_iWidth;
  int32_t m_iHeight;
  colourset m_aColours[2];
  uint8_t m_uLocked;
  uint32_t m_uFailureMs;
};
