// What the service sends: texts with translations and phrases, the dloginfo
// dictionary and loggers, the dlogstatus tree and its walker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "base/syscfgsystem.h"
#include "datalog/tower.h"
#include "datalog.h"

// Fails the n-th C++ allocation (new, or new with nothrow) of the test program
// from when it is armed, as a board that ran out of memory would (0: never).
static long vFailAllocation = 0;
void* operator new(size_t n) {
  if (vFailAllocation > 0 && --vFailAllocation == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The pairs of the malloc above; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct ReceivedTest : dltest::Tower {
  void SetUp() override {
    box.WriteFile("/usr/zerbix/images/flags/fr.tga", "x");
    box.WriteFile("/usr/zerbix/images/flags/es.tga", "x");
    box.WriteFile("/usr/zerbix/locale.xml",
                  "<locales><locale><id>fr</id><lang>fr</lang><lang>en</lang></locale>"
                  "<locale><id>es</id><lang>es</lang></locale></locales>");
    Tower::SetUp();
  }
  void UseLocale(const wchar_t* id) {
    vCfgLocale.SetCurrent(vCfgLocale.FindLocale(widestr(id)), true);
    datalog::SelectLanguage();
  }
  void Receive(const std::string& xml) {
    auto doc = Parse(xml);
    ASSERT_TRUE(doc) << xml;
    datalog::OnDocument(doc.release());
  }
  std::wstring Resolve(const std::string& xml) {
    auto doc = Parse(xml);
    std::unique_ptr<xpathcontext> root(doc->OpenElement("/*"));
    return datalog::ResolveText(*root).GetText();
  }
  static std::string Walk(datalog::statuswalker& w) {
    std::string out;
    for (int guard = 0; datalog::IsItemValid(w) && guard < 50; ++guard, datalog::NextItem(w)) {
      const uint32_t kind = datalog::GetItemKind(w);
      out += kind == datalog::ITEM_END       ? "end"
             : kind == datalog::ITEM_SECTION ? "S:" + std::string(utf8str(datalog::GetItemHeading(w)).GetText())
                                             : "I:" + std::string(utf8str(datalog::GetItemHeading(w)).GetText()) +
                                                   "=" + utf8str(datalog::GetItemValue(w)).GetText();
      out += " ";
    }
    return out;
  }
};

const char* kInfo =
    "<dloginfo><dictionary>"
    "<phrase><trans lang='de' def='true'>Hallo {1}</trans><trans lang='fr'>Salut {1}</trans></phrase>"
    "<phrase><trans lang='fr'>Journal</trans><trans lang='de'>Protokoll</trans></phrase>"
    "<phrase><trans lang='de'>Nur deutsch</trans><trans def='false'>?</trans></phrase>"
    "</dictionary><dictionary><phrase><trans lang='es'>ignored</trans></phrase></dictionary>"
    "<loggers><logger><id>main</id><name><phrase>1</phrase></name></logger>"
    "<logger><id>it's \"quoted\"</id><name>Plain</name></logger><logger><id>bare</id></logger></loggers>"
    "<software><datalog><version>v3.1</version><id>dlog</id><unid>u-7</unid><vermajor>300</vermajor>"
    "<verminor> 7 </verminor><verbuild>70000</verbuild><feature>remote</feature><feature>usb</feature>"
    "</datalog></software></dloginfo>";

TEST_F(ReceivedTest, TextsFollowTheLocaleLanguages) {
  Receive(kInfo);
  const struct {
    const wchar_t* locale;
    const char* xml;
    const wchar_t* text;
  } cases[] = {
      {L"fr", "<x>plain <b>bold</b></x>", L"plain bold"},
      {L"fr", "<x><text><trans lang='de' def=''>Hallo</trans><trans lang='fr'>Salut</trans></text></x>", L"Salut"},
      {L"es", "<x><text><trans lang='de' def=''>Hallo</trans><trans lang='fr'>Salut</trans></text></x>", L"Hallo"},
      // The language earliest in the locale's list wins, wherever it stands.
      {L"fr", "<x><text><trans lang='fr'>Salut</trans><trans lang='en'>Hi</trans></text></x>", L"Salut"},
      {L"fr", "<x><text><trans lang='en'>Hi</trans><trans lang='fr'>Salut</trans></text></x>", L"Salut"},
      // A default after a language match does not count; the last default before one does.
      {L"fr", "<x><text><trans lang='en'>Hi</trans><trans def=''>D</trans></text></x>", L"Hi"},
      {L"es", "<x><text><trans def=''>A</trans><trans def=''>B</trans><trans lang='de'>C</trans></text></x>", L"B"},
      {L"es", "<x><text><trans lang='de'>C</trans></text></x>", L""},
      // Phrases of the dictionary, with arguments resolved the same way.
      {L"fr", "<x><phrase> 0 <arg1>Monde</arg1></phrase></x>", L"Salut Monde"},
      {L"es", "<x><phrase>0<arg1><text><trans lang='es'>Mundo</trans></text></arg1></phrase></x>", L"Hallo Mundo"},
      {L"fr", "<x><phrase>\n 1\n</phrase></x>", L"Journal"},
      {L"fr", "<x><phrase>one</phrase></x>", L""},
      {L"fr", "<x><phrase>99</phrase></x>", L""},
  };
  for (const auto& c : cases) {
    UseLocale(c.locale);
    EXPECT_EQ(Resolve(c.xml), c.text) << c.xml;
  }
}

TEST_F(ReceivedTest, InfoSetsDictionaryLoggersAndVersion) {
  UseLocale(L"es");
  Receive(kInfo);
  const texttable& dict = datalog::GetDictionary();
  ASSERT_EQ(dict.GetLangCount(), 3u);
  EXPECT_STREQ(dict.GetLangCode(0), L"Default");
  EXPECT_STREQ(dict.GetLangCode(1), L"de");
  EXPECT_STREQ(dict.GetLangCode(2), L"fr");
  // Spanish is unknown: the default texts, falling back per phrase to nothing.
  EXPECT_EQ(dict.GetCurrentLang(), 0u);
  EXPECT_STREQ(dict.GetText(0), L"Hallo {1}");
  EXPECT_STREQ(dict.GetText(2), L"");
  UseLocale(L"fr");
  EXPECT_EQ(dict.GetCurrentLang(), 2u);
  EXPECT_STREQ(dict.GetText(1), L"Journal");

  ASSERT_EQ(datalog::GetLoggerCount(), 3u);
  EXPECT_EQ(std::wstring(datalog::GetLoggerId(0).GetText()), L"main");
  EXPECT_EQ(std::wstring(datalog::GetLoggerName(0).GetText()), L"Journal");
  EXPECT_EQ(std::wstring(datalog::GetLoggerName(1).GetText()), L"Plain");
  EXPECT_EQ(std::wstring(datalog::GetLoggerName(2).GetText()), L"");
  EXPECT_EQ(std::wstring(datalog::GetLoggerName(3).GetText()), L"");

  EXPECT_EQ(std::wstring(datalog::GetVersion().GetText()), L"v3.1");
  EXPECT_EQ(datalog::GetVerMajor(), 255);
  EXPECT_EQ(datalog::GetVerMinor(), 7);
  EXPECT_EQ(datalog::GetVerBuild(), 65535);
  EXPECT_TRUE(datalog::HasFeature(widestr(L"usb")));
  EXPECT_FALSE(datalog::HasFeature(widestr(L"lan")));

  // The system configuration's data-log component answers from it, present
  // only while the link is up.
  syscfgsystem::Load();
  EXPECT_EQ(std::wstring(syscfgsystem::GetName(syscfgsystem::COMP_DATALOG).GetText()), L"dlog");
  EXPECT_EQ(std::wstring(syscfgsystem::GetUnid(syscfgsystem::COMP_DATALOG).GetText()), L"u-7");
  EXPECT_FALSE(syscfgsystem::IsPresent(syscfgsystem::COMP_DATALOG));
  datalog::OnLinkUp();
  EXPECT_TRUE(syscfgsystem::IsPresent(syscfgsystem::COMP_DATALOG));
  syscfgsystem::Unload();

  // A second dloginfo replaces everything; bad numbers read as 0.
  Receive("<dloginfo><software><datalog><vermajor>-1</vermajor><verbuild>1x</verbuild></datalog></software>"
          "</dloginfo>");
  EXPECT_EQ(datalog::GetLoggerCount(), 0u);
  EXPECT_EQ(datalog::GetVerMajor(), 0);
  EXPECT_EQ(datalog::GetVerBuild(), 0);
  EXPECT_FALSE(datalog::HasFeature(widestr(L"usb")));
  EXPECT_EQ(dict.GetLangCount(), 1u);
}

// A phrase that repeats its placeholder, nested in its own argument, is cut at
// each level instead of growing eightfold per level.
TEST_F(ReceivedTest, NestedRepeatingPhrasesStayBounded) {
  Receive("<dloginfo><dictionary><phrase><trans lang='fr' def='true'>{1}{1}{1}{1}{1}{1}{1}{1}</trans></phrase>"
          "</dictionary></dloginfo>");
  UseLocale(L"fr");
  std::string xml = "abcdefghij";
  for (int depth = 0; depth < 14; ++depth) xml = "<phrase>0<arg1>" + xml + "</arg1></phrase>";
  const std::wstring text = Resolve("<x>" + xml + "</x>");
  EXPECT_EQ(text.size(), datalog::MAX_RESOLVED_TEXT);
  EXPECT_EQ(text.substr(0, 20), L"abcdefghijabcdefghij");
  // Below the limit nothing is cut: three levels give 8^3 copies.
  std::string small = "ab";
  for (int depth = 0; depth < 3; ++depth) small = "<phrase>0<arg1>" + small + "</arg1></phrase>";
  EXPECT_EQ(Resolve("<x>" + small + "</x>").size(), 2u * 512);
}

TEST_F(ReceivedTest, StatusWalksSectionsWithOneEndEach) {
  Receive(kInfo);
  Receive("<dlogstatus><logger id='main' active=''><heading>ignored</heading>"
          "<section><heading>Disk</heading><info><name>Free</name><pvalue><phrase>1</phrase></pvalue>"
          "<id>free</id><value>12</value></info></section>"
          "<info><name>Up</name><pvalue>3 h</pvalue></info></logger>"
          "<logger active=''><section><heading>Empty</heading></section><section/>"
          "<section><heading>Outer</heading><section><heading>Inner</heading><info><name>n</name></info></section>"
          "</section></logger></dlogstatus>");
  UseLocale(L"fr");
  datalog::statuswalker w;
  datalog::GetLoggerSection(w, 0);
  ASSERT_TRUE(datalog::IsItemValid(w));
  datalog::NextItem(w);
  EXPECT_EQ(std::wstring(datalog::GetItemId(w).GetText()), L"free");
  EXPECT_EQ(std::wstring(datalog::GetItemRawValue(w).GetText()), L"12");
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(Walk(w), "S:Disk I:Free=Journal end I:Up=3 h ");
  datalog::GetDefaultSection(w);
  EXPECT_EQ(Walk(w), "S:Empty end S: end S:Outer S:Inner I:n= end end ");
  datalog::GetLoggerSection(w, 1);
  EXPECT_FALSE(datalog::IsItemValid(w));
}

TEST_F(ReceivedTest, LoggerIdsAreMatchedAsLiterals) {
  Receive(kInfo);
  EXPECT_FALSE(datalog::IsLoggerActive(0));  // no status yet
  // The second logger's id holds both quotes; it must match itself only.
  Receive("<dlogstatus><logger id='main'/><logger id=\"it's &quot;quoted&quot;\" active=''><info><name>q</name>"
          "</info></logger><logger id='bare' active=''/></dlogstatus>");
  EXPECT_FALSE(datalog::IsLoggerActive(0));
  EXPECT_TRUE(datalog::IsLoggerActive(1));
  EXPECT_TRUE(datalog::IsLoggerActive(2));
  EXPECT_FALSE(datalog::IsLoggerActive(3));
  datalog::statuswalker w;
  datalog::GetLoggerSection(w, 1);
  EXPECT_EQ(Walk(w), "I:q= ");

  Receive("<dloginfo><loggers><logger><id>x' or '1'='1</id></logger></loggers></dloginfo>");
  EXPECT_FALSE(datalog::IsLoggerActive(0));
}

TEST_F(ReceivedTest, NewStatusMarkAndStaleWalkers) {
  Receive(kInfo);
  EXPECT_EQ(datalog::HasNewStatus(), 0u);
  Receive("<dlogstatus><logger id='main'><info><name>a</name></info></logger></dlogstatus>");
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  datalog::statuswalker w;
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(datalog::HasNewStatus(), 0u);

  // A status arriving between the report and the walk keeps the mark.
  Receive("<dlogstatus><logger id='main'><info><name>b</name></info></logger></dlogstatus>");
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  Receive("<dlogstatus><logger id='main'><info><name>c</name></info></logger></dlogstatus>");
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  EXPECT_EQ(Walk(w), "I:c= ");

  // A walker from before the newest status never reads the freed one.
  datalog::GetLoggerSection(w, 0);
  Receive("<dlogstatus><logger id='main'><info><name>d</name></info></logger></dlogstatus>");
  EXPECT_FALSE(datalog::IsItemValid(w));
  EXPECT_EQ(std::wstring(datalog::GetItemHeading(w).GetText()), L"");
  datalog::NextItem(w);
  EXPECT_FALSE(datalog::IsItemValid(w));

  // Unknown roots are dropped and change nothing.
  Receive("<other/>");
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(Walk(w), "I:d= ");
}

// A status document of `loggers` active loggers, the first holding `items`
// infos inside one section (which counts as an item too).
std::string StatusDocument(uint32_t loggers, uint32_t items, const std::string& name) {
  std::string s = "<dlogstatus>";
  for (uint32_t l = 0; l < loggers; ++l) {
    s += "<logger id='" + std::to_string(l) + "' active=''>";
    if (l == 0 && items > 0) {
      s += "<section><heading>" + name + "</heading>";
      for (uint32_t i = 1; i < items; ++i) s += "<info/>";
      s += "</section>";
    }
    s += "</logger>";
  }
  return s + "</dlogstatus>";
}

// Documents beyond a bound are refused whole while they are counted: the
// dictionary, loggers, version and status of the documents before stay. The
// two large dictionaries fit the link's 1 MiB; the second would take
// 25,001 x 56,000 slots if it were built.
TEST_F(ReceivedTest, OversizedDocumentsAreRefusedAndLeaveWhatWasThere) {
  using datalog::MAX_DICT_LANGUAGES;
  using datalog::MAX_DICT_PHRASES;
  using datalog::MAX_LOGGERS;
  using datalog::MAX_STATUS_ITEMS;
  Receive(kInfo);
  Receive(StatusDocument(2, 2, "Before"));
  const struct {
    std::string doc;
    const char* line;
  } cases[] = {
      {testsupport::InfoDocument(MAX_DICT_LANGUAGES + 1, 1, "x"), "E: Data log: dloginfo refused: more than 64 languages"},
      {testsupport::InfoDocument(1, MAX_DICT_PHRASES + 1, "x"), "E: Data log: dloginfo refused: more than 4096 phrases"},
      {testsupport::InfoDocument(1, 1, "x", MAX_LOGGERS + 1), "E: Data log: dloginfo refused: more than 256 loggers"},
      {testsupport::InfoDocument(48000, 1, "x"), "E: Data log: dloginfo refused: more than 64 languages"},
      {testsupport::InfoDocument(25000, 56000, "x"), "E: Data log: dloginfo refused: more than 64 languages"},
      {StatusDocument(MAX_LOGGERS + 1, 0, "x"), "E: Data log: dlogstatus refused: more than 256 loggers"},
      {StatusDocument(1, MAX_STATUS_ITEMS + 1, "x"),
       "E: Data log: dlogstatus refused: more than 4096 sections and items"},
  };
  EXPECT_LT(cases[3].doc.size(), 1024u * 1024u);
  EXPECT_LT(cases[4].doc.size(), 1024u * 1024u);
  for (const auto& c : cases) {
    const size_t before = err.Text().size();
    Receive(c.doc);
    const std::string log = err.Text().substr(before);
    EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
    EXPECT_EQ(log.find("out of memory"), std::string::npos) << log;
    EXPECT_EQ(std::wstring(datalog::GetVersion().GetText()), L"v3.1") << c.line;
    EXPECT_EQ(datalog::GetDictionary().GetLangCount(), 3u) << c.line;
    EXPECT_EQ(datalog::GetLoggerCount(), 3u) << c.line;
    datalog::statuswalker w;
    datalog::GetDefaultSection(w);
    EXPECT_FALSE(datalog::IsItemValid(w));
    datalog::GetLoggerSection(w, 0);  // the logger "main" is not in the status
    EXPECT_FALSE(datalog::IsItemValid(w));
  }
  // The status before is the one read: logger "1" active, "0" with its section.
  Receive("<dloginfo><loggers><logger><id>0</id></logger><logger><id>1</id></logger></loggers></dloginfo>");
  datalog::statuswalker w;
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(Walk(w), "S:Before I:= end ");
  EXPECT_TRUE(datalog::IsLoggerActive(1));
}

// At the bounds everything is taken: 64 languages spread over 4096 phrases
// (each counted once however often it comes), 256 loggers, and a status of
// 256 loggers and 4096 items.
TEST_F(ReceivedTest, DocumentsAtTheBoundsAreTaken) {
  using datalog::MAX_DICT_LANGUAGES;
  using datalog::MAX_DICT_PHRASES;
  std::string doc = "<dloginfo><dictionary>";
  for (uint32_t p = 0; p < MAX_DICT_PHRASES; ++p) {
    const uint32_t lang = p % MAX_DICT_LANGUAGES;
    doc += "<phrase><trans lang='l" + std::to_string(lang) + "'>t" + std::to_string(p) + "</trans>";
    if (p % 7 == 0) doc += "<trans def='true'>d" + std::to_string(p) + "</trans>";
    doc += "</phrase>";
  }
  doc += "</dictionary><loggers>";
  for (uint32_t l = 0; l < datalog::MAX_LOGGERS; ++l) doc += "<logger><id>" + std::to_string(l) + "</id></logger>";
  doc += "</loggers></dloginfo>";
  Receive(doc);
  const texttable& dict = datalog::GetDictionary();
  ASSERT_EQ(dict.GetLangCount(), MAX_DICT_LANGUAGES + 1);
  EXPECT_STREQ(dict.GetLangCode(1), L"l0");
  EXPECT_STREQ(dict.GetLangCode(64), L"l63");
  EXPECT_EQ(datalog::GetLoggerCount(), datalog::MAX_LOGGERS);
  // Every phrase in its language, the default texts in entry 0.
  texttable& table = const_cast<texttable&>(dict);
  for (uint32_t p : {0u, 1u, 63u, 64u, 4095u}) {
    table.SelectLang(1 + p % MAX_DICT_LANGUAGES);
    EXPECT_EQ(std::wstring(table.GetText(p)), L"t" + std::to_wstring(p)) << p;
  }
  table.SelectLang(0);
  EXPECT_STREQ(table.GetText(7), L"d7");
  EXPECT_STREQ(table.GetText(8), L"");
  datalog::SelectLanguage();

  Receive(StatusDocument(datalog::MAX_LOGGERS, datalog::MAX_STATUS_ITEMS, "At"));
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  datalog::statuswalker w;
  datalog::GetLoggerSection(w, 0);
  EXPECT_EQ(std::wstring(datalog::GetItemHeading(w).GetText()), L"At");
  EXPECT_TRUE(datalog::IsLoggerActive(datalog::MAX_LOGGERS - 1));
}

// Running out of memory anywhere while a document is read never escapes:
// the client then holds the old document's content or the new one's, never
// a mix, and a document left out has its line.
TEST_F(ReceivedTest, OutOfMemoryWhileReadingNeverEscapes) {
  const std::string info =
      "<dloginfo><dictionary><phrase><trans lang='sv' def='true'>Hej</trans><trans lang='fi'>Moi</trans></phrase>"
      "</dictionary><loggers><logger><id>0</id><name>Ny</name></logger></loggers><software><datalog>"
      "<version>v4</version><feature>f</feature></datalog></software></dloginfo>";
  const std::string status =
      "<dlogstatus><logger active=''><section><heading>New</heading><info/></section></logger></dlogstatus>";
  bool infoRead = false, statusRead = false;
  for (long n = 1; !(infoRead && statusRead) && n < 10000; ++n) {
    Receive(kInfo);
    Receive("<dlogstatus><logger active=''><info><name>Old</name></info></logger></dlogstatus>");
    for (const std::string* xml : {&info, &status}) {
      auto doc = Parse(*xml);
      ASSERT_TRUE(doc);
      const size_t before = err.Text().size();
      vFailAllocation = n;
      datalog::OnDocument(doc.release());
      const bool failed = vFailAllocation == 0;
      vFailAllocation = 0;
      const bool logged = err.Text().find("E: Data log: ", before) != std::string::npos;
      bool taken;
      if (xml == &info) {
        taken = std::wstring(datalog::GetVersion().GetText()) == L"v4";
        EXPECT_EQ(std::wstring(datalog::GetDictionary().GetLangCode(1)), taken ? L"sv" : L"de") << n;
        EXPECT_EQ(datalog::GetLoggerCount(), taken ? 1u : 3u) << n;
        EXPECT_EQ(datalog::HasFeature(widestr(L"f")), taken) << n;
        infoRead = infoRead || !failed;
      } else {
        datalog::statuswalker w;
        datalog::GetDefaultSection(w);
        const std::string walked = Walk(w);
        taken = walked == "S:New I:= end ";
        EXPECT_TRUE(taken || walked == "I:Old= ") << n << " " << walked;
        statusRead = statusRead || !failed;
      }
      EXPECT_TRUE(taken || (failed && logged)) << n;
      EXPECT_TRUE(failed || taken) << n;
    }
  }
  EXPECT_TRUE(infoRead && statusRead);
}

}  // namespace
