// The viewer's read-only mapping of a file-backed framebuffer. It follows the
// file by its name: a file removed, replaced or not yet sized is let go and
// looked for again at the next update. A truncation that takes pages away
// while they are read makes that update fail (SIGBUS is caught around the
// reads) instead of ending the viewer.
//
// Main thread only: one mapping is read at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class fbmap {
 public:
  explicit fbmap(const std::string& path);
  ~fbmap();
  fbmap(const fbmap&) = delete;
  fbmap& operator=(const fbmap&) = delete;

  enum class result { SAME, CHANGED, FAILED };
  // Brings frame (LINE_LENGTH x HEIGHT bytes of fbfile.h) to the buffer that
  // the last pan showed: SAME when it held that picture already, CHANGED
  // after copying it, FAILED with *error set (frame then holds anything).
  result Update(uint8_t* frame, std::string* error);

 private:
  bool Follow(std::string* error);
  void Unmap();

  std::string m_sPath;
  const uint8_t* m_pMap = nullptr;
  dev_t m_dev = 0;
  ino_t m_ino = 0;
};
