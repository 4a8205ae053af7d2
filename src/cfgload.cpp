/*
 * Runs the configuration loaders in turn; a failed model or settings load is logged and shuts
 * libxml2 down, while failed locales are replaced by defaults and start-up goes on.
 */
#include "cfgload.h"

#include <libxml/parser.h>
#include <syslog.h>

#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"

namespace cfgload {

int Load() {
  xmlInitParser();
  if (!vCfgModel.Load()) {
    syslog(LOG_CRIT, "Error reading model configuration\n");
    xmlCleanupParser();
    return 0;
  }
  if (!vCfgLocale.Load()) vCfgLocale.SetDefaults();
  cfgsyrup::LoadBrands();
  cfgsyrup::LoadFlavors();
  int result = vCfgSetting.Load();
  if (!result) {
    syslog(LOG_CRIT, "Error initializing settings\n");
    xmlCleanupParser();
    return 0;
  }
  return result;
}

}  // namespace cfgload
