/*
 * Divides a circle into sectors and shows the picture of the current one. SetDivisionAngle keeps
 * the active records first and sorted by end angle, and DivisionAt relies on that order to find a
 * sector by the first match. Since sorting moves records, they are looked up by number and not by
 * index. A press notes the current division, moves outside the inner circle change it, and the
 * release reports the difference or, for a touch that stayed inside, steps to the next division.
 */
#include "controls/knob.h"

#include <cmath>

#include "linux/assertion.h"
#include "msgcodes.h"

namespace {

constexpr const char* kFile = "controls/knob";
constexpr float kTurn = 6.283185f;

}  // namespace

knob::knob(control* parent, uint32_t id, uint32_t divisions)
    : control(parent, 1),
      m_Picture(this, 1),
      m_fScale(1.0f),
      m_uInner(0),
      m_uOuter(100),
      m_uDivCnt(divisions),
      m_uCurrent(0),
      m_uId(id),
      m_uAtPress(0),
      m_uPressedInside(0) {
  m_avpDivs.resize(divisions);
  if (m_avpDivs.size() != divisions) assertion::Fail("m_avpDivs", kFile, __LINE__);
  for (uint32_t i = 0; i < divisions; ++i) m_avpDivs[i] = {i, 0, 0, 0.0f, uint8_t(i == 0), 0};
}

knob::~knob() = default;

knobdivision& knob::Record(uint32_t division) {
  for (knobdivision& d : m_avpDivs)
    if (d.uDivision == division) return d;
  assertion::Fail("uDivision<m_uDivCnt", kFile, __LINE__);
}

void knob::Centre(int32_t* x, int32_t* y) const {
  const rect& r = GetRect();
  *x = r.x + r.w / 2;
  *y = r.y + r.h / 2;
}

void knob::SetRect(const rect& r) {
  control::SetRect(r);
  m_Picture.Place(4, r.w / 2, r.h / 2, m_fScale);
}

void knob::Move(int32_t x, int32_t y) {
  // Takes the centre, not the corner. The odd size lets Centre return the same point: radius 50 at
  // (200, 100) gives (150, 50, 101, 101), and 150 + 101 / 2 is 200. SetScale and SetRadii rely on
  // this to resize in place.
  const int32_t r = static_cast<int32_t>(std::ceil(static_cast<float>(m_uOuter) * m_fScale));
  SetRect({x - r, y - r, 2 * r + 1, 2 * r + 1});
}

void knob::SetScale(float scale) {
  // Written as a negation so that NaN fails too.
  if (!(scale > 0.0f)) assertion::Fail("fScale>0.0f", kFile, __LINE__);
  m_fScale = scale;
  int32_t x, y;
  Centre(&x, &y);
  Move(x, y);
}

void knob::Show(uint32_t division) {
  const knobdivision& d = Record(division);
  m_Picture.SetImage(d.uImageSet, d.uImageId);
}

void knob::SetDivisionImage(uint32_t division, uint32_t set, uint32_t id) {
  if (!(division < m_uDivCnt)) assertion::Fail("uDivision<m_uDivCnt", kFile, __LINE__);
  knobdivision& d = Record(division);
  d.uImageSet = set;
  d.uImageId = id;
  if (division == m_uCurrent) m_Picture.SetImage(set, id);
}

void knob::SetDivisionAngle(uint32_t division, uint8_t skip, float angle) {
  if (!(division < m_uDivCnt)) assertion::Fail("uDivision<m_uDivCnt", kFile, __LINE__);
  // Brought into one turn from 0, the range OnInput uses: -1 becomes about 5.283, and a full turn
  // becomes 0.
  const float a = angle - std::floor(angle / kTurn) * kTurn;
  size_t at = 0;
  while (m_avpDivs[at].uDivision != division) ++at;
  knobdivision d = m_avpDivs[at];
  m_avpDivs.erase(m_avpDivs.begin() + static_cast<std::ptrdiff_t>(at));
  d.fEndAngle = a;
  d.uActive = 1;
  d.uSkip = skip;
  // Active records first, in ascending order of end angle.
  size_t to = 0;
  while (to < m_avpDivs.size() && m_avpDivs[to].uActive && m_avpDivs[to].fEndAngle <= a) ++to;
  m_avpDivs.insert(m_avpDivs.begin() + static_cast<std::ptrdiff_t>(to), d);
}

// Sends no notice, and ignores a division that is unknown or not active.
void knob::SetDivision(uint32_t division) {
  for (const knobdivision& d : m_avpDivs) {
    if (d.uDivision != division) continue;
    if (d.uActive && division != m_uCurrent) {
      m_uCurrent = division;
      m_Picture.SetImage(d.uImageSet, d.uImageId);
    }
    return;
  }
}

void knob::SetRadii(uint32_t inner, uint32_t outer) {
  m_uInner = inner;
  // The outer radius stays at least one above the inner, so the ring never vanishes.
  m_uOuter = outer > inner ? outer : inner + 1;
  int32_t x, y;
  Centre(&x, &y);
  Move(x, y);
}

void knob::SetPictureZ(int32_t z) { m_Picture.SetZ(z); }

uint32_t knob::DivisionAt(float angle) const {
  for (const knobdivision& d : m_avpDivs)
    if (d.uActive && d.fEndAngle > angle) return d.uDivision;
  // Past the last end angle the circle wraps to the first record. With ends 0, 2 and 4, an angle
  // of 1 finds the second and 5 finds the first.
  return m_avpDivs.empty() ? 0 : m_avpDivs.front().uDivision;
}

uint32_t knob::OnInput(inputevent& ev) {
  if (!IsVisible()) return 0;
  if (ev.m_uType == inputevent::RELEASE) {
    if (m_uPressedInside) {
      // The next active, selectable division after the current, wrapping.
      size_t at = 0;
      while (at < m_avpDivs.size() && m_avpDivs[at].uDivision != m_uCurrent) ++at;
      // Stops before coming round to the current division, which stays if no other can be chosen.
      for (size_t k = 1; k < m_avpDivs.size(); ++k) {
        const knobdivision& d = m_avpDivs[(at + k) % m_avpDivs.size()];
        if (d.uActive && !d.uSkip) {
          m_uCurrent = d.uDivision;
          Show(m_uCurrent);
          break;
        }
      }
    }
    // The new division is in the low 16 bits and the old one above: from 1 to 2 sends 0x00010002.
    if (m_uCurrent != m_uAtPress)
      control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_CLICK, m_uId,
                           static_cast<int32_t>(m_uCurrent | (m_uAtPress << 16)));
    return 1;
  }
  rect screen;
  GetScreenRect(&screen);
  const float dx = ev.m_fX - static_cast<float>(screen.x + screen.w / 2);
  const float dy = ev.m_fY - static_cast<float>(screen.y + screen.h / 2);
  const float r = std::sqrt(dx * dx + dy * dy);
  float angle = std::atan2(dy, dx);
  // atan2 also returns negative angles, while the end angles start at 0.
  if (angle < 0) angle += kTurn;
  const bool inside = r < static_cast<float>(m_uInner) * m_fScale;
  switch (ev.m_uType) {
    case inputevent::PRESS: {
      if (r > static_cast<float>(m_uOuter) * m_fScale) return 0;
      m_uAtPress = m_uCurrent;
      m_uPressedInside = inside;
      if (!inside && Record(DivisionAt(angle)).uSkip) return 0;
      ev.m_uWanted |= inputevent::WANT_TAP | inputevent::WANT_DRAG;
      return 1;
    }
    case inputevent::DRAGMOVE:
    case inputevent::TAP:
    case inputevent::DRAGSTART: {
      if (inside) return 1;
      // Once the finger has left the inner circle, the release no longer steps, even if it
      // returns.
      m_uPressedInside = 0;
      const uint32_t under = DivisionAt(angle);
      if (!Record(under).uSkip && under != m_uCurrent) {
        m_uCurrent = under;
        Show(under);
      }
      return 1;
    }
    default: return 1;
  }
}
