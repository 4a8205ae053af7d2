/*
 * Checks that Resolve puts absolute paths under the sandbox root while a sandbox exists, leaves
 * relative and already resolved paths alone, and returns absolute paths unchanged when UI_ROOT is
 * unset or empty.
 */
#include "base/uiroot.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"

namespace {

TEST(UiRoot, AbsolutePathsGoUnderTheRoot) {
  {
    testsupport::SandboxRoot box;
    EXPECT_EQ(uiroot::Resolve("/var/system.xml"), box.Root() + "/var/system.xml");
    EXPECT_EQ(uiroot::Resolve("relative/x"), "relative/x");
    EXPECT_EQ(uiroot::Resolve(uiroot::Resolve("/dev/fb0")), box.Root() + "/dev/fb0");
    box.WriteFile("/etc/zerbix/a.txt", "hi");
    EXPECT_EQ(box.ReadFile("/etc/zerbix/a.txt"), "hi");
  }
  unsetenv("UI_ROOT");
  EXPECT_EQ(uiroot::Resolve("/var/system.xml"), "/var/system.xml");
  setenv("UI_ROOT", "", 1);
  EXPECT_EQ(uiroot::Resolve("/dev/fb0"), "/dev/fb0");
  unsetenv("UI_ROOT");
}

}  // namespace
