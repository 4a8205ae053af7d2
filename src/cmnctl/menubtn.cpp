/*
 * Paints a push button and turns its touches into messages for the owner. State and alpha set the
 * two colours through SetColours, and Draw only reads the results. The icon is a private copy:
 * RenderIcon fetches the pixels again and Tint recolours them, so a new source image needs the
 * first and a new text colour only the second. Between touch events the button remembers just
 * m_uHolding, which tells a later release that a hold is still open.
 */
#include "cmnctl/menubtn.h"

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreyText = 0xFF808080;
// The two face colours carry no alpha byte, because WithAlpha ORs one in and bits already set
// there would survive.
constexpr uint32_t kFace = 0xD4D4D4;
constexpr uint32_t kSelectedFace = 0xFFFFC0;
constexpr uint32_t kCentre = 1;

// The widening comes before the shift, since a uint8_t would promote to int and 255 << 24 does not
// fit in one. Alpha 255 with 0xD4D4D4 gives 0xFFD4D4D4.
uint32_t WithAlpha(uint8_t alpha, uint32_t rgb) { return uint32_t{alpha} << 24 | rgb; }

// A touch coordinate as a whole pixel; anything beyond the range of screen
// coordinates (or not a number) lands far outside every control.
constexpr float kFar = -1e6f;
// Both comparisons are false for NaN, so it takes kFar as well; casting NaN or a value outside
// int32_t would be undefined. A huge positive input such as 5e9 also becomes -1000000.
int32_t ToPixel(float v) { return static_cast<int32_t>(v > kFar && v < -kFar ? v : kFar); }

}  // namespace

// The initial colours equal what SetColours yields for the normal state at alpha 255. They must be
// set here, because SetState(STATE_NORMAL) on a new button returns early.
menubtn::menubtn(screenman* sm, uint32_t flags, control* parent, uint32_t id)
    : txtctl(parent, sm->GetMetrics().aStyles[0].pFont),
      m_pIcon(nullptr),
      m_uIconSet(0),
      m_uIconId(0),
      m_pIconSource(nullptr),
      m_uState(STATE_NORMAL),
      m_uOrientation(flags),
      m_uAlign(kCentre),
      m_iPadding(sm->GetMetrics().aStyles[0].iPaddingX),
      m_uId(id),
      m_uGestureMode(0),
      m_uAlpha(255),
      m_uHolding(0),
      m_uTextColour(kBlack),
      m_uFillColour(WithAlpha(255, kFace)) {
  const screenmetrics& m = sm->GetMetrics();
  // The rect has physical sides, so a quarter turn moves the factor three from the width to the
  // height.
  SetRect(flags & ORIENT_ROTATE ? rect{0, 0, m.iUnitX, 3 * m.iUnitY} : rect{0, 0, 3 * m.iUnitX, m.iUnitY});
}

menubtn::~menubtn() { delete m_pIcon; }

void menubtn::SetColours() {
  switch (m_uState) {
    case STATE_NORMAL:
      m_uTextColour = kBlack;
      m_uFillColour = WithAlpha(m_uAlpha, kFace);
      break;
    case STATE_SELECTED:
      m_uTextColour = kBlack;
      m_uFillColour = WithAlpha(m_uAlpha, kSelectedFace);
      break;
    case STATE_DISABLED:
      m_uTextColour = kGreyText;
      m_uFillColour = WithAlpha(m_uAlpha, kFace);
      break;
    default: break;  // hidden: the colours stay
  }
}

void menubtn::SetState(uint32_t state) {
  if (state == m_uState) return;
  m_uState = state;
  // The colours come before Tint, which reads m_uTextColour. The existing copy can be tinted again
  // without a fresh blit because only its colour changes, not its alpha.
  SetColours();
  if (m_pIcon) Tint();
  // Visibility follows the state, so leaving STATE_HIDDEN for any other state shows the button
  // again.
  SetVisible(state != STATE_HIDDEN);
  Invalidate();
}

void menubtn::SetAlpha(uint8_t alpha) {
  if (alpha == m_uAlpha) return;
  m_uAlpha = alpha;
  // No Tint is needed here, since alpha enters only the fill colour and the text colour stays the
  // same.
  SetColours();
  Invalidate();
}

void menubtn::SetOrientation(uint32_t flags) {
  if (flags == m_uOrientation) return;
  m_uOrientation = flags;
  Invalidate();
}

void menubtn::SetTextDirection(uint32_t dir) { SetOrientation(orient::FromTextDirection(dir)); }

void menubtn::SetAlign(uint32_t align) {
  if (align == m_uAlign) return;
  m_uAlign = align;
  Invalidate();
}

void menubtn::SetIcon(gfxdc* source) {
  // Only the pointer is compared. New pixels in the same source image need a call of RenderIcon.
  if (source == m_pIconSource) return;
  m_pIconSource = source;
  // With set 0 the mask test in OnMessage cannot match, so a reload of the image library leaves a
  // directly given image alone.
  m_uIconSet = 0;
  m_uIconId = 0;
  if (!m_pIcon) m_pIcon = new gfxdc();
  RenderIcon();
}

void menubtn::SetIconRef(uint32_t set, uint32_t id) {
  // The source test matters because SetIcon leaves set and id at 0; without it SetIconRef(0, 0)
  // would look unchanged and the given image would stay.
  if (!m_pIconSource && set == m_uIconSet && id == m_uIconId) return;
  m_pIconSource = nullptr;
  m_uIconSet = set;
  m_uIconId = id;
  if (set) {
    if (!m_pIcon) m_pIcon = new gfxdc();
    RenderIcon();
    return;
  }
  delete m_pIcon;
  // Draw chooses between icon and text by this pointer, so null brings the text back.
  m_pIcon = nullptr;
  Invalidate();
}

void menubtn::RenderIcon() {
  if (!m_pIcon) return;
  // An image given directly wins over the reference. Tinting happens on the copy, so the source
  // keeps its own colours for its other users.
  gfxdc& source = m_pIconSource ? *m_pIconSource : images::GetImage(m_uIconSet, m_uIconId);
  if (m_pIcon->GetWidth() != source.GetWidth() || m_pIcon->GetHeight() != source.GetHeight())
    m_pIcon->Create(source.GetWidth(), source.GetHeight());
  rect src = source.GetView(), dst = m_pIcon->GetView();
  m_pIcon->Blit(GFXMOV, &source, src, dst, 255);
  Tint();
  Invalidate();
}

// The icon becomes a silhouette in the text colour: colour only, each pixel
// keeping its alpha.
void menubtn::Tint() {
  m_pIcon->SetFillColorMode(m_uTextColour, GFXCOLOR);
  rect all = m_pIcon->GetView();
  m_pIcon->FillRect(all);
}

void menubtn::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const rect& own = GetRect();
  rect face{0, 0, own.w, own.h};
  // One pixel stays free on each side: a 60 x 20 button has 58 x 18 for its content. The padding
  // is taken off only for start and end alignment, as a negative inflation.
  rect content{1, 1, own.w - 2, own.h - 2};
  if (m_uAlign != kCentre) orient::InflateX(&content, m_uOrientation, content, m_uAlign, -m_iPadding);

  dc.SetPenColor(m_uTextColour);
  dc.SetFillColor(m_uFillColour);
  dc.FillRect(face);

  if (m_pIcon) {
    // Alignments 0, 1 and 2 become anchors 3, 4 and 5. The same anchor goes into both calls, so
    // the icon is aligned by the matching point of its own rectangle.
    const uint32_t anchor = m_uAlign + 3;
    orient::point at;
    orient::AnchorPoint(&at, m_uOrientation, content, anchor);
    rect src = m_pIcon->GetView(), dst;
    orient::RectAtPointSized(&dst, m_uOrientation, at, anchor, src);
    dc.Blit(GFXOPAQUE, m_pIcon, src, dst, 255);
  } else if (!GetText().IsEmpty()) {
    rect box;
    DrawText(&box, &dc, content, DRAW_WRAP, orient::TextCode(m_uOrientation, m_uAlign, TEXTALIGN_MIDDLE));
  }
}

uint32_t menubtn::Notify(int32_t code) {
  return control::SendMessage(this, MSGMODE_BUBBLE, this, code, m_uId, 0);
}

uint32_t menubtn::OnInput(inputevent& ev) {
  // Taken before any message goes out, so the return value after MSG_HOLD_END does not depend on
  // what a handler does to the state.
  const bool active = m_uState != STATE_DISABLED && m_uState != STATE_HIDDEN;
  // The owner of a hold always hears of its end, whatever happened to the
  // button meanwhile.
  if (ev.m_uType == inputevent::RELEASE && m_uHolding) {
    // Cleared before the message, so a release arriving from within the handler does not end the
    // same hold twice. This branch also precedes the gesture mode test, so switching the mode off
    // during a hold does not lose its end.
    m_uHolding = 0;
    Notify(MSG_HOLD_END);
    return active ? 1 : 0;
  }
  if (!active) return 0;

  if (!m_uGestureMode) {
    switch (ev.m_uType) {
      // The wish is ORed in, which keeps wishes already present in the event.
      case inputevent::PRESS: ev.m_uWanted |= inputevent::WANT_TAP; return 1;
      case inputevent::TAP: Notify(MSG_CLICK); return 0;
      default: return 1;
    }
  }
  switch (ev.m_uType) {
    case inputevent::PRESS:
      m_uHolding = 0;
      ev.m_uWanted |= inputevent::WANT_DRAG;
      return 1;
    case inputevent::DRAGMOVE: {
      int32_t x = ToPixel(ev.m_fX), y = ToPixel(ev.m_fY);
      // GetRect is relative to the parent, so the point is converted to the parent's space and not
      // to the button's own. The result turns 0 once the finger leaves the button.
      control::ScreenToLocal(GetParent(), &x, &y);
      return rect::Contains(GetRect(), x, y) ? 1 : 0;
    }
    case inputevent::RELEASE: Notify(MSG_HOLD_END); return 1;
    case inputevent::DRAGSTART:
      // Set before MSG_HOLD goes out, so a release during the handler already finds the hold open.
      m_uHolding = 1;
      Notify(MSG_HOLD);
      return 1;
    default: return 1;
  }
}

uint32_t menubtn::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  if (code == MSG_IMAGES_RELOADED) {
    // The argument is a bit mask of reloaded image sets, tested against the set this icon came
    // from.
    if (a & m_uIconSet) RenderIcon();
    return 1;
  }
  if (code == MSG_TEXT_CHANGED) {
    Invalidate();
    // The relay starts at the parent. Started at the button, as Notify does, it would come back to
    // this handler.
    if (control* parent = GetParent())
      control::SendMessage(parent, MSGMODE_BUBBLE, this, MSG_TEXT_CHANGED, m_uId, 0);
    return 1;
  }
  return txtctl::OnMessage(source, code, a, b);
}

}  // namespace cmnctl
