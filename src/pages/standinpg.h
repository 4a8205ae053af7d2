// Stand-ins for the pages that are not built yet: an empty control stack over
// the whole screen, so showing one leaves the display as it was and a touch
// reaches no control. The registry makes every stand-in here and nowhere else;
// each real page replaces its slot's call.
#pragma once

class controlstack;
class page;

namespace standinpg {
// An empty stack of 1024 x 768 (the adapters' content).
controlstack* NewStack();
// A pagedefault holding a NewStack.
page* NewPage();
}  // namespace standinpg
