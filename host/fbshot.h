// The shown buffer of a file-backed framebuffer as a PNG picture (the
// developer tool tools/fbshot and the tests that look at the screen).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fbshot {

// The 1024 x 768 pixels (0xAARRGGBB) of the buffer that the last pan showed;
// false with *error set when the file cannot be read.
bool ReadShown(const std::string& fbPath, std::vector<uint32_t>* pixels, std::string* error);
// Writes the shown buffer to pngPath as an RGB picture (alpha dropped).
bool Write(const std::string& fbPath, const std::string& pngPath, std::string* error);

}  // namespace fbshot
