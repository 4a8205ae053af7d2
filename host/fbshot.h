// The shown buffer of a file-backed framebuffer as a PNG picture (the
// developer tools tools/fbshot and tools/view, and the tests that look at the
// screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fbshot {

// The first line of the buffer that the last pan showed (the offset in
// <fb>.pan); false with *error set when it lies outside the buffers.
bool ShownLine(const std::string& fbPath, uint32_t* line, std::string* error);
// The 1024 x 768 pixels (0xAARRGGBB) of the buffer that the last pan showed;
// false with *error set when the file cannot be read.
bool ReadShown(const std::string& fbPath, std::vector<uint32_t>* pixels, std::string* error);
// Writes width x height pixels (0x..RRGGBB, rows stride words apart) to
// pngPath as an RGB picture.
bool WritePng(const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride, const std::string& pngPath,
              std::string* error);
// Writes the shown buffer to pngPath as an RGB picture (alpha dropped).
bool Write(const std::string& fbPath, const std::string& pngPath, std::string* error);

}  // namespace fbshot
