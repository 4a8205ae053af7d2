// What the program relies on of each target's data model and platform
// layouts: the board is 32-bit ARM (long and pointers of 32 bits), the
// development host x86-64. Run on both, under the emulator for ARM.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/target.h"

namespace {

struct datamodel {
  size_t pointer;
  size_t longint;
  size_t wide;
  size_t inputEvent;    // struct input_event, as the touch device delivers it
  size_t typeOffset;    // of its type, code and value behind the time stamp
  size_t codeOffset;
  size_t valueOffset;
};

#if defined(__arm__)
constexpr datamodel kExpected = {4, 4, 4, 16, 8, 10, 12};
#elif defined(__x86_64__)
constexpr datamodel kExpected = {8, 8, 4, 24, 16, 18, 20};
#endif

TEST(TargetAbi, DataModelAndInputEventLayout) {
#if defined(__arm__) || defined(__x86_64__)
  EXPECT_EQ(sizeof(void*), kExpected.pointer);
  EXPECT_EQ(sizeof(long), kExpected.longint);
  EXPECT_EQ(sizeof(wchar_t), kExpected.wide);
  // 64-bit file offsets and inode numbers on both (the cross build asks for
  // them), so directory walks, stat and large containers work alike.
  EXPECT_EQ(sizeof(off_t), 8u);
  EXPECT_EQ(sizeof(ino_t), 8u);
  EXPECT_EQ(sizeof(input_event), kExpected.inputEvent);
  EXPECT_EQ(offsetof(input_event, type), kExpected.typeOffset);
  EXPECT_EQ(offsetof(input_event, code), kExpected.codeOffset);
  EXPECT_EQ(offsetof(input_event, value), kExpected.valueOffset);
#else
  GTEST_SKIP() << "neither the board nor the development host";
#endif
}

#if defined(__arm__)
TEST(TargetAbi, BoardBuildIsHardFloatArm) {
  // arm-linux-gnueabihf: the VFP calling convention, little-endian.
#ifndef __ARM_PCS_VFP
  ADD_FAILURE() << "not built for the hard-float ABI";
#endif
  EXPECT_EQ(__BYTE_ORDER__, __ORDER_LITTLE_ENDIAN__);
}
#endif

// A program of this build started from a test runs, under the emulator too.
TEST(TargetAbi, ProgramsOfThisBuildStartFromTests) {
  testsupport::targetrun run =
      testsupport::RunTarget(std::string(UI_BINARY_DIR) + "/test_target", {"--gtest_list_tests"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("DataModelAndInputEventLayout"), std::string::npos) << run.output;
}

}  // namespace
