/*
 * Reads, queries, edits and writes XML trees through libxml2. The loaders share one guarded parse
 * that refuses an internal DTD subset or an entity, and hand the tree to Wrap, which takes
 * ownership. Queries run on an XPath context that holds a current node; their results yield
 * iterators and further contexts over the same tree, so the document must outlive these. Edits by
 * path look the node up first and create the missing steps. A save is built in memory, parsed
 * again under the same guard and written to the stream after that succeeds.
 */
#include "base/xpathdoc.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <sys/stat.h>
#include <syslog.h>

#include <strings.h>

#include <cinttypes>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "base/regfile.h"
#include "base/uiroot.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// libxml2 may represent an empty result by a null node set, so both null cases count as 0.
int SetSize(xmlXPathObjectPtr r) { return r && r->nodesetval ? r->nodesetval->nodeNr : 0; }

// The document node and namespace nodes (copies owned by the node set) are
// not part of the tree and must never be unlinked or freed.
bool IsTreeNode(xmlNodePtr n) {
  return n && n->type != XML_DOCUMENT_NODE && n->type != XML_HTML_DOCUMENT_NODE && n->type != XML_NAMESPACE_DECL;
}

// A document has one root element: a second one would make the saved file
// unreadable.
bool MayAddElement(xmlNodePtr parent, long count) {
  // Below an element the number is free. On an empty document "/a[2]" asks for two roots and is
  // refused.
  if (parent->type != XML_DOCUMENT_NODE) return true;
  return count == 1 && !xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
}

// Lets a document be parsed out of a longer stream: left counts down, and at 0 the parser sees the
// end of input although the stream may go on.
struct boundedsource {
  FILE* stream;
  uint32_t left;
};

int ReadBounded(void* context, char* buffer, int len) {
  boundedsource* src = static_cast<boundedsource*>(context);
  if (len <= 0 || src->left == 0) return 0;
  size_t want = static_cast<uint32_t>(len) < src->left ? static_cast<size_t>(len) : src->left;
  size_t got = fread(buffer, 1, want, src->stream);
  // A short read without an error is the end of the stream; its bytes are still delivered, and the
  // next call returns 0.
  if (got < want && ferror(src->stream)) return -1;
  src->left -= static_cast<uint32_t>(got);
  return static_cast<int>(got);
}

// The save's text in memory, bounded by the loaders' limit.
struct memorysink {
  std::string text;
  bool failed = false;
  bool tooLarge = false;
};

int WriteMemory(void* context, const char* buffer, int len) {
  memorysink* sink = static_cast<memorysink*>(context);
  if (len <= 0) return 0;
  // The sum is taken in 64 bits so that it cannot wrap where size_t has 32. A chunk that would
  // pass the limit is refused whole.
  if (sink->text.size() + static_cast<uint64_t>(len) > xpathdoc::MAX_FILE_SIZE) {
    sink->tooLarge = true;
    return -1;
  }
  // The caller is C code of libxml2, which an exception must not cross; the flag carries the
  // failure to SaveTo instead.
  try {
    sink->text.append(buffer, static_cast<size_t>(len));
  } catch (const std::bad_alloc&) {
    sink->failed = true;
    return -1;
  }
  return len;
}

// ---------------------------------------------------------------- guard
//
// A guarded parser refuses a document where its DTD would start to matter:
// an entity declared once may be referenced many times, and the tree keeps
// the references, so every read of a value would expand it again. The
// reason is kept in the context's _private, which libxml2 leaves alone.

const char kSubsetRefused[] = "it carries an internal DTD subset (no DTD or entity is accepted)";
const char kEntityRefused[] = "it declares an entity (no DTD or entity is accepted)";

void Refuse(void* context, const char* reason) {
  xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(context);
  // The first reason stays if another handler refuses before the parser has stopped. It points to
  // a static string, so nobody frees it.
  if (!ctxt->_private) ctxt->_private = const_cast<char*>(reason);
  ctxt->wellFormed = 0;
  xmlStopParser(ctxt);
}

// Runs once "<!DOCTYPE name ExternalID" is read, blanks skipped: anything
// but the closing ">" is the start of an internal subset (or of input not
// yet there, refused as well rather than guessed at).
void OnDoctype(void* context, const xmlChar* name, const xmlChar* publicId, const xmlChar* systemId) {
  xmlParserCtxtPtr ctxt = static_cast<xmlParserCtxtPtr>(context);
  // After <!DOCTYPE a SYSTEM "a.dtd"> the cursor is on ">" and libxml2's own handler goes on;
  // after <!DOCTYPE a [ it is on "[" and the document is refused.
  if (!ctxt->input || !ctxt->input->cur || *ctxt->input->cur != '>') return Refuse(context, kSubsetRefused);
  xmlSAX2InternalSubset(context, name, publicId, systemId);
}

void OnEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Refuse(context, kEntityRefused);
}

void OnUnparsedEntityDecl(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(context, kEntityRefused);
}

// Encodings that libxml2 both writes and reads back: the declaration stays
// ASCII and every character the encoding lacks becomes a character reference.
bool IsReadableEncoding(const char* name) {
  static const char* const kNames[] = {"UTF-8", "UTF8", "UTF-16", "UTF-16LE", "UTF-16BE", "US-ASCII", "ASCII"};
  for (const char* n : kNames)
    if (strcasecmp(name, n) == 0) return true;
  // The part number must be one or two digits without a leading zero: "ISO-8859-15" gives 15 and
  // passes, "ISO-8859-150" and "ISO-8859-01" do not. Part 12 was never published.
  if (strncasecmp(name, "ISO-8859-", 9) != 0) return false;
  const char* part = name + 9;
  if (part[0] < '1' || part[0] > '9') return false;
  int n = part[0] - '0';
  if (part[1]) {
    if (part[1] < '0' || part[1] > '9' || part[2]) return false;
    n = n * 10 + (part[1] - '0');
  }
  return n <= 16 && n != 12;
}

// XPath 1.0 literals have no escape character, so the quote is chosen by what the text contains.
// With both kinds present the text is split at its apostrophes: a'b"c becomes
// concat('a',"'",'b"c'). That branch has at least one apostrophe, hence at least three arguments,
// and concat needs two. Null text gives an empty literal.
template <typename Ch> std::basic_string<Ch> Quote(const Ch* text) {
  std::basic_string<Ch> s;
  for (const Ch* p = text; p && *p; ++p) s.push_back(*p);
  const Ch quot = '"', apos = '\'';
  if (s.find(quot) == s.npos) return quot + s + quot;
  if (s.find(apos) == s.npos) return apos + s + apos;
  static const char head[] = "concat('", join[] = "',\"'\",'", tail[] = "')";
  std::basic_string<Ch> r(head, head + sizeof head - 1);
  for (Ch c : s) {
    if (c == apos)
      r.append(join, join + sizeof join - 1);
    else
      r.push_back(c);
  }
  r.append(tail, tail + sizeof tail - 1);
  return r;
}

}  // namespace

// ---------------------------------------------------------------- context

xpathcontext::~xpathcontext() {
  if (m_pCtx) xmlXPathFreeContext(m_pCtx);
}

// The caller owns the result. An XPath context starts without a node, so the position is set here.
xmlXPathContextPtr xpathcontext::NewContext(xmlDocPtr doc, xmlNodePtr node) {
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (!ctx) throw std::bad_alloc();
  ctx->node = node;
  return ctx;
}

xmlNodePtr xpathcontext::GetNode() const { return m_pCtx ? m_pCtx->node : nullptr; }

// Evaluates relative to node, or to the current node when it is null. The position is put back
// afterwards, on failure too, so a query from elsewhere in the tree does not move the context.
// m_pCtx must exist.
xmlXPathObjectPtr xpathcontext::Eval(const char* expression, xmlNodePtr node) {
  xmlNodePtr saved = m_pCtx->node;
  m_pCtx->node = node ? node : saved;
  xmlXPathObjectPtr r = xmlXPathEvalExpression(X(expression), m_pCtx);
  m_pCtx->node = saved;
  return r;
}

// Gives a result of the wanted type, which the caller must free, or null. A result of another type
// is freed here, so callers have nothing to release on failure.
xmlXPathObjectPtr xpathcontext::EvalAs(const char* expression, xmlNodePtr node, int type, const char* failText,
                                       const char* typeText) {
  xmlXPathObjectPtr r = Eval(expression, node);
  if (!r) {
    puts(failText);
    return nullptr;
  }
  if (r->type != type) {
    puts(typeText);
    xmlXPathFreeObject(r);
    return nullptr;
  }
  return r;
}

xmlXPathObjectPtr xpathcontext::EvalNodeSet(const char* expression, xmlNodePtr node) {
  return EvalAs(expression, node, XPATH_NODESET, "expr fail", "expr type");
}

bool xpathcontext::GetStringUtf8(const xpathtext& expression, utf8str& out) {
  out = utf8str();
  if (!GetNode()) return false;
  // string() gives "" both for a missing node and for an empty one, so boolean() is asked first:
  // with <a/> the expression "a" is found and empty, while "b" is not found. For expressions that
  // are no node sets the XPath truth value decides: count(b) without any b is 0, hence false.
  std::string e = std::string("boolean(") + expression.GetText() + ")";
  xmlXPathObjectPtr r = EvalAs(e.c_str(), nullptr, XPATH_BOOLEAN, "expr fail", "expr type");
  if (!r) return false;
  bool found = r->boolval;
  xmlXPathFreeObject(r);
  if (!found) return false;
  e = std::string("string(") + expression.GetText() + ")";
  r = EvalAs(e.c_str(), nullptr, XPATH_STRING, "expr2 fail", "expr2 type");
  if (!r) return false;
  out = utf8str(reinterpret_cast<const char*>(r->stringval ? r->stringval : X("")));
  xmlXPathFreeObject(r);
  return true;
}

// The output is emptied before the query, so after a failure it holds no text of an earlier call.
bool xpathcontext::GetString(const xpathtext& expression, widestr& out) {
  out = widestr();
  utf8str s;
  if (!GetStringUtf8(expression, s)) return false;
  out = widestr::FromUtf8(s.GetText());
  return true;
}

// The iterator gets a context of its own, placed on the first match, and leaves this one where it
// was. A query that matches nothing gives an iterator without a context, not null; null means that
// there is no current node or that the evaluation failed.
xpathitt* xpathcontext::Select(const xpathtext& expression) {
  if (!GetNode()) return nullptr;
  xmlXPathObjectPtr r = EvalNodeSet(expression.GetText());
  if (!r) return nullptr;
  xmlXPathContextPtr ctx = nullptr;
  if (SetSize(r) > 0) {
    xmlNodePtr first = r->nodesetval->nodeTab[0];
    // A namespace node is really an xmlNs, a shorter structure without the doc field, so the
    // document is taken from this context.
    xmlDocPtr doc = first->type == XML_NAMESPACE_DECL ? m_pCtx->doc : first->doc;
    try {
      ctx = NewContext(doc, first);
    } catch (...) {
      xmlXPathFreeObject(r);
      throw;
    }
  }
  xpathitt* it = new (std::nothrow) xpathitt(ctx, r);
  // Until the iterator exists both objects still belong to this function and must be freed by
  // hand.
  if (!it) {
    if (ctx) xmlXPathFreeContext(ctx);
    xmlXPathFreeObject(r);
    throw std::bad_alloc();
  }
  return it;
}

// Finds the node of a simple path or creates what is missing, calling itself for the parent. For
// "/a/b[3]" with a single b under a, count is 1 and missing is 2: two b elements are added and the
// last is returned. Null means that the path is of a form that cannot be created, or that libxml2
// failed.
xmlNodePtr xpathcontext::CreatePath(xmlNodePtr node, const char* pathText, attrmode attributes) {
  std::string path(pathText);

  // A trailing decimal index [n], n >= 1, picks the n-th match.
  long n = 1;
  if (!path.empty() && path.back() == ']') {
    size_t open = path.rfind('[');
    // Refuses an empty index: in "b[]" open is 1 and the size 3, so 3 > 2; "b[1]" gives 3 > 3 and
    // passes.
    if (open == std::string::npos || open + 2 > path.size() - 1) return nullptr;
    n = 0;
    for (size_t i = open + 1; i + 1 < path.size(); ++i) {
      char c = path[i];
      // A predicate such as b[@id='x'] ends here: FindOrCreate can find such a node, but there is
      // no telling how to create it.
      if (c < '0' || c > '9') return nullptr;
      // Refused before it passes INT_MAX: long has 32 bits on the board.
      if (n > (INT_MAX - (c - '0')) / 10) return nullptr;
      n = n * 10 + (c - '0');
    }
    if (n < 1) return nullptr;
    // Without the index the expression selects all the matches, which gives the number already
    // there.
    path.erase(open);
    // Nothing but a name may come before the index.
    if (path.empty() || path.back() == ']') return nullptr;
  }

  xmlXPathObjectPtr r = EvalNodeSet(path.c_str(), node);
  if (!r) return nullptr;
  long count = SetSize(r);
  if (count >= n) {
    xmlNodePtr found = r->nodesetval->nodeTab[n - 1];
    xmlXPathFreeObject(r);
    return found;
  }
  xmlXPathFreeObject(r);
  long missing = n - count;

  // The last step: a name, child::name, @name or attribute::name.
  if (strchr("|()*/", path.back())) return nullptr;
  // "a/b" splits into the parent path "a" and the step "b"; "/a" has its slash at 0 and hangs on
  // the document; "a" alone hangs on the node passed in.
  size_t slash = path.rfind('/');
  std::string step = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (step.find_first_of("|()*") != std::string::npos) return nullptr;
  bool attr = false;
  size_t axis = step.find("::");
  if (axis != std::string::npos) {
    std::string axisName = step.substr(0, axis);
    for (char c : axisName) {
      if (!((c >= 'a' && c <= 'z') || c == '-')) return nullptr;
    }
    if (axisName == "attribute")
      attr = true;
    else if (axisName != "child")
      return nullptr;
    step.erase(0, axis + 2);
  }
  if (!attr && !step.empty() && step[0] == '@') {
    attr = true;
    step.erase(0, 1);
  }
  // Only plain names are created (no prefix, no "." or "..", no blanks).
  if (step.empty() || xmlValidateNCName(X(step.c_str()), 0) != 0) return nullptr;
  // An element has an attribute of a given name at most once, so "@id[2]" cannot be created.
  if (attr && (attributes != ATTRIBUTES || missing != 1)) return nullptr;

  // The parent is created after this step has passed its name checks, so a bad name in any step is
  // refused before the tree changes. Parents are asked for without attributes, since nothing can
  // hang below one.
  xmlNodePtr parent;
  if (slash == std::string::npos)
    parent = node;
  else if (slash == 0)
    parent = reinterpret_cast<xmlNodePtr>(m_pCtx->doc);
  else
    parent = CreatePath(node, path.substr(0, slash).c_str(), NO_ATTRIBUTES);
  if (!parent) return nullptr;

  if (attr) {
    // "/@id" arrives here with the document node as parent, which cannot carry attributes.
    if (parent->type != XML_ELEMENT_NODE) return nullptr;
    return reinterpret_cast<xmlNodePtr>(xmlNewProp(parent, X(step.c_str()), X("")));
  }
  if (!MayAddElement(parent, missing)) return nullptr;
  xmlNodePtr made = nullptr;
  for (long i = 0; i < missing; ++i) {
    // With a null namespace libxml2 lets the new element inherit that of its parent.
    made = xmlNewTextChild(parent, nullptr, X(step.c_str()), nullptr);
    if (!made) return nullptr;
  }
  return made;
}

// The whole expression is tried first, so any XPath can name an existing node; the narrower syntax
// of CreatePath matters when nothing matches. The first match wins.
xmlNodePtr xpathcontext::FindOrCreate(const char* path, attrmode attributes) {
  xmlNodePtr cur = GetNode();
  if (!cur) return nullptr;
  xmlXPathObjectPtr r = EvalNodeSet(path);
  if (!r) return nullptr;
  xmlNodePtr node = SetSize(r) > 0 ? r->nodesetval->nodeTab[0] : nullptr;
  xmlXPathFreeObject(r);
  return node ? node : CreatePath(cur, path, attributes);
}

bool xpathcontext::SetText(const xpathtext& path, const xpathtext& value) {
  xmlNodePtr node = FindOrCreate(path.GetText(), ATTRIBUTES);
  if (!IsTreeNode(node)) return false;
  if (node->type == XML_ATTRIBUTE_NODE) {
    xmlAttrPtr a = reinterpret_cast<xmlAttrPtr>(node);
    // The attribute's own namespace is passed on, so that setting xml:lang replaces it instead of
    // adding a plain lang beside it.
    return xmlSetNsProp(a->parent, a->ns, a->name, X(value.GetText())) != nullptr;
  }
  // xmlNodeSetContent would read "&" in its argument as the start of an entity reference, while
  // xmlNodeAddContent takes raw text. So the first call just empties the node, child elements
  // included, and the second adds the value.
  xmlNodeSetContent(node, X(""));
  xmlNodeAddContent(node, X(value.GetText()));
  return true;
}

xpathcontext* xpathcontext::OpenElement(const xpathtext& path) {
  xmlNodePtr node = FindOrCreate(path.GetText(), NO_ATTRIBUTES);
  if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  return FromNode(node);
}

// An expression that matches nothing still gives true; false means no current node or a failed
// evaluation.
bool xpathcontext::Remove(const xpathtext& expression) {
  if (!GetNode()) return false;
  xmlXPathObjectPtr r = EvalNodeSet(expression.GetText());
  if (!r) return false;
  // Last first: a descendant comes after its ancestors in document order.
  for (int i = SetSize(r) - 1; i >= 0; --i) {
    xmlNodePtr n = r->nodesetval->nodeTab[i];
    if (!IsTreeNode(n)) continue;
    xmlUnlinkNode(n);
    xmlFreeNode(n);
  }
  xmlXPathFreeObject(r);
  return true;
}

void xpathcontext::RemoveNode() {
  xmlNodePtr n = GetNode();
  if (!IsTreeNode(n)) return;
  xmlUnlinkNode(n);
  xmlFreeNode(n);
  // The methods that test GetNode now return false or null instead of reaching the freed node.
  m_pCtx->node = nullptr;
}

bool xpathcontext::AddChild(const xpathtext& name, const xpathtext& text) {
  xmlNodePtr cur = GetNode();
  if (!cur || !MayAddElement(cur, 1)) return false;
  // Unlike xmlNewChild, xmlNewTextChild takes the text literally, so "A&B" needs no escaping by
  // the caller. Empty text creates no text node.
  return xmlNewTextChild(cur, nullptr, X(name.GetText()), text.IsEmpty() ? nullptr : X(text.GetText())) != nullptr;
}

xpathcontext* xpathcontext::AddChildContext(const xpathtext& name, const xpathtext& text) {
  xmlNodePtr cur = GetNode();
  if (!cur || !MayAddElement(cur, 1)) return nullptr;
  xmlNodePtr made = xmlNewTextChild(cur, nullptr, X(name.GetText()), text.IsEmpty() ? nullptr : X(text.GetText()));
  return made ? FromNode(made) : nullptr;
}

bool xpathcontext::SetAttribute(const xpathtext& name, const xpathtext& value) {
  xmlNodePtr cur = GetNode();
  // The current node may be the document itself, as right after a load, and that has no
  // attributes.
  if (!cur || cur->type != XML_ELEMENT_NODE) return false;
  return xmlSetProp(cur, X(name.GetText()), X(value.GetText())) != nullptr;
}

// The new context belongs to the caller. It refers to the document without owning it, and moving
// it does not move the context it came from.
xpathcontext* xpathcontext::MakeContext(xmlDocPtr doc, xmlNodePtr node) {
  xmlXPathContextPtr ctx = NewContext(doc, node);
  xpathcontext* c = new (std::nothrow) xpathcontext(ctx);
  if (!c) {
    xmlXPathFreeContext(ctx);
    throw std::bad_alloc();
  }
  return c;
}

xpathcontext* xpathcontext::FromNode(xmlNodePtr node) { return node ? MakeContext(node->doc, node) : nullptr; }

xpathcontext* xpathcontext::Clone() { return m_pCtx ? MakeContext(m_pCtx->doc, m_pCtx->node) : nullptr; }

// --------------------------------------------------------------- iterator

xpathitt::~xpathitt() {
  if (m_pResult) xmlXPathFreeObject(m_pResult);
}

bool xpathitt::IsValid() const { return m_pResult && m_iIndex >= 0 && m_iIndex < SetSize(m_pResult); }

// Past the last match the context stays on the last node, and IsValid is what tells the end. An
// empty result has no context, and the same test keeps it from being used.
void xpathitt::Next() {
  ++m_iIndex;
  if (IsValid()) m_pCtx->node = m_pResult->nodesetval->nodeTab[m_iIndex];
}

uint32_t xpathitt::GetCount() const { return static_cast<uint32_t>(SetSize(m_pResult)); }

// --------------------------------------------------------------- document

xpathdoc::~xpathdoc() {
  if (m_pDoc) xmlFreeDoc(m_pDoc);
}

// Takes over doc in every case: on failure it is freed before the throw, so callers must not free
// it again. Null passes through as null, which lets the loaders hand over a failed parse directly.
xpathdoc* xpathdoc::Wrap(xmlDocPtr doc) {
  if (!doc) return nullptr;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xpathdoc* d = ctx ? new (std::nothrow) xpathdoc(ctx, doc) : nullptr;
  if (!d) {
    if (ctx) xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    throw std::bad_alloc();
  }
  // Starting at the document node makes a relative "a" select the root element a.
  ctx->node = reinterpret_cast<xmlNodePtr>(doc);
  return d;
}

// Turns running out of memory into null; Wrap has freed the document by then.
xpathdoc* xpathdoc::Attach(xmlDocPtr doc) {
  try {
    return Wrap(doc);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// libxml2's error handler is global, so the old one is saved before this object takes its place
// and restored at the end of the scope. Scopes can therefore nest, but must end in reverse order.
xpathdoc::errorscope::errorscope()
    : m_pOldFunc(xmlStructuredError), m_pOldContext(xmlStructuredErrorContext), m_iLine(0), m_iColumn(0), m_iCode(0) {
  xmlSetStructuredErrorFunc(this, OnError);
}

xpathdoc::errorscope::~errorscope() { xmlSetStructuredErrorFunc(m_pOldContext, m_pOldFunc); }

void xpathdoc::errorscope::OnError(void* context, xmlErrorPtr error) {
  errorscope* scope = static_cast<errorscope*>(context);
  // Warnings are passed over and the first error is kept, since later ones often follow from it.
  // An error with code 0 is stored as -1, because 0 means that none was seen. For parser errors
  // int2 is the column.
  if (!error || error->level < XML_ERR_ERROR || scope->m_iCode != 0) return;
  scope->m_iLine = error->line;
  scope->m_iColumn = error->int2;
  scope->m_iCode = error->code ? error->code : -1;
}

bool xpathdoc::CheckSize(const char* name, uint64_t size) {
  if (size <= MAX_FILE_SIZE) return true;
  syslog(LOG_ERR, "E: %s is %" PRIu64 " bytes, above the limit of %" PRIu64 " bytes for an XML document; not read\n",
         name ? name : "document", size, MAX_FILE_SIZE);
  return false;
}

// Must run before the parse begins. The other SAX handlers stay as they are and go on building the
// tree.
void xpathdoc::Guard(xmlParserCtxtPtr ctxt) {
  if (!ctxt || !ctxt->sax) return;
  ctxt->sax->internalSubset = OnDoctype;
  ctxt->sax->entityDecl = OnEntityDecl;
  ctxt->sax->unparsedEntityDecl = OnUnparsedEntityDecl;
  ctxt->_private = nullptr;
}

const char* xpathdoc::GetRefusal(xmlParserCtxtPtr ctxt) {
  return ctxt ? static_cast<const char*>(ctxt->_private) : nullptr;
}

namespace {

// One guarded parse: read runs the parse on a fresh guarded context. A
// refused document is freed and logged naming name; why tells the outcome.
template <typename Read> xmlDocPtr ParseGuarded(const char* name, xpathdoc::loadfail* why, Read read) {
  *why = xpathdoc::LOAD_MALFORMED;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  xpathdoc::Guard(ctxt);
  xmlDocPtr doc = read(ctxt);
  // Read before the context is freed; the text itself is static and outlives it.
  const char* refusal = xpathdoc::GetRefusal(ctxt);
  xmlFreeParserCtxt(ctxt);
  // The refusal is tested before doc, so a tree that was built in part is not handed out.
  if (refusal) {
    if (doc) xmlFreeDoc(doc);
    syslog(LOG_ERR, "E: %s refused: %s\n", name ? name : "document", refusal);
    *why = xpathdoc::LOAD_REFUSED;
    return nullptr;
  }
  if (doc) *why = xpathdoc::LOAD_OK;
  return doc;
}

}  // namespace

xpathdoc* xpathdoc::Load(const char* path, loadfail* pWhy) {
  loadfail dummy;
  loadfail& why = pWhy ? *pWhy : dummy;
  // Stays the answer until the file is open; then the size check or the parse replaces it.
  why = LOAD_MISSING;
  if (!path) return nullptr;
  std::string host = uiroot::Resolve(path);
  struct stat st;
  FILE* f = regfile::OpenRead(host.c_str(), &st);
  if (!f) return nullptr;
  if (!CheckSize(path, static_cast<uint64_t>(st.st_size))) {
    fclose(f);
    why = LOAD_TOO_LARGE;
    return nullptr;
  }
  // Must be alive during the parse, and afterwards for the log line, which reads the position from
  // it.
  errorscope errors;
  xmlDocPtr doc = ParseGuarded(path, &why, [&](xmlParserCtxtPtr ctxt) {
    return xmlCtxtReadFd(ctxt, fileno(f), host.c_str(), nullptr, PARSE_OPTIONS);
  });
  fclose(f);
  // A refusal has been logged by ParseGuarded already.
  if (why == LOAD_MALFORMED)
    syslog(LOG_ERR, "E: %s does not parse: line %d, column %d (XML error %d)\n", path, errors.Line(),
           errors.Column(), errors.Code());
  return Wrap(doc);
}

xpathdoc* xpathdoc::LoadMemory(const char* buffer, int32_t size, const char* name, loadfail* pWhy) {
  loadfail dummy;
  loadfail& why = pWhy ? *pWhy : dummy;
  why = LOAD_MALFORMED;
  // Size 0 is let through and ends as a malformed document; name serves the log alone.
  if (!buffer || size < 0) return nullptr;
  errorscope errors;
  return Wrap(ParseGuarded(name, &why, [&](xmlParserCtxtPtr ctxt) {
    return xmlCtxtReadMemory(ctxt, buffer, size, nullptr, nullptr, PARSE_OPTIONS);
  }));
}

// Reads at most size bytes from the current position and leaves the stream open for its owner.
xpathdoc* xpathdoc::LoadStream(FILE* stream, uint32_t size, const char* name) {
  if (!stream) return nullptr;
  boundedsource src{stream, size};
  errorscope errors;
  loadfail why;
  return Wrap(ParseGuarded(name, &why, [&](xmlParserCtxtPtr ctxt) {
    return xmlCtxtReadIO(ctxt, ReadBounded, nullptr, &src, nullptr, nullptr, PARSE_OPTIONS);
  }));
}

xpathdoc* xpathdoc::LoadFile(const xpathtext& path) {
  FILE* f = regfile::OpenRead(uiroot::Resolve(path.GetText()).c_str());
  if (!f) return nullptr;
  xpathdoc* d = nullptr;
  // Stays -1 when the stream cannot seek, and the test below then skips the load.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size >= 0 && CheckSize(path.GetText(), static_cast<uint64_t>(size)) && fseek(f, 0, SEEK_SET) == 0) {
    // Wrap may throw std::bad_alloc, and the stream has to be closed on that way out as well.
    try {
      d = LoadStream(f, static_cast<uint32_t>(size), path.GetText());
    } catch (...) {
      fclose(f);
      throw;
    }
  }
  fclose(f);
  return d;
}

xpathdoc* xpathdoc::Create(const xpathtext& rootName) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  if (!doc) throw std::bad_alloc();
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(rootName.GetText()), nullptr);
  // The root is not linked to the document until the call below.
  if (!root) {
    xmlFreeDoc(doc);
    throw std::bad_alloc();
  }
  xmlDocSetRootElement(doc, root);
  return Wrap(doc);
}

const char* xpathdoc::GetSaveEncoding(const char* name) {
  const char* declared = reinterpret_cast<const char*>(m_pDoc->encoding);
  if (!declared) return "utf-8";
  if (IsReadableEncoding(declared)) return declared;
  // Written in such an encoding (UTF-7 encodes even the declaration's "<"),
  // the file would not load again.
  syslog(LOG_WARNING, "W: %s declares the encoding %.40s, which would not read back; saved as UTF-8\n",
         name ? name : "document", declared);
  // The copy is made first, so that when memory is short the document keeps its old name; the text
  // is written as UTF-8 either way. The log call stands above because declared points into the
  // string freed here.
  xmlChar* utf8 = xmlStrdup(X("UTF-8"));
  if (utf8) {
    xmlFree(const_cast<xmlChar*>(m_pDoc->encoding));
    m_pDoc->encoding = utf8;
  }
  return "utf-8";
}

// Returns the bytes written or -1. Nothing reaches the stream before the text has passed the size
// limit and the second parse.
int32_t xpathdoc::SaveTo(FILE* stream, const char* name) {
  if (!stream) return -1;
  const char* label = name ? name : "document";
  const char* enc = GetSaveEncoding(name);
  memorysink sink;
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(WriteMemory, nullptr, &sink, xmlFindCharEncodingHandler(enc));
  if (!out) return -1;
  // This call closes and frees the output buffer on failure too, so it must not be closed again.
  int n = xmlSaveFormatFileTo(out, m_pDoc, enc, 1);
  // Tested before the general failure, so that the log can name the reason.
  if (sink.tooLarge) {
    syslog(LOG_ERR, "E: %s would pass the limit of %" PRIu64 " bytes for an XML document; not saved\n", label,
           MAX_FILE_SIZE);
    return -1;
  }
  if (n < 0 || sink.failed) return -1;
  // What is written must load again: the same check as every loader's.
  {
    errorscope errors;
    loadfail why;
    xmlDocPtr back = ParseGuarded(label, &why, [&](xmlParserCtxtPtr ctxt) {
      return xmlCtxtReadMemory(ctxt, sink.text.data(), static_cast<int>(sink.text.size()), nullptr, nullptr,
                               PARSE_OPTIONS);
    });
    if (!back) {
      syslog(LOG_ERR, "E: %s as saved would not parse again: line %d, column %d (XML error %d); not saved\n",
             label, errors.Line(), errors.Column(), errors.Code());
      return -1;
    }
    xmlFreeDoc(back);
  }
  if (fwrite(sink.text.data(), 1, sink.text.size(), stream) != sink.text.size()) return -1;
  return static_cast<int32_t>(sink.text.size());
}

// Both path savers write the checked text of SaveTo.
int32_t xpathdoc::SaveFile(const char* path) { return SaveFileStream(path); }

int32_t xpathdoc::SaveFileStream(const char* path) {
  if (!path) return -1;
  FILE* f = fopen(uiroot::Resolve(path).c_str(), "wb");
  if (!f) return -1;
  int32_t n = SaveTo(f, path);
  // Buffered bytes may reach the disk as late as here, so a full disk can show up in fclose alone.
  if (fclose(f) != 0) n = -1;
  return n;
}

// ---------------------------------------------------------------- quoting

namespace xpath {

// The result carries its own quotes and goes into an expression as it is: ab becomes "ab" with the
// quotes included.
widestr QuoteLiteral(const wchar_t* text) { return widestr(Quote(text).c_str()); }

utf8str QuoteLiteralUtf8(const char* text) { return utf8str(Quote(text).c_str()); }

}  // namespace xpath
