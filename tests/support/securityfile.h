// Security files for tests: level elements built from a string of 'a'
// (allow) and 'd' (deny) per permission, in the file's order (login, pwd,
// cfgpwd, cfgusr, tech, light, so, sizes, time, ss, payment).
//
//   SecurityFile(Level("level3", kDigestLevel3, "simple", "aaadd"))
//
// A level left out of the file keeps its factory passcode and permissions.
#pragma once

#include <string>

namespace testsupport {

// Digests of the sample's factory passcodes under the sample's passcodekey.
constexpr const char* kDigestLock = "0F7AE096";    // 6.93
constexpr const char* kDigestLevel1 = "1BE19F91";  // 582.
constexpr const char* kDigestLevel3 = "AE7043FC";  // 9352
constexpr const char* kDigestLevel6 = "6DDF3FE2";  // 0583

inline std::string Perms(const char* ad) {
  static const char* const names[] = {"login", "pwd",   "cfgpwd", "cfgusr", "tech",   "light",
                                      "so",    "sizes", "time",   "ss",     "payment"};
  std::string out = "<permissions>";
  for (int i = 0; i < 11 && ad[i]; ++i)
    out += std::string("<") + names[i] + ">" + (ad[i] == 'a' ? "allow" : "deny") + "</" + names[i] + ">";
  return out + "</permissions>";
}

// password and entry may be null (no element).
inline std::string Level(const char* name, const char* password, const char* entry, const char* perms) {
  std::string out = std::string("<") + name + ">";
  if (password) out += std::string("<password>") + password + "</password>";
  if (entry) out += std::string("<entry>") + entry + "</entry>";
  return out + Perms(perms) + "</" + name + ">";
}

inline std::string SecurityFile(const std::string& levels) {
  return "<?xml version=\"1.0\"?><security><users>" + levels + "</users></security>";
}

}  // namespace testsupport
