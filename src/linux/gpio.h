// The board's sysfs GPIO lines: the LCD enable output (line 0), ten sold-out
// sensor inputs (SO1..SO10, lines 1..10) and six button inputs (Button1..6).
//
// Init exports the configured lines, opens their direction and value files
// and starts a worker that samples every value file each 50 ms into one
// input mask, so reads cost the main loop no system call (levels are at most
// 50 ms old). Outputs are written directly by the main thread. Shutdown stops
// the worker, closes the files and unexports the lines.
//
// A line missing from the system configuration is logged once by Init; it is
// never exported, writes to it do nothing, it reads 0, and as a button it
// reads released.
//
// Indexes: 0..10 for the first group, 0..5 for the buttons. A negative index
// is an internal error; one above the group's last line is ignored.
#pragma once

#include <cstdint>

namespace gpio {

constexpr int32_t LINE_LCDEN = 0;
constexpr int32_t LINE_SO1 = 1;
constexpr int32_t FIRST_COUNT = 11;
constexpr int32_t BUTTON_COUNT = 6;

// True when the worker started.
bool Init();
void Shutdown();

// Writes "1" or "0" (with its NUL) to the line's value file.
void SetValue(int32_t iIdx, bool on);
void SetButtonValue(int32_t iIdx, bool on);
// Writes "out" or "in" (with its NUL) to the line's direction file.
void SetDirection(int32_t iIdx, bool out);
void SetButtonDirection(int32_t iIdx, bool out);
// The line's last sampled level.
bool GetValue(int32_t iIdx);
bool GetButtonValue(int32_t iIdx);
// Sets the six button lines to inputs.
void SetButtonsInput();
// Bit n set while the button named by entry n of {0, 3, 5, 2, 4, 1} is held
// (its line reads low).
uint32_t GetButtons();

// One sampling pass of the worker (also usable without it).
void Sample();

}  // namespace gpio
