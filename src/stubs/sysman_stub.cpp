// Stand-in for the system-manager client until it lands: registrations are
// accepted and never answered.
#include "sysman/requests.h"

namespace sysman {

// True means accepted, but the callback is dropped: neither a reply nor a time-out will follow, so
// a caller that waits for one waits forever. A second request of a kind is accepted too, where the
// real client refuses it while the first is pending.
bool RequestSystemInfo(systeminfocb, void*) { return true; }
bool RequestUpdateInfo(const widestr&, updateinfocb, void*) { return true; }
bool RequestApplyUpdate(const widestr&, wordcb, void*) { return true; }
bool RequestSetTime(int64_t, resultcb, void*) { return true; }
bool RequestTimeZone(timezonecb, void*) { return true; }
bool RequestSetTimeZone(const widestr&, resultcb, void*) { return true; }
bool RequestTimeZoneList(timezonelistcb, void*, uint8_t, uint64_t) { return true; }
bool RequestNetworkInterfaces(netiflistcb, void*) { return true; }
bool RequestNetworkConfig(uint32_t, netconfigcb, void*) { return true; }
bool RequestSetNetworkConfig(uint32_t, const widestr&, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t[3],
                             wordcb, void*) {
  return true;
}
bool RequestCode99(const widestr&, const widestr&, uint32_t, wordcb, void*) { return true; }
// The handler is not kept, so no device event reaches it.
void SetDeviceAddedHandler(deviceaddedcb, void*) {}
void SetDeviceRemovedHandler(deviceremovedcb, void*) {}
void SetUpdateProgressHandler(updateprogresscb, void*) {}
void InitRequests() {}
void ShutdownRequests() {}
void PollRequests() {}
void OnConnected() {}
void OnDisconnected() {}
// Messages handed in are ignored, so a reply cannot be simulated through this call.
void Dispatch(const message&) {}

}  // namespace sysman
