// The technician's way into the service menu of the running program, for
// end-to-end tests: the USB stick plugged in after the start-up settle opens
// the passcode keypad on the home page, the passcode is typed one key at a
// time (each key once its dot shows, tapped again only when no dot came), and
// Enter opens the menu. Every step waits for what the screen shows, never for
// a fixed time, so the route holds on a loaded machine.
#pragma once

#include <string>

#include "gfx/rectrgn.h"
#include "support/hostrun.h"

namespace testsupport {

struct screenpoint {
  int x, y;
};

// Where the program draws the keypad's keys and dots, found once per process
// by building the keypad here on a screen manager made as the program makes
// it (so these follow the layout code).
struct keypadplaces {
  screenpoint keys[13];  // digits 0-9, ".", Clear, Enter
  screenpoint dots[4];
};
const keypadplaces& KeypadPlaces();
// The service pages' backdrop colour (0xRRGGBB) and a point where the menu
// page shows it (the home page never does).
uint32_t MenuBackdrop();
constexpr screenpoint kMenuFree = {300, 384};
// The centre of the breadcrumb of menu level `level` while a page deeper
// than that is shown (level 0 leads back to the menu page).
screenpoint CrumbPlace(uint32_t level);

// With run started: plugs the stick (in again if it was), types passcode and
// Enter; true once the menu page shows. On false, why says which step failed.
bool OpenServiceMenu(HostRun& run, const std::string& passcode = "0583", std::string* why = nullptr);
// Pulls the stick out, so that plugging it in after a restart is news again.
void PullStick(HostRun& run);
// A tap, then a wait for the screen to change; false when it did not.
bool TapAndWait(HostRun& run, screenpoint p, int timeoutMs = 20000);
// Waits until the pixel at p is (or, with equal false, is not) colour.
bool WaitForPixel(HostRun& run, screenpoint p, uint32_t colour, bool equal = true, int timeoutMs = 20000);

// The share of the pixels inside r that differ between two screens.
double Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const rect& r);
// The text at xpath in the run's settings file as saved, "<missing>" when
// the file does not load or the path finds nothing.
std::string SavedSetting(HostRun& run, const char* xpath);

}  // namespace testsupport
