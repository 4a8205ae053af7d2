/*
 * Mirrors one light sequence of the settings document in memory. Load reads the values, replacing
 * missing or out-of-range ones without writing them back; after that each setter updates its field
 * and passes the new text to Write, which puts it below the base path. The document is borrowed
 * and has to outlive the use of the setters.
 */
#include "cfglightseq.h"

#include <cstdint>
#include <cwchar>
#include <memory>

#include "base/xpathdoc.h"

namespace {

widestr Decimal(uint32_t v) {
  wchar_t buf[12];
  swprintf(buf, 12, L"%u", v);
  return widestr(buf);
}

// Unsigned decimal of an element; false when it is missing. A value beyond
// 32 bits reads as the largest one, on 64-bit hosts as on the board.
bool ReadUnsigned(xpathdoc* doc, const widestr& path, uint32_t* out) {
  // Text without a leading number reads as 0 and still counts as present, so an empty brightness
  // element gives 0 and not the default of 100.
  widestr text;
  if (!doc->GetString(path, text)) return false;
  unsigned long long v = wcstoull(text.GetText(), nullptr, 10);
  *out = v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
  return true;
}

}  // namespace

void cfglightseq::Write(const wchar_t* sub, const widestr& text) {
  if (m_pDoc) m_pDoc->SetText(widestr::Concat(m_vBase, sub), text);
}

void cfglightseq::Load(xpathdoc* doc, const widestr& basePath) {
  m_pDoc = doc;
  m_vBase = basePath;
  uint32_t v;
  m_uBrightness = ReadUnsigned(doc, widestr::Concat(basePath, L"/brightness"), &v) && v <= 100 ? v : 100;
  m_uSpeed = ReadUnsigned(doc, widestr::Concat(basePath, L"/speed"), &v) && v <= 100 ? v : 20;
  widestr type;
  doc->GetString(widestr::Concat(basePath, L"/type"), type);
  m_uType = type.IsEqualText(L"sequence") ? SEQUENCE : SPECTRUM;
  m_avColors.clear();
  std::unique_ptr<xpathitt> it(doc->Select(widestr::Concat(basePath, L"/sequence[1]/color")));
  for (; it && it->IsValid(); it->Next()) {
    widestr text;
    it->GetString("string()", text);
    m_avColors.push_back(rgbcolor::Parse(text.GetText()));
  }
  // A missing or zero count becomes 1. It is independent of how many color elements were read;
  // GetColor gives a default colour where one is lacking.
  m_uColorCount = ReadUnsigned(doc, widestr::Concat(basePath, L"/sequence[1]/active"), &v) && v ? v : 1;
  if (m_uColorCount > MAX_COLORS) m_uColorCount = MAX_COLORS;
}

void cfglightseq::SetBrightness(uint32_t value) {
  if (value == m_uBrightness) return;
  m_uBrightness = value > 100 ? 100 : value;
  Write(L"/brightness", Decimal(m_uBrightness));
}

void cfglightseq::SetSpeed(uint32_t value) {
  if (value == m_uSpeed) return;
  m_uSpeed = value > 100 ? 100 : value;
  Write(L"/speed", Decimal(m_uSpeed));
}

void cfglightseq::SetType(uint32_t type) {
  if (type == m_uType) return;
  m_uType = type;
  Write(L"/type", widestr(type == SEQUENCE ? L"sequence" : L"spectrum"));
}

// Zero is ignored, so at least one colour stays active. The colours themselves are kept when the
// count drops.
void cfglightseq::SetColorCount(uint32_t count) {
  if (count > MAX_COLORS) count = MAX_COLORS;
  if (count == 0 || count == m_uColorCount) return;
  m_uColorCount = count;
  Write(L"/sequence[1]/active", Decimal(count));
}

void cfglightseq::SetColor(uint32_t i, rgbcolor color) {
  // An index equal to the count passes, so the colour after the last active one can be set before
  // the count is raised.
  if (i > m_uColorCount) return;
  if (m_avColors.size() < static_cast<size_t>(i) + 1) m_avColors.resize(static_cast<size_t>(i) + 1);
  m_avColors[i] = color;
  wchar_t sub[40];
  // XPath positions start at 1: colour 0 is color[1].
  swprintf(sub, 40, L"/sequence[1]/color[%u]", i + 1);
  Write(sub, color.Format());
}
