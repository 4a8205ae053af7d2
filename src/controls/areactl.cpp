/*
 * Shows one picture out of a set and lets the pointer choose among them by testing each area's
 * mask. SetArea and SetScale run UpdateSize, which fits the control to the largest scaled image
 * around a fixed centre. OnInput notes the selection at the press, moves it with HitTest while the
 * pointer drags or taps, and at the release sends MSG_CLICK if it ended up different. Draw paints
 * only the selected area's picture.
 */
#include "controls/areactl.h"

#include <algorithm>
#include <cmath>

#include "images.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "msgcodes.h"

namespace {

constexpr const char* kFile = "controls/areactl";
// The top byte decides, whatever the colour bits hold: 0xE0000000 is above this limit and
// 0xDFFFFFFF is not.
constexpr uint32_t kHitAbove = 0xDFFFFFFFu;  // alpha 0xE0 and above

const gfxdc* Image(uint32_t category, uint32_t slot) {
  // Null stands both for category 0 and for an image without pixels, so callers need a single
  // test.
  if (!category) return nullptr;
  const gfxdc& dc = images::GetImage(category, slot);
  return dc.GetWidth() > 0 && dc.GetHeight() > 0 ? &dc : nullptr;
}

int32_t Scaled(int32_t size, float scale) { return static_cast<int32_t>(static_cast<float>(size) * scale); }

}  // namespace

areactl::areactl(control* parent, uint32_t id, uint32_t areas)
    : control(parent, 1),
      m_aAreas(areas, areactlarea{0, 0, 0, 0}),
      m_fScale(1.0f),
      m_uAreaCnt(areas),
      m_uSelected(0),
      m_uId(id),
      m_uAtPress(0) {}

areactl::~areactl() = default;

void areactl::Move(int32_t x, int32_t y) {
  const rect& r = GetRect();
  control::SetRect({x - r.w / 2, y - r.h / 2, r.w, r.h});
}

void areactl::SetArea(uint32_t area, uint32_t pictureCategory, uint32_t pictureSlot, uint32_t maskCategory,
                      uint32_t maskSlot) {
  if (!(area < m_uAreaCnt)) assertion::Fail("uArea<m_uAreaCnt", kFile, __LINE__);
  m_aAreas[area] = {pictureCategory, pictureSlot, maskCategory, maskSlot};
  // The size spans the images of all areas, so setting one that is not selected can still resize
  // the control.
  UpdateSize();
  if (area == m_uSelected) Invalidate();
}

void areactl::SetSelected(uint32_t area) {
  if (!(area < m_uAreaCnt)) assertion::Fail("uArea<m_uAreaCnt", kFile, __LINE__);
  if (area == m_uSelected) return;
  m_uSelected = area;
  Invalidate();
}

void areactl::SetScale(float scale) {
  if (scale == m_fScale) return;
  m_fScale = scale;
  UpdateSize();
  Invalidate();
}

void areactl::UpdateSize() {
  int32_t w = 1, h = 1;
  for (const areactlarea& a : m_aAreas) {
    for (const gfxdc* img : {Image(a.uPictureCategory, a.uPictureSlot), Image(a.uMaskCategory, a.uMaskSlot)}) {
      if (!img) continue;
      w = std::max(w, Scaled(img->GetWidth(), m_fScale));
      h = std::max(h, Scaled(img->GetHeight(), m_fScale));
    }
  }
  // An odd size has a single middle pixel, with equally many on both sides; 100 becomes 101.
  if (w % 2 == 0) ++w;
  if (h % 2 == 0) ++h;
  const rect& r = GetRect();
  // The centre survives the resize: x 10 and w 51 give cx 35, and a new w of 101 puts x at 35 - 50
  // = -15, whose centre is again 35.
  const int32_t cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  control::SetRect({cx - w / 2, cy - h / 2, w, h});
}

int32_t areactl::HitTest(float x, float y) const {
  rect screen;
  GetScreenRect(&screen);
  // floor is needed because a cast alone rounds toward zero and would turn -0.5 into 0.
  const int32_t dx = static_cast<int32_t>(std::floor(x)) - (screen.x + screen.w / 2);
  const int32_t dy = static_cast<int32_t>(std::floor(y)) - (screen.y + screen.h / 2);
  // The lowest index wins where masks overlap, and an area without a mask is never hit.
  for (uint32_t i = 0; i < m_uAreaCnt; ++i) {
    const gfxdc* mask = Image(m_aAreas[i].uMaskCategory, m_aAreas[i].uMaskSlot);
    if (!mask) continue;
    const int32_t mw = mask->GetWidth(), mh = mask->GetHeight();
    const int64_t px = int64_t{mw} - mw / 2 + dx, py = int64_t{mh} - mh / 2 + dy;
    if (px < 0 || py < 0 || px >= mw || py >= mh) continue;
    const rect& view = mask->GetView();
    if (mask->GetPixel(view.x + static_cast<int32_t>(px), view.y + static_cast<int32_t>(py)) > kHitAbove)
      return static_cast<int32_t>(i);
  }
  return -1;
}

void areactl::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  const areactlarea& a = m_aAreas[m_uSelected];
  const gfxdc* picture = Image(a.uPictureCategory, a.uPictureSlot);
  if (!picture) return;
  const int32_t w = Scaled(picture->GetWidth(), m_fScale), h = Scaled(picture->GetHeight(), m_fScale);
  // A small scale can truncate to nothing: 3 * 0.25 becomes 0.
  if (w <= 0 || h <= 0) return;
  const rect& own = GetRect();
  rect src = picture->GetView();
  rect dst{(own.w - w) / 2, (own.h - h) / 2, w, h};
  const bool same = w == src.w && h == src.h;
  dc.Blit(same ? GFXBLEND : GFXBLEND | GFXSTRETCH, picture, src, dst, 0xFF);
}

uint32_t areactl::OnInput(inputevent& ev) {
  if (!IsVisible()) return 0;
  switch (ev.m_uType) {
    case inputevent::PRESS:
      if (HitTest(ev.m_fX, ev.m_fY) < 0) return 0;
      // Kept for the release, which compares against it and reports it as the previous selection.
      m_uAtPress = m_uSelected;
      ev.m_uWanted |= inputevent::WANT_TAP | inputevent::WANT_DRAG;
      return 1;
    case inputevent::DRAGMOVE:
    case inputevent::TAP:
    case inputevent::DRAGSTART: {
      const int32_t hit = HitTest(ev.m_fX, ev.m_fY);
      // Off every mask the selection stays at the last area hit.
      if (hit < 0) return 0;
      SetSelected(static_cast<uint32_t>(hit));
      return 1;
    }
    case inputevent::RELEASE:
      // Dragging away and back to the first area sends nothing. The value packs the new selection
      // low and the old one high: from 1 to 2 it is 2 | 65536 = 65538, so indices have to fit in
      // 16 bits.
      if (m_uSelected != m_uAtPress)
        control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId,
                             static_cast<int32_t>(m_uSelected | (m_uAtPress << 16)));
      return 1;
    default: return 1;
  }
}
