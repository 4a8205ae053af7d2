/*
 * Runs timed valve pulses as a state machine that is stepped once per frame. A button press only
 * stores a state; OnFrame then builds the valve masks, NextGroup turns up to four of their bits
 * into module numbers, and StartGroup dispenses those on slot 0. The on and off phases alternate
 * on the page's own clock until the group's cycles are used up, and then NextGroup takes the next
 * group or ends the run. Stopping and finishing both wait in OnFrame for the slot to be idle
 * before the display or the page changes.
 */
#include "pages/conditionpg.h"

#include <cwchar>

#include "base/osutil.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "dispctllib/ctl.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/svcctl.h"

namespace {

constexpr textid kTitle = 82;  // "Conditioning"
constexpr textid kInstructions = 83;
constexpr textid kThis = 84;
constexpr textid kAll = 85;
constexpr textid kSkip = 86;
constexpr textid kStop = 87;
// One pixel inside the frame's rect (194, 70, 30, 502) on every side, so the frame stays visible
// as a border around the full bar.
const rect kBar = {195, 71, 28, 500};

// Each round clears the lowest set bit, so the loop runs once per valve in the mask: 0b1011 takes
// three rounds.
uint32_t Count(uint32_t mask) {
  uint32_t n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

}  // namespace

conditionpg::conditionpg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_Instructions(sm, sm->GetOrientation(), this),
      m_This(sm, sm->GetOrientation(), this, ID_THIS),
      m_All(sm, sm->GetOrientation(), this, ID_ALL),
      m_Skip(sm, sm->GetOrientation(), this, ID_SKIP),
      m_Frame(this),
      m_Bar(this),
      m_Countdown(sm, sm->GetOrientation(), this),
      m_uState(STATE_IDLE),
      m_uPending(0),
      m_uHeldBack(0),
      m_aiModules{-1, -1, -1, -1, -1, -1, -1},
      m_uTotal(0),
      m_uGroups(0),
      m_uCycles(0),
      m_uPhaseStart(0) {
  m_Instructions.SetRect({729, 70, 230, 628});
  m_Instructions.SetVAlign(TEXTALIGN_TOP);
  m_Instructions.SetPaddingY(5);
  m_Instructions.SetWrapMode(1);
  m_Instructions.SetTextId(kInstructions);
  m_This.SetRect({624, 234, 100, 300});
  m_This.SetTextId(kThis);
  m_All.SetRect({489, 234, 100, 300});
  m_All.SetTextId(kAll);
  m_Skip.SetRect({354, 234, 100, 300});
  m_Skip.SetTextId(kSkip);
  for (cmnctl::menubtn* b : {&m_This, &m_All, &m_Skip}) b->SetFont(vFont61);
  m_Frame.SetRect({194, 70, 30, 502});
  m_Frame.SetZ(0);
  m_Frame.SetColor(0xFF000000, GFXMOV);
  m_Bar.SetRect(kBar);
  m_Bar.SetZ(1);
  m_Bar.SetColor(0xFFFFFFFF, GFXMOV);
  m_Countdown.SetRect({194, 572, 30, 126});
  m_Countdown.SetAlignment(2, TEXTALIGN_MIDDLE);
  m_Countdown.SetFont(vFont61);
  ShowIdle();
}

conditionpg::~conditionpg() = default;

void conditionpg::ShowIdle() {
  m_This.SetState(cmnctl::menubtn::STATE_NORMAL);
  m_All.SetState(cmnctl::menubtn::STATE_NORMAL);
  m_Skip.SetTextId(kSkip);
  m_Frame.SetVisible(0);
  m_Bar.SetVisible(0);
  m_Countdown.SetVisible(0);
  m_uState = STATE_IDLE;
}

void conditionpg::ShowRun() {
  m_Skip.SetTextId(kStop);
  m_Frame.SetVisible(1);
  m_Bar.SetVisible(1);
  m_Bar.SetRect({kBar.x, kBar.y, kBar.w, 1});
  m_Countdown.SetText(widestr());
  m_Countdown.SetVisible(1);
}

void conditionpg::ShowRemaining(int64_t remaining) {
  // Signed and clamped: a frame late in the last pause must not wrap.
  if (remaining < 0) remaining = 0;
  if (remaining > m_uTotal) remaining = m_uTotal;
  // The bar grows as time runs out: with 48000 ms left of 96000 it is 500 - 250 = 250 long. A
  // total of zero would divide by zero, so it counts as a full bar.
  int64_t h = m_uTotal ? BAR_LENGTH - BAR_LENGTH * remaining / m_uTotal : BAR_LENGTH;
  if (h < 1) h = 1;
  m_Bar.SetRect({kBar.x, kBar.y, kBar.w, static_cast<int32_t>(h)});
  // Minutes and seconds, two digits each.
  const uint32_t seconds = static_cast<uint32_t>(remaining / 1000);
  // The longest run is 32 valves in 8 groups, 768 s, which shows as 12:48, so two digits for the
  // minutes are enough.
  wchar_t text[16];
  swprintf(text, 16, L"%02u:%02u", seconds / 60, seconds % 60);
  m_Countdown.SetText(widestr(text));
}

// Starts one pulse, not only the first of a group: OnFrame calls it again after each pause, with
// the modules NextGroup left in m_aiModules.
void conditionpg::StartGroup() {
  m_uPhaseStart = osutil::GetTickMs();
  svcctl::Ops().StartDispense(0, m_aiModules, 0, 0.0f, 0.0f);
  m_uState = STATE_ON;
}

// Takes the lowest pending valves first. Entries left at -1 are unused, so the array is cleared
// before each group. With both masks empty the run is over.
void conditionpg::NextGroup() {
  for (int32_t& m : m_aiModules) m = -1;
  if (!m_uPending && !m_uHeldBack) {
    m_uState = STATE_FINISHED;
    return;
  }
  uint32_t n = 0;
  for (uint32_t v = 0; v < 32 && n < GROUP_SIZE; ++v) {
    if (!(m_uPending & (1u << v))) continue;
    m_uPending &= ~(1u << v);
    m_aiModules[n++] = static_cast<int32_t>(v);
  }
  // The held-back valves join only if all of them fit, which keeps them together in the last
  // group. With 3 pending and 2 held back, the first group runs the 3 and the second runs the 2.
  if (n + Count(m_uHeldBack) <= GROUP_SIZE) {
    for (uint32_t v = 0; v < 32; ++v)
      if (m_uHeldBack & (1u << v)) m_aiModules[n++] = static_cast<int32_t>(v);
    m_uHeldBack = 0;
  }
  // Cycles still to come after the one started below, so 11 gives twelve pulses. m_uGroups
  // likewise drops to the groups after this one, as the countdown in OnFrame expects.
  m_uCycles = 11;
  if (m_uGroups) --m_uGroups;
  StartGroup();
}

void conditionpg::OnFrame() {
  const uint32_t self = static_cast<uint32_t>(pages::GetPageArg());
  switch (m_uState) {
    case STATE_START_THIS:
      m_This.SetState(cmnctl::menubtn::STATE_SELECTED);
      m_All.SetState(cmnctl::menubtn::STATE_DISABLED);
      ShowRun();
      m_uPending = 0;
      // A negative page argument is a huge number once unsigned and fails this test too. The mask
      // is then empty and NextGroup finishes the run without a pulse.
      m_uHeldBack = self < 32 ? 1u << self : 0;
      m_uGroups = 1;
      m_uTotal = GROUP_MS;
      m_uState = STATE_NEXT_GROUP;
      break;
    case STATE_START_ALL: {
      m_This.SetState(cmnctl::menubtn::STATE_DISABLED);
      m_All.SetState(cmnctl::menubtn::STATE_SELECTED);
      ShowRun();
      m_uPending = 0;
      m_uHeldBack = 0;
      const uint32_t count = vCfgModel.GetValveCount() < 32 ? vCfgModel.GetValveCount() : 32;
      for (uint32_t v = 0; v < count; ++v) {
        const cfgvalve& r = vCfgSetting.GetValve(v);
        if (r.GetTech() != cfgvalve::LVV) continue;
        if (r.GetFunction() == cfgvalve::WATER && !m_uHeldBack) {
          m_uHeldBack = 1u << v;
        } else {
          m_uPending |= 1u << v;
        }
      }
      // The page's valve runs together with the first water valve.
      if (self < 32 && (m_uPending & (1u << self))) {
        m_uPending &= ~(1u << self);
        m_uHeldBack |= 1u << self;
      }
      // Rounds up to whole groups: 4 pending and 1 held back give (5 + 3) / 4 = 2, which matches
      // how NextGroup splits them. No volumetric valve at all gives 0, and the run finishes at
      // once.
      m_uGroups = (Count(m_uPending) + Count(m_uHeldBack) + GROUP_SIZE - 1) / GROUP_SIZE;
      m_uTotal = m_uGroups * GROUP_MS;
      m_uState = STATE_NEXT_GROUP;
      break;
    }
    case STATE_NEXT_GROUP: NextGroup(); break;
    case STATE_ON: {
      const uint32_t elapsed = osutil::GetElapsedMs(m_uPhaseStart);
      // Later groups, later cycles and the rest of this cycle. At the start of a single group this
      // is 0 + 11 * 8000 + 8000 = 96000 ms, the whole total.
      ShowRemaining(static_cast<int64_t>(m_uGroups) * GROUP_MS + static_cast<int64_t>(m_uCycles) * (ON_MS + OFF_MS) +
                    (ON_MS + OFF_MS) - elapsed);
      if (elapsed >= ON_MS) {
        m_uPhaseStart = osutil::GetTickMs();
        svcctl::Ops().StopSlot(0);
        m_uState = STATE_OFF;
      }
      break;
    }
    case STATE_OFF: {
      const uint32_t elapsed = osutil::GetElapsedMs(m_uPhaseStart);
      ShowRemaining(static_cast<int64_t>(m_uGroups) * GROUP_MS + static_cast<int64_t>(m_uCycles) * (ON_MS + OFF_MS) +
                    OFF_MS - elapsed);
      if (elapsed >= OFF_MS) {
        // The last cycle keeps its pause too, so a following group starts only after the valves
        // have been off for the full time.
        if (m_uCycles == 0) {
          m_uState = STATE_NEXT_GROUP;
        } else {
          --m_uCycles;
          StartGroup();
        }
      }
      break;
    }
    case STATE_STOPPING:
      if (svcctl::Ops().GetSlotState(0) == ctl::SLOT_IDLE) ShowIdle();
      break;
    case STATE_FINISHED:
      if (svcctl::Ops().GetSlotState(0) == ctl::SLOT_IDLE) {
        ShowIdle();
        vMenuTemplate.Back();
        vMenuTemplate.GoToPage(pages::PAGE_CAL);
      }
      break;
    default: break;
  }
  controlstack::OnFrame();
}

uint32_t conditionpg::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  switch (code) {
    case MSG_SHOW: {
      const int32_t valve = pages::GetPageArg();
      if (valve < 0 || static_cast<uint32_t>(valve) >= vCfgModel.GetValveCount()) {
        vMenuTemplate.Back();
        return 1;
      }
      vMenuTemplate.SetTitle(kTitle);
      m_This.SetArg(0, vCfgModel.GetValve(static_cast<uint32_t>(valve)).m_vPhysical);
      ShowIdle();
      return 1;
    }
    case MSG_MENU_BACK:
      svcctl::Ops().StopSlot(0);
      vMenuTemplate.UnwindToLevel(a);
      return 1;
    case MSG_CLICK:
      if (a == ID_THIS || a == ID_ALL) {
        // The ids of these two buttons equal STATE_START_THIS and STATE_START_ALL, so the id is
        // stored as the state. Changing either enum alone would break this. The next frame starts
        // the run.
        if (m_uState == STATE_IDLE) m_uState = a;
      } else if (a == ID_SKIP) {
        if (m_uState == STATE_IDLE) {
          vMenuTemplate.Back();
          vMenuTemplate.GoToPage(pages::PAGE_CAL);
        } else {
          svcctl::Ops().StopSlot(0);
          // The buttons return to their idle look only when OnFrame sees the slot idle, so no new
          // run can start while the old dispense is still ending.
          m_uState = STATE_STOPPING;
        }
      }
      return 0;
    default: return 0;
  }
}
