// security.xml loading and importing: any content loads without a fault, and
// the fixed permissions of levels 0, 1, 6 and the master always hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/syscfgsystem.h"
#include "secureuser.h"
#include "support/fuzzroot.h"

namespace {
// Walks every permission number. The lock level is only checked above PERM_LOGIN, so what it holds
// at or below that is left open.
void CheckFixed() {
  for (uint32_t p = 0; p < PERM_COUNT; ++p) {
    if (secureuser::GetUser(SECLEVEL_LOCKOUT).HasPermission(p)) abort();
    if (p > PERM_LOGIN && secureuser::GetUser(SECLEVEL_LOCK).HasPermission(p)) abort();
    if (!secureuser::GetUser(SECLEVEL_LEVEL6).HasPermission(p)) abort();
    // Comparing the two truths catches both errors: a missing permission, and PERM_PWD being held.
    if (secureuser::GetUser(SECLEVEL_MASTER).HasPermission(p) != (p != PERM_PWD)) abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once. system.xml has to be on disk before the system configuration loads, as it carries
  // the passcode the login below uses.
  static const std::string root = [] {
    std::string r = fuzzroot::Make();
    static const char system[] =
        "<system><settings><masterpasscode>6283</masterpasscode><passcodekey>k</passcodekey></settings></system>";
    fuzzroot::Write(r + "/var/system.xml", reinterpret_cast<const uint8_t*>(system), sizeof system - 1);
    syscfgsystem::Load();
    return r;
  }();
  fuzzroot::Write(root + "/var/zerbix/security.xml", data, size);
  fuzzroot::Write(root + "/usb/security.xml", data, size);
  secureuser::Load();
  CheckFixed();
  // The master passcode must be accepted whatever security.xml held.
  if (!secureuser::Login(L"6283", SECGESTURE_NORMAL, false)) abort();
  secureuser::Import("/usb/security.xml");
  CheckFixed();
  return 0;
}
