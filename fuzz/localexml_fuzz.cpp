// locale.xml loading: any file content gives a usable locale list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cfglocale.h"
#include "support/fuzzroot.h"
#include "texttable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  // The comma expression runs both setup calls a single time, before the first load. Writing
  // nothing with size 0 still creates the folders and an empty file, and the null pointer is not
  // read.
  static bool once = (vTextTable.SetBuiltin(vTextLanguages), fuzzroot::Write(root + "/usr/zerbix/images/flags/a.tga", nullptr, 0), true);
  (void)once;
  fuzzroot::Write(root + "/usr/zerbix/locale.xml", data, size);
  cfglocale list;
  if (!list.Load() || list.GetCount() < 1 || list.GetCurrent() >= list.GetCount()) abort();
  return 0;
}
