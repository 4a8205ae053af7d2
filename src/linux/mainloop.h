// The single-threaded main loop: one pass per millisecond, cut short when
// controller bytes arrive on the serial line, until SIGINT or SIGTERM sets the
// quit flag. Also the watchdog keep-alive: "k" at most every 100 ms while
// nobody above the lock level is logged in, "V" once at every change to a
// logged-in service level and once at exit.
#pragma once

#include <cstdint>

class linuxgfx;

namespace mainloop {

// Runs passes (app::Tick, then the watchdog) until the quit flag is set; 0.
uint32_t Run();
// The handler of SIGINT and SIGTERM: sets the quit flag and nothing else.
void OnQuitSignal(int signal);
bool IsQuitRequested();

// The watchdog descriptor of the command line: a whole non-negative decimal
// number, else -1 (none) after an "E: " line.
int32_t ParseWatchdog(const char* text);
// Stores the descriptor (-1 for none) and clears the keep-alive flag.
void SetWatchdog(int32_t descriptor);
// The keep-alive rule for the current security level, once per pass.
void FeedWatchdog();
// The same rule for a given level (0 locked out, 1 lock, 2..8 service levels).
void FeedWatchdogLevel(uint32_t level);
// Writes "V" when a descriptor is set.
void CloseWatchdog();

// Screen 0 while it is open, else null (index 1 is always null here).
linuxgfx* GetScreen(uint32_t index);

}  // namespace mainloop
