/*
 * Maps absolute paths under an optional environment root by plain string work; it neither touches
 * the file system nor resolves dots or links.
 */
#include "base/uiroot.h"

#include <cstdlib>
#include <cstring>

namespace uiroot {

std::string GetRoot() {
  const char* r = getenv("UI_ROOT");
  if (!r || !r[0]) return std::string();
  // Trailing slashes go because the path brings its own: "/srv/ui/" and "/etc/a" give
  // "/srv/ui/etc/a".
  std::string root(r);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string Resolve(const char* path) {
  if (!path) return std::string();
  if (path[0] != '/') return std::string(path);
  std::string root = GetRoot();
  if (root.empty() || root == "/") return std::string(path);
  // Already under the root: resolving twice must not nest the prefix.
  if (strncmp(path, root.c_str(), root.size()) == 0 && (path[root.size()] == '/' || path[root.size()] == 0))
    return std::string(path);
  return root + path;
}

}  // namespace uiroot
