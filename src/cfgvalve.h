// Valve vocabulary shared by the machine model, the valve records, the data
// log and the service pages: functions, techs and water types.
#pragma once

#include <cstdint>

class cfgvalve {
 public:
  enum FUNCTION : int32_t { NONE = 0, WATER = 1, BRAND = 2, FLAVOR = 3, FUNCTION_COUNT = 4 };
  enum TECH : int32_t { TECH_NONE = 0, FCV = 1, LVV = 2, LCV = 3, TECH_COUNT = 4 };
};

namespace cfgcarb {
enum : int32_t { NCARB = 0, CARB = 1, MIDCARB = 2, PREMIX = 3, COUNT = 4 };
}
