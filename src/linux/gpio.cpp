/*
 * Drives digital lines through sysfs files and keeps their last sampled levels in vMask, one bit
 * per line. Init looks up the paths, exports the lines, opens the files and starts a worker thread
 * that samples the levels. The getters read only the mask, so a reading can lag the line by about
 * one sampling period, while writes go to the files directly from the caller. General lines and
 * buttons share one table, with the buttons starting at FIRST_COUNT.
 */
#include "linux/gpio.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "base/osutil.h"
#include "base/syscfgsystem.h"
#include "base/uiroot.h"
#include "base/utf8str.h"
#include "linux/assertion.h"
#include "linux/sysfsfile.h"

namespace gpio {
namespace {

// Must not exceed 32, since each line owns one bit of the 32-bit vMask.
constexpr int32_t kLineCount = FIRST_COUNT + BUTTON_COUNT;
constexpr uint32_t kSampleMs = 50;

const wchar_t* const kNames[kLineCount] = {L"LCDEn",   L"SO1",     L"SO2",     L"SO3",     L"SO4",    L"SO5",
                                           L"SO6",     L"SO7",     L"SO8",     L"SO9",     L"SO10",   L"Button1",
                                           L"Button2", L"Button3", L"Button4", L"Button5", L"Button6"};
// Maps a bit of GetButtons to a button line: entry 1 is 3, so bit 1 comes from the line at
// FIRST_COUNT + 3.
const int32_t kButtonOrder[BUTTON_COUNT] = {0, 3, 5, 2, 4, 1};

struct line {
  syscfgsystem::gpioinfo m_Info;
  sysfsfile::attrfile m_Direction;
  sysfsfile::attrfile m_Value;  // also read by the worker (its descriptor only)
};

line vLines[kLineCount];
std::atomic<uint32_t> vMask{0};
std::atomic<bool> vRunning{false};
osthread vWorker;

std::string Resolved(const widestr& path) { return uiroot::Resolve(utf8str(path).GetText()); }

void OpenPath(sysfsfile::attrfile& f, const widestr& path, int flags) {
  f.Close();
  if (path.GetLength()) f.Open(Resolved(path), flags);
}

// Writes the line number to the export or unexport file.
bool WriteId(const widestr& path, const widestr& id) {
  if (path.GetLength() == 0) return false;
  int fd = open(Resolved(path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  utf8str text(id);
  ssize_t r = write(fd, text.GetText(), text.GetLength());
  (void)r;  // the kernel refuses a line that is already exported; that is fine
  close(fd);
  return true;
}

// Reads one byte of the value file: 1 for "1", 0 for anything else, -1 when
// nothing could be read.
int ReadLevel(const line& l) {
  char c;
  // Reading at offset 0 fetches the current level each time and leaves the descriptor's file
  // position alone.
  if (!l.m_Value.IsOpen() || pread(l.m_Value.Fd(), &c, 1, 0) != 1) return -1;
  return c == '1';
}

void SampleLine(int32_t n) {
  int level = ReadLevel(vLines[n]);
  // A failed read keeps the last known level.
  if (level < 0) return;
  uint32_t bit = 1u << n;
  if (level) vMask.fetch_or(bit, std::memory_order_relaxed);
  else vMask.fetch_and(~bit, std::memory_order_relaxed);
}

int32_t Worker(void*) {
  while (vRunning.load(std::memory_order_relaxed)) {
    Sample();
    usleep(kSampleMs * 1000);
  }
  return 0;
}

// A negative index ends the process through the assertion. One at or past count gives nullptr,
// which the write helpers ignore and Level reports as false.
line* Line(int32_t iIdx, int32_t base, int32_t count) {
  UI_ASSERT(iIdx>=0, "linux/gpio");
  return iIdx < count ? &vLines[base + iIdx] : nullptr;
}

// A level or direction that the file already holds is not written again.
void WriteValue(line* l, bool on) {
  if (l) l->m_Value.Write(on ? "1" : "0", 2);
}

void WriteDirection(line* l, bool out) {
  if (!l) return;
  const char* text = out ? "out" : "in";
  // Both lengths include the closing zero byte, as does the 2 in WriteValue.
  size_t n = out ? 4 : 3;
  if (l->m_Direction.Holds(text, n)) return;
  // A new direction sets the level anew (an output starts low), so the level
  // written last no longer stands.
  l->m_Value.Forget();
  l->m_Direction.Write(text, n);
}

// index counts over the whole table, so button callers add FIRST_COUNT. The null test comes first
// and keeps an index that is too large away from the shift.
bool Level(line* l, int32_t index) { return l && l->m_Value.IsOpen() && (vMask.load() >> index) & 1u; }

}  // namespace

bool Init() {
  vMask = 0;
  for (int32_t n = 0; n < kLineCount; ++n) {
    line& l = vLines[n];
    syscfgsystem::GetGpioPaths(kNames[n], l.m_Info);
    if (l.m_Info.m_sValue.GetLength() == 0)
      syslog(LOG_WARNING, "GPIO line %ls is not configured\n", kNames[n]);
  }
  // Every export precedes the opens below, because sysfs shows a line's direction and value files
  // only once it is exported.
  for (line& l : vLines) {
    if (l.m_Info.m_sExport.GetLength() && !WriteId(l.m_Info.m_sExport, l.m_Info.m_sExportId))
      syslog(LOG_ERR, "%m exporting gpio\n");
  }
  for (int32_t n = 0; n < kLineCount; ++n) {
    line& l = vLines[n];
    OpenPath(l.m_Direction, l.m_Info.m_sDirection, O_WRONLY);
    OpenPath(l.m_Value, l.m_Info.m_sValue, O_RDWR);
    // Seeds the mask before the worker runs. A low level means a pressed button, so without this
    // the buttons would read as pressed until the first sample.
    if (ReadLevel(l) == 1) vMask.fetch_or(1u << n);
  }
  // Set before the start, or the worker could see false and end at once.
  vRunning = true;
  if (vWorker.Start(Worker, nullptr, nullptr)) return true;
  vRunning = false;
  return false;
}

void Shutdown() {
  if (vWorker.IsDone()) printf("!!! GPIO WORKER THREAD ALREADY DEAD !!!\n");
  else printf("Waiting on gpio worker thread\n");
  fflush(stdout);
  // The worker must have ended before the files close, since it reads their descriptors. It checks
  // the flag once per round, so the wait can take a full sampling period.
  vRunning = false;
  vWorker.WaitDone();
  vWorker.Release();
  for (line& l : vLines) {
    l.m_Direction.Close();
    l.m_Value.Close();
    if (l.m_Info.m_sUnexport.GetLength() && !WriteId(l.m_Info.m_sUnexport, l.m_Info.m_sExportId))
      syslog(LOG_ERR, "%m unexporting GPIO\n");
  }
}

void Sample() {
  for (int32_t n = 0; n < kLineCount; ++n) SampleLine(n);
}

void SetValue(int32_t iIdx, bool on) { WriteValue(Line(iIdx, 0, FIRST_COUNT), on); }
void SetButtonValue(int32_t iIdx, bool on) { WriteValue(Line(iIdx, FIRST_COUNT, BUTTON_COUNT), on); }
void SetDirection(int32_t iIdx, bool out) { WriteDirection(Line(iIdx, 0, FIRST_COUNT), out); }
void SetButtonDirection(int32_t iIdx, bool out) { WriteDirection(Line(iIdx, FIRST_COUNT, BUTTON_COUNT), out); }
bool GetValue(int32_t iIdx) { return Level(Line(iIdx, 0, FIRST_COUNT), iIdx); }
bool GetButtonValue(int32_t iIdx) { return Level(Line(iIdx, FIRST_COUNT, BUTTON_COUNT), FIRST_COUNT + iIdx); }

void SetButtonsInput() {
  for (int32_t b : kButtonOrder) SetButtonDirection(b, false);
}

uint32_t GetButtons() {
  uint32_t mask = 0;
  // One load serves all the buttons, so the result comes from a single snapshot of the mask.
  uint32_t levels = vMask.load();
  for (int32_t n = 0; n < BUTTON_COUNT; ++n) {
    const line& l = vLines[FIRST_COUNT + kButtonOrder[n]];
    // A line that is not there is a button that is never pressed.
    if (!l.m_Value.IsOpen()) continue;
    // Buttons are active low: a clear bit at FIRST_COUNT + 3 sets bit 1, which adds 2 to the
    // result.
    if (!((levels >> (FIRST_COUNT + kButtonOrder[n])) & 1u)) mask |= 1u << n;
  }
  return mask;
}

}  // namespace gpio
