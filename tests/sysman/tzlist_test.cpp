/*
 * Checks the reader of binary zone tables by writing small files into a sandbox, opening them and
 * reading cells through typed getters. A file is a run of 32-bit words: the header size, the word
 * where the table starts, the rows, the columns and a mask of the columns present, followed by the
 * cells and the texts. A text cell holds the word index of a zero-terminated text. Faults in the
 * header or table size make opening fail, while a bad cell only makes its own read fail. The last
 * test reads the table generated by the build.
 */
#include "sysman/tzlist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/widestr.h"
#include "support/capture.h"
#include "support/sandbox.h"
#include "support/zonefile.h"

namespace {

using testsupport::FloatBits;
using testsupport::SandboxRoot;
using testsupport::zonefile;

// Writes the file and opens it by the same path, which the sandbox maps below its own root. The
// caller owns the list; null means that the file was refused.
std::unique_ptr<sysman::protocoltzlist> Open(const SandboxRoot& root, const std::string& bytes) {
  root.WriteFile("/usr/zerbix/zones.tbl", bytes);
  return std::unique_ptr<sysman::protocoltzlist>(sysman::OpenZoneList(L"/usr/zerbix/zones.tbl"));
}

TEST(ZoneList, ReadsTypedCells) {
  SandboxRoot root;
  // Two rows of eight columns, all in the mask. The column fixes the kind of its cells: 0, 3 and 7
  // are texts, 4 is a float and 6 an integer.
  zonefile z(5, 5, 2, 8, 0xFF);
  z.Cell(0, 0) = z.Text(L"Europe/Berlin");
  // An empty text is a valid value, so the read must succeed and not look like a missing cell.
  z.Cell(0, 3) = z.Text(L"");
  z.Cell(0, 4) = FloatBits(52.5f);
  // Cells are unsigned words, so the negative number is stored in two's complement and must come
  // back with its sign.
  z.Cell(0, 6) = static_cast<uint32_t>(-18000);
  z.Cell(1, 7) = z.Text(L"CET");
  auto list = Open(root, z.Bytes());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetRowCount(), 2u);

  const wchar_t* text = nullptr;
  ASSERT_TRUE(list->GetText(0, 0, &text));
  EXPECT_STREQ(text, L"Europe/Berlin");
  ASSERT_TRUE(list->GetText(0, 3, &text));
  EXPECT_STREQ(text, L"");
  ASSERT_TRUE(list->GetText(1, 7, &text));
  EXPECT_STREQ(text, L"CET");
  float f = 0;
  ASSERT_TRUE(list->GetFloat(0, 4, &f));
  EXPECT_EQ(f, 52.5f);
  int32_t i = 0;
  ASSERT_TRUE(list->GetInteger(0, 6, &i));
  EXPECT_EQ(i, -18000);
}

TEST(ZoneList, RefusesReadsOutsideTheTable) {
  SandboxRoot root;
  // 16 columns, every mask bit but 2 set; every text cell names a valid text.
  zonefile z(5, 5, 1, 16, 0xFFFFFFFBu);
  uint32_t t = z.Text(L"x");
  // With the same valid text in each cell, a refused text read can only come from the row or
  // column rules.
  for (uint32_t c = 0; c < 16; ++c) z.Cell(0, c) = t;
  auto list = Open(root, z.Bytes());
  ASSERT_TRUE(list);
  const wchar_t* text;
  float f;
  int32_t i;
  EXPECT_FALSE(list->GetText(-1, 0, &text));
  EXPECT_FALSE(list->GetText(1, 0, &text));
  EXPECT_FALSE(list->GetText(0, 2, &text)) << "not in the mask";
  EXPECT_FALSE(list->GetText(0, 4, &text)) << "float column";
  // Succeeds although the cell holds a text index, because a float column takes the bits as they
  // are.
  EXPECT_TRUE(list->GetFloat(0, 4, &f));
  EXPECT_FALSE(list->GetFloat(0, 6, &f)) << "integer column";
  EXPECT_FALSE(list->GetInteger(0, 7, &i)) << "text column";
  EXPECT_TRUE(list->GetText(0, 13, &text));
  EXPECT_FALSE(list->GetText(0, 14, &text)) << "no kind";
  EXPECT_FALSE(list->GetInteger(0, 15, &i));
  // HasColumn looks only at the mask: columns 14 and 31 count as present although one has no kind
  // and the other lies beyond the 16 columns. The getters check those limits themselves.
  EXPECT_TRUE(list->HasColumn(14));
  EXPECT_TRUE(list->HasColumn(31));
  EXPECT_FALSE(list->HasColumn(2));
  EXPECT_FALSE(list->HasColumn(32));
  EXPECT_FALSE(list->GetText(0, 16, &text)) << "beyond the column count";
}

TEST(ZoneList, RefusesBadTextCells) {
  SandboxRoot root;
  // The header has six words here, so index 5 still points inside it.
  zonefile z(6, 6, 1, 4, 0xF);
  z.Cell(0, 0) = 5;           // inside the header
  z.Cell(0, 1) = 0xFFFFFFFFu;  // beyond the file
  z.Cell(0, 2) = z.Text(L"ok");
  // Takes the size before the two words are added, so the cell points at the 'a'.
  z.Cell(0, 3) = static_cast<uint32_t>(z.w.size());
  z.w.push_back('a');
  z.w.push_back('b');  // runs to the end without a zero word
  auto list = Open(root, z.Bytes());
  // Opening succeeds in spite of the bad cells, as text indexes are checked only when a cell is
  // read.
  ASSERT_TRUE(list);
  const wchar_t* text;
  EXPECT_FALSE(list->GetText(0, 0, &text));
  EXPECT_FALSE(list->GetText(0, 1, &text));
  EXPECT_TRUE(list->GetText(0, 2, &text));
  EXPECT_FALSE(list->GetText(0, 3, &text));
}

TEST(ZoneList, RefusesCorruptFiles) {
  // Two rows of three cells after five header words make 11 words, or 44 bytes; cutting to 40
  // removes the last cell.
  zonefile valid(5, 5, 2, 3, 1);
  struct {
    const char* what;
    std::string bytes;
    // A file shorter than the five header words is refused without this message; the other rows
    // must log it.
    bool invalidMessage;
  } cases[] = {
      {"19 bytes", valid.Bytes().substr(0, 19), false},
      {"table cut short", valid.Bytes().substr(0, 40), true},
      {"header below 5", zonefile(4, 5, 2, 3, 1).Bytes(), true},
      {"table overlapping the fixed header", zonefile(5, 4, 2, 3, 1).Bytes(), true},
      {"negative rows", zonefile(5, 5, 0, 1, 1).Bytes(), true},
      {"no columns", zonefile(5, 5, 2, 0, 1).Bytes(), true},
      {"mask without column 0", zonefile(5, 5, 2, 3, 6).Bytes(), true},
      {"huge rows and columns", zonefile(5, 5, 0, 0, 1).Bytes(), true},
      {"table start beyond the file", zonefile(5, 5, 1, 1, 1).Bytes(), true},
  };
  // Counts whose product overflows 32 bits (and 64 bits once scaled to bytes).
  auto setWords = [](std::string& b, uint32_t index, uint32_t value) {
    // Overwrites one little-endian word. The calls below pick their row by its position in cases,
    // so a row added in between means changing those numbers.
    for (int i = 0; i < 4; ++i) b[4 * index + i] = static_cast<char>(value >> (8 * i));
  };
  setWords(cases[4].bytes, 2, 0x80000000u);
  // 0x7FFFFFFF squared leaves 1 in 32 bits, so a product of that width would make the table look
  // like a single cell.
  setWords(cases[7].bytes, 2, 0x7FFFFFFF);
  setWords(cases[7].bytes, 3, 0x7FFFFFFF);
  // One cell at this start would end at 0 in 32-bit arithmetic and seem to fit.
  setWords(cases[8].bytes, 1, 0xFFFFFFFFu);
  for (auto& c : cases) {
    SandboxRoot root;
    testsupport::StderrCapture err;
    auto list = Open(root, c.bytes);
    EXPECT_FALSE(list) << c.what;
    EXPECT_EQ(err.Text().find("Invalid zone information\n") != std::string::npos, c.invalidMessage) << c.what;
  }
  SandboxRoot root;
  EXPECT_TRUE(Open(root, valid.Bytes().substr(0, 44))) << "2 x 3 at word 5 needs 44 bytes";
}

TEST(ZoneList, ReportsMissingFileAndIgnoresFifo) {
  SandboxRoot root;
  {
    testsupport::StderrCapture err;
    EXPECT_EQ(sysman::OpenZoneList(L"/usr/zerbix/none.tbl"), nullptr);
    EXPECT_NE(err.Text().find("Opening zone information: "), std::string::npos);
  }
  root.MakeDir("/usr/zerbix");
  // Opening a fifo for reading normally blocks until a writer comes, so without protection against
  // that this test would hang rather than fail.
  ASSERT_EQ(mkfifo(root.Path("/usr/zerbix/fifo").c_str(), 0600), 0);
  EXPECT_EQ(sysman::OpenZoneList(L"/usr/zerbix/fifo"), nullptr);
}

// The table that the build makes from the machine's tzdata.
TEST(ZoneList, GeneratedTable) {
  // No sandbox here: the path is the real one in the build directory.
  std::string path = std::string(UI_BINARY_DIR) + "/generated/zones.tbl";
  std::unique_ptr<sysman::protocoltzlist> list(sysman::OpenZoneList(widestr(path.c_str()).GetText()));
  ASSERT_TRUE(list);
  ASSERT_GT(list->GetRowCount(), 300u);
  for (uint32_t c = 0; c < 14; ++c) EXPECT_TRUE(list->HasColumn(c));
  bool found = false;
  for (int32_t row = 0; row < static_cast<int32_t>(list->GetRowCount()); ++row) {
    const wchar_t* name;
    ASSERT_TRUE(list->GetText(row, 0, &name));
    if (wcscmp(name, L"Europe/Berlin") != 0) continue;
    found = true;
    const wchar_t* text;
    int32_t winter, summer;
    float lon;
    ASSERT_TRUE(list->GetText(row, 3, &text));
    EXPECT_STREQ(text, L"Berlin");
    ASSERT_TRUE(list->GetInteger(row, 8, &winter));
    ASSERT_TRUE(list->GetInteger(row, 10, &summer));
    // Offsets are in seconds: 3600 is one hour ahead of UTC, 7200 two hours.
    EXPECT_EQ(winter, 3600);
    EXPECT_EQ(summer, 7200);
    ASSERT_TRUE(list->GetFloat(row, 5, &lon));
    EXPECT_NEAR(lon, 13.37, 0.05);
    ASSERT_TRUE(list->GetText(row, 11, &text));
    EXPECT_STREQ(text, L"CEST");
  }
  // Without this the test would pass even if no row were named Europe/Berlin, since the checks
  // above would simply not run.
  EXPECT_TRUE(found);
}

}  // namespace
