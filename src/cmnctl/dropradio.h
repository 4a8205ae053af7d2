// A drop-down choice: a face button shows the selected option; tapping it
// opens a transparent layer over the whole screen with every option in one
// column, placed so that the selected option lies exactly over the face. A
// list taller (or wider) than the screen becomes a paging list with arrows.
// Tapping an option chooses it and closes the list; a press outside the list
// closes it without a choice and still reaches the control below.
//
// Notices, bubbling from the dropradio: MSG_DROP_OPEN (0, 0) at the first
// step of opening (a handler may close or disable it again at once),
// MSG_DROP_CLOSE (0, 0) whenever the list closes, and MSG_CLICK (id, option)
// after a choice, also when the option was selected already. Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/radio.h"
#include "texttable.h"
#include "winman/control.h"

class widestr;

namespace cmnctl {

class screenman;

class dropradio : public control {
 public:
  // The full-screen layer while open; an empty rect under the dropradio
  // while closed. Draws nothing.
  class dropradiopop : public control {
   public:
    explicit dropradiopop(dropradio* owner);
    void DeleteThis() override { delete this; }
    // MSG_CLICK goes to the owner directly (1); others 0.
    uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
    // A press inside the list that nothing in it took is swallowed; a press
    // elsewhere closes the list and goes on to what lies below.
    uint32_t OnInput(inputevent& ev) override;
    const rect& GetListRect() const { return m_rList; }

   private:
    friend class dropradio;
    dropradio* m_pOwner;
    rect m_rList;  // the radio's rect when it opened, popup coordinates
  };

  // 3 x 1 field units (logical) at 0, 0; one option.
  dropradio(screenman* sm, uint32_t flags, control* parent, uint32_t id);
  ~dropradio() override;
  void DeleteThis() override { delete this; }

  // Keeps its size; anchor point 0 on the rect's anchor point 0.
  void SetRect(const rect& r) override;
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // A size on the screen (w along physical x) for the face and every option.
  void SetSize(int32_t w, int32_t h);
  void ClearSize();
  void SetOrientation(uint32_t flags);
  void SetOptionCount(uint32_t count);
  uint32_t GetOptionCount() const { return m_radio.GetOptionCount(); }
  // A bad index is fatal for these four.
  void SetOptionTextId(uint32_t index, textid id);
  void SetOptionText(uint32_t index, const widestr& text);
  const widestr& GetOptionText(uint32_t index) const { return m_radio.GetOptionText(index); }
  // No message.
  void SetSelection(uint32_t index);
  uint32_t GetSelection() const { return m_radio.GetSelection(); }
  uint8_t IsDisabled() const { return m_uDisabled; }
  // Closes an open list first.
  void SetDisabled(uint8_t on);
  // Opens without the tap's disabled and option-count checks, or closes.
  void SetOpen(uint8_t on);
  uint8_t IsOpen() const { return m_uOpen; }

  menubtn& GetFace() { return m_face; }
  dropradiopop& GetPopup() { return m_popup; }
  radio& GetRadio() { return m_radio; }

 private:
  void Open();
  void Close();
  void ApplyFaceState();
  void ShowSelectionOnFace();
  // The face at 0, 0 with the fixed size on the screen (or 3 x 1 units), the
  // dropradio the same size keeping its anchor point 0.
  void SizeFace();

  screenman* m_pScreenman;
  uint32_t m_uOrientation;
  uint32_t m_uId;
  uint8_t m_uDisabled;
  uint8_t m_uOpen;
  uint8_t m_uFixedSize;
  int32_t m_iFixedW;
  int32_t m_iFixedH;
  menubtn m_face;
  dropradiopop m_popup;
  radio m_radio;
};

}  // namespace cmnctl
