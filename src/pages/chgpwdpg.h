// The change-passcode page: asks twice for a new passcode of the user level
// given as page argument and stores it through that level's own operation.
// It is opened from the security page one menu level deeper and goes back
// one level when the passcode is stored, on Cancel, or at once when the
// current user may not manage the level.
//
// chgpwdpgedit is the entry field of the page: an edit field that shows one
// dot per typed character (never the characters), takes at most four
// characters from the digits keypad and reports Enter with MSG_EDIT_DONE
// (a = id, b = 0). Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/editbase.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "controls/scaleimg.h"
#include "pages/page.h"

namespace cmnctl {
class screenman;
}

class chgpwdpgedit : public cmnctl::editbase {
 public:
  static constexpr uint32_t MAX_LENGTH = 4;

  // Empty, enabled, caret off; 80 x 250.
  chgpwdpgedit(cmnctl::screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~chgpwdpgedit() override;

  // MSG_KEY: a character is appended while fewer than the maximum are typed;
  // Enter sends MSG_EDIT_DONE (id, 0), Clear empties, Backspace removes the
  // last character. Focus codes as the base.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // Frame, face, one black dot per character and the caret after them.
  void DrawContent(gfxdc& dc, const rect& r, control* drawing, cmnctl::screenman* sm, uint32_t flags) override;

  uint32_t GetKeypadKind(uint32_t* kind, uint32_t* count) override;
  // The typed text is the value: nothing to format or parse.
  void FormatValue() override {}
  void ParseText() override {}
  void RequestKeypad() override;

  // Empties the text (the focus stays as it is).
  void Empty() { ChangeText(widestr()); }
  // A longer text is cut to n.
  void SetMaxLength(uint32_t n);
  uint32_t GetMaxLength() const { return m_uMaxLength; }

 private:
  uint32_t m_uMaxLength;
};

class chgpwdpg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  static constexpr uint32_t ID_FIRST = 1;
  static constexpr uint32_t ID_SECOND = 2;
  static constexpr uint32_t ID_CANCEL = 3;

  explicit chgpwdpg(cmnctl::screenman* sm);
  ~chgpwdpg() override;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;

  pagestack& GetStack() { return m_Stack; }
  cmnctl::txtlabel& GetFirstCaption() { return m_FirstCaption; }
  cmnctl::txtlabel& GetSecondCaption() { return m_SecondCaption; }
  chgpwdpgedit& GetFirst() { return m_First; }
  chgpwdpgedit& GetSecond() { return m_Second; }
  scaleimg& GetResultIcon() { return m_ResultIcon; }
  cmnctl::txtlabel& GetResultText() { return m_ResultText; }
  cmnctl::menubtn& GetCancel() { return m_Cancel; }

 private:
  void Start();
  // Enter in entry a.
  void Submit(uint32_t a);

  cmnctl::screenman* m_pManager;
  pagestack m_Stack;
  cmnctl::txtlabel m_FirstCaption;
  cmnctl::txtlabel m_SecondCaption;
  chgpwdpgedit m_First;
  chgpwdpgedit m_Second;
  scaleimg m_ResultIcon;
  cmnctl::txtlabel m_ResultText;
  cmnctl::menubtn m_Cancel;
  uint32_t m_uLevel;
};
