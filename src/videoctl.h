// The wanted settings of the video-player service (video window, playlist,
// player state) and the commands that bring the player there. Setters only
// store and mark what changed; Tick sends at most one pending command per
// tick in a fixed priority order (reset, window, play, state, "2"), so pages
// may change settings at any time without waiting. A command whose send
// fails stays pending and is tried again on the next tick. Every
// (re)connection marks window, play and state pending again.
// Main thread only; never blocks.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "gfx/rectrgn.h"
#include "sysman/message.h"

namespace videoctl {

// Player states.
constexpr uint32_t STATE_STOPPED = 0;
constexpr uint32_t STATE_HIDDEN = 1;
constexpr uint32_t STATE_SHOWN = 2;

// Start-up, after the video link: window (0, 0, 100, 100) mode 0, stopped,
// no playlist, the reset command pending.
void Init();
void SetWindow(const rect& window, uint32_t mode);
// Cancels a pending "2" command.
void Play(const widestr& playlist, uint8_t loop);
void SetState(uint32_t state);
void RequestCode2();
// Every tick, after the link poll.
void Tick();
// Shut-down: tells the player to stop at once, queueing nothing.
void StopNow();

// Link hooks.
void OnConnected();
void OnDisconnected();
void OnMessage(const sysman::message& msg);

// Wire forms of the player state and the display mode.
uint8_t WireState(uint32_t state);
uint8_t WireMode(uint32_t mode);

}  // namespace videoctl
