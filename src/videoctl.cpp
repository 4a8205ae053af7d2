/*
 * Holds the wanted player settings and turns them into commands on the video link. The setters
 * store a value in s_video and raise its pending flag; Tick builds the command for the first
 * raised flag in its fixed order and lowers the flag once the send succeeds. The link's hooks
 * switch sending on and off and raise the flags again on a new connection. StopNow goes past the
 * flags and sends directly.
 */
#include "videoctl.h"

#include <cstring>

#include "videolink.h"

namespace videoctl {
namespace {

constexpr uint8_t CMD_STATE = '1';
constexpr uint8_t CMD_WINDOW = ' ';
constexpr uint8_t CMD_PLAY = '0';
constexpr uint8_t CMD_CODE2 = '2';

struct videostate {
  rect m_rWindow;
  uint32_t m_uMode;
  uint32_t m_uState;
  widestr m_sPlaylist;
  uint8_t m_bLoop;
  uint8_t m_bResetPending;
  uint8_t m_bWindowPending;
  uint8_t m_bPlayPending;
  uint8_t m_bStatePending;
  uint8_t m_bCode2Pending;
  uint8_t m_bConnected;
};

videostate s_video;

// A message whose fields point into the data buffer beside it, so the object must stay in place
// until Send returns and must not be copied.
struct command {
  sysman::message msg;
  uint8_t data[sysman::MAX_MESSAGE];
  uint32_t used = 0;

  explicit command(uint8_t code) {
    memset(&msg, 0, sizeof msg);
    msg.m_uCode = code;
    msg.m_uSub = sysman::SUB_REQUEST;
  }
  // Takes the next length bytes of data as a new field. Callers keep the sum of their fields
  // within MAX_MESSAGE.
  uint8_t* Add(uint32_t length) {
    uint8_t* p = data + used;
    msg.m_aField[msg.m_uFieldCount++] = {static_cast<uint16_t>(length), p};
    used += length;
    return p;
  }
  void Byte(uint8_t v) { *Add(1) = v; }
  void Word(int32_t v) {
    uint8_t* p = Add(4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void Text(const widestr& s) {
    uint32_t n = s.GetLength();
    // A path too long for one message is cut; the player will not find it.
    if (n > (sysman::MAX_MESSAGE - 32) / 4) n = (sysman::MAX_MESSAGE - 32) / 4;
    // Four bytes a character, low byte first. The cut above leaves at least 32 bytes for later
    // fields, such as the loop byte.
    uint8_t* p = Add(4 * n);
    for (uint32_t i = 0; i < n; ++i)
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(s.GetText()[i]) >> (8 * b));
  }
  bool Send() { return videolink::Send(msg); }
};

bool SendState(uint8_t wire) {
  command c(CMD_STATE);
  c.Byte(wire);
  return c.Send();
}

}  // namespace

// The wire numbers differ from the constants: hidden is 1 here and 2 on the wire, shown the
// reverse. Other values mean stop.
uint8_t WireState(uint32_t state) {
  switch (state) {
    case STATE_HIDDEN: return 2;
    case STATE_SHOWN: return 1;
  }
  return 0;
}

uint8_t WireMode(uint32_t mode) {
  switch (mode) {
    case 2:
    case 3: return 2;
    case 4:
    case 6: return 3;
    case 5:
    case 7: return 1;
  }
  return 0;
}

void Init() {
  s_video = videostate();
  s_video.m_rWindow = {0, 0, 100, 100};
  s_video.m_bResetPending = 1;
  // The assignment above wiped what OnConnected may have stored, so the link is asked.
  s_video.m_bConnected = videolink::IsConnected() ? 1 : 0;
}

void SetWindow(const rect& window, uint32_t mode) {
  rect& r = s_video.m_rWindow;
  if (r.x == window.x && r.y == window.y && r.w == window.w && r.h == window.h && s_video.m_uMode == mode) return;
  r = window;
  s_video.m_uMode = mode;
  s_video.m_bWindowPending = 1;
}

// Unlike SetWindow and SetState this does not compare: the same playlist given again is sent
// again.
void Play(const widestr& playlist, uint8_t loop) {
  s_video.m_bCode2Pending = 0;
  s_video.m_sPlaylist = playlist;
  s_video.m_bLoop = loop;
  s_video.m_bPlayPending = 1;
}

void SetState(uint32_t state) {
  if (state == s_video.m_uState) return;
  s_video.m_uState = state;
  s_video.m_bStatePending = 1;
}

void RequestCode2() { s_video.m_bCode2Pending = 1; }

void Tick() {
  videostate& v = s_video;
  if (!v.m_bConnected) return;
  // A flag is cleared only after its command went out: a failed one is tried
  // again on the next tick.
  if (v.m_bResetPending) {
    if (SendState(0)) v.m_bResetPending = 0;
  } else if (v.m_bWindowPending) {
    command c(CMD_WINDOW);
    // The wire order is width and height first, then the position.
    c.Word(v.m_rWindow.w);
    c.Word(v.m_rWindow.h);
    c.Word(v.m_rWindow.x);
    c.Word(v.m_rWindow.y);
    c.Byte(WireMode(v.m_uMode));
    if (c.Send()) v.m_bWindowPending = 0;
  } else if (v.m_bPlayPending) {
    command c(CMD_PLAY);
    c.Text(v.m_sPlaylist);
    c.Byte(v.m_bLoop);
    if (c.Send()) v.m_bPlayPending = 0;
  } else if (v.m_bStatePending) {
    if (SendState(WireState(v.m_uState))) v.m_bStatePending = 0;
  } else if (v.m_bCode2Pending) {
    command c(CMD_CODE2);
    if (c.Send()) v.m_bCode2Pending = 0;
  }
}

void StopNow() {
  // Stored without a pending flag, so a later SetState compares against stopped.
  s_video.m_uState = STATE_STOPPED;
  SendState(0);
}

void OnConnected() {
  s_video.m_bConnected = 1;
  s_video.m_bWindowPending = 1;
  s_video.m_bPlayPending = 1;
  s_video.m_bStatePending = 1;
}

void OnDisconnected() { s_video.m_bConnected = 0; }

void OnMessage(const sysman::message& msg) {
  // Once a play command is confirmed the loop flag is dropped, so a resend after reconnecting
  // carries 0 unless Play sets it anew.
  if (msg.m_uCode == CMD_PLAY && msg.m_uSub == sysman::RESULT_OK) s_video.m_bLoop = 0;
}

}  // namespace videoctl
