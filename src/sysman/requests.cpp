/*
 * Queues at most one request of each kind and passes them to the system manager one at a time, all
 * in a single shared block. A Request call fills a slot with a callback and its arguments,
 * PollRequests sends the first one due and waits, and Dispatch takes the reply, empties the slot
 * and runs the callback. The zone list alone is awaited beside the others. InitRequests must come
 * first because it wipes the block, and nothing is sent before OnConnected. There is no locking,
 * so all calls belong on one thread.
 */
#include "sysman/requests.h"

#include <syslog.h>

#include <cstring>
#include <string>

#include "base/osutil.h"
#include "sysman/sysmanlink.h"

namespace sysman {
namespace {

// Machine states: the reply being waited for, or idle and ready.
enum : uint32_t {
  // Waiting for a connection. Registered requests stay in their slots here and do not time out.
  ST_IDLE = 0,
  // No reply holds up the next send, though a zone list may still be outstanding.
  ST_READY = 1,
  ST_SUBSCRIBE = 2,
  ST_UPDATE_INFO = 3,
  ST_APPLY_UPDATE = 4,
  ST_SYSTEM_INFO = 5,
  ST_SET_TIME = 6,
  ST_SET_TIME_ZONE = 7,
  ST_GET_TIME_ZONE = 8,
  ST_NET_INTERFACES = 9,
  ST_NET_CONFIG = 10,
  ST_SET_NET_CONFIG = 11,
  ST_CODE99 = 12,
};

// Counted from the last successful send. Nothing else is sent during a wait, so that time always
// belongs to the awaited request.
constexpr uint32_t REPLY_TIMEOUT_MS = 10000;
constexpr uint32_t ZONE_LIST_TIMEOUT_MS = 20000;
// A reply announcing more entries than this is read as having none, which keeps a wild count from
// sizing the list.
constexpr uint32_t MAX_NET_INTERFACES = 256;
// A text field must fit a message beside the other fields of its request;
// a request that can never be encoded would hold up every later one.
constexpr uint32_t MAX_TEXT_CHARS = 480;

template <typename Fn> struct slot {
  Fn cb = nullptr;
  void* context = nullptr;
  bool IsSet() const { return cb != nullptr; }
  // Empties the slot and hands back what it held, so a callback may register
  // a new request of the same kind.
  slot Take() {
    slot s = *this;
    cb = nullptr;
    context = nullptr;
    return s;
  }
};

// A slot is set from registration until its reply or time-out, and the argument members further
// down have meaning only while their slot is set.
struct requestblock {
  uint32_t m_uState;
  // Asks the state machine to go back to idle. It stays set until a poll in the idle state clears
  // it.
  uint8_t m_bRestart;
  uint8_t m_bConnected;

  slot<updateprogresscb> m_updateProgress;
  slot<deviceaddedcb> m_deviceAdded;
  slot<deviceremovedcb> m_deviceRemoved;
  slot<wordcb> m_applyUpdate;
  slot<updateinfocb> m_updateInfo;
  slot<systeminfocb> m_systemInfo;
  slot<resultcb> m_setTime;
  slot<timezonecb> m_getTimeZone;
  slot<resultcb> m_setTimeZone;
  slot<timezonelistcb> m_timeZoneList;
  slot<netiflistcb> m_netInterfaces;
  slot<netconfigcb> m_netConfig;
  slot<wordcb> m_setNetConfig;
  slot<wordcb> m_code99;

  uint32_t m_uMask;
  // The mask still has to go out. It stays set over failed sends and is set again when no
  // acknowledgement comes.
  uint8_t m_bMaskChanged;
  uint8_t m_bMaskAcked;
  uint8_t m_bZoneListSent;
  // Kept apart from m_uSendMs, which the requests sent while the list is outstanding overwrite.
  uint32_t m_uZoneListSendMs;
  uint32_t m_uSendMs;
  // Set once the apply-update request went out: it is never sent twice.
  uint8_t m_bApplySent;

  widestr m_sUpdateInfoPath;
  widestr m_sApplyUpdatePath;
  int64_t m_iClock;
  widestr m_sTimeZone;
  uint8_t m_bZoneListWithValue;
  uint64_t m_uZoneListValue;
  uint32_t m_uNetConfigIndex;
  uint32_t m_uSetNetWord;
  widestr m_sSetNetName;
  uint32_t m_uSetNetMode;
  uint32_t m_uSetNetAddress;
  uint32_t m_uSetNetMask;
  uint32_t m_uSetNetGateway;
  uint32_t m_auSetNetDns[3];
  widestr m_sCode99a;
  widestr m_sCode99b;
  uint32_t m_uCode99Word;
};

requestblock vSysmanRequests;

// ---- building requests

// Field data of the request being built; texts and words are laid out here
// little-endian, byte by byte.
struct builder {
  // The fields point into data of the same object, so a builder must not be copied and must
  // outlive the send.
  message msg;
  // Add checks neither this size nor the field count, so each request must fit by design. The
  // largest is code 99 with two texts of 480 characters and a word: 1920 + 1920 + 4 = 3844 bytes.
  uint8_t data[MAX_MESSAGE];
  uint32_t used = 0;

  explicit builder(uint8_t code) {
    memset(&msg, 0, sizeof msg);
    msg.m_uCode = code;
    msg.m_uSub = SUB_REQUEST;
  }
  // Appends a field and returns where its bytes go, so the order of the calls fixes the field
  // numbers. Data is packed without padding, which EncodeMessage adds on the wire.
  uint8_t* Add(uint32_t length) {
    uint8_t* p = data + used;
    msg.m_aField[msg.m_uFieldCount++] = {static_cast<uint16_t>(length), p};
    used += length;
    return p;
  }
  void Word(uint32_t v) {
    uint8_t* p = Add(4);
    // The lowest byte goes first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Quad(uint64_t v) {
    uint8_t* p = Add(8);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Text(const widestr& s) {
    const uint32_t n = s.GetLength();
    uint8_t* p = Add(4 * n);
    const wchar_t* t = s.GetText();
    for (uint32_t i = 0; i < n; ++i)
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(t[i]) >> (8 * b));
  }
  bool Send() {
    bool ok = sysmanlink::Send(msg);
    // A failed send leaves the old time, as no wait begins with it.
    if (ok) vSysmanRequests.m_uSendMs = osutil::GetTickMs();
    return ok;
  }
};

bool SendMask() {
  builder b(MSG_SUBSCRIBE);
  b.Word(vSysmanRequests.m_uMask);
  return b.Send();
}

// Sends the first registered request in priority order. False when nothing
// was due; otherwise the state moves on a successful send, and a failed send
// is tried again on the next tick.
bool SendNext() {
  requestblock& r = vSysmanRequests;
  // Returns true even when the send fails. The state then stays ready and the slot stays set, so
  // the next poll tries the same request again and no later one overtakes it.
  auto go = [](builder& b, uint32_t state) {
    if (b.Send()) vSysmanRequests.m_uState = state;
    return true;
  };
  if (r.m_bMaskChanged) {
    // The changed flag is cleared only once the mask is out, so a failed send
    // is repeated on the next tick.
    r.m_bMaskAcked = 0;
    if (SendMask()) {
      r.m_bMaskChanged = 0;
      r.m_uState = ST_SUBSCRIBE;
    }
    return true;
  }
  if (r.m_systemInfo.IsSet()) {
    builder b(MSG_SYSTEM_INFO);
    return go(b, ST_SYSTEM_INFO);
  }
  if (r.m_updateInfo.IsSet()) {
    builder b(MSG_UPDATE_INFO);
    b.Text(r.m_sUpdateInfoPath);
    return go(b, ST_UPDATE_INFO);
  }
  if (r.m_applyUpdate.IsSet()) {
    builder b(MSG_APPLY_UPDATE);
    b.Text(r.m_sApplyUpdatePath);
    // The sent flag goes up only with a successful send, so an update that never left can still be
    // retried after a reconnect.
    if (b.Send()) {
      r.m_bApplySent = 1;
      r.m_uState = ST_APPLY_UPDATE;
    }
    return true;
  }
  if (r.m_setTime.IsSet()) {
    builder b(MSG_SET_TIME);
    b.Quad(static_cast<uint64_t>(r.m_iClock));
    return go(b, ST_SET_TIME);
  }
  if (r.m_setTimeZone.IsSet()) {
    builder b(MSG_SET_TIME_ZONE);
    b.Text(r.m_sTimeZone);
    return go(b, ST_SET_TIME_ZONE);
  }
  if (r.m_getTimeZone.IsSet()) {
    builder b(MSG_GET_TIME_ZONE);
    return go(b, ST_GET_TIME_ZONE);
  }
  if (r.m_timeZoneList.IsSet() && !r.m_bZoneListSent) {
    builder b(MSG_TIME_ZONE_LIST);
    // The value is optional; without it the request has no fields at all.
    if (r.m_bZoneListWithValue) b.Quad(r.m_uZoneListValue);
    if (b.Send()) {
      // The list can take long; other requests go on meanwhile.
      r.m_bZoneListSent = 1;
      r.m_uZoneListSendMs = r.m_uSendMs;
    }
    return true;
  }
  if (r.m_netInterfaces.IsSet()) {
    builder b(MSG_NET_INTERFACES);
    return go(b, ST_NET_INTERFACES);
  }
  if (r.m_netConfig.IsSet()) {
    builder b(MSG_NET_CONFIG);
    b.Word(r.m_uNetConfigIndex);
    return go(b, ST_NET_CONFIG);
  }
  if (r.m_setNetConfig.IsSet()) {
    builder b(MSG_SET_NET_CONFIG);
    b.Word(r.m_uSetNetWord);
    b.Text(r.m_sSetNetName);
    b.Word(r.m_uSetNetMode);
    b.Word(r.m_uSetNetAddress);
    b.Word(r.m_uSetNetMask);
    b.Word(r.m_uSetNetGateway);
    uint8_t* p = b.Add(12);
    // The three addresses share one 12-byte field. Byte 5, for example, is byte 1 of the second
    // address.
    for (int i = 0; i < 12; ++i) p[i] = static_cast<uint8_t>(r.m_auSetNetDns[i / 4] >> (8 * (i % 4)));
    return go(b, ST_SET_NET_CONFIG);
  }
  if (r.m_code99.IsSet()) {
    builder b(MSG_CODE99);
    b.Text(r.m_sCode99a);
    b.Text(r.m_sCode99b);
    b.Word(r.m_uCode99Word);
    return go(b, ST_CODE99);
  }
  return false;
}

// Lets a timed-out network-config callback read 12 address bytes just as it can after a reply.
const uint8_t kZero12[12] = {};

// Ends the outstanding request of a waiting state with the time-out values.
void TimeOut(uint32_t state) {
  requestblock& r = vSysmanRequests;
  switch (state) {
    case ST_UPDATE_INFO:
      if (auto s = r.m_updateInfo.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, 0, 0, L"", 0);
      break;
    case ST_APPLY_UPDATE:
      if (auto s = r.m_applyUpdate.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, 0);
      break;
    case ST_SYSTEM_INFO:
      if (auto s = r.m_systemInfo.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, 0, L"");
      break;
    case ST_SET_TIME:
      if (auto s = r.m_setTime.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT);
      break;
    case ST_SET_TIME_ZONE:
      if (auto s = r.m_setTimeZone.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT);
      break;
    case ST_GET_TIME_ZONE:
      if (auto s = r.m_getTimeZone.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, L"");
      break;
    case ST_NET_INTERFACES:
      // The list is null here and after a failed reply, so the callback must check it before use.
      if (auto s = r.m_netInterfaces.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, nullptr);
      break;
    case ST_NET_CONFIG:
      if (auto s = r.m_netConfig.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, L"", 0, 0, 0, 0, kZero12);
      break;
    case ST_SET_NET_CONFIG:
      if (auto s = r.m_setNetConfig.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, 0);
      break;
    case ST_CODE99:
      if (auto s = r.m_code99.Take(); s.cb) s.cb(s.context, RESULT_TIMEOUT, 0);
      break;
  }
}

bool IsWaitedSlotSet(uint32_t state) {
  const requestblock& r = vSysmanRequests;
  switch (state) {
    case ST_UPDATE_INFO: return r.m_updateInfo.IsSet();
    case ST_APPLY_UPDATE: return r.m_applyUpdate.IsSet();
    case ST_SYSTEM_INFO: return r.m_systemInfo.IsSet();
    case ST_SET_TIME: return r.m_setTime.IsSet();
    case ST_SET_TIME_ZONE: return r.m_setTimeZone.IsSet();
    case ST_GET_TIME_ZONE: return r.m_getTimeZone.IsSet();
    case ST_NET_INTERFACES: return r.m_netInterfaces.IsSet();
    case ST_NET_CONFIG: return r.m_netConfig.IsSet();
    case ST_SET_NET_CONFIG: return r.m_setNetConfig.IsSet();
    case ST_CODE99: return r.m_code99.IsSet();
  }
  // A state without a slot counts as no longer awaited, which returns PollRequests to ready
  // instead of leaving it stuck.
  return false;
}

// ---- reading replies

uint32_t Le32(const uint8_t* p) {
  return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The first rule accepts a longer field and reads its first 4 bytes; the second rejects it, so an
// 8-byte field gives 0.
enum wordrule { AT_LEAST_4, EXACTLY_4 };

// A missing or badly sized field gives 0, which the callback cannot tell from a real zero.
uint32_t FieldWord(const message& m, uint32_t n, wordrule rule) {
  if (n >= m.m_uFieldCount) return 0;
  const field& f = m.m_aField[n];
  if (rule == AT_LEAST_4 ? f.m_uLength < 4 : f.m_uLength != 4) return 0;
  return Le32(f.m_pData);
}

// Does no checks of its own: the caller must have made sure that field n exists and holds at least
// 2 bytes.
uint16_t Field16(const message& m, uint32_t n) {
  const field& f = m.m_aField[n];
  return static_cast<uint16_t>(f.m_pData[0] | (f.m_pData[1] << 8));
}

// The decoder ends every field's data with a zero character in place.
const wchar_t* FieldText(const message& m, uint32_t n) {
  // A missing field reads as empty text. A present one is not copied, so a callback must copy
  // whatever it keeps beyond the call.
  if (n >= m.m_uFieldCount) return L"";
  return reinterpret_cast<const wchar_t*>(m.m_aField[n].m_pData);
}

// The zero-separated texts of a field: entry i is the text after the i-th
// zero character, never read beyond the field.
class textlist {
 public:
  // A missing field counts as zero characters, so its null pointer is never read. Odd bytes at the
  // end are ignored: a length of 10 gives 2 characters.
  textlist(const message& m, uint32_t n)
      : m_pData(n < m.m_uFieldCount ? m.m_aField[n].m_pData : nullptr),
        m_uChars(n < m.m_uFieldCount ? m.m_aField[n].m_uLength / 4 : 0),
        m_uPos(0) {}
  // Takes characters up to the next zero or the end of the field. For the characters a, zero, b it
  // returns "a", then "b", then empty texts, so an empty entry and the end look alike.
  widestr Next() {
    std::wstring s;
    while (m_uPos < m_uChars) {
      uint32_t c = Le32(m_pData + 4 * m_uPos++);
      if (c == 0) break;
      s.push_back(static_cast<wchar_t>(c));
    }
    return widestr(s.c_str(), static_cast<unsigned>(s.size()));
  }

 private:
  const uint8_t* m_pData;
  uint32_t m_uChars;
  uint32_t m_uPos;
};

// Gathers entry i from parallel fields: texts by position, one byte for the kind, four for the
// value, one bit for each flag. Data too short for an entry reads as empty or 0. The list is
// created with new and not freed here, so it passes to the callback. A failed result gives null,
// while an OK result without a usable count gives an empty list.
netiflist* ReadInterfaces(const message& m) {
  if (m.m_uSub != RESULT_OK) return nullptr;
  uint32_t count = 0;
  if (m.m_uFieldCount >= 5 && m.m_aField[0].m_uLength == 4) {
    count = Le32(m.m_aField[0].m_pData);
    if (count > MAX_NET_INTERFACES) count = 0;
  }
  netiflist* list = new netiflist;
  list->m_aEntries.resize(count);
  textlist names(m, 1);
  // No decoded message has a field with index MAX_FIELDS, so the missing descriptions come out
  // empty.
  textlist descriptions(m, m.m_uFieldCount >= 3 ? 2 : MAX_FIELDS);
  auto fieldOf = [&m](uint32_t n) -> const field* { return n < m.m_uFieldCount ? &m.m_aField[n] : nullptr; };
  const field* kinds = fieldOf(3);
  const field* values = fieldOf(4);
  const field* flags1 = fieldOf(5);
  const field* flags2 = fieldOf(6);
  for (uint32_t i = 0; i < count; ++i) {
    netif& e = list->m_aEntries[i];
    e.m_sName = names.Next();
    e.m_sDescription = descriptions.Next();
    e.m_uKind = kinds && i < kinds->m_uLength ? kinds->m_pData[i] : 0;
    // All 4 bytes of the entry must be present: a 12-byte field serves entries 0 to 2, and entry 3
    // gets 0.
    e.m_uValue = values && 4 * static_cast<uint64_t>(i) + 4 <= values->m_uLength ? Le32(values->m_pData + 4 * i) : 0;
    // One bit per entry, lowest first: entry 10 is bit 2 of byte 1.
    e.m_bFlag1 = flags1 && i / 8 < flags1->m_uLength ? (flags1->m_pData[i / 8] >> (i % 8)) & 1 : 0;
    e.m_bFlag2 = flags2 && i / 8 < flags2->m_uLength ? (flags2->m_pData[i / 8] >> (i % 8)) & 1 : 0;
  }
  return list;
}

// Marks the waited-for reply as come, so the machine moves on at its next poll.
void Answered(uint32_t state) {
  // The state is compared because a late reply to a timed-out request can arrive while another
  // kind is awaited, and it must not end that wait.
  if (vSysmanRequests.m_uState == state) vSysmanRequests.m_uState = ST_READY;
}

// Unlike request slots, handlers stay registered after the call. Events with too few fields are
// dropped without notice.
void DispatchEvent(const message& m) {
  requestblock& r = vSysmanRequests;
  switch (m.m_uCode) {
    case MSG_DEVICE_ADDED:
      if (r.m_deviceAdded.IsSet() && m.m_uFieldCount >= 3)
        r.m_deviceAdded.cb(r.m_deviceAdded.context, FieldText(m, 0), FieldText(m, 1), FieldText(m, 2),
                           m.m_uParamCount, m.m_aParam);
      break;
    case MSG_DEVICE_REMOVED:
      if (r.m_deviceRemoved.IsSet() && m.m_uFieldCount >= 2)
        r.m_deviceRemoved.cb(r.m_deviceRemoved.context, FieldText(m, 0), FieldText(m, 1));
      break;
    case MSG_UPDATE_PROGRESS:
      if (r.m_updateProgress.IsSet() && (m.m_uSub == 0 || m.m_uSub == RESULT_OK) && m.m_uFieldCount >= 3 &&
          m.m_aField[0].m_uLength >= 4 && m.m_aField[1].m_uLength >= 2) {
        // The fourth field is optional and counts as 0 when absent or shorter than 2 bytes.
        uint16_t progress = m.m_uFieldCount >= 4 && m.m_aField[3].m_uLength >= 2 ? Field16(m, 3) : 0;
        r.m_updateProgress.cb(r.m_updateProgress.context, Le32(m.m_aField[0].m_pData), Field16(m, 1),
                              FieldText(m, 2), progress);
      }
      break;
  }
}

// Only a real change causes a send: swapping one handler for another, or removing one of the two
// device handlers, leaves the mask as it is. The sending itself is left to SendNext.
void UpdateMask() {
  requestblock& r = vSysmanRequests;
  uint32_t mask = 0;
  if (r.m_deviceAdded.IsSet() || r.m_deviceRemoved.IsSet()) mask |= SUBSCRIBE_DEVICES;
  if (r.m_updateProgress.IsSet()) mask |= SUBSCRIBE_UPDATE;
  if (mask != r.m_uMask) {
    r.m_uMask = mask;
    r.m_bMaskChanged = 1;
  }
}

bool IsTextTooLong(const widestr& s) {
  if (s.GetLength() <= MAX_TEXT_CHARS) return false;
  syslog(LOG_ERR, "E: system-manager request text of %u characters refused\n", s.GetLength());
  return true;
}

// Refuses a null callback and a second request while one of its kind is pending, so the pending
// one keeps its callback and context.
template <typename Fn> bool Register(slot<Fn>& s, Fn cb, void* context) {
  if (s.IsSet() || !cb) return false;
  s.cb = cb;
  s.context = context;
  return true;
}

}  // namespace

bool RequestSystemInfo(systeminfocb cb, void* context) {
  return Register(vSysmanRequests.m_systemInfo, cb, context);
}

bool RequestUpdateInfo(const widestr& path, updateinfocb cb, void* context) {
  requestblock& r = vSysmanRequests;
  // The slot is tested first so that a request refused anyway logs no length error. The path is
  // stored only after registration, otherwise a refused call would change the arguments of the
  // pending request.
  if (r.m_updateInfo.IsSet() || IsTextTooLong(path) || !Register(r.m_updateInfo, cb, context)) return false;
  r.m_sUpdateInfoPath = path;
  return true;
}

bool RequestApplyUpdate(const widestr& path, wordcb cb, void* context) {
  requestblock& r = vSysmanRequests;
  if (r.m_applyUpdate.IsSet() || IsTextTooLong(path) || !Register(r.m_applyUpdate, cb, context)) return false;
  r.m_sApplyUpdatePath = path;
  r.m_bApplySent = 0;
  return true;
}

bool RequestSetTime(int64_t clock, resultcb cb, void* context) {
  if (!Register(vSysmanRequests.m_setTime, cb, context)) return false;
  vSysmanRequests.m_iClock = clock;
  return true;
}

bool RequestTimeZone(timezonecb cb, void* context) { return Register(vSysmanRequests.m_getTimeZone, cb, context); }

bool RequestSetTimeZone(const widestr& zoneName, resultcb cb, void* context) {
  requestblock& r = vSysmanRequests;
  if (r.m_setTimeZone.IsSet() || IsTextTooLong(zoneName) || !Register(r.m_setTimeZone, cb, context)) return false;
  r.m_sTimeZone = zoneName;
  return true;
}

bool RequestTimeZoneList(timezonelistcb cb, void* context, uint8_t withValue, uint64_t value) {
  requestblock& r = vSysmanRequests;
  if (!Register(r.m_timeZoneList, cb, context)) return false;
  r.m_bZoneListWithValue = withValue ? 1 : 0;
  r.m_uZoneListValue = value;
  // Makes SendNext treat the new list request as due.
  r.m_bZoneListSent = 0;
  return true;
}

bool RequestNetworkInterfaces(netiflistcb cb, void* context) {
  return Register(vSysmanRequests.m_netInterfaces, cb, context);
}

bool RequestNetworkConfig(uint32_t index, netconfigcb cb, void* context) {
  if (!Register(vSysmanRequests.m_netConfig, cb, context)) return false;
  vSysmanRequests.m_uNetConfigIndex = index;
  return true;
}

bool RequestSetNetworkConfig(uint32_t word, const widestr& ifName, uint32_t modeFlags, uint32_t address,
                             uint32_t netmask, uint32_t gateway, const uint32_t nameServers[3], wordcb cb,
                             void* context) {
  requestblock& r = vSysmanRequests;
  if (r.m_setNetConfig.IsSet() || IsTextTooLong(ifName) || !Register(r.m_setNetConfig, cb, context)) return false;
  r.m_uSetNetWord = word;
  r.m_sSetNetName = ifName;
  r.m_uSetNetMode = modeFlags;
  r.m_uSetNetAddress = address;
  r.m_uSetNetMask = netmask;
  r.m_uSetNetGateway = gateway;
  // Null name servers are sent as three zero addresses.
  for (int i = 0; i < 3; ++i) r.m_auSetNetDns[i] = nameServers ? nameServers[i] : 0;
  return true;
}

bool RequestCode99(const widestr& text1, const widestr& text2, uint32_t word, wordcb cb, void* context) {
  requestblock& r = vSysmanRequests;
  // Two texts at the limit still fit one message: 8 for the header, twice 4 + 1920 for the texts
  // and 8 for the word make 3864 of 4096 bytes.
  if (r.m_code99.IsSet() || IsTextTooLong(text1) || IsTextTooLong(text2) || !Register(r.m_code99, cb, context))
    return false;
  r.m_sCode99a = text1;
  r.m_sCode99b = text2;
  r.m_uCode99Word = word;
  return true;
}

void SetDeviceAddedHandler(deviceaddedcb cb, void* context) {
  // Replaces any earlier handler. A null callback removes it and drops the context too.
  vSysmanRequests.m_deviceAdded = {cb, cb ? context : nullptr};
  UpdateMask();
}

void SetDeviceRemovedHandler(deviceremovedcb cb, void* context) {
  vSysmanRequests.m_deviceRemoved = {cb, cb ? context : nullptr};
  UpdateMask();
}

void SetUpdateProgressHandler(updateprogresscb cb, void* context) {
  vSysmanRequests.m_updateProgress = {cb, cb ? context : nullptr};
  UpdateMask();
}

void InitRequests() {
  // Also wipes handlers, pending requests and the connected flag without running a callback, so
  // registrations and OnConnected must come afterwards.
  vSysmanRequests = requestblock();
  vSysmanRequests.m_uState = ST_IDLE;
  vSysmanRequests.m_bRestart = 1;
}

void ShutdownRequests() {}

void OnConnected() { vSysmanRequests.m_bConnected = 1; }

void OnDisconnected() {
  vSysmanRequests.m_bConnected = 0;
  // Remembered apart from the connected flag, so a loss and reconnect between two polls still
  // restarts the machine and sends the mask again.
  vSysmanRequests.m_bRestart = 1;
}

// Makes at most one state change per call. After connecting, the first poll goes to ready, the
// second sends the mask, the next one after the acknowledgement returns to ready, and the one
// after that sends the first request.
void PollRequests() {
  requestblock& r = vSysmanRequests;
  switch (r.m_uState) {
    case ST_IDLE:
      r.m_bRestart = 0;
      if (r.m_bConnected) {
        // After every connection the mask goes first, even when it is 0.
        r.m_bZoneListSent = 0;
        r.m_bMaskChanged = 1;
        r.m_uState = ST_READY;
      }
      return;
    case ST_READY:
      if (r.m_bRestart) {
        r.m_uState = ST_IDLE;
        return;
      }
      // Checked only in the ready state, so the limit can pass by as long as another request is
      // being awaited.
      if (r.m_bZoneListSent && r.m_timeZoneList.IsSet() &&
          osutil::GetElapsedMs(r.m_uZoneListSendMs) >= ZONE_LIST_TIMEOUT_MS) {
        r.m_bZoneListSent = 0;
        auto s = r.m_timeZoneList.Take();
        s.cb(s.context, RESULT_TIMEOUT, nullptr);
      }
      SendNext();
      return;
    case ST_SUBSCRIBE:
      // Tested before the acknowledgement, so one that came over the lost connection does not
      // count for the new one.
      if (r.m_bRestart) {
        r.m_bMaskChanged = 1;
        r.m_uState = ST_IDLE;
      } else if (r.m_bMaskAcked) {
        r.m_uState = ST_READY;
      } else if (osutil::GetElapsedMs(r.m_uSendMs) >= REPLY_TIMEOUT_MS) {
        // A mask answered with anything but OK also ends up here after 10 seconds. As the mask
        // goes first, no other request is sent until it is acknowledged.
        r.m_bMaskChanged = 1;
        r.m_uState = ST_READY;
      }
      return;
    default:
      break;
  }
  // Waiting for the reply of the request sent.
  const uint32_t state = r.m_uState;
  if (r.m_bRestart) {
    // Apart from a sent update, the slot stays set, so the request goes out again with its stored
    // arguments after the reconnect.
    r.m_uState = ST_IDLE;
    // An update may already be under way: it is never applied twice. Its
    // caller hears of the lost reply as of a time-out.
    if (state == ST_APPLY_UPDATE && r.m_bApplySent) TimeOut(ST_APPLY_UPDATE);
    return;
  }
  if (!IsWaitedSlotSet(state)) {
    r.m_uState = ST_READY;
  } else if (osutil::GetElapsedMs(r.m_uSendMs) >= REPLY_TIMEOUT_MS) {
    // Set before the callback runs, so the callback finds the machine ready when it registers its
    // next request.
    r.m_uState = ST_READY;
    TimeOut(state);
  }
}

// Replies are matched by code alone and carry no request number, so a late reply answers a newer
// request of the same kind. With an empty slot the reply is ignored, as are unknown codes. Failed
// results reach the callback too, so it must look at the result before the values.
void Dispatch(const message& m) {
  requestblock& r = vSysmanRequests;
  const uint32_t result = m.m_uSub;
  switch (m.m_uCode) {
    case MSG_SUBSCRIBE:
      if (result == RESULT_OK) r.m_bMaskAcked = 1;
      return;
    case MSG_DEVICE_ADDED:
    case MSG_DEVICE_REMOVED:
    case MSG_UPDATE_PROGRESS:
      DispatchEvent(m);
      return;
    case MSG_SYSTEM_INFO:
      if (auto s = r.m_systemInfo.Take(); s.cb) {
        Answered(ST_SYSTEM_INFO);
        s.cb(s.context, result, FieldWord(m, 0, AT_LEAST_4), FieldText(m, 1));
      }
      return;
    case MSG_UPDATE_INFO:
      if (auto s = r.m_updateInfo.Take(); s.cb) {
        Answered(ST_UPDATE_INFO);
        s.cb(s.context, result, FieldWord(m, 0, AT_LEAST_4), FieldWord(m, 1, AT_LEAST_4), FieldText(m, 2),
             FieldWord(m, 3, AT_LEAST_4));
      }
      return;
    case MSG_APPLY_UPDATE:
      if (auto s = r.m_applyUpdate.Take(); s.cb) {
        Answered(ST_APPLY_UPDATE);
        s.cb(s.context, result, FieldWord(m, 0, AT_LEAST_4));
      }
      return;
    case MSG_SET_TIME:
      if (auto s = r.m_setTime.Take(); s.cb) {
        Answered(ST_SET_TIME);
        s.cb(s.context, result);
      }
      return;
    case MSG_GET_TIME_ZONE:
      if (auto s = r.m_getTimeZone.Take(); s.cb) {
        Answered(ST_GET_TIME_ZONE);
        s.cb(s.context, result, FieldText(m, 0));
      }
      return;
    case MSG_SET_TIME_ZONE:
      if (auto s = r.m_setTimeZone.Take(); s.cb) {
        Answered(ST_SET_TIME_ZONE);
        s.cb(s.context, result);
      }
      return;
    case MSG_TIME_ZONE_LIST:
      if (auto s = r.m_timeZoneList.Take(); s.cb) {
        r.m_bZoneListSent = 0;
        // Stays null on a failed result or when the field is too short for even one character.
        // Answered is not called, since no state waits for this reply.
        protocoltzlist* list = nullptr;
        if (result == RESULT_OK && m.m_uFieldCount >= 1 && m.m_aField[0].m_uLength >= 4)
          list = OpenZoneList(FieldText(m, 0));
        s.cb(s.context, result, list);
      }
      return;
    case MSG_NET_INTERFACES:
      if (auto s = r.m_netInterfaces.Take(); s.cb) {
        Answered(ST_NET_INTERFACES);
        s.cb(s.context, result, ReadInterfaces(m));
      }
      return;
    case MSG_NET_CONFIG:
      if (auto s = r.m_netConfig.Take(); s.cb) {
        Answered(ST_NET_CONFIG);
        uint8_t bytes[12] = {};
        if (m.m_uFieldCount >= 6) {
          // Rounds down to whole addresses: a 10-byte field copies 8 bytes and leaves the third
          // address zero. The array is local, so the callback must copy the bytes it keeps.
          uint32_t n = m.m_aField[5].m_uLength & ~3u;
          memcpy(bytes, m.m_aField[5].m_pData, n < 12 ? n : 12);
        }
        s.cb(s.context, result, FieldText(m, 0), FieldWord(m, 1, EXACTLY_4), FieldWord(m, 2, EXACTLY_4),
             FieldWord(m, 3, EXACTLY_4), FieldWord(m, 4, EXACTLY_4), bytes);
      }
      return;
    case MSG_SET_NET_CONFIG:
      if (auto s = r.m_setNetConfig.Take(); s.cb) {
        Answered(ST_SET_NET_CONFIG);
        s.cb(s.context, result, FieldWord(m, 0, EXACTLY_4));
      }
      return;
    case MSG_CODE99:
      if (auto s = r.m_code99.Take(); s.cb) {
        Answered(ST_CODE99);
        s.cb(s.context, result, FieldWord(m, 0, EXACTLY_4));
      }
      return;
  }
}

}  // namespace sysman
