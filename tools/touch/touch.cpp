// Touches the screen of a running program: writes input events into the touch
// device that the system configuration names (under UI_ROOT), at panel
// coordinates turned into raw ones through that configuration's calibration.
//
//   touch [--system FILE] [--upright] press X Y | move X Y | release | tap X Y
//         | drag X1 Y1 X2 Y2 [STEPS]
//
// FILE defaults to /var/system.xml (under UI_ROOT). With --upright, points
// are those of the page as it stands on the tower (fbshot --upright), and
// are turned onto the panel as the program turns its pages.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/uiroot.h"
#include "base/xpathdoc.h"
#include "touchfeed.h"
#include "upright.h"

namespace {

using touchfeed::feed;

// Long enough for the program to see each report on its own frame.
void Pause() { usleep(50 * 1000); }

int Usage() {
  fprintf(stderr,
          "usage: touch [--system FILE] [--upright] press X Y | move X Y | release | tap X Y | drag X1 Y1 X2 Y2 "
          "[STEPS]\n");
  return 2;
}

bool ArgInt(const char* text, int32_t& out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!*text || *end) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* system = "/var/system.xml";
  bool turned = false;
  int i = 1;
  for (;;) {
    if (i + 1 < argc && strcmp(argv[i], "--system") == 0) {
      system = argv[i + 1];
      i += 2;
    } else if (i < argc && strcmp(argv[i], "--upright") == 0) {
      turned = true;
      ++i;
    } else {
      break;
    }
  }
  if (i >= argc) return Usage();
  std::string cmd = argv[i++];
  std::vector<int32_t> nums;
  for (; i < argc; ++i) {
    int32_t v;
    if (!ArgInt(argv[i], v)) return Usage();
    nums.push_back(v);
  }
  std::unique_ptr<xpathdoc> doc(xpathdoc::Load(system));
  if (!doc) {
    fprintf(stderr, "touch: cannot read %s\n", uiroot::Resolve(system).c_str());
    return 1;
  }
  feed f;
  std::string error;
  if (!f.Configure(doc.get(), &error) || !f.Open(&error)) {
    fprintf(stderr, "touch: %s\n", error.c_str());
    return 1;
  }
  const upright::turn page = upright::Program();
  // A point of the command as the panel's.
  auto at = [&](int32_t x, int32_t y) { return turned ? page.ToPanel(x, y) : orient::point{x, y}; };
  auto press = [&](size_t n, feed::press state) {
    const orient::point p = at(nums[n], nums[n + 1]);
    return f.At(p.x, p.y, state, &error);
  };
  bool ok;
  if ((cmd == "press" || cmd == "move") && nums.size() == 2) {
    ok = press(0, cmd == "press" ? feed::press::DOWN : feed::press::KEEP);
  } else if (cmd == "release" && nums.empty()) {
    ok = f.Release(&error);
  } else if (cmd == "tap" && nums.size() == 2) {
    ok = press(0, feed::press::DOWN);
    Pause();
    ok = ok && f.Release(&error);
    // The program samples the touch state once a frame: a press written right
    // after this release could fall into the same frame and merge with it.
    Pause();
  } else if (cmd == "drag" && (nums.size() == 4 || nums.size() == 5)) {
    int32_t steps = nums.size() == 5 && nums[4] > 0 ? nums[4] : 10;
    ok = press(0, feed::press::DOWN);
    for (int32_t s = 1; ok && s <= steps; ++s) {
      Pause();
      const orient::point p =
          at(nums[0] + (nums[2] - nums[0]) * s / steps, nums[1] + (nums[3] - nums[1]) * s / steps);
      ok = f.At(p.x, p.y, feed::press::KEEP, &error);
    }
    Pause();
    ok = ok && f.Release(&error);
  } else {
    return Usage();
  }
  if (!ok) fprintf(stderr, "touch: %s\n", error.c_str());
  return ok ? 0 : 1;
}
