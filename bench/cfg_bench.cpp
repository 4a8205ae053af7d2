// Configuration loading: settings.xml of a 32-valve tower (load, save, the
// valve passes) and the brand and flavor folders with 200 and 50 packages.
// Baseline: parsing the same files with the XML wrapper alone.
#include <benchmark/benchmark.h>

#include <string>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

// Writes a machine's configuration into a sandbox folder and times the loaders on it, next to bare
// parses of the same XML. The constructor puts every file in place first, then sets the text table
// and loads model and locale. The benchmarks share this one fixture and the global configuration
// objects, so each first calls Tower() and then does, outside its timed loop, whatever loading its
// own measurement presupposes.
struct tower {
  testsupport::SandboxRoot box;
  tower() {
    std::string model = "<machine><mounts><mount id='b'><accept><type>brand</type></accept>"
                        "<accept><type>water</type></accept></mount></mounts><valves>";
    std::string settings = "<settings><valves>";
    for (int i = 0; i < 32; ++i) {
      std::string n = "V" + std::to_string(i);
      // V0 and V1 are water valves, V2 to V31 brand valves; mount b accepts both types.
      model += "<valve><physical>" + n + "</physical><logical>" + std::to_string(i) + "</logical><mount>b</mount><type>" +
               (i < 2 ? "water" : "brand") + "</type></valve>";
      // With 32 valves the modulo changes nothing: the ids run from b0 to b31, each of which has a
      // package below.
      settings += "<valve><physical>" + n + "</physical><brand>b" + std::to_string(i % 200) + "</brand><ratio>5</ratio>"
                  "<calibration><type>brand</type><tech>FCV</tech><value>36</value></calibration></valve>";
    }
    box.WriteFile("/etc/zerbix/conf.xml", model + "</valves></machine>");
    box.WriteFile("/var/zerbix/settings.xml", settings + "</valves></settings>");
    // 7919 shares no factor with 200, so the names are all different but out of file order: b1 is
    // "Brand 119", b2 "Brand 38".
    for (int p = 0; p < 200; ++p)
      box.WriteFile("/var/zerbix/brands/b" + std::to_string(p) + ".xml",
                    "<brandlist><version><date>2026-01-01</date></version><brand><id>b" + std::to_string(p) +
                        "</id><name>Brand " + std::to_string(p * 7919 % 200) + "</name><group>G" + std::to_string(p % 9) +
                        "</group><ratio>5</ratio><gfx>b.png</gfx></brand></brandlist>");
    for (int p = 0; p < 50; ++p)
      box.WriteFile("/var/zerbix/flavors/f" + std::to_string(p) + ".xml",
                    "<flavorlist><flavor><id>f" + std::to_string(p) + "</id><name>Flavor " + std::to_string(p) +
                        "</name><ratio>20</ratio><textgfx>f.png</textgfx></flavor></flavorlist>");
    vTextTable.SetBuiltin(vTextLanguages);
    vCfgModel.Load();
    vCfgLocale.Load();
  }
};

tower& Tower() {
  // Built on the first call and kept until exit, so the files are written once, outside the timed
  // loops.
  static tower t;
  return t;
}

void BM_ParseSettingsBaseline(benchmark::State& state) {
  Tower();
  // The caller owns the parsed document; freeing it is part of the measured time, as is building
  // the path.
  for (auto _ : state) delete xpathdoc::Load(filesys::GetPath(FOLDER_DATA, nullptr, L"settings.xml"));
}
BENCHMARK(BM_ParseSettingsBaseline);

void BM_SettingsLoad(benchmark::State& state) {
  Tower();
  cfgsyrup::LoadBrands();
  for (auto _ : state) vCfgSetting.Load();
}
BENCHMARK(BM_SettingsLoad);

void BM_SettingsSave(benchmark::State& state) {
  Tower();
  vCfgSetting.Load();
  for (auto _ : state) vCfgSetting.Save();
}
BENCHMARK(BM_SettingsSave);

void BM_LoadValves(benchmark::State& state) {
  Tower();
  vCfgSetting.Load();
  for (auto _ : state) vCfgSetting.LoadValves();
}
BENCHMARK(BM_LoadValves);

void BM_ParsePackagesBaseline(benchmark::State& state) {
  Tower();
  for (auto _ : state)
    for (int p = 0; p < 250; ++p) {
      // Numbers 0 to 199 name brand files, the rest flavor files counted from 0 again: 200 gives
      // f0.xml, 249 f49.xml.
      std::wstring name = p < 200 ? L"b" + std::to_wstring(p) + L".xml" : L"f" + std::to_wstring(p - 200) + L".xml";
      delete xpathdoc::Load(filesys::GetPath(p < 200 ? FOLDER_BRANDS : FOLDER_FLAVORS, nullptr, name.c_str()));
    }
}
BENCHMARK(BM_ParsePackagesBaseline);

void BM_LoadDatabases(benchmark::State& state) {
  Tower();
  for (auto _ : state) {
    // The resets sit inside the loop, so their cost counts towards each pass.
    vCfgBrandDb.Reset();
    vCfgFlavorDb.Reset();
    cfgsyrup::LoadBrands();
    cfgsyrup::LoadFlavors();
  }
}
BENCHMARK(BM_LoadDatabases);

}  // namespace
