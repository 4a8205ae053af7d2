// Screen-saver manager: playlists of the media folder, their dayparts, the
// choice for the time of day, and the video window and player state.
#include "ssman.h"

#include <errno.h>
#include <sys/time.h>
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/filesys.h"
#include "base/osutil.h"
#include "base/regfile.h"
#include "base/strutil.h"
#include "base/syscfgsystem.h"
#include "cfgsetting.h"
#include "images.h"
#include "linux/assertion.h"
#include "videoctl.h"

namespace ssman {
namespace {

constexpr uint32_t kDay = 86400;
constexpr const wchar_t* kDefaultList = L"list.txt";

// One list file of the media folder. m_File keeps the file's own times unchanged so that they can
// be restored when the custom schedule is off; Schedule reads m_Eff.
struct playlist {
  widestr m_sName;
  widestr m_sSlides;
  playtimes m_File;  // from the list file
  playtimes m_Eff;   // effective (settings or file)
};

struct window {
  rect area;
  uint32_t mode;
};

// m_sCurName and m_sCurSlides remember what was last handed to the player and the slide show, so
// ApplyPlaylist can tell a real change from a repeat. m_iCurIdx is the scheduled choice, -1 for
// the default list, and is kept up to date during a preview too.
struct ssstate {
  widestr m_sDefaultSlides;
  widestr m_sCurName;
  std::vector<playlist> avPlaylists;
  widestr m_sCurSlides;
  uint8_t m_bReloadPending = 0;
  uint8_t m_bFeatureKnown = 0;
  uint8_t m_bNoSchedule = 1;
  uint8_t m_bPreview = 0;
  window m_Normal = {{0, 0, 100, 100}, 0};
  window m_Preview = {{0, 0, 100, 100}, 0};
  int32_t m_iCurIdx = -1;
  time_t m_tSlotStart = 0;
  time_t m_tSlotEnd = 0;
};

ssstate vSsMan;

time_t Now() {
  struct timeval tv;
  osutil::GetWallTime(&tv);
  return static_cast<time_t>(tv.tv_sec);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool StartsWith(const std::string& s, const char* p) { return s.compare(0, strlen(p), p) == 0; }
bool EndsWith(const std::string& s, const char* p) {
  size_t n = strlen(p);
  return s.size() >= n && s.compare(s.size() - n, n, p) == 0;
}

// The folder of a slides directive with slashes, or false when it could
// leave the media folder.
bool SlidesFolder(std::string arg, std::string* out) {
  // Backslashes are converted first so that the tests below need to know one separator: "a\..\b"
  // becomes "a/../b" and is refused.
  std::replace(arg.begin(), arg.end(), '\\', '/');
  // Dropping the final slash before the tests lets "../" be caught as "..".
  if (!arg.empty() && arg.back() == '/') arg.pop_back();
  if (StartsWith(arg, "/") || StartsWith(arg, "./") || StartsWith(arg, "../") || arg.find("/./") != std::string::npos ||
      arg.find("/../") != std::string::npos || arg == ".." || (arg.size() > 1 && EndsWith(arg, "/.")) ||
      (arg.size() > 2 && EndsWith(arg, "/..")))
    return false;
  *out = arg;
  return true;
}

// The line must begin with its colon, which ParsePlaylistStream has checked. The keyword runs from
// there to the first white space and is case-sensitive; an unknown one is ignored. When a
// directive is repeated, the last accepted one counts.
void Directive(std::string line, playtimes* times, widestr* slides) {
  while (!line.empty() && IsSpace(line.back())) line.pop_back();
  size_t k = 1;
  while (k < line.size() && !IsSpace(line[k])) ++k;
  const std::string keyword = line.substr(1, k - 1);
  while (k < line.size() && IsSpace(line[k])) ++k;
  const std::string arg = line.substr(k);
  if (keyword == "daypart") {
    size_t ws = 0;
    while (ws < arg.size() && !IsSpace(arg[ws])) ++ws;
    // A daypart with a single time is ignored and the times stay as they were.
    if (ws == arg.size()) return;
    size_t e = ws;
    while (e < arg.size() && IsSpace(arg[e])) ++e;
    times->m_uStart = strutil::ParseTimeOfDay(widestr::FromUtf8(arg.substr(0, ws).c_str()).GetText());
    times->m_uEnd = strutil::ParseTimeOfDay(widestr::FromUtf8(arg.substr(e).c_str()).GetText());
  } else if (keyword == "slides") {
    std::string folder;
    if (SlidesFolder(arg, &folder))
      *slides = widestr::FromUtf8(folder.c_str());
    else
      syslog(LOG_ERR, "E: SSMan: slides folder \"%s\" refused\n", arg.c_str());
  } else if (keyword == "inactive") {
    times->m_bActive = 0;
  }
}

// Reads up to 1023 bytes, stopping after a line feed; 0 at the end.
size_t ReadPiece(FILE* file, char* buf, size_t size, bool* ended) {
  // No terminating null is written, so the caller must go by the returned length.
  size_t n = 0;
  *ended = false;
  while (n + 1 < size) {
    int c = getc(file);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') {
      *ended = true;
      break;
    }
  }
  return n;
}

const window& ShownWindow() { return vSsMan.m_bPreview ? vSsMan.m_Preview : vSsMan.m_Normal; }

void SendWindow() { videoctl::SetWindow(ShownWindow().area, ShownWindow().mode); }

// Swapping with an empty vector gives the memory back, which clear() need not do.
void FreeRecords() { std::vector<playlist>().swap(vSsMan.avPlaylists); }

// The reference is good until the next LoadPlaylists, which discards all records.
playlist& Record(uint32_t uIdx) {
  const std::vector<playlist>& avPlaylists = vSsMan.avPlaylists;
  UI_ASSERT(uIdx<avPlaylists.size(), "ssman");
  return vSsMan.avPlaylists[uIdx];
}

void StoreDaypart(const playlist& p) {
  vCfgSetting.SetDaypart(p.m_sName, p.m_Eff.m_bActive != 0, p.m_Eff.m_uStart, p.m_Eff.m_uEnd);
}

// Turns seconds since midnight into an absolute time on the given date. 86400 gives hour 24, which
// mktime carries over to midnight of the next day.
time_t LocalTimeOfDay(const struct tm& date, uint32_t seconds) {
  struct tm t = date;
  t.tm_hour = static_cast<int>(seconds / 3600);
  t.tm_min = static_cast<int>(seconds / 60 % 60);
  t.tm_sec = static_cast<int>(seconds % 60);
  // With -1 mktime works out itself whether daylight saving applies at that hour, which can differ
  // from the state at the time of the call.
  t.tm_isdst = -1;
  return mktime(&t);
}

}  // namespace

void Init() {
  vSsMan.m_Normal = {{0, 0, 100, 100}, 0};
  vSsMan.m_Preview = {{0, 0, 100, 100}, 0};
  // Makes the first ApplySettings read the media folder.
  vSsMan.m_bReloadPending = 1;
  vSsMan.m_bFeatureKnown = 0;
  vSsMan.m_bNoSchedule = 1;
  vSsMan.m_bPreview = 0;
  videoctl::SetWindow(vSsMan.m_Normal.area, vSsMan.m_Normal.mode);
  vSsMan.m_sCurName = widestr();
  vSsMan.m_sCurSlides = widestr();
  vSsMan.m_iCurIdx = -1;
  // Start and end are equal, so the slot is empty and the first Poll with scheduling enabled picks
  // a playlist.
  vSsMan.m_tSlotStart = vSsMan.m_tSlotEnd = Now();
}

void Close() {
  videoctl::SetState(videoctl::STATE_STOPPED);
  FreeRecords();
}

// The "time" feature is asked for once, as soon as the component is present. Until then
// m_bNoSchedule stays 1 and Schedule chooses the default list.
void Poll() {
  if (!vSsMan.m_bFeatureKnown && syscfgsystem::IsPresent(syscfgsystem::COMP_SYSMAN)) {
    vSsMan.m_bFeatureKnown = 1;
    vSsMan.m_bNoSchedule = syscfgsystem::HasFeature(syscfgsystem::COMP_SYSMAN, widestr(L"time")) ? 0 : 1;
    Schedule();
  }
  if (!vSsMan.m_bNoSchedule) {
    time_t now = Now();
    // The end is not part of the slot. The test against the start notices a clock that was set
    // back.
    if (now < vSsMan.m_tSlotStart || now >= vSsMan.m_tSlotEnd) Schedule();
  }
}

// The defaults set first apply to whatever the file leaves out: active, from second 0 to second 60
// of the day, and no slide folder.
void ParsePlaylistStream(FILE* file, playtimes* times, widestr* slides) {
  *times = {1, 0, 60};
  *slides = widestr();
  char buf[1024];
  bool tooLong = false;
  for (;;) {
    bool ended;
    size_t n = ReadPiece(file, buf, sizeof buf, &ended);
    if (n == 0) break;
    // A full piece without a line feed is the start of an overlong line. For 1500 bytes the pieces
    // of 1023 and 477 are both skipped, and the line feed in the second ends the skipping. A line
    // of exactly 1023 bytes with its line feed is still read.
    if (tooLong || (n == sizeof buf - 1 && !ended)) {
      // A line longer than the buffer is ignored up to its end.
      tooLong = !ended;
      continue;
    }
    // Lets a line count whose colon follows a stray carriage return, as with line feed plus
    // carriage return endings.
    size_t start = (buf[0] == '\r' && n > 1) ? 1 : 0;
    if (buf[start] != ':') continue;
    // A NUL byte ends the line's text.
    Directive(std::string(buf + start, strnlen(buf + start, n - start)), times, slides);
  }
}

bool ParsePlaylist(const widestr& name, playtimes* times, widestr* slides) {
  const char* path = filesys::GetPath(FOLDER_SLIDES, nullptr, name.GetText());
  if (!path) return false;
  const std::string own(path);
  FILE* file = regfile::OpenRead(own.c_str());
  if (!file) {
    if (errno == EINVAL) syslog(LOG_ERR, "E: SSMan: playlist %s is not a regular file, skipped\n", own.c_str());
    return false;
  }
  ParsePlaylistStream(file, times, slides);
  fclose(file);
  return true;
}

void LoadPlaylists() {
  FreeRecords();
  // Forgetting the current name makes the next ApplyPlaylist start the player again even when the
  // same list is chosen, since its content may have changed.
  vSsMan.m_sCurName = widestr();
  playtimes scratch;
  // The default list has no daypart of its own: its times go to scratch and are dropped, and just
  // its slide folder is kept.
  if (!ParsePlaylist(widestr(kDefaultList), &scratch, &vSsMan.m_sDefaultSlides)) vSsMan.m_sDefaultSlides = widestr();
  const char* folder = filesys::GetPath(FOLDER_SLIDES);
  std::unique_ptr<filesysdiritt> dir(folder ? filesys::OpenDir(folder) : nullptr);
  if (dir) {
    widestr name;
    bool isDir = false;
    while (dir->Next(name, isDir)) {
      // Accepts names that start with "list" and have the extension txt, except the default list,
      // which is not a scheduled record.
      if (name.IsEqual(widestr(kDefaultList)) || wcsncmp(name.GetText(), L"list", 4) != 0 ||
          !strutil::GetExtension(name.GetText()).IsEqualLatin1("txt"))
        continue;
      if (isDir) {
        syslog(LOG_ERR, "E: SSMan: playlist %ls is a folder, skipped\n", name.GetText());
        continue;
      }
      playlist p;
      if (!ParsePlaylist(name, &p.m_File, &p.m_sSlides)) continue;
      p.m_sName = name;
      p.m_Eff = p.m_File;
      vSsMan.avPlaylists.push_back(p);
    }
  }
  // The order decides priority, because Schedule lets a later playlist win over an earlier one
  // when dayparts overlap. Sorting by name makes that independent of the order in which the folder
  // is read.
  std::stable_sort(vSsMan.avPlaylists.begin(), vSsMan.avPlaylists.end(),
                   [](const playlist& a, const playlist& b) { return a.m_sName.IsLess(b.m_sName); });
  // Must be cleared before the call below, because ApplySettings calls LoadPlaylists again while
  // it is set.
  vSsMan.m_bReloadPending = 0;
  ApplySettings();
}

// Works out the effective times of the playlists and then runs Schedule. With a reload pending it
// hands over to LoadPlaylists, which comes back here once the records are fresh.
void ApplySettings() {
  const bool custom = vCfgSetting.IsCustomDayparts();
  if (vSsMan.m_bReloadPending) {
    LoadPlaylists();
    return;
  }
  // The stored dayparts are left in the settings here; the file times simply take their place.
  if (!custom) {
    for (playlist& p : vSsMan.avPlaylists) p.m_Eff = p.m_File;
    Schedule();
    return;
  }
  for (playlist& p : vSsMan.avPlaylists) {
    bool active = false;
    uint32_t from = 0, to = 0;
    if (vCfgSetting.FindDaypart(p.m_sName, &active, &from, &to)) {
      p.m_Eff = {static_cast<uint8_t>(active ? 1 : 0), from, to};
    } else {
      // A playlist without a stored daypart starts from its file times, which are saved at once so
      // that the settings hold an entry for it.
      p.m_Eff = p.m_File;
      StoreDaypart(p);
    }
  }
  // Gathers the stored names, strikes out those that still have a playlist and removes the rest.
  // Collecting first keeps the index loop from running over a list that is being changed.
  std::set<widestr> stale;
  for (uint32_t i = 0; i < vCfgSetting.GetDaypartCount(); ++i) {
    widestr file;
    vCfgSetting.GetDaypart(i, &file, nullptr, nullptr, nullptr);
    stale.insert(file);
  }
  for (const playlist& p : vSsMan.avPlaylists) stale.erase(p.m_sName);
  for (const widestr& name : stale) vCfgSetting.RemoveDaypart(name);
  Schedule();
}

void SetScheduleCustom(bool on) {
  if (vCfgSetting.IsCustomDayparts() == on) return;
  vCfgSetting.SetCustomDayparts(on);
  ApplySettings();
}

bool IsScheduleCustom() { return vCfgSetting.IsCustomDayparts(); }
uint32_t GetPlaylistCount() { return static_cast<uint32_t>(vSsMan.avPlaylists.size()); }
const wchar_t* GetDefaultPlaylistName() { return kDefaultList; }
widestr GetPlaylistName(uint32_t uIdx) { return Record(uIdx).m_sName; }
bool IsPlaylistActive(uint32_t uIdx) { return Record(uIdx).m_Eff.m_bActive != 0; }
uint32_t GetPlaylistStart(uint32_t uIdx) { return Record(uIdx).m_Eff.m_uStart; }
uint32_t GetPlaylistEnd(uint32_t uIdx) { return Record(uIdx).m_Eff.m_uEnd; }

namespace {

// Shared by the three setters below. False means the custom schedule is off and nothing changed;
// an equal value counts as success without a write. A real change is stored in the settings and
// scheduled at once, so it can switch the playlist immediately.
template <typename T> bool SetEffective(uint32_t uIdx, T playtimes::*field, T value) {
  playlist& p = Record(uIdx);
  if (!vCfgSetting.IsCustomDayparts()) return false;
  if (p.m_Eff.*field == value) return true;
  p.m_Eff.*field = value;
  StoreDaypart(p);
  Schedule();
  return true;
}

}  // namespace

bool SetPlaylistActive(uint32_t uIdx, bool active) {
  // The type is named because the conditional expression is an int, which would clash with the
  // uint8_t field when the template type is deduced.
  return SetEffective<uint8_t>(uIdx, &playtimes::m_bActive, active ? 1 : 0);
}
bool SetPlaylistStart(uint32_t uIdx, uint32_t seconds) { return SetEffective(uIdx, &playtimes::m_uStart, seconds); }
bool SetPlaylistEnd(uint32_t uIdx, uint32_t seconds) { return SetEffective(uIdx, &playtimes::m_uEnd, seconds); }

// With the custom schedule on, ApplySettings no longer finds an entry, so it takes the file times
// again and stores them.
void ResetPlaylist(uint32_t uIdx) {
  vCfgSetting.RemoveDaypart(Record(uIdx).m_sName);
  ApplySettings();
}

// Chooses the playlist for the current local time and the slot after which Poll asks again.
// Without scheduling, or when no daypart matches, the index stays -1, which ApplyPlaylist takes as
// the default list.
void Schedule() {
  const time_t now = Now();
  struct tm local;
  localtime_r(&now, &local);
  const uint32_t t = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  uint32_t S = 0, E = kDay;
  int32_t index = -1;
  const std::vector<playlist>& recs = vSsMan.avPlaylists;
  if (!vSsMan.m_bNoSchedule && !recs.empty()) {
    for (size_t i = 0; i < recs.size(); ++i) {
      const playtimes& p = recs[i].m_Eff;
      if (!p.m_bActive) continue;
      // A daypart within one day. There is no break on a match, so the last matching playlist in
      // name order wins.
      if (p.m_uStart < p.m_uEnd) {
        if (p.m_uStart <= t && t < p.m_uEnd) {
          S = p.m_uStart;
          E = p.m_uEnd;
          index = static_cast<int32_t>(i);
        }
      } else if (t < p.m_uStart) {
        if (t < p.m_uEnd) {
          S = 0;
          E = p.m_uEnd;
          index = static_cast<int32_t>(i);
        }
      } else {
        S = p.m_uStart;
        E = kDay;
        index = static_cast<int32_t>(i);
      }
    }
    // A later playlist that begins or ends inside the slot cuts it short.
    for (size_t i = static_cast<size_t>(index + 1); i < recs.size(); ++i) {
      const playtimes& p = recs[i].m_Eff;
      if (!p.m_bActive) continue;
      if (S < p.m_uEnd && p.m_uEnd < E) S = p.m_uEnd;
      if (S < p.m_uStart && p.m_uStart <= E) E = p.m_uStart;
    }
  }
  vSsMan.m_tSlotStart = LocalTimeOfDay(local, S);
  vSsMan.m_tSlotEnd = LocalTimeOfDay(local, E);
  vSsMan.m_iCurIdx = index;
  // During a preview just the index and slot are recorded; EndPreview applies them later.
  if (!vSsMan.m_bPreview) ApplyPlaylist(index, 0);
}

// Any index without a record, such as -1, means the default list. The player is called when the
// name differs from the current one, so rescheduling the same playlist does not restart it.
void ApplyPlaylist(int32_t index, uint8_t loop) {
  widestr name(kDefaultList);
  widestr slides = vSsMan.m_sDefaultSlides;
  if (index >= 0 && static_cast<size_t>(index) < vSsMan.avPlaylists.size()) {
    name = vSsMan.avPlaylists[static_cast<size_t>(index)].m_sName;
    slides = vSsMan.avPlaylists[static_cast<size_t>(index)].m_sSlides;
  }
  if (!name.IsEqual(vSsMan.m_sCurName)) {
    vSsMan.m_sCurName = name;
    std::unique_ptr<char[]> utf8(name.ToUtf8Array());
    printf("SSMan: playlist \"%s\"\n", utf8 ? utf8.get() : "");
    fflush(stdout);
    videoctl::Play(filesys::GetPathW(FOLDER_SLIDES, nullptr, name.GetText()), loop);
  }
  // Compared apart from the name, so that two playlists sharing a slide folder do not interrupt
  // the slide show.
  if (!slides.IsEqual(vSsMan.m_sCurSlides)) {
    vSsMan.m_sCurSlides = slides;
    std::unique_ptr<char[]> utf8(slides.ToUtf8Array());
    printf("SSMan: slides \"%s\"\n", utf8 ? utf8.get() : "");
    fflush(stdout);
    images::SetSlideFolder(slides);
    images::LoadNextSlide();
  }
}

int32_t GetCurrentIndex() { return vSsMan.m_iCurIdx; }

void GetSlot(time_t* start, time_t* end) {
  *start = vSsMan.m_tSlotStart;
  *end = vSsMan.m_tSlotEnd;
}

// The area is remembered even during a preview and sent when the preview ends. SetPreviewWindow
// works the other way round.
void SetWindow(const rect& area, uint32_t mode) {
  window& w = vSsMan.m_Normal;
  if (area == w.area && mode == w.mode) return;
  w = {area, mode};
  if (!vSsMan.m_bPreview) SendWindow();
}

void SetPreviewWindow(const rect& area, uint32_t mode) {
  window& w = vSsMan.m_Preview;
  if (area == w.area && mode == w.mode) return;
  w = {area, mode};
  if (vSsMan.m_bPreview) SendWindow();
}

// May be called again during a preview to show another playlist; the window is sent on the first
// call.
void StartPreview(int32_t index) {
  if (!vSsMan.m_bPreview) {
    vSsMan.m_bPreview = 1;
    SendWindow();
  }
  ApplyPlaylist(index, 1);
}

void EndPreview() {
  if (!vSsMan.m_bPreview) return;
  // Must come before SendWindow, which picks the window by this flag.
  vSsMan.m_bPreview = 0;
  SendWindow();
  // Returns to the playlist that Schedule chose last, which may have changed while the preview
  // ran.
  ApplyPlaylist(vSsMan.m_iCurIdx, 1);
}

void ShowVideo() { videoctl::SetState(videoctl::STATE_SHOWN); }
void HideVideo() { videoctl::SetState(videoctl::STATE_HIDDEN); }
void StopVideo() { videoctl::SetState(videoctl::STATE_STOPPED); }
void RequestPlayerCode2() { videoctl::RequestCode2(); }

}  // namespace ssman
