/*
 * Takes one package from description to installation through requests to sysman, whose static
 * callbacks get the page as context. MSG_SHOW resets everything and asks for the description,
 * OnUpdateInfo lists it and may enable Start, a click sends the apply request, OnApplyReply swaps
 * the button for status and bar, and OnProgress updates them. m_uBusy blocks Back and a second
 * start from the click until failure or completion. m_uRunning, set once the apply request
 * succeeds, fixes the file name and keeps the page open without the stick.
 */
#include "pages/swupdatepg.h"

#include "base/filesys.h"
#include "cmnctl/screenman.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"
#include "sysman/requests.h"

namespace {

constexpr textid kTitle = 162;          // "Update Software"
constexpr textid kFile = 163;           // "File {1}"
constexpr textid kName = 164;           // "Name: {1}"
constexpr textid kWillUpdate = 165;     // "Will update:"
constexpr textid kComponent = 178;      // "   {1}"
constexpr textid kIncompatible = 172;   // "Incompatible with:"
constexpr textid kCannotUpdate = 173;   // "Cannot update from here"
constexpr textid kOtherSystem = 174;
constexpr textid kWarning = 175;
constexpr textid kStart = 176;          // "Start Update"
constexpr textid kReadError = 177;      // "Error reading update file!"
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr const wchar_t* kUsbPrefix = L"/usb/";

// The named components in the order they are listed; 0x20 has a name only
// among the incompatible ones.
struct component {
  uint32_t uBit;
  textid uText;
};
constexpr component kComponents[] = {
    {0x01, 166}, {0x02, 167}, {0x04, 168}, {0x08, 169}, {0x10, 170}, {0x20, 171}, {0x40, 273},
};
constexpr uint32_t kKernel = 0x20;
// The bits of kComponents without 0x20, so an update mask holding 0x20 is listed as the other
// system. Both masks must follow the table when a component is added.
constexpr uint32_t kNamedUpdated = 0x5F;
constexpr uint32_t kNamedIncompatible = 0x7F;
// Update flags that allow an update from this program.
constexpr uint32_t kUpdatableFlags = 5;

widestr PackagePath(const widestr& file) { return widestr::Concat(widestr(kUsbPrefix), file.GetText()); }

}  // namespace

const swupdatepg::status swupdatepg::STATUS_TEXTS[STATUS_COUNT] = {
    {0, 230},      {1, 231},      {2, 232},      {3, 233},      {4, 234},      {5, 235},      {6, 236},
    {0x4000, 237}, {0x8000, 238}, {0x8001, 239}, {0x8002, 240}, {0x8003, 241}, {0x8004, 242}, {0x8005, 243},
};

swupdatepg::swupdatepg(cmnctl::screenman* sm)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_FileLabel(sm, sm->GetOrientation(), this),
      m_Start(sm, sm->GetOrientation(), this, START_ID),
      m_Warning(sm, sm->GetOrientation(), this),
      m_Status(sm, sm->GetOrientation(), this),
      m_BarFrame(this),
      m_Bar(this),
      m_apLines{},
      m_sFile(L"zerbix.update"),
      m_uBusy(0),
      m_uRunning(0),
      m_uSubscribed(0) {
  m_FileLabel.SetRect(rect{914, 190, 50, 578});
  m_FileLabel.SetFont(vFont61);
  m_FileLabel.SetAlignment(0, 32);
  for (uint32_t k = 0; k < LINE_COUNT; ++k) {
    m_apLines[k] = new cmnctl::txtlabel(sm, sm->GetOrientation(), this);
    m_apLines[k]->SetRect(rect{894 - 20 * static_cast<int32_t>(k), 200, 20, 568});
    m_apLines[k]->SetFont(vFont43);
    m_apLines[k]->SetAlignment(0, 32);
  }
  m_Start.SetRect(rect{394, 234, 100, 300});
  m_Start.SetFont(vFont61);
  m_Start.SetTextId(kStart);
  m_Warning.SetRect(rect{294, 50, 100, 668});
  m_Warning.SetFont(vFont61);
  m_Warning.SetAlignment(1, 32);
  m_Warning.SetTextColour(kRed);
  m_Warning.SetTextId(kWarning);
  // Covers part of the Start button's area, so the status is shown only once that button is
  // hidden.
  m_Status.SetRect(rect{434, 0, 60, 768});
  m_Status.SetFont(vFont61);
  m_Status.SetAlignment(1, 32);
  m_BarFrame.SetRect(rect{404, 133, 30, 502});
  m_BarFrame.SetZ(0);
  m_BarFrame.SetColor(kBlack, GFXMOV);
  // One pixel inside the frame on each side: 28 of its 30 px across, and up to 500 of its 502 px
  // along.
  m_Bar.SetRect(rect{405, 134, 28, 1});
  m_Bar.SetZ(1);
  m_Bar.SetColor(0xFFFFFFFF, GFXMOV);
  m_BarFrame.SetVisible(0);
  m_Bar.SetVisible(0);
  m_Status.SetVisible(0);
}

swupdatepg::~swupdatepg() {
  // Otherwise the handler would keep a pointer to a destroyed page.
  if (m_uSubscribed) sysman::SetUpdateProgressHandler(nullptr, nullptr);
  for (cmnctl::txtlabel* line : m_apLines) line->DeleteThis();
}

void swupdatepg::SetFile(const widestr& name) {
  if (!m_uRunning) m_sFile = name;
}

// Maps progress in thousandths to 1..500 px: 0 gives 1, 500 gives 250, 999 gives 499, and anything
// above 1000 stays at 500. The bar never gets an empty rectangle.
int32_t swupdatepg::BarHeight(uint16_t progress) {
  if (progress <= 1) return 1;
  if (progress >= 1000) return 500;
  return progress / 2;
}

// Fills line next and returns the index of the following one. When the lines are used up it drops
// the text and returns next unchanged, so callers can chain calls without checking. A literal
// argument takes precedence over a text id.
uint32_t swupdatepg::AddLine(uint32_t next, textid id, textid arg, uint32_t colour, const wchar_t* literalArg) {
  if (next >= MAX_LINES) return next;
  cmnctl::txtlabel& line = *m_apLines[next];
  if (literalArg)
    line.SetArg(0, widestr(literalArg));
  else if (arg != TEXTID_NONE)
    line.SetArgId(0, arg);
  line.SetTextId(id);
  line.SetTextColour(colour);
  return next + 1;
}

void swupdatepg::OnUpdateInfo(void* context, uint32_t result, uint32_t mask, uint32_t flags, const wchar_t* name,
                              uint32_t incompatible) {
  swupdatepg& page = *static_cast<swupdatepg*>(context);
  if (result != sysman::RESULT_OK) {
    // Start stays disabled, as MSG_SHOW left it.
    page.AddLine(0, kReadError, TEXTID_NONE, kRed);
    return;
  }
  uint32_t next = page.AddLine(0, kName, TEXTID_NONE, kBlack, name ? name : L"");
  next = page.AddLine(next, kWillUpdate, TEXTID_NONE, kBlack);
  for (const component& c : kComponents)
    if (c.uBit != kKernel && (mask & c.uBit)) next = page.AddLine(next, kComponent, c.uText, kBlack);
  // All unnamed bits share one line: a mask of 0x181 lists component 0x01 and then the other
  // system once.
  if (mask & ~kNamedUpdated) next = page.AddLine(next, kComponent, kOtherSystem, kBlack);
  if ((flags & kUpdatableFlags) == 0) next = page.AddLine(next, kCannotUpdate, TEXTID_NONE, kRed);
  if (incompatible) {
    next = page.AddLine(next, kIncompatible, TEXTID_NONE, kRed);
    for (const component& c : kComponents)
      if (incompatible & c.uBit) next = page.AddLine(next, kComponent, c.uText, kBlack);
    if (incompatible & ~kNamedIncompatible) next = page.AddLine(next, kComponent, kOtherSystem, kBlack);
  }
  // Needs both an allowing flag and no incompatible component; the red lines above tell which
  // condition failed.
  if ((flags & kUpdatableFlags) != 0 && incompatible == 0) page.m_Start.SetState(cmnctl::menubtn::STATE_NORMAL);
}

// Also called directly when the request is refused, so success and failure both pass through the
// same switch of controls.
void swupdatepg::OnApplyReply(void* context, uint32_t result, uint32_t) {
  swupdatepg& page = *static_cast<swupdatepg*>(context);
  page.m_Start.SetState(cmnctl::menubtn::STATE_HIDDEN);
  page.m_Status.SetVisible(1);
  page.m_BarFrame.SetVisible(1);
  page.m_Bar.SetVisible(1);
  // Back to 1 px, since an earlier run may have left the bar long.
  page.m_Bar.SetRect(rect{405, 134, 28, 1});
  page.m_Bar.Invalidate();
  if (result == sysman::RESULT_OK) {
    // m_uBusy stays set here; OnProgress clears it when the update ends.
    page.m_uRunning = 1;
    return;
  }
  page.m_Status.SetTextId(kReadError);
  page.m_Status.SetTextColour(kRed);
  // Back works again, but Start stays hidden until the page is next shown.
  page.m_uBusy = 0;
}

void swupdatepg::OnProgress(void* context, uint32_t, uint16_t status, const wchar_t* text, uint16_t progress) {
  swupdatepg& page = *static_cast<swupdatepg*>(context);
  textid id = TEXTID_NONE;
  for (const swupdatepg::status& s : STATUS_TEXTS)
    if (s.uCode == status) id = s.uText;
  // A code missing from STATUS_TEXTS shows the text sent with it, or nothing when that is null.
  if (id != TEXTID_NONE)
    page.m_Status.SetTextId(id);
  else
    page.m_Status.SetText(widestr(text ? text : L""));
  if (status & STATUS_DONE) page.m_Status.SetTextColour(kGreen);
  // Tested after the done bit, so a status with both bits ends up red.
  if (status & STATUS_FAILED) page.m_Status.SetTextColour(kRed);
  if (status & (STATUS_DONE | STATUS_FAILED)) page.m_uBusy = 0;
  // Invalidated before and after the resize, so the old area is redrawn too when the bar gets
  // shorter.
  page.m_Bar.Invalidate();
  page.m_Bar.SetRect(rect{405, 134, 28, BarHeight(progress)});
  page.m_Bar.Invalidate();
}

uint32_t swupdatepg::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW: {
      vMenuTemplate.SetTitle(kTitle);
      sysman::SetUpdateProgressHandler(OnProgress, this);
      m_uSubscribed = 1;
      m_FileLabel.SetArg(0, m_sFile);
      m_FileLabel.SetTextId(kFile);
      for (cmnctl::txtlabel* line : m_apLines) {
        line->SetText(widestr());
        line->SetTextColour(kBlack);
      }
      m_Status.SetText(widestr());
      m_Status.SetTextColour(kBlack);
      m_Status.SetVisible(0);
      m_BarFrame.SetVisible(0);
      m_Bar.SetVisible(0);
      // Only OnUpdateInfo enables the button, once the package is known to be usable.
      m_Start.SetState(cmnctl::menubtn::STATE_DISABLED);
      m_uBusy = 0;
      m_uRunning = 0;
      // A description still outstanding from an earlier show answers this
      // one: the same page and, unless running, the same file.
      sysman::RequestUpdateInfo(PackagePath(m_sFile), OnUpdateInfo, this);
      return 1;
    }
    case MSG_CLICK:
      // The state check matters as well as m_uBusy: a disabled or hidden button must not start
      // anything.
      if (a != START_ID || m_uBusy || m_Start.GetState() != cmnctl::menubtn::STATE_NORMAL) return 0;
      // Set before the request, because the refusal path below clears it again within the same
      // call.
      m_uBusy = 1;
      // Refused while an apply request of an earlier show is outstanding:
      // shown as a failure, so the breadcrumbs work again.
      if (!sysman::RequestApplyUpdate(PackagePath(m_sFile), OnApplyReply, this)) OnApplyReply(this, 0, 0);
      return 0;
    case MSG_MENU_BACK:
      // While busy the message is swallowed, not passed on, so the user stays on the page.
      if (!m_uBusy) vMenuTemplate.UnwindToLevel(a);
      return 1;
    default: return controlstack::OnMessage(source, code, a, b);
  }
}

void swupdatepg::OnFrame() {
  // m_uRunning stays set after the update ends, so pulling the stick then leaves the result on
  // screen.
  if (!m_uRunning && !filesys::IsUsbMounted()) vMenuTemplate.Back();
  controlstack::OnFrame();
}
