// The time pages over the sample on the control harness: the harness's fake
// clock (wall time 2023-11-14 22:13:20 UTC) read in TZ=UTC, the system
// manager's "time" feature reported, the request machine fresh, and when a
// test asks, the simulated system manager or NTP daemon in the test's own
// network namespace.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "cmnctl/screenman.h"
#include "msgcodes.h"
#include "pages/ntpstat.h"
#include "pages/timepg.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/peerproc.h"
#include "support/sampletower.h"
#include "support/zonefile.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"

namespace testsupport {

class TimePagesTest : public ::testing::Test {
 protected:
  TimePagesTest() : m_sm(vScreenMetrics, 5) {}

  void SetUp() override {
    const char* tz = getenv("TZ");
    m_bHadTz = tz != nullptr;
    if (tz) m_oldTz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    sysman::InitRequests();
    syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01000000, L"time,network");
    ntpstat::Init();
  }
  void TearDown() override {
    sysmanlink::Close();
    ntpstat::Close();
    delete vTzList;
    vTzList = nullptr;
    vTzName = widestr();
    vTzWanted = 0;
    if (m_bHadTz)
      setenv("TZ", m_oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // The osimg features of the sample's system.xml ("zoneinfo", "ntpd") kept
  // or dropped, and the features the system manager reports.
  void Features(bool zoneinfo, bool ntpd, const wchar_t* sysmanFeatures) {
    if (m_systemXml.empty()) m_systemXml = m_tower.Box().ReadFile("/var/system.xml");
    std::string xml = m_systemXml;
    auto drop = [&](const std::string& element) {
      const size_t at = xml.find(element);
      ASSERT_NE(at, std::string::npos) << element;
      xml.erase(at, element.size());
    };
    if (!zoneinfo) drop("<feature>zoneinfo</feature>");
    if (!ntpd) drop("<feature>ntpd</feature>");
    m_tower.Box().WriteFile("/var/system.xml", xml);
    {
      StderrCapture quiet;
      syscfgsystem::Load();
    }
    // Load registers its own system-information request; drop it.
    sysman::InitRequests();
    syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01000000, sysmanFeatures);
  }

  // The zones as the file the peer names, and as vTzList.
  void WriteZones(const std::vector<zonerow>& rows) {
    m_tower.Box().WriteFile("/usr/zerbix/zones.tbl", ZoneTable(rows));
  }
  void UseZones(const std::vector<zonerow>& rows, const wchar_t* current) {
    WriteZones(rows);
    delete vTzList;
    vTzList = sysman::OpenZoneList(L"/usr/zerbix/zones.tbl");
    ASSERT_NE(vTzList, nullptr);
    vTzName = widestr(current);
  }

  // The simulated system manager with a script, linked.
  // Each test gets one namespace of its own, shared by its peers.
  bool Network() {
    if (!m_bNetwork) m_bNetwork = EnterPrivateNetwork();
    return m_bNetwork;
  }
  std::unique_ptr<PeerProcess> Sysman(const std::string& script) {
    if (!Network()) return nullptr;
    auto p = std::make_unique<PeerProcess>(SimProgram("sysmanpeer"), script);
    EXPECT_TRUE(p->IsReady());
    sysmanlink::Init();
    return p;
  }
  std::unique_ptr<PeerProcess> Ntp(const std::string& script) {
    if (!Network()) return nullptr;
    auto p = std::make_unique<PeerProcess>(SimProgram("ntppeer"), script);
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  void Tick() {
    sysmanlink::Poll();
    sysman::PollRequests();
  }
  template <typename F> bool TickUntil(F cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  // The wire form of a set-time request for that clock: "80 1 " and the
  // eight bytes, least significant first.
  static std::string SetTimeLine(int64_t clock) {
    std::string s = "80 1 ";
    for (int i = 0; i < 8; ++i) {
      char b[3];
      snprintf(b, sizeof b, "%02x", static_cast<unsigned>((static_cast<uint64_t>(clock) >> (8 * i)) & 0xFF));
      s += b;
    }
    return s;
  }
  // A notice as the control sends it about itself.
  static void Notify(control& c, int32_t code, uint32_t a, int32_t b) {
    control::SendMessage(&c, MSGMODE_BUBBLE, &c, code, a, b);
  }

  ControlHarness m_h;
  SampleTower m_tower;
  cmnctl::screenman m_sm;
  std::string m_systemXml;  // the sample's, before Features
  bool m_bNetwork = false;
  bool m_bHadTz = false;
  std::string m_oldTz;
};

// A text as UTF-8-free ASCII for comparisons.
inline std::string Ascii(const widestr& w) {
  std::string out;
  for (const wchar_t* p = w.GetText(); p && *p; ++p) out += *p < 128 ? static_cast<char>(*p) : '?';
  return out;
}

}  // namespace testsupport
