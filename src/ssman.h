// The screen-saver manager: the playlists of the media folder (FOLDER_SLIDES)
// with their dayparts and slides folders, the choice of the playlist for the
// time of day, and the video window and player state the pages ask for.
//
// List files: "list.txt" (the default playlist, no record) and every further
// "list*.txt" of the folder (prefix case-sensitive, extension not) become one
// record each, sorted by name. Directive lines begin with ':' and are
// ":daypart <start> <end>", ":slides <folder>" and ":inactive"; all other
// lines are for the video player. A file without a daypart plays from
// 00:00:00 to 00:01:00 only.
//
// Main thread only. Nothing here blocks: list files are opened non-blocking
// and only regular files are read. An index of a playlist call must be below
// GetPlaylistCount (assertion otherwise).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/widestr.h"
#include "gfx/rectrgn.h"

namespace ssman {

// Daypart and flag of one list file: seconds after midnight.
struct playtimes {
  uint8_t m_bActive;
  uint32_t m_uStart;
  uint32_t m_uEnd;
};

// Start-up, after the pages exist: windows (0, 0, 100, 100) mode 0, reload
// pending, the "time" feature not yet known (no schedule).
void Init();
// Shut-down: stops the player and frees the records.
void Close();
// Every main-loop tick: learns the "time" feature once the system manager
// is present and chooses again when now leaves the current slot.
void Poll();

// Reads one list file of the media folder. False, outputs untouched, when it
// cannot be opened (a refused name, missing, not a regular file: the last
// two with an "E: " line when it exists but is not a regular file).
bool ParsePlaylist(const widestr& name, playtimes* times, widestr* slides);
// The line rules of ParsePlaylist over an open stream (defaults set first).
void ParsePlaylistStream(FILE* file, playtimes* times, widestr* slides);
// Rescans the media folder, then ApplySettings.
void LoadPlaylists();
// Merges the settings' dayparts with the records (with a custom schedule the
// file values of new playlists are stored and entries of vanished ones
// removed), then Schedule. While a reload is pending it rescans first.
void ApplySettings();

void SetScheduleCustom(bool on);
bool IsScheduleCustom();
uint32_t GetPlaylistCount();
const wchar_t* GetDefaultPlaylistName();
widestr GetPlaylistName(uint32_t uIdx);
bool IsPlaylistActive(uint32_t uIdx);
uint32_t GetPlaylistStart(uint32_t uIdx);
uint32_t GetPlaylistEnd(uint32_t uIdx);
// False, nothing changed, unless the schedule is custom; true without effect
// when the value is the same; else stored in the settings and scheduled.
bool SetPlaylistActive(uint32_t uIdx, bool active);
bool SetPlaylistStart(uint32_t uIdx, uint32_t seconds);
bool SetPlaylistEnd(uint32_t uIdx, uint32_t seconds);
// Drops the playlist's settings entry and merges again.
void ResetPlaylist(uint32_t uIdx);

// Chooses the playlist for now (the last active record in name order whose
// daypart holds now, else the default), remembers the slot the choice holds
// for and, unless a preview runs, applies it.
void Schedule();
// Index -1 (or any index past the records) is the default playlist. Sends
// the playlist to the player and the slides folder to the slide show, each
// only when it differs from the last one sent.
void ApplyPlaylist(int32_t index, uint8_t loop);
// The playlist index of the last choice (-1: default) and the local times
// between which it holds.
int32_t GetCurrentIndex();
void GetSlot(time_t* start, time_t* end);

// The normal video window (the saver plays in it): nothing when rectangle
// and mode are unchanged, else stored and, unless a preview runs, sent to the
// player. Starts as (0, 0, 100, 100) with mode 0, the player's own start-up
// window.
void SetWindow(const rect& window, uint32_t mode);
// The preview window: stored; sent only while a preview runs.
void SetPreviewWindow(const rect& window, uint32_t mode);
// Plays playlist index in the preview window until EndPreview.
void StartPreview(int32_t index);
// Back to the normal window and the scheduled playlist; nothing without a
// preview.
void EndPreview();
// Player state 2: the saver video plays (the home page goes idle).
void ShowVideo();
// Player state 1: hidden (the home page wakes).
void HideVideo();
// Player state 0: stopped (service menu, locked and sleep pages).
void StopVideo();
// The player's one-shot command "2".
void RequestPlayerCode2();

}  // namespace ssman
