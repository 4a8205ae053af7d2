// Simulated system manager on "Zerbix_Sysman". Serves plausible replies to
// every request of the program unless a script says otherwise.
//   sysmanpeer [--script FILE] [--uid N] [--quiet] [--texts] [--zonefile PATH] [--touch DEVICE] [--stick NODE]
// With --stick, the file NODE (a host path) stands for the USB stick's device
// node: while the program subscribes to device events, its appearing is
// reported as the "storage" device "USB" added and its going as removed.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "peer.h"

using simpeer::msg;
using simpeer::Text;
using simpeer::U32;
using simpeer::Word;

namespace {

std::string g_zoneFile = "/usr/zerbix/zones.tbl";
std::string g_touch;
std::string g_stick;          // host path of the stick's node
// Set by request 17; WatchStick sends nothing while it is false.
bool g_devices = false;       // the program subscribed to device events
bool g_stickPresent = false;  // as last reported
std::string g_zone = "Europe/Berlin";
// Address, mask, gateway and first name server. The bytes lie in memory in network order, low byte
// first: 0x0A00A8C0 is C0 A8 00 0A, or 192.168.0.10.
uint32_t g_address[4] = {0x0A00A8C0, 0x00FFFFFF, 0x0100A8C0, 0x0100A8C0};  // 192.168.0.10/24 via .1

// A reply carries the request's code, and its sub holds the result. Serve uses the default 2 for
// what it handles and 4 for unknown codes.
msg Reply(const msg& req, uint8_t result = 2) {
  msg r;
  r.code = req.code;
  r.sub = result;
  return r;
}

// A missing field gives an empty text, and up to three bytes left over at the end are ignored.
std::u32string FieldText(const msg& m, size_t i) {
  std::u32string s;
  if (i >= m.fields.size()) return s;
  const auto& f = m.fields[i];
  for (size_t k = 0; k + 4 <= f.size(); k += 4)
    s.push_back(static_cast<char32_t>(f[k] | f[k + 1] << 8 | f[k + 2] << 16 | static_cast<uint32_t>(f[k + 3]) << 24));
  return s;
}

// A missing or short field reads as 0, so callers cannot tell it from a real zero.
uint32_t FieldWord(const msg& m, size_t i) {
  if (i >= m.fields.size() || m.fields[i].size() < 4) return 0;
  const auto& f = m.fields[i];
  return f[0] | f[1] << 8 | f[2] << 16 | static_cast<uint32_t>(f[3]) << 24;
}

// Sends an event, not an answer. Serve passes 0, 500 and 1000 for tenths, the last with
// "Complete".
void Progress(simpeer::connection& c, uint16_t status, const char* text, uint16_t tenths) {
  msg e;
  e.code = 32;
  e.sub = 0;
  e.fields = {Word(0), Word(status, 2), Text(U32(text)), Word(tenths, 2)};
  c.Send(e);
}

void SendTouch(simpeer::connection& c) {
  msg e;
  e.code = 18;
  e.fields = {Text(U32("input")), Text(U32("MainTouch")), Text(U32(g_touch))};
  e.params = {{U32("rot"), U32("0")},     {U32("xmin"), U32("0")}, {U32("xmax"), U32("4095")},
              {U32("ymin"), U32("0")},    {U32("ymax"), U32("4095")}};
  c.Send(e);
}

// False when no path was given, and a directory at that path does not count as a stick.
bool StickPresent() {
  struct stat st;
  return !g_stick.empty() && stat(g_stick.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Code 18 reports an arrival and 19 a removal; the device path goes with the arrival alone. The
// state is remembered so that WatchStick can compare against it.
void SendStick(simpeer::connection& c, bool present) {
  msg e;
  e.code = present ? 18 : 19;
  e.fields = {Text(U32("storage")), Text(U32("USB"))};
  if (present) e.fields.push_back(Text(U32("/dev/sda1")));
  c.Send(e);
  g_stickPresent = present;
}

// Runs about ten times a second while the connection is idle, so it sends only on a change: when
// the node appears, one event goes out and the following ticks stay silent.
void WatchStick(simpeer::connection& c) {
  if (!g_devices) return;
  bool present = StickPresent();
  if (present != g_stickPresent) SendStick(c, present);
}

// A new connection has not subscribed yet. Forgetting the stick as well keeps a removal between
// connections from being sent as an event later.
void OnConnect(simpeer::connection&) {
  g_devices = false;
  g_stickPresent = false;
}

// Most cases fill r and leave the switch for the single Send at the end. Cases that must send
// events after their reply send it themselves and return.
void Serve(simpeer::connection& c, const msg& req) {
  msg r = Reply(req);
  switch (req.code) {
    case 17:
      c.Send(r);
      // Bit 0 of the first word switches the subscription on or off. Devices already present are
      // reported right after the reply, so a client need not wait for a change.
      g_devices = (FieldWord(req, 0) & 1) != 0;
      if (!g_touch.empty() && g_devices) SendTouch(c);
      if (g_devices && StickPresent()) SendStick(c, true);
      return;
    case 16:
      r.fields = {Word(0x02040011), Text(U32("time,network,update"))};
      break;
    case 33:
      // Updates the user interface and the system manager; nothing incompatible.
      r.fields = {Word(0x05), Word(1), Text(U32("Software update 1.39.0")), Word(0)};
      break;
    case 34:
      r.fields = {Word(0)};
      // The reply has to go out before the progress events that follow it.
      c.Send(r);
      Progress(c, 1, "Validating update data", 0);
      Progress(c, 3, "Copying files", 500);
      Progress(c, 0x4000, "Complete", 1000);
      return;
    case 80: {
      // The field must have 8 bytes, of which the low 4 are used; otherwise the time is 0. The
      // clock of the host is not touched, the time is just printed, and ctime supplies the line
      // break.
      time_t t = static_cast<time_t>(req.fields.empty() || req.fields[0].size() < 8 ? 0 : FieldWord(req, 0));
      fprintf(stderr, "sysmanpeer: clock set to %s", ctime(&t));
      break;
    }
    case 81:
      r.fields = {Text(U32(g_zone))};
      break;
    case 82: {
      std::u32string z = FieldText(req, 0);
      // Kept for the life of the process, so request 81 returns it on later connections too.
      g_zone.assign(z.begin(), z.end());
      break;
    }
    case 83:
      r.fields = {Text(U32(g_zoneFile))};
      break;
    case 96: {
      // Every name ends in a zero character, the last one too. The zeros are added separately
      // because a string built from a literal stops at the first one.
      std::u32string names = U32("eth0") + char32_t(0) + U32("wlan0") + char32_t(0);
      std::u32string descriptions = U32("Wired network") + char32_t(0) + U32("Wireless network") + char32_t(0);
      std::vector<uint8_t> values = Word(1);
      auto v2 = Word(1);
      values.insert(values.end(), v2.begin(), v2.end());
      // A wired and a wireless interface, both offered (value bit 0).
      r.fields = {Word(2), Text(names), Text(descriptions), {2, 3}, values, {0x01}, {0x00}};
      break;
    }
    case 97: {
      std::vector<uint8_t> dns = Word(g_address[3]);
      auto d2 = Word(0x08080808), d3 = Word(0);
      dns.insert(dns.end(), d2.begin(), d2.end());
      dns.insert(dns.end(), d3.begin(), d3.end());
      r.fields = {Text(U32(FieldWord(req, 0) == 1 ? "wlan0" : "eth0")), Word(1), Word(g_address[0]),
                  Word(g_address[1]), Word(g_address[2]), dns};
      break;
    }
    case 98:
      // Fields 3 to 5 replace address, mask and gateway, which request 97 then reports for both
      // interfaces. The name server stays as it was.
      g_address[0] = FieldWord(req, 3);
      g_address[1] = FieldWord(req, 4);
      g_address[2] = FieldWord(req, 5);
      r.fields = {Word(0)};
      break;
    case 99:
      r.fields = {Word(0)};
      break;
    default:
      r.sub = 4;
      break;
  }
  c.Send(r);
}

}  // namespace

int main(int argc, char** argv) {
  simpeer::options o;
  // Set before the options are parsed, so --name can replace it.
  o.name = "Zerbix_Sysman";
  o.serve = Serve;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--zonefile" && i + 1 < argc) {
      g_zoneFile = argv[++i];
    } else if (a == "--touch" && i + 1 < argc) {
      g_touch = argv[++i];
    } else if (a == "--stick" && i + 1 < argc) {
      g_stick = argv[++i];
      // Installed only with --stick; without a tick, serving blocks in Receive and does not wake
      // up every 100 ms.
      o.tick = WatchStick;
      o.onConnect = OnConnect;
    } else if (!simpeer::ParseOption(o, argc, argv, i)) {
      fprintf(stderr, "usage: sysmanpeer [--script FILE] [--uid N] [--quiet] [--texts] [--zonefile PATH] [--touch DEVICE] [--stick NODE]\n");
      return 2;
    }
  }
  return simpeer::Run(o);
}
