/*
 * Runs the security levels of the dispenser through start-up, login, locking, editing, saving,
 * importing and restarting, with every file under a sandbox root. A test normally calls Start,
 * which writes and loads the system configuration before secureuser::Load takes the factory
 * passcodes and keys from it and reads the security file, if there is one. The levels and the
 * login are static state shared through secureuser::GetUser, so TearDown closes them between
 * tests. Changes need a login with the right to make them, live in memory until Save, and are
 * checked through permission bits, passcodes, the log and the files left behind.
 */
#include "secureuser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/filesys.h"
#include "base/syscfgsystem.h"
#include "base/xpathdoc.h"
#include "datalog.h"
#include "linux/linuxtouch.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"
#include "support/securityfile.h"
#include "texttable.h"

namespace {

using testsupport::Level;
using testsupport::SandboxRoot;
using testsupport::SecurityFile;

// The factory passcodes and keys of the test board.
const char kSystem[] = R"(<?xml version="1.0"?>
<system><settings>
  <masterpasscode>6283</masterpasscode>
  <passcode.lock>6.93</passcode.lock>
  <passcode.level1>582.</passcode.level1>
  <passcode.level3>9352</passcode.level3>
  <passcode.level6>0583</passcode.level6>
  <passcodekey>testkey</passcodekey>
  <challengekey>chkey</challengekey>
</settings></system>
)";

// Paths as the dispenser sees them. SandboxRoot maps them into its own folder, so plain system
// calls need root.Path around them.
const char kSecurityFile[] = "/var/zerbix/security.xml";
// Locking creates this file and unlocking removes it. Its presence at start-up is what brings the
// lock back.
const char kMarker[] = "/var/zerbix/locked";

// The eleven permission bits of a level as a string of '1' and '0'.
std::string Bits(uint32_t level) {
  // Index 0, the login permission, comes first: "10000010000" holds permissions 0 and 6. Index 1
  // is pwd, 3 cfgusr, 4 tech and 10 payment, as the tests below show.
  std::string out;
  for (uint32_t p = 0; p < PERM_COUNT; ++p) out += secureuser::GetUser(level).HasPermission(p) ? '1' : '0';
  return out;
}

// What a level holds: permission bits, simple entry, a passcode.
struct levelrow {
  uint32_t level;
  const char* bits;
  bool simple;
  bool passcode;
};

// Takes the array by reference so that N is deduced and a table can grow without a count to keep
// in step.
template <size_t N>
void ExpectLevels(const levelrow (&rows)[N]) {
  for (const levelrow& r : rows) {
    secureuser& u = secureuser::GetUser(r.level);
    EXPECT_EQ(u.GetIndex(), r.level);
    EXPECT_EQ(Bits(r.level), r.bits) << r.level;
    EXPECT_EQ(u.IsSimpleEntry(), r.simple) << r.level;
    EXPECT_EQ(u.HasPasscode(), r.passcode) << r.level;
  }
}

// Gives each test an empty sandbox, a test log, the built-in texts and a fresh data log. Nothing
// is loaded yet, so a test can place its own security file or capture the log before it calls
// Start.
class Security : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::OpenTestLog();
    vTextTable.SetBuiltin(vTextLanguages);
    root.MakeDir("/var/zerbix");
    datalog::Init();
  }
  void TearDown() override {
    datalog::Shutdown();
    // A test that stops at a failed ASSERT while the failing file operations are installed would
    // otherwise leave them to the next test.
    filesys::SetFileOps(nullptr);
    secureuser::Close();
    syscfgsystem::Unload();
  }
  // Start-up of the system configuration and the security module.
  bool Start(const char* system = kSystem) {
    // The order matters: secureuser::Load takes its factory passcodes and keys from the
    // configuration that syscfgsystem::Load has read from this file.
    root.WriteFile("/var/system.xml", system);
    syscfgsystem::Load();
    return secureuser::Load();
  }
  void Restart() {
    // Only the security module starts again; the system configuration stays loaded and the files
    // stay in place. What survives must have come from them.
    secureuser::Close();
    secureuser::Load();
  }
  // Logs in as the master and gives the level login and a passcode.
  void GiveLogin(uint32_t level, const wchar_t* passcode) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on and fails
    // at its own checks.
    ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
    secureuser& u = secureuser::GetUser(level);
    ASSERT_TRUE(u.SetPermission(PERM_LOGIN, true));
    ASSERT_TRUE(u.SetPasscode(passcode));
    // Ends the master's login, so the caller goes on with nobody logged in and must log in for
    // further changes.
    secureuser::Logout();
  }

  // Members are destroyed after TearDown, so the sandbox folder still exists while the modules
  // shut down.
  SandboxRoot root;
  testsupport::FakeClock clock{5000};
};

// Without a security file the levels come from built-in permissions and the passcodes of the
// system configuration. The index is one above the number in a name: 1 is the lock level, 2 to 7
// are level1 to level6, and 8 is the master.
TEST_F(Security, FactoryLevelsWithoutSecurityFile) {
  // Must exist before Start, because the message it looks for is written during loading.
  testsupport::StderrCapture log;
  ASSERT_TRUE(Start());
  EXPECT_NE(log.Text().find("Could not open security file"), std::string::npos);
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
  EXPECT_EQ(secureuser::GetLoginGesture(), SECGESTURE_SIMPLE);

  // Levels 3, 5 and 6 have no passcode because kSystem names none for them. The master, level 8,
  // lacks only permission 1, pwd, which is why it cannot change its own passcode in the tests
  // below.
  const levelrow rows[] = {
      {0, "00000000000", false, false}, {1, "10000000000", true, true},  {2, "10000010000", true, true},
      {3, "00000000000", true, false},  {4, "11100111110", true, true},  {5, "00000000000", false, false},
      {6, "00000000000", false, false}, {7, "11111111111", false, true}, {8, "10111111111", true, true},
  };
  ExpectLevels(rows);
  // An index past the master gives level 0, which has no permissions and no passcode, rather than
  // reading past the levels.
  EXPECT_EQ(&secureuser::GetUser(9), &secureuser::GetUser(0));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(L"9352"));
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(L"9353"));
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(nullptr));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_MASTER).CheckPasscode(L"6283"));

  // The factory lock code locks and unlocks; the level3 code logs in at level 4.
  ASSERT_TRUE(secureuser::Lock(L"6.93", false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
  ASSERT_TRUE(secureuser::Unlock(L"6.93", false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
  ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL3);
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr(L"level3"));
}

// The master has an empty name but still a display name. GetLoggedInName therefore cannot tell a
// master login from no login at all.
TEST_F(Security, NamesAndDisplayNames) {
  ASSERT_TRUE(Start());
  const struct {
    uint32_t level;
    const wchar_t* name;
    widestr display;
  } rows[] = {
      {0, L"", vTextTable.GetPhrase(TEXTID_NONE)},
      {1, L"lock", widestr(L"Lock")},
      {4, L"level3", widestr(L"Level 3")},
      {7, L"level6", widestr(L"Level 6")},
      {8, L"", widestr(L"Level 7")},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(secureuser::GetUser(r.level).GetName(), widestr(r.name)) << r.level;
    EXPECT_EQ(secureuser::GetUser(r.level).GetDisplayName(), r.display) << r.level;
  }
}

// MayChangePermission and MayManage of every target, asked of four current
// levels. perms: one character per permission index 0 to 12.
TEST_F(Security, PermissionMatrix) {
  ASSERT_TRUE(Start());
  // LEVEL3_CFGUSR is level3 after the master has given it the cfgusr permission, not a level of
  // its own.
  enum who { MASTER, LEVEL6, LEVEL3, LEVEL3_CFGUSR };
  // Levels 3, 5 and 6 cannot log in by default, and nobody may manage their passcodes, though a
  // level with cfgusr may change their permissions. Level 7 is the opposite: its permissions are
  // fixed, but the master and level6 itself may manage its passcode.
  const struct {
    who current;
    uint32_t target;
    const char* perms;
    bool manage;
  } rows[] = {
      {MASTER, 0, "0000000000000", false},        {MASTER, 1, "1000000000000", true},
      {MASTER, 2, "1111111111111", true},         {MASTER, 3, "1111111111111", false},
      {MASTER, 4, "1111111111111", true},         {MASTER, 5, "1111111111111", false},
      {MASTER, 6, "1111111111111", false},        {MASTER, 7, "0000000000000", true},
      {MASTER, 8, "0000000000000", false},  // no pwd: not even its own passcode
      {LEVEL6, 0, "0000000000000", false},        {LEVEL6, 1, "1000000000000", true},
      {LEVEL6, 2, "1111111111111", true},         {LEVEL6, 3, "1111111111111", false},
      {LEVEL6, 4, "1111111111111", true},         {LEVEL6, 5, "1111111111111", false},
      {LEVEL6, 6, "1111111111111", false},        {LEVEL6, 7, "0000000000000", true},
      {LEVEL6, 8, "0000000000000", false},
      // No cfgusr: no permission of anyone, but cfgpwd manages passcodes.
      {LEVEL3, 0, "0000000000000", false},        {LEVEL3, 1, "0000000000000", true},
      {LEVEL3, 2, "0000000000000", true},         {LEVEL3, 3, "0000000000000", false},
      {LEVEL3, 4, "0000000000000", true},         {LEVEL3, 7, "0000000000000", false},
      // With cfgusr: only what level3 has itself (no tech, no payment).
      {LEVEL3_CFGUSR, 0, "0000000000000", false}, {LEVEL3_CFGUSR, 1, "1000000000000", true},
      {LEVEL3_CFGUSR, 2, "1111011111011", true},  {LEVEL3_CFGUSR, 3, "1111011111011", false},
      {LEVEL3_CFGUSR, 4, "0000000000000", true},  {LEVEL3_CFGUSR, 5, "0000000000000", false},
      {LEVEL3_CFGUSR, 8, "0000000000000", false},
  };
  for (const auto& r : rows) {
    // Each row builds its own login, so rows can be moved or added freely.
    secureuser::Logout();
    if (r.current == LEVEL6) {
      ASSERT_TRUE(secureuser::Login(L"0583", SECGESTURE_NORMAL, false));
    } else {
      ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
      // Sets or takes away cfgusr each time, because a permission given for an earlier row would
      // still be there. Only the master's login can do this for level3, so it comes before the
      // login as level3.
      ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_CFGUSR, r.current == LEVEL3_CFGUSR));
      if (r.current != MASTER) {
        ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
      }
    }
    secureuser& current = secureuser::GetCurrentUser();
    secureuser& target = secureuser::GetUser(r.target);
    std::string perms;
    // Runs two indexes past the eleven stored permissions. For LEVEL3_CFGUSR on level 2 the result
    // "1111011111011" has zeros at 4 and 10, the two that level3 does not hold itself.
    for (uint32_t p = 0; p <= PERM_CFGBOTH; ++p) perms += current.MayChangePermission(target, p) ? '1' : '0';
    EXPECT_EQ(perms, r.perms) << r.current << " on " << r.target;
    EXPECT_EQ(current.MayManage(target), r.manage) << r.current << " on " << r.target;
    // The first index past PERM_CFGBOTH is refused whoever asks.
    EXPECT_FALSE(current.MayChangePermission(target, 13));
  }
}

// The setters check the rights of whoever is logged in, not of the level they are called on. They
// return false and change nothing when those rights are missing.
TEST_F(Security, ChangesFollowTheRightsOfTheCurrentLevel) {
  ASSERT_TRUE(Start());
  secureuser& level1 = secureuser::GetUser(SECLEVEL_LEVEL1);
  secureuser& lock = secureuser::GetUser(SECLEVEL_LOCK);

  // Unlocked, nobody may change anything.
  EXPECT_FALSE(level1.SetPermission(PERM_TECH, true));
  EXPECT_FALSE(level1.SetPasscode(L"1111"));
  EXPECT_FALSE(level1.SetSimpleEntry(false));
  EXPECT_FALSE(level1.ClearUser());
  EXPECT_EQ(Bits(SECLEVEL_LEVEL1), "10000010000");
  EXPECT_TRUE(level1.CheckPasscode(L"582."));

  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  EXPECT_TRUE(level1.SetPermission(PERM_TECH, true));
  EXPECT_TRUE(level1.SetPermission(PERM_TECH, true));  // no change is still allowed
  // PERM_ENTRY and PERM_CFGBOTH may pass MayChangePermission but are not stored bits, so
  // SetPermission refuses them.
  EXPECT_FALSE(level1.SetPermission(PERM_ENTRY, false));
  EXPECT_FALSE(level1.SetPermission(PERM_CFGBOTH, true));
  EXPECT_TRUE(level1.SetSimpleEntry(false));
  EXPECT_FALSE(level1.IsSimpleEntry());
  // Only tech, index 4, was added to the factory bits "10000010000"; the refused calls left no
  // trace.
  EXPECT_EQ(Bits(SECLEVEL_LEVEL1), "10001010000");
  EXPECT_FALSE(lock.SetSimpleEntry(false));  // fixed on the lock level
  EXPECT_FALSE(lock.SetPermission(PERM_TECH, true));
  // Even the master cannot change the permissions of level6, and without pwd it cannot set its own
  // passcode.
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL6).SetPermission(PERM_TECH, false));
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_MASTER).SetPasscode(L"1111"));

  // Uniqueness skips the level's own passcode.
  EXPECT_TRUE(level1.IsPasscodeUnique(L"582."));
  // Taken by level3 and by the master. The master's code comes from the system configuration and
  // is compared as well.
  EXPECT_FALSE(level1.IsPasscodeUnique(L"9352"));
  EXPECT_FALSE(level1.IsPasscodeUnique(L"6283"));
  EXPECT_FALSE(level1.IsPasscodeUnique(nullptr));
  EXPECT_TRUE(level1.IsPasscodeUnique(L"1111"));
  EXPECT_TRUE(level1.SetPasscode(L"1111"));
  EXPECT_TRUE(level1.CheckPasscode(L"1111"));
  EXPECT_FALSE(level1.CheckPasscode(L"582."));
  // A null passcode removes the passcode; the level then has none to compare with.
  EXPECT_TRUE(level1.SetPasscode(nullptr));
  EXPECT_FALSE(level1.HasPasscode());

  // Clearing the lock level keeps its fixed bits; clearing again is allowed.
  EXPECT_TRUE(lock.ClearUser());
  EXPECT_FALSE(lock.HasPasscode());
  EXPECT_EQ(Bits(SECLEVEL_LOCK), "00000000000");
  EXPECT_TRUE(lock.IsSimpleEntry());
  EXPECT_TRUE(lock.ClearUser());
  // The factory lock code went with the cleared level and does not come back as a fallback, so the
  // dispenser cannot be locked with it now.
  EXPECT_FALSE(secureuser::Lock(L"6.93", false));

  // A level with pwd sets its own passcode; without login nobody above may.
  secureuser::Logout();
  ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
  secureuser& level3 = secureuser::GetCurrentUser();
  EXPECT_TRUE(level3.SetPasscode(L"3333"));
  // Level2 has no login permission here, so its passcode cannot be managed; level1 below has it
  // and can.
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL2).SetPasscode(L"2222"));
  EXPECT_TRUE(level1.SetPasscode(L"1212"));
  EXPECT_FALSE(level3.SetPermission(PERM_TECH, true));  // no cfgusr
}

// The queued data-log events as "type details" lines.
std::string QueuedEvents() {
  std::string out;
  for (uint32_t i = 0; i < datalog::GetQueueCount(); ++i) {
    uint32_t kind = 0;
    // GetString is called on a non-const document, while the queue hands out a const one. The cast
    // serves these reads only, and the queue keeps the document.
    xpathdoc* doc = const_cast<xpathdoc*>(datalog::GetQueued(i, &kind));
    widestr subsystem, type, details;
    // The kind is tested first, so fields are read only from events. Events of other subsystems
    // are skipped, which keeps the expected text free of what else gets logged.
    if (kind != datalog::DLOGKIND_EVENT || !doc->GetString("/event/subsystem", subsystem) ||
        subsystem != widestr(L"security"))
      continue;
    doc->GetString("/event/type", type);
    doc->GetString("/event/details", details);
    // Both fields are always written, so an event without details leaves a space at the end of its
    // line, as "import " does.
    out += std::string(utf8str(type).GetText()) + " " + utf8str(details).GetText() + "\n";
  }
  return out;
}

// An event is queued for a change that took place, not for a call. Calls that change nothing, set
// the simple entry or are refused leave no line, so nine changes and an import give five lines in
// call order.
TEST_F(Security, ChangesAreReportedToTheDataLog) {
  root.WriteFile("/usb/security.xml", SecurityFile(""));
  ASSERT_TRUE(Start());
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  secureuser& level1 = secureuser::GetUser(SECLEVEL_LEVEL1);
  ASSERT_TRUE(level1.SetPermission(PERM_TECH, true));
  ASSERT_TRUE(level1.SetPermission(PERM_TECH, true));  // no change, no event
  ASSERT_TRUE(level1.SetSimpleEntry(false));           // never an event
  ASSERT_TRUE(level1.SetPasscode(L"1111"));
  ASSERT_TRUE(level1.SetPasscode(nullptr));
  // Counts as a change although the passcode is already gone, because the level still has
  // permissions to lose.
  ASSERT_TRUE(level1.ClearUser());
  ASSERT_TRUE(level1.ClearUser());  // already clear
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL6).SetPermission(PERM_TECH, false));
  ASSERT_EQ(secureuser::Import("/usb/security.xml"), SECIMPORT_OK);
  EXPECT_EQ(QueuedEvents(), "chgperm of level1\nchgpwd of level1\nresetpwd of level1\nclearuser of level1\nimport \n");
}

// Saves changed levels, reloads them over unsaved edits and starts the module again, expecting the
// same levels each time.
TEST_F(Security, SaveReloadAndRestartRoundTrip) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  secureuser& level2 = secureuser::GetUser(SECLEVEL_LEVEL2);
  ASSERT_TRUE(level2.SetPermission(PERM_LOGIN, true));
  ASSERT_TRUE(level2.SetPermission(PERM_PAYMENT, true));
  ASSERT_TRUE(level2.SetSimpleEntry(false));
  ASSERT_TRUE(level2.SetPasscode(L"4444"));
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).SetPasscode(nullptr));
  // A stale security.tmp that links to a file only its owner may read is
  // replaced, and the file keeps its mode and content.
  root.WriteFile("/outside/keys", "keys");
  // With owner-read mode, a Save that wrote through the link would damage the content, and one
  // that set a mode through it would change 0400. Both are checked after the save.
  ASSERT_EQ(chmod(root.Path("/outside/keys").c_str(), 0400), 0);
  ASSERT_EQ(symlink(root.Path("/outside/keys").c_str(), root.Path("/var/zerbix/security.tmp").c_str()), 0);
  ASSERT_TRUE(secureuser::Save());
  // The temporary name must be gone after a successful save, as the link was replaced and not left
  // behind.
  EXPECT_FALSE(root.Exists("/var/zerbix/security.tmp"));
  struct stat keys;
  ASSERT_EQ(stat(root.Path("/outside/keys").c_str(), &keys), 0);
  EXPECT_EQ(keys.st_mode & 07777, 0400u);
  EXPECT_EQ(root.ReadFile("/outside/keys"), "keys");

  std::string saved = root.ReadFile(kSecurityFile);
  // The password element comes first in a level. Level1, whose passcode was removed, therefore
  // starts with its entry element, and level4 never had a password.
  EXPECT_NE(saved.find("<level2>\n      <password>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<level1>\n      <entry>simple</entry>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<level4>\n      <password>"), std::string::npos);
  // The passcode itself must not stand in the file, only its digest.
  EXPECT_EQ(saved.find("4444"), std::string::npos);

  // Unsaved changes are dropped by a reload; the login state stays.
  ASSERT_TRUE(level2.SetPermission(PERM_TECH, true));
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPasscode(nullptr));
  ASSERT_TRUE(secureuser::Reload());
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_MASTER);
  // The first pass checks the levels after Reload, the second after the Restart at the end of the
  // first. Only the saved login and payment bits may be there, not the tech permission set
  // afterwards.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Bits(SECLEVEL_LEVEL2), "10000000001") << pass;
    EXPECT_FALSE(level2.IsSimpleEntry()) << pass;
    EXPECT_TRUE(level2.CheckPasscode(L"4444")) << pass;
    // The system configuration still names 582. for level1. Once a security file describes the
    // level, the missing passcode there wins over the factory one.
    EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL1).HasPasscode()) << pass;
    EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(L"9352")) << pass;
    Restart();
    EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
  }
  // Works from the stored digest alone, since the restarts dropped everything held in memory.
  EXPECT_TRUE(secureuser::Login(L"4444", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL2);
}

// Digests are HMAC-SHA-256 keyed with passcodekey: the figures come from an
// independent HMAC of "1234" and of UTF-8 "\u00c41" under "testkey".
TEST_F(Security, DigestsAreKeyedAndStoredAsHex) {
  ASSERT_TRUE(Start());
  GiveLogin(SECLEVEL_LEVEL4, L"1234");
  GiveLogin(SECLEVEL_LEVEL5, L"\u00c41");
  ASSERT_TRUE(secureuser::Save());
  std::string saved = root.ReadFile(kSecurityFile);
  // Eight upper-case hex digits. Later tests use E93A2946 in their files as the digest of "1234"
  // under this key.
  EXPECT_NE(saved.find("<level4>\n      <password>E93A2946</password>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<level5>\n      <password>6E891F42</password>"), std::string::npos) << saved;

  // Another key: the same file no longer verifies.
  std::string system = kSystem;
  system.replace(system.find("testkey"), 7, "otherkey");
  root.WriteFile("/var/system.xml", system);
  // The configuration is read again before the levels, or they would still be loaded with the old
  // key.
  syscfgsystem::Load();
  secureuser::Load();
  // The digest is well formed, so the level counts as having a passcode; it just matches no entry
  // made under the new key. Changing the key therefore locks out every stored passcode.
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL4).HasPasscode());
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL4).CheckPasscode(L"1234"));
}

TEST_F(Security, SecurityFileRules) {
  // In the permission text "a" grants and "d" denies, one letter for each index from 0. Missing
  // letters deny: "dda" gives only permission 2 and "a" only login. A null argument stands for an
  // element that is left out.
  root.WriteFile(kSecurityFile,
                 SecurityFile(Level("lock", nullptr, "normal", "daaaaaaaaaa") +
                              Level("level1", nullptr, "simple", "aaaaaaaaaaa") +
                              Level("level2", "XYZ", "SIMPLE", "a") + Level("level4", " e93a2946 ", "simple", "dda") +
                              Level("level5", "123456789", nullptr, "") + Level("level6", nullptr, "simple", "ddddddddddd")));
  testsupport::StderrCapture log;
  ASSERT_TRUE(Start());
  std::string text = log.Text();
  EXPECT_EQ(text.find("Could not open security file"), std::string::npos);
  // A malformed digest costs the level its passcode and gives an error line, but the rest of the
  // level is still used: level2 keeps its login permission in the table below.
  EXPECT_NE(text.find("E: Malformed passcode digest of level2"), std::string::npos) << text;
  EXPECT_NE(text.find("E: Malformed passcode digest of level5"), std::string::npos) << text;

  // The index is again one above the number in the name, so the level2 element fills row 3. The
  // digest of level4 is accepted in lower case with blanks around it.
  const levelrow rows[] = {
      {1, "00000000000", true, false},   // only login follows the file
      {2, "11111111111", true, false},   // no password element: no passcode
      {3, "10000000000", false, false},  // malformed digest, "SIMPLE" is not "simple"
      {4, "11100111110", true, true},    // no element: factory defaults
      {5, "00100000000", true, true},
      {6, "00000000000", false, false},  // overlong digest
      {7, "11111111111", false, false},  // fixed permissions; no password element
      {8, "10111111111", true, true},
  };
  ExpectLevels(rows);
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL4).CheckPasscode(L"1234"));
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(L"9352"));
  // The file describes the lock level and level6 without a password, so their factory passcodes no
  // longer apply.
  EXPECT_FALSE(secureuser::Lock(L"6.93", false));
  EXPECT_FALSE(secureuser::Login(L"0583", SECGESTURE_NORMAL, false));
}

// An import is limited by the current level: it reaches only levels below it and gives no
// permission the importer lacks, pwd excepted. The file asks for everything, so each missing bit
// shows a limit at work.
TEST_F(Security, ImportGivesOnlyWhatTheCurrentLevelHas) {
  const std::string everything =
      SecurityFile(Level("lock", "E93A2946", "normal", "aaaaaaaaaaa") + Level("level1", "E93A2946", "simple", "aaaaaaaaaaa") +
                   Level("level2", "E93A2946", "simple", "aaaaaaaaaaa") + Level("level3", "E93A2946", "normal", "aaaaaaaaaaa") +
                   Level("level4", "E93A2946", "simple", "aaaaaaaaaaa") + Level("level5", "E93A2946", "simple", "aaaaaaaaaaa") +
                   Level("level6", "E93A2946", "simple", "ddddddddddd"));
  root.WriteFile("/usb/security.xml", everything);
  ASSERT_TRUE(Start());

  // Level3 without cfgusr may not import.
  ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::Import("/usb/security.xml"), SECIMPORT_NOT_ALLOWED);
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"582."));

  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_CFGUSR, true));
  // Takes pwd from level3, so that the pwd bit the lower levels still receive cannot have come
  // from the importer.
  ASSERT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).SetPermission(PERM_PWD, false));
  ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
  // An unreadable file has its own result, reported here to a level that may import.
  EXPECT_EQ(secureuser::Import("/usb/missing.xml"), SECIMPORT_UNREADABLE);
  ASSERT_EQ(secureuser::Import("/usb/security.xml"), SECIMPORT_OK);
  // Below level3: its own permissions plus pwd; level3 and above untouched.
  EXPECT_EQ(Bits(SECLEVEL_LOCK), "10000000000");
  // Level3 now holds "10110111110". With pwd at index 1 added this is "11110111110", so tech at 4
  // and payment at 10 are held back.
  EXPECT_EQ(Bits(SECLEVEL_LEVEL1), "11110111110");
  EXPECT_EQ(Bits(SECLEVEL_LEVEL2), "11110111110");
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL1).CheckPasscode(L"1234"));
  // The imported digest replaced the factory lock code.
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LOCK).CheckPasscode(L"6.93"));
  EXPECT_EQ(Bits(SECLEVEL_LEVEL3), "10110111110");
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_LEVEL3).CheckPasscode(L"9352"));
  EXPECT_EQ(Bits(SECLEVEL_LEVEL4), "00000000000");
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL3);

  // The master imports every level below it; fixed bits still hold.
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  ASSERT_EQ(secureuser::Import("/usb/security.xml"), SECIMPORT_OK);
  // The master lacks pwd as well, yet the imported levels receive it, as they did from level3.
  EXPECT_EQ(Bits(SECLEVEL_LEVEL3), "11111111111");
  EXPECT_EQ(Bits(SECLEVEL_LEVEL5), "11111111111");
  // The file denies all permissions of level6 and asks for simple entry. Both are fixed on that
  // level, so neither takes effect.
  EXPECT_EQ(Bits(SECLEVEL_LEVEL6), "11111111111");
  EXPECT_FALSE(secureuser::GetUser(SECLEVEL_LEVEL6).IsSimpleEntry());
  EXPECT_TRUE(secureuser::GetUser(SECLEVEL_MASTER).CheckPasscode(L"6283"));
  // Nothing is saved by an import.
  EXPECT_FALSE(root.Exists(kSecurityFile));
}

TEST_F(Security, LoginTakesTheHighestLevelUnlockTheLowest) {
  ASSERT_TRUE(Start());
  GiveLogin(SECLEVEL_LEVEL2, L"1111");
  // Gives two levels the same passcode. SetPasscode accepts that; IsPasscodeUnique is a separate
  // question for the caller to ask first.
  GiveLogin(SECLEVEL_LEVEL4, L"1111");

  // With true as the last argument, Login, Lock and Unlock only answer whether the code would work
  // and change nothing.
  EXPECT_TRUE(secureuser::Login(L"1111", SECGESTURE_NORMAL, true));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);  // check only
  ASSERT_TRUE(secureuser::Login(L"1111", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL4);
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr(L"level4"));

  ASSERT_TRUE(secureuser::Lock(L"6.93", false));
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr(L"lock"));
  EXPECT_FALSE(secureuser::Unlock(L"1112", false));
  EXPECT_TRUE(secureuser::Unlock(L"1111", true));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
  ASSERT_TRUE(secureuser::Unlock(L"1111", false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);  // an unlock does not log in
  // Both level2 and level4 match, and the lower one is named. The name tells who unlocked,
  // although the current level is back at the lock level.
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr(L"level2"));

  // Levels 0 and 1 never log in; the master has no name.
  EXPECT_FALSE(secureuser::Login(L"6.93", SECGESTURE_NORMAL, false));
  EXPECT_FALSE(secureuser::Login(nullptr, SECGESTURE_NORMAL, false));
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr());
  secureuser::Logout();
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr());
}

// The simple gesture admits only levels with simple entry. Relogin takes no gesture of its own and
// uses the one of the last login, so a level reached by the simple gesture cannot be left for one
// without simple entry.
TEST_F(Security, SimpleGestureAndRelogin) {
  ASSERT_TRUE(Start());
  EXPECT_FALSE(secureuser::Login(L"0583", SECGESTURE_SIMPLE, false));  // level6 has no simple entry
  ASSERT_TRUE(secureuser::Login(L"9352", SECGESTURE_SIMPLE, false));
  EXPECT_EQ(secureuser::GetLoginGesture(), SECGESTURE_SIMPLE);

  // Relogin keeps the simple gesture of the last login.
  EXPECT_FALSE(secureuser::Relogin(L"0583", false));
  // Check only: the code of level1 would be accepted, but level3 stays logged in.
  EXPECT_TRUE(secureuser::Relogin(L"582.", true));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL3);
  ASSERT_TRUE(secureuser::Relogin(L"582.", false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL1);

  ASSERT_TRUE(secureuser::Login(L"0583", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetLoginGesture(), SECGESTURE_NORMAL);
  // The same code was refused above; now the last login used the normal gesture, which does not
  // ask for simple entry.
  EXPECT_TRUE(secureuser::Relogin(L"0583", false));
}

TEST_F(Security, LockHoldsAcrossARestart) {
  ASSERT_TRUE(Start());
  // Check only, so no marker may appear.
  EXPECT_TRUE(secureuser::Lock(L"6.93", true));
  EXPECT_FALSE(root.Exists(kMarker));
  // The code of level3 logs in but does not lock.
  EXPECT_FALSE(secureuser::Lock(L"9352", false));
  ASSERT_TRUE(secureuser::Lock(L"6.93", false));
  EXPECT_TRUE(root.Exists(kMarker));
  Restart();
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
  // The marker carries the lock across the restart, not the name of who locked.
  EXPECT_EQ(secureuser::GetLoggedInName(), widestr());
  // Unlocking does not need the code that locked: that of level6 works too.
  ASSERT_TRUE(secureuser::Unlock(L"0583", false));
  EXPECT_FALSE(root.Exists(kMarker));
  Restart();
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
}

TEST_F(Security, MarkerFailuresAreLoggedAndLockingHolds) {
  ASSERT_TRUE(Start());
  // No data folder: the marker cannot be made, the dispenser locks in memory.
  testsupport::RemoveTree(root.Path("/var/zerbix"));
  {
    testsupport::StderrCapture log;
    ASSERT_TRUE(secureuser::Lock(L"6.93", false));
    EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
    EXPECT_NE(log.Text().find("E: "), std::string::npos);
  }
  // A marker that cannot be removed: unlocked now, locked again after a restart.
  root.MakeDir("/var/zerbix/locked/stuck");
  Restart();
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
  {
    testsupport::StderrCapture log;
    // Unlocking succeeds in memory with an error in the log. The marker stays, so the restart
    // below finds the dispenser locked again.
    ASSERT_TRUE(secureuser::Unlock(L"6.93", false));
    EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
    EXPECT_NE(log.Text().find("E: "), std::string::npos);
  }
  Restart();
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCKOUT);
}

enum failstep { FAIL_NONE, FAIL_WRITE, FAIL_RENAME };
// Chooses which operation fails. It is global because the replacements are plain functions, so a
// test must set it back to FAIL_NONE.
failstep vFail = FAIL_NONE;
ssize_t SeamWrite(int fd, const void* data, size_t n) {
  if (vFail == FAIL_WRITE) {
    // A real failed write sets errno as well, so the code that reports the error finds a cause to
    // name.
    errno = ENOSPC;
    return -1;
  }
  return write(fd, data, n);
}
int SeamRename(const char* from, const char* to) {
  if (vFail == FAIL_RENAME) {
    errno = EIO;
    return -1;
  }
  return rename(from, to);
}
// Write and rename can be made to fail; fsync and close are the real ones. Installed with
// FAIL_NONE it behaves like normal file access.
const filesys::fileops kSeam = {SeamWrite, fsync, close, SeamRename, nullptr};

// Stops a save at three points: making the temporary file, writing it and renaming it over the old
// one. In each case Save must return false, log an error and leave the old file whole.
TEST_F(Security, FailedSavesAreReportedAndKeepTheOldFile) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  filesys::SetFileOps(&kSeam);
  const struct {
    const char* what;
    failstep step;
    bool tmpDir;  // a folder in the way of security.tmp
  } rows[] = {{"create", FAIL_NONE, true}, {"write", FAIL_WRITE, false}, {"commit", FAIL_RENAME, false}};
  for (const auto& r : rows) {
    root.WriteFile(kSecurityFile, "old");
    // The folder holds another one, so a Save that first clears away an old temporary file cannot
    // remove it.
    if (r.tmpDir) root.MakeDir("/var/zerbix/security.tmp/x");
    vFail = r.step;
    testsupport::StderrCapture log;
    EXPECT_FALSE(secureuser::Save()) << r.what;
    EXPECT_NE(log.Text().find("E: "), std::string::npos) << r.what;
    EXPECT_EQ(root.ReadFile(kSecurityFile), "old") << r.what;
    // Removed by the test, since Save could not. In the other rows the check below proves that
    // Save itself cleans up its temporary file.
    if (r.tmpDir) testsupport::RemoveTree(root.Path("/var/zerbix/security.tmp"));
    EXPECT_FALSE(root.Exists("/var/zerbix/security.tmp")) << r.what;
  }
  vFail = FAIL_NONE;
  // The same operations now pass through to the system, which shows that the failures came from
  // vFail and left nothing in the way.
  EXPECT_TRUE(secureuser::Save());
  EXPECT_NE(root.ReadFile(kSecurityFile), "old");
}

TEST_F(Security, ChallengeAnswers) {
  ASSERT_TRUE(Start());
  // HMAC-SHA-256 of "0042" under "chkey" begins 0x1D663309: 7001 modulo 10000.
  clock.SetMs(100042);
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L"7001"));  // no challenge yet
  EXPECT_EQ(secureuser::GetChallenge(), widestr(L"0042"));
  // One millisecond short of a day. The clock now reads 86500041, so a fresh code would be "0041";
  // getting "0042" proves the old one was kept.
  clock.Advance(86399999);
  EXPECT_EQ(secureuser::GetChallenge(), widestr(L"0042"));
  // Wrong answers do not use up the challenge, as the correct one is still accepted after them.
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L"7000"));
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L""));
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(nullptr));
  EXPECT_TRUE(secureuser::CheckChallengeAnswer(L"7001"));
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L"7001"));  // used up

  // A new code after use; an expired code is refused and replaced.
  clock.SetMs(20042);
  EXPECT_EQ(secureuser::GetChallenge(), widestr(L"0042"));
  // A whole day on, the clock again ends in 0042, so the new code has the same digits. The answer
  // is refused for its age alone, and the same answer works for the new code.
  clock.Advance(86400000);
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L"7001"));
  EXPECT_EQ(secureuser::GetChallenge(), widestr(L"0042"));  // 86420042 % 10000
  EXPECT_TRUE(secureuser::CheckChallengeAnswer(L"7001"));

  // Without a key no answer is correct.
  std::string system = kSystem;
  // Removes the whole element, as on a board where the key was never set. The code is still shown,
  // but even the answer that was right before is refused.
  system.erase(system.find("<challengekey>"), std::string("<challengekey>chkey</challengekey>").size());
  root.WriteFile("/var/system.xml", system);
  syscfgsystem::Load();
  secureuser::Load();
  clock.SetMs(30042);
  EXPECT_EQ(secureuser::GetChallenge(), widestr(L"0042"));
  EXPECT_FALSE(secureuser::CheckChallengeAnswer(L"7001"));
}

TEST_F(Security, MasterPasscode) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(secureuser::IsMasterPasscode(L"6283"));
  // The entry is compared exactly: a trailing blank is not trimmed, unlike blanks around a digest
  // in the security file.
  EXPECT_FALSE(secureuser::IsMasterPasscode(L"6283 "));
  EXPECT_FALSE(secureuser::IsMasterPasscode(L""));
  EXPECT_FALSE(secureuser::IsMasterPasscode(nullptr));
}

// A board without any of the secret settings starts, says what is missing,
// and no factory passcode does anything.
TEST_F(Security, NoSecretSettings) {
  testsupport::StderrCapture log;
  ASSERT_TRUE(Start("<system><settings><name>Bare</name></settings></system>"));
  std::string text = log.Text();
  // The missing passcodes are errors, while the two missing keys below are only warnings.
  for (const char* name : {"masterpasscode", "passcode.lock", "passcode.level1", "passcode.level3", "passcode.level6"})
    EXPECT_NE(text.find(std::string("E: /system/settings/") + name + " is not set"), std::string::npos) << name;
  EXPECT_NE(text.find("W: /system/settings/passcodekey is not set"), std::string::npos);
  EXPECT_NE(text.find("W: /system/settings/challengekey is not set"), std::string::npos);
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
  // All calls are check only, so no code changes the state in which the next one is tried.
  for (const wchar_t* code : {L"6283", L"6.93", L"582.", L"9352", L"0583", L""}) {
    EXPECT_FALSE(secureuser::Login(code, SECGESTURE_NORMAL, true));
    EXPECT_FALSE(secureuser::Lock(code, true));
    EXPECT_FALSE(secureuser::Unlock(code, true));
    EXPECT_FALSE(secureuser::IsMasterPasscode(code));
  }
}

// Nothing secret reaches the log, whatever happens.
TEST_F(Security, LogHoldsNoSecrets) {
  // Level4 has a digest that matches "1234"; the one of level5 is malformed and so reaches the
  // error report.
  root.WriteFile(kSecurityFile, SecurityFile(Level("level4", "E93A2946", "simple", "a") + Level("level5", "E93A29ZZ", "", "")));
  // Malformed where a digest stands: the parser's report must not quote it.
  root.WriteFile("/usb/broken.xml", "<security><users><lock><password>E93A2946</passwd></lock></users></security>");
  testsupport::StderrCapture log;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(secureuser::Login(L"6283", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::Import("/usb/broken.xml"), SECIMPORT_UNREADABLE);
  secureuser::Logout();
  GiveLogin(SECLEVEL_LEVEL2, L"5150");
  ASSERT_TRUE(secureuser::Login(L"5150", SECGESTURE_NORMAL, false));
  secureuser::Save();
  // The failing save has its own messages, so that path is run with a passcode already set.
  filesys::SetFileOps(&kSeam);
  vFail = FAIL_WRITE;
  secureuser::Save();
  vFail = FAIL_NONE;
  secureuser::Import("/usb/none.xml");
  secureuser::CheckChallengeAnswer(L"1234");
  std::string text = log.Text();
  // An empty capture would pass every check below, so at least one error line must be there.
  EXPECT_NE(text.find("E: "), std::string::npos);
  // The six leading digits match both the good and the malformed digest, in upper or lower case.
  for (const char* secret : {"6283", "6.93", "582.", "9352", "0583", "5150", "1234", "testkey", "chkey", "E93A29", "e93a29"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// A security file that does not parse or is too large gives the factory
// levels with an error line that quotes nothing of it, and stays as it was.
TEST_F(Security, UnusableSecurityFileIsLoggedWithoutItsText) {
  // Grows to at least 4 MiB, well above the limit of 3145728 bytes. The text is well formed, so
  // only its size can be the reason for refusal.
  std::string huge = "<security>";
  while (huge.size() < (4u << 20)) huge += "<lock><password>E93A2946</password></lock>";
  huge += "</security>";
  const struct {
    const char* name;
    std::string content;
    std::string line;
  } rows[] = {
      {"not well formed", "<security><users>\n<lock><password>E93A2946</passwd></lock></users></security>",
       "E: /var/zerbix/security.xml does not parse: line 2, column "},
      {"oversized", huge,
       "E: /var/zerbix/security.xml is " + std::to_string(huge.size()) +
           " bytes, above the limit of 3145728 bytes for an XML document; not read"},
      {"another root", "<settings><users><lock><password>E93A2946</password></lock></users></settings>",
       "E: /var/zerbix/security.xml holds no security document"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    root.WriteFile("/var/zerbix/security.xml", r.content);
    // Made anew for each row, so a message from the row before cannot satisfy this one.
    testsupport::StderrCapture log;
    ASSERT_TRUE(Start());
    std::string text = log.Text();
    EXPECT_NE(text.find(r.line), std::string::npos) << text;
    EXPECT_EQ(text.find("Could not open security file"), std::string::npos) << text;
    // "passw" also catches an error line that quotes the element names around the digest.
    for (const char* quoted : {"E93A29", "passw"}) EXPECT_EQ(text.find(quoted), std::string::npos) << text;
    EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LOCK);
    // Compared inside EXPECT_TRUE, so a failure does not print megabytes of text as EXPECT_EQ
    // would.
    EXPECT_TRUE(root.ReadFile("/var/zerbix/security.xml") == r.content);
    // The first save keeps the refused file unchanged beside the new one.
    ASSERT_TRUE(secureuser::Save());
    EXPECT_NE(log.Text().find("E: /var/zerbix/security.xml could not be used at start-up; it is kept as "
                              "/var/zerbix/security.xml.refused"),
              std::string::npos);
    EXPECT_TRUE(root.ReadFile("/var/zerbix/security.xml.refused") == r.content);
    // The file in place is now the one just saved. Keeping it again would overwrite the refused
    // file with it and lose the original.
    ASSERT_TRUE(secureuser::Save());
    EXPECT_TRUE(root.ReadFile("/var/zerbix/security.xml.refused") == r.content) << "kept once";
    // Unloads both modules, so the next row starts as after a power-up. Its own refused file must
    // then replace the one left by this row.
    secureuser::Close();
    syscfgsystem::Unload();
  }
  // Nothing is kept of a missing file.
  unlink(root.Path("/var/zerbix/security.xml").c_str());
  // The copy of the last row goes too, or the final check would find it.
  unlink(root.Path("/var/zerbix/security.xml.refused").c_str());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(secureuser::Save());
  EXPECT_FALSE(root.Exists("/var/zerbix/security.xml.refused"));
}

TEST_F(Security, SampleDispenserLoads) {
  std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + root.Root();
  ASSERT_EQ(system(cmd.c_str()), 0);
  testsupport::StderrCapture log;
  // Loads directly instead of through Start, which would overwrite the sample's system
  // configuration with kSystem.
  syscfgsystem::Load();
  ASSERT_TRUE(secureuser::Load());
  std::string text = log.Text();
  EXPECT_EQ(text.find("Could not open security file"), std::string::npos);
  // Neither a missing passcode nor a missing key may be reported, so the sample has to set all of
  // them.
  EXPECT_EQ(text.find("/system/settings/"), std::string::npos) << text;
  EXPECT_EQ(text.find("Malformed"), std::string::npos) << text;
  EXPECT_TRUE(secureuser::Login(L"9352", SECGESTURE_NORMAL, false));
  EXPECT_EQ(secureuser::GetCurrentLevel(), SECLEVEL_LEVEL3);
  EXPECT_TRUE(secureuser::Lock(L"6.93", true));
  EXPECT_TRUE(secureuser::IsMasterPasscode(L"6283"));
  EXPECT_EQ(Bits(SECLEVEL_LEVEL1), "10000010000");
  linuxtouch::Close(0);
}

}  // namespace
