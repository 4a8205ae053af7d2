/*
 * Builds the locale list from /usr/zerbix/locale.xml and the flag images in a sandbox, and checks
 * that choosing a locale also switches the language of the global text table. Flags and XML must
 * be written before Load, which reads both. Recorded page messages show how often a text reload
 * was sent, and captured stderr shows the error lines. The text table outlives a test, so SetUp
 * installs the built-in languages and TearDown selects language 0 again.
 */
#include "cfglocale.h"

#include <gtest/gtest.h>

#include <string>

#include "pages.h"
#include "support/pagerecorder.h"
#include "support/capture.h"
#include "support/sandbox.h"
#include "texttable.h"

namespace {

struct LocaleTest : ::testing::Test {
  testsupport::PageRecorder sent;
  testsupport::SandboxRoot box;
  testsupport::StderrCapture err;
  cfglocale list;
  void SetUp() override {
    testsupport::OpenTestLog();
    vTextTable.SetBuiltin(vTextLanguages);
    sent.Clear();
  }
  void TearDown() override { vTextTable.SelectLang(0); }
  void Flag(const std::string& id) { box.WriteFile("/usr/zerbix/images/flags/" + id + ".tga", "x"); }
  void LocaleXml(const std::string& body) { box.WriteFile("/usr/zerbix/locale.xml", "<locales>" + body + "</locales>"); }
  // Counts only reloads addressed to page -1, converted to uint32_t as the message field is.
  int TextReloads() {
    int n = 0;
    for (const auto& m : sent.Sent())
      if (m.m_iCode == pages::MSG_TEXT_RELOAD && m.m_uPage == static_cast<uint32_t>(-1)) ++n;
    return n;
  }
};

TEST_F(LocaleTest, LoadsLocalesWithFlags) {
  Flag("us");
  Flag("fr");
  Flag("kr");
  Flag("bad");
  Flag("");  // ".tga": an empty id is still no id
  box.MakeDir("/usr/zerbix/images/flags/dir.tga");
  LocaleXml("<locale><id>us</id><lang>en</lang></locale>"
            "<locale><id>noflag</id><lang>de</lang></locale>"
            "<locale><id>fr</id><lang>xx</lang><lang>fr</lang><lang>de</lang></locale>"
            "<locale><lang>es</lang></locale>"
            "<locale><id></id><lang>es</lang></locale>"
            "<locale><id>../flags/bad</id><lang>es</lang></locale>"
            "<locale><id>dir</id><lang>es</lang></locale>"
            "<locale><id>kr</id><lang>xx</lang></locale>");
  ASSERT_NE(list.Load(), 0);
  // Only us, fr and kr have both an id and a flag file; index 0 is the default locale, which makes
  // four. The id "../flags/bad" would lead to the existing bad.tga, so it is refused for its form
  // and not for a missing flag.
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(list.GetCurrent(), 1u);
  EXPECT_EQ(list.GetLanguage(), vTextTable.FindLang(L"en"));
  EXPECT_EQ(vTextTable.GetCurrentLang(), vTextTable.FindLang(L"en"));
  EXPECT_EQ(TextReloads(), 1);
  EXPECT_TRUE(list.GetId(2).IsEqualText(L"fr"));
  // The first language the table knows wins: xx is skipped and fr taken. Locale kr lists only xx
  // and gets 0.
  EXPECT_EQ(list.FindLocaleLanguage(2, vTextTable), vTextTable.FindLang(L"fr"));
  EXPECT_EQ(list.FindLocaleLanguage(3, vTextTable), 0u);
  uint32_t n = 0;
  const widestr* names = list.GetLanguageNames(2, &n);
  ASSERT_EQ(n, 3u);
  EXPECT_TRUE(names[2].IsEqualText(L"de"));
  EXPECT_EQ(list.FindLocale(widestr(L"kr")), 3u);
  EXPECT_EQ(list.FindLocale(widestr()), 0u);
  EXPECT_EQ(list.FindLocale(widestr(L"noflag")), 0u);
  EXPECT_NE(err.Text().find("E: Locale id \"../flags/bad\""), std::string::npos);
  EXPECT_EQ(err.Text().find("E: Locale id \"\""), std::string::npos) << "a locale without an id is skipped silently";
}

TEST_F(LocaleTest, SetCurrentAnnouncesOnlyChanges) {
  Flag("us");
  Flag("fr");
  LocaleXml("<locale><id>us</id><lang>en</lang></locale><locale><id>fr</id><lang>fr</lang></locale>");
  ASSERT_NE(list.Load(), 0);
  // Load has sent a reload of its own.
  sent.Clear();
  list.SetCurrent(1, false);
  EXPECT_EQ(TextReloads(), 0);
  list.SetCurrent(2, true);
  EXPECT_EQ(TextReloads(), 1);
  EXPECT_EQ(vTextTable.GetCurrentLang(), vTextTable.FindLang(L"fr"));
  // An index past the end selects locale 0, which is a change and is announced.
  list.SetCurrent(7, false);
  EXPECT_EQ(list.GetCurrent(), 0u);
  EXPECT_EQ(vTextTable.GetCurrentLang(), 0u);
  EXPECT_EQ(TextReloads(), 2);
}

TEST_F(LocaleTest, MissingFileGivesTheDefaultLocaleOnly) {
  ASSERT_NE(list.Load(), 0);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetCurrent(), 0u);
  EXPECT_NE(err.Text().find("Could not open locale.xml"), std::string::npos);
  list.SetDefaults();
  EXPECT_EQ(list.GetCount(), 1u);
}

}  // namespace
