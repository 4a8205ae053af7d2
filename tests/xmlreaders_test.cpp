// Every reader of an XML file refuses a document that carries a DTD (one
// entity referenced 20,000 times, or an internal subset that declares no
// entity) with one line naming the file, and reads what it reads of a missing
// file; the same document without the DTD loads as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arccache.h"
#include "base/syscfgsystem.h"
#include "base/xpathdoc.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/entitydoc.h"
#include "support/pkgbuild.h"
#include "support/sampletower.h"
#include "support/securityfile.h"

namespace {

// The result is compared as text, so a numeric expression such as count() also comes back as a
// string, like the other probes.
std::wstring SettingsText(const char* expr) {
  widestr out;
  vCfgSetting.GetDocument()->GetString(expr, out);
  return out.GetText();
}

std::wstring Number(uint64_t n) { return std::to_wstring(n); }

// Packs what a user level holds into one string: "passcode " or "none ", then one digit per
// permission in index order. A change to the passcode or to a single permission therefore changes
// the text, and one comparison covers them all.
std::wstring Permissions(uint32_t level) {
  std::wstring out = secureuser::GetUser(level).HasPasscode() ? L"passcode " : L"none ";
  for (uint32_t p = 0; p < PERM_COUNT; ++p) out += secureuser::GetUser(level).HasPermission(p) ? L'1' : L'0';
  return out;
}

// One row of the table below. load makes the program read the file again, and probe turns the
// state after it into text, so that the loop can compare the missing, plain and refused cases
// without knowing the reader. The strings behind name, path and marker are borrowed and must
// outlive the table.
struct reader {
  const char* name;
  const char* path;    // the file
  std::string plain;   // a document the reader takes ("" keeps the sample's)
  const char* marker;  // where the entity references go
  std::function<void()> load;
  std::function<std::wstring()> probe;  // what the reader made of the file
};

TEST(XmlReaders, DocumentsWithADtdAreRefusedByEveryReader) {
  testsupport::SampleTower tower;
  testsupport::SandboxRoot& box = tower.Box();
  ASSERT_TRUE(tower.LoadSecurity());
  testsupport::OpenTestLog();
  // The text is kept before the file goes: two rows below write it back, once as a plain list and
  // once as a package member. With the sample's file gone, its entries cannot take part in the
  // counts of those rows.
  const std::string brands = box.ReadFile("/var/zerbix/brands/sample-brands.xml");
  remove(box.Path("/var/zerbix/brands/sample-brands.xml").c_str());
  const std::string brandPackage = "/var/zerbix/brands/extra.brand";

  const reader readers[] = {
      {"settings", "/var/zerbix/settings.xml", "", "</", [] { vCfgSetting.Load(); },
       [] { return SettingsText("count(/settings//*)"); }},
      {"security", "/var/zerbix/security.xml",
       testsupport::SecurityFile(testsupport::Level("level1", "00000000", "simple", "aaaaaaaaaaa")),
       "</password>", [] { secureuser::Reload(); }, [] { return Permissions(2); }},
      {"system", "/var/system.xml", "", "</name>",
       [] {
         syscfgsystem::Unload();
         syscfgsystem::Load();
       },
       [] { return std::wstring(syscfgsystem::GetSetting(L"name").GetText()); }},
      {"manifest", "/usr/zerbix/.manifest", "<manifest><uiinfo><unid>ui-77</unid></uiinfo></manifest>", "</unid>",
       [] {
         syscfgsystem::Unload();
         syscfgsystem::Load();
       },
       [] { return std::wstring(syscfgsystem::GetUnid(syscfgsystem::COMP_UI).GetText()); }},
      {"conf", "/etc/zerbix/conf.xml", "", "</", [] { vCfgModel.Load(); },
       [] { return Number(vCfgModel.GetValveCount()); }},
      {"locales", "/usr/zerbix/locale.xml", "", "</", [] { vCfgLocale.Load(); },
       [] { return Number(vCfgLocale.GetCount()); }},
      {"brand list", "/var/zerbix/brands/plain.xml", brands, "</name>",
       [] {
         // The list is emptied first so that the count comes from this load alone and not from
         // entries of the one before.
         vCfgBrandDb.Reset();
         cfgsyrup::LoadBrands();
       },
       [] { return Number(vCfgBrandDb.GetCount()); }},
      {"flavor list", "/var/zerbix/flavors/sample-flavors.xml", "", "</name>",
       [] {
         vCfgFlavorDb.Reset();
         cfgsyrup::LoadFlavors();
       },
       [] { return Number(vCfgFlavorDb.GetCount()); }},
      // A package's first member: the brand list and its translations.
      {"brand package", brandPackage.c_str(), brands, "</name>",
       [] {
         vCfgBrandDb.Reset();
         cfgsyrup::LoadBrands();
       },
       [] { return Number(vCfgBrandDb.GetCount()); }},
      {"archive directory", brandPackage.c_str(), "<archive><resources/></archive>", "</archive>", [] {},
       [&] { return std::wstring(arccache::CheckDirectory(box.Path(brandPackage).c_str()) ? L"parses" : L"no"); }},
  };

  for (const reader& r : readers) {
    SCOPED_TRACE(r.name);
    // The dot matters: "/var/zerbix/brands/extra.brand" matches and is wrapped as a package, while
    // "/var/zerbix/brands/plain.xml" does not and is written as it is.
    const bool package = std::string(r.path).find(".brand") != std::string::npos;
    // The archive cache is given the host path; the other readers log the
    // system path.
    const std::string logged = std::string(r.name) == "archive directory" ? box.Path(r.path) : r.path;
    // Must be read before the file is removed below, since rows with an empty text take the
    // sample's own file as their plain document.
    const std::string plain = r.plain.empty() ? box.ReadFile(r.path) : r.plain;
    ASSERT_FALSE(plain.empty());
    // The order counts: the file is in place first, then the archive cache is initialised anew,
    // and only then does the reader load.
    auto put = [&](const std::string& doc) {
      box.WriteFile(r.path, package ? testsupport::BuildPackage({doc}) : doc);
      arccache::Init();
      r.load();
    };
    // The baseline: what the probe gives with no file at all. Each refused document must lead back
    // to exactly this value.
    remove(box.Path(r.path).c_str());
    r.load();
    const std::wstring missing = r.probe();
    put(plain);
    const std::wstring loaded = r.probe();
    // Without this check a reader that ignores its file would pass the refusal checks below, as
    // its probe would equal the baseline every time.
    EXPECT_NE(loaded, missing) << "the plain document is read";

    for (const std::string& refused :
         {testsupport::WithFlatEntity(plain, r.marker), testsupport::WithElementDecl(plain)}) {
      // Opened before the load, and anew for each document, so that the line found below belongs
      // to this document.
      testsupport::StderrCapture err;
      put(refused);
      // The probe comes before the log is taken because the archive directory row has an empty
      // load: its file is read, and refused, only inside the probe.
      EXPECT_EQ(r.probe(), missing);
      const std::string log = err.Text();
      const std::string line = "E: " + logged + " refused: it carries an internal DTD subset";
      EXPECT_NE(log.find(line), std::string::npos) << log;
      // A refusal is not to be reported as a parse error as well.
      EXPECT_EQ(log.find(" does not parse"), std::string::npos) << log;
    }
    // Loading the plain document once more shows that a refusal leaves nothing behind that blocks
    // a later good file.
    put(plain);
    EXPECT_EQ(r.probe(), loaded);
    // Files made up for a row go away, so that plain.xml, for instance, is not counted in the
    // brand package row. Rows that use the sample's text have just had it written back, so they
    // keep their file.
    if (!r.plain.empty()) remove(box.Path(r.path).c_str());
    r.load();
  }
  arccache::Shutdown();
}

}  // namespace
