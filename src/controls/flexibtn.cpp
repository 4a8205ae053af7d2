/*
 * Runs a button as a group of child images arranged by a table of states. SetState does the main
 * work: it picks the state's record, puts the right variant on the main child, then shows and
 * places each child. The other setters store their values and touch only the children concerned,
 * and while the button is hidden they mostly just store. The grey and tinted canvases are built
 * from variant 0 on demand, guarded by valid flags that a new source image or tint clears. Notices
 * from the children return through OnMessage, which filters them by state before passing them on.
 */
#include "controls/flexibtn.h"

#include <syslog.h>

#include <cstring>
#include <initializer_list>
#include <new>

#include "controls/scaleimg.h"
#include "controls/scalebtn.h"
#include "images.h"
#include "linux/assertion.h"
#include "msgcodes.h"

namespace {

constexpr const char* kSource = "controls/flexibtn";
constexpr uint32_t kCentre = 4, kTopRight = 2;

bool IsInactive(int32_t state) { return state == 1 || state >= 4; }

// The size alone is not enough: a canvas without a buffer must still be allocated.
bool SameSize(const gfxdc& canvas, const rect& view) {
  return canvas.GetWidth() == view.w && canvas.GetHeight() == view.h && canvas.GetPixels();
}

// The canvas made the image's size; false when that cannot be allocated.
bool Fit(gfxdc* canvas, const rect& view) {
  // An empty image counts as success with an empty canvas, so callers test for pixels before they
  // write.
  if (view.w <= 0 || view.h <= 0) {
    canvas->ReleaseBuffer();
    return true;
  }
  if (SameSize(*canvas, view)) return true;
  if (canvas->TryCreate(view.w, view.h)) return true;
  syslog(LOG_ERR, "E: flexibtn: no memory for a %dx%d canvas\n", view.w, view.h);
  return false;
}

// (A, R, G, B) to (A, g, g, g), g = ((77 R + 150 G + 29 B) >> 9) + (A >> 2),
// on a vector of words V whose 16-bit view is H. The weighted sum stays below
// 65536, so the products are taken in 16-bit lanes: blue and red of a word in
// its two halves, green in the low half.
template <class V, class H>
__attribute__((always_inline)) inline void GreyV(V& p) {
  // Adding a scalar to a zero vector spreads it over all words. In each word the low half then
  // holds 29 for blue and the high half 77 for red.
  const H blueRed = reinterpret_cast<H>(V{} + (29u | 77u << 16)), green = reinterpret_cast<H>(V{} + 150u);
  const V br = reinterpret_cast<V>(reinterpret_cast<H>(p & 0x00FF00FFu) * blueRed);
  const V g = reinterpret_cast<V>(reinterpret_cast<H>((p >> 8) & 0xFFu) * green);
  // The sum is at most 256 * 255 = 65280, which shifts down to 127, and p >> 26 is the alpha's
  // quarter, at most 63. So v never exceeds 190 and the copies packed below cannot spill into a
  // neighbouring byte.
  const V v = (((br & 0xFFFFu) + (br >> 16) + g) >> 9) + (p >> 26);
  p = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

// Must agree with GreyV to the bit, since it finishes the rows that GreyV begins. Opaque red
// 0xFFFF0000 gives 19635 >> 9 = 38, plus 63 is 101, so the result is 0xFF656565.
inline uint32_t Grey1(uint32_t p) {
  const uint32_t a = p >> 24, r = (p >> 16) & 0xFFu, g = (p >> 8) & 0xFFu, b = p & 0xFFu;
  const uint32_t v = ((77u * r + 150u * g + 29u * b) >> 9) + (a >> 2);
  return (a << 24) | (v * 0x010101u);
}

// n pixels in steps of the vector V (the compiler splits it into what the
// target has), the rest one by one.
template <class V, class H>
__attribute__((always_inline)) inline void GreyPixels(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) {
  constexpr int32_t kStep = sizeof(V) / sizeof(uint32_t);
  int32_t x = 0;
  // With a step of 8, a row of 21 pixels takes 16 here and leaves 5 for the loop below.
  for (; x + kStep <= n; x += kStep) {
    V p;
    // Copied through memcpy because a row need not start at an address aligned for the vector.
    memcpy(&p, s + x, sizeof p);
    GreyV<V, H>(p);
    memcpy(d + x, &p, sizeof p);
  }
  for (; x < n; ++x) d[x] = Grey1(s[x]);
}

typedef uint32_t u32x8 __attribute__((vector_size(32)));
typedef uint16_t u16x16 __attribute__((vector_size(32)));

#if defined(__x86_64__)
typedef uint32_t u32x16 __attribute__((vector_size(64)));
typedef uint16_t u16x32 __attribute__((vector_size(64)));

// Built with AVX-512BW instructions, so it may run only after GreyRow has found them on this
// processor.
__attribute__((target("avx512bw"))) void GreyRowAvx512(uint32_t* __restrict d, const uint32_t* __restrict s,
                                                       int32_t n) {
  GreyPixels<u32x16, u16x32>(d, s, n);
}

// Eight pixels a step: two SSE2 registers, or one AVX2 register.
__attribute__((target_clones("avx2", "default"))) void GreyRowAvx2(uint32_t* __restrict d,
                                                                   const uint32_t* __restrict s, int32_t n) {
  GreyPixels<u32x8, u16x16>(d, s, n);
}

void GreyRow(uint32_t* d, const uint32_t* s, int32_t n) {
  // The processor is asked once, on the first call; later rows only read the result.
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") != 0;
  }();
  if (avx512)
    GreyRowAvx512(d, s, n);
  else
    GreyRowAvx2(d, s, n);
}
#else
// Eight pixels a step: two NEON registers.
void GreyRow(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) { GreyPixels<u32x8, u16x16>(d, s, n); }
#endif

}  // namespace

flexidesc::flexidesc()
    : m_uTouchSet(0), m_uTouchId(0), m_uOverlaySet(0), m_uOverlayId(0), m_auLayerSet{}, m_auLayerId{} {
  static constexpr uint32_t kVariants[FLEXISTATE_COUNT] = {0, 0, 1, 0, 2, 2, 2};
  static constexpr int32_t kZ[FLEXILOC_COUNT] = {0, 0, 10, -1, -2, -3};
  for (uint32_t s = 0; s < FLEXISTATE_COUNT; ++s) {
    flexistaterec& st = m_aState[s];
    st.m_uVariant = kVariants[s];
    const bool faded = s == 1 || s == 5, layersFaded = faded || s == 6;
    for (uint32_t k = 0; k < FLEXILOC_COUNT; ++k) {
      flexichild& c = st.m_aChild[k];
      c.m_iX = c.m_iY = 0;
      c.m_iZ = kZ[k];
      c.m_fScale = 1.0f;
      c.m_uHidden = 0;
      c.m_uAnchor = k == FLEXILOCOVERLAY ? kTopRight : kCentre;
      c.m_uAlpha = 255;
      if ((k == FLEXILOCMAIN && faded) || (k >= 3 && layersFaded)) c.m_uAlpha = 128;
    }
  }
}

// Built on first use and kept until the program ends, so m_pDesc can point to it without owning
// it. It also stands in for a null description, which keeps m_pDesc from ever being null.
const flexidesc& flexidesc::Default() {
  static const flexidesc vDefault;
  return vDefault;
}

flexibtn::flexibtn(control* parent, uint32_t holdMode, uint32_t id)
    : control(parent, 0),
      m_uHoldActive(0),
      m_uOverlayShown(0),
      m_uGreyValid(0),
      m_uTintValid(0),
      m_uHoldMode(holdMode),
      m_auVarSet{},
      m_auVarId{},
      m_uTintColor(0xFFFFFFFFu),
      m_uTintMode(GFXMULTIPLY),
      m_vpCtls{},
      m_iX(0),
      m_iY(0),
      m_iZ(0),
      m_fScale(1.0f),
      m_uAlpha(255),
      m_uAnchor(kCentre),
      m_pDesc(&flexidesc::Default()),
      m_iState(FLEXISTATE_HIDDEN),
      m_uId(id) {
  // Until a touch image is set, the main child takes the touches itself and is therefore a
  // scalebtn; HOLD_NONE gives it a plain image.
  if (holdMode <= scalebtn::HOLD_TAPHOLD)
    m_vpCtls[FLEXILOCMAIN] = new (std::nothrow) scalebtn(this, holdMode, 1, 1);
  else
    m_vpCtls[FLEXILOCMAIN] = new (std::nothrow) scaleimg(this, 1);
  UI_ASSERT(m_vpCtls[FLEXILOCMAIN], kSource);
  for (uint32_t i = FLEXILOCOVERLAY; i < FLEXILOC_COUNT; ++i) {
    m_vpCtls[i] = new (std::nothrow) scaleimg(this, 1);
    UI_ASSERT(m_vpCtls[i], kSource);
  }
  // The stored values are the defaults, so this only places the button.
  Place(0, 0, 0, 1.0f, 255, kCentre);
  // The state is still hidden, so this ends by hiding the children just created.
  SetDesc(nullptr);
}

flexibtn::~flexibtn() {
  for (scaleimg*& c : m_vpCtls) {
    if (c) c->DeleteThis();
    c = nullptr;
  }
}

void flexibtn::SetDesc(const flexidesc* desc) {
  const flexidesc* next = desc ? desc : &flexidesc::Default();
  // With HOLD_NONE no touch child is ever made, and a touch image in the description has no
  // effect.
  if (m_uHoldMode <= scalebtn::HOLD_TAPHOLD) {
    // Reads the old description, which must therefore still be alive when a new one is set.
    const bool hadTouch = m_pDesc->m_uTouchSet != 0, hasTouch = next->m_uTouchSet != 0;
    if (hadTouch != hasTouch) {
      // The child that holds the finger goes: its release would never come.
      if (m_uHoldActive) {
        m_uHoldActive = 0;
        Notify(MSG_HOLD_END);
      }
      // Both are replaced together, because the touch handling moves from one to the other.
      // Without a touch image the touch slot stays null, which is why loops over the children test
      // for it.
      for (uint32_t i : {FLEXILOCMAIN, FLEXILOCTOUCH}) {
        if (m_vpCtls[i]) m_vpCtls[i]->DeleteThis();
        m_vpCtls[i] = nullptr;
      }
      if (hasTouch) {
        m_vpCtls[FLEXILOCMAIN] = new (std::nothrow) scaleimg(this, 1);
        UI_ASSERT(m_vpCtls[FLEXILOCMAIN], kSource);
        // Undrawn: its image is only the press mask.
        m_vpCtls[FLEXILOCTOUCH] = new (std::nothrow) scalebtn(this, m_uHoldMode, 1, 0);
        UI_ASSERT(m_vpCtls[FLEXILOCTOUCH], kSource);
      } else {
        m_vpCtls[FLEXILOCMAIN] = new (std::nothrow) scalebtn(this, m_uHoldMode, 1, 1);
        UI_ASSERT(m_vpCtls[FLEXILOCMAIN], kSource);
      }
    }
  }
  if (next->m_uTouchSet && m_vpCtls[FLEXILOCTOUCH])
    m_vpCtls[FLEXILOCTOUCH]->SetImage(next->m_uTouchSet, next->m_uTouchId);
  if (next->m_uOverlaySet) m_vpCtls[FLEXILOCOVERLAY]->SetImage(next->m_uOverlaySet, next->m_uOverlayId);
  for (uint32_t i = 0; i < FLEXILAYER_COUNT; ++i) m_vpCtls[3 + i]->SetImage(next->m_auLayerSet[i], next->m_auLayerId[i]);
  m_pDesc = next;
  // Forced, because the state number is the same while the record and perhaps the children behind
  // it are new.
  SetState(m_iState, 1);
}

void flexibtn::PlaceChild(uint32_t k, const flexichild& e) {
  scaleimg* c = m_vpCtls[k];
  const uint32_t anchor = k == FLEXILOCMAIN ? m_uAnchor : e.m_uAnchor;
  // Offsets grow with the button's scale and are rounded: 10 at scale 1.25 is 12.5, which becomes
  // 13.
  const int32_t x = static_cast<int32_t>(m_fScale * static_cast<float>(e.m_iX) + 0.5f);
  const int32_t y = static_cast<int32_t>(m_fScale * static_cast<float>(e.m_iY) + 0.5f);
  c->Place(anchor, x, y, m_fScale * e.m_fScale);
  c->SetZ(e.m_iZ);
  SetChildAlpha(k, e);
}

void flexibtn::SetChildAlpha(uint32_t k, const flexichild& e) {
  // The two alphas multiply: 128 under a button alpha of 128 gives 16384 / 255 = 64. With both at
  // 255 the result is 255, so the cast loses nothing.
  m_vpCtls[k]->SetAlpha(static_cast<uint8_t>(e.m_uAlpha * m_uAlpha / 255u));
}

void flexibtn::RefreshGrey() {
  // A failed build leaves the flag clear, so the next request tries again.
  if (!m_uGreyValid) m_uGreyValid = BuildGrey(&m_dcGrey, images::GetImage(m_auVarSet[0], m_auVarId[0])) ? 1 : 0;
}

void flexibtn::RefreshTint() {
  if (!m_uTintValid)
    m_uTintValid =
        BuildTint(&m_dcTint, images::GetImage(m_auVarSet[0], m_auVarId[0]), m_uTintColor, m_uTintMode) ? 1 : 0;
}

void flexibtn::ShowVariant(uint32_t variant) {
  scaleimg* main = m_vpCtls[FLEXILOCMAIN];
  if (variant == flexistate::GRAY) {
    // The canvas is brought up to date before the main child receives it.
    RefreshGrey();
    main->SetCanvas(&m_dcGrey);
  } else if (variant == flexistate::TINT) {
    RefreshTint();
    main->SetCanvas(&m_dcTint);
  } else {
    main->SetImage(m_auVarSet[variant], m_auVarId[variant]);
  }
}

void flexibtn::Notify(int32_t code) {
  // Starts at the parent: sent to the button itself, the notice would come back into OnMessage and
  // be notified again.
  if (m_pParent) SendMessage(m_pParent, MSGMODE_BUBBLE, this, code, m_uId, 0);
}

void flexibtn::SetState(int32_t state, uint8_t force) {
  UI_ASSERT(state>=0&&state<=FLEXISTATE_HIDDEN, kSource);
  if (!force && state == m_iState) return;
  if (m_uHoldActive && IsInactive(state)) {
    // Cleared before the notice, so that an end the child sends later is dropped in OnMessage.
    m_uHoldActive = 0;
    Notify(MSG_HOLD_END);
  }
  // Hidden has no record in the description, whose states end at 6, so this path must return
  // before Current() is used.
  if (state == FLEXISTATE_HIDDEN) {
    for (scaleimg* c : m_vpCtls)
      if (c) c->SetVisible(0);
    Invalidate();
    m_iState = state;
    return;
  }
  // Current() indexes by m_iState, so the new state has to be stored first.
  m_iState = state;
  const flexistaterec& st = Current();
  const uint32_t variant = st.m_uVariant;
  UI_ASSERT(variant<=flexistate::TINT, kSource);
  ShowVariant(variant);
  // Grey and tint depend on variant 0, so its set decides whether there is anything to show. A set
  // of 0 means no image.
  const bool present = m_auVarSet[variant >= flexistate::GRAY ? 0 : variant] != 0;
  const flexichild* e = st.m_aChild;
  for (uint32_t k = 0; k < FLEXILOC_COUNT; ++k) {
    scaleimg* c = m_vpCtls[k];
    if (!c) continue;
    bool shown;
    bool place = true;
    if (k == FLEXILOCMAIN) {
      shown = !e[0].m_uHidden && present;
      place = shown;
    } else if (k == FLEXILOCTOUCH) {
      // Follows the main image's hidden flag but not its presence, so the button can be touched
      // even where the main image is missing.
      shown = !e[0].m_uHidden;
      place = shown;
    } else if (k == FLEXILOCOVERLAY) {
      // The overlay is placed even while it is not shown, because SetOverlayShown later changes
      // only its visibility.
      shown = !e[k].m_uHidden && m_uOverlayShown && m_pDesc->m_uOverlaySet != 0;
    } else {
      shown = !e[k].m_uHidden && m_pDesc->m_auLayerSet[k - 3] != 0;
      place = shown;
    }
    c->SetVisible(shown ? 1 : 0);
    if (place) PlaceChild(k, e[k]);
  }
  Invalidate();
}

void flexibtn::Place(int32_t x, int32_t y, int32_t z, float scale, uint8_t alpha, uint32_t anchor) {
  control::Move(x, y);
  control::SetZ(z);
  // Compared before the stored values are overwritten below.
  const bool scaleChanged = scale != m_fScale, alphaChanged = alpha != m_uAlpha, anchorChanged = anchor != m_uAnchor;
  m_iX = x;
  m_iY = y;
  m_iZ = z;
  m_fScale = scale;
  m_uAlpha = alpha;
  m_uAnchor = anchor;
  // While hidden the values are only stored; the next layout state places its children with them.
  if (m_iState >= FLEXISTATE_HIDDEN) return;
  const flexichild* e = Current().m_aChild;
  // PlaceChild also applies the alpha and the anchor, so a changed scale covers all three. A
  // changed position needs no work here, as the children are relative to the button.
  if (scaleChanged) {
    for (uint32_t k = 0; k < FLEXILOC_COUNT; ++k)
      if (m_vpCtls[k]) PlaceChild(k, e[k]);
    return;
  }
  if (alphaChanged)
    for (uint32_t k = 0; k < FLEXILOC_COUNT; ++k)
      if (m_vpCtls[k]) SetChildAlpha(k, e[k]);
  if (anchorChanged) PlaceChild(FLEXILOCMAIN, e[FLEXILOCMAIN]);
}

void flexibtn::SetImage(uint32_t iVer, uint32_t set, uint32_t id) {
  UI_ASSERT(iVer<flexistate::GRAY, kSource);
  if (m_auVarSet[iVer] == set && m_auVarId[iVer] == id) return;
  const uint32_t oldSet = m_auVarSet[iVer];
  m_auVarSet[iVer] = set;
  m_auVarId[iVer] = id;
  // Both canvases derive from variant 0; the other variants leave them valid.
  if (iVer == 0) m_uGreyValid = m_uTintValid = 0;
  if (m_iState >= FLEXISTATE_HIDDEN) return;
  const flexistaterec& st = Current();
  // A grey or tinted state counts as showing variant 0.
  const uint32_t shownFrom = st.m_uVariant >= flexistate::GRAY ? 0 : st.m_uVariant;
  // Only the variant the state shows changes the main image.
  if (shownFrom != iVer) return;
  ShowVariant(st.m_uVariant);
  if (st.m_aChild[FLEXILOCMAIN].m_uHidden) return;
  if (oldSet && !set) {
    m_vpCtls[FLEXILOCMAIN]->SetVisible(0);
  } else if (!oldSet && set) {
    m_vpCtls[FLEXILOCMAIN]->SetVisible(1);
    // SetState skips placing a main child without an image, so its position may be out of date
    // until now.
    PlaceChild(FLEXILOCMAIN, st.m_aChild[FLEXILOCMAIN]);
  }
}

void flexibtn::SetTint(uint32_t argb, uint8_t keepAlpha) {
  const uint32_t mode = keepAlpha ? GFXKEEPA : GFXMULTIPLY;
  if (argb == m_uTintColor && mode == m_uTintMode) return;
  m_uTintColor = argb;
  m_uTintMode = mode;
  m_uTintValid = 0;
  // In any other state the canvas stays out of date until a tinted state or UpdateTint asks for
  // it.
  if (m_iState < FLEXISTATE_HIDDEN && Current().m_uVariant == flexistate::TINT) ShowVariant(flexistate::TINT);
}

void flexibtn::SetOverlayShown(uint8_t shown) {
  shown = shown ? 1 : 0;
  if (shown == m_uOverlayShown) return;
  m_uOverlayShown = shown;
  scaleimg* overlay = m_vpCtls[FLEXILOCOVERLAY];
  if (!overlay) return;
  // The same conditions as in SetState, and the two must stay in step. The state is tested before
  // Current(), which has no record for hidden.
  overlay->SetVisible(shown && m_pDesc->m_uOverlaySet != 0 && m_iState < FLEXISTATE_HIDDEN &&
                              !Current().m_aChild[FLEXILOCOVERLAY].m_uHidden
                          ? 1
                          : 0);
}

void flexibtn::UpdateTint() { RefreshTint(); }

uint32_t flexibtn::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  switch (code) {
    case MSG_IMAGES_RELOADED:
      if (a & m_auVarSet[0]) {
        m_uGreyValid = m_uTintValid = 0;
        // A canvas on show is rebuilt at once; otherwise the cleared flags leave it to the next
        // use.
        if (m_iState < FLEXISTATE_HIDDEN && Current().m_uVariant >= flexistate::GRAY) ShowVariant(Current().m_uVariant);
      }
      return 1;
    case MSG_CLICK:
    case MSG_HOLD:
    case MSG_HOLD_END:
      // Returning 1 marks the notice as handled, so it goes no further.
      if (IsInactive(m_iState)) return 1;
      if (code == MSG_HOLD) {
        m_uHoldActive = 1;
      } else if (code == MSG_HOLD_END) {
        // The hold may have been ended already by a state change.
        if (!m_uHoldActive) return 1;
        m_uHoldActive = 0;
      }
      Notify(code);
      return 1;
    default:
      return 0;
  }
}

bool flexibtn::BuildGrey(gfxdc* canvas, const gfxdc& image) {
  const rect view = image.GetView();
  if (!Fit(canvas, view)) return false;
  if (!canvas->GetPixels()) return true;
  const ptrdiff_t srcStride = image.GetStride(), dstStride = canvas->GetStride();
  // The view may lie inside a larger surface, and strides count pixels. A view at (8, 2) with a
  // stride of 64 starts at pixel 136, while the canvas starts at 0.
  const uint32_t* src = image.GetPixels() + view.y * srcStride + view.x;
  uint32_t* dst = canvas->GetPixels();
  for (int32_t y = 0; y < view.h; ++y) GreyRow(dst + y * dstStride, src + y * srcStride, view.w);
  return true;
}

bool flexibtn::BuildTint(gfxdc* canvas, const gfxdc& image, uint32_t argb, uint32_t mode) {
  const rect& view = image.GetView();
  if (!Fit(canvas, view)) return false;
  if (!canvas->GetPixels()) return true;
  rect src = view;
  rect dst{0, 0, view.w, view.h};
  // The plain copy comes first, because the fill below combines the tint with the pixels already
  // there.
  canvas->Blit(GFXMOV, &image, src, dst, 255);
  canvas->SetFillColorMode(argb, mode);
  rect all{0, 0, view.w, view.h};
  canvas->FillRect(all);
  return true;
}
