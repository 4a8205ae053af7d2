// The sample dispenser under a sandbox root, loaded the way the program starts:
// system configuration, machine model, locales, brand and flavor databases,
// settings, then the GPIO lines and PWM channels over their plain stand-in
// files (the security levels only when asked). Tests set input levels and read output files by line or channel name.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/sandbox.h"

namespace testsupport {

// The sample's settings.xml with changes: the brand valves after the first
// `brands` (B1..B7) made plain valves, elements added to named valves
// (extra carbonation, flavor valves, a sold-out override) and valves made
// type none.
struct settingsvariant {
  int brands = 7;
  std::vector<std::pair<std::string, std::string>> extra;  // physical name, elements added
  std::vector<std::string> none;                           // physical names made type none
};
std::string SampleSettings(const settingsvariant& v);
// Elements for settingsvariant::extra.
extern const char* const kExtraCarb;
std::string FlavorValves(std::initializer_list<const char*> physical);

class SampleTower {
 public:
  // A model (conf.xml) or settings (settings.xml) text given replaces the
  // sample's before anything loads.
  explicit SampleTower(const std::string& model = "", const std::string& settings = "");
  ~SampleTower();
  SampleTower(const SampleTower&) = delete;
  SampleTower& operator=(const SampleTower&) = delete;

  SandboxRoot& Box() { return m_box; }
  // secureuser::Load over the sample's settings and security.xml, for tests
  // that need the user levels; closed again when the tower goes.
  bool LoadSecurity();
  // Writes the level into the line's value file ("SO3", "Button2") and samples
  // the lines once, so the next read sees it.
  void SetLine(const wchar_t* name, bool level);
  // The text last written to a line's value or direction file.
  std::string LineValue(const wchar_t* name) const;
  std::string LineDirection(const wchar_t* name) const;
  // The text last written to a PWM channel's file ("backlight", "red").
  std::string Pwm(const wchar_t* name) const;

 private:
  SandboxRoot m_box;
  bool m_bSecurity = false;
};

}  // namespace testsupport
