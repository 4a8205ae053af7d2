// A pseudo-terminal pair: the master side stands for the peer, the slave path
// is what the program opens as its serial device.
#pragma once

#include <string>

namespace testsupport {

class PtyPair {
 public:
  PtyPair();  // master opened non-blocking, raw
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  int Master() const { return m_master; }
  const std::string& SlavePath() const { return m_slavePath; }
  // Reads what is available on the master within timeoutMs.
  std::string ReadMaster(int timeoutMs);
  void WriteMaster(const std::string& bytes);

 private:
  int m_master;
  std::string m_slavePath;
};

}  // namespace testsupport
