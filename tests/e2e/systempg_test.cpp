// The System page in the real program: the volume unit switched to "oz fl US"
// with a tap, stored by Save and Exit in settings.xml and shown selected on
// the page again after a restart.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

#include "support/hostrun.h"
#include "support/menuroute.h"

namespace {

using testsupport::HostRun;
using testsupport::screenpoint;

// Places read off the turned screen (fbshot pictures of the running program).
const screenpoint kSystemRow = {914, 548};  // on the menu page
const screenpoint kMenuCrumb = {35, 120};
const screenpoint kSave = {108, 623};
// The volume unit's two options: where to tap "oz fl US", and a point of
// each face clear of its text.
const screenpoint kUs = {655, 316};
const screenpoint kMetricFace = {672, 100};
const screenpoint kUsFace = {672, 380};

// The text of an XPath expression over an XML text ("" when it does not parse).
std::string XPathText(const std::string& xml, const char* expression) {
  std::string out;
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "settings.xml", nullptr, XML_PARSE_NONET);
  if (!doc) return out;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr r = ctx ? xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), ctx) : nullptr;
  if (r && r->type == XPATH_STRING && r->stringval) out = reinterpret_cast<const char*>(r->stringval);
  xmlXPathFreeObject(r);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return out;
}

class SystemEndToEnd : public ::testing::Test {
 protected:
  void Shot(const std::string& name) { EXPECT_TRUE(run.ScreenPng("system_e2e_" + name + ".png")); }
  std::string Volume() {
    return XPathText(run.Box().ReadFile("/var/zerbix/settings.xml"), "string(/settings/units/volume)");
  }
  // The menu, then the System page once its volume row shows one option
  // selected (the two faces differ).
  void OpenSystemPage() {
    std::string why;
    ASSERT_TRUE(testsupport::OpenServiceMenu(run, "0583", &why)) << why;
    ASSERT_TRUE(testsupport::TapAndWait(run, kSystemRow)) << "no System page";
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return run.Pixel(kMetricFace.x, kMetricFace.y) != run.Pixel(kUsFace.x, kUsFace.y); }, 20000))
        << "the volume row does not show";
  }
  HostRun run;
};

TEST_F(SystemEndToEnd, VolumeUnitSavedAndShownAfterARestart) {
  ASSERT_TRUE(run.Start());
  OpenSystemPage();
  if (HasFatalFailure()) return;
  // The sample stores millilitres: that face has the selected look.
  const uint32_t selected = run.Pixel(kMetricFace.x, kMetricFace.y), plain = run.Pixel(kUsFace.x, kUsFace.y);
  ASSERT_TRUE(run.Tap(kUs.x, kUs.y));
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] {
        return run.Pixel(kUsFace.x, kUsFace.y) == selected && run.Pixel(kMetricFace.x, kMetricFace.y) == plain;
      },
      20000))
      << "the tap did not select oz fl US";
  Shot("chosen");
  EXPECT_EQ(Volume(), "metric") << "stored before Save";

  // Back to the menu, Save and Exit: the file holds the unit.
  ASSERT_TRUE(testsupport::TapAndWait(run, kMenuCrumb));
  ASSERT_TRUE(testsupport::WaitForPixel(run, testsupport::kMenuFree, testsupport::MenuBackdrop()));
  ASSERT_TRUE(run.Tap(kSave.x, kSave.y));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Volume() == "US"; }, 20000)) << Volume();

  // After a restart the page shows it selected.
  testsupport::PullStick(run);
  run.Stop();
  ASSERT_TRUE(run.Start());
  OpenSystemPage();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        return run.Pixel(kUsFace.x, kUsFace.y) == selected && run.Pixel(kMetricFace.x, kMetricFace.y) == plain;
      },
      20000))
      << "oz fl US is not shown selected after the restart";
  Shot("restarted");
}

}  // namespace
