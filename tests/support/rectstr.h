// A rect as "{x, y, w, h}", for readable expectations and failure messages.
#pragma once

#include <string>

#include "gfx/rectrgn.h"

namespace testsupport {

inline std::string RectText(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

}  // namespace testsupport
