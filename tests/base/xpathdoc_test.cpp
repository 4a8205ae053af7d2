/*
 * Exercises reading, editing, saving and loading XML through XPath expressions. Most tests parse a
 * short string with Parse, act on the document or on a context opened from it, then compare the
 * whole root element through Dump or one value through Get. The file tests add a sandbox root and
 * capture standard error where log lines matter. Contexts and iterators are declared after the
 * document they come from, so they are destroyed before it.
 */
#include "base/xpathdoc.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "support/capture.h"
#include "support/entitydoc.h"
#include "support/sandbox.h"

namespace {

using docptr = std::unique_ptr<xpathdoc>;
using ctxptr = std::unique_ptr<xpathcontext>;
using ittptr = std::unique_ptr<xpathitt>;

// Returns an empty pointer when loading fails, so a test must assert the result before it uses it.
docptr Parse(const std::string& xml) {
  return docptr(xpathdoc::LoadMemory(xml.data(), static_cast<int32_t>(xml.size())));
}

// The root element serialised without indentation.
std::string Dump(xpathdoc& doc) {
  xmlBufferPtr buf = xmlBufferCreate();
  xmlNodeDump(buf, doc.GetDoc(), xmlDocGetRootElement(doc.GetDoc()), 0, 0);
  // The content belongs to the buffer, so it is copied before the buffer is freed.
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(buf)));
  xmlBufferFree(buf);
  return s;
}

std::wstring Get(xpathcontext& c, const char* expr, bool* found = nullptr) {
  // Starting from a non-empty value shows whether a failed call clears its output: the rows for
  // missing nodes expect an empty string, not "stale".
  widestr out(L"stale");
  bool ok = c.GetString(expr, out);
  if (found) *found = ok;
  return out.GetText();
}

TEST(XPathDoc, GetStringTellsMissingFromEmpty) {
  docptr d = Parse("<r><empty/><n a='1'>t\xC3\xA9xt</n><n>second</n><zero>0</zero></r>");
  ASSERT_TRUE(d);
  // A node that exists counts as found even when it is empty, while a computed result counts as
  // missing when it is zero, false or empty. So /r/empty is found with no text, but
  // string(/r/empty) is not found.
  struct {
    const char* expr;
    bool found;
    const wchar_t* value;
  } cases[] = {
      {"/r/missing", false, L""},
      {"/r/empty", true, L""},
      {"/r/n", true, L"t\u00e9xt"},  // first node of the set
      {"/r/n/@a", true, L"1"},
      {"count(/r/x)", false, L""},
      {"count(/r/n)", true, L"2"},
      {"/r/zero = 1", false, L""},
      {"string(/r/empty)", false, L""},
      {"'literal'", true, L"literal"},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of what is expected, so a call that never sets the flag fails the
    // row.
    bool found = !c.found;
    EXPECT_EQ(Get(*d, c.expr, &found), c.value) << c.expr;
    EXPECT_EQ(found, c.found) << c.expr;
  }
  utf8str raw;
  EXPECT_TRUE(d->GetStringUtf8("/r/n", raw));
  EXPECT_STREQ(raw.GetText(), "t\xC3\xA9xt");
}

TEST(XPathDoc, FailedEvaluationsSayWhyOnStandardOutput) {
  docptr d = Parse("<r><a/></r>");
  testsupport::StdoutCapture out;
  widestr s;
  EXPECT_FALSE(d->GetString("/r/[", s));
  // This expression is valid but gives a number where nodes are needed, hence "expr type"; the
  // unfinished path above cannot be evaluated at all and gives "expr fail".
  EXPECT_FALSE(d->Select("1 + 1"));
  EXPECT_FALSE(d->SetText("/r/[", "x"));
  EXPECT_FALSE(d->Remove("'text'"));
  // The lines may still sit in the stdio buffer, so they are flushed before the captured text is
  // read.
  fflush(stdout);
  EXPECT_EQ(out.Text(), "expr fail\nexpr type\nexpr fail\nexpr type\n");
  EXPECT_EQ(Dump(*d), "<r><a/></r>");
}

TEST(XPathDoc, SetTextCreatesMissingPaths) {
  // A null after means that the document must stay unchanged. Missing positions are filled with
  // empty siblings: /r/item[3] in an empty r creates two empty items before the one that gets the
  // text, and valve[3] beside one existing valve adds two. Existing content is replaced whole,
  // child elements included.
  struct {
    const char* xml;
    const char* path;
    bool ok;
    const char* after;
  } cases[] = {
      {"<settings/>", "/settings/portions/s/pour", true, "<settings><portions><s><pour>v</pour></s></portions></settings>"},
      {"<r><a>old<b/>x</a></r>", "/r/a", true, "<r><a>v</a></r>"},
      {"<r/>", "/r/item[3]", true, "<r><item/><item/><item>v</item></r>"},
      {"<r><valves><valve/></valves></r>", "/r/valves/valve[3]/syrup", true,
       "<r><valves><valve/><valve/><valve><syrup>v</syrup></valve></valves></r>"},
      {"<r><e/></r>", "/r/e/@id", true, "<r><e id=\"v\"/></r>"},
      {"<r><e id='1'/></r>", "/r/e/@id", true, "<r><e id=\"v\"/></r>"},
      {"<r><item/></r>", "/r/item[2]/@id", true, "<r><item/><item id=\"v\"/></r>"},
      {"<r/>", "/r/child::a", true, "<r><a>v</a></r>"},
      {"<r/>", "/r/attribute::z", true, "<r z=\"v\"/>"},
      {"<r/>", "/r/a[1]", true, "<r><a>v</a></r>"},
      // Paths that cannot be created leave the document as it was.
      {"<r><e/></r>", "/r/e/@id[2]", false, nullptr},
      {"<r/>", "/r/a[@x='1']/b", false, nullptr},
      {"<r/>", "/r/a[0]", false, nullptr},
      {"<r/>", "/r/a[x]", false, nullptr},
      {"<r/>", "/r/a[]", false, nullptr},
      {"<r/>", "/r/a[1][2]", false, nullptr},
      {"<r/>", "/r/a[99999999999]", false, nullptr},
      {"<r/>", "/r/*", false, nullptr},
      {"<r/>", "/r/b|a", false, nullptr},
      {"<r/>", "/r/(a)", false, nullptr},
      {"<r/>", "/r/self::a", false, nullptr},
      {"<r/>", "/r/child::@z", false, nullptr},
      {"<r/>", "/r/p:a", false, nullptr},
      {"<r/>", "/r/@", false, nullptr},
      {"<r/>", "/r/x/..", false, nullptr},
      {"<r/>", "/r/..", false, nullptr},
      {"<r/>", "/r/a/", false, nullptr},
      // A second root element would make the saved document unreadable.
      {"<r/>", "/other", false, nullptr},
      {"<r/>", "//x", false, nullptr},
  };
  for (const auto& c : cases) {
    docptr d = Parse(c.xml);
    ASSERT_TRUE(d) << c.xml;
    // Taken before the call to show that a refused path leaves nothing half built: /r/x/.. must
    // not leave an x behind.
    std::string before = Dump(*d);
    bool ok;
    {
      // The capture ends with this block, before the checks, so that failure messages from the
      // test library still reach standard output.
      testsupport::StdoutCapture quiet;
      ok = d->SetText(c.path, "v");
    }
    EXPECT_EQ(ok, c.ok) << c.path;
    EXPECT_EQ(Dump(*d), c.after ? c.after : before) << c.path;
  }
}

TEST(XPathDoc, SetTextWorksRelativeToAContextAndStoresPlainText) {
  docptr d = Parse("<r><s/></r>");
  ctxptr s(d->OpenElement("/r/s"));
  ASSERT_TRUE(s);
  // The value is plain text, not markup: the characters &amp; are stored as they stand, so they
  // appear as &amp;amp; in the dump and read back unchanged.
  EXPECT_TRUE(s->SetText("item[2]", "a<b>&amp;"));
  EXPECT_TRUE(s->SetText("@n", "\"q\""));
  EXPECT_EQ(Dump(*d), "<r><s n=\"&quot;q&quot;\"><item/><item>a&lt;b&gt;&amp;amp;</item></s></r>");
  EXPECT_EQ(Get(*s, "item[2]"), L"a<b>&amp;");
  // An empty value removes the content but keeps the element, so the positions of its siblings do
  // not shift.
  EXPECT_TRUE(s->SetText("item[2]", ""));
  EXPECT_EQ(Dump(*d), "<r><s n=\"&quot;q&quot;\"><item/><item/></s></r>");
}

TEST(XPathDoc, OpenElementFindsOrCreatesElementsOnly) {
  docptr d = Parse("<r a='1'><e>x</e></r>");
  // The first path names an existing attribute, the second a missing one and the third a text
  // node. None is an element, so each gives null, as does the invalid last path, and the final
  // dump shows that no attribute b was created.
  for (const char* path : {"/r/@a", "/r/@b", "/r/e/text()", "/r/["}) {
    xpathcontext* c;
    {
      testsupport::StdoutCapture quiet;
      c = d->OpenElement(path);
    }
    EXPECT_FALSE(c) << path;
    // Frees the context should the expectation above fail; deleting null does nothing.
    delete c;
  }
  ctxptr e(d->OpenElement("/r/e"));
  ASSERT_TRUE(e);
  EXPECT_EQ(Get(*e, "."), L"x");
  // Creates f and two g elements and returns a context on the second, so the path "." below writes
  // into that one.
  ctxptr made(d->OpenElement("/r/f/g[2]"));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->SetText(".", "y"));
  EXPECT_EQ(Dump(*d), "<r a=\"1\"><e>x</e><f><g/><g>y</g></f></r>");
}

TEST(XPathDoc, SelectIteratesInDocumentOrder) {
  docptr d = Parse("<r><v n='1'>a</v><x/><v n='2'>b</v><v n='3'/></r>");
  ittptr it(d->Select("/r/v"));
  ASSERT_TRUE(it);
  EXPECT_EQ(it->GetCount(), 3u);
  std::wstring seen;
  // The third v has no text, so it adds just its number and the separator.
  for (; it->IsValid(); it->Next()) seen += Get(*it, "@n") + Get(*it, ".") + L";";
  EXPECT_EQ(seen, L"1a;2b;3;");
  EXPECT_EQ(it->GetCount(), 3u);

  ittptr none(d->Select("/r/missing"));
  // A query that matches nothing still gives an iterator, one that is invalid from the start and
  // whose reads and writes fail. A null result is for expressions that fail or do not yield nodes.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->IsValid());
  EXPECT_EQ(none->GetCount(), 0u);
  EXPECT_EQ(none->GetNode(), nullptr);
  widestr s;
  EXPECT_FALSE(none->GetString(".", s));
  EXPECT_FALSE(none->SetText("a", "b"));

  // An iterator's evaluations do not move it.
  ittptr again(d->Select("/r/v"));
  // The current node is the starting point for expressions run on the iterator. The sibling search
  // below reaches the third v, yet the iterator must still stand on the first.
  xmlNodePtr first = again->GetNode();
  EXPECT_EQ(Get(*again, "following-sibling::v[last()]/@n"), L"3");
  EXPECT_EQ(again->GetNode(), first);
  ctxptr clone(again->Clone());
  EXPECT_EQ(clone->GetNode(), first);
}

TEST(XPathDoc, RemoveFreesEverySelectedNode) {
  docptr d = Parse("<r><a><a/></a><b k='1'/><a/></r>");
  // Matching nothing counts as success, unlike an expression of the wrong type.
  EXPECT_TRUE(d->Remove("/r/missing"));
  // One selected a lies inside another, so freeing the outer one also frees a node that is still
  // in the result. The removal must not touch that inner node again.
  EXPECT_TRUE(d->Remove("//a | /r/b/@k"));
  EXPECT_EQ(Dump(*d), "<r><b/></r>");
  // The document node and namespace nodes are not removable.
  EXPECT_TRUE(d->Remove("/ | /r/namespace::*"));
  EXPECT_EQ(Dump(*d), "<r><b/></r>");
  ctxptr b(d->OpenElement("/r/b"));
  // The context outlives its node: later reads through it report failure instead of reaching freed
  // memory.
  b->RemoveNode();
  EXPECT_EQ(Dump(*d), "<r/>");
  widestr s;
  EXPECT_FALSE(b->GetString(".", s));
}

TEST(XPathDoc, AddChildAppendsEscapedText) {
  std::unique_ptr<xpathdoc> d(xpathdoc::Create(L"settings"));
  ctxptr root(d->OpenElement("/settings"));
  EXPECT_TRUE(root->AddChild("a", L"x<y"));
  EXPECT_TRUE(root->AddChild("b", ""));
  // Returns a context on the new element, which the caller owns, so further attributes and
  // children can be added beneath it.
  ctxptr c(root->AddChildContext("c", "1"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->SetAttribute("k", "v"));
  EXPECT_TRUE(c->AddChild("d", "2"));
  // Called on the document itself, this would add a second root element, so it is refused.
  EXPECT_FALSE(d->AddChild("second", "root"));
  EXPECT_EQ(Dump(*d), "<settings><a>x&lt;y</a><b/><c k=\"v\">1<d>2</d></c></settings>");

  // Wraps a libxml2 node that is already in the tree, so relative expressions start there. A null
  // node or document gives null instead of an object.
  ctxptr fromNode(xpathcontext::FromNode(c->GetNode()));
  EXPECT_EQ(Get(*fromNode, "d"), L"2");
  EXPECT_FALSE(xpathcontext::FromNode(nullptr));
  EXPECT_FALSE(xpathdoc::Attach(nullptr));
}

TEST(XPathQuote, LiteralsEvaluateToTheirText) {
  // XPath 1.0 literals have no escape character. Text with one kind of quote is enclosed in the
  // other kind; text with both is split at each single quote and joined by concat. For a''b" the
  // pieces are a, a quote, an empty piece, a quote and b". A null literal means that only the
  // evaluated value is compared.
  struct {
    const wchar_t* text;
    const wchar_t* literal;
  } cases[] = {
      {L"", L"\"\""},
      {L"it's", L"\"it's\""},
      {L"say \"hi\"", L"'say \"hi\"'"},
      {L"it's \"x\"", L"concat('it',\"'\",'s \"x\"')"},
      {L"'\"", L"concat('',\"'\",'\"')"},
      {L"a''b\"", L"concat('a',\"'\",'',\"'\",'b\"')"},
      {L"caf\u00e9 '\"'", nullptr},
  };
  docptr d = Parse("<r/>");
  for (const auto& c : cases) {
    widestr q = xpath::QuoteLiteral(c.text);
    if (c.literal) {
      EXPECT_STREQ(q.GetText(), c.literal);
    }
    bool found = false;
    std::wstring value = Get(*d, utf8str::Concat(utf8str(widestr::Concat(L"string(", q.GetText())), ")").GetText(), &found);
    EXPECT_EQ(value, c.text);
    // The UTF-8 form must produce the same literal as the wide form after conversion.
    EXPECT_STREQ(xpath::QuoteLiteralUtf8(utf8str(c.text).GetText()).GetText(), utf8str(q).GetText());
  }
  EXPECT_STREQ(xpath::QuoteLiteral(nullptr).GetText(), L"\"\"");
}

class XPathFiles : public ::testing::Test {
 protected:
  testsupport::SandboxRoot m_root;
};

TEST_F(XPathFiles, SavedDocumentsLoadBackEveryWay) {
  std::unique_ptr<xpathdoc> d(xpathdoc::Create(L"settings"));
  // Asking for the second valve creates an empty first one, which is why the loaded documents
  // count two. The name mixes a non-ASCII letter with characters that XML must escape.
  ASSERT_TRUE(d->SetText("/settings/valves/valve[2]/name", L"Caf\u00e9 & <Co>"));
  m_root.MakeDir("/var/zerbix");
  FILE* f = fopen(m_root.Path("/var/zerbix/a.xml").c_str(), "wb");
  int32_t n = d->SaveTo(f);
  fclose(f);
  std::string text = m_root.ReadFile("/var/zerbix/a.xml");
  // SaveTo returns the number of bytes written, so it has to match the size of the file.
  EXPECT_EQ(n, static_cast<int32_t>(text.size()));
  // A reverse search limited to position 0 can match only at the start, so this tests for a
  // prefix.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n  <valves>\n"), std::string::npos) << text;
  EXPECT_GT(d->SaveFile("/var/zerbix/b.xml"), 0);
  EXPECT_GT(d->SaveFileStream("/var/zerbix/c.xml"), 0);
  EXPECT_EQ(m_root.ReadFile("/var/zerbix/c.xml"), text);

  FILE* s = fopen(m_root.Path("/var/zerbix/a.xml").c_str(), "rb");
  std::unique_ptr<xpathdoc> loaded[] = {
      std::unique_ptr<xpathdoc>(xpathdoc::Load("/var/zerbix/a.xml")),
      std::unique_ptr<xpathdoc>(xpathdoc::Load("/var/zerbix/b.xml")),
      std::unique_ptr<xpathdoc>(xpathdoc::LoadFile("/var/zerbix/c.xml")),
      std::unique_ptr<xpathdoc>(xpathdoc::LoadStream(s, static_cast<uint32_t>(text.size()))),
  };
  fclose(s);
  for (auto& l : loaded) {
    ASSERT_TRUE(l);
    EXPECT_EQ(Get(*l, "/settings/valves/valve[2]/name"), L"Caf\u00e9 & <Co>");
    EXPECT_EQ(Get(*l, "count(/settings/valves/valve)"), L"2");
  }
}

TEST_F(XPathFiles, LoadFailsCleanlyOnWhatIsNotADocument) {
  m_root.WriteFile("/var/bad.xml", "<r><unclosed></r>");
  m_root.MakeDir("/var/dir.xml");
  // With no writer on this pipe, a loader that simply opened it would wait for ever.
  ASSERT_EQ(mkfifo(m_root.Path("/var/fifo.xml").c_str(), 0600), 0);
  testsupport::StderrCapture quiet;
  for (const char* p : {"/var/missing.xml", "/var/bad.xml", "/var/dir.xml", "/var/fifo.xml"}) {
    EXPECT_FALSE(docptr(xpathdoc::Load(p))) << p;
    EXPECT_FALSE(docptr(xpathdoc::LoadFile(p))) << p;
  }
  // A negative size and an empty buffer are both refused, giving null like the bad files.
  EXPECT_FALSE(docptr(xpathdoc::LoadMemory("<r/>", -1)));
  EXPECT_FALSE(docptr(xpathdoc::LoadMemory("", 0)));
}

// Why a load failed, with the size limit checked before parsing; libxml2
// itself writes nothing, whichever loader parses.
TEST_F(XPathFiles, LoadTellsWhyAndLibxmlStaysQuiet) {
  std::string atLimit = "<r>";
  // The padding leaves exactly four bytes for the end tag, so the file is as long as the limit
  // allows. The other file adds one blank after the root, which is still well formed, so its size
  // alone gets it refused.
  atLimit.resize(xpathdoc::MAX_FILE_SIZE - 4, ' ');
  atLimit += "</r>";
  m_root.WriteFile("/var/limit.xml", atLimit);
  m_root.WriteFile("/var/over.xml", atLimit + " ");
  m_root.WriteFile("/var/bad.xml", "<r>\n<secret>x</r>");
  testsupport::OpenTestLog();
  testsupport::StderrCapture err;
  const struct {
    const char* path;
    xpathdoc::loadfail why;
  } rows[] = {{"/var/limit.xml", xpathdoc::LOAD_OK},
              {"/var/over.xml", xpathdoc::LOAD_TOO_LARGE},
              {"/var/bad.xml", xpathdoc::LOAD_MALFORMED},
              {"/var/missing.xml", xpathdoc::LOAD_MISSING}};
  for (const auto& r : rows) {
    // Starts as LOAD_OK, so the failing rows pass only if the loader really stores a reason.
    xpathdoc::loadfail why = xpathdoc::LOAD_OK;
    docptr d(xpathdoc::Load(r.path, &why));
    EXPECT_EQ(why, r.why) << r.path;
    EXPECT_EQ(d != nullptr, r.why == xpathdoc::LOAD_OK) << r.path;
  }
  EXPECT_FALSE(docptr(xpathdoc::LoadFile("/var/over.xml")));
  EXPECT_FALSE(Parse("<r>\n<secret>x</r>"));
  std::string log = err.Text();
  EXPECT_NE(log.find("E: /var/over.xml is 3145729 bytes, above the limit of 3145728 bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("E: /var/bad.xml does not parse: line 2, column "), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("limit.xml"), std::string::npos) << log;
}

TEST_F(XPathFiles, StreamLoadStopsAtTheGivenSize) {
  m_root.WriteFile("/s.xml", "junk<r>1</r>trailing junk");
  FILE* f = fopen(m_root.Path("/s.xml").c_str(), "rb");
  // The stream is read from its current position: four bytes skip "junk", and the next eight are
  // exactly <r>1</r>. Reading further would take in the trailing text and break the parse.
  ASSERT_EQ(fseek(f, 4, SEEK_SET), 0);
  docptr d(xpathdoc::LoadStream(f, 8));
  fclose(f);
  ASSERT_TRUE(d);
  EXPECT_EQ(Get(*d, "/r"), L"1");
}

TEST_F(XPathFiles, DeclaredEncodingIsKeptOnSave) {
  // The byte E9 followed by < is not valid UTF-8, so this parses only if the declared encoding is
  // honoured. Saving must write the same single byte again.
  docptr d = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");
  ASSERT_TRUE(d);
  EXPECT_EQ(Get(*d, "/r"), L"caf\u00e9");
  EXPECT_GT(d->SaveFileStream("/l.xml"), 0);
  std::string text = m_root.ReadFile("/l.xml");
  EXPECT_NE(text.find("encoding=\"ISO-8859-1\""), std::string::npos) << text;
  EXPECT_NE(text.find("caf\xE9"), std::string::npos) << text;
}

TEST_F(XPathFiles, FailedWritesAreReported) {
  docptr d = Parse("<r>some text</r>");
  FILE* f = fopen("/dev/full", "wb");
  ASSERT_TRUE(f);
  // Writes to /dev/full fail for lack of space. Without a buffer the error arises during SaveTo;
  // with one, it might not appear until fclose, after the result was returned.
  setvbuf(f, nullptr, _IONBF, 0);
  EXPECT_EQ(d->SaveTo(f), -1);
  fclose(f);
  EXPECT_EQ(d->SaveTo(nullptr), -1);
  EXPECT_EQ(d->SaveFileStream("/no/such/folder/x.xml"), -1);
}

// A document with an internal DTD subset is refused by every loader where
// the subset starts: the body after it is never read (a malformed one is not
// reported), so an entity referenced many times costs nothing.
TEST_F(XPathFiles, DocumentsWithADtdAreRefusedWhereTheDtdStarts) {
  m_root.WriteFile("/secret", "SECRET");
  // The last but one document is also malformed after its subset, and the expected reason is still
  // LOAD_REFUSED, because loading stops before that point. The external entity points at a real
  // file, so its text would be there to read if the entity were followed.
  const struct {
    const char* name;
    std::string xml;
  } docs[] = {
      {"flat entity", testsupport::WithFlatEntity("<?xml version=\"1.0\"?>\n<r><v>a</v></r>", "</v>")},
      {"subset only", testsupport::WithElementDecl("<r/>")},
      {"parameter entity", "<!DOCTYPE r [<!ENTITY % p \"x\">]><r/>"},
      {"external entity", "<!DOCTYPE r SYSTEM \"ext.dtd\" [<!ENTITY x SYSTEM \"file://" + m_root.Path("/secret") +
                              "\">]><r>[&x;]</r>"},
      {"malformed body", testsupport::WithElementDecl("<r><open></r>")},
      {"blanks before the subset", "<!DOCTYPE r  \n [<!ELEMENT r ANY>]><r/>"},
  };
  testsupport::OpenTestLog();
  for (const auto& c : docs) {
    SCOPED_TRACE(c.name);
    m_root.WriteFile("/doc.xml", c.xml);
    testsupport::StderrCapture err;
    xpathdoc::loadfail why = xpathdoc::LOAD_OK;
    EXPECT_FALSE(docptr(xpathdoc::Load("/doc.xml", &why)));
    EXPECT_EQ(why, xpathdoc::LOAD_REFUSED);
    EXPECT_FALSE(docptr(xpathdoc::LoadFile("/doc.xml")));
    FILE* s = fopen(m_root.Path("/doc.xml").c_str(), "rb");
    EXPECT_FALSE(docptr(xpathdoc::LoadStream(s, static_cast<uint32_t>(c.xml.size()), "stream")));
    fclose(s);
    // Reset so that the reason stored by Load cannot pass for one stored by LoadMemory.
    why = xpathdoc::LOAD_OK;
    EXPECT_FALSE(docptr(xpathdoc::LoadMemory(c.xml.data(), static_cast<int32_t>(c.xml.size()), "memory", &why)));
    EXPECT_EQ(why, xpathdoc::LOAD_REFUSED);
    const std::string log = err.Text();
    // Each message names its source: the path for the two file loaders, and the label passed in
    // for the stream and the memory block.
    for (const char* name : {"/doc.xml", "stream", "memory"})
      EXPECT_NE(log.find(std::string("E: ") + name + " refused: it carries an internal DTD subset (no DTD or entity "
                                                      "is accepted)\n"),
                std::string::npos)
          << log;
    EXPECT_EQ(log.find("does not parse"), std::string::npos) << log;
    EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
  }
}

// A document type declaration without a subset is no DTD to refuse: the
// document loads, its external subset is not read and the predefined and
// character references still work.
TEST_F(XPathFiles, DoctypeWithoutSubsetLoads) {
  // If this file were read, r would gain the default attribute leak and the entity e would have
  // text. The checks below look for neither: the attribute is missing and &e; adds nothing to the
  // value.
  m_root.WriteFile("/ext.dtd", "<!ATTLIST r leak CDATA \"SECRET\"><!ENTITY e \"secret\">");
  const std::string xml = "<!DOCTYPE r SYSTEM \"" + m_root.Path("/ext.dtd") + "\" ><r>&amp;&#233;&e;</r>";
  testsupport::StderrCapture quiet;
  for (const std::string& text : {xml, std::string("<!DOCTYPE r><r>&amp;&#233;</r>")}) {
    docptr d = Parse(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(Get(*d, "/r"), L"&\u00e9");
    bool found = true;
    Get(*d, "/r/@leak", &found);
    EXPECT_FALSE(found);
    FILE* out = tmpfile();
    // A document that keeps its document type declaration can also be saved.
    EXPECT_GT(d->SaveTo(out), 0);
    fclose(out);
  }
}

// A saved document reads back with every value whatever encoding it
// declares: one that would not read back (UTF-7 writes "<" as "+ADw-") is
// saved as UTF-8 with a warning.
TEST_F(XPathFiles, SavedDocumentsReadBackInEveryDeclaredEncoding) {
  // An encoding that is kept must also keep its spelling, so iso-8859-15 stays in lower case. A
  // replaced one is declared as utf-8.
  const struct {
    const char* declared;
    const char* saved;  // the encoding the saved file declares
  } rows[] = {{"UTF-8", "UTF-8"},          {"UTF-16", "UTF-16"},         {"ISO-8859-1", "ISO-8859-1"},
              {"iso-8859-15", "iso-8859-15"}, {"US-ASCII", "US-ASCII"}, {"UTF-7", "utf-8"},
              {"utf-7", "utf-8"},          {"HZ", "utf-8"},              {"HZ-GB-2312", "utf-8"}};
  testsupport::OpenTestLog();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.declared);
    // ASCII text (valid in each of them) with references to characters
    // that some of them lack.
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + r.declared +
                       "\"?><settings><idle>80</idle><name>Caf&#233; &#8364; &#x4E2D;</name>"
                       "<portion>350</portion></settings>";
    // The text is plain ASCII, so little-endian UTF-16 is just the mark FF FE and then each byte
    // followed by a zero.
    if (std::string(r.declared) == "UTF-16") {
      std::string wide = "\xFF\xFE";
      for (char c : text) wide += std::string(1, c) + '\0';
      text = wide;
    }
    m_root.WriteFile("/in.xml", text);
    docptr d(xpathdoc::Load("/in.xml"));
    ASSERT_TRUE(d);
    testsupport::StderrCapture err;
    ASSERT_GT(d->SaveFileStream("/out.xml"), 0);
    const bool replaced = std::string(r.saved) != r.declared;
    // Compares the presence of the warning with replaced, so a missing warning and a needless one
    // both fail.
    EXPECT_EQ(err.Text().find(std::string("W: /out.xml declares the encoding ") + r.declared +
                              ", which would not read back; saved as UTF-8") != std::string::npos,
              replaced)
        << err.Text();
    docptr back(xpathdoc::Load("/out.xml"));
    ASSERT_TRUE(back) << m_root.ReadFile("/out.xml");
    EXPECT_STREQ(reinterpret_cast<const char*>(back->GetDoc()->encoding), r.saved);
    EXPECT_EQ(Get(*back, "/settings/idle"), L"80");
    // Neither ISO-8859-1 nor US-ASCII has the euro sign or the Chinese character, so these must be
    // saved in a form that still reads back, such as character references.
    EXPECT_EQ(Get(*back, "/settings/name"), L"Caf\u00e9 \u20ac \u4e2d");
    EXPECT_EQ(Get(*back, "/settings/portion"), L"350");
  }
}

// A save whose text would not load again writes nothing: above the loaders'
// size limit, or holding a character XML cannot carry.
TEST_F(XPathFiles, SaveWritesOnlyWhatLoadsAgain) {
  testsupport::OpenTestLog();
  // The saved text is this head, the value, and then </r> with a line feed, which are five bytes.
  // Subtracting five therefore fills the limit exactly, and subtracting four goes one byte over.
  const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<r>";
  const struct {
    const char* name;
    std::string value;
    bool saved;
    const char* line;
  } rows[] = {
      {"at the limit", std::string(xpathdoc::MAX_FILE_SIZE - head.size() - 5, 'p'), true, nullptr},
      {"a byte above", std::string(xpathdoc::MAX_FILE_SIZE - head.size() - 4, 'p'), false,
       "E: doc.xml would pass the limit of 3145728 bytes for an XML document; not saved"},
      {"control character", "a\x01z", false, "E: doc.xml as saved would not parse again: line 2, column "},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    docptr d(xpathdoc::Create("r"));
    // SetText accepts the control character too; the refusal comes at the save.
    ASSERT_TRUE(d->SetText("/r", r.value.c_str()));
    testsupport::StderrCapture err;
    FILE* f = tmpfile();
    const int32_t n = d->SaveTo(f, "doc.xml");
    EXPECT_EQ(n > 0, r.saved) << n;
    // The file position shows how much was written. A refused save must leave it at zero, so no
    // partial document reaches the file.
    EXPECT_EQ(ftell(f), r.saved ? static_cast<long>(xpathdoc::MAX_FILE_SIZE) : 0L);
    fclose(f);
    if (r.line) {
      EXPECT_NE(err.Text().find(r.line), std::string::npos) << err.Text();
    }
  }
}

}  // namespace
