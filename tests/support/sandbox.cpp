/*
 * Redirects absolute system paths into a throwaway folder and offers the plain file helpers behind
 * that. Every SandboxRoot path goes through Path, which puts the temporary root in front, so
 * "/var/a" becomes root + "/var/a". UI_ROOT belongs to the whole process, so objects that overlap
 * must end in reverse order of their making.
 */
#include "support/sandbox.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string ReadWholeFile(const std::string& hostPath) {
  std::ifstream f(hostPath, std::ios::binary);
  if (!f) return std::string();
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void MakeDirs(const std::string& hostPath) {
  // Starting at 1 skips the leading slash; "/a/b" makes "/a", then "/a/b". The result of mkdir is
  // ignored, so folders that already exist do no harm.
  for (size_t i = 1; i <= hostPath.size(); ++i) {
    if (i == hostPath.size() || hostPath[i] == '/') mkdir(hostPath.substr(0, i).c_str(), 0777);
  }
}

void RemoveTree(const std::string& hostPath) {
  // FTW_DEPTH visits the contents before their folder, since remove fails on a folder that is not
  // empty. FTW_PHYS removes a symbolic link itself and never walks into its target.
  nftw(
      hostPath.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 32, FTW_DEPTH | FTW_PHYS);
}

SandboxRoot::SandboxRoot() {
  const char* tmp = getenv("TMPDIR");
  std::string tmpl = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/uisandbox.XXXXXX";
  // mkdtemp replaces the X characters inside the string, so it needs a writable buffer.
  if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
  m_root = tmpl;
  const char* old = getenv("UI_ROOT");
  // Kept apart from the value, so that a UI_ROOT set to "" is not restored as unset.
  m_hadOldRoot = old != nullptr;
  if (old) m_oldRoot = old;
  setenv("UI_ROOT", m_root.c_str(), 1);
}

SandboxRoot::~SandboxRoot() {
  RemoveTree(m_root);
  if (m_hadOldRoot)
    setenv("UI_ROOT", m_oldRoot.c_str(), 1);
  else
    unsetenv("UI_ROOT");
}

std::string SandboxRoot::Path(const std::string& systemPath) const {
  if (systemPath.empty() || systemPath[0] != '/') return m_root + "/" + systemPath;
  return m_root + systemPath;
}

void SandboxRoot::MakeDir(const std::string& systemPath) const { MakeDirs(Path(systemPath)); }

void SandboxRoot::WriteFile(const std::string& systemPath, const std::string& content) const {
  std::string p = Path(systemPath);
  MakeDirs(p.substr(0, p.rfind('/')));
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << content;
}

std::string SandboxRoot::ReadFile(const std::string& systemPath) const { return ReadWholeFile(Path(systemPath)); }

bool SandboxRoot::Exists(const std::string& systemPath) const {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return lstat(Path(systemPath).c_str(), &st) == 0;
}

std::string SourceDir() {
  const char* dir = getenv("UI_SOURCE_DIR");
  if (dir && dir[0]) return dir;
  std::string self = __FILE__;  // <source>/tests/support/sandbox.cpp
  return self.substr(0, self.rfind("/tests/"));
}

}  // namespace testsupport
