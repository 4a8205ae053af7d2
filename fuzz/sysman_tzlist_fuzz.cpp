// Opens a zone information file made of the input and reads every cell.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <memory>

#include "sysman/tzlist.h"

// Keeps the text walks from being optimised away.
size_t g_zoneFuzzSink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("zones", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) return 0;
  wchar_t path[64];
  swprintf(path, 64, L"/proc/self/fd/%d", fd);
  std::unique_ptr<sysman::protocoltzlist> list(sysman::OpenZoneList(path));
  close(fd);
  if (!list) return 0;
  uint32_t rows = list->GetRowCount();
  for (int32_t r = -1; r <= static_cast<int32_t>(rows < 64 ? rows : 64); ++r) {
    for (uint32_t c = 0; c < 34; ++c) {
      const wchar_t* text;
      float f;
      int32_t i;
      if (list->GetText(r, c, &text)) g_zoneFuzzSink += wcslen(text);
      (void)list->GetFloat(r, c, &f);
      (void)list->GetInteger(r, c, &i);
    }
  }
  return 0;
}
