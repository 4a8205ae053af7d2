/*
 * Builds the in-memory brand and flavor lists from package files, which are either plain XML or
 * containers whose member 0 is the XML. LoadPackage reads a document, checks each entry through
 * the database's Validate, registers its images, then stores it by id and has RebuildCategories
 * refill the category lists. An entry's index in m_vEntries is also its image slot and what the
 * getters and category lists use, so replacing an entry keeps its index. Names follow the current
 * locale, and the category accessors sort again when that locale has changed since the last sort.
 */
#include "cfgsyrup.h"

#include <syslog.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "arccache.h"
#include "base/filesys.h"
#include "base/strutil.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "images.h"
#include "linux/assertion.h"

cfgbranddb vCfgBrandDb;
cfgflavordb vCfgFlavorDb;

namespace {

// Each kinds array runs parallel to the category array below it. Index 0 is the graphic that
// Validate insists on, so the order matters. kMaxKinds must be at least as large as the longest of
// these arrays, because LoadPackage sizes its work buffers with it.
const wchar_t* const kBrandKinds[] = {L"gfx", L"menugfx", L"textgfx", L"outgfx"};
const uint32_t kBrandCats[] = {IMGCAT_BRAND_GFX, IMGCAT_BRAND_MENU, IMGCAT_BRAND_TEXT, IMGCAT_BRAND_OUT};
const wchar_t* const kFlavorKinds[] = {L"textgfx", L"menugfx"};
const uint32_t kFlavorCats[] = {IMGCAT_FLAVOR_TEXT, IMGCAT_FLAVOR_MENU};
constexpr uint32_t kMaxKinds = 4;

// A negative index is the extra -1 item of category 0 and sorts before real entries. Real entries
// compare by the name GetName picks for the current locale, which is why a locale change calls for
// a new sort.
int CompareNames(const cfgsyrupdb& db, int32_t a, int32_t b) {
  if (a < 0) return -1;
  if (b < 0) return 1;
  return wcscmp(db.GetName(static_cast<uint32_t>(a)).GetText(), db.GetName(static_cast<uint32_t>(b)).GetText());
}

// An image name from a package: a relative path without "." or ".."
// components (images may lie in sub-folders of their category's folder).
bool IsSafeImageName(const widestr& name) {
  const wchar_t* s = name.GetText();
  if (s[0] == L'/') return false;
  // Walks the name one component at a time. "a/b.png" passes; "a//b.png" fails on the empty
  // component and "a/../b.png" on "..". An empty name never enters the loop and is accepted, which
  // SetImage relies on to store an empty file name.
  while (*s) {
    const wchar_t* e = wcschr(s, L'/');
    size_t n = e ? static_cast<size_t>(e - s) : wcslen(s);
    if (n == 0 || (n == 1 && s[0] == L'.') || (n == 2 && s[0] == L'.' && s[1] == L'.')) return false;
    s += n;
    if (*s) ++s;
  }
  return true;
}

}  // namespace

// At least one name slot is made even when the locale count is 0, because LoadPackage and GetName
// use slot 0 as the default name.
cfgsyrupentry::cfgsyrupentry(uint32_t localeCount) : m_avNames(localeCount ? localeCount : 1) {}

// Category 0 exists from the start and holds the item -1, which stands for no entry. SortList and
// the counting in LoadPackage access m_vCats[0] without a check.
cfgsyrupdb::cfgsyrupdb() {
  m_vEntries.reserve(10);
  m_vCats.reserve(10);
  auto* cat0 = new cfgsyrupcat;
  cat0->m_uCount = 1;
  cat0->m_aiEntries.push_back(-1);
  m_vCats.push_back(cat0);
}

cfgsyrupdb::~cfgsyrupdb() {
  for (auto* e : m_vEntries) delete e;
  for (auto* c : m_vCats) delete c;
}

// Hook called by LoadPackage for each locale of a localize block that is not locale 0. The base
// version does nothing, so a database overrides it only if it keeps further localized data.
void cfgsyrupdb::OnLocalize(xpathcontext&, const widestr*, cfgsyrupentry&) {}

// Deletes every entry and category, so pointers obtained from GetCategory are invalid afterwards.
// Category 0 is made again at once, but built-in entries are not; a database that has them must
// add them back, as cfgbranddb::Reset does.
void cfgsyrupdb::ClearAll() {
  for (auto* e : m_vEntries) delete e;
  m_vEntries.clear();
  for (auto* c : m_vCats) delete c;
  m_vCats.clear();
  auto* cat0 = new cfgsyrupcat;
  cat0->m_uCount = 1;
  cat0->m_aiEntries.push_back(-1);
  m_vCats.push_back(cat0);
}

void cfgsyrupdb::Reset() {
  ClearAll();
  // Image sets are indexed by entry position, so they have to go together with the entries;
  // otherwise new entries would take over the images of old ones.
  for (uint32_t k = 0; k < m_uGfxKindCount; ++k) images::ResetSets(m_auGfxCategory[k]);
}

widestr cfgsyrupdb::GetId(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? e->m_vId : widestr();
}

// Linear search for the first entry with this id, or -1. Null entries are skipped, so a result of
// 0 or more can be dereferenced by the caller.
int32_t cfgsyrupdb::FindId(const widestr& id) const {
  for (size_t i = 0; i < m_vEntries.size(); ++i)
    if (m_vEntries[i] && m_vEntries[i]->m_vId.IsEqual(id)) return static_cast<int32_t>(i);
  return -1;
}

widestr cfgsyrupdb::GetName(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  if (!e) return widestr();
  // An empty name for the current locale, or a locale beyond this entry's name slots, falls back
  // to the default name in slot 0.
  uint32_t loc = vCfgLocale.GetCurrent();
  if (loc < e->m_avNames.size() && !e->m_avNames[loc].IsEmpty()) return e->m_avNames[loc];
  return e->m_avNames.empty() ? widestr() : e->m_avNames[0];
}

// Mode 1 selects the ice ratio, matching cfgsetting::RATIO_ICE; any other mode gives the normal
// one. Without an entry the result is 5.0, so a caller still gets a value above zero.
float cfgsyrupdb::GetRatio(uint32_t n, uint32_t mode) const {
  const cfgsyrupentry* e = Entry(n);
  if (!e) return 5.0f;
  return mode == 1 ? e->m_fIceRatio : e->m_fRatio;
}

uint32_t cfgsyrupdb::GetWaterType(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? e->m_uWaterType : 1;
}

bool cfgsyrupdb::GetExtraCarb(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? e->m_bXCarb != 0 : false;
}

// False means the entry's list is a whitelist. True means a blacklist or no list at all, and is
// also the answer without an entry, where GetFlavComboCount gives 0.
bool cfgsyrupdb::GetFlavComboUse(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? e->m_bFlavComboUse != 0 : true;
}

uint32_t cfgsyrupdb::GetFlavComboCount(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? static_cast<uint32_t>(e->m_avFlavCombo.size()) : 0;
}

widestr cfgsyrupdb::GetFlavComboId(uint32_t n, uint32_t i) const {
  const cfgsyrupentry* e = Entry(n);
  return e && i < e->m_avFlavCombo.size() ? e->m_avFlavCombo[i] : widestr();
}

widestr cfgsyrupdb::GetGroup(uint32_t n) const {
  const cfgsyrupentry* e = Entry(n);
  return e ? e->m_vGroup : widestr();
}

void cfgsyrupdb::SortCategories() {
  m_uCatSortLocale = vCfgLocale.GetCurrent();
  // Category 0 stays in front, so sorting starts at 1 and needs at least two further categories.
  // The upper bound passed to SortRange is inclusive: with 4 categories the range is 1 to 3.
  if (m_vCats.size() > 2)
    cfgsyrup::SortRange(m_vCats.data(), 1, static_cast<int64_t>(m_vCats.size()) - 1,
                        [](const cfgsyrupcat* a, const cfgsyrupcat* b) {
                          return wcscmp(a->m_vName.GetText(), b->m_vName.GetText());
                        });
}

void cfgsyrupdb::SortList(cfgsyrupcat& cat) {
  cat.m_uSortLocale = vCfgLocale.GetCurrent();
  // In category 0 the first item is the -1 and keeps its place, so only the items after it are
  // sorted.
  int64_t from = &cat == m_vCats[0] ? 1 : 0;
  const cfgsyrupdb& db = *this;
  comparefn cmp = m_pCompare;
  if (static_cast<int64_t>(cat.m_aiEntries.size()) - 1 > from)
    cfgsyrup::SortRange(cat.m_aiEntries.data(), from, static_cast<int64_t>(cat.m_aiEntries.size()) - 1,
                        [&](int32_t a, int32_t b) { return cmp(db, a, b); });
}

// May reorder the categories when the locale has changed, so indices from before the call can then
// mean other categories. GetCategory sorts only the entries inside a category; call this first
// when walking them.
uint32_t cfgsyrupdb::GetCategoryCount() {
  if ((m_uFlags & 1) && m_uCatSortLocale != vCfgLocale.GetCurrent()) SortCategories();
  return static_cast<uint32_t>(m_vCats.size());
}

cfgsyrupcat* cfgsyrupdb::GetCategory(uint32_t uCat) {
  UI_ASSERT(uCat<m_vCats.size(), "cfgsyrup");
  cfgsyrupcat* cat = m_vCats[uCat];
  if (cat->m_uSortLocale != vCfgLocale.GetCurrent()) SortList(*cat);
  return cat;
}

// Indices at or above m_uBuiltinCount are ignored, so that count must be set beforehand. Lower
// gaps are filled with placeholders, and an entry already at i is kept and only gets the new id.
void cfgsyrupdb::SetBuiltin(uint32_t i, const widestr& id) {
  if (i >= m_uBuiltinCount) return;
  AddPlaceholders(i);
  if (m_vEntries.size() == i) m_vEntries.push_back(nullptr);
  if (!m_vEntries[i]) m_vEntries[i] = new cfgsyrupentry(vCfgLocale.GetCount());
  m_vEntries[i]->m_vId = id;
}

void cfgsyrupdb::AddPlaceholders(uint32_t count) {
  while (m_vEntries.size() < count) {
    auto* p = new cfgsyrupentry(vCfgLocale.GetCount());
    // The second character is 0xE000 plus the entry's index, so placeholder ids differ from each
    // other: index 0 gets 0xE000, index 1 gets 0xE001.
    const wchar_t tag[] = {0xFFFF, 0xE000 + static_cast<wchar_t>(m_vEntries.size()), 0};
    p->m_vId = widestr(tag);
    m_vEntries.push_back(p);
  }
}

// Refills all category lists from m_vEntries. Built-in entries are left out because the scan
// starts at m_uBuiltinCount. With flag bit 0 an entry goes to the category named like its group,
// and one without a group to the unnamed category 0; without the bit everything goes to category
// 0. A category whose last entry has moved to another group stays, with an empty list.
void cfgsyrupdb::RebuildCategories() {
  if (m_uFlags & 1) SortCategories();
  for (size_t c = 0; c < m_vCats.size(); ++c) {
    cfgsyrupcat& cat = *m_vCats[c];
    cat.m_aiEntries.clear();
    cat.m_aiEntries.reserve(cat.m_uCount);
    cat.m_uSortLocale = vCfgLocale.GetCurrent();
    if (c == 0) cat.m_aiEntries.push_back(-1);
    for (size_t n = m_uBuiltinCount; n < m_vEntries.size(); ++n) {
      if (!m_vEntries[n]) continue;
      if (!(m_uFlags & 1) || m_vEntries[n]->m_vGroup.IsEqual(cat.m_vName))
        cat.m_aiEntries.push_back(static_cast<int32_t>(n));
    }
    // Until here m_uCount was only a size hint for reserve. Now it becomes exact, and in category
    // 0 it includes the -1 item.
    cat.m_uCount = static_cast<uint32_t>(cat.m_aiEntries.size());
    SortList(cat);
  }
}

cfgbranddb::cfgbranddb() {
  m_apGfxKinds = kBrandKinds;
  m_uGfxKindCount = 4;
  m_pListPath = L"/brandlist/brand";
  // Bit 0 sorts entries into categories by group, bit 1 makes LoadPackage read the flavor
  // combination lists.
  m_uFlags = 3;
  m_auGfxCategory = kBrandCats;
  m_uBuiltinCount = 2;
  m_pCompare = CompareEntries;
  SetBuiltin(0, widestr(L"builtin-water"));
  SetBuiltin(1, widestr(L"builtin-soda"));
}

// The base Reset drops the two built-in entries as well, so they are put back at indices 0 and 1
// before any package is loaded.
void cfgbranddb::Reset() {
  cfgsyrupdb::Reset();
  SetBuiltin(0, widestr(L"builtin-water"));
  SetBuiltin(1, widestr(L"builtin-soda"));
}

bool cfgbranddb::Validate(const cfgsyrupentry& e, const widestr* texts, const uint32_t* members) {
  // Written as a negated comparison so that NaN is rejected along with zero and negative ratios.
  if (!(e.m_fRatio > 0)) {
    syslog(LOG_ERR, "E: Ratio invalid or missing for brand %ls\n", e.m_vId.GetText());
    return false;
  }
  if (texts[0].IsEmpty() && members[0] == 0) {
    syslog(LOG_ERR, "E: No default graphic for brand %ls\n", e.m_vId.GetText());
    return false;
  }
  return true;
}

int cfgbranddb::CompareEntries(const cfgsyrupdb& db, int32_t a, int32_t b) { return CompareNames(db, a, b); }

cfgflavordb::cfgflavordb() {
  m_apGfxKinds = kFlavorKinds;
  m_uGfxKindCount = 2;
  m_pListPath = L"/flavorlist/flavor";
  // No flag bits: flavors have no groups, so all of them land in category 0, and no combination
  // lists are read. With no built-in entries, packages start at index 0.
  m_uFlags = 0;
  m_auGfxCategory = kFlavorCats;
  m_uBuiltinCount = 0;
  m_pCompare = CompareEntries;
}

bool cfgflavordb::Validate(const cfgsyrupentry& e, const widestr* texts, const uint32_t* members) {
  if (!(e.m_fRatio > 0)) {
    syslog(LOG_ERR, "E: Ratio invalid or missing for flavor %ls\n", e.m_vId.GetText());
    return false;
  }
  if (texts[0].IsEmpty() && members[0] == 0) {
    syslog(LOG_ERR, "E: No default graphic for flavor %ls\n", e.m_vId.GetText());
    return false;
  }
  return true;
}

int cfgflavordb::CompareEntries(const cfgsyrupdb& db, int32_t a, int32_t b) { return CompareNames(db, a, b); }

namespace cfgsyrup {
namespace {

enum membertype : uint8_t { MEMBER_NONE = 0, MEMBER_PNG = 1, MEMBER_TGA = 2 };
constexpr uint8_t kTypePng = 1;  // image reference type: PNG

struct package {
  uint8_t folder;
  widestr file;
  std::vector<uint8_t> memberTypes;  // empty for plain XML
};

// Reads a graphic kind at node: the container member of its res/@idx, or the
// element's text as a file name.
void ReadGfx(xpathcontext& node, const wchar_t* kind, widestr* text, uint32_t* member) {
  // For the kind "gfx" the path is "gfx/res/@idx". When the attribute exists, its number selects
  // the container member; otherwise member is 0 and the element text is the file name.
  widestr path = widestr::Concat(widestr(kind), L"/res/@idx");
  widestr idx;
  if (node.GetString(path, idx)) {
    *text = idx;
    *member = static_cast<uint32_t>(wcstoul(idx.GetText(), nullptr, 10));
    return;
  }
  *member = 0;
  node.GetString(kind, *text);
}

void SetImage(const cfgsyrupdb& db, const package& pkg, uint32_t kind, uint32_t locale, uint32_t slot,
              const widestr& text, uint32_t member, bool onlyIfText) {
  uint32_t cat = db.m_auGfxCategory[kind];
  if (member > 0) {
    // Only a member the package declares as PNG gets a reference. Other types leave the slot as it
    // was, and so does plain XML, where memberTypes is empty.
    if (member < pkg.memberTypes.size() && pkg.memberTypes[member] == MEMBER_PNG)
      images::SetRef(cat, locale, slot, pkg.folder, pkg.file, static_cast<uint16_t>(member), kTypePng);
    return;
  }
  // For localized images an empty text means there is no override, so the slot is left alone. For
  // the default locale the empty name is stored, which replaces what an earlier entry at this
  // position had.
  if (onlyIfText && text.IsEmpty()) return;
  if (!IsSafeImageName(text)) {
    syslog(LOG_ERR, "E: Image name \"%ls\" in %ls is not a plain file name\n", text.GetText(), pkg.file.GetText());
    images::SetFile(cat, locale, slot, widestr());
    return;
  }
  images::SetFile(cat, locale, slot, text);
}

bool IsPlainXml(const widestr& fileName) { return strutil::GetExtension(fileName.GetText()).IsEqualText(L"xml"); }

// The package's document: the file itself for plain XML, else member 0 of
// the container; why tells why there is none (LOAD_MISSING when the
// container cannot be read).
xpathdoc* ReadPackageDocument(const std::string& path, bool plain, xpathdoc::loadfail* why) {
  if (plain) return xpathdoc::Load(path.c_str(), why);
  *why = xpathdoc::LOAD_MISSING;
  std::unique_ptr<char[]> buf;
  uint32_t size = 0;
  // The size is checked before the member is read, so an oversized document is turned down without
  // loading it into memory.
  if (!arccache::GetMemberSize(path.c_str(), 0, &size)) return nullptr;
  if (!xpathdoc::CheckSize(path.c_str(), size)) {
    *why = xpathdoc::LOAD_TOO_LARGE;
    return nullptr;
  }
  if (!arccache::ReadMember(path.c_str(), 0, &buf, &size)) return nullptr;
  return xpathdoc::LoadMemory(buf.get(), static_cast<int32_t>(size), path.c_str(), why);
}

// The regular files of a folder (the packages LoadFolder reads).
std::vector<widestr> FileNames(const char* folder) {
  std::vector<widestr> names;
  std::unique_ptr<filesysdiritt> dir(filesys::OpenDir(folder));
  if (!dir) return names;
  widestr name;
  bool isDir;
  while (dir->Next(name, isDir))
    if (!isDir) names.push_back(name);
  return names;
}

}  // namespace

// Stops at the first package whose document was refused. One that is missing or too large does not
// count, and a null folder gives false.
bool HoldsRefusedPackage(const char* folder) {
  if (!folder) return false;
  for (const widestr& n : FileNames(folder)) {
    std::string path = std::string(folder) + "/" + utf8str(n).GetText();
    xpathdoc::loadfail why;
    std::unique_ptr<xpathdoc> doc(ReadPackageDocument(path, IsPlainXml(n), &why));
    if (why == xpathdoc::LOAD_REFUSED) return true;
  }
  return false;
}

bool LoadPackage(cfgsyrupdb& db, uint8_t folder, const widestr& fileName, bool builtin) {
  const char* p = filesys::GetPath(folder, nullptr, fileName.GetText());
  // Copied because later calls may reuse the path buffer of filesys, while this path is needed
  // again for the member count.
  std::string path = p ? p : "";
  package pkg{folder, fileName, {}};
  const bool plain = IsPlainXml(fileName);
  xpathdoc::loadfail why;
  std::unique_ptr<xpathdoc> doc(ReadPackageDocument(path, plain, &why));
  if (plain) {
    if (!doc) {
      syslog(LOG_ERR, "Could not open %ls\n", fileName.GetText());
      return false;
    }
  } else {
    uint32_t count = 0;
    if (!doc || !arccache::GetMemberCount(path.c_str(), &count)) {
      syslog(LOG_ERR, "Could not open package %ls\n", fileName.GetText());
      return false;
    }
    // Members start as MEMBER_NONE and get a type only from the document's resource list.
    // Resources with an unreadable index, or one not below the member count, are skipped, so the
    // write stays inside the vector.
    pkg.memberTypes.assign(count, MEMBER_NONE);
    std::unique_ptr<xpathitt> res(doc->Select("/*/resources/resource"));
    for (; res && res->IsValid(); res->Next()) {
      widestr idx, type;
      uint32_t n;
      if (!res->GetString("@idx", idx) || !strutil::ParseULong(idx.GetText(), &n) || n >= count) continue;
      res->GetString("@type", type);
      if (type.IsEqualText(L"image/png")) pkg.memberTypes[n] = MEMBER_PNG;
      else if (type.IsEqualText(L"image/tga")) pkg.memberTypes[n] = MEMBER_TGA;
    }
  }

  // Reserves the built-in positions, so that a new entry from a package never lands below
  // m_uBuiltinCount, where RebuildCategories would leave it out.
  db.AddPlaceholders(db.m_uBuiltinCount);
  widestr date;
  doc->GetString("/*/version/date", date);

  widestr texts[kMaxKinds];
  uint32_t members[kMaxKinds];
  std::unique_ptr<xpathitt> it(doc->Select(db.m_pListPath));
  for (; it && it->IsValid(); it->Next()) {
    // The entry is built apart from the database. Every continue below simply drops it and leaves
    // a stored entry with the same id untouched.
    auto spare = std::make_unique<cfgsyrupentry>(vCfgLocale.GetCount());
    cfgsyrupentry& e = *spare;
    widestr text;
    it->GetString("id", e.m_vId);
    it->GetString("group", e.m_vGroup);
    if (it->GetString("ratio", text)) e.m_fRatio = static_cast<float>(wcstod(text.GetText(), nullptr));
    if (it->GetString("iceratio", text)) e.m_fIceRatio = static_cast<float>(wcstod(text.GetText(), nullptr));
    it->GetString("name", e.m_avNames[0]);
    if (!builtin) e.m_vDate = date;

    int32_t found = db.FindId(e.m_vId);
    uint32_t pos;
    if (found < 0) {
      pos = static_cast<uint32_t>(db.m_vEntries.size());
    } else {
      // A duplicate id replaces the stored entry only when the stored date is strictly smaller;
      // with equal dates the first one stays. The dates compare as text, so "9" counts as later
      // than "10". Built-in packages skip this test and store no date, so any dated package can
      // replace their entries.
      if (!builtin && !(wcscmp(db.m_vEntries[found]->m_vDate.GetText(), date.GetText()) < 0)) continue;
      pos = static_cast<uint32_t>(found);
    }
    for (uint32_t k = 0; k < db.m_uGfxKindCount; ++k) ReadGfx(*it, db.m_apGfxKinds[k], &texts[k], &members[k]);
    widestr flag;
    // Only whether the element is found counts; the text read into flag is not used.
    if (it->GetString("ncarb", flag)) e.m_uWaterType = 0;
    if (it->GetString("xcarb", flag)) e.m_bXCarb = 1;
    if (e.m_vId.IsEmpty()) {
      syslog(LOG_ERR, "E: No ID for syrup in file %ls\n", fileName.GetText());
      continue;
    }
    if (!db.Validate(e, texts, members)) continue;
    // Images are written only after the last check that can reject the entry, since they go
    // straight into the slot of the entry being replaced.
    for (uint32_t k = 0; k < db.m_uGfxKindCount; ++k) SetImage(db, pkg, k, 0, pos, texts[k], members[k], false);
    if (e.m_avNames[0].IsEmpty()) {
      syslog(LOG_NOTICE, "W: No name for syrup %ls\n", e.m_vId.GetText());
      e.m_avNames[0] = e.m_vId;
    }
    if (!(e.m_fRatio > 0)) e.m_fRatio = 0;
    // An ice ratio that is not above zero takes the normal one: ratio 5.4 with iceratio 0 gives
    // 5.4 for both.
    if (!(e.m_fIceRatio > 0)) e.m_fIceRatio = e.m_fRatio;

    // One localize block can name several locales, and its name and graphics are applied to each.
    // Ids that resolve to locale 0 are skipped, so a block cannot overwrite the default values
    // kept there.
    std::unique_ptr<xpathitt> loc(it->Select("localize"));
    for (; loc && loc->IsValid(); loc->Next()) {
      widestr name;
      loc->GetString("name", name);
      widestr ltexts[kMaxKinds];
      uint32_t lmembers[kMaxKinds];
      for (uint32_t k = 0; k < db.m_uGfxKindCount; ++k) ReadGfx(*loc, db.m_apGfxKinds[k], &ltexts[k], &lmembers[k]);
      std::unique_ptr<xpathitt> ids(loc->Select("locale"));
      for (; ids && ids->IsValid(); ids->Next()) {
        widestr id;
        ids->GetString(".", id);
        uint32_t L = vCfgLocale.FindLocale(id);
        if (L == 0) continue;
        for (uint32_t k = 0; k < db.m_uGfxKindCount; ++k) SetImage(db, pkg, k, L, pos, ltexts[k], lmembers[k], true);
        if (!name.IsEmpty() && L < e.m_avNames.size()) e.m_avNames[L] = name;
        db.OnLocalize(*ids, ltexts, e);
      }
    }

    // Only the first flavcombo element is used. "whitelist" clears the flag and reads that list,
    // "blacklist" sets it and reads the other; any other text sets the flag and leaves the list
    // empty.
    if (db.m_uFlags & 2) {
      widestr use;
      it->GetString("flavcombo[1]/use", use);
      const wchar_t* list = nullptr;
      if (use.IsEqualText(L"whitelist")) {
        e.m_bFlavComboUse = 0;
        list = L"flavcombo[1]/whitelist";
      } else {
        e.m_bFlavComboUse = 1;
        if (use.IsEqualText(L"blacklist")) list = L"flavcombo[1]/blacklist";
      }
      if (list) {
        std::unique_ptr<xpathitt> ids(it->Select(list));
        for (; ids && ids->IsValid(); ids->Next()) {
          widestr id;
          ids->GetString(".", id);
          e.m_avFlavCombo.push_back(id);
        }
      }
    }

    // Creates the category for a group seen for the first time. The counts are provisional: a
    // replaced entry is counted again here, and RebuildCategories corrects that after the loop.
    if (!(db.m_uFlags & 1)) {
      if (pos >= db.m_uBuiltinCount) ++db.m_vCats[0]->m_uCount;
    } else if (pos >= db.m_uBuiltinCount) {
      if (e.m_vGroup.IsEmpty()) {
        ++db.m_vCats[0]->m_uCount;
      } else {
        bool counted = false;
        for (size_t c = 1; c < db.m_vCats.size() && !counted; ++c)
          if (db.m_vCats[c]->m_vName.IsEqual(e.m_vGroup)) {
            ++db.m_vCats[c]->m_uCount;
            counted = true;
          }
        if (!counted) {
          auto* cat = new cfgsyrupcat;
          cat->m_vName = e.m_vGroup;
          cat->m_uCount = 1;
          db.m_vCats.push_back(cat);
        }
      }
    }

    // The database takes ownership from spare. A replaced entry is deleted, so pointers to it
    // become invalid while its index stays valid. Otherwise pos equals the current size, and the
    // append puts the entry exactly where its images were registered.
    if (pos < db.m_vEntries.size()) {
      delete db.m_vEntries[pos];
      db.m_vEntries[pos] = spare.release();
    } else {
      db.m_vEntries.push_back(spare.release());
    }
  }
  // Runs once per package, as the category lists are stale until then. The result is true even if
  // every entry was rejected; false means only that the package could not be opened.
  db.RebuildCategories();
  return true;
}

void LoadFolder(uint8_t folder, cfgsyrupdb& db) {
  const char* path = filesys::GetPath(folder, nullptr, nullptr);
  if (!path) return;
  // Names first: reading a package may use the path buffer of filesys.
  for (const widestr& n : FileNames(path)) LoadPackage(db, folder, n, false);
}

void LoadBrands() {
  // Must come before the folder: built-in loading ignores dates and would overwrite a brand with
  // the same id that a package had already supplied.
  LoadPackage(vCfgBrandDb, FOLDER_IMAGES, widestr(L"water.brand"), true);
  LoadFolder(FOLDER_BRANDS, vCfgBrandDb);
}

void LoadFlavors() { LoadFolder(FOLDER_FLAVORS, vCfgFlavorDb); }

}  // namespace cfgsyrup
