// A temporary folder tree used as UI_ROOT for one test. The constructor makes
// the folder and sets UI_ROOT; the destructor removes the tree and restores the
// previous UI_ROOT.
#pragma once

#include <string>

namespace testsupport {

class SandboxRoot {
 public:
  SandboxRoot();
  ~SandboxRoot();
  SandboxRoot(const SandboxRoot&) = delete;
  SandboxRoot& operator=(const SandboxRoot&) = delete;

  const std::string& Root() const { return m_root; }
  // The host path of an absolute system path ("/var/system.xml").
  std::string Path(const std::string& systemPath) const;
  void MakeDir(const std::string& systemPath) const;
  // Writes the file, making its folders first.
  void WriteFile(const std::string& systemPath, const std::string& content) const;
  // The whole file, or "" when it cannot be read.
  std::string ReadFile(const std::string& systemPath) const;
  bool Exists(const std::string& systemPath) const;

 private:
  std::string m_root;
  std::string m_oldRoot;
  bool m_hadOldRoot;
};

// Reads a whole file by host path; "" when it cannot be read.
std::string ReadWholeFile(const std::string& hostPath);
// Makes every folder of a host path.
void MakeDirs(const std::string& hostPath);
// Removes a host tree.
void RemoveTree(const std::string& hostPath);
// The source tree: UI_SOURCE_DIR when set, else where this file was built from.
std::string SourceDir();

}  // namespace testsupport
