#include "base/xpathdoc.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>

#include <sys/stat.h>
#include <syslog.h>

#include <cinttypes>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "base/regfile.h"
#include "base/uiroot.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

int SetSize(xmlXPathObjectPtr r) { return r && r->nodesetval ? r->nodesetval->nodeNr : 0; }

// The document node and namespace nodes (copies owned by the node set) are
// not part of the tree and must never be unlinked or freed.
bool IsTreeNode(xmlNodePtr n) {
  return n && n->type != XML_DOCUMENT_NODE && n->type != XML_HTML_DOCUMENT_NODE && n->type != XML_NAMESPACE_DECL;
}

// A document has one root element: a second one would make the saved file
// unreadable.
bool MayAddElement(xmlNodePtr parent, long count) {
  if (parent->type != XML_DOCUMENT_NODE) return true;
  return count == 1 && !xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
}

struct boundedsource {
  FILE* stream;
  uint32_t left;
};

int ReadBounded(void* context, char* buffer, int len) {
  boundedsource* src = static_cast<boundedsource*>(context);
  if (len <= 0 || src->left == 0) return 0;
  size_t want = static_cast<uint32_t>(len) < src->left ? static_cast<size_t>(len) : src->left;
  size_t got = fread(buffer, 1, want, src->stream);
  if (got < want && ferror(src->stream)) return -1;
  src->left -= static_cast<uint32_t>(got);
  return static_cast<int>(got);
}

struct streamsink {
  FILE* stream;
  bool failed;
};

int WriteStream(void* context, const char* buffer, int len) {
  streamsink* sink = static_cast<streamsink*>(context);
  if (len <= 0) return 0;
  if (fwrite(buffer, 1, static_cast<size_t>(len), sink->stream) != static_cast<size_t>(len)) {
    sink->failed = true;
    return -1;
  }
  return len;
}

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

xmlXPathContextPtr xpathcontext::NewContext(xmlDocPtr doc, xmlNodePtr node) {
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  if (!ctx) throw std::bad_alloc();
  ctx->node = node;
  return ctx;
}

xmlNodePtr xpathcontext::GetNode() const { return m_pCtx ? m_pCtx->node : nullptr; }

xmlXPathObjectPtr xpathcontext::Eval(const char* expression, xmlNodePtr node) {
  xmlNodePtr saved = m_pCtx->node;
  m_pCtx->node = node ? node : saved;
  xmlXPathObjectPtr r = xmlXPathEvalExpression(X(expression), m_pCtx);
  m_pCtx->node = saved;
  return r;
}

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

bool xpathcontext::GetString(const xpathtext& expression, widestr& out) {
  out = widestr();
  utf8str s;
  if (!GetStringUtf8(expression, s)) return false;
  out = widestr::FromUtf8(s.GetText());
  return true;
}

xpathitt* xpathcontext::Select(const xpathtext& expression) {
  if (!GetNode()) return nullptr;
  xmlXPathObjectPtr r = EvalNodeSet(expression.GetText());
  if (!r) return nullptr;
  xmlXPathContextPtr ctx = nullptr;
  if (SetSize(r) > 0) {
    xmlNodePtr first = r->nodesetval->nodeTab[0];
    xmlDocPtr doc = first->type == XML_NAMESPACE_DECL ? m_pCtx->doc : first->doc;
    try {
      ctx = NewContext(doc, first);
    } catch (...) {
      xmlXPathFreeObject(r);
      throw;
    }
  }
  xpathitt* it = new (std::nothrow) xpathitt(ctx, r);
  if (!it) {
    if (ctx) xmlXPathFreeContext(ctx);
    xmlXPathFreeObject(r);
    throw std::bad_alloc();
  }
  return it;
}

xmlNodePtr xpathcontext::CreatePath(xmlNodePtr node, const char* pathText, attrmode attributes) {
  std::string path(pathText);

  // A trailing decimal index [n], n >= 1, picks the n-th match.
  long n = 1;
  if (!path.empty() && path.back() == ']') {
    size_t open = path.rfind('[');
    if (open == std::string::npos || open + 2 > path.size() - 1) return nullptr;
    n = 0;
    for (size_t i = open + 1; i + 1 < path.size(); ++i) {
      char c = path[i];
      if (c < '0' || c > '9') return nullptr;
      // Refused before it passes INT_MAX: long has 32 bits on the board.
      if (n > (INT_MAX - (c - '0')) / 10) return nullptr;
      n = n * 10 + (c - '0');
    }
    if (n < 1) return nullptr;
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
  if (attr && (attributes != ATTRIBUTES || missing != 1)) return nullptr;

  xmlNodePtr parent;
  if (slash == std::string::npos)
    parent = node;
  else if (slash == 0)
    parent = reinterpret_cast<xmlNodePtr>(m_pCtx->doc);
  else
    parent = CreatePath(node, path.substr(0, slash).c_str(), NO_ATTRIBUTES);
  if (!parent) return nullptr;

  if (attr) {
    if (parent->type != XML_ELEMENT_NODE) return nullptr;
    return reinterpret_cast<xmlNodePtr>(xmlNewProp(parent, X(step.c_str()), X("")));
  }
  if (!MayAddElement(parent, missing)) return nullptr;
  xmlNodePtr made = nullptr;
  for (long i = 0; i < missing; ++i) {
    made = xmlNewTextChild(parent, nullptr, X(step.c_str()), nullptr);
    if (!made) return nullptr;
  }
  return made;
}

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
    return xmlSetNsProp(a->parent, a->ns, a->name, X(value.GetText())) != nullptr;
  }
  xmlNodeSetContent(node, X(""));
  xmlNodeAddContent(node, X(value.GetText()));
  return true;
}

xpathcontext* xpathcontext::OpenElement(const xpathtext& path) {
  xmlNodePtr node = FindOrCreate(path.GetText(), NO_ATTRIBUTES);
  if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  return FromNode(node);
}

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
  m_pCtx->node = nullptr;
}

bool xpathcontext::AddChild(const xpathtext& name, const xpathtext& text) {
  xmlNodePtr cur = GetNode();
  if (!cur || !MayAddElement(cur, 1)) return false;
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
  if (!cur || cur->type != XML_ELEMENT_NODE) return false;
  return xmlSetProp(cur, X(name.GetText()), X(value.GetText())) != nullptr;
}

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

void xpathitt::Next() {
  ++m_iIndex;
  if (IsValid()) m_pCtx->node = m_pResult->nodesetval->nodeTab[m_iIndex];
}

uint32_t xpathitt::GetCount() const { return static_cast<uint32_t>(SetSize(m_pResult)); }

// --------------------------------------------------------------- document

xpathdoc::~xpathdoc() {
  if (m_pDoc) xmlFreeDoc(m_pDoc);
}

xpathdoc* xpathdoc::Wrap(xmlDocPtr doc) {
  if (!doc) return nullptr;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xpathdoc* d = ctx ? new (std::nothrow) xpathdoc(ctx, doc) : nullptr;
  if (!d) {
    if (ctx) xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    throw std::bad_alloc();
  }
  ctx->node = reinterpret_cast<xmlNodePtr>(doc);
  return d;
}

xpathdoc* xpathdoc::Attach(xmlDocPtr doc) {
  try {
    return Wrap(doc);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

xpathdoc::errorscope::errorscope()
    : m_pOldFunc(xmlStructuredError), m_pOldContext(xmlStructuredErrorContext), m_iLine(0), m_iColumn(0), m_iCode(0) {
  xmlSetStructuredErrorFunc(this, OnError);
}

xpathdoc::errorscope::~errorscope() { xmlSetStructuredErrorFunc(m_pOldContext, m_pOldFunc); }

void xpathdoc::errorscope::OnError(void* context, xmlErrorPtr error) {
  errorscope* scope = static_cast<errorscope*>(context);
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

xpathdoc* xpathdoc::Load(const char* path, loadfail* pWhy) {
  loadfail dummy;
  loadfail& why = pWhy ? *pWhy : dummy;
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
  errorscope errors;
  xmlDocPtr doc = xmlReadFd(fileno(f), host.c_str(), nullptr, PARSE_OPTIONS);
  fclose(f);
  if (!doc) {
    why = LOAD_MALFORMED;
    syslog(LOG_ERR, "E: %s does not parse: line %d, column %d (XML error %d)\n", path, errors.Line(),
           errors.Column(), errors.Code());
    return nullptr;
  }
  why = LOAD_OK;
  return Wrap(doc);
}

xpathdoc* xpathdoc::LoadMemory(const char* buffer, int32_t size) {
  if (!buffer || size < 0) return nullptr;
  errorscope errors;
  return Wrap(xmlReadMemory(buffer, size, nullptr, nullptr, PARSE_OPTIONS));
}

xpathdoc* xpathdoc::LoadStream(FILE* stream, uint32_t size) {
  if (!stream) return nullptr;
  boundedsource src{stream, size};
  errorscope errors;
  return Wrap(xmlReadIO(ReadBounded, nullptr, &src, nullptr, nullptr, PARSE_OPTIONS));
}

xpathdoc* xpathdoc::LoadFile(const xpathtext& path) {
  FILE* f = regfile::OpenRead(uiroot::Resolve(path.GetText()).c_str());
  if (!f) return nullptr;
  xpathdoc* d = nullptr;
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size >= 0 && CheckSize(path.GetText(), static_cast<uint64_t>(size)) && fseek(f, 0, SEEK_SET) == 0) {
    try {
      d = LoadStream(f, static_cast<uint32_t>(size));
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
  if (!root) {
    xmlFreeDoc(doc);
    throw std::bad_alloc();
  }
  xmlDocSetRootElement(doc, root);
  return Wrap(doc);
}

const char* xpathdoc::GetSaveEncoding() const {
  return m_pDoc->encoding ? reinterpret_cast<const char*>(m_pDoc->encoding) : "utf-8";
}

int32_t xpathdoc::SaveTo(FILE* stream) {
  if (!stream) return -1;
  const char* enc = GetSaveEncoding();
  streamsink sink{stream, false};
  // libxml2 reports a failed write only through the buffer's error field, so
  // the sink records it itself.
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(WriteStream, nullptr, &sink, xmlFindCharEncodingHandler(enc));
  if (!out) return -1;
  int n = xmlSaveFormatFileTo(out, m_pDoc, enc, 1);
  return n < 0 || sink.failed ? -1 : n;
}

int32_t xpathdoc::SaveFile(const char* path) {
  if (!path) return -1;
  int n = xmlSaveFormatFileEnc(uiroot::Resolve(path).c_str(), m_pDoc, GetSaveEncoding(), 1);
  return n < 0 ? -1 : n;
}

int32_t xpathdoc::SaveFileStream(const char* path) {
  if (!path) return -1;
  FILE* f = fopen(uiroot::Resolve(path).c_str(), "wb");
  if (!f) return -1;
  int32_t n = SaveTo(f);
  if (fclose(f) != 0) n = -1;
  return n;
}

// ---------------------------------------------------------------- quoting

namespace xpath {

widestr QuoteLiteral(const wchar_t* text) { return widestr(Quote(text).c_str()); }

utf8str QuoteLiteralUtf8(const char* text) { return utf8str(Quote(text).c_str()); }

}  // namespace xpath
