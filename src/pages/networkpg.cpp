/*
 * Lets the user pick a network interface and its IPv4 settings and sends them to the system
 * manager. Refresh asks for the interface list and the current configuration; whichever reply
 * completes the pair calls BuildInterfaces, which fills the drop-down and has ShowConfig set modes
 * and addresses. A changed selection goes through ShowConfig to Relayout, and LayoutRow then
 * places, hides and enables the controls. m_uActive guards the reply callbacks and IsReady the
 * clicks, so the page acts only while it is shown and has all its data.
 */
#include "pages/networkpg.h"

#include <map>

#include "cmnctl/screenman.h"
#include "controls/dlgmsgbox.h"
#include "msgcodes.h"
#include "pages/menutemplate.h"

namespace {

constexpr textid kTitle = 340;  // "Network Configuration"
constexpr textid kNone = 352;
constexpr textid kAccept = 223;
constexpr textid kWired = 355;
constexpr textid kWireless = 356;
constexpr textid kDedicated = 344;
constexpr textid kNoInterface = 345;
constexpr textid kReadError = 346;
constexpr textid kWriteError = 347;
// The labels of the six edits.
constexpr textid kEditLabels[networkpg::EDIT_COUNT] = {349, 351, 350, 343, 341, 342};
constexpr uint32_t kKindWired = 2;
constexpr uint32_t kKindWireless = 3;
constexpr uint32_t kOffered = 1;  // flags bit: the interface may be offered

void ModeOptions(cmnctl::dropradio& d) {
  d.SetOptionCount(2);
  d.SetOptionText(networkpg::MODE_AUTOMATIC, widestr(L"Automatic"));
  d.SetOptionText(networkpg::MODE_MANUAL, widestr(L"Manual"));
}

// Reads four bytes, lowest first: 1, 0, 168, 192 gives 0xC0A80001. The casts come before the
// shifts because a byte of 128 or more shifted by 24 would not fit a signed int.
uint32_t Word(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

struct labelless {
  bool operator()(const widestr& x, const widestr& y) const { return x.IsLess(y); }
};

// The logical distance from p down to the control's bottom edge, plus 1.
int32_t HeightBelow(const control& c, uint32_t flags, const orient::point& p) {
  orient::point bottom;
  orient::AnchorPoint(&bottom, flags, c.GetRect(), 6);
  return orient::DistanceY(bottom, flags, p) + 1;
}

}  // namespace

// The second number is the value LayoutRow switches on; 0 marks a row with text only. The rows of
// the edits have no text id here, as their labels come from kEditLabels.
const cmnctl::hierlayoutrow networkpg::ROWS[ROW_COUNT] = {
    {1, 1, 348}, {1, 0, 353},         {2, 2, TEXTID_NONE}, {2, 3, TEXTID_NONE},
    {2, 4, TEXTID_NONE}, {2, 5, TEXTID_NONE}, {1, 0, 354}, {2, 6, TEXTID_NONE},
    {2, 7, TEXTID_NONE}, {2, 8, TEXTID_NONE}, {2, 9, TEXTID_NONE}, {1, 10, TEXTID_NONE},
};

networkpg::networkpg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Interface(sm, sm->GetOrientation(), &GetGroup(), ID_INTERFACE),
      m_AddressMode(sm, sm->GetOrientation(), &GetGroup(), ID_ADDRESS_MODE),
      m_ServerMode(sm, sm->GetOrientation(), &GetGroup(), ID_SERVER_MODE),
      m_apLabels{},
      m_apEdits{},
      m_Accept(sm, sm->GetOrientation(), &GetGroup(), ID_ACCEPT),
      m_pList(nullptr),
      m_uActive(0),
      m_uWriting(0),
      m_uInterfaceSel(0),
      m_uAddressSel(0),
      m_uServerSel(0),
      m_uConfigReceived(0),
      m_uConfigMode(0),
      m_auConfig{} {
  const uint32_t flags = sm->GetOrientation();
  const screenmetrics& m = sm->GetMetrics();
  // On a rotated screen logical x runs along physical y, so the units are swapped before the
  // logical sizes are computed; SizeRect then turns those into physical ones.
  const bool rotated = (flags & ORIENT_ROTATE) != 0;
  // Field units along logical x and y.
  const int32_t ux = rotated ? m.iUnitY : m.iUnitX, uy = rotated ? m.iUnitX : m.iUnitY;
  rect face;
  orient::SizeRect(&face, flags, 8 * ux, uy);
  m_Interface.SetSize(face.w, face.h);
  m_Interface.SetOptionCount(1);
  m_Interface.SetOptionTextId(0, kNone);
  ModeOptions(m_AddressMode);
  ModeOptions(m_ServerMode);
  for (uint32_t k = 0; k < EDIT_COUNT; ++k) {
    m_apLabels[k] = new cmnctl::txtlabel(sm, flags, &GetGroup());
    m_apLabels[k]->SetTextId(kEditLabels[k]);
    m_apLabels[k]->SetFont(m.aStyles[0].pFont);
    m_apLabels[k]->SetVisible(0);
    // ID 106 belongs to the server mode, so the edits skip it: k = 2 gives 103 + 2 = 105, k = 3
    // gives 104 + 3 = 107.
    m_apEdits[k] = new dotdedit(sm, flags, &GetGroup(), (k < 3 ? ID_ADDRESS : ID_SERVER - 3) + k);
    m_apEdits[k]->SetVisible(0);
  }
  rect accept;
  orient::SizeRect(&accept, flags, 4 * ux, 3 * uy / 2);
  m_Accept.SetRect(accept);
  m_Accept.SetTextId(kAccept);
}

networkpg::~networkpg() {
  for (uint32_t k = 0; k < EDIT_COUNT; ++k) {
    m_apEdits[k]->DeleteThis();
    m_apLabels[k]->DeleteThis();
  }
  delete m_pList;
}

// Clears m_uActive so that replies still on their way are dropped, and makes IsReady false.
// m_uWriting is left as it is; Refresh resets it on the next visit.
void networkpg::Forget() {
  m_uActive = 0;
  delete m_pList;
  m_pList = nullptr;
  m_uConfigReceived = 0;
}

void networkpg::Refresh() {
  m_uActive = 1;
  vMenuTemplate.HideBreadcrumbsShowCancel();
  m_Accept.SetVisible(1);
  m_Accept.SetState(cmnctl::menubtn::STATE_NORMAL);
  m_Interface.SetSelection(0);
  m_uInterfaceSel = 0;
  m_uWriting = 0;
  m_uConfigReceived = 0;
  delete m_pList;
  m_pList = nullptr;
  if (!sysman::RequestNetworkInterfaces(OnInterfacesReply, this)) {
    vMenuTemplate.Back();
    return;
  }
  if (!sysman::RequestNetworkConfig(0, OnConfigReply, this)) vMenuTemplate.Back();
}

void networkpg::ShowReadError(textid text) {
  if (m_uActive) dlgmsgbox::Show(&GetStack(), READ_ERROR_REPLY, dlgmsgbox::STYLE_CONTINUE, vTextTable.GetPhrase(text));
}

void networkpg::ShowWriteError(textid text) {
  if (m_uActive)
    dlgmsgbox::Show(&GetStack(), WRITE_ERROR_REPLY, dlgmsgbox::STYLE_CONTINUE, vTextTable.GetPhrase(text));
}

// Takes ownership of list: on every path it is either kept in m_pList or deleted.
void networkpg::OnInterfacesReply(void* context, uint32_t result, sysman::netiflist* list) {
  networkpg& page = *static_cast<networkpg*>(context);
  // A reply for a page that was left is dropped.
  if (!page.m_uActive) {
    delete list;
    return;
  }
  if (result == sysman::RESULT_OK && list) {
    delete page.m_pList;
    page.m_pList = list;
    if (page.m_uConfigReceived) page.BuildInterfaces();
    return;
  }
  delete list;
  page.ShowReadError(kReadError);
}

void networkpg::OnConfigReply(void* context, uint32_t result, const wchar_t* name, uint32_t mode, uint32_t address,
                              uint32_t netmask, uint32_t gateway, const uint8_t* servers) {
  networkpg& page = *static_cast<networkpg*>(context);
  if (!page.m_uActive) return;
  if (result != sysman::RESULT_OK) {
    page.ShowReadError(kReadError);
    return;
  }
  // Set before BuildInterfaces, since ShowConfig ignores the configuration while this is 0.
  page.m_uConfigReceived = 1;
  page.m_sConfigName = widestr(name ? name : L"");
  page.m_uConfigMode = mode;
  page.m_auConfig[0] = address;
  page.m_auConfig[1] = netmask;
  page.m_auConfig[2] = gateway;
  for (uint32_t k = 0; k < 3; ++k) page.m_auConfig[3 + k] = servers ? Word(servers + 4 * k) : 0;
  if (page.m_pList) page.BuildInterfaces();
}

void networkpg::BuildInterfaces() {
  // The counts take in all entries, offered or not. They decide whether the general phrase is
  // unambiguous: with two wired interfaces, those without a description show their names instead.
  uint32_t wired = 0, wireless = 0;
  for (const sysman::netif& e : m_pList->m_aEntries) {
    if (e.m_uKind == kKindWired) ++wired;
    if (e.m_uKind == kKindWireless) ++wireless;
  }
  std::map<widestr, widestr, labelless> options;
  for (const sysman::netif& e : m_pList->m_aEntries) {
    const bool configured = e.m_sName.IsEqual(m_sConfigName);
    if (!(e.m_uValue & kOffered)) continue;
    // Other kinds are listed only when they carry the current configuration, so that it can still
    // be shown and selected.
    if (!configured && e.m_uKind != kKindWired && e.m_uKind != kKindWireless) continue;
    widestr label;
    if (e.m_sDescription.GetLength())
      label = e.m_sDescription;
    else if (e.m_uKind == kKindWired && wired == 1)
      label = vTextTable.GetPhrase(kWired);
    else if (e.m_uKind == kKindWireless && wireless == 1)
      label = vTextTable.GetPhrase(kWireless);
    else
      label = e.m_sName;
    if (configured) label = widestr::Concat(label, L"*");
    if (e.m_bFlag2) label = widestr::Concat(label, L" (C)");
    options.emplace(label, e.m_sName);
  }
  // m_aNames runs parallel to the options: the empty name at 0 stands for None, and the name at
  // index n belongs to option n.
  m_aNames.assign(1, widestr());
  m_Interface.SetOptionCount(1 + static_cast<uint32_t>(options.size()));
  uint32_t selected = 0;
  for (const auto& o : options) {
    const uint32_t index = static_cast<uint32_t>(m_aNames.size());
    m_Interface.SetOptionText(index, o.first);
    if (o.second.IsEqual(m_sConfigName)) selected = index;
    m_aNames.push_back(o.second);
  }
  m_Interface.SetSelection(selected);
  m_uInterfaceSel = selected;
  ShowConfig(1, 1, 1);
}

// Fills the controls from the received configuration, or with automatic modes and zeros when it
// does not belong to the selected interface. The flags limit what is overwritten, so that a change
// of one mode can leave other fields alone.
void networkpg::ShowConfig(uint8_t setModes, uint8_t setAddresses, uint8_t setServers) {
  const uint32_t sel = m_Interface.GetSelection();
  // The length test matters: an empty configured name would otherwise match the empty name of
  // None.
  const bool applies = m_uConfigReceived && !m_aNames.empty() && m_sConfigName.GetLength() &&
                       sel < m_aNames.size() && m_aNames[sel].IsEqual(m_sConfigName);
  uint32_t addressMode = MODE_AUTOMATIC, serverMode = MODE_AUTOMATIC;
  if (applies) {
    addressMode = (m_uConfigMode & MODEBIT_ADDRESS) ? MODE_AUTOMATIC : MODE_MANUAL;
    const uint32_t both = MODEBIT_ADDRESS | MODEBIT_SERVERS;
    // Servers count as automatic only if the address is too: mode 3 gives both automatic, 1 an
    // automatic address with manual servers, 2 and 0 both manual. Manual addressing thus implies
    // manual servers, which LayoutRow relies on when it hides the server mode.
    serverMode = (m_uConfigMode & both) == both ? MODE_AUTOMATIC : MODE_MANUAL;
  }
  if (setModes) {
    m_AddressMode.SetSelection(addressMode);
    m_uAddressSel = addressMode;
    m_ServerMode.SetSelection(serverMode);
    m_uServerSel = serverMode;
  }
  if (setAddresses) {
    // Received addresses are shown only under the mode they came with. If that was manual,
    // choosing Automatic sets the fields to 0, and choosing Manual again brings back the received
    // values, not the typed ones.
    const bool shown = applies && m_AddressMode.GetSelection() == addressMode;
    for (uint32_t k = 0; k < 3; ++k) m_apEdits[k]->SetAddress(shown ? m_auConfig[k] : 0);
  }
  if (setServers || !setAddresses) {
    const bool shown = applies && m_ServerMode.GetSelection() == serverMode;
    for (uint32_t k = 3; k < EDIT_COUNT; ++k) m_apEdits[k]->SetAddress(shown ? m_auConfig[k] : 0);
  }
  Relayout();
}

int32_t networkpg::Hide(control& c) {
  c.SetVisible(0);
  c.Move(-1000, -1000);
  return -1;
}

int32_t networkpg::PlaceDrop(cmnctl::dropradio& d, uint8_t enabled, uint32_t flags, const orient::point& p) {
  d.SetVisible(1);
  d.SetDisabled(enabled ? 0 : 1);
  orient::MoveToPoint(flags, &d, p, 0);
  return HeightBelow(d, flags, p);
}

int32_t networkpg::PlaceEdit(uint32_t k, uint8_t enabled, uint32_t flags, const orient::point& p, int32_t w) {
  dotdedit& edit = *m_apEdits[k];
  cmnctl::txtlabel& label = *m_apLabels[k];
  edit.SetVisible(1);
  label.SetVisible(1);
  edit.SetDisabled(enabled ? 0 : 1);
  // The row covers w pixels from p, so with w = 400 the edit's top right corner lands 399 to the
  // right. The edit is placed first because the label takes the space left of it.
  orient::point end = p;
  orient::OffsetPoint(&end, flags, w - 1, 0);
  orient::MoveToPoint(flags, &edit, end, 2);
  orient::point corner;
  orient::AnchorPoint(&corner, flags, edit.GetRect(), 6);
  orient::OffsetPoint(&corner, flags, -1, 0);
  rect r;
  orient::RectFromPoints(&r, p, corner);
  label.SetRect(r);
  return HeightBelow(edit, flags, p);
}

// Places the control of one row starting at p and returns its height, or -1 if nothing was placed.
// Enabling is decided here too, so a change of m_uWriting or of a mode needs a Relayout to show.
int32_t networkpg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  const uint8_t ready = IsReady() ? 1 : 0;
  const bool none = m_Interface.GetSelection() == 0;
  const bool manualAddress = m_AddressMode.GetSelection() == MODE_MANUAL;
  switch (value) {
    case 1: return PlaceDrop(m_Interface, ready, flags, p);
    case 2: return none ? Hide(m_AddressMode) : PlaceDrop(m_AddressMode, ready, flags, p);
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9: {
      // Value 6 is the server mode between the edits: 3 to 5 give k = 0 to 2, and 7 to 9 give k =
      // 3 to 5.
      const uint32_t k = value < 6 ? value - 3 : value - 4;
      if (none) {
        Hide(*m_apLabels[k]);
        return Hide(*m_apEdits[k]);
      }
      const bool manual = k < 3 ? manualAddress : m_ServerMode.GetSelection() == MODE_MANUAL;
      return PlaceEdit(k, ready && manual ? 1 : 0, flags, p, w);
    }
    case 6:
      // With manual addressing the name servers are always typed in.
      if (none || manualAddress) return Hide(m_ServerMode);
      return PlaceDrop(m_ServerMode, ready, flags, p);
    case 10: {
      // Writing is tested first because it also makes ready false; the button would otherwise look
      // disabled, not selected.
      m_Accept.SetState(m_uWriting ? cmnctl::menubtn::STATE_SELECTED
                                   : ready ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_DISABLED);
      orient::point top = p;
      orient::OffsetPoint(&top, flags, w / 2, 0);
      orient::MoveToPoint(flags, &m_Accept, top, 1);
      return HeightBelow(m_Accept, flags, p);
    }
    default: return -1;
  }
}

void networkpg::OnWriteReply(void* context, uint32_t result, uint32_t word) {
  networkpg& page = *static_cast<networkpg*>(context);
  if (!page.m_uActive) return;
  if (result == sysman::RESULT_OK && word == 0) {
    page.Forget();
    vMenuTemplate.Back();
    return;
  }
  // word counts only when result is RESULT_OK; other combinations keep the general write error.
  // m_uWriting stays set until the box is answered, so the controls remain disabled behind it.
  textid text = kWriteError;
  if (result == sysman::RESULT_OK && word == 1) text = kDedicated;
  if (result == sysman::RESULT_OK && word == 2) text = kNoInterface;
  page.ShowWriteError(text);
}

// Edits that are hidden or disabled are skipped. A source that is not an edit leaves from at 6
// and, like the last edit (5), finds no successor, so next stays null.
void networkpg::MoveFocus(control* source) {
  uint32_t from = EDIT_COUNT;
  for (uint32_t k = 0; k < EDIT_COUNT; ++k)
    if (source == m_apEdits[k]) from = k;
  control* next = nullptr;
  for (uint32_t k = from + 1; from + 1 < EDIT_COUNT && k < EDIT_COUNT && !next; ++k)
    if (m_apEdits[k]->IsVisible() && !m_apEdits[k]->IsDisabled()) next = m_apEdits[k];
  m_pManager->SetFocus(next);
}

bool networkpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0 && code == MSG_SHOW) Refresh();
  if (stackId != STACK_ID) return treelayout::OnMessage(stackId, source, code, a, b);
  switch (code) {
    case MSG_CLICK:
      if (!IsReady()) break;
      switch (a) {
        case ID_INTERFACE:
          // Picking the same option again is no change; without this test it would overwrite typed
          // addresses with the received ones.
          if (static_cast<uint32_t>(b) != m_uInterfaceSel) {
            m_uInterfaceSel = static_cast<uint32_t>(b);
            ShowConfig(1, 1, 1);
          }
          return true;
        case ID_ADDRESS_MODE:
          if (static_cast<uint32_t>(b) != m_uAddressSel) {
            m_uAddressSel = static_cast<uint32_t>(b);
            if (m_uAddressSel == MODE_AUTOMATIC) {
              m_ServerMode.SetSelection(MODE_AUTOMATIC);
              m_uServerSel = MODE_AUTOMATIC;
              ShowConfig(0, 1, 1);
            } else {
              m_ServerMode.SetSelection(MODE_MANUAL);
              // m_uServerSel still holds the previous server mode here: if the servers were
              // already manual, their typed addresses are kept. That is why it is updated only
              // afterwards.
              ShowConfig(0, 1, m_uServerSel != MODE_MANUAL ? 1 : 0);
              m_uServerSel = MODE_MANUAL;
            }
          }
          return true;
        case ID_SERVER_MODE:
          if (static_cast<uint32_t>(b) != m_uServerSel) {
            m_uServerSel = static_cast<uint32_t>(b);
            ShowConfig(0, 0, 1);
          }
          return true;
        case ID_ACCEPT: {
          if (m_aNames.empty()) return true;
          const uint32_t sel = m_Interface.GetSelection();
          // The reverse of ShowConfig: a set bit means automatic, so an automatic address with
          // typed servers gives 1.
          const uint32_t mode = (m_AddressMode.GetSelection() == MODE_AUTOMATIC ? MODEBIT_ADDRESS : 0) |
                                (m_ServerMode.GetSelection() == MODE_AUTOMATIC ? MODEBIT_SERVERS : 0);
          uint32_t servers[3];
          for (uint32_t k = 0; k < 3; ++k) servers[k] = m_apEdits[3 + k]->GetAddress();
          const widestr name = sel < m_aNames.size() ? m_aNames[sel] : widestr();
          if (sysman::RequestSetNetworkConfig(0, name, mode, m_apEdits[0]->GetAddress(), m_apEdits[1]->GetAddress(),
                                              m_apEdits[2]->GetAddress(), servers, OnWriteReply, this)) {
            m_uWriting = 1;
            Relayout();
          }
          return true;
        }
        default: break;
      }
      break;
    case MSG_MSGBOX_RESULT:
      if (a == READ_ERROR_REPLY) {
        // Shown only while active: leaving is the page's own way back.
        Forget();
        vMenuTemplate.Back();
      } else if (a == WRITE_ERROR_REPLY) {
        m_uWriting = 0;
        Relayout();
      }
      return true;
    case MSG_EDIT_DONE:
      if (b == 0) MoveFocus(source);
      return true;
    case MSG_MENU_CANCEL:
      Forget();
      vMenuTemplate.Back();
      return true;
    // Only forgets and lets the message go on to the base class, whereas cancel navigates back
    // itself.
    case MSG_MENU_BACK: Forget(); break;
    default: break;
  }
  return treelayout::OnMessage(stackId, source, code, a, b);
}
