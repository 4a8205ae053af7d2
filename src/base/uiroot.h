// Every absolute path the program opens goes through uiroot::Resolve. When the
// environment variable UI_ROOT is set (host runs and tests), an absolute path
// is taken under that folder; unset or empty, paths are exactly as given.
#pragma once

#include <string>

namespace uiroot {
// The root prefix ("" when unset), read from the environment on each call.
std::string GetRoot();
// path under the root when it is absolute; relative paths, and paths already
// under the root, are returned as they are (resolving twice changes nothing).
std::string Resolve(const char* path);
inline std::string Resolve(const std::string& path) { return Resolve(path.c_str()); }
}  // namespace uiroot
