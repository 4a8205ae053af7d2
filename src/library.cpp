// The image library: built-in images, named libraries, the reference-counted
// image sets and the slide show.
#include <libxml/parser.h>

#include <memory>
#include <new>
#include <vector>

#include "base/filesys.h"
#include "cfglocale.h"
#include "images.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "pages.h"
#include "texttable.h"

gfxdc vEmptyImage;

namespace images {
namespace {

// Indexed by the IMG_ slot numbers, so the order must follow that enum. The first 28 names
// (IMG_ARCHIVE_COUNT) are looked up in the resource archive, the others in a folder.
const wchar_t* const kBuiltinNames[IMG_COUNT] = {
    L"menu/up.png", L"menu/dn.png", L"menu/lt.png", L"menu/rt.png", L"menu/pc_fill.png", L"menu/pc_settle.png",
    L"menu/pc_topoff.png", L"menu/puck.png", L"menu/puck_border.png", L"menu/unusedv.png", L"menu/sym_dn_b.png",
    L"menu/sym_up_g.png", L"menu/sym_ex_r.png", L"menu/pwdmask.png", L"menu/sym_check.png",
    L"menu/sym_check_no.png", L"menu/notouch.png", L"menu/novalve.png", L"menu/lowco2.png",
    L"menu/puck_facem.png", L"menu/soda.png", L"menu/water.png", L"menu/midcarb.png", L"menu/undo.png",
    L"menu/cchoose_arrow.png", L"menu/SOConnect.png", L"menu/SONoConnect.png", L"menu/nopayment.png",
    L"size_s.png", L"size_m.png", L"size_l.png", L"size_x.png", L"size_pc.png", L"soda.png", L"water.png",
    L"background.png", L"flav_natural.png", L"wat_natural.png", L"wat_spark.png", L"seqmain.apng", L"seqc1.apng",
    L"seqo1.apng", L"seqc2.apng", L"seqo2.apng", L"seqi.apng", L"seqe1.apng", L"seqe2.apng", L"seqe3.apng",
    L"story_nut.png", L"story_sus.png", L"story_back.png", L"t_quenmoor.png", L"t_yarrowbell.png", L"t_url.png",
    L"t_100natural.png", L"pour.png", L"pour_r.png", L"pour_a.png", L"pour_t.png", L"brand.png", L"brand_a.png",
    L"brand_t.png", L"additive.png", L"additive_r.png", L"additive_a.png", L"additive_t.png", L"olay_nut.png",
    L"olay_sus.png",
};

constexpr uint32_t kSetCount = 11;
// Set order, and the category whose slot image a thumbnail set shows instead.
constexpr uint32_t kSetCategory[kSetCount] = {8192, 1, 64, 128, 256, 512, 16384, 16, 1024, 2048, 4096};
constexpr uint32_t kNeverLoaded = 0xFFFFFFFFu;

uint32_t CfgLocale() { return vCfgLocale.GetCurrent(); }
uint32_t CfgLanguage() { return vCfgLocale.GetLanguage(); }
uint32_t (*vGetLocale)() = CfgLocale;
uint32_t (*vGetLanguage)() = CfgLanguage;

// Grows a slot array to cover slot; the count grows with empty entries.
template <typename T> T* MakeSlot(std::vector<std::unique_ptr<T>>& vppArray, uint32_t slot) {
  // The sum is taken in 64 bits, since slot 0xFFFFFFFF plus 1 would wrap to 0. Entries are
  // allocated one by one, so growing the array does not move an entry whose surface a caller
  // refers to.
  try {
    if (slot >= vppArray.size()) vppArray.resize(slot + 1ull);
    if (!vppArray[slot]) vppArray[slot].reset(new T());
  } catch (const std::bad_alloc&) {
    assertion::Fail("vppArray", "library", __LINE__);
  }
  return vppArray[slot].get();
}

// Reading never grows: a slot beyond the count is missing.
template <typename T> struct slotview {
  const std::vector<std::unique_ptr<T>>& v;
  T* operator[](uint32_t i) const { return i < v.size() ? v[i].get() : nullptr; }
};

struct namedimg {
  gfxdc surface;
  imgref ref;
  bool bLoad = false;
};

struct namedlib {
  explicit namedlib(uint8_t f) : folder(f) {}
  uint8_t folder;
  std::vector<std::unique_ptr<namedimg>> images;
};

struct setimg {
  gfxdc surface;
  std::vector<imgref> refs;  // one per locale
  // The reference that surface was loaded from. An empty name means none, as Load skips unnamed
  // references before comparing.
  imgref current;
  uint32_t uRefCnt = 0;
};

void MakeThumbOf(gfxdc* out, const gfxdc& source) { MakeThumb(out, &source, nullptr); }

class dynimgset {
 public:
  dynimgset(uint32_t category, uint8_t folder, uint32_t locales)
      : m_uCategory(category), m_uFolder(folder), m_uLocales(locales), m_bRefCounted((category & IMGMASK_SETS) != 0) {}
  virtual ~dynimgset() = default;

  uint32_t GetCategory() const { return m_uCategory; }
  uint8_t GetFolder() const { return m_uFolder; }

  setimg* Get(uint32_t slot) const { return slotview<setimg>{m_aImages}[slot]; }
  // A slot made here has one reference per locale, so SetRef can index refs after checking the
  // locale against the count.
  setimg* Make(uint32_t slot) {
    setimg* img = MakeSlot(m_aImages, slot);
    if (img->refs.size() != m_uLocales) img->refs.resize(m_uLocales);
    return img;
  }
  void Acquire(uint32_t slot) { Make(slot)->uRefCnt++; }
  void Release(uint32_t uIdx) {
    slotview<setimg> vLib{m_aImages};
    UI_ASSERT(vLib[uIdx], "library");
    UI_ASSERT(vLib[uIdx]->uRefCnt, "library");
    vLib[uIdx]->uRefCnt--;
  }
  void ReleaseAll() {
    for (auto& img : m_aImages)
      if (img) img->uRefCnt = 0;
  }

  // The current locale, or 0 when the sets do not cover it.
  uint32_t Locale() const {
    uint32_t l = vGetLocale();
    return l < m_uLocales ? l : 0;
  }

  void Reload() {
    uint32_t locale = Locale();
    for (uint32_t slot = 0; slot < m_aImages.size(); slot++) {
      setimg* img = m_aImages[slot].get();
      if (!img) continue;
      if (!m_bRefCounted || img->uRefCnt) {
        Load(slot, locale);
      } else {
        // Unused: dropped, and read from its file again when next wanted.
        img->surface.Assign(vEmptyImage);
        img->current = imgref();
      }
    }
  }

  // True when the slot's image was read anew.
  virtual bool Load(uint32_t slot, uint32_t locale) {
    // Tries the current locale, then locale 0. Say locale 2 names b.png, which cannot be read, and
    // locale 0 names a.png, already held: b.png is tried again and fails without touching the
    // surface, then a.png matches current, so the call returns false with the image in place.
    setimg* img = Get(slot);
    if (!img) return false;
    for (uint32_t l : {locale, 0u}) {
      if (l >= img->refs.size()) continue;
      const imgref& r = img->refs[l];
      if (r.m_vName.IsEmpty()) continue;
      if (img->current == r) return false;
      if (LoadImage(&img->surface, r, nullptr, GetMainContext())) {
        img->current = r;
        return true;
      }
    }
    // Nothing could be loaded. With the name cleared, no named reference matches current, so a
    // later Load reads the file again.
    img->surface.Assign(vEmptyImage);
    img->current.m_vName = widestr();
    return false;
  }

  virtual uint32_t Fetch(uint32_t slot, imgrequest* request, imgjobdone done) {
    // The job loads this one reference only: unlike in Load, a file that fails is not replaced by
    // locale 0's. The set's own surface is not changed.
    const imgref* r = OwnRef(slot);
    if (!r) return AnswerNow(request, vEmptyImage);
    return StartJob(request, *r, done);
  }

  static uint32_t AnswerNow(imgrequest* request, const gfxdc& image) {
    request->m_pTarget->Assign(image);
    request->m_bDone = 1;
    return 1;
  }

 protected:
  // The slot's reference for the current locale, else locale 0's; null
  // when there is no image or neither has a name.
  const imgref* OwnRef(uint32_t slot) const {
    setimg* img = Get(slot);
    if (!img) return nullptr;
    for (uint32_t l : {Locale(), 0u})
      if (l < img->refs.size() && !img->refs[l].m_vName.IsEmpty()) return &img->refs[l];
    return nullptr;
  }

  uint32_t m_uCategory;
  uint8_t m_uFolder;
  uint32_t m_uLocales;
  bool m_bRefCounted;
  std::vector<std::unique_ptr<setimg>> m_aImages;
};

// A slot with a reference of its own shows that image scaled down; otherwise it shows a thumbnail
// of the same slot in the category m_uSource.
class menuimgset : public dynimgset {
 public:
  menuimgset(uint32_t category, uint8_t folder, uint32_t locales, uint32_t source)
      : dynimgset(category, folder, locales), m_uSource(source) {}
  bool Load(uint32_t slot, uint32_t locale) override;
  uint32_t Fetch(uint32_t slot, imgrequest* request, imgjobdone done) override;

 private:
  uint32_t m_uSource;
};

// ---- module state ----
gfxdc vBuiltin[IMG_COUNT];
uint32_t vBuiltinLang[IMG_COUNT];
gfxdc vSlide, vPendingSlide;
widestr vSlideFolder, vLastSlide;
bool vSlideReady = false;
std::unique_ptr<namedlib> vBackground, vFlags;
std::unique_ptr<dynimgset> vSets[kSetCount];
uint32_t vLocaleCount = 0;
bool vDeferred = false;
uint32_t vCollected = 0;

namedlib* FindLib(uint32_t category) {
  if (category == IMGCAT_BACKGROUND) return vBackground.get();
  if (category == IMGCAT_FLAGS) return vFlags.get();
  return nullptr;
}

// Compares for equality, so it takes a single category and finds nothing for a mask of several.
// Before CreateSets it returns null.
dynimgset* FindSet(uint32_t category) {
  for (auto& s : vSets)
    if (s && s->GetCategory() == category) return s.get();
  return nullptr;
}

std::unique_ptr<dynimgset> NewSet(uint32_t index) {
  uint32_t cat = kSetCategory[index];
  // The first six entries of kSetCategory are the brand sets (together 0x23C1, IMGMASK_BRANDS), so
  // reordering that table would change which folder a set reads from.
  uint8_t folder = static_cast<uint8_t>(index < 6 ? FOLDER_BRANDIMAGES : FOLDER_FLAVORIMAGES);
  if (cat == IMGCAT_BRAND_MENU) return std::make_unique<menuimgset>(cat, folder, vLocaleCount, IMGCAT_BRAND_GFX);
  if (cat == IMGCAT_FLAVOR_MENU) return std::make_unique<menuimgset>(cat, folder, vLocaleCount, IMGCAT_FLAVOR_TEXT);
  return std::make_unique<dynimgset>(cat, folder, vLocaleCount);
}

void LibReload(namedlib* lib) {
  if (!lib) return;
  for (auto& img : lib->images) {
    if (!img || !img->bLoad) continue;
    if (img->ref.m_vName.IsEmpty() || !LoadImage(&img->surface, img->ref, nullptr, GetMainContext()))
      img->surface.Assign(vEmptyImage);
    // Cleared after a failure too: a missing file is not tried again until SetNamedRef stores a
    // different reference.
    img->bLoad = false;
  }
}

// A slot already loaded for the current language is skipped. A slot that fell back is marked 0, so
// under another language each call tries that language's file again, while the language 0 image
// stays in place if that fails.
void LoadBuiltins() {
  const uint32_t lang = vGetLanguage();
  const wchar_t* code = vTextTable.GetLangCode(lang);
  const wchar_t* code0 = vTextTable.GetLangCode(0);
  for (uint32_t slot = 0; slot < IMG_COUNT; slot++) {
    if (vBuiltinLang[slot] == lang) continue;
    imgref ref(widestr(kBuiltinNames[slot]), 0, IMGTYPE_AUTO, 
               slot < IMG_ARCHIVE_COUNT ? IMGLOC_ARCHIVE : static_cast<uint8_t>(FOLDER_IMAGES));
    if (code && LoadImage(&vBuiltin[slot], ref, code, GetMainContext())) {
      vBuiltinLang[slot] = lang;
      continue;
    }
    // Language 0's image, unless the slot holds it already; not tried twice
    // when language 0 was the one that failed.
    if (vBuiltinLang[slot] != 0) {
      // At language 0 with a failed load, lang is 0 and code is set, so retry is false and the
      // slot is emptied. At language 2 with language 1's image in the slot, language 0's file is
      // loaded in its place.
      bool retry = code0 && !(lang == 0 && code);
      if (!retry || !LoadImage(&vBuiltin[slot], ref, code0, GetMainContext())) vBuiltin[slot].Assign(vEmptyImage);
    }
    vBuiltinLang[slot] = 0;
  }
}

const gfxdc& SlotOf(namedlib* lib, uint32_t slot) {
  namedimg* img = lib ? slotview<namedimg>{lib->images}[slot] : nullptr;
  return img ? img->surface : vEmptyImage;
}

void Broadcast(uint32_t mask) { pages::SendMessage(pages::PAGE_ALL, pages::MSG_IMAGES_RELOADED, mask & IMGCAT_ALL, 0); }

bool menuimgset::Load(uint32_t slot, uint32_t locale) {
  setimg* img = Make(slot);
  bool own = false;
  for (uint32_t l : {locale, 0u})
    if (l < img->refs.size() && !img->refs[l].m_vName.IsEmpty()) own = true;
  if (own) {
    // Scaled once, when the image was read anew.
    bool fresh = dynimgset::Load(slot, locale);
    // The temporary copy shares the full-size pixels and keeps them while the surface is replaced
    // by the thumbnail. The size test passes over an image without pixels.
    if (fresh && img->surface.GetWidth() > 0 && img->surface.GetHeight() > 0) MakeThumbOf(&img->surface, gfxdc(img->surface));
    return fresh;
  }
  // A borrowed image has no reference of its own, so current is cleared; a reference stored later
  // is then sure to be read.
  img->current.m_vName = widestr();
  // The source is brought up to date first, because Reload walks the sets in table order and both
  // menu sets stand before their sources.
  const gfxdc* source = nullptr;
  if (namedlib* lib = FindLib(m_uSource)) {
    LibReload(lib);
    source = &SlotOf(lib, slot);
  } else if (dynimgset* set = FindSet(m_uSource)) {
    // Called directly, this loads the slot even if its count in the source set is 0. The source's
    // own Reload may drop it afterwards; the thumbnail has pixels of its own.
    set->Load(slot, set->Locale());
    setimg* s = set->Get(slot);
    source = s ? &s->surface : &vEmptyImage;
  } else if (m_uSource == IMGCAT_BUILTIN) {
    LoadBuiltins();
    source = slot < IMG_COUNT ? &vBuiltin[slot] : &vEmptyImage;
  }
  if (!source) {
    img->surface.Assign(vEmptyImage);
    return false;
  }
  MakeThumbOf(&img->surface, gfxdc(*source));
  return true;
}

uint32_t menuimgset::Fetch(uint32_t slot, imgrequest* request, imgjobdone done) {
  if (const imgref* r = OwnRef(slot)) return StartJob(request, *r, done);
  // The job loads the source's reference and MakeThumb shrinks it when Poll collects it. The
  // qualified call bypasses virtual dispatch, so the request is not passed on to a further source.
  if (dynimgset* set = FindSet(m_uSource)) return set->dynimgset::Fetch(slot, request, MakeThumb);
  if (FindLib(m_uSource) || m_uSource == IMGCAT_BUILTIN || m_uSource == IMGCAT_SLIDE)
    return AnswerNow(request, GetImage(m_uSource, slot));
  return AnswerNow(request, vEmptyImage);
}

}  // namespace

void SetLocaleSource(uint32_t (*locale)(), uint32_t (*language)()) {
  vGetLocale = locale ? locale : CfgLocale;
  vGetLanguage = language ? language : CfgLanguage;
}

// ---- life cycle ----

void Init() {
  xmlInitParser();  // before any load, which may run on the job's thread
  vBackground = std::make_unique<namedlib>(static_cast<uint8_t>(FOLDER_CUSTOM));
  vFlags = std::make_unique<namedlib>(static_cast<uint8_t>(FOLDER_FLAGS));
  for (auto& s : vSets) s.reset();
  vLocaleCount = 0;
  for (uint32_t i = 0; i < IMG_COUNT; i++) {
    vBuiltin[i].Assign(vEmptyImage);
    vBuiltinLang[i] = kNeverLoaded;
  }
  vSlide.Assign(vEmptyImage);
  vPendingSlide.Assign(vEmptyImage);
  vSlideFolder = widestr();
  vLastSlide = widestr();
  vSlideReady = false;
  vDeferred = true;
  vCollected = 0;
}

void Shutdown() {
  ShutdownLoader();
  for (auto& s : vSets) s.reset();
  vBackground.reset();
  vFlags.reset();
  for (gfxdc& b : vBuiltin) b.Assign(vEmptyImage);
  vSlide.Assign(vEmptyImage);
  vPendingSlide.Assign(vEmptyImage);
}

void EndDeferredReload() {
  // Cleared before the call, or Reload would only collect the mask again.
  vDeferred = false;
  uint32_t mask = vCollected;
  vCollected = 0;
  Reload(mask);
}

// ---- references ----

bool CreateSets(uint32_t localeCount) {
  // The old sets go with their references and counts, so SetRef and Acquire have to be called
  // anew, and surfaces that GetImage returned from them are no longer valid.
  for (auto& s : vSets) s.reset();
  vLocaleCount = localeCount;
  for (uint32_t i = 0; i < kSetCount; i++) vSets[i] = NewSet(i);
  return true;
}

void SetRef(uint32_t category, uint32_t locale, uint32_t slot, uint8_t location, const widestr& name,
            uint16_t member, uint8_t type) {
  dynimgset* set = FindSet(category);
  if (!set || locale >= vLocaleCount) return;
  // Only the reference changes here; the next Load compares it with current and so notices the
  // difference. An unknown set or a locale out of range has been ignored above.
  set->Make(slot)->refs[locale] = imgref(name, member, type, location);
}

void SetFile(uint32_t category, uint32_t locale, uint32_t slot, const widestr& name) {
  if (dynimgset* set = FindSet(category)) SetRef(category, locale, slot, set->GetFolder(), name, 0, IMGTYPE_AUTO);
}

void SetNamed(uint32_t category, uint32_t slot, const widestr& name) {
  if (namedlib* lib = FindLib(category)) SetNamedRef(category, slot, lib->folder, name, 0, IMGTYPE_AUTO);
}

void SetNamedRef(uint32_t category, uint32_t slot, uint8_t location, const widestr& name, uint16_t member,
                 uint8_t type) {
  namedlib* lib = FindLib(category);
  if (!lib) return;
  namedimg* img = MakeSlot(lib->images, slot);
  imgref ref(name, member, type, location);
  // Storing an equal reference leaves bLoad as it is, so repeating the same configuration costs no
  // load.
  if (img->ref != ref) {
    img->ref = ref;
    img->bLoad = true;
  }
}

void Acquire(uint32_t mask, uint32_t slot) {
  for (auto& s : vSets)
    if (s && (s->GetCategory() & mask)) s->Acquire(slot);
}

// The mask must not select a set in which the slot was not acquired, since each selected set
// checks its own count.
void Release(uint32_t mask, uint32_t slot) {
  for (auto& s : vSets)
    if (s && (s->GetCategory() & mask)) s->Release(slot);
}

void ReleaseAll(uint32_t mask) {
  for (auto& s : vSets)
    if (s && (s->GetCategory() & mask)) s->ReleaseAll();
}

void ResetSets(uint32_t mask) {
  if (mask & IMGCAT_BACKGROUND) vBackground = std::make_unique<namedlib>(static_cast<uint8_t>(FOLDER_CUSTOM));
  if (mask & IMGCAT_FLAGS) vFlags = std::make_unique<namedlib>(static_cast<uint8_t>(FOLDER_FLAGS));
  // A selected set is rebuilt without references or counts. Before CreateSets the locale count is
  // 0 and no set is made.
  for (uint32_t i = 0; i < kSetCount; i++) {
    if (!(kSetCategory[i] & mask)) continue;
    vSets[i].reset();
    if (vLocaleCount) vSets[i] = NewSet(i);
  }
  Broadcast(mask);
}

// ---- loading and reading ----

void Reload(uint32_t mask) {
  if (vDeferred) {
    vCollected |= mask;
    return;
  }
  if (mask & IMGCAT_BACKGROUND) LibReload(vBackground.get());
  if (mask & IMGCAT_FLAGS) LibReload(vFlags.get());
  for (auto& s : vSets)
    if (s && (s->GetCategory() & mask)) s->Reload();
  if (mask & IMGCAT_BUILTIN) LoadBuiltins();
  // Sent after all loading, so pages that ask for images in response get the new ones; an empty
  // mask is broadcast as well.
  Broadcast(mask);
}

gfxdc& GetImage(uint32_t category, uint32_t slot) {
  if (namedlib* lib = FindLib(category)) {
    namedimg* img = slotview<namedimg>{lib->images}[slot];
    return img ? img->surface : vEmptyImage;
  }
  if (category == IMGCAT_BUILTIN) return slot < IMG_COUNT ? vBuiltin[slot] : vEmptyImage;
  if (category == IMGCAT_SLIDE) return vSlide;
  if (dynimgset* set = FindSet(category)) {
    setimg* img = set->Get(slot);
    return img ? img->surface : vEmptyImage;
  }
  return vEmptyImage;
}

// Only a set can answer later, through the job. Libraries, built-in images and the slide are
// already in memory and are answered at once; an unknown category gets the empty image.
uint32_t Fetch(uint32_t category, uint32_t slot, imgrequest* request) {
  if (dynimgset* set = FindSet(category)) return set->Fetch(slot, request, nullptr);
  return dynimgset::AnswerNow(request, GetImage(category, slot));
}

// ---- slide show ----

void SetSlideFolder(const widestr& subfolder) {
  if (vSlideFolder.IsEqual(subfolder)) return;
  vSlideFolder = subfolder;
  vLastSlide = widestr();
  vSlideReady = false;
}

// One pass finds both the slide after the last one and the first slide as the fallback. With
// a.png, b.tga, c.png and last b.tga, first is a.png and next is c.png; after c.png there is no
// next, so the show returns to a.png. If the last file is gone from the folder, it also starts
// from the first.
void LoadNextSlide() {
  if (vSlideReady) return;
  const wchar_t* sub = vSlideFolder.IsEmpty() ? nullptr : vSlideFolder.GetText();
  // A sub-folder that would leave the slide folder gives no path (logged).
  const char* folder = filesys::GetPath(FOLDER_SLIDES, sub);
  std::unique_ptr<filesysdiritt> dir(folder ? filesys::OpenDir(folder) : nullptr);
  widestr first, next;
  bool seenLast = false;
  if (dir) {
    widestr name;
    bool isDir = false;
    while (dir->Next(name, isDir)) {
      if (isDir) continue;
      // Only the text from the last dot counts, in upper or lower case: X.PNG is taken, x.apng is
      // not.
      const wchar_t* dot = wcsrchr(name.GetText(), L'.');
      bool slide = dot && (!wcscasecmp(dot, L".tga") || !wcscasecmp(dot, L".png"));
      if (slide && seenLast) {
        next = name;
        break;
      }
      if (!vLastSlide.IsEmpty() && name.IsEqual(vLastSlide)) seenLast = true;
      else if (slide && first.IsEmpty()) first = name;
    }
  }
  const widestr& pick = next.IsEmpty() ? first : next;
  if (pick.IsEmpty()) {
    vPendingSlide.Assign(vEmptyImage);
    vLastSlide = widestr();
    return;
  }
  vSlideReady = LoadImage(&vPendingSlide, imgref(pick, 0, IMGTYPE_AUTO, static_cast<uint8_t>(FOLDER_SLIDES)), sub, GetMainContext());
  // Stored after a failed load as well, so the next call looks for the file after it and does not
  // stop at one that cannot be read. Such a failure leaves vPendingSlide as it was.
  vLastSlide = pick;
}

// A slide prepared earlier is only handed over, which keeps the file read out of this call;
// clearing vSlideReady lets LoadNextSlide prepare another.
void ShowNextSlide() {
  if (!vSlideReady) LoadNextSlide();
  vSlideReady = false;
  vSlide.Assign(vPendingSlide);
}

}  // namespace images
