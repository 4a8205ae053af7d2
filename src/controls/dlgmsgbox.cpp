/*
 * Keeps one message box for the whole program and reuses it for each request. Show lays the box
 * out for the text and button style and then hands it to the dialog layer; a button click comes
 * back through OnMessage, which closes the box and reports to the owner. vOpen admits one request
 * at a time, and sizes that depend only on the screen are worked out once, in the constructor.
 */
#include "controls/dlgmsgbox.h"

#include <algorithm>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/myscrnman.h"

namespace {

dlgmsgbox* vBox = nullptr;
uint8_t vOpen = 0;
uint32_t vLastResult = 0;

// Texts of the two buttons per style (0: the left one is hidden).
const struct {
  textid uLeft;
  textid uRight;
} kStyles[4] = {{0, 224}, {222, 224}, {222, 223}, {245, 244}};

// The message's text code: wrapped at the width, multi-line, cross 16, centred.
constexpr uint32_t kMessageCode = 401;

}  // namespace

void dlgmsgbox::Create() {
  if (vBox) return;
  cmnctl::screenman* manager = pages::GetScreenManager();
  if (!manager) return;
  vBox = new dlgmsgbox(manager);
  vOpen = 0;
  vLastResult = 0;
}

void dlgmsgbox::Destroy() {
  if (!vBox) return;
  // An open box is taken off the dialog layer before it is deleted. No result is sent to the owner
  // on this path.
  if (vOpen) pages::CloseDialog();
  vOpen = 0;
  delete vBox;
  vBox = nullptr;
}

bool dlgmsgbox::Show(control* owner, uint32_t replyId, uint32_t style, const widestr& text) {
  if (!vBox || vOpen) return false;
  vBox->Layout(owner, replyId, style, text);
  if (!pages::OpenDialog(vBox)) return false;
  // Set only after the dialog layer has accepted the box, so a refusal leaves the way free for
  // another Show.
  vOpen = 1;
  return true;
}

uint32_t dlgmsgbox::GetLastResult() { return vLastResult; }

dlgmsgbox* dlgmsgbox::GetBox() { return vBox; }

dlgmsgbox::dlgmsgbox(cmnctl::screenman* manager)
    : controlstack(nullptr, FLAT, rect{0, 0, manager->GetMetrics().iWidth, manager->GetMetrics().iHeight}),
      m_pManager(manager),
      m_Veil(this),
      m_Panel(this),
      m_Message(manager, manager->GetOrientation(), this),
      m_Left(manager, manager->GetOrientation(), this, 0),
      m_Right(manager, manager->GetOrientation(), this, 1),
      m_pOwner(nullptr),
      m_uReplyId(0) {
  const screenmetrics& m = manager->GetMetrics();
  // On a rotated screen the logical x axis runs along the physical y axis, so resolution, units
  // and width are swapped below.
  const bool turned = (manager->GetOrientation() & ORIENT_ROTATE) != 0;
  m_Veil.SetRect(GetRect());
  m_Veil.SetZ(-2);
  m_Veil.SetColor(0x80000000, 2);
  m_Panel.SetZ(-1);
  m_Panel.SetColor(0xFFB0B0B0, 0);
  m_Message.SetFont(m.aStyles[2].pFont);
  m_Message.SetAlign(1);
  m_Message.SetVAlign(kMessageCode);
  m_Message.SetPaddingY(m.aStyles[2].iPaddingY);
  m_Left.SetFont(m.aStyles[4].pFont);
  m_Right.SetFont(m.aStyles[4].pFont);

  const int32_t dpiX = static_cast<int32_t>(turned ? m.uDpiY : m.uDpiX);
  const int32_t dpiY = static_cast<int32_t>(turned ? m.uDpiX : m.uDpiY);
  const int32_t unitX = turned ? m.iUnitY : m.iUnitX;
  const int32_t unitY = turned ? m.iUnitX : m.iUnitY;
  const int32_t width = turned ? m.iHeight : m.iWidth;
  // Margins are 0.085 inch, rounded down: 100 dpi gives 8 pixels.
  m_iMarginX = 85 * dpiX / 1000;
  m_iMarginY = 85 * dpiY / 1000;
  m_iButtonW = 7 * unitX / 2;
  m_iButtonH = 3 * unitY / 2;
  // Narrows the buttons so that two of them and seven margins fit the width: with 320 pixels and a
  // margin of 8, each gets (320 - 56) / 2 = 132.
  if (width < 2 * m_iButtonW + 7 * m_iMarginX) m_iButtonW = (width - 7 * m_iMarginX) / 2;
  m_iTextW = std::min(m.iHeight - 4 * m_iMarginX - 2 * m.iUnitY, 3 * (m_iMarginX + m_iButtonW));
  // The wrap width never falls below the two-button row, so content widened to that row in Layout
  // is still no wider than the wrap width.
  m_iTextW = std::max(m_iTextW, m_iMarginX + 2 * m_iButtonW);
}

void dlgmsgbox::Layout(control* owner, uint32_t replyId, uint32_t style, const widestr& text) {
  const screenmetrics& m = m_pManager->GetMetrics();
  const uint32_t flags = m_pManager->GetOrientation();
  const uint32_t s = style & 7;
  const bool two = s >= 1 && s <= 3;
  // Width of the button row: two buttons with one margin between them, or a single button.
  const int32_t need = two ? m_iMarginX + 2 * m_iButtonW : m_iButtonW;
  m_pOwner = owner;
  m_uReplyId = replyId;
  // Button texts follow the current language.
  control::SendMessage(this, MSGMODE_TREE, nullptr, MSG_TEXT_RELOAD, 0, 0);

  rect box;
  // Only measures, as there is no drawing context. Width limit, text code and font must match
  // those of m_Message, or the message rectangle would not fit the wrapped text.
  bmpfont::DrawTextN(&box, nullptr, 0, 0, m_iTextW, kMessageCode, text.GetText(), m.aStyles[2].pFont, 0);
  const int32_t padY = m.aStyles[2].iPaddingY;
  rect content;
  // The content stacks the padded text, one margin and the button row. A text 40 high with padding
  // 4, margin 8 and buttons 60 high needs 40 + 8 + 8 + 60 = 116.
  orient::AlignInRect(&content, flags, GetRect(), 4, std::max(need, box.w),
                      box.h + 2 * padY + m_iMarginY + m_iButtonH);
  rect message;
  // The negative amount takes the margin and button row off again, which leaves 48 of those 116
  // for the message.
  orient::InflateAtEdge(&message, flags, content, 1, -(m_iMarginY + m_iButtonH));
  m_Message.SetRect(message);
  m_Message.SetText(text);
  rect panel, grown;
  orient::InflateY(&grown, flags, content, 1, 4 * m_iMarginY);
  orient::InflateX(&panel, flags, grown, 1, 4 * m_iMarginX);
  m_Panel.SetRect(panel);

  rect row;
  orient::AlignInRect(&row, flags, content, 7, need, m_iButtonH);
  rect r;
  if (two) {
    m_Left.SetState(0);
    m_Right.SetState(0);
    m_Left.SetTextId(kStyles[s].uLeft);
    m_Right.SetTextId(kStyles[s].uRight);
    m_Left.SetRect(*orient::AlignInRect(&r, flags, row, 6, m_iButtonW, m_iButtonH));
    m_Right.SetRect(*orient::AlignInRect(&r, flags, row, 8, m_iButtonW, m_iButtonH));
  } else {
    // Only the state of the left button changes here; a later two-button request sets it back to 0
    // and gives it a new text and place.
    m_Left.SetState(3);
    m_Right.SetState(0);
    m_Right.SetTextId(kStyles[0].uRight);
    m_Right.SetRect(*orient::AlignInRect(&r, flags, row, 7, m_iButtonW, m_iButtonH));
  }
}

uint32_t dlgmsgbox::OnMessage(control* source, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_CLICK || (source != &m_Left && source != &m_Right)) return 0;
  // The result is stored and the box marked closed before the owner is told, so its handler can
  // already read GetLastResult or ask for another box. The owner must outlive the open box, as
  // only its pointer is kept.
  vLastResult = a;
  vOpen = 0;
  pages::CloseDialog();
  if (m_pOwner) control::SendMessage(m_pOwner, MSGMODE_DIRECT, this, MSG_MSGBOX_RESULT, m_uReplyId, static_cast<int32_t>(a));
  return 1;
}
