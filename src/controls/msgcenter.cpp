/*
 * Turns three fault conditions into warning icons. OnFrame samples them into a bit mask and does
 * nothing more while the mask equals the stored one; a change is logged, stored and handed to
 * Layout, which shows, hides and places the icons. Bit i of the mask and entry i of the icon array
 * belong together, so the condition bits and the image table must keep the same order.
 */
#include "controls/msgcenter.h"

#include <syslog.h>

#include <new>

#include "controls/scaleimg.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "linux/assertion.h"
#include "linux/linuxtouch.h"
#include "so.h"

namespace {

constexpr const char* kSource = "controls/msgcenter";
constexpr uint32_t kIcons[msgcenter::ICON_COUNT] = {IMG_MENU_NOTOUCH, IMG_MENU_NOVALVE, IMG_MENU_LOWCO2,
                                                    IMG_MENU_NOPAYMENT};
// Row and column exchanged.
constexpr uint32_t kTransposed[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};

const char* OnOff(bool on) { return on ? "ON" : "off"; }

}  // namespace

msgcenter::msgcenter(control* parent, uint32_t uAnchor, uint8_t vertical, uint32_t uPerLine)
    : control(parent, 0),
      m_uVertical(vertical ? 1 : 0),
      m_uPerLine(uPerLine),
      m_uState(0),
      m_uAnchor(uAnchor),
      m_vppIcons(nullptr),
      m_uCount(0),
      m_uCapacity(0) {
  UI_ASSERT(uAnchor<=8, kSource);
  UI_ASSERT(uPerLine>0, kSource);
  for (uint32_t id : kIcons) {
    scaleimg* icon = new (std::nothrow) scaleimg(this, 1);
    UI_ASSERT(icon, kSource);
    icon->SetImage(IMGCAT_BUILTIN, id);
    icon->Place(m_uAnchor, 0, 0, 1.0f);
    icon->SetVisible(0);
    Append(icon);
  }
}

msgcenter::~msgcenter() {
  for (uint32_t i = 0; i < m_uCount; ++i) m_vppIcons[i]->DeleteThis();
  delete[] m_vppIcons;
}

// The array owns its icons: growing it copies only the pointers, and the destructor deletes the
// icons before the array.
void msgcenter::Append(scaleimg* icon) {
  if (m_uCount == m_uCapacity) {
    const uint32_t capacity = m_uCapacity ? m_uCapacity * 2 : 10;
    scaleimg** vppArray = new (std::nothrow) scaleimg*[capacity];
    UI_ASSERT(vppArray, kSource);
    for (uint32_t i = 0; i < m_uCount; ++i) vppArray[i] = m_vppIcons[i];
    delete[] m_vppIcons;
    m_vppIcons = vppArray;
    m_uCapacity = capacity;
  }
  m_vppIcons[m_uCount++] = icon;
}

uint32_t msgcenter::Sample() {
  uint32_t state = 0;
  if (!linuxtouch::GetSource(0)->IsOpen()) state |= COND_TOUCH;
  if (ctl::GetStatus() != 0) state |= COND_DISPCTL;
  if (so::IsCo2SoldOut()) state |= COND_CO2;
  return state;
}

void msgcenter::OnFrame() {
  const uint32_t state = Sample();
  if (state == m_uState) return;
  // The XOR leaves just the bits that flipped, so a fault is logged when it appears and when it
  // goes, not on each frame.
  const uint32_t changed = state ^ m_uState;
  if (changed & COND_TOUCH) syslog(LOG_INFO, "msgcenter: Touch Error %s\n", OnOff(state & COND_TOUCH));
  if (changed & COND_DISPCTL) syslog(LOG_INFO, "msgcenter: dispctl Error %s\n", OnOff(state & COND_DISPCTL));
  m_uState = state;
  Layout(state);
}

void msgcenter::Layout(uint32_t state) {
  int32_t n = 0;
  for (uint32_t i = 0; i < ICON_COUNT; ++i) n += (state >> i) & 1;
  if (n == 0) {
    for (uint32_t i = 0; i < m_uCount; ++i) m_vppIcons[i]->SetVisible(0);
    return;
  }
  const int32_t per = static_cast<int32_t>(m_uPerLine);
  const int32_t full = n / per, rem = n % per;
  // Vertical lines run along x, so exchanging the anchor's row and column lets the same tests
  // serve both ways: anchor 7 becomes 5, which is centred along x and advances upward.
  const uint32_t a = m_uVertical ? kTransposed[m_uAnchor] : m_uAnchor;
  const int32_t along = a >= 6 ? -1 : 1, across = a % 3 == 2 ? -1 : 1;
  const bool middle = a >= 3 && a <= 5;
  // Half steps centre the lines. With anchor 3, 8 per line and 3 icons, start is -7 and shift 5,
  // so the first icon lies at -266 + 190 = -76 and the others at 0 and 76.
  const int32_t start = middle ? 1 - per : 0, shift = middle ? per - rem : 0;
  const int32_t stepAlong = m_uVertical ? STEP_SHORT : STEP_LONG, stepAcross = m_uVertical ? STEP_LONG : STEP_SHORT;
  int32_t k = 0;
  for (uint32_t i = 0; i < ICON_COUNT; ++i) {
    scaleimg* icon = m_vppIcons[i];
    if (!((state >> i) & 1)) {
      icon->SetVisible(0);
      continue;
    }
    const int32_t line = k / per, pos = k % per;
    int32_t p = (start * stepAlong) / 2 + pos * along * stepAlong;
    // Only a partly filled last line is shifted; when rem is 0 no line number reaches full.
    if (line >= full) p += (shift * stepAlong) / 2;
    const int32_t q = line * across * stepAcross;
    icon->SetVisible(1);
    if (m_uVertical)
      icon->Place(m_uAnchor, p, q, 1.0f);
    else
      icon->Place(m_uAnchor, q, p, 1.0f);
    ++k;
  }
}
