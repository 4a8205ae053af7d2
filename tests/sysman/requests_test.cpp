/*
 * Checks how requests to the system manager are registered, sent, answered and timed out, and how
 * events reach their handlers. The callbacks turn their arguments into one line of text in
 * g_calls, so a test compares both the values and the order of the calls with a list of strings.
 * The first group of tests needs no peer: it registers a callback and hands an encoded reply
 * straight to the dispatcher. The second group runs a scripted peer process, drives the link and
 * the request queue by repeated ticks, and moves a fake clock by hand to reach the timeouts.
 * Handlers, pending requests and the link are process-wide state, so the fixture sets them up and
 * takes them down around each test.
 */
#include "sysman/requests.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/peerproc.h"
#include "support/sandbox.h"
#include "sysman/seqlink.h"
#include "sysman/sysmanlink.h"
#include "sysman/wire.h"

namespace {

using testwire::bytes;
using testwire::recvbuf;
using testwire::wire;

// Every callback appends one line here.
std::vector<std::string> g_calls;

// Gives an empty string for null, so callbacks can log absent texts. Characters from 128 upwards
// become '?'.
std::string N(const wchar_t* s) {
  std::string o;
  for (; s && *s; ++s) o.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return o;
}
std::string N(const widestr& s) { return N(s.GetText()); }

void Add(const std::string& s) { g_calls.push_back(s); }
// No padding: 0x01270011 is logged as "1270011", and zero as "0". The expected strings must leave
// leading zeros out too.
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "%x", v);
  return b;
}

void OnInfo(void*, uint32_t r, uint32_t version, const wchar_t* features) {
  Add("info " + std::to_string(r) + " " + Hex(version) + " " + N(features));
}
void OnUpdateInfo(void*, uint32_t r, uint32_t w0, uint32_t w1, const wchar_t* t, uint32_t w3) {
  Add("updinfo " + std::to_string(r) + " " + Hex(w0) + " " + Hex(w1) + " " + N(t) + " " + Hex(w3));
}
void OnApply(void*, uint32_t r, uint32_t w) { Add("apply " + std::to_string(r) + " " + Hex(w)); }
void OnSetTime(void*, uint32_t r) { Add("time " + std::to_string(r)); }
void OnSetZone(void*, uint32_t r) { Add("setzone " + std::to_string(r)); }
void OnZone(void*, uint32_t r, const wchar_t* name) { Add("zone " + std::to_string(r) + " '" + N(name) + "'"); }
// The callback owns the list it is given and must delete it; deleting null on a failed reply does
// nothing.
void OnZoneList(void*, uint32_t r, sysman::protocoltzlist* list) {
  Add("zonelist " + std::to_string(r) + (list ? " rows " + std::to_string(list->GetRowCount()) : " null"));
  delete list;
}
// Keeps the last interface list alive after its callback has returned, so that Interfaces can read
// the entries. The callback takes ownership through reset, which also frees the list before it.
std::unique_ptr<sysman::netiflist> g_netifs;
void OnNetifs(void*, uint32_t r, sysman::netiflist* list) {
  Add("netifs " + std::to_string(r) + (list ? " " + std::to_string(list->m_aEntries.size()) : " null"));
  g_netifs.reset(list);
}
// The twelve bytes are read whatever the result, so b must point to twelve readable bytes even for
// a failed reply. They are logged without padding or separators: 1, 2, 3, 4 and eight zeros give
// "123400000000".
void OnNetConfig(void*, uint32_t r, const wchar_t* name, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4,
                 const uint8_t* b) {
  std::string s = "netcfg " + std::to_string(r) + " " + N(name) + " " + Hex(w1) + " " + Hex(w2) + " " + Hex(w3) +
                  " " + Hex(w4) + " ";
  for (int i = 0; i < 12; ++i) s += Hex(b[i]);
  Add(s);
}
void OnSetNet(void*, uint32_t r, uint32_t w) { Add("setnet " + std::to_string(r) + " " + Hex(w)); }
void OnCode99(void*, uint32_t r, uint32_t w) { Add("c99 " + std::to_string(r) + " " + Hex(w)); }
// Reads exactly n parameters from p, so p may be anything when n is 0.
void OnAdded(void*, const wchar_t* kind, const wchar_t* name, const wchar_t* text, uint32_t n,
             const sysman::param* p) {
  std::string s = "added " + N(kind) + " " + N(name) + " " + N(text) + " " + std::to_string(n);
  for (uint32_t i = 0; i < n; ++i) s += " " + N(p[i].m_pName) + "=" + N(p[i].m_pValue);
  Add(s);
}
void OnRemoved(void*, const wchar_t* kind, const wchar_t* name) { Add("removed " + N(kind) + " " + N(name)); }
void OnProgress(void*, uint32_t w0, uint16_t status, const wchar_t* text, uint16_t progress) {
  Add("progress " + std::to_string(w0) + " " + std::to_string(status) + " " + N(text) + " " +
      std::to_string(progress));
}

// Encodes nothing itself: the bytes must already form a whole message. The buffer stays in scope
// until the callback has run. ASSERT_TRUE leaves only this helper when decoding fails, so the test
// goes on and its check of g_calls reports the missing call.
void Dispatch(const bytes& b) {
  recvbuf r(b);
  sysman::message m;
  ASSERT_TRUE(r.Decode(&m));
  sysman::Dispatch(m);
}

// Gives each test an empty call log and newly initialised requests and link. TearDown removes the
// handlers and the send function because they would otherwise stay set for the next test in the
// process.
class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_netifs.reset();
    sysman::InitRequests();
    sysmanlink::Init();
  }
  void TearDown() override {
    sysmanlink::Close();
    sysman::SetDeviceAddedHandler(nullptr, nullptr);
    sysman::SetDeviceRemovedHandler(nullptr, nullptr);
    sysman::SetUpdateProgressHandler(nullptr, nullptr);
    sysman::seqlink::SetSendFunction(nullptr);
  }
  // As a member it exists before SetUp starts the link and outlives TearDown, so the link and the
  // requests do not run without it.
  testsupport::FakeClock m_clock;
};

// ---- registration and reply decoding, without a link

TEST_F(RequestsTest, OneRegistrationPerKind) {
  EXPECT_TRUE(sysman::RequestSetTime(1, OnSetTime, nullptr));
  // Refused because the first registration still waits. The reply dispatched below goes to that
  // first one and frees the kind, which is why the third registration succeeds.
  EXPECT_FALSE(sysman::RequestSetTime(2, OnSetTime, nullptr));
  EXPECT_FALSE(sysman::RequestTimeZone(nullptr, nullptr)) << "a null callback registers nothing";
  Dispatch(wire(80, 2, 0, 0).Done());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"time 2"}));
  EXPECT_TRUE(sysman::RequestSetTime(3, OnSetTime, nullptr));
  // A reply with no registration is ignored.
  Dispatch(wire(81, 2, 1, 0).TextField(L"UTC").Done());
  EXPECT_EQ(g_calls.size(), 1u);
  // A text that could never be sent is refused at once.
  EXPECT_FALSE(sysman::RequestSetTimeZone(widestr(std::string(2000, 'x').c_str()), OnSetZone, nullptr));
}

// Each row registers a request, dispatches one reply and expects one callback. The reply uses up
// the registration, so the next row can register the same kind again. A result other than 2 still
// reaches the callback, with zeros, an empty text or a null list where the reply has no fields.
TEST_F(RequestsTest, ReplyValues) {
  struct {
    bool (*reg)();
    // Field sizes decide what is read. Update info takes the first four bytes of a longer field,
    // so {1, 0, 0, 0, 9} gives 1, while network config reads {2, 0, 0, 0, 0} as 0 because the size
    // is not exactly four. The byte block is copied in whole groups of four up to twelve: seven
    // bytes give 1, 2, 3, 4 and then zeros, and sixteen bytes lose the last four.
    bytes reply;
    const char* call;
  } cases[] = {
      {[] { return sysman::RequestSystemInfo(OnInfo, nullptr); },
       wire(16, 2, 2, 0).Field({0x11, 0x00, 0x27, 0x01}).TextField(L"time,zoneinfo").Done(),
       "info 2 1270011 time,zoneinfo"},
      {[] { return sysman::RequestSystemInfo(OnInfo, nullptr); }, wire(16, 5, 1, 0).Field({1, 2, 3}).Done(),
       "info 5 0 "},
      {[] { return sysman::RequestUpdateInfo(L"/u", OnUpdateInfo, nullptr); },
       wire(33, 2, 4, 0).Field({1, 0, 0, 0, 9}).Field({2}).TextField(L"pkg").Field({3, 0, 0, 0}).Done(),
       "updinfo 2 1 0 pkg 3"},
      {[] { return sysman::RequestApplyUpdate(L"/u", OnApply, nullptr); }, wire(34, 4, 0, 0).Done(), "apply 4 0"},
      {[] { return sysman::RequestTimeZone(OnZone, nullptr); }, wire(81, 2, 0, 0).Done(), "zone 2 ''"},
      {[] { return sysman::RequestTimeZone(OnZone, nullptr); },
       wire(81, 2, 1, 0).TextField(L"Europe/Berlin").Done(), "zone 2 'Europe/Berlin'"},
      {[] { return sysman::RequestTimeZoneList(OnZoneList, nullptr, 0, 0); }, wire(83, 4, 0, 0).Done(),
       "zonelist 4 null"},
      {[] { return sysman::RequestTimeZoneList(OnZoneList, nullptr, 0, 0); }, wire(83, 2, 1, 0).Field({}).Done(),
       "zonelist 2 null"},
      {[] { return sysman::RequestNetworkConfig(0, OnNetConfig, nullptr); },
       wire(97, 2, 6, 0)
           .TextField(L"eth0")
           .Field({1, 0, 0, 0})
           .Field({2, 0, 0, 0, 0})
           .Field({3, 0})
           .Field({4, 0, 0, 0})
           .Field({1, 2, 3, 4, 5, 6, 7})
           .Done(),
       "netcfg 2 eth0 1 0 0 4 123400000000"},
      {[] { return sysman::RequestNetworkConfig(0, OnNetConfig, nullptr); },
       wire(97, 2, 6, 0)
           .Field({})
           .Field({})
           .Field({})
           .Field({})
           .Field({})
           .Field({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
           .Done(),
       "netcfg 2  0 0 0 0 123456789abc"},
      {[] { return sysman::RequestNetworkConfig(0, OnNetConfig, nullptr); }, wire(97, 3, 0, 0).Done(),
       "netcfg 3  0 0 0 0 000000000000"},
      {[] {
         // The array ends with the lambda, before the reply is dispatched, so the request cannot
         // count on the pointer once it has returned.
         const uint32_t dns[3] = {};
         return sysman::RequestSetNetworkConfig(0, L"eth0", 0, 0, 0, 0, dns, OnSetNet, nullptr);
       },
       wire(98, 2, 1, 0).Field({5, 0, 0, 0, 0, 0, 0, 0}).Done(), "setnet 2 0"},
      {[] { return sysman::RequestCode99(L"a", L"b", 0, OnCode99, nullptr); },
       wire(99, 2, 1, 0).Field({5, 0, 0, 0}).Done(), "c99 2 5"},
  };
  for (auto& c : cases) {
    // Emptied for each row, so the comparison with a one-line list also catches a second callback.
    g_calls.clear();
    ASSERT_TRUE(c.reg()) << c.call;
    Dispatch(c.reply);
    EXPECT_EQ(g_calls, (std::vector<std::string>{c.call}));
  }
}

// A copy of one list entry with narrow texts, so expected values can be written as plain
// initialisers.
struct ifentry {
  std::string name, description;
  uint32_t kind, value;
  int flag1, flag2;
};

// Sends one reply through a new registration and copies the entries out. A null list and an empty
// list both return an empty vector; only the line in g_calls tells them apart, as "null" or "0".
std::vector<ifentry> Interfaces(const bytes& reply) {
  g_calls.clear();
  EXPECT_TRUE(sysman::RequestNetworkInterfaces(OnNetifs, nullptr));
  Dispatch(reply);
  std::vector<ifentry> out;
  if (g_netifs)
    for (const auto& e : g_netifs->m_aEntries)
      out.push_back({N(e.m_sName), N(e.m_sDescription), e.m_uKind, e.m_uValue, e.m_bFlag1, e.m_bFlag2});
  return out;
}

// Stands in the same namespace as ifentry so that the comparison of two vectors finds it by
// argument-dependent lookup.
bool operator==(const ifentry& a, const ifentry& b) {
  return a.name == b.name && a.description == b.description && a.kind == b.kind && a.value == b.value &&
         a.flag1 == b.flag1 && a.flag2 == b.flag2;
}

// The fields hold, in order, the count, the names, the descriptions, one kind byte per entry, one
// little-endian 32-bit value per entry, and two sets of flag bits. The names and descriptions are
// separated by zero characters, so their strings are built with an explicit length of 15; without
// it they would end at the first zero. Flag byte 0x05 has bits 0 and 2 set, which marks eth0 and
// ppp0.
TEST_F(RequestsTest, InterfaceList) {
  // Three interfaces; the kind and second-flag fields are short.
  auto three = Interfaces(wire(96, 2, 7, 0)
                              .Field({3, 0, 0, 0})
                              .TextField(std::wstring(L"eth0\0wlan0\0ppp0", 15))
                              .TextField(std::wstring(L"Wired\0\0Dial-up\0", 15))
                              .Field({1, 2})
                              .Field({10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0})
                              .Field({0x05})
                              .Field({})
                              .Done());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"netifs 2 3"}));
  // The second description is empty because two zeros follow each other. The third kind is 0
  // because the kind field has only two bytes, and the empty last field leaves all second flags at
  // 0.
  EXPECT_EQ(three, (std::vector<ifentry>{{"eth0", "Wired", 1, 10, 1, 0},
                                         {"wlan0", "", 2, 20, 0, 0},
                                         {"ppp0", "Dial-up", 0, 30, 1, 0}}));

  // Many interfaces: flags spread over several bytes, least significant bit first.
  {
    // 21 flags need three bytes. Entry 20 lands in byte 20 / 8 = 2 at bit 20 % 8 = 4, so the last
    // byte is only partly used.
    const uint32_t n = 21;
    std::wstring names;
    bytes kinds, values, flags1(3), flags2(3);
    std::vector<ifentry> want;
    for (uint32_t i = 0; i < n; ++i) {
      std::string name = "if" + std::to_string(i);
      names += std::wstring(name.begin(), name.end()) + L'\0';
      kinds.push_back(static_cast<uint8_t>(i + 1));
      // Least significant byte first: entry 20 has the value 20000, which is 0x4E20, and gives the
      // bytes 20 4E 00 00.
      for (int b = 0; b < 4; ++b) values.push_back(static_cast<uint8_t>((i * 1000) >> (8 * b)));
      // The second flag is set for the last entry alone, so a wrong byte or bit order would move
      // it to another entry or lose it.
      const int f1 = i % 3 == 0, f2 = i == 20;
      flags1[i / 8] |= static_cast<uint8_t>(f1 << (i % 8));
      flags2[i / 8] |= static_cast<uint8_t>(f2 << (i % 8));
      want.push_back({name, "", i + 1, i * 1000, f1, f2});
    }
    auto many = Interfaces(wire(96, 2, 7, 0)
                               .Field({n, 0, 0, 0})
                               .TextField(names)
                               .Field({})
                               .Field(kinds)
                               .Field(values)
                               .Field(flags1)
                               .Field(flags2)
                               .Done());
    EXPECT_EQ(many, want);
  }

  // Names without separators fill entry 0 only, never reading past the field.
  auto joined = Interfaces(
      wire(96, 2, 5, 0).Field({2, 0, 0, 0}).TextField(L"eth0wlan0").Field({}).Field({}).Field({}).Done());
  // The count alone decides the number of entries, so entry 1 exists although no field has data
  // for it. The two flag fields are absent here, and the flags read as 0.
  EXPECT_EQ(joined, (std::vector<ifentry>{{"eth0wlan0", "", 0, 0, 0, 0}, {"", "", 0, 0, 0, 0}}));

  // Counts: above 256, a count field of another size, or fewer than 5 fields
  // give an empty list; a failed reply gives none.
  struct {
    // The count bytes are little-endian: 2C 01 00 00 is 300, which gives an empty list, and 00 01
    // 00 00 is 256, the largest count still accepted, which gives 256 entries although the other
    // fields are empty.
    bytes reply;
    const char* call;
  } counts[] = {
      {wire(96, 2, 5, 0).Field({0x2C, 1, 0, 0}).Field({}).Field({}).Field({}).Field({}).Done(), "netifs 2 0"},
      {wire(96, 2, 5, 0).Field({0, 1, 0, 0}).Field({}).Field({}).Field({}).Field({}).Done(), "netifs 2 256"},
      {wire(96, 2, 5, 0).Field({2, 0, 0}).Field({}).Field({}).Field({}).Field({}).Done(), "netifs 2 0"},
      {wire(96, 2, 4, 0).Field({2, 0, 0, 0}).Field({}).Field({}).Field({}).Done(), "netifs 2 0"},
      {wire(96, 3, 5, 0).Field({2, 0, 0, 0}).Field({}).Field({}).Field({}).Field({}).Done(), "netifs 3 null"},
  };
  for (auto& c : counts) {
    Interfaces(c.reply);
    EXPECT_EQ(g_calls, (std::vector<std::string>{c.call}));
  }
}

// ---- against the simulated system manager

class RequestsPeerTest : public RequestsTest {
 protected:
  // The private network must be entered before the link is initialised. GoogleTest runs TearDown
  // even after a skip here, so closing the link and clearing the handlers must also work when the
  // base SetUp has not run.
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    RequestsTest::SetUp();
  }
  // The script runs from top to bottom: "expect" waits for a message of that kind, "reply" sends
  // one with a result and its fields, and "drop" ends the connection. EXPECT_TRUE is used because
  // ASSERT_TRUE cannot stand in a function that returns a value.
  std::unique_ptr<testsupport::PeerProcess> Start(const std::string& script, std::vector<std::string> extra = {}) {
    auto p = std::make_unique<testsupport::PeerProcess>(testsupport::SimProgram("sysmanpeer"), script, extra);
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  // One turn of the main loop. The tests get no progress between ticks, so whatever needs the link
  // or a timeout must be followed by at least one.
  void Tick() {
    sysmanlink::Poll();
    sysman::PollRequests();
  }
  // Ticks until cond holds, giving the peer process real time to answer.
  template <typename F> bool TickUntil(F cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  // Closes the link first, so the peer sees the end of the connection and can finish, then returns
  // its exit status; 0 means that the script was followed. TearDown closes the link again, so
  // closing twice must do no harm.
  int Finish(testsupport::PeerProcess& p) {
    sysmanlink::Close();
    return p.Wait();
  }
};

using lines = std::vector<std::string>;

// The subscription, kind 17, goes out before the request. Its word has bit 0 set for the added and
// removed handlers and bit 1 for the progress handler. Both device handlers are set here, so it is
// 1, logged as 01000000 because the peer prints the bytes in the order they arrive.
TEST_F(RequestsPeerTest, SubscribesThenAsksForSystemInfo) {
  auto peer = Start("expect 17\nreply 17 2\nexpect 16\nreply 16 2 w:0x01270000 t:time,zoneinfo\n");
  sysman::SetDeviceAddedHandler(OnAdded, nullptr);
  sysman::SetDeviceRemovedHandler(OnRemoved, nullptr);
  sysman::RequestSystemInfo(OnInfo, nullptr);
  ASSERT_TRUE(TickUntil([] { return !g_calls.empty(); }));
  EXPECT_EQ(g_calls, (lines{"info 2 1270000 time,zoneinfo"}));
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_EQ(peer->Lines(), (lines{"17 1 01000000", "16 1"}));
}

TEST_F(RequestsPeerTest, PriorityOrderAndRequestForms) {
  testsupport::SandboxRoot root;
  // Five little-endian words: 5, 5, no rows, one column and mask 1. This is the smallest table
  // accepted, and its list has 0 rows. The explicit length is needed because the string contains
  // zero bytes.
  root.WriteFile("/usr/zerbix/zones.tbl", std::string("\5\0\0\0\5\0\0\0\0\0\0\0\1\0\0\0\1\0\0\0", 20));
  // The reply to 83 comes only after 96 has been asked and answered, so the script can finish only
  // if a waiting zone list does not hold up the requests behind it. That is also why "netifs"
  // comes before "zonelist" in the expected calls.
  auto peer = Start(
      "expect 17\nreply 17 2\n"
      "expect 16\nreply 16 2\n"
      "expect 33\nreply 33 2\n"
      "expect 34\nreply 34 2\n"
      "expect 80\nreply 80 2\n"
      "expect 82\nreply 82 2\n"
      "expect 81\nreply 81 2\n"
      "expect 83\n"
      "expect 96\nreply 96 2\n"
      "reply 83 2 t:/usr/zerbix/zones.tbl\n"
      "expect 97\nreply 97 2\n"
      "expect 98\nreply 98 2\n"
      "expect 99\nreply 99 2\n");
  const uint32_t dns[3] = {1, 2, 3};
  // Registered in reverse order of priority.
  sysman::RequestCode99(L"x", L"y", 9, OnCode99, nullptr);
  // Numbers go out as little-endian words, so 0x0A0B0C0D is logged as 0d0c0b0a. The three dns
  // words share a single field of twelve bytes.
  sysman::RequestSetNetworkConfig(7, L"e", 1, 0x0A0B0C0D, 0xFFFFFF00, 0x01020304, dns, OnSetNet, nullptr);
  sysman::RequestNetworkConfig(1, OnNetConfig, nullptr);
  sysman::RequestNetworkInterfaces(OnNetifs, nullptr);
  sysman::RequestTimeZoneList(OnZoneList, nullptr, 0, 0);
  sysman::RequestTimeZone(OnZone, nullptr);
  sysman::RequestSetTimeZone(L"UTC", OnSetZone, nullptr);
  sysman::RequestSetTime(0x0102030405, OnSetTime, nullptr);
  sysman::RequestApplyUpdate(L"/a", OnApply, nullptr);
  sysman::RequestUpdateInfo(L"/u", OnUpdateInfo, nullptr);
  sysman::RequestSystemInfo(OnInfo, nullptr);
  // No tick runs before this, so all eleven requests are waiting when the link comes up and only
  // their priority can set the order.
  ASSERT_TRUE(TickUntil([] { return g_calls.size() == 11; }));
  EXPECT_EQ(Finish(*peer), 0);
  // Texts travel as 32-bit characters without a closing zero: "/u" is 2f000000 75000000. The time
  // is a single eight-byte number. Setting the zone, 82, goes before asking for it, 81.
  EXPECT_EQ(peer->Lines(), (lines{"17 1 00000000", "16 1", "33 1 2f00000075000000", "34 1 2f00000061000000",
                                  "80 1 0504030201000000", "82 1 550000005400000043000000", "81 1", "83 1", "96 1",
                                  "97 1 01000000",
                                  "98 1 07000000 65000000 01000000 0d0c0b0a 00ffffff 04030201 "
                                  "010000000200000003000000",
                                  "99 1 78000000 79000000 09000000"}));
  // The replies without fields still call back, with zeros and empty texts; the double spaces are
  // where an empty text was logged.
  EXPECT_EQ(g_calls, (lines{"info 2 0 ", "updinfo 2 0 0  0", "apply 2 0", "time 2", "setzone 2", "zone 2 ''",
                            "netifs 2 0", "zonelist 2 rows 0", "netcfg 2  0 0 0 0 000000000000", "setnet 2 0",
                            "c99 2 0"}));
}

// With --texts the peer also logs each field that reads as a text, in UTF-8;
// numbers stay hex only.
TEST_F(RequestsPeerTest, TextsOptionLogsTheTextsReadable) {
  auto peer = Start("expect 17\nreply 17 2\nexpect 34\nreply 34 2\nexpect 80\nreply 80 2\nexpect 82\nreply 82 2\n",
                    {"--texts"});
  sysman::RequestApplyUpdate(L"/usb/a \"b\".update", OnApply, nullptr);
  sysman::RequestSetTimeZone(L"Europe/Z\u00fcrich", OnSetZone, nullptr);
  // Registered last but sent before the zone, as the kinds go out by priority. Its eight bytes do
  // not read as a text, so the peer logs them in hex alone.
  sysman::RequestSetTime(0x0102030405, OnSetTime, nullptr);
  ASSERT_TRUE(TickUntil([] { return g_calls.size() == 3; }));
  EXPECT_EQ(Finish(*peer), 0);
  // Builds the hex the peer logs for a text: four bytes per character, lowest first, so U+00FC
  // gives fc000000. The buffer holds eight digits and the closing zero.
  auto hex = [](const std::u32string& text) {
    std::string o;
    char b[9];
    for (char32_t c : text) {
      snprintf(b, sizeof b, "%02x%02x%02x%02x", unsigned(c & 0xFF), unsigned(c >> 8 & 0xFF), unsigned(c >> 16 & 0xFF),
               unsigned(c >> 24));
      o += b;
    }
    return o;
  };
  EXPECT_EQ(peer->Lines(), (lines{"17 1 00000000",
                                  "34 1 " + hex(U"/usb/a \"b\".update") + " | \"/usb/a \\\"b\\\".update\"",
                                  "80 1 0504030201000000",
                                  "82 1 " + hex(U"Europe/Z\u00fcrich") + " | \"Europe/Z\xc3\xbcrich\""}));
}

// The peer answers 81 only after it has received 96, and 96 is not sent until 81 has timed out.
// The late answer then finds no registration and must not cause a second callback.
TEST_F(RequestsPeerTest, TimeOutCallsBackOnceAndMovesOn) {
  auto peer = Start(
      "expect 17\nreply 17 2\nexpect 81\nexpect 96\nreply 81 2 t:Late\nreply 96 2 w:0 empty empty empty empty\n");
  sysman::RequestTimeZone(OnZone, nullptr);
  sysman::RequestNetworkInterfaces(OnNetifs, nullptr);
  // Waits until the request has reached the peer, so its time is already running when the clock is
  // moved.
  ASSERT_TRUE(TickUntil([&] { return peer->HasLine("81 1"); }));
  // One millisecond short of the limit of 10000. Nothing may be reported yet, and the next request
  // must still wait behind this one.
  m_clock.Advance(9999);
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_FALSE(peer->HasLine("96 1"));
  m_clock.Advance(1);
  Tick();
  // Result 3 with an empty text is what a timeout reports.
  EXPECT_EQ(g_calls, (lines{"zone 3 ''"}));
  ASSERT_TRUE(TickUntil([] { return g_calls.size() == 2; }));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(g_calls, (lines{"zone 3 ''", "netifs 2 0"}));
  EXPECT_EQ(Finish(*peer), 0);
}

TEST_F(RequestsPeerTest, ZoneListWaitsTwentySecondsWithoutBlocking) {
  auto peer = Start("expect 17\nreply 17 2\nexpect 83\nexpect 80\nreply 80 2\n");
  sysman::RequestTimeZoneList(OnZoneList, nullptr, 1, 0x1122334455667788ull);
  // With 1 as the third argument the 64-bit number goes along as an eight-byte field, lowest byte
  // first. With 0, as in the priority test, the request has no field.
  ASSERT_TRUE(TickUntil([&] { return peer->HasLine("83 1 8877665544332211"); }));
  // Sent and answered while the zone list is still waiting.
  sysman::RequestSetTime(0, OnSetTime, nullptr);
  ASSERT_TRUE(TickUntil([] { return !g_calls.empty(); }));
  EXPECT_EQ(g_calls, (lines{"time 2"}));
  // Well past the 10000 that ends other requests, yet one millisecond short of the 20000 for the
  // zone list, so no second call may appear.
  m_clock.Advance(19999);
  Tick();
  EXPECT_EQ(g_calls.size(), 1u);
  m_clock.Advance(1);
  Tick();
  Tick();
  EXPECT_EQ(g_calls, (lines{"time 2", "zonelist 3 null"}));
  EXPECT_EQ(Finish(*peer), 0);
}

// The peer drops the connection after reading the request but before answering. The link must
// connect again, repeat the subscription first and then send the same request, while the caller
// sees a single callback.
TEST_F(RequestsPeerTest, ReconnectionSubscribesAgainAndResends) {
  auto peer = Start("expect 17\nreply 17 2\nexpect 80\ndrop\nexpect 17\nreply 17 2\nexpect 80\nreply 80 2\n");
  sysman::SetDeviceAddedHandler(OnAdded, nullptr);
  sysman::RequestSetTime(5, OnSetTime, nullptr);
  ASSERT_TRUE(TickUntil([] { return !g_calls.empty(); }));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(g_calls, (lines{"time 2"}));
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_EQ(peer->Lines(),
            (lines{"17 1 01000000", "80 1 0500000000000000", "17 1 01000000", "80 1 0500000000000000"}));
}

// Unlike the time request, an update whose connection breaks is not sent again, since the peer may
// already have started it. The callback gets result 3 instead, and the new connection carries only
// the subscription.
TEST_F(RequestsPeerTest, ApplyUpdateIsNeverSentTwice) {
  auto peer = Start("expect 17\nreply 17 2\nexpect 34\ndrop\nexpect 17\nreply 17 2\n");
  sysman::RequestApplyUpdate(L"/a", OnApply, nullptr);
  ASSERT_TRUE(TickUntil([] { return !g_calls.empty(); }));
  EXPECT_EQ(g_calls, (lines{"apply 3 0"}));
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 3; }));
  // Leaves at least 10 milliseconds of real time for a wrong second message to reach the peer. The
  // script expects nothing more, so such a message would change its exit status.
  for (int i = 0; i < 50; ++i) {
    Tick();
    usleep(200);
  }
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(Finish(*peer), 0) << "the update went out again";
}

// How many of the next sends fail; each failure takes one off.
int g_failSends;
// Takes the place of send and keeps its contract: -1 with errno set to EAGAIN, as for a full
// socket buffer, and the real call once the counter is 0.
ssize_t FailingSend(int fd, const void* buf, size_t len, int flags) {
  if (g_failSends > 0) {
    --g_failSends;
    errno = EAGAIN;
    return -1;
  }
  return send(fd, buf, len, flags);
}

// Follows the subscription through three sends that arrive: one after a failed attempt, one after
// a missing reply, and one because a new handler changes the word from 1 to 3.
TEST_F(RequestsPeerTest, SubscriptionIsRetriedAfterFailureAndTimeOut) {
  auto peer = Start("expect 17\nexpect 17\nreply 17 2\nexpect 17\nreply 17 2\n");
  g_failSends = 1;
  sysman::seqlink::SetSendFunction(FailingSend);
  sysman::SetDeviceRemovedHandler(OnRemoved, nullptr);
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 1; }));
  // Shows that the failing send was used up, so the message the peer has seen came from a later
  // attempt.
  EXPECT_EQ(g_failSends, 0);
  m_clock.Advance(10000);  // no reply: sent again
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 2; }));
  // Gives the reply time to arrive, so that the third message can be put down to the new handler
  // and not to another retry.
  for (int i = 0; i < 20; ++i) {
    Tick();
    usleep(200);
  }
  sysman::SetUpdateProgressHandler(OnProgress, nullptr);
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 3; }));
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_EQ(peer->Lines(), (lines{"17 1 01000000", "17 1 01000000", "17 1 03000000"}));
}

// Eight events are sent and five reach a handler. Dropped are the added event with only two
// fields, the progress event with result 1, and the one whose status field has one byte instead of
// two. A progress value that is absent or has the wrong size does not drop the event but is given
// as 0, as for the events numbered 8 and 10.
TEST_F(RequestsPeerTest, EventsReachTheirHandlers) {
  auto peer = Start(
      "expect 17\nreply 17 2\n"
      "reply 18 0 t:storage t:USB t:/dev/sda1 p:rot=90 p:xmin=5\n"
      "reply 18 0 t:input t:MainTouch\n"
      "reply 19 0 t:input t:MainTouch\n"
      "reply 32 1 w:1 h:1 t:x h:1\n"
      "reply 32 0 w:7 h:2 t:Installing h:500\n"
      "reply 32 2 w:8 h:3 t:Done\n"
      "reply 32 2 w:9 b:01 t:short\n"
      "reply 32 0 w:10 h:4 t:Odd b:05\n");
  sysman::SetDeviceAddedHandler(OnAdded, nullptr);
  sysman::SetDeviceRemovedHandler(OnRemoved, nullptr);
  sysman::SetUpdateProgressHandler(OnProgress, nullptr);
  ASSERT_TRUE(TickUntil([] { return g_calls.size() == 5; }));
  // More ticks after the fifth call, so that an event that should have been dropped would still
  // show up.
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(g_calls, (lines{"added storage USB /dev/sda1 2 rot=90 xmin=5", "removed input MainTouch",
                            "progress 7 2 Installing 500", "progress 8 3 Done 0", "progress 10 4 Odd 0"}));
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_EQ(peer->Lines(), (lines{"17 1 03000000"}));
}

// The peer runs under uid 65534, which is not listed here. The link must refuse it on each attempt
// before sending anything, so the peer logs no lines, and the waiting request gets no callback.
TEST_F(RequestsPeerTest, ForeignPeerIsRefused) {
  testsupport::OpenTestLog();
  testsupport::StderrCapture err;
  auto peer = Start("drop\ndrop\ndrop\n", {"--uid", "65534"});
  sysman::RequestSystemInfo(OnInfo, nullptr);
  // At least 150 milliseconds of real time, enough for repeated attempts. The connection state is
  // checked after each tick so that a brief acceptance is seen too.
  for (int i = 0; i < 300; ++i) {
    Tick();
    EXPECT_FALSE(sysmanlink::IsConnected());
    usleep(500);
  }
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_TRUE(peer->Lines().empty());
  EXPECT_TRUE(g_calls.empty());
  const std::string text = err.Text();
  const std::string line = "E: Zerbix_Sysman: peer uid 65534 refused";
  size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << text;
  // Searches again from just behind the first match, since repeated refusals must be logged only
  // once.
  EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged once";
}

TEST_F(RequestsPeerTest, PeerOfAListedUidIsAccepted) {
  testsupport::SandboxRoot root;
  root.WriteFile("/var/system.xml", "<system><settings><peeruids>1000,65534</peeruids></settings></system>");
  // The configuration must be loaded before the first tick, as the link checks the peer's uid when
  // it connects. It is process-wide, so both ways out of the test unload it.
  syscfgsystem::Load();
  if (syscfgsystem::GetSetting(L"peeruids").IsEmpty()) {
    syscfgsystem::Unload();
    GTEST_SKIP() << "the system configuration gives no settings";
  }
  auto peer = Start("expect 17\nreply 17 2\nexpect 16\nreply 16 2 w:0x01000000\n", {"--uid", "65534"});
  ASSERT_TRUE(TickUntil([] { return sysmanlink::IsConnected(); }));
  ASSERT_TRUE(TickUntil([&] { return peer->Lines().size() == 2; }));
  EXPECT_EQ(Finish(*peer), 0);
  syscfgsystem::Unload();
}

// Root and the process's own user pass without any list. Otherwise an entry must match as a whole
// number between commas, with spaces around it ignored: 655340 and 6553 do not match 65534. An
// empty or malformed entry is passed over and the search goes on. 4294967297 is 2^32 + 1 and would
// become 1 if cut to 32 bits, so it must not admit uid 1.
TEST(PeerUid, AllowedList) {
  struct {
    uid_t uid;
    const wchar_t* list;
    bool allowed;
  } cases[] = {
      {0, L"", true},
      {geteuid(), nullptr, true},
      {65534, L"", false},
      {65534, nullptr, false},
      {65534, L"65534", true},
      {65534, L"1000, 65534", true},
      {65534, L" 65534 ,1000", true},
      {65534, L"655340", false},
      {65534, L"6553", false},
      {65534, L"65534x,1", false},
      {65534, L"x,,65534", true},
      {1, L"4294967297", false},
  };
  // Under this uid the rows that expect a refusal would be wrong, because the process's own user
  // is allowed.
  if (geteuid() == 65534) GTEST_SKIP();
  for (auto& c : cases)
    EXPECT_EQ(sysman::IsPeerUidAllowed(c.uid, c.list), c.allowed) << c.uid << " in '" << (c.list ? N(c.list) : "") << "'";
}

}  // namespace
