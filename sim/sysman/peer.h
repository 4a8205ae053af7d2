// A peer of the program on a sequenced-packet local socket: listens on an
// abstract name, serves one connection at a time, prints every message it
// receives on standard output ("code sub field-hex... name=value...", "-" for
// an empty field; with --texts followed by " |" and each field that reads as
// a text, quoted, in UTF-8) and follows a script, or serves built-in replies.
//
// Script lines ('#' starts a comment):
//   expect CODE              the next message must have this code
//   reply CODE RESULT ITEM.. send a message (also for events)
//   drop                     close the connection and wait for the next one
//   serve                    from here on answer with the built-in replies
// Items: w:N (4-byte word), q:N (8 bytes), h:N (2 bytes), b:HEX (raw bytes),
// t:TEXT (UTF-32; %XX escapes, %00 a zero character), empty (no data),
// p:NAME=VALUE (a parameter). Numbers are decimal or 0x hex.
// Without "serve", a message after the end of the script is an error; the peer
// exits when the program hangs up: 0 when every expectation held, else 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simpeer {

struct msg {
  uint8_t code = 0;
  uint8_t sub = 0;
  std::vector<std::vector<uint8_t>> fields;
  std::vector<std::pair<std::u32string, std::u32string>> params;
};

// Encodes and decodes the wire form (written apart from the program's).
std::vector<uint8_t> Encode(const msg& m);
bool Decode(const uint8_t* p, size_t n, msg* out);

std::vector<uint8_t> Word(uint32_t v, int bytes = 4);
std::vector<uint8_t> Text(const std::u32string& s);
std::u32string U32(const std::string& ascii);

class connection {
 public:
  virtual ~connection() {}
  virtual void Send(const msg& m) = 0;
};

// Built-in answers of a peer; may send any number of messages.
using servefn = void (*)(connection& c, const msg& request);

struct options {
  std::string name;        // abstract socket name
  std::string script;      // script file, empty for serving from the start
  int uid = -1;            // run as this uid (and gid) before listening
  bool quiet = false;      // print nothing but the "ready" line
  bool texts = false;      // also print the fields that read as texts, readable
  servefn serve = nullptr;
  void (*onConnect)(connection& c) = nullptr;  // in serve mode
  void (*tick)(connection& c) = nullptr;       // in serve mode, about every 100 ms
};

int Run(const options& o);

// Parses the common options (--name, --script, --uid, --quiet, --texts);
// false on an unknown one.
bool ParseOption(options& o, int argc, char** argv, int& i);

}  // namespace simpeer
