// settings.xml loading over a fixed machine model: any file content loads
// with its repairs, and the repaired document saves as a document that parses
// again. The save goes to memory through the file seam, so no input waits for
// a sync to the disk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "support/fuzzroot.h"
#include "texttable.h"
#include "support/quietstdout.h"

namespace {
const char kModel[] =
    "<machine><mounts><mount id='b'><accept><type>brand</type></accept><accept><type>water</type></accept></mount>"
    "<mount id='f'><accept><type>flavor</type><tech>LVV</tech></accept></mount></mounts><valves>"
    "<valve><physical>B1</physical><logical>0</logical><mount>b</mount><type>brand</type></valve>"
    "<valve><physical>W1</physical><logical>1</logical><flowmeter>0</flowmeter><mount>b</mount><type>water</type></valve>"
    "<valve><physical>F1</physical><logical>2</logical><logical2>3</logical2><mount>f</mount><type>flavor</type><tech>LVV</tech></valve>"
    "</valves></machine>";

// The bytes the last save wrote; the file on disk stays the input.
std::string vSaved;

ssize_t MemWrite(int, const void* data, size_t n) {
  vSaved.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}
int MemFsync(int) { return 0; }
int MemClose(int fd) { return close(fd); }
int MemRename(const char* from, const char*) { return unlink(from); }
void MemSync() {}
const filesys::fileops kMemOps = {MemWrite, MemFsync, MemClose, MemRename, MemSync};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The settings load prints its progress on standard output.
  fuzzsupport::QuietStdout(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = fuzzroot::Make();
  static bool once = [] {
    fuzzroot::Write(root + "/etc/zerbix/conf.xml", reinterpret_cast<const uint8_t*>(kModel), sizeof kModel - 1);
    vTextTable.SetBuiltin(vTextLanguages);
    vCfgModel.Load();
    vCfgLocale.Load();
    filesys::SetFileOps(&kMemOps);
    return true;
  }();
  (void)once;
  fuzzroot::Write(root + "/var/zerbix/settings.xml", data, size);
  vCfgSetting.Load();
  vSaved.clear();
  if (vCfgSetting.Save() == 1) {
    std::unique_ptr<xpathdoc> back(xpathdoc::LoadMemory(vSaved.data(), static_cast<int32_t>(vSaved.size())));
    if (!back) abort();
  }
  return 0;
}
