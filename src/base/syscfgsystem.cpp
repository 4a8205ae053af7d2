/*
 * Parses the board's XML configuration, keeps the document for later lookups and answers queries
 * about six components through one descriptor interface. Until Load has run, lookups and component
 * queries give only defaults. It records the start tick, registers the device handlers, parses the
 * file, sets up screen and touch and builds the descriptors. Those built from the document take
 * their values at construction, while the sysman and datalog ones read vSysman and vDatalog at
 * each call, so data that arrives later shows without a rebuild. OnSystemInfo fills vSysman;
 * DevAdd and DevRem follow the touch screen at run time.
 */
#include "base/syscfgsystem.h"

#include <syslog.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>
#include <vector>

#include "base/osutil.h"
#include "base/strutil.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "linux/linuxtouch.h"
#include "linux/version.h"
#include "pages.h"
#include "sysman/requests.h"

namespace syscfgsystem {
namespace {

using featureset = std::set<widestr>;

const char kSystemFile[] = "/var/system.xml";
const char kManifestFile[] = "/usr/zerbix/.manifest";

// Decimal text as wcstol reads it (0 for empty or missing), kept in 32 bits.
int32_t ToInt(const widestr& text) {
  // Clamped rather than cut to 32 bits, which could turn a large number into a negative one:
  // 3000000000 gives 2147483647.
  long long v = wcstoll(text.GetText(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A null context gives the empty text, so callers can pass on a failed load or lookup without a
// test of their own.
widestr Text(xpathcontext* at, const char* expression) {
  widestr out;
  if (at) at->GetString(expression, out);
  return out;
}

// The first node an expression selects, as a context; null when none.
std::unique_ptr<xpathitt> First(xpathcontext* at, const xpathtext& expression) {
  // An iterator that selected nothing is destroyed here, so one null test covers both a missing
  // parent and a missing node.
  std::unique_ptr<xpathitt> it(at ? at->Select(expression) : nullptr);
  if (!it || !it->IsValid()) return nullptr;
  return it;
}

// Empty names are dropped and the set merges duplicates: the list "a,,b,a" leaves a and b.
void AddFeature(featureset& set, const wchar_t* begin, size_t n) {
  if (n) set.insert(widestr(begin, static_cast<unsigned>(n)));
}

class stdsystem : public syscfgman {
 public:
  // Reads everything during construction and does not keep node, which Load destroys right
  // afterwards. A null node leaves the texts and features empty and the version 0.
  explicit stdsystem(xpathcontext* node) : m_uMajor(0), m_uMinor(0), m_uBuild(0) {
    if (!node) return;
    m_sName = Text(node, "name");
    m_sUnid = Text(node, "unid");
    m_sVersion = Text(node, "version");
    ParseVersion(m_sVersion.GetText(), m_uMajor, m_uMinor, m_uBuild);
    std::unique_ptr<xpathitt> it(node->Select("featureset/feature"));
    for (; it && it->IsValid(); it->Next()) {
      widestr f;
      it->GetString(".", f);
      AddFeature(m_Features, f.GetText(), f.GetLength());
    }
  }
  bool IsPresent() override { return true; }
  widestr GetName() override { return m_sName; }
  widestr GetUnid() override { return m_sUnid; }
  widestr GetVersion() override { return m_sVersion; }
  uint8_t GetMajor() override { return m_uMajor; }
  uint8_t GetMinor() override { return m_uMinor; }
  uint16_t GetBuild() override { return m_uBuild; }
  bool HasFeature(const widestr& name) override { return m_Features.count(name) != 0; }

 private:
  widestr m_sName, m_sUnid, m_sVersion;
  uint8_t m_uMajor, m_uMinor;
  uint16_t m_uBuild;
  featureset m_Features;
};

// What the system manager's system reply tells about itself.
struct sysmaninfo {
  bool m_bPresent = false;
  widestr m_sVersion, m_sName, m_sUnid;
  uint8_t m_uMajor = 0, m_uMinor = 0;
  uint16_t m_uBuild = 0;
  featureset m_Features;
};
// Written by OnSystemInfo and read by sysmansystem. It lies outside the descriptor, so deleting
// and rebuilding the descriptors does not lose it.
sysmaninfo vSysman;

class sysmansystem : public syscfgman {
 public:
  bool IsPresent() override { return vSysman.m_bPresent; }
  widestr GetName() override { return vSysman.m_sName; }
  widestr GetUnid() override { return vSysman.m_sUnid; }
  widestr GetVersion() override { return vSysman.m_sVersion; }
  uint8_t GetMajor() override { return vSysman.m_uMajor; }
  uint8_t GetMinor() override { return vSysman.m_uMinor; }
  uint16_t GetBuild() override { return vSysman.m_uBuild; }
  bool HasFeature(const widestr& name) override { return vSysman.m_Features.count(name) != 0; }
};

class uisystem : public syscfgman {
 public:
  uisystem() {
    std::unique_ptr<xpathdoc> manifest(xpathdoc::Load(kManifestFile));
    // A manifest that did not load also gives an empty text here, so both cases take the fallback
    // below.
    m_sUnid = Text(manifest.get(), "/manifest/uiinfo/unid");
    if (m_sUnid.GetLength() == 0) m_sUnid = widestr(L"ivra");
    m_sVersion = strutil::FormatVersion(version::GetMajor(), version::GetMinor(), version::GetBuild(), 0);
  }
  bool IsPresent() override { return true; }
  widestr GetName() override { return widestr(L"Quenmoor"); }
  widestr GetUnid() override { return m_sUnid; }
  widestr GetVersion() override { return m_sVersion; }
  uint8_t GetMajor() override { return static_cast<uint8_t>(version::GetMajor()); }
  uint8_t GetMinor() override { return static_cast<uint8_t>(version::GetMinor()); }
  uint16_t GetBuild() override { return static_cast<uint16_t>(version::GetBuild()); }
  bool HasFeature(const widestr&) override { return false; }

 private:
  widestr m_sUnid, m_sVersion;
};

datalogsource* vDatalog = nullptr;

// Looks at vDatalog anew in each query, so a source may be set or removed at any time on the main
// thread. IsPresent also needs a connection; the other queries are forwarded without one.
class datalogsystem : public syscfgman {
 public:
  bool IsPresent() override { return vDatalog && vDatalog->IsConnected(); }
  widestr GetName() override { return vDatalog ? vDatalog->GetName() : widestr(); }
  widestr GetUnid() override { return vDatalog ? vDatalog->GetUnid() : widestr(); }
  widestr GetVersion() override { return vDatalog ? vDatalog->GetVersion() : widestr(); }
  uint8_t GetMajor() override { return vDatalog ? vDatalog->GetMajor() : 0; }
  uint8_t GetMinor() override { return vDatalog ? vDatalog->GetMinor() : 0; }
  uint16_t GetBuild() override { return vDatalog ? vDatalog->GetBuild() : 0; }
  bool HasFeature(const widestr& name) override { return vDatalog && vDatalog->HasFeature(name); }
};

// Tick of the latest Load, from which DevAdd measures the USB settling time.
uint32_t vStartTick = 0;
std::vector<char> vNarrow;
// Owned here and replaced by Load. Null before Load and after Unload, which GetSetting and First
// accept.
xpathdoc* vDoc = nullptr;
syscfgman* vComp[COMP_COUNT] = {};

// Also null before Load and after Unload, so the public queries then give the same defaults as for
// an index out of range.
syscfgman* Comp(uint32_t index) { return index < COMP_COUNT ? vComp[index] : nullptr; }

// The named element of a list: prefix + quoted name + "]".
std::unique_ptr<xpathitt> Named(const char* prefix, const wchar_t* name) {
  // Quoting keeps a quote character inside the name from ending the literal early and changing the
  // expression. A null name is looked up as the empty text.
  widestr expr = widestr::Concat(widestr(prefix), xpath::QuoteLiteral(name ? name : L"").GetText());
  return First(vDoc, widestr::Concat(expr, L"]"));
}

// A number read with ParseDouble, in single precision and clamped to 0..1.
bool ParseShare(xpathcontext* at, const char* expression, float& out) {
  widestr text = Text(at, expression);
  double v = 0;
  // A missing or malformed text returns false and leaves out untouched. Otherwise 1.5 becomes 1
  // and -0.2 becomes 0.
  if (!strutil::ParseDouble(text.GetText(), &v)) return false;
  float f = static_cast<float>(v);
  out = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  return true;
}

// Digits at p as a number capped at limit; how many digits there were.
uint32_t ReadCapped(const wchar_t*& p, uint32_t limit, uint32_t& value) {
  uint32_t digits = 0;
  value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p, ++digits) {
    // Capping after each digit keeps the product within 32 bits for the limits used here, however
    // long the number, while the cursor still passes all digits. With limit 255, "300" runs 3, 30,
    // 300 and ends as 255.
    value = value * 10 + static_cast<uint32_t>(*p - L'0');
    if (value > limit) value = limit;
  }
  return digits;
}

// Fills v in the order linuxtouch::Open takes its arguments, so names and that call must change
// together. A parameter not given stays 0, and the last of several with the same name wins.
void ReadTouchCalibration(const sysman::param* params, uint32_t count, int32_t v[5]) {
  static const wchar_t* const names[5] = {L"rot", L"xmin", L"xmax", L"ymin", L"ymax"};
  for (uint32_t i = 0; i < 5; ++i) v[i] = 0;
  for (uint32_t i = 0; params && i < count; ++i) {
    if (!params[i].m_pName) continue;
    for (uint32_t k = 0; k < 5; ++k)
      if (wcscmp(params[i].m_pName, names[k]) == 0) v[k] = ToInt(widestr(params[i].m_pValue ? params[i].m_pValue : L""));
  }
}

const wchar_t* OrEmpty(const wchar_t* text) { return text ? text : L""; }

}  // namespace

// The source is not owned: its owner must pass null here before destroying it, since the
// descriptor would go on using the pointer.
void SetDatalogSource(datalogsource* source) { vDatalog = source; }

void Load() {
  // Taken before the handlers are registered, because DevAdd compares against it.
  vStartTick = osutil::GetTickMs();
  vNarrow.clear();
  sysman::SetDeviceAddedHandler(DevAdd, nullptr);
  sysman::SetDeviceRemovedHandler(DevRem, nullptr);

  delete vDoc;
  vDoc = xpathdoc::Load(kSystemFile);
  // The selections below use vDoc without a null test, so an empty document takes the place of one
  // that did not load.
  if (!vDoc) {
    syslog(LOG_ERR, "Could not load system.xml!\n");
    vDoc = xpathdoc::Create("system");
  }
  syslog(LOG_NOTICE, "Running on system board \"%ls\"\n", GetSetting(L"name").GetText());

  std::unique_ptr<xpathitt> it(vDoc->Select("/system/fblist/fb[name='MainLCD']"));
  for (; it && it->IsValid(); it->Next()) {
    int32_t w = ToInt(Text(it.get(), "xres")), h = ToInt(Text(it.get(), "yres"));
    // A missing or unreadable size reads as 0 and is skipped, leaving the screen size as it was.
    if (w > 0 && h > 0) linuxtouch::SetScreenSize(0, w, h);
  }
  it.reset(vDoc->Select("/system/inputlist/input[name='MainTouch']"));
  for (; it && it->IsValid(); it->Next()) {
    widestr path = Text(it.get(), "value");
    if (path.GetLength() == 0) continue;
    linuxtouch::Open(0, path, ToInt(Text(it.get(), "rot")), ToInt(Text(it.get(), "xmin")),
                     ToInt(Text(it.get(), "xmax")), ToInt(Text(it.get(), "ymin")), ToInt(Text(it.get(), "ymax")));
  }

  // Descriptors of an earlier Load are freed first, so calling Load again does not leak them.
  for (syscfgman*& c : vComp) {
    delete c;
    c = nullptr;
  }
  vComp[COMP_OSIMG] = new stdsystem(First(vDoc, "/system/osimg").get());
  vComp[COMP_SYSMAN] = new sysmansystem();
  vComp[COMP_SYSMODULE] = new stdsystem(First(vDoc, "/system/sysmodule").get());
  vComp[COMP_PLATFORM] = new stdsystem(First(vDoc, "/system/platform").get());
  vComp[COMP_UI] = new uisystem();
  vComp[COMP_DATALOG] = new datalogsystem();

  // Asked for last, when the document and all descriptors are in place for the reply.
  sysman::RequestSystemInfo(OnSystemInfo, nullptr);
}

void Unload() {
  // Each slot is nulled as well as freed, so a later query finds no component instead of a
  // dangling pointer.
  for (syscfgman*& c : vComp) {
    delete c;
    c = nullptr;
  }
  // The swap gives the memory back, which clear() need not do. Pointers from ToNarrow end here.
  std::vector<char>().swap(vNarrow);
  delete vDoc;
  vDoc = nullptr;
}

widestr GetSetting(const wchar_t* name) {
  widestr out;
  // The name goes into the path unquoted, so it has to be a plain element name and not free text.
  if (vDoc && name) vDoc->GetString(widestr::Concat(widestr(L"/system/settings/"), name), out);
  return out;
}

void GetGpioPaths(const wchar_t* name, gpioinfo& out) {
  // Reset first, so paths from an earlier lookup in the same object do not survive when the line
  // is missing.
  out = gpioinfo();
  std::unique_ptr<xpathitt> node = Named("/system/gpiolist/gpio[name=", name);
  if (!node) return;
  out.m_sExportId = Text(node.get(), "exportid");
  out.m_sExport = Text(node.get(), "export");
  out.m_sUnexport = Text(node.get(), "unexport");
  out.m_sDirection = Text(node.get(), "direction");
  out.m_sValue = Text(node.get(), "value");
}

// Works in two steps: the bounds "min" and "max" give lo and hi, then the optional shares "minsp"
// and "maxsp" narrow them. With 0..100 and shares 0.25 and 0.75 the result is 25..75. The shares
// count only when both can be read.
void GetPwmRange(const wchar_t* name, pwminfo& out) {
  out.m_sPath = widestr();
  out.m_uMax = 100;
  out.m_uMin = 0;
  std::unique_ptr<xpathitt> node = Named("/system/pwmlist/pwm[name=", name);
  if (!node) return;
  out.m_sPath = Text(node.get(), "bright");
  // Kept in 64 bits and below the top so that maximum = minimum + 1 fits.
  auto readBound = [&](const char* child, int64_t fallback) {
    widestr text = Text(node.get(), child);
    if (text.GetLength() == 0) return fallback;
    long long v = wcstoll(text.GetText(), nullptr, 10);
    return v < 0 ? 0 : (v > UINT32_MAX ? static_cast<int64_t>(UINT32_MAX) : static_cast<int64_t>(v));
  };
  int64_t lo = readBound("min", 0), hi = readBound("max", 100);
  if (lo > static_cast<int64_t>(UINT32_MAX) - 1) lo = static_cast<int64_t>(UINT32_MAX) - 1;
  // Equal or inverted bounds give a range of one step: minimum 50 with maximum 20 becomes 50..51.
  if (hi <= lo) hi = lo + 1;

  float minsp = 0, maxsp = 0;
  if (ParseShare(node.get(), "minsp", minsp) && ParseShare(node.get(), "maxsp", maxsp)) {
    if (maxsp < minsp) std::swap(minsp, maxsp);
    float span = static_cast<float>(hi - lo), base = static_cast<float>(lo);
    // Single precision as the panel makers' tables give it, kept inside the range.
    auto at = [&](float share) {
      int64_t v = static_cast<int64_t>(base + share * span);
      return v < lo ? lo : (v > hi ? hi : v);
    };
    int64_t nlo = at(minsp), nhi = at(maxsp);
    // Equal shares would leave an empty range, so it is widened by one step, downwards where there
    // is room. In 0..100, two shares of 1 give 99..100 and two of 0 give 0..1.
    if (nlo == nhi) {
      if (lo < nlo) nlo = nhi - 1;
      else nhi = nlo + 1;
    }
    lo = nlo;
    hi = nhi;
  }
  out.m_uMin = static_cast<uint32_t>(lo);
  out.m_uMax = static_cast<uint32_t>(hi);
}

const char* ToNarrow(const widestr& text) {
  utf8str u(text);
  // One more byte for the terminator, which the copy below takes along.
  size_t need = static_cast<size_t>(u.GetLength()) + 1;
  try {
    // The buffer does not shrink for a shorter text, so its size says nothing about the text; the
    // terminator marks the end.
    if (vNarrow.size() < need) vNarrow.resize(need);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::copy(u.GetText(), u.GetText() + need, vNarrow.begin());
  return vNarrow.data();
}

bool IsPresent(uint32_t index) { return Comp(index) && Comp(index)->IsPresent(); }
widestr GetName(uint32_t index) { return Comp(index) ? Comp(index)->GetName() : widestr(); }
widestr GetUnid(uint32_t index) { return Comp(index) ? Comp(index)->GetUnid() : widestr(); }
widestr GetVersion(uint32_t index) { return Comp(index) ? Comp(index)->GetVersion() : widestr(); }
uint8_t GetMajor(uint32_t index) { return Comp(index) ? Comp(index)->GetMajor() : 0; }
uint8_t GetMinor(uint32_t index) { return Comp(index) ? Comp(index)->GetMinor() : 0; }
uint16_t GetBuild(uint32_t index) { return Comp(index) ? Comp(index)->GetBuild() : 0; }
bool HasFeature(uint32_t index, const widestr& name) { return Comp(index) && Comp(index)->HasFeature(name); }

void DevAdd(void*, const wchar_t* kind, const wchar_t* name, const wchar_t* text, uint32_t paramCount,
            const sysman::param* params) {
  // Null texts become empty ones before the printing and wcscmp, which need real strings.
  kind = OrEmpty(kind);
  name = OrEmpty(name);
  text = OrEmpty(text);
  printf("DevAdd(x,%ls,%ls,%ls,%u,x)\n", kind, name, text, paramCount);
  fflush(stdout);
  if (wcscmp(kind, L"input") == 0 && wcscmp(name, L"MainTouch") == 0) {
    int32_t v[5];
    ReadTouchCalibration(params, paramCount, v);
    // Uses touch index 0, the same as Load and DevRem, with text as the device path.
    linuxtouch::Open(0, widestr(text), v[0], v[1], v[2], v[3], v[4]);
  } else if (wcscmp(kind, L"storage") == 0 && wcscmp(name, L"USB") == 0) {
    // Only the USB announcement waits for the settling time; a touch screen is opened whenever it
    // is reported.
    if (osutil::GetElapsedMs(vStartTick) >= USB_SETTLE_MS)
      pages::SendMessage(pages::PAGE_ALL, pages::MSG_USB_ADDED, 0, 0);
  }
}

void DevRem(void*, const wchar_t* kind, const wchar_t* name) {
  kind = OrEmpty(kind);
  name = OrEmpty(name);
  printf("DevRem(x,%ls,%ls)\n", kind, name);
  fflush(stdout);
  if (wcscmp(kind, L"input") == 0 && wcscmp(name, L"MainTouch") == 0) linuxtouch::Close(0);
}

void OnSystemInfo(void*, uint32_t result, uint32_t packedVersion, const wchar_t* features) {
  // A failed reply keeps whatever an earlier successful one stored.
  if (result != sysman::RESULT_OK) return;
  vSysman.m_bPresent = true;
  // Major is the top byte, minor the next and build the low 16 bits: 0x012700AD gives 1, 39 and
  // 173, shown as "1.39.173".
  vSysman.m_uMajor = static_cast<uint8_t>(packedVersion >> 24);
  vSysman.m_uMinor = static_cast<uint8_t>(packedVersion >> 16);
  vSysman.m_uBuild = static_cast<uint16_t>(packedVersion);
  vSysman.m_sVersion = strutil::FormatVersion(vSysman.m_uMajor, vSysman.m_uMinor, vSysman.m_uBuild, 0);
  // The new list replaces the old one instead of adding to it.
  vSysman.m_Features.clear();
  const wchar_t* p = OrEmpty(features);
  while (true) {
    const wchar_t* comma = wcschr(p, L',');
    size_t n = comma ? static_cast<size_t>(comma - p) : wcslen(p);
    AddFeature(vSysman.m_Features, p, n);
    // Tested after adding, so the piece behind the last comma, or a list without a comma, is taken
    // too.
    if (!comma) break;
    p = comma + 1;
  }
}

void ParseVersion(const wchar_t* text, uint8_t& major, uint8_t& minor, uint16_t& build) {
  major = minor = 0;
  build = 0;
  if (!text) return;
  const wchar_t* p = text;
  if (*p == L'v') ++p;
  uint32_t v = 0;
  uint32_t digits = ReadCapped(p, 255, v);
  major = static_cast<uint8_t>(v);
  // Stops at the end of the text or when no digit was read, leaving the remaining parts 0: "1"
  // gives 1.0.0. The test also keeps the step over the separator from passing the terminator.
  if (!*p || !digits) return;
  ++p;
  digits = ReadCapped(p, 255, v);
  minor = static_cast<uint8_t>(v);
  if (!*p || !digits) return;
  ++p;
  ReadCapped(p, 65535, v);
  build = static_cast<uint16_t>(v);
}

}  // namespace syscfgsystem
