// The page as it stands on the tower: the program draws its pages turned on
// the panel (the orientation flags of its screens), and the developer tools
// turn the panel's picture and their touch points back by the same flags.
// A turn is the integer map from a point of the upright page to the panel's
// pixel, built from the program's own orientation geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cmnctl/orient.h"

namespace upright {

struct turn {
  int32_t width = 0, height = 0;     // of the upright page
  orient::point origin{0, 0};        // the panel pixel of the upright page's (0, 0)
  orient::point ex{1, 0}, ey{0, 1};  // panel steps of one upright pixel along x and y

  orient::point ToPanel(int32_t x, int32_t y) const;
};

// The turn of orientation flags on a panel of w x h pixels.
turn For(uint32_t flags, int32_t panelW, int32_t panelH);
// The turn by which the program's pages stand upright on the 1024 x 768 panel.
turn Program();

// Writes the upright picture of panel pixels (rows stride words apart) to
// out, turn.width x turn.height words.
void Apply(const turn& t, const uint32_t* panel, size_t stride, uint32_t* out);

// Writes the shown buffer of a file-backed framebuffer to pngPath, turned
// upright by Program() or, with turned false, as it lies on the panel.
bool WriteShown(const std::string& fbPath, const std::string& pngPath, bool turned, std::string* error);

}  // namespace upright
