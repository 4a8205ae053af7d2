/*
 * Checks the parsing of MAC address and routing table texts on fixed input, and the form of the
 * answers that depend on the machine.
 */
#include "base/netinfo.h"

#include <arpa/inet.h>

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(NetInfo, MacAddressTexts) {
  struct row {
    const char* text;
    const char* digits;
  } rows[] = {
      {"00:1a:2B:3c:4d:5e\n", "001A2B3C4D5E"},
      {"001a2b3c4d5e", "001A2B3C4D5E"},
      {"00:1a:2b:3c:4d:5e\r\nrest", "001A2B3C4D5E"},
      {"00:1a:2b:3c:4d", ""},
      {"00:1a:2b:3c:4d:5e:6f", ""},
      {"00-1a-2b-3c-4d-5e", ""},
      {"", ""},
  };
  // A valid address comes out as twelve upper-case digits; anything else gives an empty string.
  for (const row& r : rows) EXPECT_EQ(netinfo::ParseMacAddress(r.text, strlen(r.text)), r.digits) << r.text;
}

TEST(NetInfo, DefaultRouteInterface) {
  const char table[] =
      "Iface\tDestination\tGateway \tFlags\n"
      "eth1\t0000A8C0\t00000000\t0001\n"
      "wlan-with-a-long-name0\t00000000\t0102A8C0\t0003\n"
      "eth0\t00000000\t0102A8C0\t0003\n";
  // The first row with destination 00000000 wins over eth0, and its name is cut to 15 characters.
  EXPECT_EQ(netinfo::ParseDefaultRoute(table), "wlan-with-a-lon");
  EXPECT_EQ(netinfo::ParseDefaultRoute("Iface\tDestination\neth1\t0000A8C0\n"), "");
  EXPECT_EQ(netinfo::ParseDefaultRoute(""), "");
}

TEST(NetInfo, AnswersAreAlwaysWellFormed) {
  EXPECT_STREQ(netinfo::GetNullUuid(), "00000000-0000-0000-0000-000000000000");
  struct in_addr a;
  // The address differs between machines, so only its IPv4 form is tested.
  EXPECT_EQ(inet_pton(AF_INET, netinfo::GetDefaultIpAddress().c_str(), &a), 1);
  EXPECT_EQ(strlen(netinfo::GetMacAddress()), 12u);
}

}  // namespace
