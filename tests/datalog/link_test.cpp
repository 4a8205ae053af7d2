// The data-log link and the send machine against the simulated service over
// the real socket, each test in a network namespace of its own.
#include <errno.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/syscfgsystem.h"
#include "datalog/tower.h"
#include "datalog.h"
#include "dloglink.h"
#include "support/capture.h"
#include "support/entitydoc.h"
#include "support/peerproc.h"
#include "support/sandbox.h"

namespace {

using lines = std::vector<std::string>;

// Runs the data-log link and the send machine together against a scripted peer process on a real
// socket, then judges them by the lines the peer wrote and by the state the client kept. A test
// starts a peer with a script, logs documents, and ticks both modules until a condition holds.
// Time stands still unless a test advances the clock, so back-off and boot wait pass only on
// request. A second fixture leaves out the socket and hands bytes straight to the link's receive
// side, which allows a document to be split at any point. Link, queue and send function are
// global, so each test sets them up and closes them again.
struct LinkTest : dltest::Tower {
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the link is not initialised and the test body does not
    // run.
    if (!testsupport::EnterPrivateNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
    Tower::SetUp();
    dloglink::Init();
  }
  void TearDown() override {
    // Takes back a replacement such as Trickle before the link closes; being global, it would
    // otherwise slow down the next test too.
    dloglink::SetSendFunction(nullptr);
    dloglink::Close();
    Tower::TearDown();
  }
  std::unique_ptr<testsupport::PeerProcess> Start(const std::string& script, std::vector<std::string> extra = {}) {
    auto p = std::make_unique<testsupport::PeerProcess>(testsupport::SimProgram("dlogpeer"), script, extra);
    EXPECT_TRUE(p->IsReady());
    return p;
  }
  void Tick() {
    // The link is polled first, so the send machine acts on the connection state and input of this
    // same tick.
    dloglink::Poll();
    datalog::Poll();
  }
  template <typename F> bool TickUntil(F cond) {
    return testsupport::TickUntil([this] { Tick(); }, cond);
  }
  // Past the send machine's boot wait (the clock stands still otherwise).
  void PassBootWait() {
    // Ticks on both sides of the step let the machine see the time before the wait and after it.
    Tick();
    clock.Advance(datalog::BOOT_WAIT_MS);
    Tick();
  }
  // The first word of every line of the peer: roots, ack, nak, connected, cut...
  static lines Words(testsupport::PeerProcess& p) {
    lines out;
    // A line without a space is kept whole, since find then returns npos; "cut dispense 60"
    // becomes "cut".
    for (const auto& l : p.Lines()) out.push_back(l.substr(0, l.find(' ')));
    return out;
  }
  static size_t CountOf(testsupport::PeerProcess& p, const std::string& word) {
    lines w = Words(p);
    return static_cast<size_t>(std::count(w.begin(), w.end(), word));
  }
  int Finish(testsupport::PeerProcess& p) {
    // Closing comes before waiting: the peer notes the hangup as its last line and only then ends
    // with its exit code.
    dloglink::Close();
    return p.Wait();
  }
};

TEST_F(LinkTest, RetriesEveryTwoSecondsUntilTheServiceListens) {
  // No service is listening yet, so this attempt fails and starts the back-off.
  Tick();
  EXPECT_FALSE(datalog::IsConnected());
  auto peer = Start("");
  // One millisecond short of the back-off: however often the link is polled, it must not try
  // again, although the service is now up.
  clock.Advance(dloglink::BACKOFF_MS - 1);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_FALSE(datalog::IsConnected());
  clock.Advance(1);
  Tick();
  Tick();
  EXPECT_TRUE(datalog::IsConnected());
  EXPECT_TRUE(dloglink::IsConnected());
}

TEST_F(LinkTest, DispconfGoesFirstAfterEveryConnection) {
  // The last part of the script does not name the dispense that arrives between dispconf and
  // dispstatus; wait passes over it and the word list at the end checks it.
  auto peer = Start("wait dispconf\nwait event\nwait dispstatus\ndrop\nwait dispconf\nwait dispstatus\n");
  datalog::LogDispConf();
  datalog::LogEvent(widestr(L"security"), widestr(L"login"), widestr(L"as master"));
  PassBootWait();
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "drop") == 1; }));
  ASSERT_TRUE(TickUntil([] { return !datalog::IsConnected(); }));
  // While the link is down documents wait in the queue.
  datalog::LogDispense(widestr(L"normal"), 1, 5, std::vector<int32_t>{0, -1, -1, -1, -1, -1, -1}.data(),
                       std::vector<uint32_t>(7, 5).data(), std::vector<float>(7, 1.0f).data(),
                       std::vector<uint8_t>(7, 0).data(), 0);
  // The clock is not advanced, so no reconnection can happen and the one queued document has to
  // stay.
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(datalog::GetQueueCount(), 1u);
  clock.Advance(dloglink::BACKOFF_MS);
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "dispstatus") == 2; }));
  EXPECT_EQ(Finish(*peer), 0);
  lines w = Words(*peer);
  // Acknowledgements are taken out, so the comparison covers only the order of documents and
  // connection events.
  w.erase(std::remove(w.begin(), w.end(), "ack"), w.end());
  // A single dispconf was logged, yet one opens the second connection too: the client adds it by
  // itself, ahead of the waiting dispense.
  EXPECT_EQ(w, (lines{"connected", "dispconf", "event", "dispstatus", "drop", "connected", "dispconf", "dispense",
                      "dispstatus", "hangup"}));
}

// The host run's service (its greeting file) introduces itself on every
// connection with its version and a status the program takes.
TEST_F(LinkTest, GreetingServiceIntroducesItselfOnEveryConnection) {
  // The drop forces a second connection, which shows that the greeting is not sent just once.
  auto peer = Start("sleep 300\ndrop\n",
                    {"--greet", testsupport::SourceDir() + "/sim/datalog/greeting.txt"});
  ASSERT_TRUE(TickUntil([] {
    return datalog::HasNewStatus() == 1 && std::wstring(datalog::GetVersion().GetText()) == L"v3.1.7";
  }));
  EXPECT_EQ(datalog::GetVerMajor(), 3);
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "drop") == 1; }));
  ASSERT_TRUE(TickUntil([] { return !datalog::IsConnected(); }));
  clock.Advance(dloglink::BACKOFF_MS);
  // Two documents on each of two connections make four sent lines.
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "sent") == 4; }));
  EXPECT_EQ(Finish(*peer), 0);
  lines sent;
  for (const std::string& l : peer->Lines())
    if (l.compare(0, 5, "sent ") == 0) sent.push_back(l);
  EXPECT_EQ(sent, (lines{"sent dloginfo", "sent dlogstatus", "sent dloginfo", "sent dlogstatus"}));
}

// Sends at most 16 bytes a tick, so a document takes many ticks to go out.
ssize_t Trickle(int fd, const void* buf, size_t len, int flags) {
  static bool s_pause = false;
  s_pause = !s_pause;
  // Every other call reports a full socket the way a non-blocking send does, so the link has to
  // keep the unsent rest and offer it again.
  if (s_pause) {
    errno = EAGAIN;
    return -1;
  }
  // A short count is a normal result: 60 bytes take at least four sends (16 + 16 + 16 + 12).
  return send(fd, buf, std::min<size_t>(len, 16), flags);
}

TEST_F(LinkTest, DocumentCutOffByADropIsSentAgainWhole) {
  // The peer takes the dispconf whole and breaks the connection 60 bytes into the next document.
  auto peer = Start("wait dispconf\ncut 60\nwait dispconf\nwait dispense\n");
  // Without the slow sender the dispense could go out in one piece and there would be no document
  // in transit to cut.
  dloglink::SetSendFunction(Trickle);
  datalog::LogDispConf();
  const int32_t modules[7] = {0, 1, -1, -1, -1, -1, -1};
  const uint32_t times[7] = {100, 200, 0, 0, 0, 0, 0};
  const float volumes[7] = {1, 2, 0, 0, 0, 0, 0};
  const uint8_t fromTime[7] = {};
  datalog::LogDispense(widestr(L"normal"), 3, 200, modules, times, volumes, fromTime, 0);
  PassBootWait();
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "cut") == 1; }));
  ASSERT_TRUE(TickUntil([] { return !datalog::IsConnected(); }));
  clock.Advance(dloglink::BACKOFF_MS);
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "dispstatus") == 1; }));
  EXPECT_EQ(Finish(*peer), 0);
  lines w = Words(*peer);
  w.erase(std::remove(w.begin(), w.end(), "ack"), w.end());
  // The dispense comes again after the new dispconf. Had it left the queue when its sending began,
  // the second connection would lack it.
  EXPECT_EQ(w, (lines{"connected", "dispconf", "cut", "connected", "dispconf", "dispense", "dispstatus", "hangup"}));
  EXPECT_NE(peer->Lines()[2].find("cut dispense 60"), std::string::npos) << peer->Lines()[2];
  EXPECT_EQ(datalog::GetQueueCount(), 0u);
}

TEST_F(LinkTest, ReplyWaitsForTheDocumentInTransmission) {
  // The peer sends its status after 60 bytes of the dispconf, so the reply falls due while that
  // document is still going out.
  auto peer = Start("waitbytes 60\nsend <dlogstatus/>\nwait dispconf\nwaitreply\n");
  dloglink::SetSendFunction(Trickle);
  datalog::LogDispConf();
  PassBootWait();
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "ack") == 1; }));
  EXPECT_EQ(Finish(*peer), 0);
  lines w = Words(*peer);
  ASSERT_GE(w.size(), 3u);
  EXPECT_EQ(lines(w.begin(), w.begin() + 3), (lines{"connected", "dispconf", "ack"}));
  // The dispconf arrived whole, with no reply inside it.
  EXPECT_NE(peer->Lines()[1].find("</dispconf>%0A"), std::string::npos);
  // An ack written between two pieces would show up inside the logged text of the dispconf.
  EXPECT_EQ(peer->Lines()[1].find("<ack/>"), std::string::npos);
}

TEST_F(LinkTest, ReceivedDocumentsAreAnsweredInOrder) {
  // Covers pieces of seven bytes, two documents in one send with a NUL between them, a malformed
  // document and one finished after a pause. The peer's own ack is not answered, so six documents
  // bring five replies.
  auto peer = Start(
      "chunks 7 <dloginfo><dictionary><phrase><trans lang='en' def='true'>Hello</trans></phrase></dictionary>"
      "<loggers><logger><id>a</id><name><phrase>0</phrase></name></logger></loggers></dloginfo>\n"
      "send <one/>%00<two/>\n"
      "send <broken>\n"
      "send <ack/>\n"
      "raw <dlogstatus><logger id='a' active=''/>\n"
      "sleep 50\n"
      "send </dlogstatus>\n"
      "waitreply\nwaitreply\nwaitreply\nwaitreply\nwaitreply\n");
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "ack") + CountOf(*peer, "nak") == 5; }));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(Finish(*peer), 0);
  lines w = Words(*peer);
  // The first word is "connected", so the replies start at the second; the nak belongs to the
  // malformed document.
  EXPECT_EQ(lines(w.begin() + 1, w.begin() + 6), (lines{"ack", "ack", "ack", "nak", "ack"}));
  // The dictionary and the status tree arrived.
  ASSERT_EQ(datalog::GetLoggerCount(), 1u);
  // The logger names phrase 0 and the text comes from the dictionary of the same document.
  EXPECT_EQ(std::wstring(datalog::GetLoggerName(0).GetText()), L"Hello");
  // The attribute's presence makes the logger active, though its value is empty.
  EXPECT_TRUE(datalog::IsLoggerActive(0));
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
}

TEST_F(LinkTest, DocumentCutOffByADropDoesNotSpoilTheNextConnection) {
  // The first connection ends inside a tag. If those bytes stayed in the parser, the status sent
  // on the next connection would be malformed and earn a nak.
  auto peer = Start("raw <dlogstatus><logger id='a'\nsleep 50\ndrop\nsend <dlogstatus/>\nwaitreply\n");
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "drop") == 1; }));
  ASSERT_TRUE(TickUntil([] { return !datalog::IsConnected(); }));
  clock.Advance(dloglink::BACKOFF_MS);
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "ack") + CountOf(*peer, "nak") == 1; }));
  EXPECT_EQ(Finish(*peer), 0);
  EXPECT_EQ(CountOf(*peer, "ack"), 1u);
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
}

TEST_F(LinkTest, OverlongDocumentIsRefusedAndTheNextOneParses) {
  // A document of exactly the limit passes; one byte more does not.
  const size_t payload = dloglink::MAX_DOCUMENT - std::string("<big></big>").size();
  auto peer = Start("big " + std::to_string(payload) + "\nbig " + std::to_string(payload + 1) +
                    "\nsend <dlogstatus/>\nwaitreply\nwaitreply\nwaitreply\n");
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "ack") + CountOf(*peer, "nak") == 3; }));
  EXPECT_EQ(Finish(*peer), 0);
  lines w = Words(*peer);
  EXPECT_EQ(lines(w.begin() + 1, w.begin() + 4), (lines{"ack", "nak", "ack"}));
  // The status follows the refused document, so its arrival shows that the receive side found the
  // start of the next document.
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
}

// Dictionaries beyond the bounds, each within the 1 MiB a document may have,
// are acknowledged and refused while they are counted; the link stays up and
// the next dloginfo is read.
TEST_F(LinkTest, OversizedDictionariesAreRefusedAndTheNextOneIsRead) {
  const std::string languages = testsupport::InfoDocument(48000, 1, "many");
  const std::string product = testsupport::InfoDocument(25000, 56000, "product");
  // Makes sure that the length limit is not what refuses these documents, so the bounds of the
  // dictionary are really what is tested.
  ASSERT_LT(languages.size(), dloglink::MAX_DOCUMENT);
  ASSERT_LT(product.size(), dloglink::MAX_DOCUMENT);
  auto peer = Start("send " + languages + "\nsend " + product + "\nsend " +
                    testsupport::InfoDocument(3, 2, "next", 1) + "\nwaitreply\nwaitreply\nwaitreply\n");
  ASSERT_TRUE(TickUntil([&] { return CountOf(*peer, "ack") + CountOf(*peer, "nak") == 3; }));
  EXPECT_TRUE(datalog::IsConnected());
  EXPECT_EQ(Finish(*peer), 0);
  // An ack confirms that a document was well formed, not that its content was taken, so the
  // refused ones are counted as well.
  EXPECT_EQ(CountOf(*peer, "ack"), 3u);
  EXPECT_EQ(CountOf(*peer, "hangup"), 1u);  // only at the end, from Close
  const std::string log = err.Text();
  const std::string refused = "E: Data log: dloginfo refused: more than 64 languages";
  // First and last match differ only if the line occurs at least twice; if it were missing, both
  // would be npos and the check would fail.
  EXPECT_NE(log.find(refused), log.rfind(refused)) << log;
  EXPECT_EQ(log.find("out of memory"), std::string::npos) << log;
  EXPECT_EQ(std::wstring(datalog::GetVersion().GetText()), L"next");
  // Together with the version, this shows that the third document was read in full after two
  // refusals.
  EXPECT_EQ(datalog::GetDictionary().GetLangCount(), 4u);
  EXPECT_EQ(datalog::GetLoggerCount(), 1u);
}

TEST_F(LinkTest, PeerOfAnotherUserIsRefusedUnlessListed) {
  auto peer = Start("", {"--uid", "4242"});
  Tick();
  clock.Advance(dloglink::BACKOFF_MS);
  Tick();
  Tick();
  EXPECT_FALSE(datalog::IsConnected());
  const std::string log = err.Text();
  const std::string refused = "E: Zerbix_DataLog: peer uid 4242 refused";
  ASSERT_NE(log.find(refused), std::string::npos) << log;
  // Equal positions mean that the refusal was logged once.
  EXPECT_EQ(log.find(refused), log.rfind(refused));

  // The list has two entries and a space after the comma, so the uid must be found behind another
  // one and with the blank skipped.
  box.WriteFile("/var/system.xml", "<system><settings><peeruids>17, 4242</peeruids></settings></system>");
  syscfgsystem::Load();
  // The new list counts from the next connection attempt, which has to wait for the back-off.
  clock.Advance(dloglink::BACKOFF_MS);
  Tick();
  Tick();
  EXPECT_TRUE(datalog::IsConnected());
  syscfgsystem::Unload();
}

}  // namespace

namespace {

// The receive side alone, without a socket.
struct ReceiveSideTest : dltest::Tower {
  void SetUp() override {
    Tower::SetUp();
    dloglink::Init();
  }
  void TearDown() override {
    dloglink::Close();
    Tower::TearDown();
  }
  // The length is taken from the string, so NUL bytes inside it are passed on as document ends.
  void Bytes(const std::string& s) { dloglink::OnBytes(s.data(), static_cast<uint32_t>(s.size())); }
};

// A document with a DTD is refused (NAK) where its subset starts, split
// anywhere, with one line naming the peer; the next document is read.
TEST_F(ReceiveSideTest, DocumentsWithADtdAreRefused) {
  // The entity in the first document names this file. Its word would turn up in the log if the
  // file had been read and its text reported.
  box.WriteFile("/tmp/secret", "s3cret");
  const std::string secret = box.Path("/tmp/secret");
  const std::string status = "<dlogstatus><logger active=''><info><name>n</name></info></logger></dlogstatus>";
  const std::string docs[] = {
      "<!DOCTYPE dlogstatus [<!ENTITY e SYSTEM \"file://" + secret +
          "\">]><dlogstatus><logger active=''><info><name>x&e;y</name></info></logger></dlogstatus>",
      testsupport::WithFlatEntity(status, "</name>"),
      testsupport::WithElementDecl(status),
  };
  testsupport::OpenTestLog();
  for (const std::string& doc : docs) {
    // Splits after the first character, after twelve (in the first document behind "<!DOCTYPE dl")
    // and in the middle, so the refusal cannot depend on how the bytes arrive.
    for (size_t split : {size_t(1), size_t(12), doc.size() / 2}) {
      testsupport::StderrCapture err;
      Bytes(doc.substr(0, split));
      // The closing NUL is appended as a counted string; a plain "\0" literal would add nothing.
      Bytes(doc.substr(split) + std::string(1, '\0'));
      EXPECT_EQ(datalog::HasNewStatus(), 0u);
      const std::string log = err.Text();
      EXPECT_NE(log.find("E: Zerbix_DataLog: document refused: it carries an internal DTD subset"), std::string::npos)
          << log;
      EXPECT_EQ(log.find("s3cret"), std::string::npos);
    }
  }
  // The same status without a DTD is accepted, so it was the DTD that was refused and not the
  // content, and the earlier refusals left nothing behind.
  Bytes(status + std::string(1, '\0'));
  ASSERT_EQ(datalog::HasNewStatus(), 1u);
  datalog::statuswalker w;
  datalog::GetDefaultSection(w);
  EXPECT_EQ(datalog::GetItemHeading(w).GetText(), std::wstring(L"n"));
}

TEST_F(ReceiveSideTest, DocumentsSplitAnywhereParseOnceAtTheirEnd) {
  const std::string doc = "<dlogstatus><logger active=''><info><name>n</name></info></logger></dlogstatus>";
  // Byte by byte: nothing is handed up before the NUL.
  for (char c : doc) {
    Bytes(std::string(1, c));
    EXPECT_EQ(datalog::HasNewStatus(), 0u);
  }
  // Length 9 takes in the literal's own terminator: the first NUL ends the good document, seven
  // characters follow, and the last NUL ends the broken one.
  Bytes(std::string("\0<broken", 9));
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  datalog::statuswalker w;
  datalog::GetDefaultSection(w);
  // The malformed one is dropped; the parser starts clean for the next.
  Bytes(std::string("\0", 1) + doc + std::string("\0", 1));
  EXPECT_EQ(datalog::HasNewStatus(), 1u);
  datalog::GetDefaultSection(w);
  EXPECT_EQ(datalog::GetItemHeading(w).GetText(), std::wstring(L"n"));
}

}  // namespace

namespace {

TEST_F(ReceiveSideTest, TextIsUtf8WhateverTheDocumentDeclares) {
  // C3 BC and C3 9F are the UTF-8 forms of two letters; read as the declared ISO-8859-1 they would
  // become four characters. The literal is split before the final e because that letter would
  // count as another hex digit of the escape.
  Bytes("<?xml version='1.0' encoding='ISO-8859-1'?><dlogstatus><logger active=''><info><name>Gr\xC3\xBC\xC3\x9F"
        "e</name></info></logger></dlogstatus>");
  Bytes(std::string(1, '\0'));
  datalog::statuswalker w;
  datalog::GetDefaultSection(w);
  ASSERT_TRUE(datalog::IsItemValid(w));
  EXPECT_EQ(datalog::GetItemHeading(w).GetText(), std::wstring(L"Gr\u00FC\u00DFe"));
}

}  // namespace
