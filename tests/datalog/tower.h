// A small tower for the data-log tests: brand valve B1 (cola), still water W1,
// flavor valve F1 (cherry) and an unused mount X1, under a sandbox root with a
// fixed clock. The data-log client starts afresh after the settings loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/syscfgsystem.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "datalog.h"
#include "support/capture.h"
#include "support/dlogdoc.h"
#include "support/fakeclock.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace dltest {

// B1, W1 and F1 are the valves 0, 1 and 2 that SetUp and the tests address, so their order and
// logical numbers must stay. F1 takes the logical numbers 2 and 3, which is why X1 goes on at 4.
inline const char* kModel =
    "<machine><attributes><name>T4</name></attributes><mounts>"
    "<mount id='b'><accept><type>brand</type><tech>FCV</tech></accept></mount>"
    "<mount id='w'><accept><type>water</type><water>ncarb</water></accept></mount>"
    "<mount id='f'><accept><type>flavor</type><tech>LVV</tech></accept></mount>"
    "</mounts><valves>"
    "<valve><physical>B1</physical><logical>0</logical><mount>b</mount><type>brand</type></valve>"
    "<valve><physical>W1</physical><logical>1</logical><mount>w</mount><type>water</type><water>ncarb</water></valve>"
    "<valve><physical>F1</physical><logical>2</logical><logical2>3</logical2><mount>f</mount><type>flavor</type>"
    "<tech>LVV</tech></valve>"
    "<valve><physical>X1</physical><logical>4</logical><mount>b</mount></valve>"
    "</valves></machine>";

inline const char* kBrands =
    "<brandlist><brand><id>cola</id><name>Cola</name><ratio>5.5</ratio><gfx>c.png</gfx></brand></brandlist>";
inline const char* kFlavors =
    "<flavorlist><flavor><id>cherry</id><name>Cherry</name><ratio>20</ratio><textgfx>c.png</textgfx></flavor>"
    "</flavorlist>";

struct Tower : ::testing::Test {
  testsupport::SandboxRoot box;
  testsupport::StderrCapture err;
  testsupport::FakeClock clock{1000, 1700000000};

  // A derived fixture that needs more files, such as a locale list, must write them before it
  // calls this, because the loading happens here.
  void SetUp() override {
    testsupport::OpenTestLog();
    vTextTable.SetBuiltin(vTextLanguages);
    box.WriteFile("/etc/zerbix/conf.xml", kModel);
    box.WriteFile("/var/zerbix/brands/b.xml", kBrands);
    box.WriteFile("/var/zerbix/flavors/f.xml", kFlavors);
    // A failed assertion leaves SetUp at once, so the client is not started; TearDown still runs.
    ASSERT_EQ(vCfgModel.Load(), 1);
    vCfgLocale.Load();
    // The databases are globals that outlive a test, so they are emptied before this sandbox's
    // files are read.
    vCfgBrandDb.Reset();
    vCfgFlavorDb.Reset();
    cfgsyrup::LoadBrands();
    cfgsyrup::LoadFlavors();
    ASSERT_EQ(vCfgSetting.Load(), 1);
    // The ids are looked up by name, so the brands and flavors must be loaded by now.
    vCfgSetting.GetValve(0).SetSyrupId(vCfgBrandDb.FindId(widestr(L"cola")));
    vCfgSetting.GetValve(2).SetSyrupId(vCfgFlavorDb.FindId(widestr(L"cherry")));
    datalog::Init();
  }
  void TearDown() override {
    datalog::Shutdown();
    // The table is shared by all tests; a language selected in one must not carry over to the
    // next.
    vTextTable.SelectLang(0);
  }

  // Text at the path of a document, "<missing>" when nothing is selected.
  static std::wstring Text(const xpathdoc* doc, const char* path) {
    widestr v;
    if (!doc || !const_cast<xpathdoc*>(doc)->GetString(path, v)) return L"<missing>";
    return v.GetText();
  }
  static int Count(const xpathdoc* doc, const char* path) {
    // A null iterator gives -1, which keeps a failed selection apart from one that matched
    // nothing. Unlike Text, this needs a document.
    std::unique_ptr<xpathitt> it(const_cast<xpathdoc*>(doc)->Select(path));
    return it ? static_cast<int>(it->GetCount()) : -1;
  }
  static std::unique_ptr<xpathdoc> Parse(const std::string& xml) {
    // The caller owns the result and tests it for null; handing it to OnDocument takes a
    // release().
    return std::unique_ptr<xpathdoc>(xpathdoc::LoadMemory(xml.data(), static_cast<int32_t>(xml.size())));
  }
};

}  // namespace dltest
