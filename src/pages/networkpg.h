// The Network Configuration page (slot PAGE_NETWORK): which interface carries
// the internet connection and how it gets its IPv4 address, netmask, gateway
// and three name servers (automatically or typed in). The page keeps no
// network logic: it asks the system manager for the interface list and the
// current configuration and sends the new configuration back.
//
// While a reply or the write is outstanding the controls are disabled. The
// page leaves by Cancel (the breadcrumbs are hidden) or after a successful
// write; a reply that arrives after the page was left changes nothing, so it
// can neither open a box over another page nor navigate. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/widestr.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "controls/dotdedit.h"
#include "pages/treelayout.h"
#include "sysman/requests.h"

class networkpg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 12;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];
  static constexpr uint32_t ID_INTERFACE = 101;
  static constexpr uint32_t ID_ADDRESS_MODE = 102;
  static constexpr uint32_t ID_ADDRESS = 103;  // to 105: address, netmask, gateway
  static constexpr uint32_t ID_SERVER_MODE = 106;
  static constexpr uint32_t ID_SERVER = 107;  // to 109: preferred, alternate 1, alternate 2
  static constexpr uint32_t ID_ACCEPT = 110;
  static constexpr uint32_t EDIT_COUNT = 6;
  static constexpr uint32_t READ_ERROR_REPLY = 111;
  static constexpr uint32_t WRITE_ERROR_REPLY = 112;
  // Drop-down options of both modes.
  static constexpr uint32_t MODE_AUTOMATIC = 0;
  static constexpr uint32_t MODE_MANUAL = 1;
  // Mode word bits.
  static constexpr uint32_t MODEBIT_ADDRESS = 1;
  static constexpr uint32_t MODEBIT_SERVERS = 2;

  explicit networkpg(cmnctl::screenman* sm);
  ~networkpg() override;

  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  void Refresh();
  void BuildInterfaces();
  void ShowConfig(uint8_t setModes, uint8_t setAddresses, uint8_t setServers);

  static void OnInterfacesReply(void* context, uint32_t result, sysman::netiflist* list);
  static void OnConfigReply(void* context, uint32_t result, const wchar_t* name, uint32_t mode, uint32_t address,
                            uint32_t netmask, uint32_t gateway, const uint8_t* servers);
  static void OnWriteReply(void* context, uint32_t result, uint32_t word);
  void ShowReadError(textid text);
  void ShowWriteError(textid text);

  cmnctl::dropradio& GetInterface() { return m_Interface; }
  cmnctl::dropradio& GetAddressMode() { return m_AddressMode; }
  cmnctl::dropradio& GetServerMode() { return m_ServerMode; }
  // 0 address, 1 netmask, 2 gateway, 3 preferred, 4 alternate 1, 5 alternate 2.
  dotdedit& GetEdit(uint32_t k) { return *m_apEdits[k]; }
  cmnctl::txtlabel& GetEditLabel(uint32_t k) { return *m_apLabels[k]; }
  cmnctl::menubtn& GetAccept() { return m_Accept; }
  uint8_t IsActive() const { return m_uActive; }
  uint8_t IsWriting() const { return m_uWriting; }
  // The interface names in drop-down order (option 0 "None" has an empty one).
  const std::vector<widestr>& GetNames() const { return m_aNames; }

 private:
  bool IsReady() const { return !m_uWriting && m_pList && m_uConfigReceived; }
  void Forget();
  int32_t PlaceEdit(uint32_t k, uint8_t enabled, uint32_t flags, const orient::point& p, int32_t w);
  int32_t PlaceDrop(cmnctl::dropradio& d, uint8_t enabled, uint32_t flags, const orient::point& p);
  static int32_t Hide(control& c);
  void MoveFocus(control* source);

  cmnctl::dropradio m_Interface;
  cmnctl::dropradio m_AddressMode;
  cmnctl::dropradio m_ServerMode;
  cmnctl::txtlabel* m_apLabels[EDIT_COUNT];  // owned
  dotdedit* m_apEdits[EDIT_COUNT];           // owned
  cmnctl::menubtn m_Accept;

  sysman::netiflist* m_pList;  // owned, or null
  std::vector<widestr> m_aNames;
  uint8_t m_uActive;
  uint8_t m_uWriting;
  uint32_t m_uInterfaceSel;
  uint32_t m_uAddressSel;
  uint32_t m_uServerSel;
  uint8_t m_uConfigReceived;
  widestr m_sConfigName;
  uint32_t m_uConfigMode;
  uint32_t m_auConfig[EDIT_COUNT];  // address, netmask, gateway, three name servers
};
