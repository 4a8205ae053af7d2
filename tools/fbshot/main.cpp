// fbshot [--upright] <fb> <out.png>: writes the buffer that a file-backed
// framebuffer shows (the offset recorded in <fb>.pan) as an RGB PNG picture,
// as it lies on the panel or, with --upright, turned as the page stands on
// the tower.
#include <cstdio>
#include <cstring>
#include <string>

#include "upright.h"

int main(int argc, char** argv) {
  const bool turned = argc == 4 && strcmp(argv[1], "--upright") == 0;
  if (argc != 3 && !turned) {
    fprintf(stderr, "usage: fbshot [--upright] <fb> <out.png>\n");
    return 2;
  }
  std::string error;
  if (!upright::WriteShown(argv[argc - 2], argv[argc - 1], turned, &error)) {
    fprintf(stderr, "fbshot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
