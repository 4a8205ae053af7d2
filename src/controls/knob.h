// A rotary knob: the circle is cut into angular divisions, each with its own
// picture of the knob. Dragging round the circle selects the division under
// the finger (divisions marked skip are passed by), a tap inside the inner
// circle steps to the next division, and the release reports a change with
// MSG_CLICK (a = id, b = new division | old division << 16), bubbling.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/scaleimg.h"
#include "winman/control.h"

struct knobdivision {
  uint32_t uDivision;
  uint32_t uImageSet;
  uint32_t uImageId;
  float fEndAngle;  // radians, 0 .. 2 pi
  uint8_t uActive;
  uint8_t uSkip;  // not selectable by dragging or stepping
};

class knob : public control {
 public:
  // Division i in record i, without picture, angle 0; only division 0 active.
  knob(control* parent, uint32_t id, uint32_t divisions);
  ~knob() override;
  void DeleteThis() override { delete this; }

  // The picture centred in the rectangle at the knob's scale.
  void SetRect(const rect& r) override;
  // Centred on (x, y), sized to the outer radius at the scale.
  void Move(int32_t x, int32_t y) override;
  void SetScale(float scale);
  void SetDivisionImage(uint32_t division, uint32_t set, uint32_t id);
  // The angle is taken into 0 .. 2 pi; the record moves to its place among
  // the active records, sorted by end angle, and becomes active.
  void SetDivisionAngle(uint32_t division, uint8_t skip, float angle);
  void SetDivision(uint32_t division);
  uint32_t GetDivision() const { return m_uCurrent; }
  // An outer radius not above the inner becomes inner + 1; the knob is sized
  // to it.
  void SetRadii(uint32_t inner, uint32_t outer);
  void SetPictureZ(int32_t z);

  uint32_t OnInput(inputevent& ev) override;

  // The division under an angle (radians, 0 .. 2 pi).
  uint32_t DivisionAt(float angle) const;
  const std::vector<knobdivision>& GetDivisions() const { return m_avpDivs; }
  scaleimg& GetPicture() { return m_Picture; }
  float GetScale() const { return m_fScale; }

 private:
  knobdivision& Record(uint32_t division);
  void Show(uint32_t division);
  void Centre(int32_t* x, int32_t* y) const;

  scaleimg m_Picture;
  std::vector<knobdivision> m_avpDivs;
  float m_fScale;
  uint32_t m_uInner;
  uint32_t m_uOuter;
  uint32_t m_uDivCnt;
  uint32_t m_uCurrent;
  uint32_t m_uId;
  uint32_t m_uAtPress;
  uint8_t m_uPressedInside;
};
