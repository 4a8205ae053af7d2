// An arbitrary byte stream as the touch device: events are read whole, the
// stream's end closes the device and the touch reads as released.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "linux/linuxtouch.h"
#include "support/quietstdout.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The touch source prints what it reads on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path;
  if (path.empty()) {
    char dir[] = "/tmp/touchfuzzXXXXXX";
    path = std::string(mkdtemp(dir)) + "/touch";
  }
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(data, 1, size, f);
  fclose(f);
  linuxtouch touch;
  // The first bytes choose the calibration, so the transform is fuzzed too.
  int32_t rot = size > 0 ? data[0] * 3 : 0;
  int32_t span = size > 1 ? (data[1] - 128) * 64 : 4096;
  touch.SetSize(1024, 768);
  touch.Configure(widestr::FromUtf8(path.c_str()), rot, -span, span, span, -span);
  // A pass takes a bounded number of events; the stream's end closes the device.
  touch.PollDevice();
  for (size_t pass = 0; touch.IsOpen() && pass <= size / 16 + 1; ++pass) touch.PollDevice();
  int32_t x, y;
  if (touch.IsOpen() || touch.GetTouch(x, y)) abort();
  return 0;
}
