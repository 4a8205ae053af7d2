// Stand-in for the security module: nobody logged in, the dispenser unlocked.
#include "secureuser.h"

uint32_t secureuser::GetCurrentLevel() { return SECLEVEL_LOCK; }
bool secureuser::Load() { return true; }
void secureuser::Close() {}
