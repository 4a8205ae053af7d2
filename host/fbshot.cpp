#include "fbshot.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fbfile.h"

namespace fbshot {

bool ReadShown(const std::string& fbPath, std::vector<uint32_t>* pixels, std::string* error) {
  uint32_t offset = fbfile::ReadPanOffset(fbPath);
  if (offset > fbfile::HEIGHT * (fbfile::BUFFERS - 1)) {
    *error = "pan offset out of range";
    return false;
  }
  int fd = open(fbPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = fbPath + ": " + strerror(errno);
    return false;
  }
  size_t bytes = size_t{fbfile::LINE_LENGTH} * fbfile::HEIGHT;
  pixels->assign(bytes / 4, 0);
  // The file holds the words in the machine's byte order, little-endian on
  // both targets: bytes B, G, R, A.
  std::vector<uint8_t> raw(bytes);
  ssize_t n = pread(fd, raw.data(), bytes, off_t(offset) * fbfile::LINE_LENGTH);
  close(fd);
  if (n != static_cast<ssize_t>(bytes)) {
    *error = fbPath + ": short read";
    return false;
  }
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = uint32_t(raw[4 * i]) | uint32_t(raw[4 * i + 1]) << 8 | uint32_t(raw[4 * i + 2]) << 16 |
                   uint32_t(raw[4 * i + 3]) << 24;
  return true;
}

bool Write(const std::string& fbPath, const std::string& pngPath, std::string* error) {
  std::vector<uint32_t> pixels;
  if (!ReadShown(fbPath, &pixels, error)) return false;
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[3 * i] = uint8_t(pixels[i] >> 16);
    rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
    rgb[3 * i + 2] = uint8_t(pixels[i]);
  }
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = fbfile::WIDTH;
  image.height = fbfile::HEIGHT;
  image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), 0, nullptr)) {
    *error = pngPath + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace fbshot
