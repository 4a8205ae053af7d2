// A private UI_ROOT for fuzz targets that read their input from a file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzzroot {

// Makes a temporary root and points UI_ROOT at it.
inline std::string Make() {
  char tmpl[] = "/tmp/uifuzz.XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  setenv("UI_ROOT", tmpl, 1);
  return tmpl;
}

// Writes the bytes to a host path, making its folders first.
inline void Write(const std::string& path, const uint8_t* data, size_t size) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  size_t off = 0;
  while (off < size) {
    ssize_t n = write(fd, data + off, size - off);
    if (n <= 0) abort();
    off += static_cast<size_t>(n);
  }
  close(fd);
}

}  // namespace fuzzroot
