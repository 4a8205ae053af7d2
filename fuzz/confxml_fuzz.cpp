// conf.xml loading: any file content loads or fails without a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cfgmodel.h"
#include "support/fuzzroot.h"
#include "support/quietstdout.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The model load prints its progress on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  fuzzroot::Write(root + "/etc/zerbix/conf.xml", data, size);
  vCfgModel.Load();
  return 0;
}
