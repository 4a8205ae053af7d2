// The Data Logging page against the simulated data-logging service: the
// status text composed from what the service sent, and the diagnostic flag in
// the status records it receives while the page is shown and after it is left.
#include "pages/datalogpg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cmnctl/screenman.h"
#include "datalog.h"
#include "datalog/tower.h"
#include "dloglink.h"
#include "msgcodes.h"
#include "support/capture.h"
#include "support/peerproc.h"

namespace {

const char* kInfo =
    "<dloginfo><loggers><logger><id>main</id><name>Main logger</name></logger>"
    "<logger><id>usb</id><name>USB logger</name></logger></loggers>"
    "<software><datalog><version>v3.1</version><id>dlog</id></datalog></software></dloginfo>";

// The default logger with a heading, a section without one and six levels of
// sections; the main logger active, the USB logger not.
const char* kStatus =
    "<dlogstatus><logger active=''>"
    "<section><heading>Disk</heading><info><name>Free</name><pvalue>12 MB</pvalue></info></section>"
    "<section><info><name>Queue</name><pvalue>3</pvalue></info></section>"
    "<section><heading>A</heading><section><heading>B</heading><section><heading>C</heading>"
    "<section><heading>D</heading><section><heading>E</heading><section><heading>F</heading>"
    "<info><name>Deep</name><pvalue>6</pvalue></info>"
    "</section></section></section></section></section></section>"
    "<info><name>Up</name><pvalue>3 h</pvalue></info>"
    "</logger><logger id='main' active=''><info><name>Sent</name><pvalue>41</pvalue></info></logger>"
    "<logger id='usb'><info><name>Hidden</name><pvalue>x</pvalue></info></logger></dlogstatus>";

const wchar_t* kGolden =
    L"Disk\n"
    L"    Free: 12 MB\n"
    L"    Queue: 3\n"
    L"A\n"
    L"    B\n"
    L"        C\n"
    L"            D\n"
    L"                E\n"
    L"                    F\n"
    L"                        Deep: 6\n"
    L"Up: 3 h\n"
    L"\n"
    L"Main logger\n"
    L"    Sent: 41\n"
    L"\n";

struct DataLogPageTest : dltest::Tower {
  void SetUp() override {
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    Tower::SetUp();
    dloglink::Init();
  }
  void TearDown() override {
    m_page.reset();
    dloglink::Close();
    Tower::TearDown();
  }
  void Tick() {
    dloglink::Poll();
    datalog::Poll();
    clock.Advance(10);
    if (m_page) m_page->OnFrame(treelayout::STACK_ID);
  }
  template <typename F> bool TickUntil(F cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  // The diagnostic flag of the latest status record the peer received.
  static std::string LastDiagnostic(testsupport::PeerProcess& p) {
    std::string flag = "none";
    for (const std::string& l : p.Lines()) {
      if (l.compare(0, 11, "dispstatus ") != 0) continue;
      const size_t at = l.find("<dlogdiagnostic>");
      if (at != std::string::npos) flag = l.substr(at + 16, 1);
    }
    return flag;
  }
  static size_t Count(testsupport::PeerProcess& p, const std::string& root) {
    size_t n = 0;
    for (const std::string& l : p.Lines()) n += l.compare(0, root.size() + 1, root + " ") == 0;
    return n;
  }
  std::wstring Status() { return m_page->GetStatus().GetText().GetText(); }

  testsupport::StdoutCapture quiet;  // image and playlist trace of the menu title
  cmnctl::screenman m_sm{vScreenMetrics, 5};
  std::unique_ptr<datalogpg> m_page;
};

TEST_F(DataLogPageTest, ShowsTheStatusAndFlagsTheDiagnosticView) {
  testsupport::PeerProcess peer(testsupport::SimProgram("dlogpeer"),
                                std::string("send ") + kInfo + "\nsend " + kStatus + "\n");
  ASSERT_TRUE(peer.IsReady());
  m_page = std::make_unique<datalogpg>(&m_sm);
  // Before anything arrived: no status, an empty version.
  m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  EXPECT_EQ(Status(), L"");
  EXPECT_EQ(std::wstring(m_page->GetVersion().GetText().GetText()), std::wstring(L"Data logging module "));

  ASSERT_TRUE(TickUntil([&] { return Status() == kGolden; })) << Status().size();
  m_page->OnMessage(0, nullptr, MSG_SHOW, 0, 0);
  EXPECT_EQ(std::wstring(m_page->GetVersion().GetText().GetText()), L"Data logging module v3.1");
  // The rows follow the text: the status label below the version, as tall as
  // its lines need.
  EXPECT_GT(m_page->GetStatus().GetRect().w, 15 * 20);

  ASSERT_TRUE(TickUntil([&] { return LastDiagnostic(peer) == "1"; }));
  control::SendMessage(&m_page->GetStack(), MSGMODE_BUBBLE, &m_page->GetStack(), MSG_MENU_BACK, 0, 0);
  const size_t before = Count(peer, "dispstatus");
  ASSERT_TRUE(TickUntil([&] { return Count(peer, "dispstatus") > before && LastDiagnostic(peer) == "0"; }));
  dloglink::Close();
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(DataLogPageTest, ComposedTextOfNoStatusAndOfAnEmptyDocument) {
  EXPECT_EQ(std::wstring(datalogpg::ComposeStatus().GetText()), L"");
  testsupport::PeerProcess peer(testsupport::SimProgram("dlogpeer"),
                                std::string("send ") + kInfo + "\nsend <dlogstatus/>\n");
  ASSERT_TRUE(peer.IsReady());
  ASSERT_TRUE(TickUntil([] { return datalog::GetLoggerCount() == 2 && datalog::HasNewStatus() == 1; }));
  EXPECT_EQ(std::wstring(datalogpg::ComposeStatus().GetText()), L"");
}

// Every item may name a dictionary phrase of the full resolved length: the
// text stops at its bound, after a whole line, instead of growing to 4,095
// items x 2 x 4,096 characters.
TEST_F(DataLogPageTest, StatusTextStopsAtItsBound) {
  const std::wstring phrase(datalog::MAX_RESOLVED_TEXT, L'w');
  datalog::OnDocument(Parse("<dloginfo><dictionary><phrase><trans def='true'>" + std::string(phrase.size(), 'w') +
                            "</trans></phrase></dictionary></dloginfo>")
                          .release());
  std::string status = "<dlogstatus><logger active=''><section><heading>h</heading>";
  for (uint32_t i = 1; i < datalog::MAX_STATUS_ITEMS; ++i)
    status += "<info><name><phrase>0</phrase></name><pvalue><phrase>0</phrase></pvalue></info>";
  datalog::OnDocument(Parse(status + "</section></logger></dlogstatus>").release());
  const std::wstring line = L"    " + phrase + L": " + phrase + L"\n";
  std::wstring expected = L"h\n";
  while (expected.size() + line.size() <= datalogpg::MAX_STATUS_TEXT) expected += line;
  EXPECT_EQ(std::wstring(datalogpg::ComposeStatus().GetText()), expected);
}

}  // namespace
