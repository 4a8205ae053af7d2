// Start-up with a settings.xml far above the size limit (50 MB, well formed)
// against start-up with the sample's own: the configuration loads of the
// start-up order (system configuration, machine model, locales, brand and
// flavor folders, settings, security levels) over the sample dispenser. The
// baseline is the start-up with the sample file, measured in the same run;
// the oversized file is refused before parsing, so the goal is a ratio of at
// most 1.2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "base/syscfgsystem.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

struct sample {
  testsupport::SandboxRoot box;
  std::string settings;
  sample() {
    std::string cmd = "bash " + testsupport::SourceDir() + "/scripts/layout-sample.sh " + box.Root();
    if (system(cmd.c_str()) != 0) abort();
    settings = box.ReadFile("/var/zerbix/settings.xml");
    vTextTable.SetBuiltin(vTextLanguages);
  }
};

sample& Sample() {
  static sample s;
  return s;
}

void StartUp() {
  syscfgsystem::Load();
  vCfgModel.Load();
  vCfgLocale.Load();
  vCfgBrandDb.Reset();
  vCfgFlavorDb.Reset();
  cfgsyrup::LoadBrands();
  cfgsyrup::LoadFlavors();
  vCfgSetting.Load();
  secureuser::Load();
  secureuser::Close();
  syscfgsystem::Unload();
}

void Run(benchmark::State& state, const std::string& settings) {
  sample& s = Sample();
  s.box.WriteFile("/var/zerbix/settings.xml", settings);
  {
    testsupport::StdoutCapture quiet;
    for (auto _ : state) StartUp();
  }
  s.box.WriteFile("/var/zerbix/settings.xml", s.settings);
}

void BM_StartUpSampleBaseline(benchmark::State& state) { Run(state, Sample().settings); }
BENCHMARK(BM_StartUpSampleBaseline)->Unit(benchmark::kMillisecond);

void BM_StartUpOversizedSettings(benchmark::State& state) {
  std::string huge = "<settings><valves>";
  huge.reserve(50u << 20);
  while (huge.size() < (50u << 20) - 64) huge += "<valve><physical>V1</physical><brand>cola</brand></valve>";
  huge += "</valves></settings>";
  Run(state, huge);
}
BENCHMARK(BM_StartUpOversizedSettings)->Unit(benchmark::kMillisecond);

}  // namespace
