// Simulated data-logging service on the abstract stream socket
// "Zerbix_DataLog". It serves one connection at a time, answers every
// document it receives with "<ack/>", prints one line per document on
// standard output ("ROOT TEXT", control bytes written as %XX) and, with
// --store DIR, also keeps each one as DIR/NNNNNN-ROOT.xml. The program's
// replies print as "ack" and "nak". A script drives what it sends.
//
//   dlogpeer [--script FILE] [--greet FILE] [--store DIR] [--uid N] [--quiet]
//
// With --greet, every line of FILE (blank lines and '#' lines skipped, TEXT
// as below) is sent as a document as soon as a connection is accepted, as a
// service that introduces itself.
//
// Script lines ('#' starts a comment); TEXT takes %XX escapes (%00 a NUL):
//   wait ROOT         read until a document with this root arrives
//   waitreply         read until the program's next ack or nak arrives
//   send TEXT         send TEXT and its terminating NUL
//   chunks N TEXT     the same in pieces of N bytes, 20 ms apart
//   raw TEXT          send TEXT as it is, no NUL added
//   big N             send a document of N payload bytes and its NUL
//   waitbytes N       read until N bytes of a document are in (and no more)
//   cut N             the same, then hang up
//   drop              hang up and wait for the next connection
//   sleep MS          keep serving for MS milliseconds
// After the script, or without one, it keeps serving; with a script it exits
// when the program hangs up: 0 when every step held, 1 after a step timed out
// (20 s) or failed.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kName[] = "Zerbix_DataLog";

struct options {
  std::string script;
  std::string greet;
  std::string store;
  int uid = -1;
  bool quiet = false;
};

options g_opt;
int g_listen = -1;
int g_conn = -1;
std::string g_inbox;  // bytes of the document being received
unsigned g_stored = 0;
// Counted on every complete item received, so steps can wait for the next.
std::vector<std::string> g_roots;
unsigned g_replies = 0;
bool g_hungUp = false;  // the program closed the connection
std::vector<std::string> g_greeting;  // documents sent on every connection

void Print(const std::string& line) {
  if (g_opt.quiet) return;
  printf("%s\n", line.c_str());
  fflush(stdout);
}

std::string Printable(const std::string& s) {
  std::string o;
  char hex[4];
  for (unsigned char c : s) {
    if (c >= 32 && c != '%' && c != 127) {
      o.push_back(static_cast<char>(c));
    } else {
      snprintf(hex, sizeof hex, "%%%02X", c);
      o += hex;
    }
  }
  return o;
}

std::string Unescape(const std::string& s) {
  std::string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      o.push_back(static_cast<char>(strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      o.push_back(s[i]);
    }
  }
  return o;
}

// The root element's name: the first tag that is not a declaration,
// comment or processing instruction.
std::string RootOf(const std::string& doc) {
  size_t p = 0;
  while ((p = doc.find('<', p)) != std::string::npos) {
    if (p + 1 < doc.size() && (doc[p + 1] == '?' || doc[p + 1] == '!')) {
      ++p;
      continue;
    }
    size_t e = p + 1;
    while (e < doc.size() && doc[e] != '>' && doc[e] != '/' && doc[e] != ' ' && doc[e] != '\n' && doc[e] != '\t')
      ++e;
    return doc.substr(p + 1, e - p - 1);
  }
  return "?";
}

bool SendAll(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = send(g_conn, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {g_conn, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

void Store(const std::string& root, const std::string& doc) {
  if (g_opt.store.empty()) return;
  char name[32];
  snprintf(name, sizeof name, "/%06u-", ++g_stored);
  std::string clean;
  for (char c : root) clean.push_back(isalnum(static_cast<unsigned char>(c)) ? c : '_');
  std::ofstream(g_opt.store + name + clean + ".xml", std::ios::binary) << doc;
}

void OnItem(const std::string& doc) {
  if (doc == "<ack/>" || doc == "<nak/>") {
    Print(doc == "<ack/>" ? "ack" : "nak");
    ++g_replies;
    return;
  }
  const std::string root = RootOf(doc);
  Print(root + " " + Printable(doc));
  Store(root, doc);
  g_roots.push_back(root);
  SendAll(std::string("<ack/>", 7));
}

void CloseConn() {
  if (g_conn >= 0) close(g_conn);
  g_conn = -1;
  g_inbox.clear();
}

// Waits up to ms for a connection when there is none.
bool Accept(int ms) {
  if (g_conn >= 0) return true;
  struct pollfd p = {g_listen, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  g_conn = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
  g_hungUp = false;
  if (g_conn < 0) return false;
  Print("connected");
  for (const std::string& doc : g_greeting) {
    std::string bytes = Unescape(doc);
    bytes.push_back(0);
    if (SendAll(bytes)) Print("sent " + RootOf(bytes));
  }
  return true;
}

// Reads what arrives within ms; limit > 0 stops (and hangs up) once that
// many bytes of an unfinished document are in.
void Serve(int ms, size_t limit = 0) {
  if (!Accept(ms)) return;
  struct pollfd p = {g_conn, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buf[4096];
  size_t want = sizeof buf;
  if (limit && limit > g_inbox.size()) want = std::min(want, limit - g_inbox.size());
  ssize_t n = recv(g_conn, buf, want, 0);
  if (n <= 0) {
    Print("hangup");
    g_hungUp = true;
    CloseConn();
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] == 0) {
      OnItem(g_inbox);
      g_inbox.clear();
    } else {
      g_inbox.push_back(buf[i]);
    }
  }
}

using clock_type = std::chrono::steady_clock;

bool Until(const std::function<bool()>& done) {
  const auto end = clock_type::now() + std::chrono::seconds(20);
  while (!done()) {
    if (clock_type::now() > end) return false;
    Serve(20);
  }
  return true;
}

bool RunStep(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  if (cmd == "wait") {
    static size_t s_next = 0;
    return Until([&] {
      for (; s_next < g_roots.size(); ++s_next)
        if (g_roots[s_next] == rest) {
          ++s_next;
          return true;
        }
      return false;
    });
  }
  if (cmd == "waitreply") {
    static unsigned s_seen = 0;
    if (!Until([] { return g_replies > s_seen; })) return false;
    ++s_seen;
    return true;
  }
  if (cmd == "send" || cmd == "raw" || cmd == "chunks" || cmd == "big") {
    if (!Until([] { return g_conn >= 0; })) return false;
    std::string bytes;
    size_t piece = 0;
    if (cmd == "chunks") {
      std::istringstream r(rest);
      r >> piece;
      std::getline(r, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    if (cmd == "big") {
      bytes = "<big>" + std::string(strtoul(rest.c_str(), nullptr, 10), 'a') + "</big>";
      bytes.push_back(0);
    } else {
      bytes = Unescape(rest);
      if (cmd != "raw") bytes.push_back(0);
    }
    if (!piece) return SendAll(bytes);
    for (size_t off = 0; off < bytes.size(); off += piece) {
      if (!SendAll(bytes.substr(off, piece))) return false;
      Serve(20);
    }
    return true;
  }
  if (cmd == "cut" || cmd == "waitbytes") {
    const size_t n = strtoul(rest.c_str(), nullptr, 10);
    const auto end = clock_type::now() + std::chrono::seconds(20);
    while (g_inbox.size() < n) {
      if (clock_type::now() > end) return false;
      Serve(20, n);
    }
    if (cmd == "waitbytes") return true;
    Print("cut " + RootOf(g_inbox) + " " + std::to_string(g_inbox.size()));
    CloseConn();
    return true;
  }
  if (cmd == "drop") {
    Print("drop");
    CloseConn();
    return true;
  }
  if (cmd == "sleep") {
    const auto end = clock_type::now() + std::chrono::milliseconds(strtoul(rest.c_str(), nullptr, 10));
    while (clock_type::now() < end) Serve(10);
    return true;
  }
  Print("bad step: " + line);
  return false;
}

int Listen() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, kName, sizeof kName - 1);
  const socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + sizeof kName);
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), len) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool ParseArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quiet") {
      g_opt.quiet = true;
    } else if (i + 1 < argc && a == "--script") {
      g_opt.script = argv[++i];
    } else if (i + 1 < argc && a == "--greet") {
      g_opt.greet = argv[++i];
    } else if (i + 1 < argc && a == "--store") {
      g_opt.store = argv[++i];
    } else if (i + 1 < argc && a == "--uid") {
      g_opt.uid = atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}

// The lines of a script or greeting file, blank and '#' lines left out;
// false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "dlogpeer: cannot read %s\n", path.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (line.find('#') == 0) continue;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines->push_back(line);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!ParseArgs(argc, argv)) {
    fprintf(stderr, "usage: dlogpeer [--script FILE] [--greet FILE] [--store DIR] [--uid N] [--quiet]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> steps;
  if (!g_opt.script.empty() && !ReadLines(g_opt.script, &steps)) return 2;
  if (!g_opt.greet.empty() && !ReadLines(g_opt.greet, &g_greeting)) return 2;
  if (!g_opt.store.empty()) mkdir(g_opt.store.c_str(), 0755);
  // The listener's credentials are those at listen(): drop first.
  if (g_opt.uid >= 0 && (setgid(g_opt.uid) != 0 || setuid(g_opt.uid) != 0)) {
    fprintf(stderr, "dlogpeer: cannot run as uid %d\n", g_opt.uid);
    return 2;
  }
  g_listen = Listen();
  if (g_listen < 0) {
    fprintf(stderr, "dlogpeer: cannot listen on %s: %s\n", kName, strerror(errno));
    return 2;
  }
  printf("ready\n");
  fflush(stdout);
  int status = 0;
  for (const std::string& s : steps) {
    if (!RunStep(s)) {
      Print("failed: " + s);
      status = 1;
      break;
    }
  }
  // Keep serving; a scripted run ends when the program hangs up.
  for (;;) {
    Serve(50);
    if (!steps.empty() && g_hungUp) break;
  }
  CloseConn();
  close(g_listen);
  return status;
}
