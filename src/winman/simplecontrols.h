// The simple controls the screens are built from: a background fill, an
// image shown unblended or blended by its alpha, a line or box of text in a
// built-in font, and a grouping node that draws nothing. Each adds fields,
// setters and its Draw to control; geometry, z, visibility and repainting are
// control's. Setters that change what is painted invalidate the control.
// Images, texts and fonts are not owned: the caller keeps them alive while
// they are shown.
#pragma once

#include <cstdint>

#include "gfx/bmpfont.h"
#include "winman/control.h"

class controlfill : public control {
 public:
  // z is the lowest value and the rect 10000 x 10000, so it covers the whole
  // screen below every other control of its stack; opaque black, copy mode.
  explicit controlfill(control* parent);
  ~controlfill() override = default;
  void DeleteThis() override { delete this; }
  // argb with a drawing mode of gfxdc_sw::SetFillColorMode (GFXMOV ... GFXMULTIPLY).
  void SetColor(uint32_t argb, uint32_t mode);
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  // Flat over an area inside its rect: one colour and operation for every pixel.
  uint32_t DrawnInside(const rect& screenRect, const rect& area) const override;

  uint32_t GetColor() const { return m_uColor; }
  uint32_t GetMode() const { return m_uMode; }

 private:
  uint32_t m_uColor;
  uint32_t m_uMode;
};

// The image's whole view copied to the control's top-left, alpha ignored.
class controlimg : public control {
 public:
  explicit controlimg(control* parent);
  ~controlimg() override = default;
  void DeleteThis() override { delete this; }
  // Null shows nothing. Changed pixels of the same image need Invalidate.
  void SetImage(gfxdc* image);
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
  gfxdc* GetImage() const { return m_pImage; }

 protected:
  void DrawImage(gfxdc& dc, uint32_t mode);

 private:
  gfxdc* m_pImage;
};

// As controlimg, blended source-over by the image's alpha.
class controlsprite : public controlimg {
 public:
  explicit controlsprite(control* parent);
  ~controlsprite() override = default;
  void DeleteThis() override { delete this; }
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;
};

class controltext : public control {
 public:
  // Black, vFontDefault, left, no wrap; a text sizes the rect to its box at 0, 0.
  controltext(control* parent, const wchar_t* text);
  ~controltext() override = default;
  void DeleteThis() override { delete this; }
  // BMPFONT_DRAW_L, BMPFONT_DRAW_C or BMPFONT_DRAW_R; anything else is fatal.
  void SetJustify(uint32_t iJust);
  void SetText(const wchar_t* text);
  void SetColor(uint32_t argb);
  void SetFont(const bmpfont::fontdef* font);
  void SetWrap(uint8_t wrap);
  // The rect fits the text as Draw lays it out: with wrap, the height of the
  // box at the current width; without, the text's box moved by x, y.
  void AutoSize();
  void Draw(gfxdc& dc, const rect& screenRect, controlrenderer* renderer) override;

 private:
  // The text's box as Draw places it; dc null only measures.
  void Layout(rect* box, gfxdc_sw* dc) const;

  const wchar_t* m_pText;
  uint8_t m_uWrap;
  uint32_t m_uJustify;
  uint32_t m_uColor;
  const bmpfont::fontdef* m_pFont;
};

// A grouping node: never drawn and never marks areas; its children are
// positioned and hidden with it.
class controlgroup : public control {
 public:
  explicit controlgroup(control* parent) : control(parent, 0) {}
  ~controlgroup() override = default;
  void DeleteThis() override { delete this; }
};
