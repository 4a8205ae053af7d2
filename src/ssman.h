// The screen-saver manager (playlists, dayparts, slides, video window).
// Minimal interface until the consumer screens are built.
#pragma once

namespace ssman {
void Init();
// Merges the settings' daypart list into the playlists.
void ApplySettings();
void Poll();
void Close();
}  // namespace ssman
