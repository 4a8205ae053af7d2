// Records every pages::SendMessage call (through the registry's send hook)
// while the object lives, whether the pages exist or not.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct pagemessage {
  uint32_t m_uPage;
  int32_t m_iCode;
  uint32_t m_uA;
  uint32_t m_uB;
};

class PageRecorder {
 public:
  PageRecorder();
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;

  const std::vector<pagemessage>& Sent() const { return m_aSent; }
  void Clear() { m_aSent.clear(); }
  // How many messages with that code were sent.
  int Count(int32_t code) const;

 private:
  static void Hook(uint32_t page, int32_t code, uint32_t a, uint32_t b);
  std::vector<pagemessage> m_aSent;
  PageRecorder* m_pPrevious;
};

}  // namespace testsupport
