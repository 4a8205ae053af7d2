// XML documents that carry a DTD, made from a plain document of the same
// kind, for the tests of the readers that must refuse them:
//
//   WithFlatEntity(SecurityFile(...), "</password>")
//
// gives the document with one 10 KB entity declared before its root and
// 20,000 references to it put before the first occurrence of the marker
// (about 110 KB that would read as 200 MB of text).
#pragma once

#include <string>

namespace testsupport {

// The root element's name: the first element after the declaration,
// comments and processing instructions.
inline std::string RootName(const std::string& doc) {
  size_t at = doc.find('<');
  while (at != std::string::npos && at + 1 < doc.size() && (doc[at + 1] == '?' || doc[at + 1] == '!')) {
    const char* end = doc.compare(at, 4, "<!--") == 0 ? "-->" : doc[at + 1] == '?' ? "?>" : ">";
    at = doc.find(end, at);
    if (at != std::string::npos) at = doc.find('<', at);
  }
  if (at == std::string::npos) return std::string();
  size_t end = doc.find_first_of(" \t\r\n/>", at + 1);
  return doc.substr(at + 1, end - at - 1);
}

// doc with subset as its internal DTD subset, declared before the root.
inline std::string WithInternalSubset(const std::string& doc, const std::string& subset) {
  const std::string root = RootName(doc);
  size_t at = doc.find("<" + root + ">");
  if (at == std::string::npos) at = doc.find("<" + root);
  return doc.substr(0, at) + "<!DOCTYPE " + root + " [" + subset + "]>\n" + doc.substr(at);
}

inline std::string WithFlatEntity(const std::string& doc, const std::string& marker, size_t refs = 20000) {
  std::string withDtd = WithInternalSubset(doc, "<!ENTITY big \"" + std::string(10000, 'x') + "\">");
  std::string many;
  many.reserve(refs * 5);
  for (size_t i = 0; i < refs; ++i) many += "&big;";
  size_t at = withDtd.find(marker, withDtd.find("]>"));
  return at == std::string::npos ? withDtd : withDtd.substr(0, at) + many + withDtd.substr(at);
}

// The document with an internal subset that declares no entity.
inline std::string WithElementDecl(const std::string& doc) {
  return WithInternalSubset(doc, "<!ELEMENT " + RootName(doc) + " ANY>");
}

}  // namespace testsupport
