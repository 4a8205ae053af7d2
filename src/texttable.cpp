/*
 * Looks up phrases by number in the current language and puts arguments in for their placeholders.
 * The texts come from the built-in rows or from a dictionary; both setters go through Clear first,
 * so one source at most is set and language 0 is current again. SelectLang keeps m_uCurrent below
 * the language count, which lets GetText index with it unchecked. Format measures the result
 * before filling it, while FormatTo fills a caller's buffer and cuts the text to fit.
 */
#include "texttable.h"

#include <cwchar>

texttable vTextTable;

namespace {

// The placeholder number (1..4) when p points at "{n}", else 0.
int PlaceholderAt(const wchar_t* p) {
  // The tests stop at the first mismatch, so a brace at the end of the text does not read past the
  // terminator. "{3}" gives 3; "{5}" and "{12}" give 0 and stay plain text.
  if (p[0] == L'{' && p[1] >= L'1' && p[1] <= L'4' && p[2] == L'}') return p[1] - L'0';
  return 0;
}

}  // namespace

void texttable::Clear() {
  m_pRows = nullptr;
  m_pDict = nullptr;
  m_uLangCount = 0;
  m_uCurrent = 0;
}

void texttable::SetBuiltin(const textlangrow* rows) {
  Clear();
  if (!rows) return;
  m_pRows = rows;
  while (rows[m_uLangCount].m_pCode) ++m_uLangCount;
}

void texttable::SetDictionary(std::vector<textlang>* dict) {
  Clear();
  if (!dict) return;
  m_pDict = dict;
  // The count is taken once, here: after adding or removing languages the dictionary has to be set
  // again.
  m_uLangCount = static_cast<uint32_t>(dict->size());
}

const wchar_t* texttable::GetLangCode(uint32_t index) const {
  if (index >= m_uLangCount) return nullptr;
  if (m_pRows) return m_pRows[index].m_pCode;
  return (*m_pDict)[index].m_vCode.GetText();
}

uint32_t texttable::FindLang(const wchar_t* code) const {
  if (!code) return 0;
  for (uint32_t i = 0; i < m_uLangCount; ++i)
    if (wcscmp(GetLangCode(i), code) == 0) return i;
  return 0;
}

uint32_t texttable::SelectLang(uint32_t index) {
  uint32_t previous = m_uCurrent;
  m_uCurrent = index < m_uLangCount ? index : 0;
  return previous;
}

const wchar_t* texttable::GetText(textid id) const {
  if (m_pRows && m_uLangCount) {
    const textlangrow& r = m_pRows[m_uCurrent];
    // An empty phrase counts as missing, just like a null one, and falls through to language 0.
    if (id <= r.m_uHighest && r.m_ppPhrases[id] && r.m_ppPhrases[id][0]) return r.m_ppPhrases[id];
    if (id > m_pRows[0].m_uHighest) return L"";
    const wchar_t* p = m_pRows[0].m_ppPhrases[id];
    return p ? p : L"";
  }
  if (m_pDict && m_uLangCount) {
    const textlang& e = (*m_pDict)[m_uCurrent];
    if (id >= e.m_avPhrases.size()) return L"";
    if (!e.m_avPhrases[id].IsEmpty()) return e.m_avPhrases[id].GetText();
    const textlang& d = (*m_pDict)[0];
    if (id < d.m_avPhrases.size()) return d.m_avPhrases[id].GetText();
  }
  return L"";
}

void texttable::ExpandPlaceholders(wchar_t* out, uint32_t capacity, const wchar_t* pattern,
                                   const wchar_t* const args[4]) {
  if (capacity == 0) return;
  // The terminator's place is set aside first, so the final write of 0 fits however the loop ends.
  size_t room = capacity - 1;
  auto copy = [&](const wchar_t* src, size_t n) -> bool {
    size_t take = n < room ? n : room;
    wmemcpy(out, src, take);
    out += take;
    room -= take;
    return take == n;
  };
  const wchar_t* p = pattern;
  for (;;) {
    // A brace that opens no placeholder is passed over and goes out with the plain text around it.
    const wchar_t* brace = wcschr(p, L'{');
    while (brace && !PlaceholderAt(brace)) brace = wcschr(brace + 1, L'{');
    if (!brace) {
      copy(p, wcslen(p));
      break;
    }
    copy(p, static_cast<size_t>(brace - p));
    if (room == 0) break;
    const wchar_t* arg = args[PlaceholderAt(brace) - 1];
    if (!arg) arg = L"";
    if (!copy(arg, wcslen(arg))) break;
    // Skips the three characters of "{n}". The argument is not scanned, so braces inside it come
    // out unchanged.
    p = brace + 3;
  }
  *out = 0;
}

widestr texttable::Format(textid id, const wchar_t* a1, const wchar_t* a2, const wchar_t* a3,
                          const wchar_t* a4) const {
  const wchar_t* const args[4] = {a1, a2, a3, a4};
  const wchar_t* pattern = GetText(id);
  // Each placeholder takes 3 characters out and puts its argument in: "{1} of {2}" with "3" and
  // "12" gives 10 - 3 + 1 - 3 + 2 = 7, the length of "3 of 12".
  uint64_t len = wcslen(pattern);
  for (const wchar_t* b = wcschr(pattern, L'{'); b; b = wcschr(b + 1, L'{')) {
    int n = PlaceholderAt(b);
    if (n) len = len + (args[n - 1] ? wcslen(args[n - 1]) : 0) - 3;
  }
  widestr result;
  if (len == 0) return result;
  wchar_t* buf = result.GetBuffer(static_cast<size_t>(len));
  ExpandPlaceholders(buf, static_cast<uint32_t>(len + 1), pattern, args);
  result.Truncate(static_cast<size_t>(len));
  return result;
}

const wchar_t* texttable::FormatTo(wchar_t* buffer, uint32_t capacity, textid id, const wchar_t* a1,
                                   const wchar_t* a2, const wchar_t* a3, const wchar_t* a4) const {
  if (capacity == 0) return L"";
  const wchar_t* const args[4] = {a1, a2, a3, a4};
  ExpandPlaceholders(buffer, capacity, GetText(id), args);
  return buffer;
}
