// Network identity texts of the board (8-bit ASCII).
#pragma once

#include <string>

namespace netinfo {

// Twelve upper-case hex digits from /var/macaddr (":" skipped), read once;
// "000000000000" when the file is missing or does not hold exactly twelve.
const char* GetMacAddress();
// The dotted IPv4 address of the interface of the default route;
// "0.0.0.0" when there is none.
std::string GetDefaultIpAddress();
const char* GetNullUuid();

// The interface of the first default route in the text of /proc/net/route
// (at most 15 characters); empty when there is none.
std::string ParseDefaultRoute(const char* routeTable);
// The MAC digits of a macaddr text, or empty when it holds no valid address.
std::string ParseMacAddress(const char* text, size_t n);

}  // namespace netinfo
