// The page registry: builds every page once, decides which page the primary
// screen shows, delivers messages to one page or to all of them, lays the
// sleep overlay (and a screen-saver overlay, which the system never creates)
// over the current page and restores it, puts a modal dialog in front of the
// current page, and keeps the time of the last touch and an integer argument
// handed from one page to the next.
//
// Display states between CreateAll and DestroyAll: a normal page (the current
// page is the screen root), the sleep overlay (the sleep page is the root, the
// current page is kept and the covered page saved), the saver overlay, or a
// dialog (the dialog layer is the root and holds the current page's control
// below the dialog).
//
// Delivering a message to a page means pages::SendToPage (pages/page.h): a
// page-type page hears it twice, with stack id 0 and then 1. Pages may show
// another page from inside a delivery; a broadcast then goes on with the next
// slot. Main thread only; nothing here blocks or locks.
#pragma once

#include <cstdint>

#include "msgcodes.h"
#include "winman/refresh.h"

class control;
class controlstack;
class myscrnman;
class page;
struct inputevent;

namespace pages {

// Page slots.
constexpr uint32_t PAGE_OFF = 0;  // locked page
constexpr uint32_t PAGE_MENU = 1;
constexpr uint32_t PAGE_LIGHTING = 2;
constexpr uint32_t PAGE_SOLDOUT = 3;
constexpr uint32_t PAGE_PORTIONS = 4;
constexpr uint32_t PAGE_CONFIG = 5;
constexpr uint32_t PAGE_VCONF = 6;
constexpr uint32_t PAGE_CAL = 7;
constexpr uint32_t PAGE_CALLCV = 8;
constexpr uint32_t PAGE_CONDITION = 9;
constexpr uint32_t PAGE_VTYPE = 10;
constexpr uint32_t PAGE_SERVICE = 11;
constexpr uint32_t PAGE_TIME = 12;
constexpr uint32_t PAGE_SWUPDATE = 13;
constexpr uint32_t PAGE_SYSTEM = 14;
constexpr uint32_t PAGE_MATRIX = 15;
constexpr uint32_t PAGE_COLOR = 16;
constexpr uint32_t PAGE_DATA = 17;
constexpr uint32_t PAGE_SECURITY = 18;
constexpr uint32_t PAGE_CHGPWD = 19;
constexpr uint32_t PAGE_PAYMENT = 20;  // an adapter holding nothing
constexpr uint32_t PAGE_DATALOG = 21;
constexpr uint32_t PAGE_VERSION = 22;
constexpr uint32_t PAGE_SWUPDATELIST = 23;
constexpr uint32_t PAGE_SOMATRIX = 24;
constexpr uint32_t PAGE_CHGTZ = 25;
constexpr uint32_t PAGE_DAYPARTS = 26;
constexpr uint32_t PAGE_NETWORK = 27;
constexpr uint32_t PAGE_MAIN = 28;  // the home page, main page 0
constexpr uint32_t PAGE_COUNT = 29;
constexpr uint32_t PAGES_MAIN_COUNT = 1;
// Page index that reaches every page.
constexpr uint32_t PAGE_ALL = 0xFFFFFFFFu;

// Message codes that the platform, configuration and graphics modules send
// to pages (the definitions, with a and b, are in msgcodes.h).
using ::MSG_FORMATS_CHANGED;
using ::MSG_IMAGES_RELOADED;
using ::MSG_MAIN;
using ::MSG_POUR_DONE;
using ::MSG_SHOW;
using ::MSG_SOLDOUT;
using ::MSG_START;
using ::MSG_TEXT_RELOAD;
using ::MSG_USB_ADDED;
using ::MSG_VALVES_CHANGED;

// Delivers synchronously: page below PAGE_COUNT to that page; PAGE_ALL to
// slots 0 to 28 in order, then the saver page and the sleep page when they
// exist (never to the blank page or the dialog layer, and also while a dialog
// is open); anything else, or a call before CreateAll, does nothing.
void SendMessage(uint32_t page, int32_t code, uint32_t a, uint32_t b);

// Builds every page once (after the screen managers and the menu template),
// with the home page current; the primary screen manager's layout callback
// becomes NotifyCurrentPage.
void CreateAll();
// Shows the current page with MSG_SHOW, sends MSG_START to the page current
// after that, and installs OnInputCapture on screen 0.
void Start();
// Deletes every page (the home page once), the sleep, saver and blank pages
// and the dialog layer; the screen manager is left without parent.
void DestroyAll();

// Makes the page the root of screen 0 and, with overlays set, re-parents the
// primary screen manager (panels, keypad, cursor, backdrop, frame) under it.
void Activate(page* p, uint8_t overlays);
// Fatal for a slot of PAGE_COUNT or more. Ignored before CreateAll and while
// a dialog is open; otherwise the slot becomes current and gets MSG_SHOW
// (also when it already was). Under the sleep overlay the overlay flag stays
// set; SetSleep(false) brings back the page the overlay covered.
void ShowPage(uint32_t page);
// Makes main page uIdx (only 0 exists; fatal otherwise) the page of the home
// slot and sends it MSG_MAIN. When the old home page was current it stays
// current: silently before Start, with MSG_SHOW after it.
void SetMainPage(uint32_t uIdx);

// The sleep overlay: on covers the current page with the sleep page (MSG_SHOW
// to it); off shows the covered page again with MSG_SHOW (or the saver when
// that is up). Ignored while a dialog is open or without change.
void SetSleep(bool on);
// The saver overlay, under the sleep overlay when both are up. No saver page
// exists in the system, so this has no effect there.
void SetSaver(bool on);
// MSG_WAKE to the sleep page when its overlay is up, else to the saver page
// when it is up, else to the current page when the wake flag is set.
void Wake();
// ShowPage and SetMainPage clear it.
void SetWakeFlag(uint8_t flag);

// The modal dialog layer: false when a dialog is already open. The dialog
// (not owned) is shown above the current page's control, which stays drawn
// but gets neither frames nor input.
bool OpenDialog(control* dialog);
// Detaches both and makes the current page's control the root again.
void CloseDialog();

// The input capture callback of screen 0: time-stamps every touch event and
// passes it on.
uint32_t OnInputCapture(void* context, inputevent* ev, refresh::inputhandler defaultHandler, uint32_t screen);
// Milliseconds since the last touch or hardware key activity, the smaller.
uint32_t GetIdleTime();
// The last touch becomes now; returns it.
uint32_t ResetIdleTime();

// The argument handed to the page shown next (-1 after CreateAll).
void SetPageArg(int32_t arg);
int32_t GetPageArg();

// The primary screen's manager, for controls built outside the pages.
myscrnman* GetScreenManager();
// The layout callback of the primary screen manager: the tree delivery of
// (code, a, b) to the current page's control for the screen, also while an
// overlay or dialog is in front.
void NotifyCurrentPage(uint32_t screen, int32_t code, uint32_t a, int32_t b);

// --- Test seams --------------------------------------------------------------

// Called first on every SendMessage, before the pages exist too; null removes it.
using sendhook = void (*)(uint32_t page, int32_t code, uint32_t a, uint32_t b);
void SetSendHook(sendhook hook);

// Pages that CreateAll installs instead of building its own; null entries are
// built as usual. The registry owns them from CreateAll on.
struct pageset {
  page* m_apSlots[PAGE_COUNT];
  page* m_pSleep;
  page* m_pSaver;  // the system builds none
  controlstack* m_pBlank;
};
// Used by CreateAll while set; null for the system's own pages.
void SetTestPages(const pageset* set);

}  // namespace pages
