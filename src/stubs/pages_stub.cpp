// Stand-in of the page registry until the pages exist: records messages.
#include "stubs/pages_stub.h"

#include "pages.h"

namespace {
std::vector<pagesstub::sentmessage>& Sent() {
  static std::vector<pagesstub::sentmessage> sent;
  return sent;
}
}  // namespace

namespace pagesstub {
const std::vector<sentmessage>& GetSent() { return Sent(); }
void ClearSent() { Sent().clear(); }
}  // namespace pagesstub

namespace pages {
void SendMessage(uint32_t page, int32_t code, uint32_t a, uint32_t b) { Sent().push_back({page, code, a, b}); }
void CreateAll() {}
// The home page is shown and started.
void Start() {
  Sent().push_back({28, MSG_SHOW, 0, 0});
  Sent().push_back({28, MSG_START, 0, 0});
}
void DestroyAll() {}
void ShowPage(uint32_t page) { Sent().push_back({page, MSG_SHOW, 0, 0}); }
// The main page receives MSG_MAIN; recorded like any message to the home slot.
void SetMainPage(uint32_t) { Sent().push_back({28, MSG_MAIN, 0, 0}); }
}  // namespace pages
