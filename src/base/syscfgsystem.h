// The board's system configuration (/var/system.xml, read once at start-up)
// and the six component descriptors: 0 osimg, 1 sysman, 2 sysmodule,
// 3 platform, 4 UI, 5 datalog.
//
// Load reads the file (a missing or malformed one leaves an empty document:
// every setting is empty and every lookup gives its default), opens the touch
// source on the "MainTouch" input, registers the device-event handlers and the
// system-information request of the system-manager client. Unload frees
// everything; it is called last at shut-down. The file is never written.
//
// Main thread only. Texts are returned by value; ToNarrow's buffer is shared
// and valid until its next call.
#pragma once

#include <cstdint>
#include <set>

#include "base/widestr.h"
#include "sysman/message.h"

namespace syscfgsystem {

// Component indices.
constexpr uint32_t COMP_OSIMG = 0;
constexpr uint32_t COMP_SYSMAN = 1;
constexpr uint32_t COMP_SYSMODULE = 2;
constexpr uint32_t COMP_PLATFORM = 3;
constexpr uint32_t COMP_UI = 4;
constexpr uint32_t COMP_DATALOG = 5;
constexpr uint32_t COMP_COUNT = 6;

// A device event for a USB stick within this time of loading is dropped: a
// stick present at power-up does not wake the screens.
constexpr uint32_t USB_SETTLE_MS = 3000;

// Paths of one GPIO line (empty texts when the line is not configured).
struct gpioinfo {
  widestr m_sExportId;
  widestr m_sExport;
  widestr m_sUnexport;
  widestr m_sDirection;
  widestr m_sValue;
};

// One PWM channel: the duty file and the usable duty range (maximum > minimum).
struct pwminfo {
  widestr m_sPath;
  uint32_t m_uMax;
  uint32_t m_uMin;
};

// A component descriptor.
class syscfgman {
 public:
  virtual ~syscfgman() = default;
  virtual bool IsPresent() = 0;
  virtual widestr GetName() = 0;
  virtual widestr GetUnid() = 0;
  virtual widestr GetVersion() = 0;
  virtual uint8_t GetMajor() = 0;
  virtual uint8_t GetMinor() = 0;
  virtual uint16_t GetBuild() = 0;
  virtual bool HasFeature(const widestr& name) = 0;
};

// What the data-log descriptor forwards to: the data-log client installs one;
// without it the component reads as not present.
class datalogsource {
 public:
  virtual ~datalogsource() = default;
  virtual bool IsConnected() = 0;
  virtual widestr GetName() = 0;
  virtual widestr GetUnid() = 0;
  virtual widestr GetVersion() = 0;
  virtual uint8_t GetMajor() = 0;
  virtual uint8_t GetMinor() = 0;
  virtual uint16_t GetBuild() = 0;
  virtual bool HasFeature(const widestr& name) = 0;
};
// Not owned; null removes it.
void SetDatalogSource(datalogsource* source);

void Load();
void Unload();

// Text of /system/settings/<name>, empty when missing ("dispctl", "fb", "usbpart").
widestr GetSetting(const wchar_t* name);
// The five paths of /system/gpiolist/gpio[name='<name>'], all empty when missing.
void GetGpioPaths(const wchar_t* name, gpioinfo& out);
// The duty file and range of /system/pwmlist/pwm[name='<name>']: 0..100 and
// no file when missing; the range never inverts.
void GetPwmRange(const wchar_t* name, pwminfo& out);

// The UTF-8 form of a wide text (paths read from the file) in a shared
// buffer, valid until the next call; null when the buffer cannot grow.
const char* ToNarrow(const widestr& text);

// Component queries; an index of COMP_COUNT or above gives false, an empty
// text or 0.
bool IsPresent(uint32_t index);
widestr GetName(uint32_t index);
widestr GetUnid(uint32_t index);
widestr GetVersion(uint32_t index);
uint8_t GetMajor(uint32_t index);
uint8_t GetMinor(uint32_t index);
uint16_t GetBuild(uint32_t index);
bool HasFeature(uint32_t index, const widestr& name);

// Device events of the system manager: the touch screen ("input"/"MainTouch")
// is opened and closed, a USB stick ("storage"/"USB") is announced to the pages.
void DevAdd(void* context, const wchar_t* kind, const wchar_t* name, const wchar_t* text, uint32_t paramCount,
            const sysman::param* params);
void DevRem(void* context, const wchar_t* kind, const wchar_t* name);
// Reply to the system-information request: fills the sysman descriptor on success.
void OnSystemInfo(void* context, uint32_t result, uint32_t packedVersion, const wchar_t* features);

// Version text parsing of a descriptor: an optional leading "v", then major,
// minor and build separated by one character each, capped at 255/255/65535.
void ParseVersion(const wchar_t* text, uint8_t& major, uint8_t& minor, uint16_t& build);

}  // namespace syscfgsystem
