// The dotted address edit field: the text and the address after every key,
// the parser, and Enter's two done notices.
#include "controls/dotdedit.h"

#include <gtest/gtest.h>

#include <string>

#include "msgcodes.h"
#include "support/editfixture.h"
#include "support/rectstr.h"

namespace {

using testsupport::keyseq;
using testsupport::TextOf;

// The four bytes from the lowest up.
std::string Dotted(uint32_t a) {
  // The shifts bind tighter than the masks, so each term shifts first; the last one needs no mask
  // because only eight bits are left. 0x1901A8C0 comes out as 192.168.1.25.
  return std::to_string(a & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a >> 16 & 0xFF) +
         "." + std::to_string(a >> 24);
}

// The inverse of Dotted: the first octet goes into the lowest byte, so Bytes(10, 0, 0, 1) is
// 0x0100000A. Nothing is masked here; an argument above 255 would spill into the next octet, which
// is why the row for 300 masks it first.
uint32_t Bytes(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) { return b0 | b1 << 8 | b2 << 16 | b3 << 24; }

class DotdEditTest : public testsupport::EditFixture {};

TEST_F(DotdEditTest, KeySequences) {
  // Each step holds a key, the text expected after it and the held address expected after it, in
  // the form Dotted gives.
  struct row {
    uint32_t address;
    keyseq seq;
  };
  const row rows[] = {
      {0,
       {"an address typed octet by octet",
        {{"", "0.0.0.0", "0.0.0.0"},
         {"Clear", "", "0.0.0.0"},
         {"1", "1", "0.0.0.0"},
         {"9", "19", "0.0.0.0"},
         {"2", "192", "0.0.0.0"},
         {".", "192.", "0.0.0.0"},
         {"1", "192.1", "0.0.0.0"},
         {"6", "192.16", "0.0.0.0"},
         {"8", "192.168", "0.0.0.0"},
         {".", "192.168.", "0.0.0.0"},
         {"1", "192.168.1", "0.0.0.0"},
         {".", "192.168.1.", "0.0.0.0"},
         {"2", "192.168.1.2", "0.0.0.0"},
         {"5", "192.168.1.25", "0.0.0.0"},
         {"Enter", "192.168.1.25", "192.168.1.25"}}}},
      {0,
       {"an octet never exceeds 255",
        {{"Clear", "", "0.0.0.0"},
         {"3", "3", "0.0.0.0"},
         {"0", "30", "0.0.0.0"},
         {"0", "30", "0.0.0.0"},
         {"2", "30", "0.0.0.0"},
         {".", "30.", "0.0.0.0"},
         {"2", "30.2", "0.0.0.0"},
         {"5", "30.25", "0.0.0.0"},
         {"5", "30.255", "0.0.0.0"}}}},
      {0,
       {"a fourth digit closes the octet and is dropped",
        {{"Clear", "", "0.0.0.0"},
         {"1", "1", "0.0.0.0"},
         {"2", "12", "0.0.0.0"},
         {"3", "123", "0.0.0.0"},
         {"4", "123.", "0.0.0.0"},
         {"5", "123.5", "0.0.0.0"}}}},
      {0,
       {"an empty octet becomes 0",
        {{"Clear", "", "0.0.0.0"}, {".", "0.", "0.0.0.0"}, {".", "0.0.", "0.0.0.0"}, {"7", "0.0.7", "0.0.0.0"}}}},
      {0,
       {"a fourth separator and Backspace change nothing",
        {{"Clear", "", "0.0.0.0"},
         {"1", "1", "0.0.0.0"},
         {".", "1.", "0.0.0.0"},
         {"2", "1.2", "0.0.0.0"},
         {".", "1.2.", "0.0.0.0"},
         {"3", "1.2.3", "0.0.0.0"},
         {".", "1.2.3.", "0.0.0.0"},
         {"4", "1.2.3.4", "0.0.0.0"},
         {".", "1.2.3.4", "0.0.0.0"},
         {"Back", "1.2.3.4", "0.0.0.0"},
         {"4", "1.2.3.44", "0.0.0.0"},
         {"4", "1.2.3.44", "0.0.0.0"},
         {"Enter", "1.2.3.44", "1.2.3.44"}}}},
      {0,
       {"the last octet takes no fourth digit",
        {{"Clear", "", "0.0.0.0"},
         {".", "0.", "0.0.0.0"},
         {".", "0.0.", "0.0.0.0"},
         {".", "0.0.0.", "0.0.0.0"},
         {"1", "0.0.0.1", "0.0.0.0"},
         {"2", "0.0.0.12", "0.0.0.0"},
         {"3", "0.0.0.123", "0.0.0.0"},
         {"4", "0.0.0.123", "0.0.0.0"},
         {"Enter", "0.0.0.123", "0.0.0.123"}}}},
      // Keys typed onto a shown address continue its text, and a text with
      // four dots reads as address 0.
      {Bytes(10, 0, 0, 1),
       {"kept: 10.0.0.11. gives 0.0.0.0",
        {{"", "10.0.0.1", "10.0.0.1"},
         {"1", "10.0.0.11", "10.0.0.1"},
         {".", "10.0.0.11.", "10.0.0.1"},
         {"Enter", "0.0.0.0", "0.0.0.0"}}}},
  };
  for (const row& r : rows) {
    // A fresh field for each row, because the typing state belongs to the field and would carry
    // over into the next sequence.
    dotdedit e(&m_man, FLAGS, &m_page, 6);
    e.SetAddress(r.address);
    RunSequence(e, r.seq, [&e] { return Dotted(e.GetHeldAddress()); });
  }
}

TEST_F(DotdEditTest, ParsesFourOctetsOrNothing) {
  struct row {
    const wchar_t* text;
    uint32_t address;
  };
  const row rows[] = {
      {L"192.168.1.25", Bytes(192, 168, 1, 25)},
      {L"0.0.0.0", 0},
      {L"255.255.255.255", 0xFFFFFFFF},
      {L"010.1.1.001", Bytes(10, 1, 1, 1)},
      {L"", 0},
      {L"1.2.3", 0},
      {L"1.2.3.4.", 0},
      {L"1..3.4", 0},
      {L".2.3.4", 0},
      {L"1.2.3.", 0},
      {L"1.2.3.4444", 0},
      {L"1.2.3.-4", 0},
      {L"1.2.3.4 ", 0},
      {L"300.1.1.1", Bytes(300 & 0xFF, 1, 1, 1)},  // the low eight bits
  };
  for (const row& r : rows) EXPECT_EQ(dotdedit::Parse(r.text), r.address) << TextOf(widestr(r.text));
}

TEST_F(DotdEditTest, EnterReportsDoneTwiceAndGivesUpTheFocus) {
  dotdedit e(&m_man, FLAGS, &m_page, 6);
  m_man.SetFocus(&e);
  Key("Clear");
  for (const char* k : {"1", "0", ".", "1", ".", "2", ".", "3"}) Key(k);
  // Opened after the digits, so the log holds what Enter sends and nothing from the typing.
  testsupport::noticelog log;
  Key("Enter");
  const std::vector<testsupport::notice> done = log.Of(MSG_EDIT_DONE, &e);
  // ASSERT, since the lines below index both entries. The two notices carry the same id, 6 from
  // the constructor, and differ in b: 0 first, then 1.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].m_uA, 6u);
  EXPECT_EQ(done[0].m_iB, 0);
  EXPECT_EQ(done[1].m_uA, 6u);
  EXPECT_EQ(done[1].m_iB, 1);
  EXPECT_EQ(m_man.GetFocus(), nullptr);
  EXPECT_FALSE(m_pad.IsVisible());
  EXPECT_EQ(e.GetAddress(), Bytes(10, 1, 2, 3));

  // The typing state belongs to the entry: a new focus continues it.
  m_man.SetFocus(&e);
  // The last octet holds one digit, 3, and has room for more, so the 4 is appended.
  Key("4");
  EXPECT_EQ(TextOf(e.GetText()), "10.1.2.34");
}

TEST_F(DotdEditTest, ShapeAndKeypad) {
  dotdedit e(&m_man, FLAGS, &m_page, 6);
  EXPECT_EQ(testsupport::RectText(e.GetRect()), "{0, 0, 50, 225}");
  EXPECT_TRUE(e.IsLeftAlign());
  // count starts at 9 so that the 0 expected below proves the call wrote it.
  uint32_t kind = 0, count = 9;
  EXPECT_EQ(e.GetKeypadKind(&kind, &count), 5u);
  EXPECT_EQ(count, 0u);
  e.SetAddress(Bytes(10, 0, 0, 1));
  EXPECT_EQ(TextOf(e.GetText()), "10.0.0.1");
}

}  // namespace
