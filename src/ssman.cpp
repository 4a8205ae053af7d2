// Screen-saver manager: the video window and the player state the pages ask
// for. The player link itself queues and resends (videoctl).
#include "ssman.h"

#include "videoctl.h"

namespace ssman {
namespace {

struct window {
  rect area;
  uint32_t mode;
};

window vNormal = {{0, 0, 100, 100}, 0};

}  // namespace

void SetWindow(const rect& area, uint32_t mode) {
  if (area == vNormal.area && mode == vNormal.mode) return;
  vNormal.area = area;
  vNormal.mode = mode;
  videoctl::SetWindow(area, mode);
}

void ShowVideo() { videoctl::SetState(videoctl::STATE_SHOWN); }
void HideVideo() { videoctl::SetState(videoctl::STATE_HIDDEN); }
void StopVideo() { videoctl::SetState(videoctl::STATE_STOPPED); }

}  // namespace ssman
