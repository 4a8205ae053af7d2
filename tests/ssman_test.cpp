/*
 * Exercises playlist files and the daily schedule built from them: parsing one list, scanning the
 * folder, custom entries kept in the settings, the choice by clock, and preview. Scanning tests
 * write lists into a sandbox folder, call Start, and read the records by index. The schedule tests
 * also need EnableSchedule, since without the "time" feature the default list stays chosen. The
 * clock is fake, so At sets the time and ssman::Poll acts on it. What goes to the player is
 * checked as text on standard output.
 */
#include "ssman.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "cfgsetting.h"
#include "support/capture.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"
#include "sysman/message.h"

namespace {

constexpr int64_t kMidnight = 1699920000;  // 2023-11-14 00:00:00 UTC
constexpr uint32_t H = 3600;

std::string N(const widestr& s) {
  std::string out;
  for (const wchar_t* p = s.GetText(); *p; ++p) out += static_cast<char>(*p);
  return out;
}

// Members are destroyed after TearDown has run, so ssman closes while the sandbox, the clock and
// the captures still exist.
struct SsmanTest : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::FakeClock clock{1000, kMidnight + 10 * H};
  testsupport::StderrCapture err;
  // Standard output is captured from the start; gtest reports failures there
  // too, so tests take the text (ending the capture) before checking it.
  std::unique_ptr<testsupport::StdoutCapture> out = std::make_unique<testsupport::StdoutCapture>();
  // Works once per test, because out is null afterwards. Tests that do not check the output call
  // out.reset() instead.
  std::string TakeOut() {
    std::string s = out->Text();
    out.reset();
    return s;
  }
  std::string oldTz;
  void SetUp() override {
    if (const char* tz = getenv("TZ")) oldTz = tz;
    // Schedule times are matched against local time; under UTC the second of the day is simply the
    // wall clock minus kMidnight.
    setenv("TZ", "UTC0", 1);
    tzset();
    testsupport::OpenTestLog();
    box.MakeDir("/var/zerbix/ss");
  }
  void TearDown() override {
    ssman::Close();
    if (oldTz.empty())
      unsetenv("TZ");
    else
      setenv("TZ", oldTz.c_str(), 1);
    tzset();
  }
  void List(const std::string& name, const std::string& body) { box.WriteFile("/var/zerbix/ss/" + name, body); }
  // Start-up as the program does it: Init, then the settings load scans.
  void Start(const std::string& settings = "") {
    box.WriteFile("/var/zerbix/settings.xml", "<settings>" + settings + "</settings>");
    ssman::Init();
    vCfgSetting.Load();
  }
  // The system manager reports the "time" feature: the schedule runs.
  void EnableSchedule() {
    // A caller ends with syscfgsystem::Unload, which TearDown does not do. The Poll below makes
    // the first choice with the feature present.
    syscfgsystem::Load();
    syscfgsystem::OnSystemInfo(nullptr, sysman::RESULT_OK, 0x01000000, L"time");
    ssman::Poll();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < ssman::GetPlaylistCount(); ++i) v.push_back(N(ssman::GetPlaylistName(i)));
    return v;
  }
  // Reads the stored settings entries, not the ssman records. An active entry from 8:00 to 12:00
  // reads as "list2.txt 1 28800-43200".
  std::vector<std::string> Entries() {
    std::vector<std::string> v;
    for (uint32_t i = 0; i < vCfgSetting.GetDaypartCount(); ++i) {
      widestr f;
      bool a;
      uint32_t from, to;
      vCfgSetting.GetDaypart(i, &f, &a, &from, &to);
      v.push_back(N(f) + " " + std::to_string(a) + " " + std::to_string(from) + "-" + std::to_string(to));
    }
    return v;
  }
  void At(uint32_t secondOfDay) { clock.SetWall(kMidnight + secondOfDay); }
};

struct parsecase {
  const char* what;
  std::string body;
  uint8_t active;
  uint32_t start, end;
  const char* slides;
};

TEST_F(SsmanTest, ListFileDirectives) {
  out.reset();
  // Nine characters of keyword and 2,991 of filler make 3,000. Were the start of this line taken
  // as a directive, the list would turn inactive.
  const std::string longLine = ":inactive" + std::string(2991, 'x') + "\n";
  // The NUL case passes its length, 28, because a string built from the bare literal would stop at
  // the first NUL. Its lines then end early: the first becomes ":slides ..", which is refused, and
  // the second a daypart with one field, which is ignored. In the length cases, 9 + 1013 is 1,022
  // and is still read, while 9 + 1014 is 1,023 and is dropped.
  const std::vector<parsecase> cases = {
      {"empty: 00:00:00 to 00:01:00", "", 1, 0, 60, ""},
      {"media lines only", "clip1.mp4\nclip2.mp4\n", 1, 0, 60, ""},
      {"daypart", ":daypart 8:00 12:30:15\n", 1, 8 * H, 12 * H + 30 * 60 + 15, ""},
      {"daypart with tabs and CR LF", ":daypart\t7   9\r\n", 1, 7 * H, 9 * H, ""},
      {"daypart one field ignored", ":daypart 8:00\n", 1, 0, 60, ""},
      {"daypart across midnight", ":daypart 22:00 6:00\n", 1, 22 * H, 6 * H, ""},
      {"keyword case-sensitive", ":Daypart 1 2\n:INACTIVE\n", 1, 0, 60, ""},
      {"inactive", "a.mp4\n:inactive\n", 0, 0, 60, ""},
      {"inactive after one CR", "\r:inactive\n", 0, 0, 60, ""},
      {"colon not first", " :inactive\n", 1, 0, 60, ""},
      {"slides", ":slides spring\n", 1, 0, 60, "spring"},
      {"slides backslashes, one trailing", ":slides a\\b\\\n", 1, 0, 60, "a/b"},
      {"slides trailing slash", ":slides a/b/\n", 1, 0, 60, "a/b"},
      {"slides later replaces", ":slides one\n:slides two\n", 1, 0, 60, "two"},
      {"slides ../", ":slides ../up\n", 1, 0, 60, ""},
      {"slides ./", ":slides ./here\n", 1, 0, 60, ""},
      {"slides absolute", ":slides /etc\n", 1, 0, 60, ""},
      {"slides /./", ":slides a/./b\n", 1, 0, 60, ""},
      {"slides /../", ":slides a/../b\n", 1, 0, 60, ""},
      {"slides ..", ":slides ..\n", 1, 0, 60, ""},
      {"slides ends /..", ":slides a/..\n", 1, 0, 60, ""},
      {"slides ends /.", ":slides a/.\n", 1, 0, 60, ""},
      {"slides refused keeps earlier", ":slides ok\n:slides ../x\n", 1, 0, 60, "ok"},
      {"3,000-character line ignored, next read", longLine + ":daypart 1 2\n", 1, H, 2 * H, ""},
      {"1,022 characters and a line feed is one line", ":inactive" + std::string(1013, ' ') + "\n", 0, 0, 60, ""},
      {"1,023 characters is too long", ":inactive" + std::string(1014, ' ') + "\n:slides s\n", 1, 0, 60, "s"},
      {"no line feed at the end", ":daypart 3 4", 1, 3 * H, 4 * H, ""},
      {"a NUL byte ends the line", std::string(":slides ..\0/x\n:daypart 5\0 6\n", 28), 1, 0, 60, ""},
  };
  for (const parsecase& c : cases) {
    List("listx.txt", c.body);
    // The outputs start with values no case expects, so a match proves that the parser wrote them,
    // defaults included.
    ssman::playtimes t = {9, 9, 9};
    widestr slides(L"old");
    ASSERT_TRUE(ssman::ParsePlaylist(widestr(L"listx.txt"), &t, &slides)) << c.what;
    EXPECT_EQ(t.m_bActive, c.active) << c.what;
    EXPECT_EQ(t.m_uStart, c.start) << c.what;
    EXPECT_EQ(t.m_uEnd, c.end) << c.what;
    EXPECT_EQ(N(slides), c.slides) << c.what;
  }
  EXPECT_NE(err.Text().find("E: SSMan: slides folder \"../up\" refused"), std::string::npos);
}

TEST_F(SsmanTest, UnreadableListLeavesOutputsAlone) {
  ssman::playtimes t = {9, 8, 7};
  widestr slides(L"old");
  EXPECT_FALSE(ssman::ParsePlaylist(widestr(L"missing.txt"), &t, &slides));
  // A plain blocking open of a FIFO with no writer would hang here.
  ASSERT_EQ(mkfifo(box.Path("/var/zerbix/ss/listf.txt").c_str(), 0600), 0);
  EXPECT_FALSE(ssman::ParsePlaylist(widestr(L"listf.txt"), &t, &slides));  // returns at once
  EXPECT_FALSE(ssman::ParsePlaylist(widestr(L"../settings.xml"), &t, &slides));
  EXPECT_EQ(t.m_uStart, 8u);
  EXPECT_EQ(N(slides), "old");
}

TEST_F(SsmanTest, NameRulesFifoAndFolder) {
  List("list.txt", ":slides def\n");
  // The name must begin with lower-case "list", while the extension matches in either case. So two
  // of these seven names become records.
  for (const char* n : {"List2.txt", "list2.TXT", "listb.txt", "lis.txt", "list3.text", "xlist.txt", "list"})
    List(n, ":daypart 1 2\n");
  // This name and list5.txt would pass, so it is the file type that rules them out.
  box.MakeDir("/var/zerbix/ss/list4.txt");
  ASSERT_EQ(mkfifo(box.Path("/var/zerbix/ss/list5.txt").c_str(), 0600), 0);
  Start();
  EXPECT_EQ(Names(), (std::vector<std::string>{"list2.TXT", "listb.txt"}));
  const std::string o = TakeOut();
  EXPECT_EQ(ssman::GetPlaylistStart(0), H);
  const std::string e = err.Text();
  EXPECT_NE(e.find("E: SSMan: playlist list4.txt is a folder, skipped"), std::string::npos) << e;
  EXPECT_NE(e.find("E: SSMan: playlist /var/zerbix/ss/list5.txt is not a regular file, skipped"), std::string::npos)
      << e;
  EXPECT_NE(o.find("SSMan: playlist \"list.txt\"\nSSMan: slides \"def\"\n"), std::string::npos) << o;
}

TEST_F(SsmanTest, DefaultListIsNeverARecord) {
  out.reset();
  List("list.txt", ":daypart 1 2\n");
  Start();
  EXPECT_EQ(ssman::GetPlaylistCount(), 0u);
  EXPECT_STREQ(ssman::GetDefaultPlaylistName(), L"list.txt");
  EXPECT_DEATH(ssman::GetPlaylistName(0), "uIdx<avPlaylists.size\\(\\)");
}

TEST_F(SsmanTest, CustomScheduleOnAndOff) {
  List("list2.txt", ":daypart 8 12\n");
  List("list3.txt", ":daypart 13 14\n");
  Start("<ssdayparts><daypart><file>list3.txt</file><from>1:00</from><to>2:00</to></daypart></ssdayparts>");
  // Not custom: the file values, entries untouched, setters refuse.
  EXPECT_EQ(ssman::GetPlaylistStart(1), 13 * H);
  EXPECT_FALSE(ssman::SetPlaylistStart(0, 9 * H));
  EXPECT_EQ(ssman::GetPlaylistStart(0), 8 * H);
  ssman::SetScheduleCustom(true);
  EXPECT_TRUE(ssman::IsScheduleCustom());
  // The stored entry holds (inactive: no <active/>), the new one is stored.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list3.txt 0 3600-7200", "list2.txt 1 28800-43200"}));
  EXPECT_FALSE(ssman::IsPlaylistActive(1));
  EXPECT_TRUE(ssman::SetPlaylistStart(0, 8 * H));  // same value
  EXPECT_TRUE(ssman::SetPlaylistEnd(0, 11 * H));
  EXPECT_TRUE(ssman::SetPlaylistActive(1, true));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list3.txt 1 3600-7200", "list2.txt 1 28800-39600"}));
  // The entry takes the file's 13:00 to 14:00 again and moves behind the one for list2.txt.
  ssman::ResetPlaylist(1);
  EXPECT_EQ(ssman::GetPlaylistStart(1), 13 * H);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list2.txt 1 28800-39600", "list3.txt 1 46800-50400"}));
  ssman::SetScheduleCustom(false);
  EXPECT_EQ(ssman::GetPlaylistEnd(0), 12 * H);  // file values again; entries stay
  EXPECT_EQ(vCfgSetting.GetDaypartCount(), 2u);
}

TEST_F(SsmanTest, StaleEntriesRemovedAfterRescan) {
  List("list2.txt", ":daypart 8 12\n");
  List("list3.txt", ":daypart 13 14\n");
  Start(
      "<ssdayparts><usecustom/><daypart><file>zz.txt</file></daypart><daypart><file>list9.txt</file></daypart>"
      "</ssdayparts>");
  // Neither stored name has a file, so both entries go, and each list found gets an entry with its
  // file values.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list2.txt 1 28800-43200", "list3.txt 1 46800-50400"}));
  ASSERT_EQ(unlink(box.Path("/var/zerbix/ss/list2.txt").c_str()), 0);
  // A rescan drops both the record and the entry of a deleted list, and list3.txt becomes record
  // 0.
  ssman::LoadPlaylists();
  EXPECT_EQ(Names(), (std::vector<std::string>{"list3.txt"}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"list3.txt 1 46800-50400"}));
}

// t is the second of the day, index is the expected record, with -1 for the default list, and S
// and E bound the slot in seconds after midnight.
struct schedcase {
  const char* what;
  std::vector<std::string> lists;  // bodies of list1.txt, list2.txt, ...
  uint32_t t;
  int32_t index;
  uint32_t S, E;
};

TEST_F(SsmanTest, ScheduleChoosesPlaylistAndSlot) {
  out.reset();
  // The edges of other active records, and midnight, can cut a slot. In the second case 9:00 lies
  // in record 0, 8:00 to 12:00, but the 11:00 end of record 1 moves the start to 11:00, past now.
  // With no active record, the edges of the inactive record 0 do not count, so the slot starts at
  // 2:00, where record 1 ends. Equal start and end cover the whole day, split at that time.
  const std::vector<schedcase> cases = {
      {"later record wins", {":daypart 8 12\n", ":daypart 10 11\n"}, 10 * H + 1800, 1, 10 * H, 11 * H},
      // A later record's end moves the start even past now; the poll then
      // chooses again on every tick until now is inside a slot.
      {"slot may exclude now", {":daypart 8 12\n", ":daypart 10 11\n"}, 9 * H, 0, 11 * H, 12 * H},
      {"a later start cuts the slot", {":daypart 8 12\n", ":daypart 10 14\n"}, 9 * H, 0, 8 * H, 10 * H},
      {"a later end moves the slot start", {":daypart 8 12\n", ":daypart 10 11\n"}, 11 * H + 60, 0, 11 * H, 12 * H},
      {"across midnight, evening", {":daypart 22:00 6:00\n"}, 23 * H, 0, 22 * H, 24 * H},
      {"across midnight, morning", {":daypart 22:00 6:00\n"}, 5 * H, 0, 0, 6 * H},
      {"start equal to end at noon", {":daypart 7 7\n"}, 12 * H, 0, 7 * H, 24 * H},
      {"start equal to end at dawn", {":daypart 7 7\n"}, 3 * H, 0, 0, 7 * H},
      {"no active record", {":daypart 8 9\n:inactive\n", ":daypart 1 2\n"}, 8 * H + 60, -1, 2 * H, 24 * H},
      {"no daypart: the first minute only", {""}, 30, 0, 0, 60},
  };
  for (const schedcase& c : cases) {
    for (size_t i = 0; i < c.lists.size(); ++i) List("list" + std::to_string(i + 1) + ".txt", c.lists[i]);
    At(c.t);
    Start();
    EnableSchedule();
    EXPECT_EQ(ssman::GetCurrentIndex(), c.index) << c.what;
    time_t s, e;
    ssman::GetSlot(&s, &e);
    EXPECT_EQ(s, kMidnight + c.S) << c.what;
    EXPECT_EQ(e, kMidnight + c.E) << c.what;
    // A list left behind would be scanned as a record in the next case.
    for (size_t i = 0; i < c.lists.size(); ++i) unlink(box.Path("/var/zerbix/ss/list" + std::to_string(i + 1) + ".txt").c_str());
    syscfgsystem::Unload();
  }
}

TEST_F(SsmanTest, PollFollowsTheClockAndAppliesOnce) {
  List("list.txt", ":slides day\n");
  List("list2.txt", ":daypart 8 12\n:slides morning\n");
  At(7 * H);
  Start();
  // Without the "time" feature: the default all day, the poll does not choose.
  At(9 * H);
  // 9:00 lies inside the daypart of list2.txt, so staying at -1 shows that the missing feature
  // holds the choice back.
  ssman::Poll();
  EXPECT_EQ(ssman::GetCurrentIndex(), -1);
  EnableSchedule();
  EXPECT_EQ(ssman::GetCurrentIndex(), 0);
  At(12 * H);
  // The end is exclusive: at 12:00 sharp an 8:00 to 12:00 list is over.
  ssman::Poll();
  EXPECT_EQ(ssman::GetCurrentIndex(), -1);
  ssman::ApplyPlaylist(-1, 1);  // unchanged: nothing
  // Three changes give three sends: the default at start-up, list2.txt when the feature arrives,
  // and the default again at noon. The first poll at 9:00 and the repeated apply add nothing.
  EXPECT_EQ(TakeOut(),
            "SSMan: playlist \"list.txt\"\nSSMan: slides \"day\"\n"
            "SSMan: playlist \"list2.txt\"\nSSMan: slides \"morning\"\n"
            "SSMan: playlist \"list.txt\"\nSSMan: slides \"day\"\n");
  syscfgsystem::Unload();
}

TEST_F(SsmanTest, PreviewKeepsScheduleOffThePlayer) {
  List("list2.txt", ":daypart 8 12\n");
  // This daypart is over by 9:00, so only the preview can bring list3.txt to the player.
  List("list3.txt", ":daypart 0 1\n");
  At(9 * H);
  Start();
  EnableSchedule();
  ssman::EndPreview();  // none runs: nothing
  ssman::StartPreview(1);
  At(12 * H);
  ssman::Poll();  // the choice moves, nothing is sent
  EXPECT_EQ(ssman::GetCurrentIndex(), -1);
  // Ending the preview sends the choice as it stands now, the default, and not list2.txt, which
  // was chosen when the preview began.
  ssman::EndPreview();
  EXPECT_EQ(TakeOut(),
            "SSMan: playlist \"list.txt\"\n"  // the first choice, without the feature
            "SSMan: playlist \"list2.txt\"\nSSMan: playlist \"list3.txt\"\nSSMan: playlist \"list.txt\"\n");
  syscfgsystem::Unload();
}

}  // namespace
