/*
 * Shows one layer of an animation at a given frame: a sprite sheet, a still image or a flexibtn,
 * told apart by bits in m_uFlags. ShowFrame works out index, alpha, offset and scale for the
 * frame, stores what Draw will need and places the layer; Draw then blits from the stored index
 * and alpha. The setters change the source, fade, motion or curve and then call Reapply, since
 * ShowFrame skips a frame it already shows. Positions are physical, while anchors are logical
 * under the quarter turn in kFlags.
 */
#include <algorithm>

#include "cmnctl/orient.h"
#include "controls/flexibtn.h"
#include "images.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"
#include "pages/ivramainpg.h"

namespace {

// The home page's quarter turn: rotate and mirror x.
constexpr uint32_t kFlags = ORIENT_ROTATE | ORIENT_MIRRORX;
constexpr uint32_t kCentre = 4;

// A layer's logical anchor as the physical anchor flexibtn::Place takes.
uint32_t PhysicalAnchor(uint32_t anchor) {
  // For row r and column c of the anchor grid, entry 3r + c holds 3c + 2 - r: logical 1 gives 3 +
  // 2 - 0 = 5, and logical 3 gives 0 + 2 - 1 = 1.
  static constexpr uint32_t kMap[9] = {2, 5, 8, 1, 4, 7, 0, 3, 6};
  return anchor <= 8 ? kMap[anchor] : kCentre;
}

// a + (f - s) (b - a) / (e - s), truncated toward zero, for s < f < e.
int64_t Between(int32_t f, int32_t s, int32_t e, int64_t a, int64_t b) {
  // The 64-bit operands keep the product from overflowing, and multiplying before dividing keeps
  // the fraction. From 255 to 0 over frames 10 to 20, frame 13 gives 255 + 3 * -255 / 10 = 255 -
  // 76 = 179.
  return a + (int64_t{f} - s) * (b - a) / (int64_t{e} - s);
}

}  // namespace

ivramainpg::anim::anim()
    : control(nullptr, 1),
      m_uCategory(0),
      m_uSlot(0),
      m_pControl(nullptr),
      m_uFlags(FLAG_ENABLED),
      m_uAnchor(0),
      m_iX(0),
      m_iY(0),
      m_iFirstFrame(0),
      m_iMotionStart(0),
      m_iMotionEnd(0),
      m_iTargetX(0),
      m_iTargetY(0),
      m_iOffsetX(0),
      m_iOffsetY(0),
      m_iFadeStart(0),
      m_iFadeEnd(0),
      m_uAlphaStart(0),
      m_uAlphaEnd(0),
      m_uAlpha(0),
      m_iFrame(0),
      m_iIndex(0),
      m_pfnCurve(nullptr) {}

ivramainpg::anim::~anim() = default;

int32_t ivramainpg::anim::GetFrameIndex(int32_t frame) const {
  if (!(m_uFlags & FLAG_SPRITE)) return 0;
  if (frame < 0) return -1;
  const int32_t count = m_frames.GetCount();
  // Without frames there is nothing to show, whatever the flags say.
  if (count == 0) return -1;
  // With first frame 10 and four frames, frames 10 to 13 give 0 to 3. Frame 9 gives 0 with
  // FLAG_BEFORE and frame 14 gives 3 with FLAG_HOLD; without those bits both give -1, which hides
  // the layer.
  const int64_t i = int64_t{frame} - m_iFirstFrame;
  if (i < 0) return (m_uFlags & FLAG_BEFORE) ? 0 : -1;
  if (i >= count) return (m_uFlags & FLAG_HOLD) ? count - 1 : -1;
  return static_cast<int32_t>(i);
}

uint8_t ivramainpg::anim::AlphaAt(int32_t f) const {
  if (!(m_uFlags & FLAG_FADE)) return 255;
  // Testing both ends first means Between is reached only with the start below the end, so its
  // divisor is never zero. A fade with equal start and end jumps to the second alpha one frame
  // later.
  if (f <= m_iFadeStart) return m_uAlphaStart;
  if (f >= m_iFadeEnd) return m_uAlphaEnd;
  const int64_t a = Between(f, m_iFadeStart, m_iFadeEnd, m_uAlphaStart, m_uAlphaEnd);
  return static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, a)));
}

ivramainpg::anim::offset ivramainpg::anim::OffsetAt(int32_t f) const {
  if (!(m_uFlags & FLAG_MOTION) || f <= m_iMotionStart) return {0, 0};
  if (f >= m_iMotionEnd) return {m_iOffsetX, m_iOffsetY};
  return {static_cast<int32_t>(Between(f, m_iMotionStart, m_iMotionEnd, 0, m_iOffsetX)),
          static_cast<int32_t>(Between(f, m_iMotionStart, m_iMotionEnd, 0, m_iOffsetY))};
}

float ivramainpg::anim::ScaleAt(int32_t f) const {
  return (m_uFlags & FLAG_CURVE) && m_pfnCurve ? m_pfnCurve(f) : 1.0f;
}

const gfxdc& ivramainpg::anim::Image() const {
  return (m_uFlags & FLAG_SPRITE) ? m_frames.GetImage() : images::GetImage(m_uCategory, m_uSlot);
}

void ivramainpg::anim::Hide() {
  SetVisible(0);
  if (m_pControl) m_pControl->SetVisible(0);
}

void ivramainpg::anim::ShowFrame(int32_t f, uint8_t force) {
  if (f < 0) f = FRAME_OFF;
  if (f == m_iFrame && !force) return;
  if (!(m_uFlags & FLAG_ENABLED)) {
    m_iFrame = f;
    Hide();
    return;
  }
  const int32_t index = (m_uFlags & FLAG_SPRITE) ? GetFrameIndex(f) : (f == FRAME_OFF ? -1 : 0);
  const uint8_t alpha = AlphaAt(f);
  // Both offsets, and the old scale below, must be taken before m_iFrame is overwritten. The old
  // values are recomputed from the present settings, so a new motion or curve can compare as
  // unchanged; force covers that case.
  const offset o = OffsetAt(f), before = OffsetAt(m_iFrame);
  const float scale = ScaleAt(f);
  const bool changed = index != m_iIndex || alpha != m_uAlpha || o.dx != before.dx || o.dy != before.dy ||
                       scale != ScaleAt(m_iFrame);
  m_iFrame = f;
  m_iIndex = index;
  m_uAlpha = alpha;
  if (!changed && !force) return;
  if (index < 0) {
    Hide();
    return;
  }
  SetVisible(1);
  if (m_pControl) m_pControl->SetVisible(1);

  rect r{m_iX, m_iY, 0, 0};
  if (m_uFlags & FLAG_SPRITE) {
    spriteframe frame;
    m_frames.GetFrame(index, &frame);  // index is below the count here
    r = frame.m_rPlace;
    r.x += SHEET_ORIGIN_X;
  } else if (!(m_uFlags & FLAG_CONTROL)) {
    const gfxdc& img = Image();
    // Height goes in before width because the logical width runs along the physical height after
    // the quarter turn.
    orient::RectAtPoint(&r, kFlags, {m_iX, m_iY}, m_uAnchor, img.GetHeight(), img.GetWidth());
  }
  r.x += o.dx;
  r.y += o.dy;
  if ((m_uFlags & FLAG_CURVE) && scale != 1.0f) {
    // Rounds to the nearest pixel, then centres the scaled size in the unscaled rect so the layer
    // grows about its middle: a width of 33 at scale 0.5 becomes 17.
    const int32_t w = static_cast<int32_t>(static_cast<float>(r.w) * scale + 0.5f);
    const int32_t h = static_cast<int32_t>(static_cast<float>(r.h) * scale + 0.5f);
    const rect whole = r;
    orient::AlignInRect(&r, kFlags, whole, kCentre, h, w);
  }
  control::SetRect(r);
  if (m_pControl) m_pControl->Place(r.x, r.y, m_iZ, scale, m_uAlpha, PhysicalAnchor(m_uAnchor));
  Invalidate();
}

void ivramainpg::anim::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  if ((m_uFlags & FLAG_CONTROL) || m_iIndex < 0) return;
  const gfxdc& img = Image();
  rect src = img.GetView();
  if (m_uFlags & FLAG_SPRITE) {
    spriteframe frame;
    if (!m_frames.GetFrame(m_iIndex, &frame)) return;
    src = frame.m_rSource;
  }
  if (src.w <= 0 || src.h <= 0) return;
  rect dst{0, 0, m_rRect.w, m_rRect.h};
  const uint32_t op = (m_uFlags & FLAG_CURVE) ? GFXBLEND | GFXSTRETCH : GFXBLEND;
  dc.Blit(op, &img, src, dst, m_uAlpha);
}

uint32_t ivramainpg::anim::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  // Here a is a mask of reloaded categories. A control layer has category 0, so it never matches
  // and goes to the base class.
  if (code != MSG_IMAGES_RELOADED || !(a & m_uCategory)) return control::OnMessage(source, code, a, b);
  if (m_uFlags & FLAG_SPRITE) {
    m_frames.Load(m_uCategory, m_uSlot, SHEET_ORIENTATION);
    // The last frame of the reloaded sheet may lie elsewhere, so the way to the target is measured
    // again. Without motion a sprite's m_iX and m_iY are not used, and SetMotion measures them
    // when it is called.
    if (m_uFlags & FLAG_MOTION) PlaceSprite();
  }
  Reapply();
  return 1;
}

// A sprite's motion is measured from the centre of its last frame: a centre at 120 and a target of
// 300 give an offset of 180. Without a last frame the position is 0, 0 and the offset equals the
// target.
void ivramainpg::anim::PlaceSprite() {
  m_iX = m_iY = 0;
  spriteframe last;
  if (m_frames.GetFrame(m_frames.GetCount() - 1, &last)) {
    orient::point centre;
    orient::AnchorPoint(&centre, 0, last.m_rPlace, kCentre);
    m_iX = centre.x + SHEET_ORIGIN_X;
    m_iY = centre.y;
  }
  m_iOffsetX = m_iTargetX - m_iX;
  m_iOffsetY = m_iTargetY - m_iY;
}

void ivramainpg::anim::SetImage(control* parent, uint32_t category, uint32_t slot, uint32_t anchor, int32_t x,
                                int32_t y, uint32_t flags) {
  SetParent(parent);
  m_uCategory = category;
  m_uSlot = slot;
  m_uAnchor = anchor;
  m_iX = x;
  m_iY = y;
  m_pControl = nullptr;
  // Replaces the caller's bits and clears the other two kinds, leaving the remaining bits as they
  // were. The kept target is then measured from the new position.
  m_uFlags = (m_uFlags & ~(FLAGS_GIVEN | FLAG_SPRITE | FLAG_CONTROL)) | (flags & FLAGS_GIVEN);
  m_iOffsetX = m_iTargetX - m_iX;
  m_iOffsetY = m_iTargetY - m_iY;
  Reapply();
}

void ivramainpg::anim::SetSprite(control* parent, uint32_t category, uint32_t slot, int32_t firstFrame,
                                 uint32_t flags) {
  SetParent(parent);
  m_uCategory = category;
  m_uSlot = slot;
  m_iFirstFrame = firstFrame;
  m_uAnchor = kCentre;
  m_pControl = nullptr;
  m_uFlags = (m_uFlags & ~(FLAGS_GIVEN | FLAG_CONTROL)) | FLAG_SPRITE | (flags & FLAGS_GIVEN);
  m_frames.Load(category, slot, SHEET_ORIENTATION);
  PlaceSprite();
  Reapply();
}

void ivramainpg::anim::SetControl(control* parent, flexibtn* ctl, uint32_t anchor, int32_t x, int32_t y,
                                  uint32_t flags) {
  SetParent(parent);
  // The pointer is borrowed: nothing here deletes it, so the control must live as long as the
  // layer uses it.
  m_pControl = ctl;
  m_uAnchor = anchor;
  m_iX = x;
  m_iY = y;
  m_uCategory = m_uSlot = 0;
  m_uFlags = (m_uFlags & ~(FLAGS_GIVEN | FLAG_SPRITE)) | FLAG_CONTROL | (flags & FLAGS_GIVEN);
  m_iOffsetX = m_iTargetX - m_iX;
  m_iOffsetY = m_iTargetY - m_iY;
  Reapply();
}

void ivramainpg::anim::SetFade(int32_t start, int32_t end, uint8_t a0, uint8_t a1) {
  if ((m_uFlags & FLAG_FADE) && start == m_iFadeStart && end == m_iFadeEnd && a0 == m_uAlphaStart &&
      a1 == m_uAlphaEnd)
    return;
  m_iFadeStart = start;
  m_iFadeEnd = end;
  m_uAlphaStart = a0;
  m_uAlphaEnd = a1;
  m_uFlags |= FLAG_FADE;
  Reapply();
}

void ivramainpg::anim::ClearFade() {
  if (!(m_uFlags & FLAG_FADE)) return;
  m_uFlags &= ~FLAG_FADE;
  Reapply();
}

void ivramainpg::anim::SetMotion(int32_t start, int32_t end, int32_t targetX, int32_t targetY) {
  if ((m_uFlags & FLAG_MOTION) && start == m_iMotionStart && end == m_iMotionEnd && targetX == m_iTargetX &&
      targetY == m_iTargetY)
    return;
  m_iMotionStart = start;
  m_iMotionEnd = end;
  m_iTargetX = targetX;
  m_iTargetY = targetY;
  m_uFlags |= FLAG_MOTION;
  UpdateMotion();
  Reapply();
}

void ivramainpg::anim::ClearMotion() {
  if (!(m_uFlags & FLAG_MOTION)) return;
  m_uFlags &= ~FLAG_MOTION;
  Reapply();
}

void ivramainpg::anim::UpdateMotion() {
  if (m_uFlags & FLAG_SPRITE) {
    PlaceSprite();
    return;
  }
  m_iOffsetX = m_iTargetX - m_iX;
  m_iOffsetY = m_iTargetY - m_iY;
}

void ivramainpg::anim::SetCurve(curvefn curve) {
  if (!curve) {
    ClearCurve();
    return;
  }
  if ((m_uFlags & FLAG_CURVE) && curve == m_pfnCurve) return;
  m_pfnCurve = curve;
  m_uFlags |= FLAG_CURVE;
  Reapply();
}

void ivramainpg::anim::ClearCurve() {
  if (!(m_uFlags & FLAG_CURVE)) return;
  m_uFlags &= ~FLAG_CURVE;
  m_pfnCurve = nullptr;
  Reapply();
}

void ivramainpg::anim::SetEnabled(uint8_t enabled) {
  if (enabled)
    m_uFlags |= FLAG_ENABLED;
  else
    m_uFlags &= ~FLAG_ENABLED;
  Reapply();
}

// Gives the resting place rather than the current one: the last frame, or the whole image or
// control, at the end of its motion and without the curve's scale.
void ivramainpg::anim::GetBounds(rect* out) const {
  *out = {0, 0, 0, 0};
  if (m_uFlags & FLAG_SPRITE) {
    spriteframe last;
    if (m_frames.GetFrame(m_frames.GetCount() - 1, &last)) {
      *out = last.m_rPlace;
      out->x += SHEET_ORIGIN_X;
    }
  } else {
    int32_t w = 0, h = 0;
    if (m_uFlags & FLAG_CONTROL) {
      if (m_pControl) {
        w = m_pControl->GetRect().w;
        h = m_pControl->GetRect().h;
      }
    } else {
      w = Image().GetWidth();
      h = Image().GetHeight();
    }
    orient::RectAtPoint(out, kFlags, {m_iX, m_iY}, m_uAnchor, h, w);
  }
  if (m_uFlags & FLAG_MOTION) {
    out->x += m_iOffsetX;
    out->y += m_iOffsetY;
  }
}
