/*
 * Plays one end of a packet conversation: Run reads the script, switches user if asked, listens,
 * works through the steps and then either serves in a loop or reports leftover messages. Incoming
 * packets go through Receive, which has Decode unpack them and Record print them before Run sees
 * them. Outgoing ones are built by ParseItem or a callback and leave through Send, which packs
 * them with Encode. The two print switches are globals that Run sets before it listens. One
 * connection is open at a time, while the listener stays open for the next.
 */
#include "peer.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace simpeer {

// Low byte first: Word(0x0102, 2) gives 02 01. The value is widened to 64 bits so that the shift
// stays defined for up to 8 bytes; bytes past the fourth come out zero.
std::vector<uint8_t> Word(uint32_t v, int bytes) {
  std::vector<uint8_t> b;
  uint64_t x = v;
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
  return b;
}

// Four bytes a character, low byte first, so "A" gives 41 00 00 00. There is no length or
// terminator here; Encode writes the length.
std::vector<uint8_t> Text(const std::u32string& s) {
  std::vector<uint8_t> b;
  for (char32_t c : s)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(c) >> (8 * i)));
  return b;
}

std::u32string U32(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

namespace {

// A length on the wire: 16 bits, low byte first, then two zero bytes that keep the data after it
// on a 4-byte boundary. Higher bits are dropped, so v must be below 65536.
void Put16(std::vector<uint8_t>& b, size_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(0);
  b.push_back(0);
}

// Reads low byte first, at most 4 bytes. It checks no bounds; the callers compare the offset with
// the message length first.
uint32_t Get(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// Reads one counted text at off and moves off past it. The count is in characters, so 3 means 12
// bytes of data. On failure out keeps its old value, but off may already stand past the count.
bool GetText(const uint8_t* p, size_t total, size_t& off, std::u32string& out) {
  if (off + 4 > total) return false;
  size_t n = Get(p + off, 2);
  off += 4;
  if (off + 4 * n > total) return false;
  out.clear();
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char32_t>(Get(p + off + 4 * i, 4)));
  off += 4 * n;
  return true;
}

}  // namespace

// The header has 8 bytes: two marker bytes, the total length, code, sub and the two counts of one
// byte each. A field's length is in bytes without its padding: 5 bytes of data take 4 + 5, padded
// to 12. Parameter texts are whole 4-byte characters and need no padding.
std::vector<uint8_t> Encode(const msg& m) {
  std::vector<uint8_t> b = {0xB1, 0xFB, 0, 0, m.code, m.sub, static_cast<uint8_t>(m.fields.size()),
                            static_cast<uint8_t>(m.params.size())};
  for (const auto& f : m.fields) {
    Put16(b, f.size());
    b.insert(b.end(), f.begin(), f.end());
    while (b.size() % 4) b.push_back(0);
  }
  for (const auto& p : m.params) {
    Put16(b, p.first.size());
    auto n = Text(p.first);
    b.insert(b.end(), n.begin(), n.end());
    Put16(b, p.second.size());
    auto v = Text(p.second);
    b.insert(b.end(), v.begin(), v.end());
  }
  // The length includes the header and is known only now, so it replaces the two zeros put there
  // at the start.
  b[2] = static_cast<uint8_t>(b.size());
  b[3] = static_cast<uint8_t>(b.size() >> 8);
  return b;
}

// Checks each length against the message's own total before it reads the data. On failure out may
// be partly filled, so callers must not use it.
bool Decode(const uint8_t* p, size_t n, msg* out) {
  if (n < 8 || p[0] != 0xB1 || p[1] != 0xFB) return false;
  size_t total = Get(p + 2, 2);
  // The stated length may be shorter than the packet; bytes after it are ignored.
  if (total < 8 || total > n) return false;
  out->code = p[4];
  out->sub = p[5];
  // Callers reuse one msg for many packets, so the earlier contents must go.
  out->fields.clear();
  out->params.clear();
  size_t off = 8;
  for (int i = 0; i < p[6]; ++i) {
    if (off + 4 > total) return false;
    size_t len = Get(p + off, 2);
    if (off + 4 + len > total) return false;
    out->fields.emplace_back(p + off + 4, p + off + 4 + len);
    // Rounds up to the next multiple of 4: a field of 5 bytes at offset 8 ends at 17 and the next
    // starts at 20. This can pass the total when the last padding is absent, which the checks on
    // the next read catch.
    off = (off + 4 + len + 3) & ~static_cast<size_t>(3);
  }
  for (int i = 0; i < p[7]; ++i) {
    std::u32string name, value;
    if (!GetText(p, total, off, name) || !GetText(p, total, off, value)) return false;
    out->params.emplace_back(name, value);
  }
  return true;
}

namespace {

// Replaces everything outside printable ASCII with '?', line breaks included, so that a parameter
// cannot split the output line.
std::string Printable(const std::u32string& s) {
  std::string o;
  for (char32_t c : s) o.push_back(c >= 32 && c < 127 ? static_cast<char>(c) : '?');
  return o;
}

bool g_quiet = false;
bool g_texts = false;

// Printable characters: no controls, no surrogates, nothing past Unicode.
bool Readable(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
}

// Expects a character that Readable has accepted. U+00FC takes the two-byte form: 0xC0 | 3 gives
// C3, 0x80 | 0x3C gives BC.
void AppendUtf8(std::string& o, char32_t c) {
  if (c < 0x80) {
    o.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    o.push_back(static_cast<char>(0xC0 | c >> 6));
    o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    o.push_back(static_cast<char>(0xE0 | c >> 12));
    o.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    o.push_back(static_cast<char>(0xF0 | c >> 18));
    o.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    o.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    o.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A field as quoted UTF-8 text when it reads as a text (UTF-32 characters,
// at least two of them readable, the rest readable or zero separators, the
// first not zero), else "": the wire does not say which fields are texts,
// and a number seldom passes for two characters.
std::string AsText(const std::vector<uint8_t>& f) {
  if (f.size() < 8 || f.size() % 4 != 0) return "";
  std::string o = "\"";
  size_t readable = 0;
  for (size_t k = 0; k < f.size(); k += 4) {
    const char32_t c =
        static_cast<char32_t>(f[k] | f[k + 1] << 8 | f[k + 2] << 16 | static_cast<uint32_t>(f[k + 3]) << 24);
    // A zero in first place does not match here and is refused by Readable below.
    if (c == 0 && k > 0) {
      o += "\\0";
    } else if (!Readable(c)) {
      return "";
    } else {
      ++readable;
      // Escaping the backslash keeps a literal one apart from the \0 written for a separator.
      if (c == '"' || c == '\\') o.push_back('\\');
      AppendUtf8(o, c);
    }
  }
  return readable >= 2 ? o + "\"" : "";
}

void Record(const msg& m) {
  if (g_quiet) return;
  std::string line = std::to_string(m.code) + " " + std::to_string(m.sub), texts;
  for (const auto& f : m.fields) {
    line += " ";
    if (f.empty()) line += "-";
    char hex[3];
    for (uint8_t x : f) {
      snprintf(hex, sizeof hex, "%02x", x);
      line += hex;
    }
    const std::string text = g_texts ? AsText(f) : "";
    if (!text.empty()) texts += " " + text;
  }
  for (const auto& p : m.params) line += " " + Printable(p.first) + "=" + Printable(p.second);
  // The texts again, readable, after the fields they come from.
  if (!texts.empty()) line += " |" + texts;
  printf("%s\n", line.c_str());
  // Flushed line by line so that a reader on a pipe sees a message as soon as it has arrived.
  fflush(stdout);
}

// Base 0 accepts 0x hex and decimal, but also reads a leading 0 as octal: "010" is 8. Text without
// digits gives 0.
uint64_t Number(const std::string& s) { return strtoull(s.c_str(), nullptr, 0); }

// Turns each plain byte into one character, without decoding UTF-8. "a%00b" gives three
// characters, the middle one zero. A '%' with fewer than two characters after it stays as it is.
std::u32string Unescape(const std::string& s) {
  std::u32string o;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      o.push_back(static_cast<char32_t>(strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16)));
      i += 2;
    } else {
      o.push_back(static_cast<unsigned char>(s[i]));
    }
  }
  return o;
}

// Appends one script item to m; on an unknown prefix, or a parameter without '=', it returns false
// and leaves m alone.
bool ParseItem(const std::string& item, msg& m) {
  if (item == "empty") {
    m.fields.emplace_back();
  } else if (item.rfind("w:", 0) == 0) {
    m.fields.push_back(Word(static_cast<uint32_t>(Number(item.substr(2)))));
  } else if (item.rfind("h:", 0) == 0) {
    m.fields.push_back(Word(static_cast<uint32_t>(Number(item.substr(2))), 2));
  } else if (item.rfind("q:", 0) == 0) {
    uint64_t v = Number(item.substr(2));
    std::vector<uint8_t> b;
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    m.fields.push_back(b);
  } else if (item.rfind("b:", 0) == 0) {
    std::vector<uint8_t> b;
    // Starts after the prefix and takes two digits at a time; a single digit left at the end is
    // ignored.
    for (size_t i = 2; i + 1 < item.size(); i += 2) b.push_back(static_cast<uint8_t>(strtoul(item.substr(i, 2).c_str(), nullptr, 16)));
    m.fields.push_back(b);
  } else if (item.rfind("t:", 0) == 0) {
    m.fields.push_back(Text(Unescape(item.substr(2))));
  } else if (item.rfind("p:", 0) == 0) {
    // The split comes before unescaping and at the first '=', so a name can hold one as %3D and a
    // value can hold it plainly.
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    m.params.emplace_back(Unescape(item.substr(2, eq - 2)), Unescape(item.substr(eq + 1)));
  } else {
    return false;
  }
  return true;
}

class socketconn : public connection {
 public:
  int fd = -1;
  void Send(const msg& m) override {
    auto b = Encode(m);
    // On this socket type one send is one message, so a short count is an error and there is no
    // rest to send.
    if (fd >= 0 && send(fd, b.data(), b.size(), MSG_EOR | MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
      perror("peer: send");
  }
  // 0: hang-up or error.
  int Receive(msg* m) {
    // Large enough for the longest message that the 16-bit length can state, 65535 bytes.
    uint8_t buf[65536];
    // A malformed packet is reported and skipped, and the wait goes on.
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      if (Decode(buf, static_cast<size_t>(n), m)) {
        Record(*m);
        return 1;
      }
      fprintf(stderr, "peer: malformed message of %zd bytes\n", n);
    }
  }
};

int Listen(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  struct sockaddr_un a;
  memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  memcpy(a.sun_path + 1, name.data(), name.size());
  // An abstract name starts with a zero byte and is as long as this length says, so no terminator
  // may be counted. "Zerbix_Sysman" gives 2 + 1 + 13 = 16 on Linux.
  socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
  if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&a), len) != 0 || listen(fd, 4) != 0) {
    perror("peer: listen");
    exit(2);
  }
  return fd;
}

}  // namespace

// Moves i onto an option's value, so the caller's loop continues after it. A value option that
// comes last without its value also returns false.
bool ParseOption(options& o, int argc, char** argv, int& i) {
  std::string a = argv[i];
  if (a == "--quiet") {
    o.quiet = true;
    return true;
  }
  if (a == "--texts") {
    o.texts = true;
    return true;
  }
  if (i + 1 >= argc) return false;
  if (a == "--name") o.name = argv[++i];
  else if (a == "--script") o.script = argv[++i];
  else if (a == "--uid") o.uid = atoi(argv[++i]);
  else return false;
  return true;
}

int Run(const options& o) {
  // A write to a closed pipe or socket then fails with an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  g_quiet = o.quiet;
  g_texts = o.texts;
  std::vector<std::vector<std::string>> steps;
  if (!o.script.empty()) {
    std::ifstream in(o.script);
    if (!in) {
      fprintf(stderr, "peer: cannot read %s\n", o.script.c_str());
      return 2;
    }
    std::string line;
    while (std::getline(in, line)) {
      // Without a '#', find returns npos and the whole line is kept. A '#' inside a text therefore
      // has to be written as %23, and a space as %20, since words are split at blanks.
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string x; words >> x;) w.push_back(x);
      // Blank lines are left out, so every step has a first word.
      if (!w.empty()) steps.push_back(w);
    }
  } else {
    steps.push_back({"serve"});
  }

  // The script is read first: it may not be readable by the other uid.
  if (o.uid >= 0 && (setgid(o.uid) != 0 || setuid(o.uid) != 0)) {
    perror("peer: setuid");
    return 2;
  }
  int listener = Listen(o.name);
  // Printed once the socket listens, so whoever waits for this line can connect straight away.
  printf("ready\n");
  fflush(stdout);
  socketconn c;
  c.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  int errors = 0;
  bool serving = false;
  msg m;
  for (const auto& w : steps) {
    const std::string& op = w[0];
    if (op == "expect" && w.size() == 2) {
      if (!c.Receive(&m)) {
        fprintf(stderr, "peer: hang-up while expecting %s\n", w[1].c_str());
        return 1;
      }
      // A wrong code is counted but the script goes on; a hang-up ends the run at once.
      if (m.code != Number(w[1])) {
        fprintf(stderr, "peer: expected %s, got %u\n", w[1].c_str(), m.code);
        ++errors;
      }
    } else if (op == "reply" && w.size() >= 3) {
      msg r;
      r.code = static_cast<uint8_t>(Number(w[1]));
      r.sub = static_cast<uint8_t>(Number(w[2]));
      for (size_t i = 3; i < w.size(); ++i)
        if (!ParseItem(w[i], r)) fprintf(stderr, "peer: bad item %s\n", w[i].c_str()), ++errors;
      c.Send(r);
    } else if (op == "drop") {
      close(c.fd);
      // Blocks here until the program connects again.
      c.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } else if (op == "serve") {
      serving = true;
      break;
    } else {
      fprintf(stderr, "peer: bad script line starting %s\n", op.c_str());
      return 2;
    }
  }
  if (serving) {
    if (o.onConnect) o.onConnect(c);
    for (;;) {
      for (;;) {
        if (o.tick) {
          o.tick(c);
          struct pollfd p = {c.fd, POLLIN, 0};
          int n = poll(&p, 1, 100);
          // On a timeout or a signal, tick runs again. Any other result goes to Receive, which
          // takes the message or notices the hang-up.
          if (n == 0 || (n < 0 && errno == EINTR)) continue;
        }
        if (!c.Receive(&m)) break;
        if (o.serve) o.serve(c, m);
      }
      close(c.fd);
      c.fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (o.onConnect) o.onConnect(c);
    }
  }
  // Reached only when the script ends without "serve", since the serving loop has no exit.
  while (c.Receive(&m)) {
    fprintf(stderr, "peer: unexpected message %u\n", m.code);
    ++errors;
  }
  return errors ? 1 : 0;
}

}  // namespace simpeer
