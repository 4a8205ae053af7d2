/*
 * Runs the service menu from a fixed table: each entry of ROWS becomes a button whose id is its
 * index, so a tap leads straight back to the entry with its page and permission. Show prepares the
 * screen at each visit, OnMessage takes the taps, and a reload of the flag images places the
 * flags. A tap on an exit button only records the choice; OnFrame then carries it out over two
 * frames and calls Exit. m_uExitPending and m_uExitConfirmed hold the state between those calls.
 */
#include "pages/menupg.h"

#include <syslog.h>

#include "base/strutil.h"
#include "base/syscfgsystem.h"
#include "cfglocale.h"
#include "cfgsetting.h"
#include "controls/dlgmsgbox.h"
#include "controls/flagbtn.h"
#include "datalog.h"
#include "dispctllib/ctl.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "linux/version.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pour.h"
#include "secureuser.h"
#include "ssman.h"

namespace {

constexpr textid kMenuTitle = 12;
constexpr textid kIncompatible = 13;
constexpr textid kVersionText = 14;
constexpr textid kSaveText = 17;
constexpr textid kDiscardText = 155;
constexpr textid kAccessText = 202;
// Locales with a flag: 1 to this (flag 0, the built-in default, stays hidden).
constexpr uint32_t kLastFlag = menupg::FLAG_COUNT - 1;
// Images reloaded on leaving: every category but the built-in images and
// the slides.
constexpr uint32_t kExitImages = 0x7FD1;
constexpr uint32_t kLocaleImages = IMGCAT_BRAND_MENU | IMGCAT_FLAVOR_MENU;

// These tests run again at each LayoutRows call, so a row can come or go between two visits.
bool CrewModeAllowed() { return vCfgSetting.IsCrewModeAllowed(); }
bool HasTimeFeature() { return syscfgsystem::HasFeature(1, widestr(L"time")); }
bool HasFlavors() { return vCfgSetting.GetFlavorCount() != 0; }
bool Never() { return false; }
bool DataLogConnected() { return datalog::IsConnected() != 0; }

}  // namespace

// The order matters: a row's index is its button id, and the rows of a column fill its places in
// table order. Payment stays hidden and takes no place, so Data follows Service directly.
const menupg::row menupg::ROWS[ROW_COUNT] = {
    {1, pages::PAGE_SYSTEM, 179, PERM_TECH, nullptr},
    {0, pages::PAGE_LIGHTING, 0, PERM_LIGHT, nullptr},
    {0, pages::PAGE_SOLDOUT, 1, PERM_SO, nullptr},
    {0, pages::PAGE_PORTIONS, 2, PERM_SIZES, CrewModeAllowed},
    {0, pages::PAGE_TIME, 145, PERM_TIME, nullptr},
    {0, pages::PAGE_DAYPARTS, 112, PERM_SS, HasTimeFeature},
    {1, pages::PAGE_CONFIG, 3, PERM_TECH, nullptr},
    {1, pages::PAGE_MATRIX, 183, PERM_TECH, HasFlavors},
    {1, pages::PAGE_SERVICE, 137, PERM_TECH, nullptr},
    {1, pages::PAGE_PAYMENT, 251, PERM_PAYMENT, Never},
    {1, pages::PAGE_DATA, 199, PERM_LOGIN, nullptr},
    {0, pages::PAGE_DATALOG, 262, PERM_LOGIN, DataLogConnected},
    {0, pages::PAGE_NETWORK, 340, PERM_TECH, nullptr},
    {0, pages::PAGE_SECURITY, 215, PERM_LOGIN, nullptr},
    {1, pages::PAGE_VERSION, 274, PERM_LOGIN, nullptr},
};

menupg::menupg(myscrnman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_pManager(sm),
      m_apRows{},
      m_apFlags{},
      m_Save(sm, sm->GetOrientation(), this, SAVE_ID),
      m_Discard(sm, sm->GetOrientation(), this, DISCARD_ID),
      m_Version(sm, sm->GetOrientation(), this),
      m_Access(sm, sm->GetOrientation(), this),
      m_uExitPending(EXIT_NONE),
      m_uExitConfirmed(0),
      m_uControllerCheck(1),
      m_uFlagsWarned(0) {
  // The index doubles as the button id and stays below SAVE_ID, DISCARD_ID and FLAG_ID; OnMessage
  // tells the groups apart by these ranges.
  for (uint32_t r = 0; r < ROW_COUNT; ++r) {
    m_apRows[r] = new cmnctl::menubtn(sm, sm->GetOrientation(), this, r);
    m_apRows[r]->SetTextId(ROWS[r].uText);
    m_apRows[r]->SetFont(vFont61);
  }
  // Flag 0 is made as well, so that the array index equals the locale number.
  for (uint32_t i = 0; i < FLAG_COUNT; ++i) {
    m_apFlags[i] = new flagbtn(this, 0, FLAG_ID + i, nullptr);
    m_apFlags[i]->SetImage(IMGCAT_FLAGS, i);
    m_apFlags[i]->SetZ(2);
  }
  m_Save.SetRect(rect{71, 548, 75, 150});
  m_Save.SetTextId(kSaveText);
  m_Discard.SetRect(rect{71, 70, 75, 150});
  m_Discard.SetTextId(kDiscardText);
  m_Version.SetFont(vFont43);
  m_Version.SetAlign(1);
  m_Version.SetRect(rect{109, 220, 20, 328});
  m_Version.SetTextId(kVersionText);
  // The version is fixed while the program runs, so its argument is set once here; ShowAccess sets
  // the access name at each visit.
  m_Version.SetArg(0, widestr::Concat(strutil::FormatVersion(version::GetMajor(), version::GetMinor(),
                                                             version::GetBuild(), 1),
                                      L" "));
  m_Access.SetFont(vFont43);
  m_Access.SetAlign(1);
  m_Access.SetRect(rect{89, 220, 20, 328});
  m_Access.SetTextId(kAccessText);
}

menupg::~menupg() {
  for (cmnctl::menubtn* b : m_apRows) b->DeleteThis();
  for (flagbtn* f : m_apFlags) f->DeleteThis();
}

void menupg::ShowAccess() { m_Access.SetArg(0, secureuser::GetCurrentUser().GetDisplayName()); }

// Places the rows with one counter per column, raised only for rows that show, so hidden ones
// leave no gap. Place n is at 874 - 90 * n: with crew mode off, Time moves from place 3 at 604 to
// place 2 at 694. A missing permission greys the button but keeps its place.
void menupg::LayoutRows() {
  int32_t counters[2] = {0, 0};
  secureuser& user = secureuser::GetCurrentUser();
  for (uint32_t r = 0; r < ROW_COUNT; ++r) {
    const row& entry = ROWS[r];
    cmnctl::menubtn& b = *m_apRows[r];
    if (entry.pVisible && !entry.pVisible()) {
      b.SetState(cmnctl::menubtn::STATE_HIDDEN);
      b.SetRect(rect{-400, -400, 80, 300});
      continue;
    }
    int32_t& counter = counters[entry.uColumn];
    b.SetRect(rect{874 - 90 * counter, entry.uColumn == 0 ? 70 : 398, 80, 300});
    ++counter;
    b.SetState(user.HasPermission(entry.uPermission) ? cmnctl::menubtn::STATE_NORMAL
                                                      : cmnctl::menubtn::STATE_DISABLED);
  }
}

void menupg::SetFlagStates() {
  const uint32_t current = vCfgLocale.GetCurrent(), count = vCfgLocale.GetCount();
  for (uint32_t i = 1; i <= kLastFlag; ++i) {
    uint32_t state = flagbtn::STATE_HIDDEN;
    // The current locale is tested first, so it is marked even when its number is not below the
    // count. With locale 0 current, no flag is marked.
    if (i == current)
      state = flagbtn::STATE_SELECTED;
    else if (i < count)
      state = flagbtn::STATE_NORMAL;
    m_apFlags[i]->SetState(state);
  }
}

void menupg::LayoutFlags() {
  const uint32_t locales = vCfgLocale.GetCount();
  // N locales need N - 1 flags; the test keeps an empty list from wrapping below zero.
  int32_t count = locales > 1 ? static_cast<int32_t>(locales - 1) : 0;
  if (count > static_cast<int32_t>(kLastFlag)) {
    // Logged once per menu object, though the layout runs again after each reload of the flag
    // images.
    if (!m_uFlagsWarned)
      syslog(LOG_WARNING, "W: %u locales, the menu shows flags for the first %u only\n", locales, kLastFlag + 1);
    m_uFlagsWarned = 1;
    count = static_cast<int32_t>(kLastFlag);
  }
  if (count > 0) {
    const int32_t columns = count < 9 ? 1 : 2;
    // Rounded up, so the first column takes the odd flag. Nine flags give (9 - 1 + 2) / 2 = 5 in
    // the first column and leave 4 for the second.
    const int32_t perColumn = (count - 1 + columns) / columns;
    // A single flag has no gap to share, and the test avoids a division by zero.
    const int32_t spacing = perColumn > 1 ? 576 / (perColumn - 1) : 0;
    int32_t x = count < 9 ? 215 : 244;
    uint32_t locale = 1;
    int32_t left = count;
    for (int32_t c = 0; c < columns; ++c) {
      const int32_t inColumn = c == columns - 1 ? left : perColumn;
      // Centres the column on 384: five flags at spacing 144 run from 96 to 672, the four beside
      // them from 168 to 600.
      int32_t y = 384 - spacing * (inColumn - 1) / 2;
      for (int32_t k = 0; k < inColumn; ++k, ++locale) {
        m_apFlags[locale]->SetCentre(x, y);
        y += spacing;
      }
      left -= inColumn;
      x -= 58;
    }
  }
  SetFlagStates();
}

void menupg::Show() {
  vMenuTemplate.SetTitle(kMenuTitle);
  m_pManager->ShowPanels(1);
  ssman::StopVideo();
  datalog::SetMode(datalog::MODE_SPECIAL, widestr(L"menu"));
  datalog::SetHold(1);
  LayoutRows();
  m_Save.SetState(cmnctl::menubtn::STATE_NORMAL);
  m_Discard.SetState(cmnctl::menubtn::STATE_NORMAL);
  ShowAccess();
  m_uExitPending = EXIT_NONE;
  SetFlagStates();
  // The check stays armed until the controller reports status 0 and then runs once. Coming back
  // from a sub-page does not repeat it; Exit arms it for the next visit.
  if (m_uControllerCheck && ctl::GetStatus() == 0) {
    if (!pour::CanDispense())
      dlgmsgbox::Show(nullptr, 0, dlgmsgbox::STYLE_CONTINUE, vTextTable.GetPhrase(kIncompatible));
    m_uControllerCheck = 0;
  }
}

uint32_t menupg::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  switch (code) {
    case MSG_SHOW: Show(); return 1;
    case MSG_CLICK:
      if (m_uExitPending != EXIT_NONE) return 1;
      // Cleared so that OnFrame starts with the highlight step if this tap picks an exit.
      m_uExitConfirmed = 0;
      if (a < ROW_COUNT) {
        // The permission is asked again here, because the grey state dates from the last Show.
        if (secureuser::GetCurrentUser().HasPermission(ROWS[a].uPermission)) vMenuTemplate.GoToPage(ROWS[a].uPage);
      } else if (a == SAVE_ID) {
        m_uExitPending = EXIT_SAVE;
      } else if (a == DISCARD_ID) {
        m_uExitPending = EXIT_DISCARD;
      } else if (a >= FLAG_ID) {
        // Ids from 500 up carry the locale: 503 sets locale 3. The locale is set before the images
        // are reloaded and the flags marked.
        vCfgSetting.SetLocale(a - FLAG_ID, true);
        images::Reload(kLocaleImages);
        SetFlagStates();
        ShowAccess();
      }
      return 1;
    case MSG_IMAGES_RELOADED:
      // This is the one place that positions the flags; Show just sets their states.
      if (a & IMGCAT_FLAGS) LayoutFlags();
      return 1;
    case MSG_MENU_BACK: vMenuTemplate.UnwindToLevel(a); return 1;
    default: return 0;
  }
}

// Does nothing without a chosen exit. Both branches release the log hold taken in Show and deal
// with the files before the image reload and the logout. The pending choice is cleared last, so
// that taps are taken again and OnFrame does not exit twice.
void menupg::Exit() {
  if (m_uExitPending == EXIT_SAVE) {
    datalog::SetHold(0);
    if (!vCfgSetting.Save()) syslog(LOG_ERR, "E: Save and Exit: settings.xml was not saved\n");
    if (!secureuser::Save()) syslog(LOG_ERR, "E: Save and Exit: security.xml was not saved\n");
    images::Reload(kExitImages);
    secureuser::Logout();
    datalog::LogEvent(widestr(L"security"), widestr(L"logout"), widestr(L"save"));
  } else if (m_uExitPending == EXIT_DISCARD) {
    datalog::SetHold(0);
    vCfgSetting.Load();
    secureuser::Reload();
    images::Reload(kExitImages);
    secureuser::Logout();
    datalog::LogEvent(widestr(L"security"), widestr(L"logout"), widestr(L"discard"));
  } else {
    m_uExitPending = EXIT_NONE;
    return;
  }
  pages::SendMessage(pages::PAGE_ALL, MSG_MENU_EXIT, 0, 0);
  m_pManager->ShowPanels(0);
  pages::ShowPage(pages::PAGE_MAIN);
  m_uControllerCheck = 1;
  m_uExitPending = EXIT_NONE;
}

void menupg::OnFrame() {
  if (m_uExitPending != EXIT_NONE) {
    // The first frame sets the flag and highlights the button, the second runs Exit. Calling Exit
    // at once would start the file and image work before the highlight could be drawn.
    if (!m_uExitConfirmed) {
      m_uExitConfirmed = 1;
      (m_uExitPending == EXIT_SAVE ? m_Save : m_Discard).SetState(cmnctl::menubtn::STATE_SELECTED);
    } else {
      Exit();
    }
  }
  controlstack::OnFrame();
}
