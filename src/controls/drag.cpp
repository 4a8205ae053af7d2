/*
 * Moves a surface with the finger and settles it on a numbered box at the release. OnInput claims
 * a press and keeps the grab offset in the event, uses it to place the surface at every drag step,
 * and at the release lets Drop apply the drop mode. FindBox supplies the box index for the
 * notices. Box numbers are slots in m_vpBoxes, where a null pointer marks an empty slot, so
 * lookups go through Box and its result can be null.
 */
#include "controls/drag.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "linux/assertion.h"
#include "msgcodes.h"

namespace {

constexpr uint32_t kInitialCapacity = 10;

// The grab offset rides in the event's two scratch words as floats.
void StoreOffset(inputevent& ev, float x, float y) {
  // memcpy moves the bits of the float into the word and back without a conversion or an aliasing
  // problem.
  std::memcpy(&ev.m_auReserved[0], &x, sizeof x);
  std::memcpy(&ev.m_auReserved[1], &y, sizeof y);
}

void LoadOffset(const inputevent& ev, float* x, float* y) {
  std::memcpy(x, &ev.m_auReserved[0], sizeof *x);
  std::memcpy(y, &ev.m_auReserved[1], sizeof *y);
}

}  // namespace

drag::drag(control* parent, uint32_t id)
    : controlstack(parent, FLAT, rect{0, 0, 0, 0}), m_iCurrent(-1), m_uDropMode(DROP_SELECT), m_uId(id) {
  try {
    m_vpBoxes.reserve(kInitialCapacity);
  } catch (const std::bad_alloc&) {
    assertion::Fail("vppArray", "controls/../library", 15);
  }
}

drag::~drag() = default;

// Covers index: the capacity doubles until it holds the index, the new slots
// are empty and the count becomes index + 1. The count never shrinks.
void drag::Extend(uint32_t index) {
  if (index < m_vpBoxes.size()) return;
  try {
    // For index 25 a capacity of 10 grows to 20 and then 40, while the count becomes 26.
    size_t capacity = m_vpBoxes.capacity() ? m_vpBoxes.capacity() : kInitialCapacity;
    while (index >= capacity) capacity *= 2;
    m_vpBoxes.reserve(capacity);
    m_vpBoxes.resize(static_cast<size_t>(index) + 1);
  } catch (const std::bad_alloc&) {
    assertion::Fail("vppArray", "controls/../library", 57);
  } catch (const std::length_error&) {
    assertion::Fail("vppArray", "controls/../library", 57);
  }
}

// Null for a negative index, one past the count or an empty slot, so callers need a single test.
const drag::box* drag::Box(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= m_vpBoxes.size()) return nullptr;
  return m_vpBoxes[static_cast<uint32_t>(index)].get();
}

void drag::SetBox(uint32_t index, const rect& r, int32_t anchorX, int32_t anchorY) {
  box* vpBox = new (std::nothrow) box{r, anchorX, anchorY};
  UI_ASSERT(vpBox, "controls/drag");
  Extend(index);
  // reset frees the box that was in the slot, so pointers obtained from Box for this index end
  // here.
  m_vpBoxes[index].reset(vpBox);
}

void drag::RemoveBox(uint32_t index) {
  Extend(index);
  m_vpBoxes[index].reset();
}

void drag::SelectBox(int32_t index, uint8_t move) {
  if (index < 0) {
    m_iCurrent = index;
    return;
  }
  const box* b = Box(index);
  if (!b) {
    m_iCurrent = -1;
    return;
  }
  m_iCurrent = index;
  if (move) SnapTo(*b);
}

int32_t drag::FindBox(int32_t x, int32_t y) const {
  if (m_pParent) ScreenToLocal(m_pParent, &x, &y);
  // Where boxes overlap, the lowest index wins.
  for (size_t i = 0; i < m_vpBoxes.size(); ++i) {
    const box* b = m_vpBoxes[i].get();
    if (b && rect::Contains(b->r, x, y)) return static_cast<int32_t>(i);
  }
  return -1;
}

void drag::Notify(int32_t code, int32_t b) { SendMessage(this, MSGMODE_BUBBLE, this, code, m_uId, b); }

// Applies the drop mode to the box found at the release; returns the box
// that MSG_DRAG_DONE reports.
int32_t drag::Drop(int32_t found) {
  // The mode is checked here and not when it is set, so a bad value shows up at the first release.
  if (m_uDropMode > DROP_HOME) assertion::Fail("0", "controls/drag", 144);
  if (found >= 0) {
    m_iCurrent = found;
    // Box(found) is not tested: FindBox returned a filled slot, and handlers of MSG_DRAG_DROP,
    // which run in between, must leave it filled.
    if (m_uDropMode != DROP_SELECT) SnapTo(*Box(found));
    return found;
  }
  switch (m_uDropMode) {
    case DROP_SELECT:
    case DROP_SNAP:
      m_iCurrent = -1;
      return -1;
    case DROP_BACK: {
      // With no current box there is nowhere to go back to, so the surface stays where it was
      // released.
      if (m_iCurrent < 0) return m_iCurrent;
      const box* b = Box(m_iCurrent);
      if (!b) {
        m_iCurrent = -1;
        return -1;
      }
      SnapTo(*b);
      return m_iCurrent;
    }
    default: {  // DROP_HOME
      // Makes sure slot 0 exists. It can still be empty, and then the current box is cleared and
      // the surface stays put.
      Extend(0);
      const box* b = Box(0);
      if (!b) {
        m_iCurrent = -1;
        return -1;
      }
      SnapTo(*b);
      m_iCurrent = 0;
      return 0;
    }
  }
  return -1;
}

uint32_t drag::OnInput(inputevent& ev) {
  switch (ev.m_uType) {
    case inputevent::PRESS: {
      if (!m_uVisible) return 0;
      rect screen;
      LocalToScreenRect(&screen, m_pParent, m_rRect);
      int32_t x = static_cast<int32_t>(ev.m_fX), y = static_cast<int32_t>(ev.m_fY);
      if (!rect::Contains(screen, x, y)) return 0;
      ev.m_pTarget = this;
      ev.m_uWanted = inputevent::WANT_DRAG;
      // The press point relative to the surface is the grab offset: a press at (110, 65) on a
      // surface at (100, 50) stores (10, 15).
      ScreenToLocal(this, &x, &y);
      StoreOffset(ev, static_cast<float>(x), static_cast<float>(y));
      return 1;
    }
    case inputevent::DRAGSTART:
    case inputevent::DRAGMOVE: {
      float gx, gy;
      LoadOffset(ev, &gx, &gy);
      // Taking off the offset keeps the same point under the finger: with (10, 15) stored, a
      // finger at (200, 100) puts the corner at (190, 85).
      const int32_t x = static_cast<int32_t>(ev.m_fX - gx), y = static_cast<int32_t>(ev.m_fY - gy);
      const int32_t found = FindBox(x, y);
      Move(x, y);
      Notify(ev.m_uType == inputevent::DRAGSTART ? MSG_DRAG_START : MSG_DRAG_OVER, found);
      return 1;
    }
    case inputevent::RELEASE: {
      // The hit test uses the corner of the surface, not the finger.
      const int32_t found = FindBox(m_rRect.x, m_rRect.y);
      // Sent before Drop runs, so a handler still sees the previous box in GetCurrentBox;
      // MSG_DRAG_DONE follows when the new one is set.
      Notify(MSG_DRAG_DROP, found);
      Notify(MSG_DRAG_DONE, Drop(found));
      return 0;
    }
    default:
      return 1;
  }
}
