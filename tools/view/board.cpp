/*
 * Plays the hardware around the program by changing files: level files for sensors and buttons,
 * and a node file for the USB stick. Configure resolves the paths once, and the actions then work
 * on those stored paths. An empty path marks a line as not configured, which each action checks
 * before touching a file.
 */
#include "board.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/uiroot.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "linux/sysfsfile.h"

namespace board {

namespace {

std::string Text(xpathcontext* system, const std::string& expr) {
  widestr text;
  system->GetString(expr.c_str(), text);
  std::string path = utf8str(text).GetText();
  // An empty setting is returned unresolved, so that the actions can still recognise it as not
  // configured.
  return path.empty() ? path : uiroot::Resolve(path);
}

std::string GpioValue(xpathcontext* system, const std::string& name) {
  return Text(system, "/system/gpiolist/gpio[name='" + name + "']/value");
}

// The first character of a value file, '?' when it cannot be read.
char ReadLevel(const std::string& path) {
  char level = '?';
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (pread(fd, &level, 1, 0) != 1) level = '?';
    close(fd);
  }
  return level;
}

// Writes level ('0' or '1') to a value file as the program's sysfs writer does.
bool WriteLevel(const std::string& path, char level, std::string* error) {
  sysfsfile::attrfile file;
  bool ok = file.Open(path, O_WRONLY | O_CLOEXEC) && file.Write(&level, 1);
  if (!ok) *error = path + ": " + strerror(errno);
  return ok;
}

}  // namespace

void lines::Configure(xpathcontext* system) {
  // Names count from 1 and indexes from 0: index 9 holds SO10.
  for (int n = 0; n < SOLDOUT_LINES; ++n) m_asSoldOut[n] = GpioValue(system, "SO" + std::to_string(n + 1));
  for (int n = 0; n < BUTTONS; ++n) m_asButton[n] = GpioValue(system, "Button" + std::to_string(n + 1));
  m_sUsbNode = Text(system, "/system/settings/usbpart");
}

std::string lines::ToggleSoldOut(int n) {
  std::string name = "SO" + std::to_string(n + 1), error;
  if (m_asSoldOut[n].empty()) return name + " is not configured";
  // Only a '0' turns into '1'. A '1', or the '?' of an unreadable file, turns into '0', so the
  // line then reads sold out.
  char level = ReadLevel(m_asSoldOut[n]) == '0' ? '1' : '0';
  if (!WriteLevel(m_asSoldOut[n], level, &error)) return error;
  return name + (level == '0' ? " sold out" : " not sold out");
}

std::string lines::SetButton(int n, bool pressed) {
  std::string name = "Button" + std::to_string(n + 1), error;
  if (m_asButton[n].empty()) return name + " is not configured";
  if (!WriteLevel(m_asButton[n], pressed ? '0' : '1', &error)) return error;
  return name + (pressed ? " pressed" : " released");
}

std::string lines::ToggleUsbStick() {
  if (m_sUsbNode.empty()) return "no USB partition is configured";
  struct stat st;
  // lstat looks at the node itself, so a symbolic link counts as present even when its target is
  // gone. Pulling the stick out removes only the node; the folder and its contents stay for the
  // next time.
  if (lstat(m_sUsbNode.c_str(), &st) == 0) {
    if (unlink(m_sUsbNode.c_str()) != 0) return m_sUsbNode + ": " + strerror(errno);
    return "USB stick pulled out";
  }
  std::string stick = m_sUsbNode + ".stick";
  // The folder comes first, so that it is there by the time the node appears. One left from an
  // earlier plugging is reused, hence EEXIST is no error.
  if (mkdir(stick.c_str(), 0755) != 0 && errno != EEXIST) return stick + ": " + strerror(errno);
  // O_EXCL makes this fail if something else created the node since the lstat above.
  int fd = open(m_sUsbNode.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return m_sUsbNode + ": " + strerror(errno);
  close(fd);
  return "USB stick plugged in (" + stick + ")";
}

}  // namespace board
