// fbshot <fb> <out.png>: writes the buffer that a file-backed framebuffer
// shows (the offset recorded in <fb>.pan) as an RGB PNG picture.
#include <cstdio>
#include <string>

#include "fbshot.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fbshot <fb> <out.png>\n");
    return 2;
  }
  std::string error;
  if (!fbshot::Write(argv[1], argv[2], &error)) {
    fprintf(stderr, "fbshot: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
