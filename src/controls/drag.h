// A surface the finger picks up and drops on one of its owner's numbered
// boxes. While held it follows the finger; on release it stays, snaps to the
// box under it or snaps back, as the drop mode says. It draws nothing itself
// (its children show it) and gives no input to its children.
//
// Coordinates: while dragging the surface takes the screen position of its
// top-left corner as its position in the parent, so the parent must lie at
// the screen origin. Boxes (rectangle and anchor) are in the parent's
// coordinates. A box of width or height 0 is never hit but can be current
// and snapped to (a home position).
//
// Notices, bubbling from the surface with a = its id: MSG_DRAG_START,
// MSG_DRAG_OVER at every step while the finger is down, MSG_DRAG_DROP at the
// release and MSG_DRAG_DONE after the drop mode; b is a box index or -1.
// The grab offset lives in the gesture's event, so the surface keeps nothing
// of a gesture. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "winman/control.h"

class drag : public controlstack {
 public:
  // What a release that finds no box does (a found box is always made
  // current): 0 clears the current box; 1 like 0 but snaps to a found box;
  // 2 snaps back to the current box; 3 snaps to box 0.
  enum : uint32_t { DROP_SELECT = 0, DROP_SNAP = 1, DROP_BACK = 2, DROP_HOME = 3 };

  drag(control* parent, uint32_t id);
  ~drag() override;
  void DeleteThis() override { delete this; }

  // A release outside 0 to 3 is fatal ("0").
  void SetDropMode(uint32_t mode) { m_uDropMode = mode; }
  // Replaces box index (the array grows to cover it); the current box stays.
  void SetBox(uint32_t index, const rect& r, int32_t anchorX, int32_t anchorY);
  // Empties the slot (the array grows to cover it); the current box stays,
  // even when it names this slot.
  void RemoveBox(uint32_t index);
  // Makes a filled box current without a notice (and moves to its anchor
  // when move is set); an index at or past the count or naming an empty slot
  // clears the current box; a negative index is stored as given.
  void SelectBox(int32_t index, uint8_t move);
  int32_t GetCurrentBox() const { return m_iCurrent; }
  // The first filled box containing the screen point, or -1.
  int32_t FindBox(int32_t x, int32_t y) const;

  uint32_t OnInput(inputevent& ev) override;

  uint32_t GetDropMode() const { return m_uDropMode; }
  uint32_t GetBoxCount() const { return static_cast<uint32_t>(m_vpBoxes.size()); }
  uint32_t GetId() const { return m_uId; }

 private:
  struct box {
    rect r;
    int32_t iAnchorX;
    int32_t iAnchorY;
  };
  void Extend(uint32_t index);
  const box* Box(int32_t index) const;
  void SnapTo(const box& b) { Move(b.iAnchorX, b.iAnchorY); }
  int32_t Drop(int32_t found);
  void Notify(int32_t code, int32_t b);

  std::vector<std::unique_ptr<box>> m_vpBoxes;
  int32_t m_iCurrent;
  uint32_t m_uDropMode;
  uint32_t m_uId;
};
