// The brand and flavor databases: every brand and flavor the dispenser knows,
// read from package files. A valve refers to an entry by index at run time and
// by its id text in settings.xml; indexes are valid only until the next reset.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"

class xpathcontext;

// One brand or flavor.
struct cfgsyrupentry {
  explicit cfgsyrupentry(uint32_t localeCount);

  widestr m_vId;
  widestr m_vGroup;
  widestr m_vDate;  // empty for the built-in file
  float m_fRatio = 0;
  float m_fIceRatio = 0;
  uint32_t m_uWaterType = 1;
  uint8_t m_bXCarb = 0;
  uint8_t m_bFlavComboUse = 0;  // 1: the list names flavors that may not be combined
  std::vector<widestr> m_avNames;  // one per locale, sized at construction
  std::vector<widestr> m_avFlavCombo;
};

class cfgsyrupcat {
 public:
  const widestr& GetName() const { return m_vName; }

  uint32_t m_uCount = 0;
  uint32_t m_uSortLocale = 0;
  widestr m_vName;
  std::vector<int32_t> m_aiEntries;  // entry indexes; category 0 starts with -1
};

class cfgsyrupdb {
 public:
  using comparefn = int (*)(const cfgsyrupdb& db, int32_t a, int32_t b);

  virtual ~cfgsyrupdb();
  virtual void Reset();
  // False (with its log line) when the package reader must skip the entry.
  virtual bool Validate(const cfgsyrupentry& entry, const widestr* gfxTexts, const uint32_t* gfxMembers) = 0;
  virtual void OnLocalize(xpathcontext& locale, const widestr* gfxTexts, cfgsyrupentry& entry);

  widestr GetId(uint32_t n) const;
  int32_t FindId(const widestr& id) const;
  widestr GetName(uint32_t n) const;
  float GetRatio(uint32_t n, uint32_t mode) const;
  uint32_t GetWaterType(uint32_t n) const;
  bool GetExtraCarb(uint32_t n) const;
  bool GetFlavComboUse(uint32_t n) const;
  uint32_t GetFlavComboCount(uint32_t n) const;
  widestr GetFlavComboId(uint32_t n, uint32_t i) const;
  widestr GetGroup(uint32_t n) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(m_vEntries.size()); }
  // Re-sorts the categories first when the locale changed (brands).
  uint32_t GetCategoryCount();
  // The category with its list sorted for the current locale.
  cfgsyrupcat* GetCategory(uint32_t uCat);

  void SetBuiltin(uint32_t i, const widestr& id);
  // Appends placeholder entries (ids U+FFFF, U+E000 + index) up to count entries.
  void AddPlaceholders(uint32_t count);
  void RebuildCategories();

  // Read by the package reader.
  const wchar_t* const* m_apGfxKinds = nullptr;
  uint32_t m_uGfxKindCount = 0;
  const wchar_t* m_pListPath = L"";
  uint32_t m_uFlags = 0;  // bit 0: categories by group; bit 1: flavcombo lists
  const uint32_t* m_auGfxCategory = nullptr;
  uint32_t m_uBuiltinCount = 0;
  comparefn m_pCompare = nullptr;

  std::vector<cfgsyrupentry*> m_vEntries;
  std::vector<cfgsyrupcat*> m_vCats;
  uint32_t m_uCatSortLocale = 0;

 protected:
  cfgsyrupdb();
  void ClearAll();
  void SortCategories();
  void SortList(cfgsyrupcat& cat);
  cfgsyrupentry* Entry(uint32_t n) const { return n < m_vEntries.size() ? m_vEntries[n] : nullptr; }
};

class cfgbranddb : public cfgsyrupdb {
 public:
  cfgbranddb();
  void Reset() override;
  bool Validate(const cfgsyrupentry& entry, const widestr* gfxTexts, const uint32_t* gfxMembers) override;
  static int CompareEntries(const cfgsyrupdb& db, int32_t a, int32_t b);
};

class cfgflavordb : public cfgsyrupdb {
 public:
  cfgflavordb();
  bool Validate(const cfgsyrupentry& entry, const widestr* gfxTexts, const uint32_t* gfxMembers) override;
  static int CompareEntries(const cfgsyrupdb& db, int32_t a, int32_t b);
};

extern cfgbranddb vCfgBrandDb;
extern cfgflavordb vCfgFlavorDb;

namespace cfgsyrup {
void LoadBrands();
void LoadFlavors();
void LoadFolder(uint8_t folder, cfgsyrupdb& db);
// Reads one package file (plain XML or a package container whose member 0 is
// the XML); false when the file cannot be read.
bool LoadPackage(cfgsyrupdb& db, uint8_t folder, const widestr& fileName, bool builtin);
// True when a package file in the folder (a path) holds a document that is
// refused for its DTD; checked before such a folder replaces the live one.
bool HoldsRefusedPackage(const char* folder);
// The sort of the entry and category lists: the order of a first-element-pivot
// quicksort (cmp returns <0, 0 or >0), with its recursion depth bounded by
// always recursing into the smaller part and looping on the larger.
template <typename T, typename Cmp>
void SortRange(T* a, int64_t first, int64_t last, Cmp cmp) {
  while (first < last) {
    T pivot = a[first];
    int64_t i = first + 1, j = last;
    for (;;) {
      while (j > first && cmp(a[j], pivot) > 0) --j;
      while (i <= last && cmp(a[i], pivot) <= 0) ++i;
      if (i >= j) break;
      T t = a[i];
      a[i] = a[j];
      a[j] = t;
    }
    a[first] = a[j];
    a[j] = pivot;
    if (j - first < last - j) {
      SortRange(a, first, j - 1, cmp);
      first = j + 1;
    } else {
      SortRange(a, j + 1, last, cmp);
      last = j - 1;
    }
  }
}
}  // namespace cfgsyrup
