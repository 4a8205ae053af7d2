/*
 * Collects the board's MAC and IPv4 address as text, with all-zero texts standing in when a step
 * fails. The Get functions fetch raw text through ReadUpTo and pass it to the Parse functions,
 * which touch no files themselves. The MAC address is cached in vMac by the first call, while the
 * IP address is looked up anew each time.
 */
#include "base/netinfo.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/uiroot.h"

namespace netinfo {
namespace {

std::string vMac;

std::string ReadUpTo(const std::string& path, size_t limit) {
  std::string out;
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return out;
  out.resize(limit);
  size_t got = 0;
  // One read may return less than asked, so this goes on until end of file, an error or the limit.
  while (got < limit) {
    ssize_t n = read(fd, &out[got], limit - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return out;
}

}  // namespace

std::string ParseMacAddress(const char* text, size_t n) {
  std::string digits;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == 0 || c == '\r' || c == '\n') break;
    if (c == ':') continue;
    if (!isxdigit(static_cast<unsigned char>(c))) return std::string();
    digits += static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  return digits.size() == 12 ? digits : std::string();
}

const char* GetMacAddress() {
  if (vMac.empty()) {
    // Stored before the file is read, so a failure is remembered too and later calls do not try
    // again.
    vMac = "000000000000";
    std::string text = ReadUpTo(uiroot::Resolve("/var/macaddr"), 1024);
    std::string mac = ParseMacAddress(text.data(), text.size());
    if (!mac.empty()) vMac = mac;
  }
  return vMac.c_str();
}

std::string ParseDefaultRoute(const char* routeTable) {
  std::istringstream in(routeTable ? routeTable : "");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    if (!(fields >> iface >> destination)) continue;
    if (destination == "00000000") return iface.substr(0, 15);
  }
  return std::string();
}

std::string GetDefaultIpAddress() {
  std::string iface = ParseDefaultRoute(ReadUpTo("/proc/net/route", 65536).c_str());
  if (iface.empty()) return "0.0.0.0";
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "0.0.0.0";
  std::string out = "0.0.0.0";
  for (struct ifaddrs* a = list; a; a = a->ifa_next) {
    // An interface can have several entries, some not IPv4, and ifa_addr may be null; the first
    // IPv4 match wins.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || iface != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN];
    const struct sockaddr_in* in = reinterpret_cast<const struct sockaddr_in*>(a->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text))) out = text;
    break;
  }
  freeifaddrs(list);
  return out;
}

const char* GetNullUuid() { return "00000000-0000-0000-0000-000000000000"; }

}  // namespace netinfo
