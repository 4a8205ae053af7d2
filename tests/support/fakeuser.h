// A stand-in for one security level: every operation goes to the level's own
// object, except the changes a test makes it refuse. While it lives,
// secureuser::GetUser(level) answers it.
#pragma once

#include <cstdint>

#include "secureuser.h"

namespace testsupport {

// Wraps the object registered for the level and counts calls to the changing operations before
// deciding whether to forward them, so refused attempts are counted too. A refusal returns false
// without reaching the wrapped object, and since queries are passed straight on, they still report
// the old state. ClearUser is counted but has no refusal switch.
class FakeUser : public secureuser {
 public:
  // m_real must be bound before SetTestUser, because afterwards GetUser(level) answers this object
  // and each forwarded call would recurse.
  explicit FakeUser(uint32_t level) : m_real(secureuser::GetUser(level)), m_uLevel(level) {
    secureuser::SetTestUser(level, this);
  }
  ~FakeUser() override { secureuser::SetTestUser(m_uLevel, nullptr); }
  FakeUser(const FakeUser&) = delete;
  FakeUser& operator=(const FakeUser&) = delete;

  uint32_t GetIndex() override { return m_real.GetIndex(); }
  widestr GetDisplayName() override { return m_real.GetDisplayName(); }
  widestr GetName() override { return m_real.GetName(); }
  bool ClearUser() override {
    ++m_iClears;
    return m_real.ClearUser();
  }
  bool HasPasscode() override { return m_real.HasPasscode(); }
  bool IsPasscodeUnique(const wchar_t* passcode) override { return m_real.IsPasscodeUnique(passcode); }
  bool SetPasscode(const wchar_t* passcode) override {
    ++m_iPasscodeCalls;
    return !m_bRefusePasscode && m_real.SetPasscode(passcode);
  }
  bool CheckPasscode(const wchar_t* passcode) override { return m_real.CheckPasscode(passcode); }
  bool IsSimpleEntry() override { return m_real.IsSimpleEntry(); }
  bool SetSimpleEntry(bool on) override {
    ++m_iEntryCalls;
    return !m_bRefuseEntry && m_real.SetSimpleEntry(on);
  }
  bool HasPermission(uint32_t perm) override { return m_real.HasPermission(perm); }
  bool SetPermission(uint32_t perm, bool on) override {
    ++m_iPermissionCalls;
    // The perm < 32 test keeps the shift within the mask's width, so higher permissions are always
    // forwarded. With m_uRefusedPerms = 4, perm 2 gives 4 >> 2 & 1 = 1 and is refused.
    return !(perm < 32 && (m_uRefusedPerms >> perm & 1)) && m_real.SetPermission(perm, on);
  }
  bool MayChangePermission(secureuser& target, uint32_t perm) override {
    return m_real.MayChangePermission(target, perm);
  }
  bool MayManage(secureuser& target) override { return m_real.MayManage(target); }

  bool m_bRefusePasscode = false;
  bool m_bRefuseEntry = false;
  uint32_t m_uRefusedPerms = 0;  // bit n: SetPermission(n, ...) refused
  int m_iClears = 0;
  int m_iPasscodeCalls = 0;
  int m_iPermissionCalls = 0;
  int m_iEntryCalls = 0;

 private:
  secureuser& m_real;
  uint32_t m_uLevel;
};

}  // namespace testsupport
