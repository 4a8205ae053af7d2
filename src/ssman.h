// The screen-saver manager (playlists, dayparts, slides, video window).
// The video calls of the pages are here; the schedule is not built yet.
#pragma once

#include <cstdint>

#include "gfx/rectrgn.h"

namespace ssman {
void Init();
// Merges the settings' daypart list into the playlists.
void ApplySettings();
void Poll();
void Close();

// The normal video window (the saver plays in it): nothing when rectangle
// and mode are unchanged, else stored and sent to the player. Starts as
// (0, 0, 100, 100) with mode 0, the player's own start-up window.
void SetWindow(const rect& window, uint32_t mode);
// Player state 2: the saver video plays (the home page goes idle).
void ShowVideo();
// Player state 1: hidden (the home page wakes).
void HideVideo();
// Player state 0: stopped (service menu, locked and sleep pages).
void StopVideo();
}  // namespace ssman
