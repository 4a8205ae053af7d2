// Simulated NTP daemon: answers the client requests that arrive on UDP
// 127.0.0.1 port 123 (or --port N) as a script says, and prints one line for
// each datagram it receives and each reply it sends on standard output:
//   ready                         bound, serving
//   request N HEX                 a datagram of N bytes (its bytes in hex)
//   reply N leap L disp XXXXXXXX  a reply of N bytes sent
//
//   ntppeer [--script FILE] [--port N]
//
// Script lines ('#' starts a comment) answer the requests in turn; after the
// last line the last one answers every further request. Without a script
// every request gets a synchronised reply (leap 0, dispersion 0.5 s).
//   silent                        no reply
//   reply [leap L] [disp HEX] [size N] [; reply ...]
//                                 one reply each, sent back to back: leap
//                                 indicator L (0-3, default 0), root
//                                 dispersion HEX in 16.16 seconds (default
//                                 8000), N bytes (default 48)
// Bind it in a network namespace of its own: port 123 of the host is left
// alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct answer {
  uint32_t leap = 0;
  uint32_t disp = 0x8000;
  size_t size = 48;
};

using step = std::vector<answer>;

bool ParseStep(const std::string& line, step* out) {
  std::istringstream in(line);
  std::string word;
  out->clear();
  if (!(in >> word)) return false;
  if (word == "silent") return true;
  while (word == "reply") {
    answer a;
    word.clear();
    while (in >> word && word != ";") {
      std::string value;
      if (!(in >> value)) return false;
      if (word == "leap")
        a.leap = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 10)) & 3;
      else if (word == "disp")
        a.disp = static_cast<uint32_t>(strtoul(value.c_str(), nullptr, 16));
      else if (word == "size")
        a.size = static_cast<size_t>(strtoul(value.c_str(), nullptr, 10));
      else
        return false;
      word.clear();
    }
    out->push_back(a);
    if (word != ";") return true;
    if (!(in >> word)) return false;
  }
  return false;
}

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// A server reply to request (of n bytes): version 4, mode 4, stratum 2, the
// request's transmit time as the originate time, now as receive and
// transmit time.
std::vector<uint8_t> Reply(const answer& a, const uint8_t* request, size_t n) {
  std::vector<uint8_t> r(a.size < 48 ? 48 : a.size, 0);
  r[0] = static_cast<uint8_t>(a.leap << 6 | 4 << 3 | 4);
  r[1] = 2;
  r[2] = n > 2 ? request[2] : 3;
  r[3] = 0xEC;
  Put32(&r[4], 0x00000800);
  Put32(&r[8], a.disp);
  memcpy(&r[12], "SIM", 3);
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const uint32_t sec = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) + 2208988800ULL);
  const uint32_t frac = static_cast<uint32_t>((static_cast<uint64_t>(tv.tv_usec) << 32) / 1000000);
  Put32(&r[16], sec);
  if (n >= 48) memcpy(&r[24], request + 40, 8);
  Put32(&r[32], sec);
  Put32(&r[36], frac);
  Put32(&r[40], sec);
  Put32(&r[44], frac);
  r.resize(a.size);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  int port = 123;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--script") && i + 1 < argc) {
      script = argv[++i];
    } else if (!strcmp(argv[i], "--port") && i + 1 < argc) {
      port = atoi(argv[++i]);
    } else {
      fprintf(stderr, "usage: ntppeer [--script FILE] [--port N]\n");
      return 2;
    }
  }
  std::vector<step> steps;
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      fprintf(stderr, "ntppeer: cannot read %s\n", script.c_str());
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      step s;
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (!ParseStep(line, &s)) {
        fprintf(stderr, "ntppeer: bad script line: %s\n", line.c_str());
        return 2;
      }
      steps.push_back(s);
    }
  }
  if (steps.empty()) steps.push_back(step{answer()});

  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    perror("ntppeer: bind 127.0.0.1");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (size_t request = 0;; ++request) {
    uint8_t buf[1024];
    struct sockaddr_in from;
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<struct sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    std::string hex;
    char b[3];
    for (ssize_t i = 0; i < n; ++i) {
      snprintf(b, sizeof b, "%02x", buf[i]);
      hex += b;
    }
    printf("request %zd %s\n", n, hex.c_str());
    fflush(stdout);
    const step& s = steps[request < steps.size() ? request : steps.size() - 1];
    for (const answer& a : s) {
      std::vector<uint8_t> r = Reply(a, buf, static_cast<size_t>(n));
      ssize_t sent = sendto(fd, r.data(), r.size(), 0, reinterpret_cast<struct sockaddr*>(&from), fromLen);
      if (sent < 0) {
        perror("ntppeer: sendto");
        continue;
      }
      printf("reply %zd leap %u disp %08x\n", sent, a.leap, a.disp);
      fflush(stdout);
    }
  }
}
