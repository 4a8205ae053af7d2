// The locale list: what the consumer picks with a flag. Entry 0 is always the
// built-in default locale (empty id, phrase language 0, no flag). Read once at
// start-up from locale.xml in the base folder; changing the current locale
// selects the phrase language, tells the pages to compose their texts again
// and reloads the images.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"

class texttable;

struct cfglocaleentry {
  widestr m_vId;
  uint32_t m_uLang = 0;
  std::vector<widestr> m_avLangs;
};

class cfglocale {
 public:
  cfglocale();

  // Nonzero on success; 0 when even an empty document cannot be made or the
  // image sets cannot be made.
  int Load();
  void SetDefaults();

  uint32_t GetCount() const { return m_uLocaleCount; }
  uint32_t GetCurrent() const { return m_uCurrent; }
  uint32_t GetLanguage() const { return m_uCurrentLang; }
  // images: reload only the built-in images (mask 2) instead of all.
  void SetCurrent(uint32_t n, bool images);
  uint32_t FindLocale(const widestr& id) const;
  widestr GetId(uint32_t uLocale) const;
  const widestr* GetLanguageNames(uint32_t uLocale, uint32_t* count) const;
  uint32_t FindLocaleLanguage(uint32_t uLocale, const texttable& table) const;
  uint32_t FindLanguage(const wchar_t* code) const;
  widestr GetLanguageCode(uint32_t uLang) const;

 private:
  void Reset();
  void Announce(uint32_t imageMask);

  std::vector<cfglocaleentry> m_vpLocales;
  uint32_t m_uLocaleCount;
  uint32_t m_uLangCount;
  uint32_t m_uCurrent;
  uint32_t m_uCurrentLang;
};

extern cfglocale vCfgLocale;
