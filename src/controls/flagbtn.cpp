/*
 * Shows an image with a glow or shadow rendered once from its silhouette and displayed by two
 * sprites. SetImage and the reload message go through Update, which fetches the image, rebuilds
 * both surfaces and then lays everything out; SetCentre needs only the layout step. SetState just
 * switches the sprites and repaints. OnInput turns touches into notices for the callback and
 * shares m_uHoldActive with SetState, so that whichever ends a hold first is the one that reports
 * it.
 */
#include "controls/flagbtn.h"

#include "images.h"
#include "msgcodes.h"
#include "winman/simplecontrols.h"

namespace {

constexpr int32_t kMargin = 10;
constexpr int32_t kGrow = 3;

// Sets the whole view to transparent, which gives the blends that follow an empty ground.
void Clear(gfxdc& dc) {
  dc.SetFillColorMode(0, GFXMOV);
  rect all = dc.GetView();
  dc.FillRect(all);
}

// The whole of src drawn at x, y of dst with op.
void Stamp(gfxdc& dst, uint32_t op, const gfxdc& src, int32_t x, int32_t y, uint8_t alpha) {
  rect s = src.GetView();
  rect d{x, y, s.w, s.h};
  dst.Blit(op, &src, s, d, alpha);
}

}  // namespace

flagbtn::flagbtn(control* parent, uint32_t holdMode, uint32_t id, callback fn)
    : control(parent, 1),
      m_uHoldActive(0),
      m_pImage(nullptr),
      m_uImageSet(0),
      m_uImageId(0),
      m_apSprites{},
      m_pCallback(fn ? fn : DefaultNotify),
      m_iCentreX(0),
      m_iCentreY(0),
      m_uState(STATE_HIDDEN),
      m_uId(id),
      m_uHoldMode(holdMode),
      m_uBuilds(0) {
  for (int32_t i = 0; i < 2; ++i) {
    m_apSprites[i] = new controlsprite(this);
    m_apSprites[i]->SetZ(-1 - i);
    m_apSprites[i]->SetVisible(0);
  }
}

flagbtn::~flagbtn() {
  // The sprites show the surfaces that go with this object.
  for (controlsprite* s : m_apSprites) s->DeleteThis();
}

void flagbtn::SetImage(uint32_t set, uint32_t id) {
  m_uImageSet = set;
  m_uImageId = id;
  Update(UPDATE_IMAGE);
}

void flagbtn::SetCentre(int32_t x, int32_t y) {
  m_iCentreX = x;
  m_iCentreY = y;
  Update(UPDATE_POSITION);
}

void flagbtn::SetState(uint32_t state) {
  if (state == m_uState) return;
  // The notice goes out before m_uState changes, so a callback that asks for the state still gets
  // the old one.
  if (m_uHoldActive && (state == STATE_DIMMED || state == STATE_HIDDEN)) {
    m_uHoldActive = 0;
    Notify(MSG_HOLD_END);
  }
  m_apSprites[0]->SetVisible(state == STATE_SELECTED);
  m_apSprites[1]->SetVisible(state == STATE_NORMAL);
  Invalidate();
  m_uState = state;
}

void flagbtn::BuildDecorations() {
  const gfxdc& image = *m_pImage;
  const int32_t w = image.GetWidth(), h = image.GetHeight();
  ++m_uBuilds;
  if (w <= 0 || h <= 0) {
    m_apSprites[0]->SetImage(nullptr);
    m_apSprites[1]->SetImage(nullptr);
    return;
  }
  // A 40 x 20 image gives a 46 x 26 surface; the offsets run from 0 to 6, which makes 45 stamps.
  const int32_t side = 2 * kGrow;
  gfxdc scratch;
  scratch.Create(w + side, h + side);
  Clear(scratch);
  // 7 x 7 offsets less the four corners: the silhouette grown by 3 pixels.
  for (int32_t dy = 0; dy <= side; ++dy)
    for (int32_t dx = 0; dx <= side; ++dx) {
      if ((dx == 0 || dx == side) && (dy == 0 || dy == side)) continue;
      Stamp(scratch, GFXBLEND, image, dx, dy, 255);
    }
  // The colour of the grown silhouette is replaced while its alpha, and so its shape, stays.
  scratch.SetFillColorMode(GLOW_COLOUR, GFXKEEPA);
  rect all = scratch.GetView();
  scratch.FillRect(all);
  m_Glow.Create(w + side, h + side);
  Clear(m_Glow);
  Stamp(m_Glow, GFXBLEND, scratch, 0, 0, 255);
  m_apSprites[0]->SetImage(&m_Glow);
  m_apSprites[0]->Invalidate();

  scratch.Create(w, h);
  Stamp(scratch, GFXMOV, image, 0, 0, 255);
  scratch.SetFillColorMode(0xFF000000, GFXKEEPA);
  all = scratch.GetView();
  scratch.FillRect(all);
  m_Shadow.Create(w, h);
  Clear(m_Shadow);
  Stamp(m_Shadow, GFXBLEND, scratch, 0, 0, SHADOW_ALPHA);
  m_apSprites[1]->SetImage(&m_Shadow);
  m_apSprites[1]->Invalidate();
}

void flagbtn::Update(uint32_t flags) {
  if (flags & UPDATE_IMAGE) {
    m_pImage = &images::GetImage(m_uImageSet, m_uImageId);
    Invalidate();
    BuildDecorations();
  }
  // A centre set before the first image is only stored; the first SetImage lays the button out
  // with it.
  if (!m_pImage) return;
  const int32_t w = m_pImage->GetWidth(), h = m_pImage->GetHeight();
  // A 40 x 20 image centred on (100, 50) gives the rect (70, 30, 60, 40).
  SetRect(rect{m_iCentreX - w / 2 - kMargin, m_iCentreY - h / 2 - kMargin, w + 2 * kMargin, h + 2 * kMargin});
  // Sprite rects are relative to the button: the glow starts 3 px before the image's own 10, 10,
  // which matches the growth on each side.
  m_apSprites[0]->SetRect(rect{kMargin - kGrow, kMargin - kGrow, w + 2 * kGrow, h + 2 * kGrow});
  m_apSprites[1]->SetRect(rect{kMargin - 2, kMargin + 2, w, h});
}

uint32_t flagbtn::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_IMAGES_RELOADED) return 0;
  // The message carries a mask of image sets, so one reload can cover several.
  if (a & m_uImageSet) Update(UPDATE_IMAGE);
  return 1;
}

void flagbtn::Draw(gfxdc& dc, const rect&, controlrenderer*) {
  if (m_uState == STATE_HIDDEN || !m_pImage) return;
  Stamp(dc, GFXOPAQUE, *m_pImage, kMargin, kMargin, m_uState == STATE_DIMMED ? 128 : 255);
}

uint32_t flagbtn::OnInput(inputevent& ev) {
  if (m_uState == STATE_HIDDEN) return 0;
  switch (ev.m_uType) {
    case inputevent::PRESS:
      ev.m_uWanted = m_uHoldMode == 1 ? inputevent::WANT_DRAG : inputevent::WANT_TAP | inputevent::WANT_DRAG;
      return 1;
    case inputevent::DRAGMOVE: {
      int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
      // m_rRect is relative to the parent, so the touch point is brought into the parent's
      // coordinates before the test.
      ScreenToLocal(m_pParent, &x, &y);
      return rect::Contains(m_rRect, x, y) ? 1 : 0;
    }
    case inputevent::RELEASE:
      // Only a hold that is still active ends here: SetState may have ended it.
      if ((ev.m_uWanted & inputevent::WANT_DRAG) && m_uHoldMode != 0 && m_uHoldActive) {
        m_uHoldActive = 0;
        Notify(MSG_HOLD_END);
      }
      return 1;
    case inputevent::TAP: Notify(MSG_CLICK); return 0;
    case inputevent::DRAGSTART:
      // Modes 1 and 2 report the hold first and then a click; mode 0 reports the click alone and
      // leaves nothing for the release to end.
      if (m_uHoldMode != 0) {
        m_uHoldActive = 1;
        Notify(MSG_HOLD);
      }
      Notify(MSG_CLICK);
      return 1;
    default: return 1;
  }
}

void flagbtn::DefaultNotify(control* c, int32_t code, uint32_t id) {
  control::SendMessage(c, MSGMODE_BUBBLE, c, code, id, 0);
}
