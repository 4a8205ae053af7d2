// The Network Configuration page: the interface labels, the mode words read
// and written, the rows each choice shows, the write replies and where each
// leads, and the replies that come too late or never, against direct
// replies and the simulated system manager.
#include "pages/networkpg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "msgcodes.h"
#include "pages/servicefixture.h"

namespace {

using servicetest::Narrow;

// One interface of a test list, with plain text pointers so the tables can be constants. Kind 2 is
// labelled "Wired" and kind 3 "Wireless"; flags 1 lets the interface be offered and 0 keeps it
// out; marker 1 adds " (C)" to the label.
struct iface {
  const wchar_t* name;
  const wchar_t* description;
  uint32_t kind;
  uint32_t flags;
  uint8_t marker;
};

// Builds the list on the heap, in the form the interfaces reply carries. Callers pass it straight
// to OnInterfacesReply and keep no pointer to it.
sysman::netiflist* List(const std::vector<iface>& entries) {
  auto* list = new sysman::netiflist;
  for (const iface& e : entries)
    list->m_aEntries.push_back({widestr(e.name), widestr(e.description), e.kind, e.flags, 0, e.marker});
  return list;
}

// Address words as the system manager sends them: the first octet lowest.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a | b << 8 | c << 16 | d << 24; }

// Both have an empty description, so their labels must come from the kind or the name.
const iface kEth0 = {L"eth0", L"", 2, 1, 0};
const iface kWlan0 = {L"wlan0", L"", 3, 1, 0};

// Opens the page at menu depth 2, one below the System page. The tests read the depth as the
// outcome: 1 means the page has left, 2 means it is still open.
class NetworkPage : public servicetest::ServicePages {
 protected:
  void SetUp() override {
    Build([this](pages::pageset& set, myscrnman* m) {
      net = new networkpg(m);
      set.m_apSlots[pages::PAGE_NETWORK] = net;
    });
  }
  // Shown one level below another service page; the requests forgotten first.
  void Open() {
    // Without a link no real reply arrives, so requests from an earlier opening would stay
    // outstanding and the new ones would be refused. With a link they are left as they are.
    if (!m_bLink) sysman::InitRequests();
    Enter(pages::PAGE_SYSTEM);
    vMenuTemplate.GoToPage(pages::PAGE_NETWORK);
    h.Frame();
  }
  // Open, then both replies.
  void Ready(const std::vector<iface>& entries, const wchar_t* configured, uint32_t mode) {
    Open();
    const uint8_t servers[12] = {8, 8, 8, 8, 1, 1, 1, 1, 0, 0, 0, 0};
    networkpg::OnConfigReply(net, 2, configured, mode, Ip(192, 168, 0, 10), Ip(255, 255, 255, 0),
                             Ip(192, 168, 0, 1), servers);
    networkpg::OnInterfacesReply(net, 2, List(entries));
  }
  std::vector<std::string> Options() {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < net->GetInterface().GetOptionCount(); ++i)
      out.push_back(Narrow(net->GetInterface().GetOptionText(i)));
    return out;
  }
  // Plays a user's choice. The selection is set before the message goes out, so the page finds the
  // new option whether it reads the message or the control. Any id other than the first two picks
  // the name-server mode.
  void ChooseById(uint32_t id, uint32_t option) {
    cmnctl::dropradio& d = id == networkpg::ID_INTERFACE       ? net->GetInterface()
                           : id == networkpg::ID_ADDRESS_MODE ? net->GetAddressMode()
                                                              : net->GetServerMode();
    d.SetSelection(option);
    control::SendMessage(&d, MSGMODE_BUBBLE, &d, MSG_CLICK, id, static_cast<int32_t>(option));
  }
  void Accept() {
    control::SendMessage(&net->GetAccept(), MSGMODE_BUBBLE, &net->GetAccept(), MSG_CLICK, networkpg::ID_ACCEPT, 0);
  }
  // Sent to the page's stack with no control as its source, as the choice comes from the menu bar
  // and not from a control on the page.
  void Cancel() { control::SendMessage(&net->GetStack(), MSGMODE_BUBBLE, nullptr, MSG_MENU_CANCEL, 0, 0); }
  // Puts all edits on one line: address, mask, gateway, then the three name servers. "(hidden)"
  // wins over "(off)", so a hidden edit does not show whether it is disabled as well.
  std::string Edits() {
    std::string out;
    for (uint32_t k = 0; k < networkpg::EDIT_COUNT; ++k) {
      dotdedit& e = net->GetEdit(k);
      out += (k ? " " : "") + Narrow(e.GetText()) + (!e.IsVisible() ? "(hidden)" : e.IsDisabled() ? "(off)" : "");
    }
    return out;
  }

  networkpg* net = nullptr;
};

TEST_F(NetworkPage, InterfaceLabels) {
  struct variant {
    const char* name;
    std::vector<iface> entries;
    const wchar_t* configured;
    std::vector<std::string> options;
    uint32_t selected;
  };
  // A description wins as the label. Otherwise the kind names the only interface of its kind, and
  // the device name is used when two share a kind: eth0 and eth1 instead of "Wired". The star
  // marks the configured one. The list does not follow the reply's order: "Air" comes before
  // "Office LAN (C)" although eth0 was sent first. If the configured interface is not offered,
  // "None" is selected.
  const variant variants[] = {
      {"one wired, one wireless", {kEth0, kWlan0}, L"eth0", {"None", "Wired*", "Wireless"}, 1},
      {"two wired", {kEth0, {L"eth1", L"", 2, 1, 0}, kWlan0}, L"wlan0", {"None", "Wireless*", "eth0", "eth1"}, 1},
      {"descriptions and a marker",
       {{L"eth0", L"Office LAN", 2, 1, 1}, {L"wlan0", L"Air", 3, 1, 0}},
       L"",
       {"None", "Air", "Office LAN (C)"},
       0},
      {"not offered, even when configured", {{L"eth0", L"", 2, 0, 0}, kWlan0}, L"eth0", {"None", "Wireless"}, 0},
      {"another kind only when configured",
       {{L"usb0", L"", 4, 1, 0}, {L"ppp0", L"Modem", 4, 1, 0}},
       L"ppp0",
       {"None", "Modem*"},
       1},
      {"one label twice", {{L"eth0", L"Net", 2, 1, 0}, {L"eth1", L"Net", 2, 1, 0}}, L"", {"None", "Net"}, 0},
  };
  for (const variant& v : variants) {
    Ready(v.entries, v.configured, 3);
    EXPECT_EQ(Options(), v.options) << v.name;
    EXPECT_EQ(net->GetInterface().GetSelection(), v.selected) << v.name;
    // The names run parallel to the options, "None" included. Two interfaces with one label share
    // an option, so they must share a single name entry too.
    EXPECT_EQ(net->GetNames().size(), v.options.size()) << v.name;
  }
}

// In the mode word, 1 stands for an automatic address and 2 for automatic name servers. Word 3 has
// both and word 1 only the address, so its server edits are open. Word 2 would be automatic
// servers with a manual address; the manual address wins, and the page looks the same as for word
// 0.
TEST_F(NetworkPage, ModeWordsShown) {
  struct variant {
    uint32_t mode;
    uint32_t address, servers;
    bool serverModeShown;
    const char* edits;
  };
  const variant variants[] = {
      {3, 0, 0, true, "192.168.0.10(off) 255.255.255.0(off) 192.168.0.1(off) 8.8.8.8(off) 1.1.1.1(off) 0.0.0.0(off)"},
      {1, 0, 1, true, "192.168.0.10(off) 255.255.255.0(off) 192.168.0.1(off) 8.8.8.8 1.1.1.1 0.0.0.0"},
      {0, 1, 1, false, "192.168.0.10 255.255.255.0 192.168.0.1 8.8.8.8 1.1.1.1 0.0.0.0"},
      {2, 1, 1, false, "192.168.0.10 255.255.255.0 192.168.0.1 8.8.8.8 1.1.1.1 0.0.0.0"},
  };
  for (const variant& v : variants) {
    Ready({kEth0, kWlan0}, L"eth0", v.mode);
    EXPECT_EQ(net->GetAddressMode().GetSelection(), v.address) << v.mode;
    EXPECT_EQ(net->GetServerMode().GetSelection(), v.servers) << v.mode;
    EXPECT_EQ(net->GetServerMode().IsVisible() != 0, v.serverModeShown) << v.mode;
    EXPECT_EQ(Edits(), v.edits) << v.mode;
    EXPECT_EQ(net->GetAccept().GetState(), cmnctl::menubtn::STATE_NORMAL) << v.mode;
  }
}

TEST_F(NetworkPage, ChoicesShowTheirRows) {
  Ready({kEth0, kWlan0}, L"eth0", 3);
  // Another interface than the configured one starts from automatic and zeros.
  ChooseById(networkpg::ID_INTERFACE, 2);
  EXPECT_EQ(Edits(), "0.0.0.0(off) 0.0.0.0(off) 0.0.0.0(off) 0.0.0.0(off) 0.0.0.0(off) 0.0.0.0(off)");
  // Going back to the configured interface does not bring its old addresses back: the edits
  // checked below still hold zeros.
  ChooseById(networkpg::ID_INTERFACE, 1);
  // Manual addressing makes the name servers manual and hides their mode.
  ChooseById(networkpg::ID_ADDRESS_MODE, networkpg::MODE_MANUAL);
  EXPECT_EQ(net->GetServerMode().GetSelection(), networkpg::MODE_MANUAL);
  EXPECT_FALSE(net->GetServerMode().IsVisible());
  EXPECT_EQ(Edits(), "0.0.0.0 0.0.0.0 0.0.0.0 0.0.0.0 0.0.0.0 0.0.0.0");
  ChooseById(networkpg::ID_ADDRESS_MODE, networkpg::MODE_AUTOMATIC);
  EXPECT_TRUE(net->GetServerMode().IsVisible());
  // Choosing an automatic address also undoes the manual name servers that manual addressing had
  // forced.
  EXPECT_EQ(net->GetServerMode().GetSelection(), networkpg::MODE_AUTOMATIC);
  // "None" hides every address row and the name-server mode.
  ChooseById(networkpg::ID_INTERFACE, 0);
  EXPECT_FALSE(net->GetAddressMode().IsVisible());
  EXPECT_FALSE(net->GetServerMode().IsVisible());
  for (uint32_t k = 0; k < networkpg::EDIT_COUNT; ++k) {
    EXPECT_FALSE(net->GetEdit(k).IsVisible()) << k;
    EXPECT_FALSE(net->GetEditLabel(k).IsVisible()) << k;
  }
  // "None" is a choice that can be written, so Accept stays.
  EXPECT_TRUE(net->GetAccept().IsVisible());
  // Enter in an edit moves on to the next enabled one, past the last nowhere.
  ChooseById(networkpg::ID_INTERFACE, 1);
  ChooseById(networkpg::ID_ADDRESS_MODE, networkpg::MODE_MANUAL);
  control::SendMessage(&net->GetEdit(2), MSGMODE_BUBBLE, &net->GetEdit(2), MSG_EDIT_DONE, 105, 0);
  EXPECT_EQ(sm->GetFocus(), &net->GetEdit(3));
  control::SendMessage(&net->GetEdit(5), MSGMODE_BUBBLE, &net->GetEdit(5), MSG_EDIT_DONE, 109, 0);
  // Edit 5 is the last one, so finishing it leaves no control with the focus.
  EXPECT_EQ(sm->GetFocus(), nullptr);
}

TEST_F(NetworkPage, WriteRepliesAndWhereTheyLead) {
  struct reply {
    uint32_t result, word;
    const char* box;  // "" for none
  };
  // The second word counts only when the result is 2: 0 is success, 1 and 2 have texts of their
  // own, and any other value, such as 9, gets the general error. Result 3 gives that error even
  // with word 0.
  const reply replies[] = {
      {2, 0, ""},
      {2, 1, "That network interface is dedicated to a special task"},
      {2, 2, "That network interface no longer exists"},
      {3, 0, "There was an error writing the network configuration"},
      {2, 9, "There was an error writing the network configuration"},
  };
  for (const reply& r : replies) {
    // Opens the page afresh for each reply, since a successful write has left it.
    Ready({kEth0, kWlan0}, L"eth0", 3);
    Accept();
    ASSERT_TRUE(net->IsWriting());
    // While a write is pending Accept stays pressed and the fields are locked, so the values
    // cannot change and a second write cannot be started from them.
    EXPECT_EQ(net->GetAccept().GetState(), cmnctl::menubtn::STATE_SELECTED);
    EXPECT_TRUE(net->GetInterface().IsDisabled());
    networkpg::OnWriteReply(net, r.result, r.word);
    EXPECT_EQ(BoxText(), r.box) << r.word;
    if (!*r.box) {
      EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);  // done: one level back
      continue;
    }
    // Closing the error box unlocks the page but keeps it open, so the user can correct the choice
    // and accept again.
    TapBox(1);
    EXPECT_FALSE(net->IsWriting()) << r.word;
    EXPECT_EQ(net->GetAccept().GetState(), cmnctl::menubtn::STATE_NORMAL);
    EXPECT_EQ(vMenuTemplate.GetDepth(), 2u);
  }
}

TEST_F(NetworkPage, ReadErrorsAndLateReplies) {
  // A failed reply: the box, then back.
  Open();
  // A failed reply carries no list, so the page must not touch the null pointer.
  networkpg::OnInterfacesReply(net, 3, nullptr);
  EXPECT_EQ(BoxText(), "There was an error reading the network configuration");
  TapBox(1);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  // A refused request leaves at once: one is still outstanding.
  Enter(pages::PAGE_SYSTEM);
  // Entered directly rather than through Open, so the requests are not reset. The first opening's
  // requests were not really answered, as the failure above was handed straight to the page.
  vMenuTemplate.GoToPage(pages::PAGE_NETWORK);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  // Replies after Cancel change nothing and open nothing.
  Ready({kEth0, kWlan0}, L"eth0", 3);
  Accept();
  Cancel();
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  EXPECT_FALSE(net->IsActive());
  // Cleared after Cancel has done its work, so any entry found at the end was caused by a late
  // reply.
  journal.clear();
  // The late replies cover the cases that would act on an open page: a success that goes back,
  // errors that open a box, and a list that fills the options. The depth must stay 1, not drop to
  // 0.
  networkpg::OnWriteReply(net, 2, 0);
  networkpg::OnWriteReply(net, 2, 1);
  const uint8_t servers[12] = {};
  networkpg::OnConfigReply(net, 3, L"", 0, 0, 0, 0, servers);
  networkpg::OnInterfacesReply(net, 2, List({kEth0}));
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
  EXPECT_EQ(BoxText(), "");
  EXPECT_TRUE(journal.empty());
}

// "%02x" of each byte of the little-endian word.
std::string Hex(uint32_t v) {
  char b[9];
  snprintf(b, sizeof b, "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
  return b;
}

TEST_F(NetworkPage, TypedAddressWrittenThroughTheSystemManager) {
  if (!StartLink()) GTEST_SKIP() << "needs a network namespace of its own";
  // Called after StartLink, so that the requests go to the simulated system manager.
  Open();
  // 96 is answered with the interfaces, 97 with the configuration and 98, the write, twice: first
  // with word 1, a dedicated interface, then with 0, success.
  auto peer = StartPeer(
      "expect 17\nreply 17 2\n"
      "expect 96\nreply 96 2 w:2 t:eth0%00wlan0%00 t:%00%00 b:0203 b:0100000001000000 b:00 b:00\n"
      "expect 97\nreply 97 2 t:eth0 w:3 w:0 w:0 w:0 b:000000000000000000000000\n"
      "expect 98\nreply 98 2 w:1\n"
      "expect 98\nreply 98 2 w:0\n");
  // Accept returns to normal once the page has its data, so this waits for the replies to both
  // reads.
  ASSERT_TRUE(TickUntil([&] { return net->GetAccept().GetState() == cmnctl::menubtn::STATE_NORMAL; }));
  EXPECT_EQ(Options(), (std::vector<std::string>{"None", "Wired*", "Wireless"}));
  ChooseById(networkpg::ID_ADDRESS_MODE, networkpg::MODE_MANUAL);
  const uint32_t typed[6] = {Ip(10, 1, 2, 3), Ip(255, 255, 0, 0), Ip(10, 1, 0, 1), Ip(10, 1, 0, 2), Ip(9, 9, 9, 9), 0};
  for (uint32_t k = 0; k < 6; ++k) net->GetEdit(k).SetAddress(typed[k]);
  Accept();
  ASSERT_TRUE(TickUntil([] { return !BoxText().empty(); }));
  EXPECT_EQ(BoxText(), "That network interface is dedicated to a special task");
  // The write as the peer logs it. The name goes out as one 32-bit word a character, so "e"
  // becomes 65000000. Then come mode word 0 for all manual, the address, the mask and the gateway;
  // the three servers follow as one block with no spaces between them.
  std::string want = "98 1 00000000 ";
  for (char c : std::string("eth0")) want += Hex(static_cast<uint32_t>(c));
  want += " " + Hex(0) + " " + Hex(typed[0]) + " " + Hex(typed[1]) + " " + Hex(typed[2]) + " " + Hex(typed[3]) +
          Hex(typed[4]) + Hex(typed[5]);
  EXPECT_TRUE(HasLine(*peer, want)) << (peer->Lines().empty() ? "" : peer->Lines().back());
  TapBox(1);
  // Nothing is typed again: the page kept its values after the error, and the second write
  // succeeds and goes one level back.
  Accept();
  ASSERT_TRUE(TickUntil([] { return vMenuTemplate.GetDepth() == 1; }));
  // Closed before the wait, so the peer sees the end of the connection and can exit; 0 means its
  // script ran as expected.
  sysmanlink::Close();
  EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(NetworkPage, SilentPeerTimesOut) {
  if (!StartLink()) GTEST_SKIP() << "needs a network namespace of its own";
  Open();
  auto peer = StartPeer("expect 17\nreply 17 2\nexpect 96\n");
  // The clock must not move before the request has reached the peer, or the time might pass before
  // the wait for the reply has begun.
  ASSERT_TRUE(TickUntil([&] { return HasLine(*peer, "96 "); }));
  EXPECT_EQ(BoxText(), "");
  // Just over ten seconds on the fake clock, so the timeout is tested without really waiting.
  h.Clock().Advance(10100);
  ASSERT_TRUE(TickUntil([] { return !BoxText().empty(); }));
  EXPECT_EQ(BoxText(), "There was an error reading the network configuration");
  TapBox(1);
  EXPECT_EQ(vMenuTemplate.GetDepth(), 1u);
}

}  // namespace
