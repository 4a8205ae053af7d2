/*
 * Checks a bit set whose count of 32-bit words doubles as higher bits are set and stays the same
 * when it is cleared. Sets start zeroed through {}, and those that gain storage are ended with
 * Free.
 */
#include "bitfield.h"

#include <gtest/gtest.h>

namespace {

TEST(Bitfield, EmptySet) {
  bitfield b{};
  uint32_t out = 7;
  EXPECT_FALSE(b.FindLast(&out));
  EXPECT_FALSE(b.FindFirst(&out));
  EXPECT_EQ(b.Count(), 0u);
  b.Clear();
  EXPECT_EQ(b.m_uWordCount, 0u);
  // A bit beyond the storage reads as clear.
  EXPECT_FALSE(b.TestBit(5000));
}

TEST(Bitfield, GrowthSequence) {
  // Bit 1000 lies in word 31, so 8 words double to 16 and then to 32. An empty set starts at 2.
  const struct {
    uint32_t startWords;
    uint32_t bit;
    uint32_t words;
  } cases[] = {
      {0, 0, 2}, {0, 40, 2}, {0, 100, 4}, {0, 127, 4}, {4, 128, 8}, {4, 200, 8}, {2, 63, 2}, {2, 64, 4}, {8, 1000, 32},
  };
  for (const auto& c : cases) {
    bitfield b{};
    // The argument is the index of a word that must fit: Grow(3) gives 4 words.
    if (c.startWords) b.Grow(c.startWords - 1);
    if (c.startWords) {
      ASSERT_EQ(b.m_uWordCount, c.startWords);
    }
    b.SetBit(c.bit);
    EXPECT_EQ(b.m_uWordCount, c.words) << "bit " << c.bit << " from " << c.startWords;
    b.Free();
  }
}

TEST(Bitfield, SetSearchAndClearKeepValues) {
  bitfield b{};
  b.SetBit(0);
  b.SetBit(31);
  b.SetBit(32);
  EXPECT_EQ(b.m_uWordCount, 2u);
  uint32_t out;
  ASSERT_TRUE(b.FindLast(&out));
  EXPECT_EQ(out, 32u);
  ASSERT_TRUE(b.FindFirst(&out));
  EXPECT_EQ(out, 0u);

  for (uint32_t i = 0; i < 128; i += 3) b.SetBit(i);
  b.SetBit(127);
  b.SetBit(128);
  EXPECT_EQ(b.m_uWordCount, 8u);
  for (uint32_t i = 0; i < 128; i += 3) EXPECT_TRUE(b.TestBit(i)) << i;
  EXPECT_TRUE(b.TestBit(31) && b.TestBit(32) && b.TestBit(127));
  EXPECT_FALSE(b.TestBit(1));
  b.ClearBit(128);
  ASSERT_TRUE(b.FindLast(&out));
  EXPECT_EQ(out, 127u);
  EXPECT_EQ(b.Count(), 43u + 3u);  // 43 multiples of 3 below 128, plus 31, 32, 127

  b.Clear();
  EXPECT_EQ(b.m_uWordCount, 8u);
  EXPECT_EQ(b.Count(), 0u);
  EXPECT_FALSE(b.FindLast(&out));
  b.Free();
}

}  // namespace
