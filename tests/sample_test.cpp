// The sample dispenser that the host run lays out loads as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "ssman.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

TEST(SampleDispenser, ModelAndLocalesLoad) {
  testsupport::SandboxRoot box;
  std::string cmd = std::string("bash ") + UI_SOURCE_DIR + "/scripts/layout-sample.sh " + box.Root();
  // Everything below reads what the script laid out under the sandbox root, so the test stops if
  // it failed.
  ASSERT_EQ(system(cmd.c_str()), 0);
  ASSERT_EQ(vCfgModel.Load(), 1);
  EXPECT_EQ(vCfgModel.GetValveCount(), 14u);
  for (uint32_t i = 0; i < vCfgModel.GetValveCount(); ++i)
    EXPECT_NE(vCfgModel.GetValve(i).m_iDefFunction, cfgvalve::NONE) << i;
  // The language table must be filled first, because FindLocaleLanguage looks up its result in it.
  vTextTable.SetBuiltin(vTextLanguages);
  cfglocale list;
  ASSERT_NE(list.Load(), 0);
  EXPECT_EQ(list.GetCount(), 9u);
  EXPECT_EQ(list.FindLocaleLanguage(5, vTextTable), vTextTable.FindLang(L"ko"));

  ASSERT_NE(vCfgLocale.Load(), 0);
  // The databases are global; resetting them makes the counts below those of this load alone.
  vCfgBrandDb.Reset();
  vCfgFlavorDb.Reset();
  cfgsyrup::LoadBrands();
  cfgsyrup::LoadFlavors();
  EXPECT_EQ(vCfgBrandDb.GetCount(), 9u);
  EXPECT_EQ(vCfgBrandDb.GetCategoryCount(), 4u);
  EXPECT_EQ(vCfgFlavorDb.GetCount(), 4u);
  // Loaded after the model and the syrup databases.
  ASSERT_EQ(vCfgSetting.Load(), 1);
  EXPECT_EQ(vCfgSetting.GetBrandCount(), 7u);
  EXPECT_EQ(vCfgSetting.GetFlavorCount(), 4u);
  EXPECT_EQ(vCfgSetting.GetWaterCount(), 2u);
  EXPECT_EQ(vCfgLocale.GetCurrent(), 1u);
  // The locale and the language are global too and go back to their defaults here.
  vCfgLocale.SetDefaults();
  vTextTable.SelectLang(0);

  // The screen-saver media folder: two dayparted playlists besides the
  // default one, each with slides in its folder.
  ssman::Init();
  ssman::LoadPlaylists();
  // The checks below use indexes 0 and 1, so a wrong count must end the test.
  ASSERT_EQ(ssman::GetPlaylistCount(), 2u);
  EXPECT_TRUE(ssman::GetPlaylistName(0).IsEqualLatin1("list_evening.txt"));
  // Times count in seconds from midnight: 17 x 3600 = 61200 is five in the afternoon.
  EXPECT_EQ(ssman::GetPlaylistStart(0), 17 * 3600u);
  EXPECT_TRUE(ssman::GetPlaylistName(1).IsEqualLatin1("list_morning.txt"));
  EXPECT_EQ(ssman::GetPlaylistEnd(1), 11 * 3600u);
  for (const char* slide : {"day/01-fresh.png", "morning/01-morning.png", "evening/01-evening.png"})
    EXPECT_TRUE(box.Exists(std::string("/var/zerbix/ss/slides/") + slide)) << slide;
  ssman::Close();
}

}  // namespace
