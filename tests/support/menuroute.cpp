/*
 * Finds where the service menu's controls stand by building them in the test process, then uses
 * those points to lead the running program from its home page into the menu. The keypad is
 * measured once and kept, a crumb on each call. OpenServiceMenu plugs in a stick, waits for the
 * keypad to appear and settle, types the passcode one confirmed dot at a time and takes the menu's
 * backdrop colour as the sign of success. Everything it knows of the program's state comes from
 * pixels on the screen.
 */
#include "support/menuroute.h"

#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/xpathdoc.h"
#include "controls/security.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "texttable.h"
#include "winman/control.h"

namespace testsupport {

namespace {

struct probed {
  keypadplaces places;
  uint32_t backdrop;
};

// Halves are rounded down: {10, 20, 5, 8} has its centre at 12, 24.
screenpoint Centre(const rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

probed Probe() {
  probed out{};
  vTextTable.SetBuiltin(vTextLanguages);
  myscrnman::CreateAll();
  myscrnman* sm = myscrnman::Get(0);
  // Only the colour bits are kept, as At does, so that the two can be compared.
  out.backdrop = sm->GetBackdrop().GetColor() & 0xFFFFFF;
  controlstack root(nullptr, controlstack::FLAT, rect{0, 0, HostRun::kScreenW, HostRun::kScreenH});
  {
    // The inner scope destroys the keypad before DestroyAll removes the manager it was built with.
    std::unique_ptr<security> keypad(new security(sm, &root));
    keypad->Start(security::NORM);
    rect r;
    for (uint32_t i = 0; i < security::KEY_COUNT; ++i) {
      keypad->GetKey(i)->GetScreenRect(&r);
      out.places.keys[i] = Centre(r);
    }
    for (uint32_t k = 0; k < security::CODE_LENGTH; ++k) {
      keypad->GetBox(k)->GetScreenRect(&r);  // the dot shows centred in its box
      out.places.dots[k] = Centre(r);
    }
  }
  myscrnman::DestroyAll();
  return out;
}

const probed& Probed() {
  static const probed p = Probe();
  return p;
}

// p must lie on the screen and px must hold a whole picture, as the index is not checked.
uint32_t At(const std::vector<uint32_t>& px, screenpoint p) {
  return px[size_t(p.y) * HostRun::kScreenW + size_t(p.x)] & 0xFFFFFF;
}

}  // namespace

const keypadplaces& KeypadPlaces() { return Probed().places; }

// Levels count from 0: for level 2 the loop goes to a page three times, so that the trail reaches
// the button asked for.
screenpoint CrumbPlace(uint32_t level) {
  vTextTable.SetBuiltin(vTextLanguages);
  myscrnman::CreateAll();
  myscrnman* sm = myscrnman::Get(0);
  controlstack root(nullptr, controlstack::FLAT, rect{0, 0, HostRun::kScreenW, HostRun::kScreenH});
  menutemplate::Create(vMenuTemplate, sm);
  sm->SetParent(&root);
  sm->ShowPanels(1);
  vMenuTemplate.SetTitle(12);
  // No pages here: only the trail moves.
  for (uint32_t k = 0; k <= level; ++k) vMenuTemplate.GoToPage(pages::PAGE_SYSTEM);
  rect r;
  vMenuTemplate.GetBottom()->GetButton(level)->GetScreenRect(&r);
  // The button has been measured, so the set-up is undone: the manager leaves the local root
  // before that goes out of scope, and the template leaves the manager before DestroyAll.
  sm->SetParent(nullptr);
  menutemplate::Create(vMenuTemplate, nullptr);
  myscrnman::DestroyAll();
  return Centre(r);
}
uint32_t MenuBackdrop() { return Probed().backdrop; }

bool TapAndWait(HostRun& run, screenpoint p, int timeoutMs) {
  // Taken before the tap; a quick answer would otherwise already be in the reference and no change
  // would be seen. The comparison is exact, so a change anywhere on the screen ends the wait.
  std::vector<uint32_t> before;
  if (!run.Screen(&before) || !run.Tap(p.x, p.y)) return false;
  return run.WaitForScreen([&](const std::vector<uint32_t>& px) { return px != before; }, timeoutMs);
}

// With equal false it waits for the colour to leave the point.
bool WaitForPixel(HostRun& run, screenpoint p, uint32_t colour, bool equal, int timeoutMs) {
  return run.WaitForScreen([&](const std::vector<uint32_t>& px) { return (At(px, p) == colour) == equal; },
                           timeoutMs);
}

void PullStick(HostRun& run) { unlink(run.Path("/dev/sda1").c_str()); }

bool OpenServiceMenu(HostRun& run, const std::string& passcode, std::string* why) {
  // Gives failed a string to refer to when the caller passes no why, so the messages below need no
  // null test.
  std::string dummy;
  std::string& failed = why ? *why : dummy;
  const keypadplaces& at = KeypadPlaces();
  // The program ignores a stick reported in its first 3 s.
  std::this_thread::sleep_until(run.StartedAt() + std::chrono::milliseconds(3300));
  // Must be taken before the stick goes in, since keypadUp compares each later picture with it.
  std::vector<uint32_t> home;
  if (!run.Screen(&home)) {
    failed = "no screen";
    return false;
  }
  // The keypad is up when its Enter and 0 keys both cover the home page.
  const screenpoint enter = at.keys[security::KEY_ENTER], zero = at.keys[0];
  auto keypadUp = [&](const std::vector<uint32_t>& px) {
    return At(px, enter) != At(home, enter) && At(px, zero) != At(home, zero);
  };
  run.Box().MakeDir("/dev/sda1.stick");
  bool up = false;
  for (int plug = 0; plug < 3 && !up; ++plug) {
    if (plug) {
      // Out and in again: a report the program may have missed is news again.
      PullStick(run);
      // A condition that never holds makes this a pause of 1.5 s with the stick out.
      WaitUntil([] { return false; }, 1500);
    }
    run.Box().WriteFile("/dev/sda1", "");
    up = run.WaitForScreen(keypadUp, 15000);
  }
  if (!up) {
    failed = "the stick did not open the keypad";
    return false;
  }
  // The boxes still; what changes at a dot from here on is the dot.
  std::vector<uint32_t> last;
  int still = 0;
  // Counts pictures in a row whose dot points match the one before. The first has nothing to
  // match, so still runs 0, 1, 2, 3 over at least four pictures, with three pauses of 150 ms
  // between them. The result is not tested: after 10 s the typing starts anyway, and its repeated
  // taps cover a keypad that is still moving.
  run.WaitForScreen(
      [&](const std::vector<uint32_t>& px) {
        bool same = !last.empty();
        for (const screenpoint& d : at.dots) same = same && At(px, d) == At(last, d);
        last = px;
        still = same ? still + 1 : 0;
        if (still < 3) WaitUntil([] { return false; }, 150);
        return still >= 3;
      },
      10000);
  for (size_t k = 0; k < passcode.size() && k < security::CODE_LENGTH; ++k) {
    char c = passcode[k];
    // '7' gives key 7. A character below '0' gives a negative difference that wraps to a huge
    // unsigned number, so the single test below refuses it too.
    uint32_t key = c == '.' ? security::KEY_POINT : uint32_t(c - '0');
    if (key >= security::KEY_COUNT) {
      failed = "not a passcode key";
      return false;
    }
    const screenpoint dot = at.dots[k];
    std::vector<uint32_t> before;
    if (!run.Screen(&before)) return false;
    // Read once for each position, before its first tap, so a dot that appears late from one try
    // is still noticed in the next.
    const uint32_t empty = At(before, dot);
    // A key the keypad did not take yet (still coming in) is tapped again;
    // one it took shows its dot.
    bool shown = false;
    for (int tries = 0; tries < 5 && !shown; ++tries) {
      if (!run.Tap(at.keys[key].x, at.keys[key].y)) {
        failed = "tools/touch failed";
        return false;
      }
      shown = run.WaitForScreen([&](const std::vector<uint32_t>& px) { return At(px, dot) != empty; }, 4000);
    }
    if (!shown) {
      failed = "no dot for key " + std::to_string(k + 1) + " at " + std::to_string(dot.x) + "," + std::to_string(dot.y);
      run.ScreenPng("menu_route_failed.png");  // a look at what the route saw
      return false;
    }
  }
  if (!run.Tap(enter.x, enter.y)) {
    failed = "tools/touch failed";
    return false;
  }
  // The Enter tap itself proves nothing; the passcode counts as accepted when this point takes the
  // backdrop colour that Probe measured.
  if (!WaitForPixel(run, kMenuFree, MenuBackdrop(), true, 20000)) {
    failed = "the passcode did not open the menu";
    return false;
  }
  return true;
}

// Gives a share from 0 to 1: 20 differing pixels in a rectangle of 200 make 0.1. Channel
// differences of up to 3 count as equal. Pixels beyond the end of either buffer add to the total
// but not to the differing ones, and an empty rectangle gives 0 instead of dividing by zero.
double Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const rect& r) {
  size_t n = 0, all = 0;
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    for (int32_t x = r.x; x < r.x + r.w; ++x, ++all) {
      const size_t i = size_t(y) * HostRun::kScreenW + size_t(x);
      if (i < a.size() && i < b.size() && ColourDistance(a[i], b[i]) > 3) ++n;
    }
  return all ? double(n) / double(all) : 0.0;
}

// The same "<missing>" stands for a settings file that did not load and for a path not found in
// it. A value that is present but empty gives an empty string, so a test can tell the two apart.
std::string SavedSetting(HostRun& run, const char* xpath) {
  std::unique_ptr<xpathdoc> d(xpathdoc::Load(run.Path("/var/zerbix/settings.xml").c_str()));
  widestr out;
  if (!d || !d->GetString(xpath, out)) return "<missing>";
  std::string s;
  for (const wchar_t* p = out.GetText(); p && *p; ++p) s += static_cast<char>(*p);
  return s;
}

}  // namespace testsupport
