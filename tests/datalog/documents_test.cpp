// The documents the client builds and the outgoing queue's drop and boot rules.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "datalog/tower.h"
#include "datalog.h"
#include "support/capture.h"

namespace {

using dltest::Tower;

// Builds data-log documents through the public logging calls and reads them back from the outgoing
// queue by XPath, and feeds the queue short token sequences to see which documents survive. No
// test here polls the link or the send machine, so whatever is logged stays queued for inspection.
// The queue is global state: a test that logs a second time calls datalog::Init first to empty it,
// since the helper that fetches a document insists on finding exactly one. The configuration file
// and the wall clock come from the shared Tower fixture and must be set before the call that
// builds the document.
struct DocumentsTest : Tower {
  const xpathdoc* Only(uint32_t kind) {
    uint32_t k = 99;
    EXPECT_EQ(datalog::GetQueueCount(), 1u);
    const xpathdoc* d = datalog::GetQueued(0, &k);
    EXPECT_EQ(k, kind);
    return d;
  }
};

// Tokens like "C1 E2 D3" (dispconf, event, dispense, numbered) are queued in
// order; the result is the queue from the oldest, in the same notation.
std::string RunQueue(const std::string& sequence) {
  // Splits at white space. The first letter picks the kind, with anything but C or E taken as a
  // dispense, and the whole token is stored as the tag, so E10 can be told from E1 later.
  std::istringstream in(sequence);
  for (std::string t; in >> t;) {
    const uint32_t kind = t[0] == 'C' ? datalog::DLOGKIND_DISPCONF
                          : t[0] == 'E' ? datalog::DLOGKIND_EVENT
                                        : datalog::DLOGKIND_DISPENSE;
    xpathdoc* doc = xpathdoc::Create("doc");
    std::unique_ptr<xpathcontext> root(doc->OpenElement("/doc"));
    root->AddChild("tag", t.c_str());
    // The document is handed over here and not deleted by this function.
    datalog::Enqueue(doc, kind);
  }
  std::string out;
  // Index 0 is the oldest document, so the text reads in the order of sending.
  for (uint32_t i = 0; i < datalog::GetQueueCount(); ++i) {
    widestr tag;
    // The queue hands its documents out as const; the cast is there only to call GetString, which
    // reads the tag.
    const_cast<xpathdoc*>(datalog::GetQueued(i, nullptr))->GetString("/doc/tag", tag);
    out += (out.empty() ? "" : " ") + std::string(utf8str(tag).GetText());
  }
  return out;
}

TEST_F(DocumentsTest, QueueKeepsBootAndDropRules) {
  // In the last case E10 is the tenth document and pushes out E1, which leaves C2 and C3 at the
  // front. E11 then finds two dispconf documents there and the older, C2, goes. Replacing a lone
  // dispconf at boot loses nothing worth telling, so the overflow flag stays clear in that case.
  const struct {
    const char* sequence;
    const char* queue;
    bool overflow;
  } cases[] = {
      // At boot a dispconf alone in the queue is replaced by the next one...
      {"C1 C2", "C2", false},
      // ...but any other document in between keeps both.
      {"C1 E2 C3", "C1 E2 C3", false},
      {"E1 C2 C3", "E1 C2 C3", false},
      // Nine documents fill the ring; the tenth drops the oldest.
      {"E1 E2 E3 E4 E5 E6 E7 E8 E9", "E1 E2 E3 E4 E5 E6 E7 E8 E9", false},
      {"E1 D2 E3 E4 E5 E6 E7 E8 E9 D10", "D2 E3 E4 E5 E6 E7 E8 E9 D10", true},
      // A dispconf at the front survives by pushing out the one behind it.
      {"C1 D2 E3 E4 E5 E6 E7 E8 E9 E10", "C1 E3 E4 E5 E6 E7 E8 E9 E10", true},
      // Two dispconf documents at the front: the older one goes.
      {"E1 C2 C3 D4 E5 E6 E7 E8 E9 E10 E11", "C3 D4 E5 E6 E7 E8 E9 E10 E11", true},
  };
  for (const auto& c : cases) {
    // Empties the queue, clears the overflow flag and brings back the boot state, so every case
    // starts alike.
    datalog::Init();
    EXPECT_EQ(RunQueue(c.sequence), c.queue) << c.sequence;
    EXPECT_EQ(datalog::IsOverflowFlagSet(), c.overflow) << c.sequence;
  }
}

// Every document the full queue drops leaves one warning with the running
// count, which starts again when the link comes up.
TEST_F(DocumentsTest, DroppedDocumentsAreLoggedWithTheirCount) {
  testsupport::OpenTestLog();
  datalog::Init();
  testsupport::StderrCapture err;
  // Nine documents are the capacity, so nothing may be logged yet.
  RunQueue("E1 D2 E3 E4 E5 E6 E7 E8 E9");
  EXPECT_EQ(err.Text(), "") << "nine fit";
  // E10 pushes out E1, an event, and E11 pushes out D2, a dispense, which is why the two warnings
  // name different kinds.
  RunQueue("E10 E11");
  // Only the count starts again; the queue is still full, so E12 pushes out E3 and reports 1
  // dropped.
  datalog::OnLinkUp();
  RunQueue("E12");
  std::vector<std::string> lines;
  std::istringstream in(err.Text());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::vector<std::string> want = {
      "UI: W: Data log queue full: oldest event document dropped (1 dropped since the link was last up)",
      "UI: W: Data log queue full: oldest dispense document dropped (2 dropped since the link was last up)",
      "UI: W: Data log queue full: oldest event document dropped (1 dropped since the link was last up)",
  };
  EXPECT_EQ(lines, want);
}

TEST_F(DocumentsTest, TimestampHasMillisecondsOfTheWallClock) {
  const struct {
    int64_t sec;
    uint32_t nsec;
    const wchar_t* text;
  } cases[] = {
      {1700000000, 5000000, L"1700000000.005"},
      {1700000000, 999999999, L"1700000000.999"},
      {0, 0, L"0.000"},
      {4102444800LL, 123456789, L"4102444800.123"},
  };
  // Nanoseconds are cut to milliseconds, not rounded: 999999999 stays .999 and never carries into
  // the next second. Small values are padded, so 5000000 gives .005. The last case lies beyond a
  // signed 32-bit count of seconds.
  for (const auto& c : cases) EXPECT_EQ(std::wstring(datalog::FormatTimestamp(c.sec, c.nsec).GetText()), c.text);

  // The second argument is in microseconds: 45999 is 45.999 ms, which is cut to .045.
  clock.SetWall(1700000123, 45999);
  datalog::LogEvent(widestr(L"security"), widestr(L"loginfail"), widestr());
  EXPECT_EQ(Text(Only(datalog::DLOGKIND_EVENT), "/event/timestamp/event"), L"1700000123.045");
}

TEST_F(DocumentsTest, EventHoldsItsWordsInOrder) {
  // The details hold markup characters on purpose; they must come back as plain text and not as
  // elements.
  datalog::LogEvent(widestr(L"security"), widestr(L"login"), widestr(L"as <master> & co"));
  const xpathdoc* d = Only(datalog::DLOGKIND_EVENT);
  // Joins the element names by position, so a changed order fails as well as a missing element.
  EXPECT_EQ(Text(d, "concat(name(/*),':',name(/event/*[1]),',',name(/event/*[2]),',',name(/event/*[3]),',',"
                    "name(/event/*[4]))"),
            L"event:timestamp,subsystem,type,details");
  EXPECT_EQ(Text(d, "/event/subsystem"), L"security");
  EXPECT_EQ(Text(d, "/event/type"), L"login");
  EXPECT_EQ(Text(d, "/event/details"), L"as <master> & co");

  datalog::Init();
  datalog::LogEvent(widestr(L"security"), widestr(L"import"), widestr());
  // Empty details still produce their element, so a reader can count on four children.
  EXPECT_EQ(Count(Only(datalog::DLOGKIND_EVENT), "/event/details[.='']"), 1);
}

TEST_F(DocumentsTest, DispenseListsTheUsedPositions) {
  // Each entry is a module's index in the model and -1 marks an unused position. Three positions
  // are used here, so three module elements are expected.
  const int32_t modules[7] = {1, 0, 2, -1, -1, -1, -1};
  const uint32_t times[7] = {3000, 2900, 400, 0, 0, 0, 0};
  const float volumes[7] = {250.0f, 45.5f, 0.0625f, 0, 0, 0, 0};
  // A nonzero entry marks a volume as worked out from the time, which the document shows as
  // from='time'; the first position has 0 and so carries no such attribute.
  const uint8_t fromTime[7] = {0, 1, 1, 1, 1, 1, 1};
  // The last argument holds the flags. With bit 0 clear the times are marked from='pourtime'.
  // Volumes are written with three decimals: 0.0625 is an exact tie and comes out as 0.062.
  datalog::LogDispense(widestr(L"normal"), 2, 3100, modules, times, volumes, fromTime, 0);
  const xpathdoc* d = Only(datalog::DLOGKIND_DISPENSE);
  EXPECT_EQ(Text(d, "/dispense/type"), L"normal");
  EXPECT_EQ(Text(d, "/dispense/size"), L"2");
  EXPECT_EQ(Text(d, "/dispense/pourtime"), L"3100");
  EXPECT_EQ(Count(d, "/dispense/modules/module"), 3);
  const struct {
    const char* path;
    const wchar_t* text;
  } expect[] = {
      {"/dispense/modules/module[1]/index", L"1"},
      {"/dispense/modules/module[1]/role", L"water"},
      {"/dispense/modules/module[1]/fluid", L"noncarb"},
      {"/dispense/modules/module[1]/volume", L"250.000"},
      {"/dispense/modules/module[2]/role", L"brand"},
      {"/dispense/modules/module[2]/fluid", L"cola"},
      {"/dispense/modules/module[2]/time", L"2900"},
      {"/dispense/modules/module[2]/volume/@from", L"time"},
      {"/dispense/modules/module[3]/role", L"additive"},
      {"/dispense/modules/module[3]/fluid", L"cherry"},
      {"/dispense/modules/module[3]/volume", L"0.062"},
      {"/dispense/modules/module[3]/time/@from", L"pourtime"},
  };
  for (const auto& e : expect) EXPECT_EQ(Text(d, e.path), e.text) << e.path;
  EXPECT_EQ(Count(d, "/dispense/modules/module[1]/volume/@from"), 0);

  // Flag bit 0: the times are the positions' own; indexes past the model
  // have no fluid.
  datalog::Init();
  // The model has three modules, 0 to 2, so 3 and 7 both lie past its end. Their roles still read
  // water and brand, because the role follows the position in the list.
  const int32_t two[7] = {3, 7, -1, -1, -1, -1, -1};
  datalog::LogDispense(widestr(L"purge"), 0, 10, two, times, volumes, fromTime, 1);
  d = Only(datalog::DLOGKIND_DISPENSE);
  EXPECT_EQ(Text(d, "concat(/dispense/modules/module[1]/role,',',/dispense/modules/module[2]/role)"), L"water,brand");
  EXPECT_EQ(Count(d, "//time/@from"), 0);
  EXPECT_EQ(Count(d, "//module[index='7']/fluid"), 0);
}

TEST_F(DocumentsTest, DispconfDescribesSoftwareValvesAndSoldOut) {
  // Logged without any system configuration loaded, which is what reduces the software part to the
  // platform's model.
  datalog::LogDispConf();
  const xpathdoc* d = Only(datalog::DLOGKIND_DISPCONF);
  // Without the system configuration only the model is told, in a platform element.
  EXPECT_EQ(Count(d, "/dispconf/software/*"), 1);
  EXPECT_EQ(Text(d, "/dispconf/software/platform/model"), L"T4");
  EXPECT_EQ(Text(d, "/dispconf/lockout/software"), L"true");
  // Pins the order of the top-level elements, which the lookups by name further down would not
  // notice.
  EXPECT_EQ(Text(d, "concat(name(/*/*[1]),',',name(/*/*[2]),',',name(/*/*[3]),',',name(/*/*[4]),',',name(/*/*[5]))"),
            L"timestamp,software,lockout,modules,soldout");
  EXPECT_EQ(Count(d, "/dispconf/modules/module"), 3);
  // XPath counts from 1 and the index element from 0, so module[1] is the one with index 0.
  const struct {
    const char* path;
    const wchar_t* text;
  } expect[] = {
      {"/dispconf/modules/module[1]/index", L"0"},   {"/dispconf/modules/module[1]/name", L"B1"},
      {"/dispconf/modules/module[1]/role", L"brand"}, {"/dispconf/modules/module[1]/tech", L"FCV"},
      {"/dispconf/modules/module[1]/fluid", L"cola"}, {"/dispconf/modules/module[2]/role", L"water"},
      {"/dispconf/modules/module[2]/fluid", L"noncarb"}, {"/dispconf/modules/module[3]/name", L"F1"},
      {"/dispconf/modules/module[3]/role", L"additive"}, {"/dispconf/modules/module[3]/tech", L"LVV"},
      {"/dispconf/modules/module[3]/fluid", L"cherry"},
      {"concat(name(/dispconf/modules/module[1]/*[1]),name(/dispconf/modules/module[1]/*[5]))", L"indexfluid"},
  };
  for (const auto& e : expect) EXPECT_EQ(Text(d, e.path), e.text) << e.path;
  // No sold-out input is wired: every used valve is told with software only.
  EXPECT_EQ(Count(d, "/dispconf/soldout/co2"), 0);
  // Asks for the absence of a hardware element, not for a false one.
  EXPECT_EQ(Count(d, "/dispconf/soldout/module[software='true' and not(hardware)]"), 3);
}

TEST_F(DocumentsTest, DispconfListsPresentComponentsInOrder) {
  box.WriteFile("/var/system.xml",
                "<system><platform><name>brd</name><unid>p1</unid><version>v2.5.17</version></platform>"
                "<osimg><name>linux</name><version>4.1.0</version></osimg></system>");
  // The file has to be written before Load, and Load has to run before the dispconf is built from
  // it.
  syscfgsystem::Load();
  datalog::LogDispConf();
  const xpathdoc* d = Only(datalog::DLOGKIND_DISPCONF);
  // The system manager has not answered, so it is absent.
  EXPECT_EQ(Text(d, "concat(name(/*/software/*[1]),',',name(/*/software/*[2]),',',name(/*/software/*[3]),',',"
                    "name(/*/software/*[4]))"),
            L"ui,platform,pnp,os");
  EXPECT_EQ(Text(d, "/dispconf/software/platform/id"), L"brd");
  EXPECT_EQ(Text(d, "/dispconf/software/platform/unid"), L"p1");
  EXPECT_EQ(Text(d, "/dispconf/software/platform/version"), L"v2.5.17");
  // The version v2.5.17 is also told in parts, with the leading v left out.
  EXPECT_EQ(Text(d, "concat(/*/software/platform/vermajor,'.',/*/software/platform/verminor,'.',"
                    "/*/software/platform/verbuild)"),
            L"2.5.17");
  // The model joins the configured platform element as its last child instead of opening a second
  // one, which the count after it confirms.
  EXPECT_EQ(Text(d, "name(/dispconf/software/platform/*[last()])"), L"model");
  EXPECT_EQ(Count(d, "/dispconf/software/platform"), 1);
  EXPECT_EQ(Text(d, "/dispconf/software/os/id"), L"linux");
  // The loaded configuration is global; left in place it would change the software part a later
  // test expects.
  syscfgsystem::Unload();
}

}  // namespace
