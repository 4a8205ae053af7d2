// Stand-in for the settings: loading always succeeds with nothing read.
#include "cfgsetting.h"

cfgsetting vCfgSetting;

int cfgsetting::Load() { return 1; }
