/*
 * Runs the framed request and reply exchange with the boards, one small step per tick. DataSM
 * moves received bytes into a ring, ReceiveStep finds and checks a frame there over several ticks,
 * and SendStep then moves the transmit stage on. Both halves share v: a received byte sets uActive
 * and silence clears it, and while it is set no reply wait ends and no repeat is started. Send
 * builds the request in auTx, which must stay unchanged until the exchange ends, because the
 * resend and the echo check read it. The stage returns to TX_IDLE before the outcome function is
 * called, so that function finds the link idle.
 */
#include "dispctllib/comm.h"

#include <cstdio>
#include <cstring>

#include "base/osutil.h"
#include "dispctllib/ctl.h"
#include "linux/linuxserial.h"

namespace {

constexpr uint8_t SYNC1 = 0xB1;
constexpr uint8_t SYNC2 = 0xFB;
constexpr uint8_t CMD_REREQUEST = 1;
// The longest frame is 255 payload bytes plus 8, which is 263. A ring of 264 slots can hold one
// less than its size, so that frame just fits.
constexpr uint16_t RING_SIZE = 264;
constexpr uint32_t LONG_PERIOD_MS = 100;
constexpr uint32_t REPLY_WAIT_MS = comm::REPLY_WAIT_MS;
// A port that takes no byte of a pending frame for this long fails the exchange.
constexpr uint32_t WRITE_STALL_MS = 250;

enum rxstage : uint8_t { RX_HUNT = 0, RX_SYNC = 1, RX_HEADER = 2 };
enum txstage : uint16_t { TX_IDLE = 0, TX_DRAIN = 2, TX_AWAIT = 3, TX_REREQUEST = 4, TX_RESEND = 5 };

// No payload, and sequence number 0, which Send skips; the header sum 0x1AD is kept as AD.
const uint8_t kaRerequest[8] = {0xB1, 0xFB, 0x01, 0x00, 0x00, 0xAD, 0x9E, 0xC6};

// Each entry is its index shifted through the polynomial for eight bits, high bit first, so that
// Crc needs one lookup per byte. Index 1 becomes 0x8000 after seven shifts and 0x8005 after the
// eighth.
struct crctable {
  uint16_t a[256];
  crctable() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint16_t c = static_cast<uint16_t>(i << 8);
      for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
      a[i] = c;
    }
  }
};
const crctable kCrc;

struct link {
  serialif port;
  uint8_t auRing[RING_SIZE];
  uint16_t uWrite, uRead;
  uint8_t uRxStage;
  uint8_t uPayloadLen;
  uint8_t uActive;
  uint32_t uActivityMs, uLastCallMs;
  uint16_t uTxStage;
  uint8_t auTx[RING_SIZE];
  uint8_t uSeq;
  uint8_t uRerequests, uMismatches;
  uint32_t uDrainMs;
  uint32_t uSentMs;  // when the outstanding request was first written
  // The frame being written: its source, length, bytes taken so far and when
  // the port last took some.
  const uint8_t* pOut;
  uint16_t uOutLen, uOutDone;
  uint32_t uOutMs;
};
link v;

void DefaultReply(uint8_t uLen, const uint8_t* p) { ctl::OnReply(uLen, p); }
void DefaultFail() { ctl::OnFail(); }
const comm::outcome kDefaultOutcome = {DefaultReply, DefaultFail};
const comm::outcome* vpOutcome = &kDefaultOutcome;

uint16_t Available() { return static_cast<uint16_t>((v.uWrite + RING_SIZE - v.uRead) % RING_SIZE); }
uint8_t At(uint16_t uOff) { return v.auRing[(v.uRead + uOff) % RING_SIZE]; }
void Consume(uint16_t n) { v.uRead = static_cast<uint16_t>((v.uRead + n) % RING_SIZE); }

void Fail() {
  v.uTxStage = TX_IDLE;
  v.pOut = nullptr;
  vpOutcome->OnFail();
}

// Hands the port what it takes of the pending frame; the rest waits for the
// following ticks. Returns false once the frame is complete or abandoned.
bool WritePending(uint32_t uNow) {
  if (!v.pOut) return false;
  uint16_t n = v.port.Write(v.pOut + v.uOutDone, static_cast<uint16_t>(v.uOutLen - v.uOutDone));
  // A count above what was offered would carry uOutDone past uOutLen, and the frame would not be
  // seen as complete.
  if (n > v.uOutLen - v.uOutDone) n = static_cast<uint16_t>(v.uOutLen - v.uOutDone);
  if (n > 0) {
    v.uOutDone = static_cast<uint16_t>(v.uOutDone + n);
    v.uOutMs = uNow;
  }
  if (v.uOutDone == v.uOutLen) {
    v.pOut = nullptr;
    return false;
  }
  if (uNow - v.uOutMs >= WRITE_STALL_MS) {
    printf("comm: Write timeout\r\n");
    Fail();
    return false;
  }
  return true;
}

// Keeps the pointer without copying, so the bytes must stay in place until they are written;
// v.auTx and kaRerequest both do.
void StartWrite(const uint8_t* p, uint16_t uLen) {
  v.pOut = p;
  v.uOutLen = uLen;
  v.uOutDone = 0;
  v.uOutMs = osutil::GetTickMs();
  v.uTxStage = TX_DRAIN;
  WritePending(v.uOutMs);
}

// Examines the complete frame of uLen bytes at the read position; false on a
// CRC failure. A good frame that echoes the outstanding request is delivered.
bool CheckFrame(uint16_t uLen) {
  uint8_t auFrame[RING_SIZE];
  for (uint16_t i = 0; i < uLen; ++i) auFrame[i] = At(i);
  uint16_t uCrc = static_cast<uint16_t>(auFrame[uLen - 2] | auFrame[uLen - 1] << 8);
  if (comm::Crc(auFrame, static_cast<uint32_t>(uLen - 2)) != uCrc) return false;
  bool bEcho = auFrame[2] == v.auTx[2] && auFrame[4] == v.auTx[4];
  // In another stage a good frame, such as a late reply after the exchange ended, is consumed
  // without being delivered. In TX_RESEND the right echo still counts and cancels the resend.
  if (v.uTxStage == TX_AWAIT || v.uTxStage == TX_RESEND) {
    if (bEcho) {
      v.uTxStage = TX_IDLE;
      vpOutcome->OnReply(auFrame[3], auFrame + 6);
    } else if (v.uTxStage == TX_AWAIT) {
      // The first three wrong echoes each lead to a resend; the fourth finds the counter at 3 and
      // fails the exchange.
      if (v.uMismatches++ > 2) {
        Fail();
      } else {
        v.uTxStage = TX_RESEND;
      }
    }
  }
  return true;
}

void ReceiveStep(uint32_t uNow) {
  uint16_t uAvail = Available();
  switch (v.uRxStage) {
    case RX_HUNT:
      while (uAvail > 0) {
        if (At(0) == SYNC1) {
          if (uAvail == 1) return;  // wait for the byte that follows
          if (At(1) == SYNC2) {
            v.uActivityMs = uNow;
            v.uRxStage = RX_SYNC;
            return;
          }
        }
        // Moves on by one byte, so that in B1 B1 FB the pair starting at the second byte is still
        // found.
        Consume(1);
        --uAvail;
      }
      return;
    case RX_SYNC:
      if (uAvail >= 6) {
        uint8_t uSum = static_cast<uint8_t>(At(0) + At(1) + At(2) + At(3) + At(4));
        if (uSum != At(5)) {
          printf("comm: Checksum error\r");
          // Drops just the two sync bytes, since a real frame may begin inside what was taken for
          // this one.
          Consume(2);
          v.uRxStage = RX_HUNT;
        } else {
          v.uPayloadLen = At(3);
          v.uRxStage = RX_HEADER;
        }
        v.uActivityMs = uNow;
      }
      return;
    case RX_HEADER: {
      uint16_t uLen = static_cast<uint16_t>(v.uPayloadLen + 8);
      if (uAvail >= uLen) {
        if (CheckFrame(uLen)) {
          Consume(uLen);
        } else {
          printf("comm: CRC failure\r");
          Consume(2);
        }
        v.uRxStage = RX_HUNT;
        v.uActivityMs = uNow;
      }
      return;
    }
  }
}

void SendStep(uint32_t uNow) {
  // Counted from Send and not restarted by a resend: 4 x (250 + 100) = 1400 ms.
  if (v.uTxStage != TX_IDLE && uNow - v.uSentMs >= comm::EXCHANGE_DEADLINE_MS) {
    printf("comm: Exchange timeout\r\n");
    Fail();
    return;
  }
  switch (v.uTxStage) {
    case TX_DRAIN:
      // WritePending also returns false after giving the frame up, so the stage must still be
      // TX_DRAIN before the reply wait may begin.
      if (WritePending(uNow) || v.uTxStage != TX_DRAIN) return;
      if (v.port.IsOutputEmpty()) {
        v.uDrainMs = uNow;
        v.uTxStage = TX_AWAIT;
      }
      return;
    case TX_AWAIT:
      if (v.uActive) return;
      if (uNow - v.uDrainMs >= REPLY_WAIT_MS) {
        if (v.uRerequests++ < comm::REPLY_WAITS - 1) {
          v.uTxStage = TX_REREQUEST;
        } else {
          Fail();
        }
      }
      return;
    case TX_REREQUEST:
      if (!v.uActive) StartWrite(kaRerequest, sizeof kaRerequest);
      return;
    case TX_RESEND:
      if (!v.uActive) StartWrite(v.auTx, static_cast<uint16_t>(v.auTx[3] + 8));
      return;
    default:
      return;
  }
}

}  // namespace

namespace comm {

uint16_t Crc(const uint8_t* pData, uint32_t uLen) {
  uint16_t c = 0;
  for (uint32_t i = 0; i < uLen; ++i) c = static_cast<uint16_t>((c << 8) ^ kCrc.a[((c >> 8) ^ pData[i]) & 0xFF]);
  return c;
}

void Init(const serialif& port) {
  v = link();
  v.port = port;
  v.uActivityMs = v.uLastCallMs = osutil::GetTickMs();
}

void SetOutcome(const outcome* pOutcome) { vpOutcome = pOutcome ? pOutcome : &kDefaultOutcome; }

bool IsIdle() { return v.uTxStage == TX_IDLE; }

void Send(uint8_t uCmd, uint8_t uLen, const uint8_t* pPayload) {
  if (uCmd == CMD_REREQUEST) {
    vpOutcome->OnFail();
    return;
  }
  v.uSeq = static_cast<uint8_t>(v.uSeq + 1);
  // After 255 the number would wrap to 0, the one the re-request frame carries.
  if (v.uSeq == 0) v.uSeq = 1;
  v.auTx[0] = SYNC1;
  v.auTx[1] = SYNC2;
  v.auTx[2] = uCmd;
  v.auTx[3] = uLen;
  v.auTx[4] = v.uSeq;
  v.auTx[5] = static_cast<uint8_t>(SYNC1 + SYNC2 + uCmd + uLen + v.uSeq);
  if (uLen > 0) memcpy(v.auTx + 6, pPayload, uLen);
  uint16_t uCrc = Crc(v.auTx, static_cast<uint32_t>(uLen) + 6);
  v.auTx[6 + uLen] = static_cast<uint8_t>(uCrc);
  v.auTx[7 + uLen] = static_cast<uint8_t>(uCrc >> 8);
  v.uRerequests = 0;
  v.uMismatches = 0;
  v.uSentMs = osutil::GetTickMs();
  StartWrite(v.auTx, static_cast<uint16_t>(uLen + 8));
}

void DataSM() {
  uint32_t uNow = osutil::GetTickMs();
  uint32_t uPeriod = uNow - v.uLastCallMs;
  v.uLastCallMs = uNow;
  if (uPeriod > LONG_PERIOD_MS) printf("comm::DataSM: unexpectedly long period between calls %ums\r\n", uPeriod);

  bool bOverflow = false;
  uint8_t b;
  while (v.port.Read(&b, 1) == 1) {
    v.auRing[v.uWrite] = b;
    v.uWrite = static_cast<uint16_t>((v.uWrite + 1) % RING_SIZE);
    v.uActive = 1;
    v.uActivityMs = uNow;
    // A full ring has equal positions and would read as empty, so the case is noted here.
    if (v.uWrite == v.uRead) bOverflow = true;
  }
  if (bOverflow) {
    // The oldest byte is lost; the frame in assembly is hunted for again.
    v.uRxStage = RX_HUNT;
    v.uRead = static_cast<uint16_t>((v.uWrite + 1) % RING_SIZE);
  }
  ReceiveStep(uNow);

  // The time since the previous call is added so that a late tick is not taken for silence: after
  // a gap of 400 ms the last activity must be 500 ms old.
  if (uNow - v.uActivityMs >= uPeriod + SILENCE_MS) {
    if (Available() > 0) {
      printf("comm: Message timeout\r");
      v.port.FlushInput();
    }
    v.uActive = 0;
    v.uWrite = v.uRead = 0;
    v.uRxStage = RX_HUNT;
  }

  // Runs after the receive step, so a reply completed in this tick ends the exchange before the
  // deadline is checked.
  SendStep(uNow);
}

}  // namespace comm
