// settings.xml loading over a fixed machine model: any file content loads
// with its repairs, and the repaired document saves.
#include <cstdint>
#include <string>

#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "support/fuzzroot.h"
#include "texttable.h"

namespace {
const char kModel[] =
    "<machine><mounts><mount id='b'><accept><type>brand</type></accept><accept><type>water</type></accept></mount>"
    "<mount id='f'><accept><type>flavor</type><tech>LVV</tech></accept></mount></mounts><valves>"
    "<valve><physical>B1</physical><logical>0</logical><mount>b</mount><type>brand</type></valve>"
    "<valve><physical>W1</physical><logical>1</logical><flowmeter>0</flowmeter><mount>b</mount><type>water</type></valve>"
    "<valve><physical>F1</physical><logical>2</logical><logical2>3</logical2><mount>f</mount><type>flavor</type><tech>LVV</tech></valve>"
    "</valves></machine>";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  static bool once = [] {
    fuzzroot::Write(root + "/etc/zerbix/conf.xml", reinterpret_cast<const uint8_t*>(kModel), sizeof kModel - 1);
    vTextTable.SetBuiltin(vTextLanguages);
    vCfgModel.Load();
    vCfgLocale.Load();
    return true;
  }();
  (void)once;
  fuzzroot::Write(root + "/var/zerbix/settings.xml", data, size);
  vCfgSetting.Load();
  vCfgSetting.Save();
  return 0;
}
