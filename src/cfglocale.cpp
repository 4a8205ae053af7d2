/*
 * Holds the list of locales, each with an id, a flag image and its language names, and tracks
 * which locale and text language are current. Load builds the list from locale.xml, keeping only
 * locales whose flag file exists, and makes the first one current. Entry 0 is a placeholder
 * without an id that is present after every Reset, so index 0 is a valid fallback for failed
 * lookups and out-of-range choices. A change of locale sets both current fields first and then
 * calls Announce, which passes them on.
 */
#include "cfglocale.h"

#include <syslog.h>

#include <cstdio>

#include "base/filesys.h"
#include "base/regfile.h"
#include "base/xpathdoc.h"
#include "cfgsyrup.h"
#include "datalog.h"
#include "images.h"
#include "linux/assertion.h"
#include "pages.h"
#include "texttable.h"

cfglocale vCfgLocale;

namespace {

// The image category of the flags, and the reload masks of a locale change.
constexpr uint32_t kFlagCategory = 4;
constexpr uint32_t kFlagMask = 1u << 2;
constexpr uint32_t kReloadAll = 0x7fd3;
constexpr uint32_t kReloadBuiltin = 2;

// A locale id becomes a file name: it must be a bare name.
bool IsBareName(const widestr& id) {
  const wchar_t* s = id.GetText();
  if (!s[0] || id.IsEqualText(L".") || id.IsEqualText(L"..")) return false;
  for (; *s; ++s)
    if (*s == L'/') return false;
  return true;
}

// True when the flag file exists as a regular file (opened without blocking).
bool FlagExists(const widestr& file) {
  const char* path = filesys::GetPath(FOLDER_FLAGS, nullptr, file.GetText());
  FILE* f = path ? regfile::OpenRead(path) : nullptr;
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

cfglocale::cfglocale() : m_uLocaleCount(0), m_uLangCount(0), m_uCurrent(0), m_uCurrentLang(0) { Reset(); }

// Drops every locale but the placeholder. The current index is left alone, so callers have to set
// it again if it may now lie past the end.
void cfglocale::Reset() {
  m_vpLocales.clear();
  m_vpLocales.reserve(10);
  m_vpLocales.emplace_back();
  m_uLocaleCount = 1;
}

// Selects the text language before the pages are told to reload their texts. m_uCurrentLang must
// therefore be up to date on entry.
void cfglocale::Announce(uint32_t imageMask) {
  vTextTable.SelectLang(m_uCurrentLang);
  datalog::SelectLanguage();
  pages::SendMessage(static_cast<uint32_t>(-1), pages::MSG_TEXT_RELOAD, 0, 0);
  images::Reload(imageMask);
}

int cfglocale::Load() {
  m_uLangCount = 0;
  while (vTextTable.GetLangCode(m_uLangCount)) ++m_uLangCount;
  Reset();
  images::ResetSets(kFlagMask);

  xpathdoc* doc = xpathdoc::Load(filesys::GetPath(FOLDER_BASE, nullptr, L"locale.xml"));
  if (!doc) {
    syslog(LOG_NOTICE, "Could not open locale.xml\n");
    // An empty document stands in for the absent file, so the rest of the load runs as usual and
    // leaves just the placeholder.
    doc = xpathdoc::Create("locales");
    if (!doc) return 0;
  }

  xpathitt* it = doc->Select("/locales/locale");
  for (; it && it->IsValid(); it->Next()) {
    cfglocaleentry entry;
    widestr id;
    // An empty id is no id: the element is skipped without a message.
    if (it->GetString("id", id) && !id.IsEmpty()) {
      if (!IsBareName(id)) {
        syslog(LOG_ERR, "E: Locale id \"%ls\" is not a plain name\n", id.GetText());
      } else {
        widestr file = widestr::Concat(id, L".tga");
        if (FlagExists(file)) {
          // The flag is stored under the index the entry is about to get; an entry with an id is
          // always appended below, so the two stay in step.
          images::SetNamed(kFlagCategory, m_uLocaleCount, file);
          entry.m_vId = id;
        }
      }
    }
    if (entry.m_vId.IsEmpty()) continue;

    xpathitt* langs = it->Select("lang");
    for (; langs && langs->IsValid(); langs->Next()) {
      widestr code;
      langs->GetString(".", code);
      entry.m_avLangs.push_back(code);
    }
    delete langs;
    m_vpLocales.push_back(entry);
    ++m_uLocaleCount;
    // The lookup reads the stored entry by index and asserts that it is below the count, so it has
    // to follow both the append and the increment.
    m_vpLocales.back().m_uLang = FindLocaleLanguage(m_uLocaleCount - 1, vTextTable);
  }
  // The iterator must go before the document it points into.
  delete it;
  delete doc;

  m_uCurrent = m_uLocaleCount > 1 ? 1 : 0;
  m_uCurrentLang = m_vpLocales[m_uCurrent].m_uLang;
  Announce(kReloadAll);
  return images::CreateSets(m_uLocaleCount);
}

void cfglocale::SetDefaults() {
  vCfgBrandDb.Reset();
  Reset();
  // Announces only when another locale was current, so nothing is reloaded if the placeholder
  // already was.
  if (m_uCurrent != 0) {
    m_uCurrent = 0;
    m_uCurrentLang = 0;
    Announce(kReloadAll);
  }
  images::ResetSets(kFlagMask);
}

// An index past the end selects the placeholder, and choosing the current locale again does
// nothing. With images true only the kReloadBuiltin mask is reloaded.
void cfglocale::SetCurrent(uint32_t n, bool images) {
  if (n >= m_uLocaleCount) n = 0;
  if (n == m_uCurrent) return;
  m_uCurrent = n;
  m_uCurrentLang = m_vpLocales[n].m_uLang;
  Announce(images ? kReloadBuiltin : kReloadAll);
}

// An unknown id gives 0, the same as the placeholder.
uint32_t cfglocale::FindLocale(const widestr& id) const {
  for (uint32_t i = 0; i < m_uLocaleCount; ++i)
    if (m_vpLocales[i].m_vId.IsEqual(id)) return i;
  return 0;
}

widestr cfglocale::GetId(uint32_t uLocale) const {
  UI_ASSERT(uLocale<m_uLocaleCount, "cfglocale");
  return m_vpLocales[uLocale].m_vId;
}

// The pointer leads into the locale's own list and is invalid once the locales are reset or loaded
// again.
const widestr* cfglocale::GetLanguageNames(uint32_t uLocale, uint32_t* count) const {
  UI_ASSERT(uLocale<m_uLocaleCount, "cfglocale");
  const auto& names = m_vpLocales[uLocale].m_avLangs;
  *count = static_cast<uint32_t>(names.size());
  return names.empty() ? nullptr : names.data();
}

// The locale's order decides, not the table's: names "fr", "en" against a table of "en", "fr" give
// 1. Without a match the result is 0, the table's first language.
uint32_t cfglocale::FindLocaleLanguage(uint32_t uLocale, const texttable& table) const {
  UI_ASSERT(uLocale<m_uLocaleCount, "cfglocale");
  for (const widestr& name : m_vpLocales[uLocale].m_avLangs) {
    for (uint32_t i = 0; i < table.GetLangCount(); ++i)
      if (name.IsEqualText(table.GetLangCode(i))) return i;
  }
  return 0;
}

uint32_t cfglocale::FindLanguage(const wchar_t* code) const { return vTextTable.FindLang(code); }

widestr cfglocale::GetLanguageCode(uint32_t uLang) const {
  UI_ASSERT(uLang<m_uLangCount, "cfglocale");
  return widestr(vTextTable.GetLangCode(uLang));
}
