// A screen-saver list file with arbitrary content: the parsed slides folder
// never leaves the media folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "ssman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  ssman::playtimes t;
  widestr slides;
  ssman::ParsePlaylistStream(f, &t, &slides);
  fclose(f);
  const wchar_t* s = slides.GetText();
  if (s[0] == L'/' || wcsstr(s, L"/../") || wcsncmp(s, L"../", 3) == 0 || wcscmp(s, L"..") == 0) abort();
  if (t.m_bActive > 1 || t.m_uStart >= 86400 || t.m_uEnd >= 86400) abort();
  return 0;
}
