/*
 * Turns taps on valve tiles into runs on the controller's slots and shows their progress.
 * OnMessage routes clicks and holds to the task, test and tile handlers, while OnFrame polls the
 * controller, frees finished slots and starts a held dispense. Both sides share m_aiSlotValve: a
 * handler that stops a slot leaves its entry alone, and OnFrame clears it once the controller
 * reports the slot idle. Button states derive from the task and that table, so UpdateRowButtons
 * has to follow a change to either.
 */
#include "pages/servicepg.h"

#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/valvetile.h"
#include "pour.h"

namespace {

constexpr textid kTitle = 137;  // "Maintenance"
constexpr textid kTestText = 44;
constexpr textid kTaskNames[3] = {42, 113, 43};  // Purge, Dispense, Calibrate
constexpr textid kTesting = 54;
constexpr textid kOk = 35;
constexpr textid kShort = 36;
constexpr textid kOpen = 37;
constexpr textid kBoth = 38;
constexpr textid kNotConnected = 39;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFaultColour = 0xFFFF0000u;
constexpr uint32_t kNotConnectedColour = 0xFFFF0080u;
constexpr uint32_t kRowsPerPage = 3;
constexpr uint32_t kPerRow = 4;

// Tiles advance in y first, then step to a smaller x after four: tile 5 gives -265 and 160, so the
// constructor places it at 434, 230.
int32_t TileX(uint32_t i) { return -265 * static_cast<int32_t>(i / kPerRow); }
int32_t TileY(uint32_t i) { return 160 * static_cast<int32_t>(i % kPerRow); }

// The solenoid's fault bits, or -1 when its board did not answer.
int32_t Faults(int32_t solenoid) {
  // Boards carry sixteen outputs each, so solenoid 35 belongs to board 2. Callers must pass a
  // number of at least 0, because a negative one would become a huge unsigned board number.
  if (!ctl::IsBoardPresent(static_cast<uint32_t>(solenoid) / 16)) return -1;
  return ctl::GetOutputFault(static_cast<uint8_t>(solenoid % 256));
}

}  // namespace

servicepg::servicepg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_Task(sm, sm->GetOrientation() ^ ORIENT_ROTATE, this, TASK_ID),
      m_TaskLabel(sm, sm->GetOrientation(), this),
      m_Scroll(sm, sm->GetOrientation(), this, SCROLL_ID),
      m_Test(sm, sm->GetOrientation(), this, TEST_ID),
      m_apTiles{},
      m_apStatus{},
      m_uTask(TASK_PURGE),
      m_uFirstRow(0),
      m_uTesting(0),
      m_aiSlotValve{-1, -1, -1, -1},
      m_iHeldValve(-1) {
  valvetiles::PlaceTaskSelector(m_Task, m_TaskLabel, kTaskNames);
  m_Scroll.SetRect(rect{169, 718, 785, 50});
  m_Test.Move(85, 70);
  m_Test.SetTextId(kTestText);
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    m_apTiles[i] = new valvetile(sm, this, i);
    m_apTiles[i]->Place(699 + TileX(i), 70 + TileY(i));
    m_apTiles[i]->Button().SetTextId(kTaskNames[TASK_PURGE]);
    // The label keeps a fixed offset of 230, 75 from its tile's origin (929 - 699 and 145 - 70),
    // so the two must be moved together.
    cmnctl::txtlabel* s = new cmnctl::txtlabel(sm, sm->GetOrientation(), this);
    s->SetRect(rect{929 + TileX(i), 145 + TileY(i), 25, 75});
    s->SetZ(1);
    s->SetPaddingX(5);
    s->SetPaddingY(5);
    s->SetFont(vFont43);
    s->SetAlignment(2, TEXTALIGN_GLYPHTOP);
    s->SetWrapMode(0);
    s->SetTextColour(kWhite);
    m_apStatus[i] = s;
  }
  m_Task.SetSelection(0);
}

servicepg::~servicepg() {
  // Tiles and labels were created with this page as parent, so they are released here, before the
  // base class destructor runs.
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    m_apStatus[i]->DeleteThis();
    delete m_apTiles[i];
  }
}

uint32_t servicepg::ShownValves() const { return valvetiles::ShownValves(m_uFirstRow); }

bool servicepg::IsRunning(int32_t valve) const {
  for (int32_t v : m_aiSlotValve)
    if (v == valve) return true;
  return false;
}

void servicepg::FillRow(uint32_t tile, const cfgvalve& v, const widestr& name) { m_apTiles[tile]->Fill(v, name); }

void servicepg::SetRowVisible(uint32_t tile, bool shown) {
  m_apTiles[tile]->SetShown(shown);
  m_apStatus[tile]->SetVisible(shown ? 1 : 0);
}

void servicepg::FillRows() {
  const uint32_t shown = ShownValves();
  for (uint32_t i = 0; i < TILE_COUNT; ++i) {
    if (i < shown) {
      // Tile 5 with first row 2 stands for valve 2 * 4 + 5 = 13. OnRowMessage and OnFrame use the
      // same mapping, so the tiles must be refilled whenever m_uFirstRow changes.
      const uint32_t v = m_uFirstRow * kPerRow + i;
      FillRow(i, vCfgSetting.GetValve(v), vCfgModel.GetValve(v).m_vPhysical);
      m_apStatus[i]->SetVisible(1);
    } else {
      SetRowVisible(i, false);
    }
  }
}

void servicepg::RefillRows() { FillRows(); }

void servicepg::UpdateRowButtons() {
  const uint32_t shown = ShownValves();
  bool free = false;
  // A purge needs an unused slot. The running test below comes before this one, so with all four
  // slots busy the running valves stay selected and can still be tapped to stop.
  for (int32_t v : m_aiSlotValve) free = free || v < 0;
  for (uint32_t i = 0; i < shown; ++i) {
    const int32_t v = static_cast<int32_t>(m_uFirstRow * kPerRow + i);
    const cfgvalve& rec = vCfgSetting.GetValve(static_cast<uint32_t>(v));
    const bool function = rec.GetFunction() != cfgvalve::NONE;
    uint32_t state = cmnctl::menubtn::STATE_DISABLED;
    switch (m_uTask) {
      case TASK_PURGE:
        if (!function)
          state = cmnctl::menubtn::STATE_DISABLED;
        else if (IsRunning(v))
          state = cmnctl::menubtn::STATE_SELECTED;
        else if (free)
          state = cmnctl::menubtn::STATE_NORMAL;
        break;
      case TASK_DISPENSE:
        if (!function)
          state = cmnctl::menubtn::STATE_DISABLED;
        else if (IsRunning(v))
          state = cmnctl::menubtn::STATE_SELECTED;
        else if (pour::DispenseValve(v, true, false, 0.0f))
          state = cmnctl::menubtn::STATE_NORMAL;
        break;
      default:
        // A brand valve can be calibrated only with a water valve to go with it; OnRowMessage
        // repeats this condition before it opens a page.
        if (function && (rec.GetFunction() != cfgvalve::BRAND || vCfgSetting.HasWaterValveFor(rec)))
          state = cmnctl::menubtn::STATE_NORMAL;
        break;
    }
    m_apTiles[i]->Button().SetState(state);
  }
}

void servicepg::ApplyTaskToButtons() {
  for (valvetile* t : m_apTiles) {
    t->Button().SetTextId(kTaskNames[m_uTask]);
    // Dispense is the one task whose handler reads hold messages; the other two act on MSG_CLICK.
    t->Button().SetGestureMode(m_uTask == TASK_DISPENSE ? 1 : 0);
  }
}

void servicepg::SetTask(uint32_t task) {
  // The task indexes kTaskNames, which has three entries, so a larger value is dropped.
  if (task > TASK_CALIBRATE) return;
  m_uTask = task;
  m_iHeldValve = -1;
  m_Task.SetSelection(task);
  ApplyTaskToButtons();
  UpdateRowButtons();
}

void servicepg::OnShow() {
  vMenuTemplate.SetTitle(kTitle);
  m_iHeldValve = -1;
  // Rounds up to whole rows: 13 valves give (13 + 3) / 4 = 4 rows. Three rows fit on the page, so
  // the scrollbar appears from the fourth on.
  const uint32_t rows = (vCfgModel.GetValveCount() + kPerRow - 1) / kPerRow;
  m_Scroll.SetRange(rows, kRowsPerPage, 0);
  m_Scroll.SetVisible(rows >= 4 ? 1 : 0);
  m_uFirstRow = m_Scroll.GetPosition();
  FillRows();
  UpdateRowButtons();
  m_uTask = m_Task.GetSelection();
  ApplyTaskToButtons();
  UpdateRowButtons();
}

void servicepg::OnTaskMessage(control*, int32_t code, uint32_t, int32_t b) {
  if (code != MSG_CLICK) return;
  m_iHeldValve = -1;
  bool stopped = false;
  // While anything runs, a tap on the selector only stops it. The selection is put back to the
  // current task, and changing the task takes another tap once OnFrame has cleared the slots.
  for (uint32_t k = 0; k < SLOT_COUNT; ++k) {
    if (m_aiSlotValve[k] < 0) continue;
    ctl::StopSlot(k);
    stopped = true;
  }
  if (stopped) {
    m_Task.SetSelection(m_uTask);
    return;
  }
  if (b < 0 || b > static_cast<int32_t>(TASK_CALIBRATE)) return;
  m_uTask = static_cast<uint32_t>(b);
  ApplyTaskToButtons();
  UpdateRowButtons();
}

void servicepg::OnRowMessage(control*, int32_t code, uint32_t a, int32_t) {
  // Rejects tiles beyond the last valve, whose computed index would lie outside the configuration.
  if (a >= ShownValves()) return;
  const int32_t v = static_cast<int32_t>(m_uFirstRow * kPerRow + a);
  const cfgvalve& rec = vCfgSetting.GetValve(static_cast<uint32_t>(v));
  if (rec.GetFunction() == cfgvalve::NONE) return;
  if (m_uTask == TASK_DISPENSE) {
    if (code == MSG_HOLD) {
      // Only the wish is noted here; OnFrame starts the run when slot 0 is free.
      m_iHeldValve = v;
    } else if (code == MSG_HOLD_END) {
      // Forgetting the valve matters as much as the stop: otherwise OnFrame would start it again
      // as soon as slot 0 reads idle.
      m_iHeldValve = -1;
      ctl::StopSlot(0);
    }
    return;
  }
  if (code != MSG_CLICK) return;
  if (m_uTask == TASK_PURGE) {
    // The entry stays in the table after the stop, so the slot is not reused before the controller
    // has finished with it.
    for (uint32_t k = 0; k < SLOT_COUNT; ++k) {
      if (m_aiSlotValve[k] == v) {
        ctl::StopSlot(k);
        return;
      }
    }
    for (uint32_t k = 0; k < SLOT_COUNT; ++k) {
      // A slot must be free both in the page's table and on the controller.
      if (m_aiSlotValve[k] >= 0 || ctl::GetSlotState(k) != 0) continue;
      // The first entry names the valve and the other six are -1, so nothing else runs with it.
      const int32_t modules[7] = {v, -1, -1, -1, -1, -1, -1};
      ctl::StartDispense(k, modules, 0, 0.0f, 0.0f);
      m_aiSlotValve[k] = v;
      UpdateRowButtons();
      return;
    }
    return;
  }
  if (rec.GetFunction() == cfgvalve::BRAND && !vCfgSetting.HasWaterValveFor(rec)) return;
  uint32_t target;
  switch (rec.GetTech()) {
    case cfgvalve::FCV: target = pages::PAGE_CAL; break;
    case cfgvalve::LVV: target = pages::PAGE_CONDITION; break;
    case cfgvalve::LCV: target = pages::PAGE_CALLCV; break;
    default: return;
  }
  // The valve number is set before the switch, so it is in place when the target page opens.
  pages::SetPageArg(v);
  vMenuTemplate.GoToPage(target);
}

void servicepg::StartSolenoidTest() {
  // A second tap during a test must not request another probe; OnFrame ends the test.
  if (m_uTesting) return;
  ctl::RequestFaultProbe();
  m_uTesting = 1;
  m_Test.SetState(cmnctl::menubtn::STATE_SELECTED);
}

void servicepg::ShowStatus(uint32_t tile, uint32_t valve) {
  cmnctl::txtlabel& s = *m_apStatus[tile];
  if (m_uTesting) {
    s.SetTextId(kTesting);
    s.ClearBackground();
    return;
  }
  const uint32_t k = vCfgSetting.GetValve(valve).GetCalibrationType();
  const cfgmodelvalve& model = vCfgModel.GetValve(valve);
  bool connected = true;
  int32_t faults = 0;
  auto probe = [&](int32_t solenoid) {
    const int32_t f = Faults(solenoid);
    if (f < 0)
      connected = false;
    else
      faults |= f;
  };
  // The calibration type decides how many solenoids count: 0 none, 1 the first, 2 or more both.
  // Their fault bits are merged, so bit 1 from one and bit 2 from the other make 3 and show kBoth.
  // A missing board outranks any fault.
  if (model.m_iLogical >= 0 && k != 0) probe(model.m_iLogical);
  if (model.m_iLogical2 >= 0 && k >= 2) probe(model.m_iLogical2);
  if (!connected) {
    s.SetTextId(kNotConnected);
    s.SetBackground(kNotConnectedColour);
  } else if ((faults & 3) == 3) {
    s.SetTextId(kBoth);
    s.SetBackground(kFaultColour);
  } else if (faults & 1) {
    s.SetTextId(kOpen);
    s.SetBackground(kFaultColour);
  } else if (faults & 2) {
    s.SetTextId(kShort);
    s.SetBackground(kFaultColour);
  } else {
    s.SetTextId(kOk);
    s.ClearBackground();
  }
}

void servicepg::OnFrame() {
  // Ends the test before the labels are drawn up, so the results appear in this same frame.
  if (m_uTesting && ctl::IsFaultInfoReady()) m_uTesting = 0;
  const uint32_t shown = ShownValves();
  for (uint32_t i = 0; i < shown; ++i) ShowStatus(i, m_uFirstRow * kPerRow + i);
  bool changed = false, idle = true;
  for (uint32_t k = 0; k < SLOT_COUNT; ++k) {
    if (m_aiSlotValve[k] < 0) continue;
    if (ctl::GetSlotState(k) == 0) {
      m_aiSlotValve[k] = -1;
      changed = true;
    } else {
      idle = false;
    }
  }
  if (changed) UpdateRowButtons();
  if (!m_uTesting) m_Test.SetState(idle ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_DISABLED);
  // Tried again on every frame of the hold until it succeeds. It waits for slot 0 in particular,
  // because the end of the hold stops that slot.
  if (m_aiSlotValve[0] < 0 && m_iHeldValve >= 0 && m_uTask == TASK_DISPENSE &&
      pour::DispenseValve(m_iHeldValve, false, false, 0.0f)) {
    m_aiSlotValve[0] = m_iHeldValve;
    UpdateRowButtons();
  }
  controlstack::OnFrame();
}

uint32_t servicepg::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_CLICK:
    case MSG_HOLD:
    case MSG_HOLD_END:
      // Control ids and tile indexes share this argument; indexes end at 11 and ids begin at 100,
      // so they cannot collide.
      if (a == TASK_ID)
        OnTaskMessage(source, code, a, b);
      else if (a == TEST_ID)
        StartSolenoidTest();
      else if (a < TILE_COUNT)
        OnRowMessage(source, code, a, b);
      return 1;
    case MSG_SHOW:
      OnShow();
      return 1;
    case MSG_SCROLL:
      if (a == SCROLL_ID) {
        m_uFirstRow = m_Scroll.GetPosition();
        FillRows();
        UpdateRowButtons();
      }
      return 0;
    case MSG_IMAGES_RELOADED:
      // The tiles point at the pictures of the sets that were just rebuilt.
      FillRows();
      UpdateRowButtons();
      return 0;
    case MSG_MENU_BACK:
      m_iHeldValve = -1;
      for (uint32_t k = 0; k < SLOT_COUNT; ++k) ctl::StopSlot(k);
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    default:
      return 0;
  }
}
