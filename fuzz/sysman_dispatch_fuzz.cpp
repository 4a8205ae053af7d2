// Decodes one received packet and hands it to the request machine with every
// reply kind and event handler registered, as the link does.
#include <cstring>

#include "sysman/message.h"
#include "sysman/requests.h"

namespace {
// The handlers ignore their arguments; they exist so that each request and event has something to
// call.
void Info(void*, uint32_t, uint32_t, const wchar_t*) {}
void UpdateInfo(void*, uint32_t, uint32_t, uint32_t, const wchar_t*, uint32_t) {}
void Word(void*, uint32_t, uint32_t) {}
void Result(void*, uint32_t) {}
void Zone(void*, uint32_t, const wchar_t*) {}
// The list belongs to the handler once it is called, so it is deleted here; otherwise every such
// reply would leak one.
void Netifs(void*, uint32_t, sysman::netiflist* list) { delete list; }
void NetConfig(void*, uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*) {}
void Added(void*, const wchar_t*, const wchar_t*, const wchar_t*, uint32_t, const sysman::param*) {}
void Removed(void*, const wchar_t*, const wchar_t*) {}
void Progress(void*, uint32_t, uint16_t, const wchar_t*, uint16_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The size is checked before the copy into the fixed buffer. Bytes after the packet may be left
  // over from an earlier input, so only the size passed to DecodeMessage marks its end.
  if (size > sysman::MAX_MESSAGE) return 0;
  alignas(4) static uint8_t buf[sysman::RECV_BUFFER];
  memcpy(buf, data, size);
  static sysman::message msg;
  // A packet that does not decode ends the run before any request is made.
  if (!sysman::DecodeMessage(buf, static_cast<uint32_t>(size), &msg)) return 0;
  static const uint32_t dns[3] = {};
  // Runs for every input, ahead of the registrations, which in turn must all precede Dispatch for
  // a reply to find its request.
  sysman::InitRequests();
  sysman::SetDeviceAddedHandler(Added, nullptr);
  sysman::SetDeviceRemovedHandler(Removed, nullptr);
  sysman::SetUpdateProgressHandler(Progress, nullptr);
  sysman::RequestSystemInfo(Info, nullptr);
  sysman::RequestUpdateInfo(L"/u", UpdateInfo, nullptr);
  sysman::RequestApplyUpdate(L"/u", Word, nullptr);
  sysman::RequestSetTime(0, Result, nullptr);
  sysman::RequestTimeZone(Zone, nullptr);
  sysman::RequestSetTimeZone(L"UTC", Result, nullptr);
  sysman::RequestNetworkInterfaces(Netifs, nullptr);
  sysman::RequestNetworkConfig(0, NetConfig, nullptr);
  sysman::RequestSetNetworkConfig(0, L"eth0", 0, 0, 0, 0, dns, Word, nullptr);
  sysman::RequestCode99(L"a", L"b", 0, Word, nullptr);
  sysman::Dispatch(msg);
  return 0;
}
