/*
 * Turns the buffer that a framebuffer file currently shows into a PNG picture. The recorded pan
 * offset is fetched and range-checked first, then exactly one screen is read from that line of the
 * file, and its words are repacked as RGB for libpng. A failing step returns false with *error
 * filled, and the picture is written only after the whole screen was read.
 */
#include "fbshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fbfile.h"

namespace fbshot {

bool ShownLine(const std::string& fbPath, uint32_t* line, std::string* error) {
  *line = fbfile::ReadPanOffset(fbPath);
  if (*line <= fbfile::HEIGHT * (fbfile::BUFFERS - 1)) return true;
  *error = fbPath + ": pan offset " + std::to_string(*line) + " out of range";
  return false;
}

bool ReadShown(const std::string& fbPath, std::vector<uint32_t>* pixels, std::string* error) {
  uint32_t offset;
  if (!ShownLine(fbPath, &offset, error)) return false;
  int fd = open(fbPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = fbPath + ": " + strerror(errno);
    return false;
  }
  // The file holds the words in the machine's byte order, little-endian on
  // both targets: bytes B, G, R, A.
  std::vector<uint8_t> raw(size_t{fbfile::LINE_LENGTH} * fbfile::HEIGHT);
  ssize_t n = pread(fd, raw.data(), raw.size(), off_t(offset) * fbfile::LINE_LENGTH);
  close(fd);
  if (n != static_cast<ssize_t>(raw.size())) {
    *error = fbPath + ": shorter than its buffers";
    return false;
  }
  pixels->assign(raw.size() / 4, 0);
  // Bytes 33 22 11 FF become the word 0xFF112233.
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = uint32_t(raw[4 * i]) | uint32_t(raw[4 * i + 1]) << 8 | uint32_t(raw[4 * i + 2]) << 16 |
                   uint32_t(raw[4 * i + 3]) << 24;
  return true;
}

bool WritePng(const uint32_t* pixels, uint32_t width, uint32_t height, size_t stride, const std::string& pngPath,
              std::string* error) {
  std::vector<uint8_t> rgb(size_t{width} * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t p = pixels[y * stride + x];
      uint8_t* out = &rgb[(size_t{y} * width + x) * 3];
      out[0] = uint8_t(p >> 16);
      out[1] = uint8_t(p >> 8);
      out[2] = uint8_t(p);
    }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB;
  // Row stride 0 tells libpng that the rows are packed without gaps, as rgb is; the caller's
  // stride was already dropped in the copy above.
  if (!png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), 0, nullptr)) {
    *error = pngPath + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool Write(const std::string& fbPath, const std::string& pngPath, std::string* error) {
  std::vector<uint32_t> pixels;
  if (!ReadShown(fbPath, &pixels, error)) return false;
  return WritePng(pixels.data(), fbfile::WIDTH, fbfile::HEIGHT, fbfile::WIDTH, pngPath, error);
}

}  // namespace fbshot
