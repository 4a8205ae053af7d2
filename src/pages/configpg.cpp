/*
 * Shows a window of the valve list through twelve tiles that are refilled, not recreated: tile i
 * stands for valve m_uFirstRow * 4 + i. Refresh fills the tiles, sets up their drop boxes and then
 * places the two water buttons from the settings, while SetTask only rearranges what is already
 * there, so OnShow runs them in that order. A drop on the board changes the display at once and
 * leaves one pending change, which OnFrame writes to the settings.
 */
#include "pages/configpg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/drag.h"
#include "controls/token.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "linux/assertion.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/valvetile.h"

namespace {

constexpr textid kTitle = 3;  // "Valve Configuration"
constexpr textid kTaskNames[3] = {41, 126, 138};  // Configure, Valve Type, Water Btns
constexpr textid kRatioText = 45;                 // "Ratio Set"
constexpr textid kRatioModes[2] = {47, 46};       // No Ice, Ice
constexpr textid kHintText = 53;                  // "(Drag to Valve)"
constexpr textid kWaterText = 139;
constexpr textid kSodaText = 140;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPerRow = 4;
constexpr uint32_t kRowsPerPage = 3;
// Parks a control out of sight without touching its visibility: a 56 pixel token at -100 ends at
// -44, still off the screen.
constexpr int32_t kOff = -100;
constexpr int32_t kTokenSize = 56;
constexpr int32_t kWideStep = 265;  // column step of the tiles in the tasks with buttons
constexpr int32_t kDragStep = 215;  // and on the drag board

// Column counts the groups of four and Row the place within a group, so tile 6 is in column 1, row
// 2. One scroll step moves the tiles by a whole column.
int32_t Column(uint32_t i) { return static_cast<int32_t>(i / kPerRow); }
int32_t Row(uint32_t i) { return static_cast<int32_t>(i % kPerRow); }

void Heading(cmnctl::txtlabel& l, const rect& r, uint32_t cross, textid text) {
  l.SetRect(r);
  l.SetAlignment(1, cross);
  l.SetPaddingY(5);
  l.SetTextId(text);
}

// The four layers of a water token, from the built-in images.
void Dress(token& t, uint32_t w, uint32_t body, uint32_t text) {
  t.SetBodyImage(IMGCAT_BUILTIN, IMG_MENU_PUCK);
  t.SetBorderImage(IMGCAT_BUILTIN, IMG_MENU_PUCK_BORDER);
  // The button number picks only the icon. The draggable tokens and the fixed markers share these
  // layers and differ in the body and text colours passed in.
  t.SetIconImage(IMGCAT_BUILTIN, w == configpg::BUTTON_SODA ? IMG_SODA : IMG_WATER);
  t.SetBadgeImage(IMGCAT_BUILTIN, IMG_MENU_PUCK_FACEM, 5, 5);
  t.SetBodyColour(body);
  t.SetBorderColour(0xFFB0B0B0u);
  t.SetTextColour(text);
}

}  // namespace

configpg::configpg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_Task(sm, sm->GetOrientation() ^ ORIENT_ROTATE, this, TASK_ID),
      m_TaskLabel(sm, sm->GetOrientation(), this),
      m_apTiles{},
      m_Scroll(sm, sm->GetOrientation(), this, SCROLL_ID),
      m_RatioLabel(sm, sm->GetOrientation(), this),
      m_Ratio(sm, sm->GetOrientation(), this, RATIO_ID),
      m_Hint(sm, sm->GetOrientation(), this),
      m_WaterLabel(sm, sm->GetOrientation(), this),
      m_SodaLabel(sm, sm->GetOrientation(), this),
      m_apSurfaces{},
      m_apTokens{},
      m_apMarkers{},
      m_apWaterNames{},
      m_iTask(TASK_CONFIGURE),
      m_uFirstRow(0),
      m_uPending(0),
      m_iCountdown(0),
      m_uPendingButton(0),
      m_iPendingValve(-1) {
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    m_apTiles[i] = new valvetile(sm, this, i);
    m_apTiles[i]->Button().SetTextId(kTaskNames[TASK_CONFIGURE]);
  }
  LayoutTiles(kWideStep);
  valvetiles::PlaceTaskSelector(m_Task, m_TaskLabel, kTaskNames);
  m_Scroll.SetRect(rect{169, 718, 785, 50});
  Heading(m_RatioLabel, rect{135, 70, 25, 150}, TEXTALIGN_GLYPHBOTTOM, kRatioText);
  m_Ratio.SetOptionCount(2);
  for (uint32_t i = 0; i < 2; ++i) m_Ratio.SetOptionTextId(i, kRatioModes[i]);
  m_Ratio.Move(85, 70);
  Heading(m_Hint, rect{160, 309, 25, 150}, TEXTALIGN_GLYPHTOP, kHintText);
  m_Hint.SetFont(vFont33);
  m_Hint.SetVisible(0);
  Heading(m_WaterLabel, rect{235, 390, 25, 150}, TEXTALIGN_GLYPHBOTTOM, kWaterText);
  m_WaterLabel.SetVisible(0);
  Heading(m_SodaLabel, rect{235, 230, 25, 150}, TEXTALIGN_GLYPHBOTTOM, kSodaText);
  m_SodaLabel.SetVisible(0);
  for (uint32_t w = 0; w < BUTTON_COUNT; ++w) {
    const int32_t step = 160 * static_cast<int32_t>(w);
    drag* s = new drag(this, SODA_ID + w);
    s->SetRect(rect{0, 0, kTokenSize, kTokenSize});
    s->SetDropMode(drag::DROP_HOME);
    s->SetZ(100);
    s->SetVisible(0);
    // Box 0 is the home place of the token; boxes 1 to 12 belong to the tiles. The soda token
    // rests at 330 and the water token 160 further on, at 490.
    s->SetBox(0, rect{182, 330 + step, 0, kTokenSize}, 182, 330 + step);
    s->SelectBox(0, 1);
    m_apSurfaces[w] = s;
    cmnctl::txtlabel* name = new cmnctl::txtlabel(sm, sm->GetOrientation(), this);
    name->SetRect(rect{185, 230 + step, 50, 150});
    name->SetAlignment(0, TEXTALIGN_MIDDLE);
    name->SetPaddingX(5);
    name->SetTextColour(kWhite);
    name->SetBackground(0xFF606060u);
    name->SetVisible(0);
    m_apWaterNames[w] = name;
    // A child of the drag surface, so it travels with the drag. The marker below is a child of the
    // page instead: it shows the same assignment in the tasks where the surfaces are hidden.
    token* t = new token(s);
    t->SetRect(rect{0, 0, kTokenSize, kTokenSize});
    Dress(*t, w, 0xFFD4D4D4u, 0xFF000000u);
    m_apTokens[w] = t;
    token* m = new token(this);
    m->SetRect(rect{kOff, kOff, kTokenSize, kTokenSize});
    m->SetZ(100);
    Dress(*m, w, 0xFF606060u, kWhite);
    m_apMarkers[w] = m;
  }
  // Matches the initial m_iTask and the button texts set above.
  m_Task.SetSelection(0);
}

// The controls held by pointer are deleted here by hand, the tokens before the surfaces that are
// their parents.
configpg::~configpg() {
  for (uint32_t w = 0; w < BUTTON_COUNT; ++w) {
    m_apMarkers[w]->DeleteThis();
    m_apTokens[w]->DeleteThis();
    m_apWaterNames[w]->DeleteThis();
    m_apSurfaces[w]->DeleteThis();
  }
  for (valvetile* t : m_apTiles) delete t;
}

uint32_t configpg::ShownValves() const { return valvetiles::ShownValves(m_uFirstRow); }

void configpg::LayoutTiles(int32_t step) {
  // Columns run towards smaller x: a step of 265 gives 699, 434 and 169, and the drag board's 215
  // gives 699, 484 and 269.
  for (uint32_t i = 0; i < TILE_COUNT; ++i) m_apTiles[i]->Place(699 - step * Column(i), 70 + 160 * Row(i));
}

// The drop box of tile i on both surfaces is box i + 1.
void configpg::SetDropBox(uint32_t i, bool on) {
  // Each box is as large as the tile spacing on the board, so neighbouring boxes meet without a
  // gap. Tile 5 (column 1, row 1) gets the box at 501, 197, and a token dropped there settles at
  // 559, 224.
  for (drag* s : m_apSurfaces) {
    if (on)
      s->SetBox(i + 1, rect{716 - kDragStep * Column(i), 37 + 160 * Row(i), kDragStep, 160},
                774 - kDragStep * Column(i), 64 + 160 * Row(i));
    else
      s->RemoveBox(i + 1);
  }
}

void configpg::ShowTile(uint32_t i, bool shown) { m_apTiles[i]->SetShown(shown); }

void configpg::FillTile(uint32_t i, const cfgvalve* v, const widestr& name) {
  if (!v) {
    ShowTile(i, false);
    SetDropBox(i, false);
    return;
  }
  m_apTiles[i]->Fill(*v, name);
  // Only water valves accept a token; for any other function the box left by the valve shown here
  // before is removed.
  SetDropBox(i, v->GetFunction() == cfgvalve::WATER);
}

// A brand valve also needs a matching water valve in the settings; a flavor valve has no such
// condition.
bool configpg::IsConfigurable(const cfgvalve& v) const {
  return v.GetFunction() == cfgvalve::FLAVOR || (v.GetFunction() == cfgvalve::BRAND && vCfgSetting.HasWaterValveFor(v));
}

void configpg::UpdateButtons() {
  const uint32_t shown = ShownValves();
  for (uint32_t i = 0; i < shown; ++i) {
    // Disabled is the default, so in the water task every button stays disabled.
    uint32_t state = cmnctl::menubtn::STATE_DISABLED;
    if (m_iTask == TASK_CONFIGURE) {
      if (IsConfigurable(vCfgSetting.GetValve(m_uFirstRow * kPerRow + i))) state = cmnctl::menubtn::STATE_NORMAL;
    } else if (m_iTask == TASK_TYPE) {
      state = cmnctl::menubtn::STATE_NORMAL;
    }
    m_apTiles[i]->Button().SetState(state);
  }
}

void configpg::Refresh() {
  const uint32_t shown = ShownValves();
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    if (i < shown) {
      const uint32_t v = m_uFirstRow * kPerRow + i;
      FillTile(i, &vCfgSetting.GetValve(v), vCfgModel.GetValve(v).m_vPhysical);
    } else {
      ShowTile(i, false);
      SetDropBox(i, false);
    }
  }
  // Comes after the tiles, because the tokens are placed in the drop boxes that FillTile has just
  // set up for this scroll position.
  for (uint32_t w = 0; w < BUTTON_COUNT; ++w) ShowWaterButton(w, vCfgSetting.GetWaterButton(w));
  UpdateButtons();
}

void configpg::SetTask(uint32_t task) {
  if (task > TASK_WATER) return;
  const bool board = task == TASK_WATER;
  const uint8_t on = board ? 1 : 0;
  m_SodaLabel.SetVisible(on);
  m_WaterLabel.SetVisible(on);
  m_Hint.SetVisible(on);
  LayoutTiles(board ? kDragStep : kWideStep);
  // The board has no task buttons. They are moved away after LayoutTiles has placed the tiles.
  if (board)
    for (valvetile* t : m_apTiles) t->MoveButton(kOff, kOff);
  // Both rects end at 954. On the board the bar starts 150 later, which leaves room for the
  // tokens' home places.
  m_Scroll.SetRect(board ? rect{319, 718, 635, 50} : rect{169, 718, 785, 50});
  for (uint32_t w = 0; w < BUTTON_COUNT; ++w) {
    m_apSurfaces[w]->SetVisible(on);
    m_apWaterNames[w]->SetVisible(on);
    // The opposite of the surfaces, so a button's assignment is shown either by its draggable
    // token or by its marker.
    m_apMarkers[w]->SetVisible(board ? 0 : 1);
  }
  m_iTask = static_cast<int32_t>(task);
  for (valvetile* t : m_apTiles) t->Button().SetTextId(kTaskNames[task]);
  // The boxes chosen earlier are used again instead of reading the settings, so Refresh must have
  // run before the first call.
  for (uint32_t w = 0; w < BUTTON_COUNT; ++w) PlaceWaterButton(w, m_apSurfaces[w]->GetCurrentBox());
  UpdateButtons();
}

// Keeps the draggable token and its marker in step. A positive box is a tile, 0 is home, where the
// marker is parked, and a negative box means the assigned valve is scrolled out of view, so both
// are parked.
void configpg::PlaceWaterButton(uint32_t uWat, int32_t box) {
  UI_ASSERT(uWat<2, "pages/configpg");
  drag& s = *m_apSurfaces[uWat];
  token& marker = *m_apMarkers[uWat];
  s.SelectBox(box, 1);
  if (box > 0) {
    const uint32_t k = static_cast<uint32_t>(box - 1);
    // Uses the wide step even on the board, since markers are visible only in the other tasks. Box
    // 6 is tile 5, which gives 509, 224.
    marker.Move(774 - kWideStep * Column(k), 64 + 160 * Row(k));
  } else if (box == 0) {
    marker.Move(kOff, kOff);
  } else {
    marker.Move(kOff, kOff);
    s.Move(kOff, kOff);
  }
}

// A negative valve means the button is unassigned: the name is blank and the token goes home. For
// a valve outside the window the name still shows, only the token is hidden.
void configpg::ShowWaterButton(uint32_t uWat, int32_t valve) {
  UI_ASSERT(uWat<2, "pages/configpg");
  int32_t box = 0;
  if (valve < 0) {
    m_apWaterNames[uWat]->SetText(widestr());
  } else {
    m_apWaterNames[uWat]->SetText(vCfgModel.GetValve(static_cast<uint32_t>(valve)).m_vPhysical);
    // Computed in 64 bits so that a valve before the window gives a negative number and does not
    // wrap. With first row 2, valve 13 gives 13 - 8 = 5 and box 6, while valve 3 gives -5 and box
    // -1.
    const int64_t k = int64_t{valve} - int64_t{m_uFirstRow} * kPerRow;
    box = k >= 0 && k < TILE_COUNT ? static_cast<int32_t>(k) + 1 : -1;
  }
  PlaceWaterButton(uWat, box);
}

void configpg::OnDragDone(uint32_t w, int32_t box) {
  // There are just two buttons, so 1 - w is the other one. Its box is compared below so that both
  // tokens cannot lie on one tile.
  const int32_t other = m_apSurfaces[1 - w]->GetCurrentBox();
  const int32_t valve = static_cast<int32_t>(m_uFirstRow * kPerRow) + box - 1;
  // Home, the other token's tile, or (never with a home box) nowhere: the
  // dropped token goes home and its button is cleared.
  if (box <= 0 || box == other || valve >= static_cast<int32_t>(vCfgModel.GetValveCount())) {
    // -1 is written like any other choice and leaves the button without a valve.
    m_iPendingValve = -1;
    m_apWaterNames[w]->SetText(widestr());
    PlaceWaterButton(w, 0);
  } else {
    m_iPendingValve = valve;
    m_apWaterNames[w]->SetText(vCfgModel.GetValve(static_cast<uint32_t>(valve)).m_vPhysical);
    PlaceWaterButton(w, box);
  }
  m_uPendingButton = w;
  m_uPending = 1;
  m_iCountdown = 1;
}

void configpg::OnFrame() {
  controlstack::OnFrame();
  if (!m_uPending) return;
  // A drop sets the countdown to 1: the first frame takes it to 0 and returns, the second writes
  // the change.
  if (m_iCountdown > 0) {
    --m_iCountdown;
    return;
  }
  m_uPending = 0;
  vCfgSetting.SetWaterButton(m_uPendingButton, m_iPendingValve);
}

void configpg::OnShow() {
  vMenuTemplate.SetTitle(kTitle);
  // Rounds up, so 13 valves make 4 rows. Three rows fill the twelve tiles, hence the scrollbar
  // shows only from the fourth.
  const uint32_t rows = (vCfgModel.GetValveCount() + kPerRow - 1) / kPerRow;
  m_Scroll.SetRange(rows, kRowsPerPage, 0);
  m_Scroll.SetVisible(rows >= 4 ? 1 : 0);
  // Read back after SetRange, so the tiles start from the position the scrollbar really has.
  m_uFirstRow = m_Scroll.GetPosition();
  Refresh();
  m_Ratio.SetSelection(vCfgSetting.GetRatioMode() ? 1 : 0);
  SetTask(m_Task.GetSelection());
}

void configpg::OnTileClick(int32_t code, uint32_t tile) {
  // Holds arrive here too and are ignored, as is a tile with no valve behind it.
  if (code != MSG_CLICK || tile >= ShownValves()) return;
  const uint32_t v = m_uFirstRow * kPerRow + tile;
  if (m_iTask == TASK_CONFIGURE) {
    if (!IsConfigurable(vCfgSetting.GetValve(v))) return;
    // The page argument is set before GoToPage, because the opened page learns from it which valve
    // to show.
    pages::SetPageArg(static_cast<int32_t>(v));
    vMenuTemplate.GoToPage(pages::PAGE_VCONF);
  } else if (m_iTask == TASK_TYPE) {
    pages::SetPageArg(static_cast<int32_t>(v));
    vMenuTemplate.GoToPage(pages::PAGE_VTYPE);
  }
}

void configpg::OnTaskClick(int32_t code, int32_t task) {
  if (code == MSG_CLICK && task >= 0) SetTask(static_cast<uint32_t>(task));
}

void configpg::OnRatioClick(int32_t code, int32_t mode) {
  if (code != MSG_CLICK || mode < 0 || mode > 1) return;
  // Choosing the current mode again must not go on, since the loop below resets the ratio of every
  // valve.
  if (vCfgSetting.GetRatioMode() == mode) return;
  vCfgSetting.SetRatioMode(static_cast<uint8_t>(mode));
  for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) vCfgSetting.GetValve(v).ResetRatio();
  Refresh();
}

uint32_t configpg::OnMessage(control*, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW:
      OnShow();
      return 1;
    case MSG_CLICK:
    case MSG_HOLD:
    case MSG_HOLD_END:
      // Tile ids are 0 to 11, well below the ids of the two selectors, for which b carries the
      // chosen option.
      if (a == TASK_ID)
        OnTaskClick(code, b);
      else if (a < TILE_COUNT)
        OnTileClick(code, a);
      else if (a == RATIO_ID)
        OnRatioClick(code, b);
      return 1;
    case MSG_SCROLL:
      // The scrollbar and the soda surface share the id 400. They are told apart by the message
      // code alone, so a scroll and a finished drag must stay in separate cases.
      if (a == SCROLL_ID) {
        m_uFirstRow = m_Scroll.GetPosition();
        Refresh();
      }
      return 0;
    case MSG_IMAGES_RELOADED:
      // The tiles point at the pictures of the sets that were just rebuilt.
      if (ShownValves()) Refresh();
      return 0;
    case MSG_MENU_BACK:
      for (uint32_t k = 0; k < 4; ++k) ctl::StopSlot(k);
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    case MSG_DRAG_DONE:
      // Only 0 or 1 may reach OnDragDone, which uses the number as an array index and in 1 - w.
      if (a != SODA_ID && a != SODA_ID + 1) return 0;
      OnDragDone(a - SODA_ID, b);
      return 1;
    default:
      return 0;
  }
}
