// Stand-in of the page registry: records every message sent, so tests can
// check what the platform modules announced.
#pragma once

#include <cstdint>
#include <vector>

namespace pagesstub {

struct sentmessage {
  uint32_t m_uPage;
  int32_t m_iCode;
  uint32_t m_uA;
  uint32_t m_uB;
};

const std::vector<sentmessage>& GetSent();
void ClearSent();

}  // namespace pagesstub
