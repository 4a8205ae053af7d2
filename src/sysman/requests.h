// System-manager client: requests, replies and events.
//
// A caller registers a request with a callback and a context; the request
// machine (PollRequests, every tick after the link poll) sends the registered
// requests one at a time in a fixed priority order and calls each callback
// exactly once: with the reply's result and values, or with RESULT_TIMEOUT (3)
// and empty values when no reply came within 10 s of sending (20 s for the
// time-zone list). A request registered while the link is down waits for it;
// one whose reply is lost with the link is sent again after reconnection,
// except an apply-update request, which goes out at most once: its callback
// gets RESULT_TIMEOUT when the link drops before the reply.
// Registering never blocks and never sends; it returns false, changing
// nothing, while a request of the same kind is still registered, for a null
// callback, and for a text argument too long to be sent (over 480
// characters, logged).
//
// Event handlers stay registered until replaced; the subscription mask that
// follows from them is sent after every (re)connection.
//
// Texts handed to callbacks are zero-terminated and valid only during the
// call. The network interface list and the time-zone list are owned by the
// callback, which deletes them; with RESULT_TIMEOUT they are null.
//
// Main thread only; callbacks run inside PollRequests or Dispatch.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "sysman/message.h"
#include "sysman/tzlist.h"

namespace sysman {

// One entry of the network interface list (reply 96).
struct netif {
  widestr m_sName;
  widestr m_sDescription;
  uint32_t m_uKind;
  uint32_t m_uValue;
  uint8_t m_bFlag1;
  uint8_t m_bFlag2;
};

// The interface list; deleting it frees the entries and their texts.
struct netiflist {
  std::vector<netif> m_aEntries;
};

using systeminfocb = void (*)(void* context, uint32_t result, uint32_t packedVersion, const wchar_t* features);
using updateinfocb = void (*)(void* context, uint32_t result, uint32_t word0, uint32_t word1, const wchar_t* text2,
                              uint32_t word3);
using wordcb = void (*)(void* context, uint32_t result, uint32_t word0);
using resultcb = void (*)(void* context, uint32_t result);
using timezonecb = void (*)(void* context, uint32_t result, const wchar_t* zoneName);
using timezonelistcb = void (*)(void* context, uint32_t result, protocoltzlist* list);
using netiflistcb = void (*)(void* context, uint32_t result, netiflist* list);
// name, the words of fields 1 to 4 and 12 bytes of field 5 (address block).
using netconfigcb = void (*)(void* context, uint32_t result, const wchar_t* name, uint32_t word1, uint32_t word2,
                             uint32_t word3, uint32_t word4, const uint8_t* bytes12);

using deviceaddedcb = void (*)(void* context, const wchar_t* kind, const wchar_t* name, const wchar_t* text,
                               uint32_t paramCount, const param* params);
using deviceremovedcb = void (*)(void* context, const wchar_t* kind, const wchar_t* name);
// status: 16-bit value of field 1; progress: field 3 in tenths of a percent.
using updateprogresscb = void (*)(void* context, uint32_t word0, uint16_t status, const wchar_t* text,
                                  uint16_t progress);

// Message codes.
constexpr uint8_t MSG_SYSTEM_INFO = 16;
constexpr uint8_t MSG_SUBSCRIBE = 17;
constexpr uint8_t MSG_DEVICE_ADDED = 18;
constexpr uint8_t MSG_DEVICE_REMOVED = 19;
constexpr uint8_t MSG_UPDATE_PROGRESS = 32;
constexpr uint8_t MSG_UPDATE_INFO = 33;
constexpr uint8_t MSG_APPLY_UPDATE = 34;
constexpr uint8_t MSG_SET_TIME = 80;
constexpr uint8_t MSG_GET_TIME_ZONE = 81;
constexpr uint8_t MSG_SET_TIME_ZONE = 82;
constexpr uint8_t MSG_TIME_ZONE_LIST = 83;
constexpr uint8_t MSG_NET_INTERFACES = 96;
constexpr uint8_t MSG_NET_CONFIG = 97;
constexpr uint8_t MSG_SET_NET_CONFIG = 98;
constexpr uint8_t MSG_CODE99 = 99;

// Subscription mask values.
constexpr uint32_t SUBSCRIBE_DEVICES = 1;
constexpr uint32_t SUBSCRIBE_UPDATE = 2;

bool RequestSystemInfo(systeminfocb cb, void* context);
bool RequestUpdateInfo(const widestr& path, updateinfocb cb, void* context);
bool RequestApplyUpdate(const widestr& path, wordcb cb, void* context);
// clock: seconds since 1970.
bool RequestSetTime(int64_t clock, resultcb cb, void* context);
bool RequestTimeZone(timezonecb cb, void* context);
bool RequestSetTimeZone(const widestr& zoneName, resultcb cb, void* context);
bool RequestTimeZoneList(timezonelistcb cb, void* context, uint8_t withValue, uint64_t value);
bool RequestNetworkInterfaces(netiflistcb cb, void* context);
bool RequestNetworkConfig(uint32_t index, netconfigcb cb, void* context);
bool RequestSetNetworkConfig(uint32_t word, const widestr& ifName, uint32_t modeFlags, uint32_t address,
                             uint32_t netmask, uint32_t gateway, const uint32_t nameServers[3], wordcb cb,
                             void* context);
bool RequestCode99(const widestr& text1, const widestr& text2, uint32_t word, wordcb cb, void* context);

// A null callback removes the handler. Mask value 1 stays set while either
// device handler is registered; value 2 while the progress handler is.
void SetDeviceAddedHandler(deviceaddedcb cb, void* context);
void SetDeviceRemovedHandler(deviceremovedcb cb, void* context);
void SetUpdateProgressHandler(updateprogresscb cb, void* context);

// Start-up (before the system configuration registers its requests) and
// shut-down. Shut-down calls no callback.
void InitRequests();
void ShutdownRequests();
// Every tick, after the link poll.
void PollRequests();

// Link hooks.
void OnConnected();
void OnDisconnected();
void Dispatch(const message& msg);

}  // namespace sysman
