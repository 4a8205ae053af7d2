/*
 * Creates a new empty full-screen stack per call, bare or inside a page.
 */
#include "pages/standinpg.h"

#include "pages/page.h"

namespace standinpg {

controlstack* NewStack() { return new controlstack(nullptr, controlstack::HIERARCHICAL, rect{0, 0, 1024, 768}); }

page* NewPage() { return new pagedefault(NewStack()); }

}  // namespace standinpg
