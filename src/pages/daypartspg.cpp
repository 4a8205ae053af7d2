/*
 * Lays out and runs a page that lists the playlists held by ssman, edits one playlist's active
 * flag and times, and plays it in a preview window. Show rebuilds the layout and selects the
 * default playlist; from then on OnMessage turns clicks and finished edits into ssman setters. The
 * list pulls its cells from ssman through GetCell, so each setter is followed by Invalidate, while
 * SelectPlaylist reloads the detail controls. m_iSelected ties list, details and preview together,
 * with list row 0 standing for index -1.
 */
#include "pages/daypartspg.h"

#include <algorithm>

#include "base/osutil.h"
#include "base/strutil.h"
#include "cfgsetting.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"
#include "ssman.h"

namespace {

constexpr textid kTitle = 112;  // "Screen Saver Schedule"
constexpr textid kDefault = 308, kCustom = 307;
constexpr textid kHeader[4] = {301, 291, 294, 302};  // Playlist, Enabled, From, To
constexpr textid kYes = 306, kNo = 305;
constexpr textid kDisabled = 150, kEnabled = 151;
constexpr textid kFrom = 303, kTo = 304;
constexpr uint32_t kSlideImages = 32;
constexpr int32_t kColumns[4] = {0, 110, 100, 100};

// The text of the last cell handed to the list; it must stay valid until the
// list has drawn that cell.
widestr vCellText;

// Logical width and height of a physical rect.
int32_t LogicalW(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.h : r.w; }
int32_t LogicalH(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.w : r.h; }

void SetUpTimeLabel(cmnctl::txtlabel& label, textid text, const screenmetrics& m) {
  label.SetTextId(text);
  label.SetAlignment(2, TEXTALIGN_MIDDLE);
  label.SetPaddingX(m.aStyles[0].iPaddingX);
}

// One half of the time row: the edit at the half's end, the label before it.
void PlaceTime(uint32_t flags, const rect& half, timeedit& edit, cmnctl::txtlabel& label) {
  orient::point p;
  orient::AnchorPoint(&p, flags, half, 5);
  orient::MoveToPoint(flags, &edit, p, 5);
  rect rest;
  orient::InflateX(&rest, flags, half, 2, -LogicalW(flags, edit.GetRect()));
  label.SetRect(rest);
}

}  // namespace

// The tap area hangs on m_Stack, but the window and the slide hang on m_Preview, so those two take
// coordinates relative to the preview. The rects given here are provisional; Show sets the real
// ones.
daypartspg::daypartspg(cmnctl::screenman* sm)
    : m_pManager(sm),
      m_Stack(this, STACK_ID, controlstack::FLAT, rect{0, 0, sm->GetMetrics().iWidth, sm->GetMetrics().iHeight}),
      m_Schedule(sm, sm->GetOrientation(), &m_Stack, ID_SCHEDULE),
      m_List(sm, sm->GetOrientation(), &m_Stack, ID_LIST),
      m_Name(sm, sm->GetOrientation(), &m_Stack),
      m_Active(sm, sm->GetOrientation(), &m_Stack, ID_ACTIVE),
      m_FromLabel(sm, sm->GetOrientation(), &m_Stack),
      m_From(sm, sm->GetOrientation(), &m_Stack, ID_FROM),
      m_ToLabel(sm, sm->GetOrientation(), &m_Stack),
      m_To(sm, sm->GetOrientation(), &m_Stack, ID_TO),
      m_Preview(&m_Stack, controlstack::FLAT, rect{0, 0, 100, 100}),
      m_Tap(&m_Stack, ID_PREVIEW),
      m_Window(&m_Preview),
      m_Slide(&m_Preview, 1),
      m_uLastSlide(osutil::GetTickMs()) {
  const screenmetrics& m = sm->GetMetrics();
  m_Schedule.SetOptionCount(2);
  m_Schedule.SetOptionTextId(0, kDefault);
  m_Schedule.SetOptionTextId(1, kCustom);
  m_List.SetColumnCount(4);
  // Starts at 1 because column 0 takes whatever width is left, which is known only in Show.
  for (uint32_t c = 1; c < 4; ++c) m_List.SetColumn(c, kColumns[c], nullptr);
  m_List.SetHeader(1);
  m_List.SetScrollbarOverlay(1);
  m_List.SetCellCallback(&daypartspg::GetCell, this);
  m_Name.SetFont(m.aStyles[4].pFont);
  SetUpTimeLabel(m_FromLabel, kFrom, m);
  SetUpTimeLabel(m_ToLabel, kTo, m);
  m_Tap.SetMode(clicknet::MODE_TAP);
  m_Window.SetColor(0x00000000u, GFXMOV);
}

// A row or column out of range returns with the cell untouched. The context is not needed, as all
// data comes from ssman at the moment of drawing.
void daypartspg::GetCell(void*, int32_t row, uint32_t column, cmnctl::listcell* cell) {
  if (column > 3) return;
  const uint32_t count = ssman::GetPlaylistCount();
  // Negative rows are the header. They must be caught before the casts below, where -1 would turn
  // into a huge unsigned row.
  if (row < 0) {
    vCellText = widestr(vTextTable.GetText(kHeader[column]));
  } else if (row == 0) {
    if (column != 0) return;
    vCellText = widestr(ssman::GetDefaultPlaylistName());
  } else if (static_cast<uint32_t>(row) <= count) {
    // List rows run one ahead of playlist indices: with 3 playlists, row 3 is playlist 2 and row 4
    // falls through to the return.
    const uint32_t i = static_cast<uint32_t>(row) - 1;
    switch (column) {
      case 0: vCellText = ssman::GetPlaylistName(i); break;
      case 1: vCellText = widestr(vTextTable.GetText(ssman::IsPlaylistActive(i) ? kYes : kNo)); break;
      case 2: vCellText = strutil::FormatClock(ssman::GetPlaylistStart(i), 0); break;
      default: vCellText = strutil::FormatClock(ssman::GetPlaylistEnd(i), 0); break;
    }
  } else {
    return;
  }
  cell->uKind = cmnctl::listcell::KIND_TEXT;
  cell->uAlign = 0;
  cell->pText = vCellText.GetText();
}

void daypartspg::ReleaseFocus() { m_pManager->ReleaseFocus(&m_Stack); }

// m_Name is left out because the default playlist shows its name too.
void daypartspg::Detail(bool show) {
  const uint8_t v = show ? 1 : 0;
  m_Active.SetVisible(v);
  m_FromLabel.SetVisible(v);
  m_ToLabel.SetVisible(v);
  m_From.SetVisible(v);
  m_To.SetVisible(v);
}

void daypartspg::SelectPlaylist(int32_t index) {
  // Focus is released while m_iSelected still names the old playlist, so an edit that reports its
  // time during this call stores it there and not in the new one.
  ReleaseFocus();
  // Selecting the same index again only refreshes the controls; the running preview is not
  // restarted. The schedule switch relies on this.
  if (index != m_iSelected) {
    ssman::StartPreview(index);
    m_iSelected = index;
  }
  const uint32_t count = ssman::GetPlaylistCount();
  // Catches -1 as well as an index past the end. m_iSelected keeps the value either way, so
  // OnMessage tests the range again before it writes.
  if (index < 0 || static_cast<uint32_t>(index) >= count) {
    m_Name.SetText(widestr(ssman::GetDefaultPlaylistName()));
    Detail(false);
    return;
  }
  const uint32_t i = static_cast<uint32_t>(index);
  m_Name.SetText(ssman::GetPlaylistName(i));
  Detail(true);
  m_From.SetTime(ssman::GetPlaylistStart(i));
  m_To.SetTime(ssman::GetPlaylistEnd(i));
  const bool active = ssman::IsPlaylistActive(i);
  const bool custom = ssman::IsScheduleCustom();
  if (custom) {
    m_Active.SetOptionCount(2);
    m_Active.SetOptionTextId(0, kDisabled);
    m_Active.SetOptionTextId(1, kEnabled);
    m_Active.SetSelection(active ? 1 : 0);
  } else {
    // Without the custom schedule the switch has a single option that merely states the flag: an
    // active playlist shows kEnabled as option 0, and there is nothing else to pick.
    m_Active.SetOptionCount(1);
    m_Active.SetOptionTextId(0, active ? kEnabled : kDisabled);
    m_Active.SetSelection(0);
  }
  m_From.SetDisabled(custom ? 0 : 1);
  m_To.SetDisabled(custom ? 0 : 1);
}

void daypartspg::ShowWindow(bool show) {
  m_Window.SetVisible(show ? 1 : 0);
  m_Slide.SetVisible(0);
}

void daypartspg::NextSlide() {
  images::ShowNextSlide();
  m_uSlideShown = 1;
  m_uLastSlide = osutil::GetTickMs();
  gfxdc& image = images::GetImage(kSlideImages, 0);
  const screenmetrics& m = m_pManager->GetMetrics();
  const rect& p = m_Preview.GetRect();
  // Scales by preview over screen, each axis for itself: an image 800 wide on a 1024 screen with a
  // preview 512 wide becomes 400, at x (512 - 400) / 2 = 56. The product is 64-bit against
  // overflow, and max keeps a zero metric from dividing.
  const int32_t w = static_cast<int32_t>(int64_t(image.GetWidth()) * p.w / std::max(m.iWidth, 1));
  const int32_t h = static_cast<int32_t>(int64_t(image.GetHeight()) * p.h / std::max(m.iHeight, 1));
  m_Slide.SetCanvas(&image);
  m_Slide.SetRect({(p.w - w) / 2, (p.h - h) / 2, w, h});
}

// Works by cutting strips off k: the schedule at the top, the time row at the bottom, the name
// above that row; the list gets what remains. Each strip must be cut before the next one is
// placed.
void daypartspg::Show() {
  const uint32_t flags = m_pManager->GetOrientation();
  const screenmetrics& m = m_pManager->GetMetrics();
  vMenuTemplate.SetTitle(kTitle);

  // The preview takes exactly the place of the keypad a time edit brings up.
  uint32_t kind = 0, keys = 0;
  m_From.GetKeypadKind(&kind, &keys);
  rect c, k;
  m_pManager->GetClientRectFor(&c, 0, 0);
  m_pManager->GetClientRectFor(&k, kind, keys);
  orient::point corner;
  orient::AnchorPoint(&corner, flags, c, 6);
  rect p;
  // The preview's height is what the keypad takes from the client area: 700 without it and 400
  // with it give 300.
  orient::RectAtPoint(&p, flags, corner, 6, LogicalW(flags, c), LogicalH(flags, c) - LogicalH(flags, k));

  // Logical x runs along physical y on a rotated screen, hence the other unit.
  const int32_t unit = (flags & ORIENT_ROTATE) ? m.iUnitY : m.iUnitX;
  orient::InflateX(&k, flags, k, 1, -2 * unit);
  orient::InflateX(&p, flags, p, 1, -2 * unit);

  orient::point at;
  orient::AnchorPoint(&at, flags, k, 0);
  orient::MoveToPoint(flags, &m_Schedule, at, 0);
  orient::InflateY(&k, flags, k, 0, -(5 + LogicalH(flags, m_Schedule.GetRect())));

  const int32_t a = std::max(LogicalH(flags, m_Active.GetRect()), 0);
  orient::AnchorPoint(&at, flags, k, 6);
  orient::OffsetPoint(&at, flags, 0, -5);
  rect row;
  orient::RectAtPoint(&row, flags, at, 6, LogicalW(flags, k), a);
  orient::InflateY(&k, flags, k, 2, -(5 + a));

  orient::AnchorPoint(&at, flags, row, 3);
  orient::MoveToPoint(flags, &m_Active, at, 3);
  // The halves are formed only from what the active switch leaves over, so its width must be known
  // by now.
  orient::InflateX(&row, flags, row, 0, -LogicalW(flags, m_Active.GetRect()));
  const int32_t half = LogicalW(flags, row) / 2;
  rect left, right;
  orient::InflateX(&left, flags, row, 2, -half);
  // The odd pixel goes to the left half: a row of 401 gives half 200, left 201 and right 200, with
  // no gap or overlap.
  orient::InflateX(&right, flags, row, 0, -(LogicalW(flags, row) - half));
  PlaceTime(flags, left, m_From, m_FromLabel);
  PlaceTime(flags, right, m_To, m_ToLabel);

  const int32_t nameH = m.aStyles[4].iHeight;
  orient::AnchorPoint(&at, flags, k, 6);
  orient::SetRectAtPoint(flags, &m_Name, at, LogicalW(flags, k), nameH, 6);
  orient::InflateY(&k, flags, k, 2, -nameH);

  m_List.SetRect(k);
  // 310 is the sum of the three fixed columns (110 + 100 + 100), and three gaps separate four
  // columns. A list 700 wide with a gap of 4 leaves 378 for the name.
  m_List.SetColumn(0, LogicalW(flags, k) - 310 - 3 * m.iGap, nullptr);

  m_Schedule.SetSelection(ssman::IsScheduleCustom() ? 1 : 0);
  // One row more than there are playlists, for the default at row 0.
  m_List.SetRowCount(ssman::GetPlaylistCount() + 1);
  m_List.SetSelection(0);
  SelectPlaylist(-1);

  m_Preview.SetRect(p);
  m_Window.SetRect({0, 0, p.w, p.h});
  // The tap area lies over the preview itself, so it never covers the bars.
  m_Tap.SetRect(p);
  // The player is told the place before the preview and the video start below.
  ssman::SetPreviewWindow(p, flags);
  SelectPlaylist(-1);

  ShowWindow(true);
  // Called directly because SelectPlaylist starts a preview only when the index changes, and on
  // this path it may have been -1 already.
  ssman::StartPreview(-1);
  ssman::ShowVideo();

  const uint8_t twelve = vCfgSetting.Use12HourClock() ? 1 : 0;
  m_From.Set12Hour(twelve);
  m_To.Set12Hour(twelve);
}

bool daypartspg::OnMessage(uint32_t stackId, control*, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0) {
    if (code != MSG_SHOW) return false;
    Show();
    return true;
  }
  if (stackId != STACK_ID) return false;
  const uint32_t count = ssman::GetPlaylistCount();
  // Guards every setter below. When nothing is picked, sel is a mere filler 0 and must not be used
  // without this test.
  const bool picked = m_iSelected >= 0 && static_cast<uint32_t>(m_iSelected) < count;
  const uint32_t sel = picked ? static_cast<uint32_t>(m_iSelected) : 0;
  switch (code) {
    case MSG_CLICK:
      switch (a) {
        case ID_SCHEDULE:
          // Comes before the switch because the setters refuse without the custom schedule; a time
          // reported during the release can still be stored.
          ReleaseFocus();
          ssman::SetScheduleCustom(b != 0);
          m_List.Invalidate();
          SelectPlaylist(m_iSelected);
          break;
        // Row to index: row 0 gives -1, the default playlist.
        case ID_LIST: SelectPlaylist(b - 1); break;
        case ID_ACTIVE:
          if (picked) {
            ssman::SetPlaylistActive(sel, b != 0);
            m_List.Invalidate();
          }
          break;
        case ID_PREVIEW: ssman::RequestPlayerCode2(); break;
        default: break;
      }
      return true;
    case MSG_EDIT_DONE:
      if (b == 1) ShowWindow(true);
      if (a == ID_FROM) {
        if (picked) {
          ssman::SetPlaylistStart(sel, m_From.GetTime());
          m_List.Invalidate();
        }
        // A b of 0 leads from the From edit on to To, and from To out of editing; a b of 1 brings
        // the video window back.
        if (b == 0) m_pManager->SetFocus(&m_To);
      } else if (a == ID_TO) {
        if (picked) {
          ssman::SetPlaylistEnd(sel, m_To.GetTime());
          m_List.Invalidate();
        }
        if (b == 0) m_pManager->ReleaseFocus(&m_To);
      }
      return true;
    case MSG_EDIT_BEGIN:
      // The keypad is about to cover the preview.
      ShowWindow(false);
      return false;
    case MSG_DROP_OPEN:
      ReleaseFocus();
      return false;
    case MSG_MENU_BACK:
      ReleaseFocus();
      ssman::StopVideo();
      ssman::EndPreview();
      vMenuTemplate.UnwindToLevel(a);
      return true;
    default: return false;
  }
}
