// Image references and the small records of image loading.
#pragma once

#include <cstdint>

#include "base/widestr.h"

class gfxdc;

// Kind of an image file.
enum : uint8_t {
  IMGTYPE_AUTO = 0,  // decided by the file extension
  IMGTYPE_PNG = 1,
  IMGTYPE_TGA = 2,
  IMGTYPE_APNG = 3,  // animated PNG: its default image, without the pixel limit
};

// Location of the resource archive appended to the program's own file (the
// folder id of the executable); 0 to 12 are folder ids.
constexpr uint8_t IMGLOC_ARCHIVE = 13;

// Names an image: a file (possibly with sub-folders) in a folder, a member of
// a package file named by location and name, or an entry of the resource
// archive, found by name (member 0).
struct imgref {
  widestr m_vName;
  uint16_t m_uMember = 0;
  uint8_t m_uType = IMGTYPE_AUTO;
  uint8_t m_uLocation = 0;

  imgref() = default;
  imgref(const widestr& name, uint16_t member, uint8_t type, uint8_t location)
      : m_vName(name), m_uMember(member), m_uType(type), m_uLocation(location) {}
  bool operator==(const imgref& o) const {
    return m_uMember == o.m_uMember && m_uType == o.m_uType && m_uLocation == o.m_uLocation &&
           m_vName.IsEqual(o.m_vName);
  }
  bool operator!=(const imgref& o) const { return !(*this == o); }
};

// Answer slot of a deferred load: the target receives the image, then done
// is set.
struct imgrequest {
  gfxdc* m_pTarget = nullptr;
  uint8_t m_bDone = 0;
};

// Per-thread load context: the scratch pixel buffer that PNG decoding reuses,
// and whether progress lines are written.
struct imgloadctx {
  uint32_t* m_pdwScratch = nullptr;
  uint32_t m_uCapacity = 0;
  uint8_t m_bLog = 0;
};

// Builds a job's result from the image it loaded (the thumbnail maker).
using imgjobdone = void (*)(gfxdc* result, const gfxdc* loaded, imgrequest* request);
