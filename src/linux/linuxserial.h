// Serial ports: two port slots, of which the program opens port 0, the line to
// the dispense-controller boards. A port is opened raw 8N1, non-blocking and
// exclusive (TIOCEXCL); the frame layer reaches it only through a `serialif`
// operation table.
#pragma once

#include <cstdint>

// Operations of one port. Each entry acts on its port's descriptor slot at the
// moment it runs, so a table taken before the port is (re)opened stays valid.
// On a closed port (slot -1) reads and writes give 0 and the empty tests true.
// A read that finds the line hung up (end of file, or an error other than a
// wait) closes the port with an "E: " line naming the device; Poll opens it
// again.
struct serialif {
  void (*FlushInput)();   // discards received, unread data
  void (*FlushOutput)();  // discards written, unsent data
  // Non-blocking; bytes read, 0 when nothing is waiting or on an error.
  uint16_t (*Read)(uint8_t* pBuf, uint16_t uLen);
  // Non-blocking; bytes accepted (may be fewer than uLen), 0 on an error.
  uint16_t (*Write)(const uint8_t* pBuf, uint16_t uLen);
  bool (*IsInputEmpty)();   // no received bytes waiting, or the query failed
  bool (*IsOutputEmpty)();  // output queue drained, or the query failed
};

namespace linuxserial {

constexpr uint8_t BAUD_1200 = 0;
constexpr uint8_t BAUD_9600 = 3;
constexpr uint8_t BAUD_57600 = 6;
constexpr uint8_t BAUD_115200 = 7;

// Opens the device (an absolute path is taken under UI_ROOT) at the speed of
// the baud index (0..7: 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)
// and flushes both queues. False, with the slot at -1, when the device is
// missing, already opened exclusively, or not a terminal. nPort is 0 or 1 and
// the index at most 7; anything else is a programming error (assertion).
bool Open(uint8_t uBaudIdx, const char* pPath, uint32_t nPort);

// Fills the operation table of port 0 or 1 (assertion otherwise).
void GetInterface(uint32_t nInterface, serialif* pIf);

// Port 0's descriptor, or -1, for the main loop's select (ask every pass:
// it changes when the line hangs up and comes back).
int GetFd();

// Once per main-loop pass: a port that hung up is opened and configured again
// as before, at most once a second, with a "W: " line when it is back.
void Poll();
// The port hung up and is not open again yet.
bool IsHungUp(uint32_t nPort);

// The shut-down step; the descriptors are closed when the process exits.
void Shutdown();

}  // namespace linuxserial
