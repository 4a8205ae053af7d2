// The codes of the notices that controls, pages and the application send each
// other: a code and two signed 32-bit values a and b, delivered to
// control::OnMessage through control::SendMessage (the modes MSGMODE_TREE,
// MSGMODE_DIRECT and MSGMODE_BUBBLE are in winman/control.h) or to a page
// through pages::SendMessage. A handler returns nonzero when it consumed the
// notice (that stops a bubbling climb) and zero for codes it does not know.
//
// "id" below is the sending control's own id, the one given to its
// constructor. "broadcast" is pages::SendMessage with pages::PAGE_ALL; "to one
// page" is pages::SendMessage to a single page; "bubble" is the sender as its
// own target with MSGMODE_BUBBLE. b is 0 where nothing else is said.
//
// This is the only definition of these codes; pages.h takes the ones the
// platform, configuration and graphics modules broadcast from here.
#pragma once

#include <cstdint>

// --- Broadcast by the platform, configuration and graphics modules ----------

// Broadcast. The image library after a reload or a reset of the image sets. a: mask of the image categories reloaded (15 bits).
constexpr int32_t MSG_IMAGES_RELOADED = 1;
// Broadcast; tree from the message box before a new layout. The language
// changed: texts are composed again.
constexpr int32_t MSG_TEXT_RELOAD = 2;
// Broadcast. Valve functions or button-to-valve assignments changed.
constexpr int32_t MSG_VALVES_CHANGED = 3;
// Broadcast. The volume unit or the 12/24-hour clock changed, or the settings
// were reloaded.
constexpr int32_t MSG_FORMATS_CHANGED = 4;

// --- Buttons and holds (bubble) ---------------------------------------------

// a: id. b: 0 plain tap; 1 tap reported after a hold; the chosen option or
// row; saturation + 256 x hue (colour picker); the value (colour strip);
// column + 65536 x line (matrix grids); new + 65536 x old index (knob, area
// control).
constexpr int32_t MSG_CLICK = 10;
// a: id. A press turned into a hold (at once in hold mode 1).
constexpr int32_t MSG_HOLD = 11;
// a: id. A held control was released or the finger left it.
constexpr int32_t MSG_HOLD_END = 12;

// --- Page registry (to one page unless said) ---------------------------------

// pages::ShowPage, Start, SetMainPage, SetSleep, SetSaver: the page resets its
// state and reads its settings again.
constexpr int32_t MSG_SHOW = 20;
// pages::Start, once, after MSG_SHOW, to the page current by then.
constexpr int32_t MSG_START = 21;
// Broadcast by the service menu after it was saved or discarded, before the
// home page is shown.
constexpr int32_t MSG_MENU_EXIT = 22;
// pages::SetMainPage.
constexpr int32_t MSG_MAIN = 23;
// pages::Wake: the sleep and saver pages leave their overlay.
constexpr int32_t MSG_WAKE = 24;

// --- Scrollbar (bubble) -------------------------------------------------------

// a: id of the scrollbar (or of the light slider re-sending it). b: new position.
constexpr int32_t MSG_SCROLL = 30;
// a: id of the scrollbar, held.
constexpr int32_t MSG_SCROLL_HOLD = 31;
// a: id of the scrollbar. b: live position while the thumb is dragged.
constexpr int32_t MSG_SCROLL_DRAG = 32;
// a: id of the scrollbar. The release after a drag or hold, before MSG_SCROLL.
constexpr int32_t MSG_SCROLL_END = 33;

// --- Service-menu bars (bubble) ------------------------------------------------

// a: id of the breadcrumb button, the menu level to return to.
constexpr int32_t MSG_MENU_BACK = 40;
// The bottom panel's Cancel button (id 400).
constexpr int32_t MSG_MENU_CANCEL = 41;

// --- Text (bubble) -------------------------------------------------------------

// A text control's shown text changed (and after every SetText). a: 0, or the
// command id when a button relays it. b: 0, or the option index when a radio
// relays it.
constexpr int32_t MSG_TEXT_CHANGED = 50;

// --- Edit fields and focus -----------------------------------------------------

// Bubble. a: id of the edit field. b: 0 on Enter, 1 when the field lost the focus.
constexpr int32_t MSG_EDIT_DONE = 60;
// Bubble. a: id of the edit field that got the focus.
constexpr int32_t MSG_EDIT_BEGIN = 61;
// Bubble, through each proxy of an edit field that moved or was resized.
constexpr int32_t MSG_EDIT_MOVED = 62;
// Bubble. An edit proxy detached from its field.
constexpr int32_t MSG_PROXY_DETACH = 63;
// Bubble. An edit proxy attached to a field.
constexpr int32_t MSG_PROXY_ATTACH = 64;
// Bubble from the focused field: a keypad key. a: 0 character, 1 command.
// b: the character code; or the command, 0 Enter, 1 Clear, 2 Backspace.
constexpr int32_t MSG_KEY = 65;
// Direct. The screen manager gives an edit field the focus.
constexpr int32_t MSG_FOCUS_IN = 66;
// Direct. The screen manager takes the focus away.
constexpr int32_t MSG_FOCUS_OUT = 67;
// Tree, to the current page's control: the primary screen manager's client
// rectangle changed.
constexpr int32_t MSG_LAYOUT = 68;

// --- Drag-and-drop surface (bubble; a: id, b: box index or -1) -----------------

// The first gesture step after the press; b: box under the top-left corner.
constexpr int32_t MSG_DRAG_START = 70;
// Every gesture step while the finger is down; b: box under the new corner.
constexpr int32_t MSG_DRAG_OVER = 71;
// On release, before the drop mode is applied; b: box under the corner.
constexpr int32_t MSG_DRAG_DROP = 72;
// After the drop mode was applied; b: the box the drop ended on.
constexpr int32_t MSG_DRAG_DONE = 73;

// --- Passcode keypad (bubble) --------------------------------------------------

// A successful check, before the keypad switches page.
constexpr int32_t MSG_LOGIN_OK = 80;
// The keypad closes without a login (after a failure, or a press outside it).
constexpr int32_t MSG_LOGIN_CLOSED = 81;

// --- Dispensing (broadcast) ----------------------------------------------------

// so::Update: choices may have become unavailable.
constexpr int32_t MSG_SOLDOUT = 90;
// The pour module when the current pour ended. a: the outcome, 0 finished
// (also after a refused or failed dispense), 1 a listed valve became sold
// out, 2 no flow (the flow meter reported none, or the boards stopped
// answering during the pour).
constexpr int32_t MSG_POUR_DONE = 100;

// --- Drop-down choice (bubble) ---------------------------------------------------

// The popup starts to open (a handler may close it again).
constexpr int32_t MSG_DROP_OPEN = 110;
// The popup closes, with or without a choice (before the choice's MSG_CLICK).
constexpr int32_t MSG_DROP_CLOSE = 111;

// --- Scroller (bubble) -----------------------------------------------------------

// a: id of the scroller. b: scroll position.
constexpr int32_t MSG_SCROLLER_MOVED = 120;
// An edit field gained the focus; each enclosing scroller re-sends it with
// itself as sender and scrolls the sender into view.
constexpr int32_t MSG_SHOW_CONTROL = 121;
// a: id of the scroller (0xF000 for the tree layout's). A layout gave a
// client rectangle that differs from the last one in size or place.
constexpr int32_t MSG_SCROLLER_RESIZED = 122;

// --- Portions page ---------------------------------------------------------------

// Bubble. a: portion size index (0 s, 1 m, 2 l, 3 x).
constexpr int32_t MSG_PORTION_NEXT = 140;
// Tree, to the rows' parent: a portion row is about to become active.
constexpr int32_t MSG_PORTION_ACTIVE = 141;

// --- Message box -----------------------------------------------------------------

// Direct, to the owner. a: the reply id given when the box was shown.
// b: button index, 0 left, 1 right (1 for a single "Continue").
constexpr int32_t MSG_MSGBOX_RESULT = 150;

// --- System --------------------------------------------------------------------------

// Broadcast by the system-configuration module: a USB storage device was attached.
constexpr int32_t MSG_USB_ADDED = 170;
