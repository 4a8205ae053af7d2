/*
 * Builds the string a control shows and hands it to bmpfont at a point worked out from a rectangle
 * and an alignment code. The text setters store their input and run Compose, which writes m_vShown
 * and sends MSG_TEXT_CHANGED when the result differs; SetFont only invalidates. DrawText reads
 * m_vShown and m_pFont and gets its start coordinates from the helpers at the top. m_uFlags tells
 * Compose which texts to look up in vTextTable again and which to leave as stored.
 */
#include "cmnctl/txtctl.h"

#include <cwctype>

#include "cmnctl/orient.h"
#include "linux/assertion.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

constexpr const char* kFile = "cmnctl/txtctl";
constexpr uint8_t FLAG_TEMPLATE_ID = 1;

// Bit 0 marks the template, so argument 0 owns bit 1 and argument 3 owns bit 4 (2 << 3 = 16).
uint8_t ArgBit(uint32_t uIdx) { return static_cast<uint8_t>(2u << uIdx); }

int32_t Narrow(int64_t v) { return static_cast<int32_t>(v); }

// The coordinate across the reading direction for (code & 124), the reading
// direction plus the cross alignment. Sets *onX when it is an x coordinate.
int32_t CrossCoordinate(const rect& r, uint32_t crossCode, bool* onX) {
  const int64_t left = r.x, top = r.y, right = int64_t{r.x} + r.w - 1, bottom = int64_t{r.y} + r.h - 1;
  switch (crossCode) {
    case 0: case 16: case 56: case 72: *onX = false; return Narrow(top);
    case 8: case 24: case 48: case 64: *onX = false; return Narrow(bottom);
    case 4: case 20: case 60: case 76: *onX = true; return Narrow(right);
    case 12: case 28: case 52: case 68: *onX = true; return Narrow(left);
    // An even size has two middle pixels, and opposite directions take different ones: with y 0
    // and h 10, code 32 gives 9 / 2 = 4 and code 40 gives 10 / 2 = 5.
    case 32: *onX = false; return Narrow(top + (int64_t{r.h} - 1) / 2);
    case 36: *onX = true; return Narrow(left + r.w / 2);
    case 40: *onX = false; return Narrow(top + r.h / 2);
    default: *onX = true; return Narrow(left + (int64_t{r.w} - 1) / 2);  // 44
  }
}

// The coordinate along the reading direction of one aligned line, for
// (code & 15), the reading direction plus the along alignment.
int32_t LineAlong(const rect& r, uint32_t alongCode) {
  const int64_t left = r.x, top = r.y, right = int64_t{r.x} + r.w - 1, bottom = int64_t{r.y} + r.h - 1;
  switch (alongCode) {
    case 1: return Narrow(left + (int64_t{r.w} - 1) / 2);
    case 2: case 8: return Narrow(right);
    case 9: return Narrow(left + r.w / 2);
    case 4: case 14: return Narrow(top);
    case 5: return Narrow(top + (int64_t{r.h} - 1) / 2);
    case 6: case 12: return Narrow(bottom);
    case 13: return Narrow(top + r.h / 2);
    default: return alongCode & 4 ? Narrow(top) : Narrow(left);  // 0, 10 and the unused alignment 3
  }
}

// Where the first line of wrapped text starts along the reading direction.
int32_t LineStart(const rect& r, uint32_t dir) {
  // Only the starting edge matters here; the alignment along the line stays in the flags passed to
  // bmpfont.
  switch (dir) {
    case 4: return r.y;
    case 8: return Narrow(int64_t{r.x} + r.w - 1);
    case 12: return Narrow(int64_t{r.y} + r.h - 1);
    default: return r.x;
  }
}

}  // namespace

txtctl::txtctl(control* parent, const bmpfont::fontdef* font)
    : control(parent, 1), m_uTemplateId(0), m_auArgIds{0, 0, 0, 0}, m_pFont(font), m_uFlags(0), m_uUpperCase(0) {}

txtctl::~txtctl() = default;

void txtctl::SetText(const widestr& text) {
  // After a phrase, m_vTemplate holds the formatted result, so equal text alone is no reason to
  // return: the flag must still be cleared, or the next reload would bring the phrase back.
  if (!(m_uFlags & FLAG_TEMPLATE_ID) && m_vTemplate.IsEqual(text)) return;
  m_uFlags = static_cast<uint8_t>(m_uFlags & ~FLAG_TEMPLATE_ID);
  m_vTemplate = text;
  Compose();
  control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_TEXT_CHANGED, 0, 0);
}

void txtctl::SetTextId(textid id) {
  m_uTemplateId = id;
  m_uFlags |= FLAG_TEMPLATE_ID;
  Compose();
}

void txtctl::SetArg(uint32_t uIdx, const widestr& text) {
  if (!(uIdx < ARG_COUNT)) assertion::Fail("uIdx<4", kFile, __LINE__);
  m_avArgs[uIdx] = text;
  // With the bit cleared, Compose stops replacing this argument by a phrase.
  m_uFlags = static_cast<uint8_t>(m_uFlags & ~ArgBit(uIdx));
  Compose();
}

void txtctl::SetArgId(uint32_t uIdx, textid id) {
  if (!(uIdx < ARG_COUNT)) assertion::Fail("uIdx<4", kFile, __LINE__);
  m_auArgIds[uIdx] = id;
  m_uFlags |= ArgBit(uIdx);
  Compose();
}

void txtctl::SetUpperCase(uint32_t upper) {
  m_uUpperCase = upper;
  Compose();
}

void txtctl::SetFont(const bmpfont::fontdef* font) {
  m_pFont = font;
  Invalidate();
}

uint32_t txtctl::OnMessage(control*, int32_t code, uint32_t, int32_t) {
  if (code != MSG_TEXT_RELOAD) return 0;
  Compose();
  return 1;
}

void txtctl::Compose() {
  const widestr before = m_vShown;
  if (m_uFlags & FLAG_TEMPLATE_ID) {
    for (uint32_t i = 0; i < ARG_COUNT; ++i)
      if (m_uFlags & ArgBit(i)) m_avArgs[i] = vTextTable.GetPhrase(m_auArgIds[i]);
    // The result overwrites m_vTemplate while m_uTemplateId keeps the source, so a later Compose
    // can format from scratch.
    m_vTemplate = vTextTable.Format(m_uTemplateId, m_avArgs[0].GetText(), m_avArgs[1].GetText(),
                                    m_avArgs[2].GetText(), m_avArgs[3].GetText());
  }
  // Upper casing comes after formatting, so it covers the arguments too. It works on a separate
  // string, so a literal m_vTemplate keeps its case for when the switch goes off.
  if (m_uUpperCase == 1 && !m_vTemplate.IsEmpty()) {
    widestr upper(m_vTemplate.GetText(), m_vTemplate.GetLength());
    wchar_t* p = upper.GetBuffer(upper.GetLength());
    for (; *p; ++p) *p = static_cast<wchar_t>(towupper(static_cast<wint_t>(*p)));
    m_vShown = upper;
  } else {
    m_vShown = m_vTemplate;
  }
  if (!m_vShown.IsEqual(before)) control::SendMessage(this, MSGMODE_BUBBLE, this, MSG_TEXT_CHANGED, 0, 0);
}

rect* txtctl::DrawText(rect* out, gfxdc_sw* dc, const rect& r, uint32_t mode, uint32_t code) const {
  const wchar_t* text = m_vShown.GetText();
  if (mode == DRAW_AT) return bmpfont::DrawText(out, dc, r.x, r.y, code, text, m_pFont);

  const uint32_t crossCode = code & 124;
  if (crossCode >= TEXTALIGN_CROSS_BAD) assertion::Fail("0", kFile, __LINE__);
  const uint32_t dir = code & bmpfont::BMPFONT_DIR_MASK;
  bool onX = false;
  // For r = {10, 20, 100, 40} and code 32 in DRAW_WRAP, cross is 20 + 39 / 2 = 39 on y and along
  // is 10, so the text starts at (10, 39) with width 100.
  const int32_t cross = CrossCoordinate(r, crossCode, &onX);
  const int32_t along = mode == DRAW_LINE ? LineAlong(r, code & 15) : LineStart(r, dir);
  // The mode alone decides these two bits, whatever the caller put in code.
  uint32_t flags = code & ~(bmpfont::BMPFONT_INBOX | bmpfont::BMPFONT_WRAP);
  if (mode == DRAW_WRAP)
    flags |= bmpfont::BMPFONT_INBOX | bmpfont::BMPFONT_WRAP;
  else if (mode != DRAW_LINE)
    flags |= bmpfont::BMPFONT_INBOX;
  const int32_t width = dir == 0 || dir == 8 ? r.w : r.h;
  const int32_t x = onX ? cross : along, y = onX ? along : cross;
  return bmpfont::DrawTextN(out, dc, x, y, width, flags, text, m_pFont, 0);
}

}  // namespace cmnctl
