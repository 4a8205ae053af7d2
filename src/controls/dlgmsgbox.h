// The program's single modal message box: a grey panel with a wrapped,
// centred message and one or two buttons over a half-transparent black veil,
// shown through the page registry's dialog layer. A tap on a button closes it
// and sends MSG_MSGBOX_RESULT (a: the reply id, b: the button index, 0 left,
// 1 right) to the owner alone, directly.
//
// Created once after the pages, destroyed at shut-down. Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class dlgmsgbox : public controlstack {
 public:
  // Button styles (the low 3 bits of the style argument; 4 to 7 as 0).
  static constexpr uint32_t STYLE_CONTINUE = 0;       // one centred "Continue"
  static constexpr uint32_t STYLE_CANCEL_CONTINUE = 1;
  static constexpr uint32_t STYLE_CANCEL_ACCEPT = 2;
  static constexpr uint32_t STYLE_NO_YES = 3;

  // Builds the box on the registry's screen manager (nothing without one).
  static void Create();
  // Closes the box when it is open, then deletes it.
  static void Destroy();
  // False, changing nothing, while the box is open, before Create, or when
  // the dialog layer refuses; else the box is laid out for the request and
  // stays open until a button is tapped. owner (may be null) must route
  // messages to whoever asked (a page passes its page stack).
  static bool Show(control* owner, uint32_t replyId, uint32_t style, const widestr& text);
  // The index of the last button tapped.
  static uint32_t GetLastResult();
  // The box, null before Create (for tests and measurements).
  static dlgmsgbox* GetBox();

  ~dlgmsgbox() override = default;
  void DeleteThis() override { delete this; }
  // A button's MSG_CLICK: closes the box and tells the owner.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  int32_t GetMarginX() const { return m_iMarginX; }
  int32_t GetMarginY() const { return m_iMarginY; }
  int32_t GetButtonWidth() const { return m_iButtonW; }
  int32_t GetButtonHeight() const { return m_iButtonH; }
  int32_t GetTextWidth() const { return m_iTextW; }
  const controlfill& GetPanel() const { return m_Panel; }
  const cmnctl::txtlabel& GetMessage() const { return m_Message; }
  const cmnctl::menubtn& GetButton(uint32_t i) const { return i ? m_Right : m_Left; }

 private:
  explicit dlgmsgbox(cmnctl::screenman* manager);
  void Layout(control* owner, uint32_t replyId, uint32_t style, const widestr& text);

  cmnctl::screenman* m_pManager;
  controlfill m_Veil;
  controlfill m_Panel;
  cmnctl::txtlabel m_Message;
  cmnctl::menubtn m_Left;
  cmnctl::menubtn m_Right;
  control* m_pOwner;
  uint32_t m_uReplyId;
  int32_t m_iMarginX;
  int32_t m_iMarginY;
  int32_t m_iButtonW;
  int32_t m_iButtonH;
  int32_t m_iTextW;
};
