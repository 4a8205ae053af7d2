// The base of every control that shows one piece of text (labels, push
// buttons, arrow buttons, tokens).
//
// The text is a literal or a phrase of vTextTable with up to four arguments,
// each a literal or a phrase id. Every setter composes the shown text again
// (so does MSG_TEXT_RELOAD after a change of language) and, when the shown
// text changed, sends MSG_TEXT_CHANGED (a 0, b 0) bubbling from the control
// itself, so the control and then its owners can lay out or redraw.
// SetText always adds one more notice after composing, so owners see one or
// two per change. Composing never marks the control for redrawing: derived
// classes do that on the notice. A literal template is shown as it is; only
// a phrase template has its "{1}".."{4}" replaced.
//
// It draws nothing by itself: derived classes call DrawText from their Draw.
// Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "gfx/bmpfont.h"
#include "texttable.h"
#include "winman/control.h"

class gfxdc_sw;

namespace cmnctl {

class txtctl : public control {
 public:
  static constexpr uint32_t ARG_COUNT = 4;
  // DrawText modes.
  static constexpr uint32_t DRAW_AT = 0;       // at the rect's corner, the code unchanged
  static constexpr uint32_t DRAW_LINE = 1;     // one aligned line
  static constexpr uint32_t DRAW_WRAP = 2;     // lines broken at line feeds and at the width
  static constexpr uint32_t DRAW_LINES = 3;    // lines broken at line feeds only

  // All texts empty, no phrase ids, no upper case; the parent adopts it.
  txtctl(control* parent, const bmpfont::fontdef* font);
  ~txtctl() override;
  void DeleteThis() override { delete this; }

  // A literal template; nothing when the same literal is already set.
  void SetText(const widestr& text);
  // A phrase template.
  void SetTextId(textid id);
  // Argument index (0..3) as a literal or a phrase id; a larger index is
  // fatal ("uIdx<4").
  void SetArg(uint32_t uIdx, const widestr& text);
  void SetArgId(uint32_t uIdx, textid id);
  // 1: the shown text is the template in upper case.
  void SetUpperCase(uint32_t upper);
  // Stores the font and invalidates; the text is not composed again.
  void SetFont(const bmpfont::fontdef* font);

  const widestr& GetText() const { return m_vShown; }
  const bmpfont::fontdef* GetFont() const { return m_pFont; }

  // MSG_TEXT_RELOAD composes the text again (1); any other code gives 0.
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;

  // Draws the shown text into dc in its pen colour, or measures it when dc is
  // null, inside r under the textalign code; *out gets the text's box.
  // Mode DRAW_AT draws at r's corner with the code unchanged; the other modes
  // start at the point of r that the code's direction and alignments select,
  // with the width along the reading direction, and are fatal ("0") for a
  // cross alignment of 80 or more.
  rect* DrawText(rect* out, gfxdc_sw* dc, const rect& r, uint32_t mode, uint32_t code) const;

 private:
  void Compose();

  widestr m_vTemplate;
  widestr m_avArgs[ARG_COUNT];
  textid m_uTemplateId;
  textid m_auArgIds[ARG_COUNT];
  widestr m_vShown;
  const bmpfont::fontdef* m_pFont;
  uint8_t m_uFlags;  // bit 0: the template is a phrase id; bit i: argument i is
  uint32_t m_uUpperCase;
};

}  // namespace cmnctl
