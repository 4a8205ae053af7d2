// XML documents and XPath access over libxml2.
//
// xpathcontext is a position in a document at which XPath expressions are
// evaluated; xpathdoc is a whole document (position: the document node);
// xpathitt iterates over the node set an expression selects. Every expression
// and value passes as xpathtext (UTF-8).
//
// Ownership: every object returned below is a new heap object owned by the
// caller, deleted through the virtual destructor. A context made at a node of
// a document (OpenElement, AddChildContext, FromNode, Select, Clone) never owns
// the document and must be deleted before it.
//
// Failed evaluations write "expr fail" / "expr type" ("expr2 fail" /
// "expr2 type" for the second step of GetString) as lines on standard output
// and leave the document unchanged. When libxml2 cannot make an XPath context
// for a new object, std::bad_alloc is thrown after freeing what the operation
// had allocated for it.
//
// Documents are always parsed with PARSE_OPTIONS: blanks dropped, no network
// access, no entity substitution and no external DTD, whatever the source.
// Every parser runs guarded (Guard): a document that carries an internal DTD
// subset or declares an entity is refused where its DTD starts, before any
// tree is built, so reading a value never costs more than the document's size.
// Paths given to the loaders and savers go through uiroot::Resolve.
//
// libxml2's own error output quotes the offending line of a document, which
// may hold a secret (a passcode digest): every parse here runs with an
// xpathdoc::errorscope, which keeps libxml2 quiet and remembers the first
// error's position. Load logs a file that does not parse with its line,
// column and libxml2's error number, never with any of its text.
//
// Main thread only; xmlInitParser runs before the first document is read.
#pragma once

#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cstdint>
#include <cstdio>

#include "base/utf8str.h"
#include "base/widestr.h"

// UTF-8 argument text of the wrapper; shares like utf8str.
class xpathtext : public utf8str {
 public:
  xpathtext() = default;
  xpathtext(const xpathtext&) = default;
  xpathtext& operator=(const xpathtext&) = default;
  xpathtext(const widestr& text) : utf8str(text) {}
  xpathtext(const wchar_t* text) : utf8str(text) {}
  // Already UTF-8 (literals and texts built with QuoteLiteralUtf8).
  xpathtext(const char* utf8) : utf8str(utf8) {}
  explicit xpathtext(const utf8str& utf8) : utf8str(utf8) {}
};

class xpathitt;

class xpathcontext {
 public:
  virtual ~xpathcontext();
  xpathcontext(const xpathcontext&) = delete;
  xpathcontext& operator=(const xpathcontext&) = delete;

  // Reading. GetString empties out first and is true only when the expression
  // has a value: a selected node (even an empty one), a non-empty string, a
  // non-zero number or true. The value of a node set is that of its first node.
  bool GetString(const xpathtext& expression, widestr& out);
  bool GetStringUtf8(const xpathtext& expression, utf8str& out);
  // Iterator over the node set; null when evaluation fails or the result is
  // not a node set. An empty set gives an iterator that is invalid at once.
  xpathitt* Select(const xpathtext& expression);
  // The current node (null without one).
  xmlNodePtr GetNode() const;

  // Writing. SetText sets the text of the first selected node, or of the node
  // that creating the path gives (see CreatePath; attributes allowed). For an
  // attribute the value is set on its element; otherwise the node's content
  // is replaced by the value as text (escaped when saved).
  bool SetText(const xpathtext& path, const xpathtext& value);
  // Context on the first selected node, or on the element that creating the
  // path gives (attributes not allowed); null when that is not an element.
  xpathcontext* OpenElement(const xpathtext& path);
  // Unlinks and frees every selected node, the last of the set first. True when
  // the result was a node set (also an empty one). The document node and
  // namespace nodes are never removed.
  bool Remove(const xpathtext& expression);
  // Unlinks and frees the current node; the context must not evaluate again.
  void RemoveNode();
  // Appends a child element holding the text (none when it is empty).
  bool AddChild(const xpathtext& name, const xpathtext& text);
  xpathcontext* AddChildContext(const xpathtext& name, const xpathtext& text);
  bool SetAttribute(const xpathtext& name, const xpathtext& value);

  // A context on the node's document positioned on the node; null for null.
  static xpathcontext* FromNode(xmlNodePtr node);
  // A new context at the same node; null without one.
  xpathcontext* Clone();

 protected:
  explicit xpathcontext(xmlXPathContextPtr ctx) : m_pCtx(ctx) {}
  // A context on doc positioned on node; throws std::bad_alloc when none can be made.
  static xmlXPathContextPtr NewContext(xmlDocPtr doc, xmlNodePtr node);
  static xpathcontext* MakeContext(xmlDocPtr doc, xmlNodePtr node);

  enum attrmode { NO_ATTRIBUTES, ATTRIBUTES };
  // Evaluates at node (the current node when null) and puts the context's node back.
  xmlXPathObjectPtr Eval(const char* expression, xmlNodePtr node = nullptr);
  // Evaluates to a result of that type; null after writing failText (no
  // result) or typeText (another type).
  xmlXPathObjectPtr EvalAs(const char* expression, xmlNodePtr node, int type, const char* failText,
                           const char* typeText);
  // Evaluates to a node set; null after "expr fail" or "expr type".
  xmlXPathObjectPtr EvalNodeSet(const char* expression, xmlNodePtr node = nullptr);
  // Finds or creates the node a path names, relative to node: a trailing
  // index [n] selects the n-th match and appends the missing elements; the
  // last step is a name, child::name, @name or attribute::name; missing
  // ancestors are created on the way. Null when the path cannot be created.
  xmlNodePtr CreatePath(xmlNodePtr node, const char* path, attrmode attributes);
  // The first node the path selects at the current node, else CreatePath's.
  xmlNodePtr FindOrCreate(const char* path, attrmode attributes);

  xmlXPathContextPtr m_pCtx;  // null for an iterator over an empty set
};

class xpathitt : public xpathcontext {
 public:
  ~xpathitt() override;
  bool IsValid() const;
  void Next();
  uint32_t GetCount() const;

 private:
  friend class xpathcontext;
  xpathitt(xmlXPathContextPtr ctx, xmlXPathObjectPtr result) : xpathcontext(ctx), m_pResult(result), m_iIndex(0) {}

  xmlXPathObjectPtr m_pResult;  // owned; the nodes are not
  int32_t m_iIndex;
};

class xpathdoc : public xpathcontext {
 public:
  // The parse options of every document, also for parsers outside this class
  // (the data-log link's push parser).
  static constexpr int PARSE_OPTIONS = XML_PARSE_NOBLANKS | XML_PARSE_NONET;

  // The largest document read from a file (configuration files, packages and
  // their members, the manifest), checked before parsing: far above any real
  // file, and small enough that its tree fits the board's memory.
  static constexpr uint64_t MAX_FILE_SIZE = 3u << 20;

  // Why Load gave no document. A refused document (LOAD_REFUSED: an internal
  // DTD subset or an entity declaration) counts as one that does not parse.
  enum loadfail { LOAD_OK = 0, LOAD_MISSING, LOAD_TOO_LARGE, LOAD_MALFORMED, LOAD_REFUSED };

  // While one exists, libxml2 reports errors to it instead of standard error;
  // it keeps the position of the first one. Scopes nest.
  class errorscope {
   public:
    errorscope();
    ~errorscope();
    errorscope(const errorscope&) = delete;
    errorscope& operator=(const errorscope&) = delete;
    bool HasError() const { return m_iCode != 0; }
    int Line() const { return m_iLine; }
    int Column() const { return m_iColumn; }
    int Code() const { return m_iCode; }

   private:
    static void OnError(void* context, xmlErrorPtr error);
    xmlStructuredErrorFunc m_pOldFunc;
    void* m_pOldContext;
    int m_iLine, m_iColumn, m_iCode;
  };

  ~xpathdoc() override;

  // Parses a file; null when it is not a readable regular file (LOAD_MISSING),
  // is larger than MAX_FILE_SIZE (LOAD_TOO_LARGE), does not parse
  // (LOAD_MALFORMED) or is refused (LOAD_REFUSED). The last three are logged
  // as "E: " lines naming the path.
  static xpathdoc* Load(const char* path, loadfail* pWhy = nullptr);
  // False, after the "E: " line naming the size and the limit, when a
  // document of that size read from name must not be parsed.
  static bool CheckSize(const char* name, uint64_t size);
  // Parses size bytes of memory; null when they do not parse. A refused
  // document is logged as an "E: " line naming name ("document" when null).
  static xpathdoc* LoadMemory(const char* buffer, int32_t size, const char* name = nullptr,
                              loadfail* pWhy = nullptr);
  // Parses a whole file through a bounded read callback.
  static xpathdoc* LoadFile(const xpathtext& path);
  // Parses at most size bytes of the stream from its current position.
  static xpathdoc* LoadStream(FILE* stream, uint32_t size, const char* name = nullptr);

  // Makes a parser context made elsewhere (the data-log link's push parser)
  // refuse what the loaders refuse; again after each xmlCtxtResetPush.
  static void Guard(xmlParserCtxtPtr ctxt);
  // Why the last parse on a guarded context was refused ("it declares an
  // entity", ...), or null when it was not.
  static const char* GetRefusal(xmlParserCtxtPtr ctxt);
  // A new document (version "1.0") with a root element of that name.
  static xpathdoc* Create(const xpathtext& rootName);
  // Wraps a document parsed elsewhere and owns it; null for null (the
  // document is freed when the wrapper cannot be made).
  static xpathdoc* Attach(xmlDocPtr doc);

  xmlDocPtr GetDoc() const { return m_pDoc; }

  // Writes the document indented to an open stream, which the caller closes.
  // The encoding is "utf-8" unless the document declares one that reads back
  // (UTF-8, UTF-16, ISO-8859-n, ASCII); any other is replaced by "utf-8" with
  // a "W: " line. The text is made in memory first and written only when it
  // parses again and stays within MAX_FILE_SIZE (else an "E: " line), so a
  // saved file always loads. Returns the byte count, or -1 when the text is
  // refused, the output cannot be made or writing fails. name names the
  // document in the log lines.
  int32_t SaveTo(FILE* stream, const char* name = nullptr);
  // The same to a path, through a "wb" stream (both alike).
  int32_t SaveFile(const char* path);
  int32_t SaveFileStream(const char* path);

 private:
  xpathdoc(xmlXPathContextPtr ctx, xmlDocPtr doc) : xpathcontext(ctx), m_pDoc(doc) {}
  // Wraps a freshly parsed document; null for null; frees it and throws when
  // no context can be made.
  static xpathdoc* Wrap(xmlDocPtr doc);
  // The encoding to save in (see SaveTo).
  const char* GetSaveEncoding(const char* name);

  xmlDocPtr m_pDoc;
};

namespace xpath {
// An XPath string literal whose value is the text: "text", 'text', or a
// concat() of apostrophe-free pieces when the text holds both quotes.
widestr QuoteLiteral(const wchar_t* text);
utf8str QuoteLiteralUtf8(const char* text);
}  // namespace xpath
