// The security model: nine fixed user levels with their passcode digests and
// permissions, the security file (security.xml in the data folder), and the
// login state (current level, logged-in level, lock marker "locked").
//
// Secrets: the factory passcodes, the master passcode and the two keys are
// settings of the system configuration (/system/settings/passcode.lock,
// passcode.level1, passcode.level3, passcode.level6, masterpasscode,
// passcodekey, challengekey), read by Load; nothing secret is built into the
// program. A passcode is stored only as its digest: the first four bytes
// (big-endian) of HMAC-SHA-256 over its UTF-8 text keyed with passcodekey, so
// a copied security file does not give the passcodes away. 0xFFFFFFFF means
// "no passcode"; a digest that comes out as 0xFFFFFFFF is kept as 0xFFFFFFFE.
// Passcodes, digests and keys are never logged.
//
// Rights are always asked of the current level (GetCurrentUser): the
// operations that change a level check the current level's MayManage or
// MayChangePermission first and change nothing when it refuses. Changes stay
// in memory until Save; Reload drops them. Every change is reported to the
// data log (subsystem "security").
//
// The level objects are process-wide and live for the whole run; callers get
// them from GetUser and GetCurrentUser and never create or delete them.
// Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"

// Level indices.
enum : uint32_t {
  SECLEVEL_LOCKOUT = 0,
  SECLEVEL_LOCK = 1,
  SECLEVEL_LEVEL1 = 2,
  SECLEVEL_LEVEL2 = 3,
  SECLEVEL_LEVEL3 = 4,
  SECLEVEL_LEVEL4 = 5,
  SECLEVEL_LEVEL5 = 6,
  SECLEVEL_LEVEL6 = 7,
  SECLEVEL_MASTER = 8,
  SECLEVEL_NONE = 9,  // nobody logged in
};

// Permission indices: bit n of the permission word for the eleven named ones.
enum : uint32_t {
  PERM_LOGIN = 0,
  PERM_PWD = 1,
  PERM_CFGPWD = 2,
  PERM_CFGUSR = 3,
  PERM_TECH = 4,
  PERM_LIGHT = 5,
  PERM_SO = 6,
  PERM_SIZES = 7,
  PERM_TIME = 8,
  PERM_SS = 9,
  PERM_PAYMENT = 10,
  PERM_COUNT = 11,
  PERM_ENTRY = 11,    // the simple entry gesture (bit 31); only for MayChangePermission
  PERM_CFGBOTH = 12,  // cfgpwd and cfgusr both; only for HasPermission
};

// Entry gestures of a login.
enum : uint32_t {
  SECGESTURE_NORMAL = 0,
  SECGESTURE_SIMPLE = 1,
};

// Results of Import.
enum : uint32_t {
  SECIMPORT_OK = 0,
  SECIMPORT_NOT_ALLOWED = 3,
  SECIMPORT_UNREADABLE = 4,
};

// One user level. Passcodes are null-terminated wide texts; null means none.
class secureuser {
 public:
  virtual ~secureuser() = default;

  // 0 to 8.
  virtual uint32_t GetIndex() = 0;
  // Phrase 200 ("Lock"), 201 ("Level {1}") with the level's number, or 159.
  virtual widestr GetDisplayName() = 0;
  // The name in the security file; empty for levels 0 and 8.
  virtual widestr GetName() = 0;
  // Clears the passcode and every changeable permission when the current
  // level may change this level's login; returns whether it was allowed.
  virtual bool ClearUser() = 0;
  virtual bool HasPasscode() = 0;
  // False for null and when another level stores the same digest.
  virtual bool IsPasscodeUnique(const wchar_t* passcode) = 0;
  // Stores the digest (null: no passcode) when the current level may manage
  // this one. Uniqueness is the caller's test.
  virtual bool SetPasscode(const wchar_t* passcode) = 0;
  virtual bool CheckPasscode(const wchar_t* passcode) = 0;
  virtual bool IsSimpleEntry() = 0;
  virtual bool SetSimpleEntry(bool on) = 0;
  virtual bool HasPermission(uint32_t perm) = 0;
  // False when the current level may not change perm of this level, for a
  // fixed bit and for PERM_ENTRY and PERM_CFGBOTH.
  virtual bool SetPermission(uint32_t perm, bool on) = 0;
  // Asked of the current level: may it change perm of target?
  virtual bool MayChangePermission(secureuser& target, uint32_t perm) = 0;
  // Asked of the current level: may it set or clear target's passcode?
  virtual bool MayManage(secureuser& target) = 0;

  // Start-up: the factory levels from the settings, the lock state from the
  // marker file, then security.xml. False only when no document can be made.
  static bool Load();
  static void Close();
  // Reads security.xml again, dropping unsaved changes; the login state stays.
  static bool Reload();
  // Takes the levels below the current one from another security file, each
  // limited to what the current level may give. Nothing is saved.
  static uint32_t Import(const char* path);
  // Writes the named levels to security.xml through security.tmp; false
  // (after an error line) when any step failed and the old file stays.
  static bool Save();

  static uint32_t GetCurrentLevel();
  static uint32_t GetLoginGesture();
  static secureuser& GetCurrentUser();
  // Indices above 8 give level 0.
  static secureuser& GetUser(uint32_t level);
  // Empty for levels 0 and 8 and when nobody is logged in.
  static widestr GetLoggedInName();
  // Tests only: GetUser(level) answers user instead of the level's own object
  // until it is given null. GetCurrentUser and the login operations keep the
  // level's own object.
  static void SetTestUser(uint32_t level, secureuser* user);

  // With checkOnly nothing changes; the result says whether it would succeed.
  // Login tries levels 8 down to 2; Unlock tries 0 up to 8.
  static bool Login(const wchar_t* passcode, uint32_t gesture, bool checkOnly);
  static bool Relogin(const wchar_t* passcode, bool checkOnly);
  static void Logout();
  static bool Lock(const wchar_t* passcode, bool checkOnly);
  static bool Unlock(const wchar_t* passcode, bool checkOnly);

  // Always false without the masterpasscode setting.
  static bool IsMasterPasscode(const wchar_t* passcode);
  // The challenge code as four digits; a new one when none is valid or the
  // valid one is 24 hours old.
  static widestr GetChallenge();
  // The answer is HMAC-SHA-256 over the code's four digits keyed with
  // challengekey, its first four bytes (big-endian) modulo 10000. False
  // without a key, without a valid code and for an expired one; a correct
  // answer uses the code up.
  static bool CheckChallengeAnswer(const wchar_t* answer);
};
