// The process entry: signals, the system configuration and service links, the
// watchdog descriptor and the framebuffers, then the application run.
#include <sys/stat.h>
#include <syslog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/syscfgsystem.h"
#include "dloglink.h"
#include "linux/app.h"
#include "linux/linuxgfx.h"
#include "linux/mainloop.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"

namespace {

bool InstallSignals() {
  struct sigaction sa;
  if (sigaction(SIGINT, nullptr, &sa) != 0) return false;
  sa.sa_handler = mainloop::OnQuitSignal;
  sa.sa_flags = 0;
  return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Whole lines of standard output, also into a file or pipe, so they keep
  // their place among the log lines of standard error.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  umask(007);
  openlog("UI", LOG_PERROR, LOG_USER);
  signal(SIGPIPE, SIG_IGN);
  if (!InstallSignals()) {
    syslog(LOG_CRIT, "Error setting up signal handler\n");
    return -1;
  }

  sysmanlink::Init();
  sysman::InitRequests();
  syscfgsystem::Load();
  dloglink::Init();

  mainloop::SetWatchdog(argc > 1 ? mainloop::ParseWatchdog(argv[1]) : -1);

  if (!vScreen.Open()) {
    syslog(LOG_CRIT, "Error opening framebuffers\n");
    return -1;
  }

  const char* narrow = syscfgsystem::ToNarrow(syscfgsystem::GetSetting(L"dispctl"));
  std::string serial = narrow ? narrow : "";
  uint32_t result = app::Run(serial.c_str());

  mainloop::CloseWatchdog();
  dloglink::Close();
  vScreen.Close();
  sysman::ShutdownRequests();
  sysmanlink::Close();
  syscfgsystem::Unload();
  return static_cast<int>(result);
}
