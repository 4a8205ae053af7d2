// Phrase tables: every text a screen shows is a phrase number looked up in the
// language of the current locale. A table holds either the constant built-in
// rows or a dictionary received at run time, never both. Every language falls
// back to language 0 ("Default", English), then to the empty text. Phrases may
// carry the placeholders "{1}" to "{4}".
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"

using textid = uint32_t;
constexpr textid TEXTID_NONE = 159;

// One built-in language: phrase array (null entry: no such phrase), highest id
// held, language code. A list of rows ends with a row whose code is null.
struct textlangrow {
  const wchar_t* const* m_ppPhrases;
  uint32_t m_uHighest;
  const wchar_t* m_pCode;
};

// One dictionary language: a slot per phrase number (empty: no text) and its
// code. Entry 0 of a dictionary is the language "Default".
struct textlang {
  std::vector<widestr> m_avPhrases;
  widestr m_vCode;
};

class texttable {
 public:
  texttable() = default;

  void Clear();
  // Null clears the table; otherwise the rows replace any dictionary and
  // language 0 becomes current.
  void SetBuiltin(const textlangrow* rows);
  // The table refers to the caller's array, which must outlive it.
  void SetDictionary(std::vector<textlang>* dict);

  uint32_t GetLangCount() const { return m_uLangCount; }
  uint32_t GetCurrentLang() const { return m_uCurrent; }
  // Null when the index is not below the language count.
  const wchar_t* GetLangCode(uint32_t index) const;
  // Exact, case-sensitive match; 0 when no language has the code.
  uint32_t FindLang(const wchar_t* code) const;
  // An index out of range selects 0. Returns the previous current language.
  uint32_t SelectLang(uint32_t index);

  // Never null; valid while the table and its dictionary live.
  const wchar_t* GetText(textid id) const;
  widestr GetPhrase(textid id) const { return widestr(GetText(id)); }
  widestr Format(textid id, const wchar_t* a1 = nullptr, const wchar_t* a2 = nullptr,
                 const wchar_t* a3 = nullptr, const wchar_t* a4 = nullptr) const;
  // Into a buffer of capacity characters including the terminator; capacity 0
  // writes nothing and returns the empty text.
  const wchar_t* FormatTo(wchar_t* buffer, uint32_t capacity, textid id, const wchar_t* a1 = nullptr,
                          const wchar_t* a2 = nullptr, const wchar_t* a3 = nullptr,
                          const wchar_t* a4 = nullptr) const;

  // Copies the pattern into out (capacity characters including the NUL),
  // putting the arguments in for the placeholders; stops where room runs out.
  static void ExpandPlaceholders(wchar_t* out, uint32_t capacity, const wchar_t* pattern,
                                 const wchar_t* const args[4]);

 private:
  const textlangrow* m_pRows = nullptr;
  std::vector<textlang>* m_pDict = nullptr;
  uint32_t m_uLangCount = 0;
  uint32_t m_uCurrent = 0;
};

extern const textlangrow vTextLanguages[];
extern texttable vTextTable;
