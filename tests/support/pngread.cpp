/*
 * Decodes a PNG file through libpng's simplified API; width and height are set only on success.
 */
#include "support/pngread.h"

#include <png.h>

#include <cstring>

namespace testsupport {

bool ReadPngRgb(const std::string& path, rgbimage* out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which counts channels: 320 x 240 gives 230400 bytes.
  image.format = PNG_FORMAT_RGB;
  out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out->width = image.width;
  out->height = image.height;
  return true;
}

}  // namespace testsupport
