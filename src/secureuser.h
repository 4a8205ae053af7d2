// The security model: nine user levels, login, lock and unlock. Minimal
// interface until the security module is built.
#pragma once

#include <cstdint>

enum : uint32_t {
  SECLEVEL_LOCKOUT = 0,
  SECLEVEL_LOCK = 1,
  SECLEVEL_LEVEL1 = 2,
  SECLEVEL_LEVEL2 = 3,
  SECLEVEL_LEVEL3 = 4,
  SECLEVEL_LEVEL4 = 5,
  SECLEVEL_LEVEL5 = 6,
  SECLEVEL_LEVEL6 = 7,
  SECLEVEL_MASTER = 8,
  SECLEVEL_NONE = 9,
};

class secureuser {
 public:
  static uint32_t GetCurrentLevel();
  static bool Load();
  static void Close();
};
