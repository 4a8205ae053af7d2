// The image library: every image the screens draw, ready as a surface and
// handed out by category bit and slot, and the loader that turns an image
// reference into a surface (PNG and animated PNG through libpng, TGA through
// tgadecoder; from folders, package members and the resource archive).
//
// Categories: the 68 built-in images (fixed slots, per language, falling back
// to language 0), two named libraries (background, locale flags), eleven
// reference-counted per-locale image sets for brands and flavors (two of them
// 100 x 100 menu thumbnails) and the slide-show image. Configuration stores
// references; a reload of a category loads them and tells every page
// (MSG_IMAGES_RELOADED, a = the reloaded mask). Anything missing is
// vEmptyImage. Reloads asked before EndDeferredReload are merged into one.
//
// Main thread only, except the one background job, which loads into its own
// surface with its own context and is collected by Poll on the main thread.
// Load progress and failures are printed on standard output.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "imgref.h"

class gfxdc;

// Category bits; a mask is their sum.
enum : uint32_t {
  IMGCAT_BRAND_GFX = 1,
  IMGCAT_BUILTIN = 2,
  IMGCAT_FLAGS = 4,
  IMGCAT_BACKGROUND = 8,
  IMGCAT_FLAVOR_TEXT = 16,
  IMGCAT_SLIDE = 32,
  IMGCAT_BRAND_TEXT = 64,
  IMGCAT_BRAND_OUT = 128,
  IMGCAT_BRAND_MENU = 8192,
  IMGCAT_FLAVOR_MENU = 16384,
  IMGCAT_ALL = 0x7FFF,      // every category (the start-up reload)
  IMGMASK_LOCALE = 0x7FD3,  // sets and built-in images (a change of locale)
  IMGMASK_SETS = 0x7FD1,    // the eleven sets
  IMGMASK_THUMBS = 0x6000,  // both thumbnail sets
  IMGMASK_BRANDS = 0x23C1,
  IMGMASK_FLAVORS = 0x5C10,
};

// Built-in image slots, named after their files.
enum : uint32_t {
  IMG_MENU_UP, IMG_MENU_DN, IMG_MENU_LT, IMG_MENU_RT, IMG_MENU_PC_FILL, IMG_MENU_PC_SETTLE, IMG_MENU_PC_TOPOFF,
  IMG_MENU_PUCK, IMG_MENU_PUCK_BORDER, IMG_MENU_UNUSEDV, IMG_MENU_SYM_DN_B, IMG_MENU_SYM_UP_G, IMG_MENU_SYM_EX_R,
  IMG_MENU_PWDMASK, IMG_MENU_SYM_CHECK, IMG_MENU_SYM_CHECK_NO, IMG_MENU_NOTOUCH, IMG_MENU_NOVALVE,
  IMG_MENU_LOWCO2, IMG_MENU_PUCK_FACEM, IMG_MENU_SODA, IMG_MENU_WATER, IMG_MENU_MIDCARB, IMG_MENU_UNDO,
  IMG_MENU_CCHOOSE_ARROW, IMG_MENU_SOCONNECT, IMG_MENU_SONOCONNECT, IMG_MENU_NOPAYMENT,
  IMG_SIZE_S, IMG_SIZE_M, IMG_SIZE_L, IMG_SIZE_X, IMG_SIZE_PC, IMG_SODA, IMG_WATER, IMG_BACKGROUND,
  IMG_FLAV_NATURAL, IMG_WAT_NATURAL, IMG_WAT_SPARK, IMG_SEQMAIN, IMG_SEQC1, IMG_SEQO1, IMG_SEQC2, IMG_SEQO2,
  IMG_SEQI, IMG_SEQE1, IMG_SEQE2, IMG_SEQE3, IMG_STORY_NUT, IMG_STORY_SUS, IMG_STORY_BACK, IMG_T_QUENMOOR,
  IMG_T_YARROWBELL, IMG_T_URL, IMG_T_100NATURAL, IMG_POUR, IMG_POUR_R, IMG_POUR_A, IMG_POUR_T, IMG_BRAND,
  IMG_BRAND_A, IMG_BRAND_T, IMG_ADDITIVE, IMG_ADDITIVE_R, IMG_ADDITIVE_A, IMG_ADDITIVE_T, IMG_OLAY_NUT,
  IMG_OLAY_SUS,
  IMG_COUNT,
  IMG_ARCHIVE_COUNT = IMG_MENU_NOPAYMENT + 1,  // slots read from the resource archive
};

// The answer for anything missing: a surface without pixels.
extern gfxdc vEmptyImage;

namespace images {

// ---- life cycle (start-up and shut-down order) ----
// Empty libraries, no sets, every built-in never loaded, reloads deferred.
void Init();
// Ends the deferral: one reload of every mask asked meanwhile, one broadcast.
void EndDeferredReload();
// Waits for a running job, then frees the sets, the libraries and the
// scratch buffers.
void Shutdown();
// Per tick: collects a finished background job into its request.
void Poll();

// ---- references (configuration) ----
// Recreates the eleven sets empty for localeCount locales; true when all exist.
bool CreateSets(uint32_t localeCount);
// Stores the reference of one locale in a set slot; nothing is loaded.
void SetRef(uint32_t category, uint32_t locale, uint32_t slot, uint8_t location, const widestr& name,
            uint16_t member, uint8_t type);
// SetRef with the set's own folder, member 0, kind by extension.
void SetFile(uint32_t category, uint32_t locale, uint32_t slot, const widestr& name);
// Named libraries (categories 8 and 4): the image changes at the next reload
// when the reference differs from the stored one.
void SetNamed(uint32_t category, uint32_t slot, const widestr& name);
void SetNamedRef(uint32_t category, uint32_t slot, uint8_t location, const widestr& name, uint16_t member,
                 uint8_t type);
// Reference counts of a slot in every set of the mask. Releasing a count
// that was never acquired is fatal.
void Acquire(uint32_t mask, uint32_t slot);
void Release(uint32_t mask, uint32_t slot);
void ReleaseAll(uint32_t mask);
// Empties the named libraries and sets of the mask, then broadcasts.
void ResetSets(uint32_t mask);

// ---- loading and reading ----
// Loads what the mask selects and broadcasts MSG_IMAGES_RELOADED.
void Reload(uint32_t mask);
// The slot's surface (vEmptyImage when missing), valid until the next reload
// of its category; callers copy it (sharing the pixels) or draw from it.
gfxdc& GetImage(uint32_t category, uint32_t slot);
// 1: the request is answered (at once, or later through the job: wait for
// its done flag); 0: busy, ask again on a later frame.
uint32_t Fetch(uint32_t category, uint32_t slot, imgrequest* request);
// The slide show over the files of the slide folder, in directory order.
void SetSlideFolder(const widestr& subfolder);
void LoadNextSlide();
void ShowNextSlide();

// ---- the loader ----
// Loads ref (subfolder, may be null, goes between folder and name and is the
// archive key's prefix). On success dst shares the new surface's pixels; on
// failure dst is unchanged.
bool LoadImage(gfxdc* dst, const imgref& ref, const wchar_t* subfolder, imgloadctx* ctx);
// The entry for key in an archive directory document (member 0 of the
// archive): member index and image kind, knownType false for a type that is
// none of PNG, TGA or animated PNG. False when the document does not parse or
// has no usable entry for key; name (the archive) names a refused document.
bool FindInDirectory(const char* doc, uint32_t size, const wchar_t* key, uint32_t* index, uint8_t* kind,
                     bool* knownType, const char* name = nullptr);
// The decoding step of LoadImage for a file in memory (kind PNG, TGA or
// animated PNG); the progress line's "Loading" prefix is the caller's.
bool DecodeImage(gfxdc* dst, const char* data, uint32_t size, uint8_t kind, imgloadctx* ctx);
// Starts the one background job; 0 while another job runs (after collecting
// a finished one), else nonzero.
uint32_t StartJob(imgrequest* request, const imgref& ref, imgjobdone done);
// The job callback of the thumbnail sets: a 100 x 100 stretched copy.
void MakeThumb(gfxdc* result, const gfxdc* loaded, imgrequest* request);
// The main thread's load context (logging on).
imgloadctx* GetMainContext();
// Test seam: the current locale and phrase language the library follows;
// null restores those of vCfgLocale.
void SetLocaleSource(uint32_t (*locale)(), uint32_t (*language)());
// Part of Shutdown: waits for a running job (its request stays unanswered)
// and frees both contexts' scratch buffers.
void ShutdownLoader();

}  // namespace images
