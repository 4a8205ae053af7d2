// An image map: one picture per touch area, each area defined by a mask
// image whose pixels of alpha 0xE0 and above belong to it. Touching an area
// selects it and shows its picture; the release reports a change with
// MSG_CLICK (a = id, b = new area | old area << 16), bubbling. Where masks
// overlap the lower area index wins. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "winman/control.h"

struct areactlarea {
  uint32_t uPictureCategory;  // 0: none
  uint32_t uPictureSlot;
  uint32_t uMaskCategory;  // 0: none
  uint32_t uMaskSlot;
};

class areactl : public control {
 public:
  areactl(control* parent, uint32_t id, uint32_t areas);
  ~areactl() override;
  void DeleteThis() override { delete this; }

  // Keeps the size, centred on (x, y).
  void Move(int32_t x, int32_t y) override;
  void SetArea(uint32_t area, uint32_t pictureCategory, uint32_t pictureSlot, uint32_t maskCategory,
               uint32_t maskSlot);
  void SetSelected(uint32_t area);
  uint32_t GetSelected() const { return m_uSelected; }
  void SetScale(float scale);
  // The smallest odd size holding every picture and mask at the scale (at
  // least 1 x 1), centred where the control was.
  void UpdateSize();

  // The area under a screen point, or -1.
  int32_t HitTest(float x, float y) const;

  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  uint32_t OnInput(inputevent& ev) override;

 private:
  std::vector<areactlarea> m_aAreas;
  float m_fScale;
  uint32_t m_uAreaCnt;
  uint32_t m_uSelected;
  uint32_t m_uId;
  uint32_t m_uAtPress;
};
