// The operator settings over settings.xml. Minimal interface until the
// settings are built.
#pragma once

class cfgsetting {
 public:
  // Nonzero on success.
  int Load();
};

extern cfgsetting vCfgSetting;
