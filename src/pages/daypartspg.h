// The Screen Saver Schedule page: the default schedule of the playlist files
// or a custom one, every playlist with its active flag and daypart, and for
// the picked playlist its name, its active switch and its From and To times
// (editable only with the custom schedule; the saver's setters refuse
// otherwise). The lower part of the page, exactly where the numeric keypad
// docks while a time is typed, plays the picked playlist in a video window
// (the player's preview); a tap on it sends the player its command "2".
// Leaving through a breadcrumb stops the player and ends the preview before
// the menu unwinds. Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/listctl.h"
#include "cmnctl/radio.h"
#include "cmnctl/txtlabel.h"
#include "controls/clicknet.h"
#include "controls/scaleimg.h"
#include "controls/timeedit.h"
#include "pages/page.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class daypartspg : public page {
 public:
  static constexpr uint32_t STACK_ID = 1;
  // Control ids.
  enum : uint32_t { ID_SCHEDULE = 1, ID_LIST = 2, ID_ACTIVE = 3, ID_FROM = 4, ID_TO = 5, ID_PREVIEW = 6 };

  explicit daypartspg(cmnctl::screenman* sm);
  ~daypartspg() override = default;

  controlstack* GetControl(uint32_t screen) override { return screen == 0 ? &m_Stack : nullptr; }
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;

  // The list's cells: row 0 the default playlist (name only), row r the
  // playlist r - 1; the header names the columns.
  static void GetCell(void* context, int32_t row, uint32_t column, cmnctl::listcell* cell);
  // Index -1 (the default playlist) or a playlist: previewed and shown in
  // the detail controls; an open keypad closes.
  void SelectPlaylist(int32_t index);
  // Video window shown or hidden; the preview slide hidden.
  void ShowWindow(bool show);
  // The next slide of the slide show, scaled to the preview and centred.
  void NextSlide();

  int32_t GetSelected() const { return m_iSelected; }
  pagestack& GetStack() { return m_Stack; }
  cmnctl::radio& GetSchedule() { return m_Schedule; }
  cmnctl::listctl& GetList() { return m_List; }
  cmnctl::txtlabel& GetName() { return m_Name; }
  cmnctl::dropradio& GetActive() { return m_Active; }
  cmnctl::txtlabel& GetFromLabel() { return m_FromLabel; }
  cmnctl::txtlabel& GetToLabel() { return m_ToLabel; }
  timeedit& GetFrom() { return m_From; }
  timeedit& GetTo() { return m_To; }
  controlstack& GetPreview() { return m_Preview; }
  clicknet& GetPreviewTap() { return m_Tap; }
  controlfill& GetVideoWindow() { return m_Window; }
  scaleimg& GetSlide() { return m_Slide; }

 private:
  void Show();
  void Detail(bool show);
  void ReleaseFocus();

  cmnctl::screenman* m_pManager;
  pagestack m_Stack;
  cmnctl::radio m_Schedule;
  cmnctl::listctl m_List;
  cmnctl::txtlabel m_Name;
  cmnctl::dropradio m_Active;
  cmnctl::txtlabel m_FromLabel;
  timeedit m_From;
  cmnctl::txtlabel m_ToLabel;
  timeedit m_To;
  controlstack m_Preview;
  clicknet m_Tap;
  controlfill m_Window;
  scaleimg m_Slide;
  int32_t m_iSelected = -1;
  uint32_t m_uLastSlide;
  uint8_t m_uSlideShown = 0;
};
