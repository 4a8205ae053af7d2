// Brand and flavor packages: the first byte picks plain XML or a container and
// the database; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/filesys.h"
#include "cfgsyrup.h"
#include "support/fuzzroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  if (size < 1) return 0;
  bool xml = data[0] & 1;
  bool brands = data[0] & 2;
  const wchar_t* name = xml ? L"p.xml" : L"p.pkg";
  fuzzroot::Write(root + (brands ? "/var/zerbix/brands/" : "/var/zerbix/flavors/") + (xml ? "p.xml" : "p.pkg"), data + 1,
                  size - 1);
  if (brands) {
    cfgbranddb db;
    cfgsyrup::LoadPackage(db, FOLDER_BRANDS, widestr(name), false);
    for (uint32_t c = 0; c < db.GetCategoryCount(); ++c) db.GetCategory(c);
  } else {
    cfgflavordb db;
    cfgsyrup::LoadPackage(db, FOLDER_FLAVORS, widestr(name), false);
    db.GetCategory(0);
  }
  return 0;
}
