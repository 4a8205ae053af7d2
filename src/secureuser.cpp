/*
 * Keeps nine access levels, each a passcode digest and a word of permission bits, and decides who
 * may log in, lock, unlock and change lower levels. Load must run first: it reads the secrets,
 * computes the factory digests from them, looks for the lock marker and lays security.xml over the
 * defaults. The secureuserpvt objects hold just an index into the shared vRecords. Login, Lock and
 * Unlock move vCurrent, and the passcode and permission setters check the current user's rights
 * before they write. Changes stay in memory until Save, and Close wipes the secrets.
 */
#include "secureuser.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/filesys.h"
#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "base/uiroot.h"
#include "base/utf8.h"
#include "base/xpathdoc.h"
#include "datalog.h"
#include "texttable.h"

namespace {

constexpr uint32_t LEVEL_COUNT = 9;
constexpr uint32_t NO_DIGEST = 0xFFFFFFFF;
constexpr uint32_t ENTRY_BIT = 0x80000000;
// What an importing level may give besides its own permissions: pwd and the
// simple entry gesture.
constexpr uint32_t IMPORT_EXTRA = 0x80000002;
constexpr uint32_t CHALLENGE_LIFE_MS = 86400000;
constexpr textid TEXT_LOCK = 200;
constexpr textid TEXT_LEVEL = 201;

// The level table: factory defaults. The factory passcode of a level is the
// system setting named here (none when the setting is missing).
struct levelinfo {
  const wchar_t* m_pName;     // in security.xml; null: never read or written
  const wchar_t* m_pSetting;  // factory passcode setting; null: no passcode
  textid m_uText;
  const wchar_t* m_pNumber;  // argument {1} of the display text
  uint32_t m_uDefault;
  uint32_t m_uFixed;  // bits that always keep their default
};

// Rows are found by level index, so their order must match the SECLEVEL values. In the row of
// level3, 0x800003E7 is simple entry plus login, pwd, cfgpwd, light, so, sizes, time and ss.
const levelinfo kLevels[LEVEL_COUNT] = {
    {nullptr, nullptr, TEXTID_NONE, nullptr, 0, 0xFFFFFFFF},
    {L"lock", L"passcode.lock", TEXT_LOCK, nullptr, 0x80000001, 0xFFFFFFFE},
    {L"level1", L"passcode.level1", TEXT_LEVEL, L"1", 0x80000041, 0},
    {L"level2", nullptr, TEXT_LEVEL, L"2", 0x80000000, 0},
    {L"level3", L"passcode.level3", TEXT_LEVEL, L"3", 0x800003E7, 0},
    {L"level4", nullptr, TEXT_LEVEL, L"4", 0, 0},
    {L"level5", nullptr, TEXT_LEVEL, L"5", 0, 0},
    {L"level6", L"passcode.level6", TEXT_LEVEL, L"6", 0x7FF, 0xFFFFFFFF},
    {nullptr, L"masterpasscode", TEXT_LEVEL, L"7", 0x800007FD, 0xFFFFFFFF},
};

// The position of a name is its bit in m_uWord, so the order must agree with the PERM values and
// the words in kLevels. The file stores the names, not the bits.
const char* const kPermNames[PERM_COUNT] = {"login", "pwd",   "cfgpwd", "cfgusr", "tech",   "light",
                                            "so",    "sizes", "time",   "ss",     "payment"};

// The running state of a level: the low bits of m_uWord are permissions in the order of
// kPermNames, bit 31 is the simple entry gesture. With m_uDigest at NO_DIGEST no passcode opens
// the level.
struct levelrecord {
  uint32_t m_uDigest;
  uint32_t m_uWord;
};

levelrecord vRecords[LEVEL_COUNT];
uint32_t vFactoryDigest[LEVEL_COUNT];

// Secrets from the system configuration, UTF-8.
std::string vPasscodeKey;
std::string vChallengeKey;
std::wstring vMaster;

// The level whose rights are in force. vLoggedIn is the level whose passcode was last accepted;
// the two differ after Lock and Unlock.
uint32_t vCurrent = SECLEVEL_LOCK;
// security.xml was there at the last read but could not be used; the next
// save keeps it aside before replacing it.
bool vRefused = false;
uint32_t vLoggedIn = SECLEVEL_NONE;
// Kept through Logout, so that Relogin can search with the gesture of the last login.
uint32_t vGesture = SECGESTURE_SIMPLE;

struct challenge {
  bool m_bValid;
  uint32_t m_uMadeMs;
  uint32_t m_uCode;
};
challenge vChallenge = {false, 0, 0};

void Wipe(std::string& s) {
  // A plain memset right before the memory is given up could be optimised away; OPENSSL_cleanse is
  // not.
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size());
  s.clear();
}

void Wipe(std::wstring& s) {
  if (!s.empty()) OPENSSL_cleanse(&s[0], s.size() * sizeof(wchar_t));
  s.clear();
}

std::string ToUtf8(const wchar_t* text) {
  // The first pass only measures the text, the second fills a buffer with room for the terminator.
  // That buffer held a secret in some calls, so it is wiped before it is freed.
  std::string out(utf8::Encode(text, nullptr), '\0');
  std::vector<char> buf(out.size() + 1);
  utf8::Encode(text, buf.data());
  out.assign(buf.data(), out.size());
  OPENSSL_cleanse(buf.data(), buf.size());
  return out;
}

// The first four bytes of HMAC-SHA-256, big-endian; false when it fails.
bool Mac32(const std::string& key, const std::string& message, uint32_t& out) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &len) ||
      len < 4) {
    syslog(LOG_ERR, "E: HMAC-SHA-256 failed\n");
    return false;
  }
  out = static_cast<uint32_t>(mac[0]) << 24 | static_cast<uint32_t>(mac[1]) << 16 |
        static_cast<uint32_t>(mac[2]) << 8 | mac[3];
  OPENSSL_cleanse(mac, sizeof mac);
  return true;
}

// A passcode's digest; never NO_DIGEST for a passcode. A failing MAC gives
// NO_DIGEST, which no stored digest equals, so nothing logs in with it.
uint32_t Digest(const wchar_t* passcode) {
  std::string text = ToUtf8(passcode);
  uint32_t d = NO_DIGEST;
  bool ok = Mac32(vPasscodeKey, text, d);
  Wipe(text);
  if (!ok) return NO_DIGEST;
  return d == NO_DIGEST ? NO_DIGEST - 1 : d;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// 0 to 15 for an ASCII hexadecimal digit, else -1.
int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  return -1;
}

// The digest text of the file: 1 to 8 hexadecimal digits, blanks around
// allowed. False for anything else, so a malformed or overlong text never
// turns into some other digest.
bool ParseDigest(const widestr& text, uint32_t& out) {
  const wchar_t* p = text.GetText();
  while (IsBlank(*p)) ++p;
  uint32_t v = 0;
  int digits = 0;
  for (int h; (h = HexValue(*p)) >= 0; ++p, ++digits) {
    // A ninth digit would push the first one out of the 32 bits. Eight F digits are accepted and
    // equal NO_DIGEST, so they mean no passcode.
    if (digits == 8) return false;
    v = v << 4 | static_cast<uint32_t>(h);
  }
  while (IsBlank(*p)) ++p;
  if (digits == 0 || *p) return false;
  out = v;
  return true;
}

void LogEvent(const wchar_t* type, uint32_t level) {
  const wchar_t* name = kLevels[level].m_pName;
  datalog::LogEvent(widestr(L"security"), widestr(type), widestr::Concat(widestr(L"of "), name ? name : L""));
}

xpathtext LevelPath(uint32_t level, const char* tail) {
  // The level must have an m_pName; ReadLevels and Save skip the levels without one. A tail starts
  // with its own slash, as in /security/users/level1/entry.
  utf8str base = utf8str::Concat(utf8str("/security/users/"), utf8str(kLevels[level].m_pName).GetText());
  return xpathtext(tail ? utf8str::Concat(base, tail) : base);
}

// Reads the levels below `below` from a security document; a read word is
// limited to `allowed` and then to the fixed mask.
void ReadLevels(xpathdoc& doc, uint32_t below, uint32_t allowed) {
  for (uint32_t i = 0; i < below && i < LEVEL_COUNT; ++i) {
    const levelinfo& info = kLevels[i];
    // Factory values stay for a level that has no name or is absent from the document.
    uint32_t digest = vFactoryDigest[i], word = info.m_uDefault;
    std::unique_ptr<xpathitt> it(info.m_pName ? doc.Select(LevelPath(i, nullptr)) : nullptr);
    if (it && it->IsValid()) {
      widestr text;
      // Once the level is in the document its factory passcode no longer counts: a missing
      // password text means no passcode. Save relies on this to store a cleared passcode.
      digest = NO_DIGEST;
      if (it->GetString("password", text) && !ParseDigest(text, digest)) {
        digest = NO_DIGEST;
        syslog(LOG_ERR, "E: Malformed passcode digest of %ls in security file, no passcode\n", info.m_pName);
      }
      word = it->GetString("entry", text) && text.IsEqualLatin1("simple") ? ENTRY_BIT : 0;
      for (uint32_t p = 0; p < PERM_COUNT; ++p) {
        xpathtext path(utf8str::Concat(utf8str("permissions/"), kPermNames[p]));
        if (it->GetString(path, text) && text.IsEqualLatin1("allow")) word |= 1u << p;
      }
    }
    vRecords[i].m_uDigest = digest;
    // Fixed bits come from the default whatever was read. For the lock level, a file that allows
    // nothing gives 0 | (0x80000001 & 0xFFFFFFFE) = 0x80000000: login is off, simple entry stays.
    vRecords[i].m_uWord = (word & allowed & ~info.m_uFixed) | (info.m_uDefault & info.m_uFixed);
  }
}

// A file that is missing is reported here; one that is too large or does not
// parse has been logged by the loader, without any of its text.
// A document with another root is refused too; pRefused tells whether the
// file was there and could not be used.
xpathdoc* ParseSecurityFile(const char* path, bool* pRefused = nullptr) {
  xpathdoc::loadfail why;
  xpathdoc* doc = xpathdoc::Load(path, &why);
  if (!doc && why == xpathdoc::LOAD_MISSING) syslog(LOG_NOTICE, "Could not open security file\n");
  // A missing file is not a refused one: there is nothing to keep aside before the next save.
  bool refused = !doc && why != xpathdoc::LOAD_MISSING;
  if (doc) {
    std::unique_ptr<xpathitt> root(doc->Select("/security"));
    if (!root || !root->IsValid()) {
      syslog(LOG_ERR, "E: %s holds no security document\n", path ? path : "");
      delete doc;
      doc = nullptr;
      refused = true;
    }
  }
  if (pRefused) *pRefused = refused;
  return doc;
}

// Reads security.xml into every level; a missing or unreadable file gives the
// factory defaults.
bool ReadSecurityFile() {
  const char* path = filesys::GetPath(FOLDER_DATA, nullptr, L"security.xml");
  std::unique_ptr<xpathdoc> doc(ParseSecurityFile(path, &vRefused));
  if (!doc) {
    // An empty document makes ReadLevels find no level, which puts the factory values into all of
    // them. The function therefore succeeds without a file and fails only when this document
    // cannot be made, leaving the records untouched.
    doc.reset(xpathdoc::Create("security"));
    if (!doc) {
      syslog(LOG_ERR, "Could not create security document\n");
      return false;
    }
  }
  ReadLevels(*doc, LEVEL_COUNT, 0xFFFFFFFF);
  return true;
}

std::string MarkerPath() {
  const char* path = filesys::GetPath(FOLDER_DATA, nullptr, L"locked");
  return path ? path : "";
}

bool Exists(const std::string& systemPath) {
  struct stat st;
  // lstat looks at the name itself, so even a link that leads nowhere counts as a marker.
  return !systemPath.empty() && lstat(uiroot::Resolve(systemPath).c_str(), &st) == 0;
}

void CreateMarker() {
  std::string path = MarkerPath();
  // O_NOFOLLOW makes the open fail on a link instead of creating or opening its target. Without
  // O_EXCL a marker that is already there is fine; only its existence matters, nothing is written
  // to it.
  int fd = path.empty() ? -1 : open(uiroot::Resolve(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
  if (fd < 0 || close(fd) != 0)
    syslog(LOG_ERR, "E: %m creating the lock marker %s; locked until restart only\n", path.c_str());
}

void RemoveMarker() {
  std::string path = MarkerPath();
  if (!Exists(path)) return;
  // The second check keeps quiet when the removal failed but the marker is gone anyway.
  if (!filesys::RemoveFile(path.c_str()) && Exists(path))
    syslog(LOG_ERR, "E: %m removing the lock marker %s; locked again after a restart\n", path.c_str());
}

// Reads a secret setting; logs once when it is missing.
std::wstring SecretSetting(const wchar_t* name, int priority, const char* consequence) {
  widestr value = syscfgsystem::GetSetting(name);
  if (value.GetLength() == 0) {
    syslog(priority, "%s/system/settings/%ls is not set: %s\n", priority == LOG_ERR ? "E: " : "W: ", name,
           consequence);
    return std::wstring();
  }
  return std::wstring(value.GetText(), value.GetLength());
}

void ReadSecrets() {
  std::wstring key = SecretSetting(L"passcodekey", LOG_WARNING, "passcode digests are not keyed");
  // The key has to be in place before the loop below, because Digest uses it for the factory
  // passcodes. A changed key also makes the digests stored in security.xml stop matching their
  // passcodes.
  vPasscodeKey = ToUtf8(key.c_str());
  Wipe(key);
  key = SecretSetting(L"challengekey", LOG_WARNING, "no challenge answer is accepted");
  vChallengeKey = ToUtf8(key.c_str());
  Wipe(key);
  for (uint32_t i = 0; i < LEVEL_COUNT; ++i) {
    vFactoryDigest[i] = NO_DIGEST;
    if (!kLevels[i].m_pSetting) continue;
    std::wstring code = SecretSetting(kLevels[i].m_pSetting, LOG_ERR,
                                      i == SECLEVEL_MASTER ? "no master passcode" : "the level has no factory passcode");
    if (!code.empty()) vFactoryDigest[i] = Digest(code.c_str());
    // The master passcode is also kept as text for IsMasterPasscode; the other factory passcodes
    // remain only as digests.
    if (i == SECLEVEL_MASTER) vMaster = code;
    Wipe(code);
  }
}

// The challenge answer of a code, 0 to 9999.
bool ChallengeAnswer(uint32_t code, uint32_t& answer) {
  char digits[8];
  // The MAC is taken over the four characters GetChallenge shows, leading zeros included: code 42
  // is hashed as 0042.
  snprintf(digits, sizeof digits, "%04u", code % 10000);
  if (!Mac32(vChallengeKey, digits, answer)) return false;
  answer %= 10000;
  return true;
}

bool IsChallengeLive() {
  return vChallenge.m_bValid && osutil::GetElapsedMs(vChallenge.m_uMadeMs) < CHALLENGE_LIFE_MS;
}

class secureuserpvt : public secureuser {
 public:
  // Not explicit, since vUsers is initialised from plain numbers.
  secureuserpvt(uint32_t index) : m_uIndex(index) {}
  void SetIndex(uint32_t index) { m_uIndex = index; }

  uint32_t GetIndex() override { return m_uIndex; }

  widestr GetDisplayName() override {
    const levelinfo& info = kLevels[m_uIndex];
    return vTextTable.Format(info.m_uText, info.m_pNumber);
  }

  widestr GetName() override { return widestr(kLevels[m_uIndex].m_pName ? kLevels[m_uIndex].m_pName : L""); }

  bool ClearUser() override {
    // Clearing a level asks for the same right as switching its login permission, so it is refused
    // for levels where that bit is fixed.
    if (!GetCurrentUser().MayChangePermission(*this, PERM_LOGIN)) return false;
    levelrecord& r = vRecords[m_uIndex];
    const levelinfo& info = kLevels[m_uIndex];
    // What remains is the fixed part of the default: 0x80000000 for the lock level, 0 for level1
    // to level5.
    uint32_t word = info.m_uDefault & info.m_uFixed;
    bool changed = r.m_uDigest != NO_DIGEST || r.m_uWord != word;
    r.m_uDigest = NO_DIGEST;
    r.m_uWord = word;
    if (changed) LogEvent(L"clearuser", m_uIndex);
    return true;
  }

  bool HasPasscode() override { return vRecords[m_uIndex].m_uDigest != NO_DIGEST; }

  bool IsPasscodeUnique(const wchar_t* passcode) override {
    if (!passcode) return false;
    // FindLogin gets a passcode without a level and takes the highest match, so a passcode shared
    // by two levels could never reach the lower one. SetPasscode does not ask this itself; its
    // caller has to.
    uint32_t d = Digest(passcode);
    for (uint32_t i = 0; i < LEVEL_COUNT; ++i)
      if (i != m_uIndex && vRecords[i].m_uDigest == d) return false;
    return true;
  }

  bool SetPasscode(const wchar_t* passcode) override {
    if (!GetCurrentUser().MayManage(*this)) return false;
    // Null removes the passcode, after which CheckPasscode refuses every text for this level.
    vRecords[m_uIndex].m_uDigest = passcode ? Digest(passcode) : NO_DIGEST;
    LogEvent(passcode ? L"chgpwd" : L"resetpwd", m_uIndex);
    return true;
  }

  bool CheckPasscode(const wchar_t* passcode) override {
    // The NO_DIGEST test matters when the MAC fails: Digest then gives NO_DIGEST too, which would
    // otherwise equal the record of a level without a passcode.
    return passcode && vRecords[m_uIndex].m_uDigest != NO_DIGEST && Digest(passcode) == vRecords[m_uIndex].m_uDigest;
  }

  bool IsSimpleEntry() override { return (vRecords[m_uIndex].m_uWord & ENTRY_BIT) != 0; }

  bool SetSimpleEntry(bool on) override {
    if (!GetCurrentUser().MayChangePermission(*this, PERM_ENTRY)) return false;
    uint32_t& word = vRecords[m_uIndex].m_uWord;
    word = on ? word | ENTRY_BIT : word & ~ENTRY_BIT;
    return true;
  }

  bool HasPermission(uint32_t perm) override {
    if (perm == PERM_CFGBOTH) return HasPermission(PERM_CFGPWD) && HasPermission(PERM_CFGUSR);
    // The bound keeps the shift defined, as shifting a 32-bit value by 32 or more is not.
    return perm < 32 && (vRecords[m_uIndex].m_uWord >> perm & 1) != 0;
  }

  bool SetPermission(uint32_t perm, bool on) override {
    // PERM_COUNT is the limit here, so the entry gesture can be changed only through
    // SetSimpleEntry and the combined PERM_CFGBOTH not at all.
    if (perm >= PERM_COUNT || !GetCurrentUser().MayChangePermission(*this, perm)) return false;
    uint32_t& word = vRecords[m_uIndex].m_uWord;
    uint32_t next = on ? word | 1u << perm : word & ~(1u << perm);
    if (next != word) {
      word = next;
      LogEvent(L"chgperm", m_uIndex);
    }
    return true;
  }

  bool MayChangePermission(secureuser& target, uint32_t perm) override {
    uint32_t t = target.GetIndex();
    if (perm > PERM_CFGBOTH || t >= LEVEL_COUNT) return false;
    // Only strictly lower levels can be changed, so no level can raise its own permissions or
    // those of an equal.
    if (!HasPermission(PERM_CFGUSR) || m_uIndex <= t) return false;
    // A level can pass on only what it holds itself, except that login, pwd and entry depend on
    // cfgpwd. By the defaults level6 may give tech to level3, while level3 lacks cfgusr and may
    // change nothing.
    uint32_t own = perm == PERM_LOGIN || perm == PERM_PWD || perm == PERM_ENTRY ? PERM_CFGPWD : perm;
    if (!HasPermission(own)) return false;
    // The fixed mask is tested at the permission's index, so PERM_ENTRY
    // tests bit 11: the lock level's entry gesture is fixed.
    return (kLevels[t].m_uFixed >> perm & 1) == 0;
  }

  bool MayManage(secureuser& target) override {
    uint32_t t = target.GetIndex();
    // A level's own passcode needs just pwd. The master word 0x800007FD lacks that bit and no
    // level is higher, so the master passcode cannot be changed through SetPasscode.
    if (t == m_uIndex && HasPermission(PERM_PWD)) return true;
    return HasPermission(PERM_CFGPWD) && m_uIndex > t && target.HasPermission(PERM_LOGIN);
  }

 private:
  // Below LEVEL_COUNT at all times; the methods index kLevels and vRecords with it unchecked.
  uint32_t m_uIndex;
};

secureuserpvt vUsers[LEVEL_COUNT] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
secureuser* vTestUsers[LEVEL_COUNT] = {};

// The highest level from 8 down to 2 that the passcode logs in with that gesture.
uint32_t FindLogin(const wchar_t* passcode, uint32_t gesture) {
  if (!passcode || gesture > SECGESTURE_SIMPLE) return SECLEVEL_NONE;
  // The search ends above the lock level, whose passcode serves Lock and Unlock but never logs in.
  for (uint32_t i = SECLEVEL_MASTER; i >= SECLEVEL_LEVEL1; --i) {
    secureuserpvt& u = vUsers[i];
    // The normal gesture opens any level with a matching passcode and login permission; the simple
    // one also needs the level's entry bit.
    if (u.CheckPasscode(passcode) && u.HasPermission(PERM_LOGIN) && (gesture == SECGESTURE_NORMAL || u.IsSimpleEntry()))
      return i;
  }
  return SECLEVEL_NONE;
}

}  // namespace

bool secureuser::Load() {
  ReadSecrets();
  for (uint32_t i = 0; i < LEVEL_COUNT; ++i) {
    vUsers[i].SetIndex(i);
    // Set before the file is read, so the factory values hold even when ReadSecurityFile fails.
    vRecords[i] = {vFactoryDigest[i], kLevels[i].m_uDefault};
  }
  // The marker is what carries a lockout over a restart; vCurrent itself is not stored.
  vCurrent = Exists(MarkerPath()) ? SECLEVEL_LOCKOUT : SECLEVEL_LOCK;
  vLoggedIn = SECLEVEL_NONE;
  vGesture = SECGESTURE_SIMPLE;
  vChallenge = {false, 0, 0};
  return ReadSecurityFile();
}

void secureuser::Close() {
  // The secrets do not outlive the run.
  Wipe(vPasscodeKey);
  Wipe(vChallengeKey);
  Wipe(vMaster);
}

// Replaces all records and so drops changes not yet saved. The current level, the login and the
// secrets stay as they are.
bool secureuser::Reload() { return ReadSecurityFile(); }

uint32_t secureuser::Import(const char* path) {
  secureuser& current = GetCurrentUser();
  if (!current.HasPermission(PERM_CFGBOTH)) return SECIMPORT_NOT_ALLOWED;
  // Logged before the file is looked at, so a failed attempt by a permitted user is on record too.
  datalog::LogEvent(widestr(L"security"), widestr(L"import"), widestr());
  // Read only from a file that is one, not through a link.
  if (!filesys::IsLinkFreeOnStick(path)) return SECIMPORT_UNREADABLE;
  // A path that does not exist passes on to ParseSecurityFile, which reports it as missing.
  if (filesys::Exists(path) && !filesys::IsRegularFile(path)) {
    syslog(LOG_ERR, "E: %s is not a regular file\n", path);
    return SECIMPORT_UNREADABLE;
  }
  std::unique_ptr<xpathdoc> doc(ParseSecurityFile(path));
  if (!doc) {
    return SECIMPORT_UNREADABLE;
  }
  // Only levels below the current one are replaced, and one absent from the document falls back to
  // factory values instead of keeping its record. If the current level lacks tech, tech is dropped
  // from what is read even where the document allows it. Nothing is stored until Save.
  ReadLevels(*doc, vCurrent, vRecords[vCurrent].m_uWord | IMPORT_EXTRA);
  return SECIMPORT_OK;
}

bool secureuser::Save() {
  std::unique_ptr<xpathdoc> doc(xpathdoc::Create("security"));
  if (!doc) {
    syslog(LOG_ERR, "Could not create security document\n");
    return false;
  }
  bool built = true;
  for (uint32_t i = 0; i < LEVEL_COUNT; ++i) {
    if (!kLevels[i].m_pName) continue;
    const levelrecord& r = vRecords[i];
    // No password element is written for a level without a passcode. Its entry element still is,
    // so the next read finds the level and does not bring back the factory passcode.
    if (r.m_uDigest != NO_DIGEST) {
      char hex[9];
      snprintf(hex, sizeof hex, "%08X", r.m_uDigest);
      built &= doc->SetText(LevelPath(i, "/password"), hex);
    }
    built &= doc->SetText(LevelPath(i, "/entry"), r.m_uWord & ENTRY_BIT ? "simple" : "normal");
    for (uint32_t p = 0; p < PERM_COUNT; ++p) {
      utf8str tail = utf8str::Concat(utf8str("/permissions/"), kPermNames[p]);
      built &= doc->SetText(LevelPath(i, tail.GetText()), r.m_uWord >> p & 1 ? "allow" : "deny");
    }
  }
  if (!built) {
    syslog(LOG_ERR, "E: Could not build the security document, security.xml kept\n");
    return false;
  }
  if (vRefused) {
    // If the unusable file cannot be kept aside, saving stops here rather than overwrite it. The
    // flag is cleared only after success, so a later save tries again.
    if (!filesys::KeepRefused(filesys::GetPath(FOLDER_DATA, nullptr, L"security.xml"))) return false;
    vRefused = false;
  }
  widestr target = filesys::GetPathW(FOLDER_DATA, nullptr, L"security.xml");
  // The document goes to a temporary file first and takes the place of security.xml only at
  // Commit, so a write that fails halfway leaves the old file whole.
  std::unique_ptr<filesystmpfile> tmp(target.GetLength() ? filesys::CreateTmpFile(target.GetText(), L"security.tmp", true, false)
                                                         : nullptr);
  bool saved = false;
  if (!tmp) {
    syslog(LOG_ERR, "E: %m creating security.tmp, security.xml kept\n");
  } else if (doc->SaveTo(tmp->GetFile(), "security.xml") < 0) {
    tmp->Discard();
    syslog(LOG_ERR, "E: Could not write security.tmp, security.xml kept\n");
  } else if (!tmp->Commit()) {
    syslog(LOG_ERR, "E: Could not store security.xml, the previous file is kept\n");
  } else {
    saved = true;
  }
  filesys::Sync();
  return saved;
}

uint32_t secureuser::GetCurrentLevel() { return vCurrent; }

uint32_t secureuser::GetLoginGesture() { return vGesture; }

secureuser& secureuser::GetCurrentUser() { return vUsers[vCurrent < LEVEL_COUNT ? vCurrent : 0]; }

secureuser& secureuser::GetUser(uint32_t level) {
  // A level out of range gives the object of index 0.
  const uint32_t i = level < LEVEL_COUNT ? level : 0;
  return vTestUsers[i] ? *vTestUsers[i] : vUsers[i];
}

void secureuser::SetTestUser(uint32_t level, secureuser* user) {
  // The pointer is borrowed and must stay valid until it is replaced; null brings the real user
  // back. GetCurrentUser does not look here, so the acting side of a rights check is always a real
  // user.
  if (level < LEVEL_COUNT) vTestUsers[level] = user;
}

widestr secureuser::GetLoggedInName() {
  return vLoggedIn < LEVEL_COUNT ? vUsers[vLoggedIn].GetName() : widestr();
}

bool secureuser::Login(const wchar_t* passcode, uint32_t gesture, bool checkOnly) {
  uint32_t level = FindLogin(passcode, gesture);
  if (level == SECLEVEL_NONE) return false;
  // With checkOnly the passcode is tested without touching the current level, the logged-in level
  // or the gesture.
  if (!checkOnly) {
    vCurrent = vLoggedIn = level;
    vGesture = gesture;
  }
  return true;
}

bool secureuser::Relogin(const wchar_t* passcode, bool checkOnly) {
  uint32_t level = FindLogin(passcode, vGesture);
  if (level == SECLEVEL_NONE) return false;
  if (!checkOnly) vCurrent = vLoggedIn = level;
  return true;
}

void secureuser::Logout() {
  // Only a level above the lock level can be left this way.
  if (vCurrent <= SECLEVEL_LOCK) return;
  vCurrent = SECLEVEL_LOCK;
  vLoggedIn = SECLEVEL_NONE;
}

bool secureuser::Lock(const wchar_t* passcode, bool checkOnly) {
  secureuserpvt& lock = vUsers[SECLEVEL_LOCK];
  if (!lock.HasPermission(PERM_LOGIN) || !lock.CheckPasscode(passcode)) return false;
  if (checkOnly) return true;
  // Locking in memory holds even when the marker cannot be written.
  CreateMarker();
  // Flushes the marker before the state changes, so that the lockout also survives a sudden loss
  // of power.
  filesys::Sync();
  vCurrent = SECLEVEL_LOCKOUT;
  vLoggedIn = SECLEVEL_LOCK;
  return true;
}

bool secureuser::Unlock(const wchar_t* passcode, bool checkOnly) {
  for (uint32_t i = 0; i < LEVEL_COUNT; ++i) {
    // Any level with login permission can unlock, the lock level included; the search runs upwards
    // and the first match counts.
    if (!vUsers[i].CheckPasscode(passcode) || !vUsers[i].HasPermission(PERM_LOGIN)) continue;
    if (checkOnly) return true;
    RemoveMarker();
    filesys::Sync();
    // The unlocking level is remembered only for its name. The current level becomes the lock
    // level, so its rights still need a Login.
    vLoggedIn = i;
    vCurrent = SECLEVEL_LOCK;
    return true;
  }
  return false;
}

bool secureuser::IsMasterPasscode(const wchar_t* passcode) {
  return passcode && !vMaster.empty() && vMaster == passcode;
}

widestr secureuser::GetChallenge() {
  if (!IsChallengeLive()) {
    vChallenge.m_uMadeMs = osutil::GetTickMs();
    // A tick count of 1234567 gives code 4567. The code stays the same until it is answered or a
    // day has passed.
    vChallenge.m_uCode = vChallenge.m_uMadeMs % 10000;
    vChallenge.m_bValid = true;
  }
  wchar_t digits[8];
  swprintf(digits, 8, L"%04u", vChallenge.m_uCode);
  return widestr(digits);
}

bool secureuser::CheckChallengeAnswer(const wchar_t* answer) {
  if (!answer || vChallengeKey.empty() || !IsChallengeLive()) return false;
  wchar_t* end = nullptr;
  unsigned long value = wcstoul(answer, &end, 10);
  uint32_t expected = 0;
  // The comparison is by number, so 42 and 0042 are the same answer, and a text without digits is
  // refused.
  if (end == answer || !ChallengeAnswer(vChallenge.m_uCode, expected) || value != expected) return false;
  // A correct answer uses the challenge up; the next GetChallenge makes a new one.
  vChallenge.m_bValid = false;
  return true;
}
