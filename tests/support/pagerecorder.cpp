/*
 * Recorders form a stack through m_pPrevious: only the innermost living one receives messages, so
 * nested recorders must be destroyed in reverse order of construction, which scoped objects do by
 * themselves.
 */
#include "support/pagerecorder.h"

#include "pages.h"

namespace testsupport {
namespace {
PageRecorder* vActive = nullptr;
}

PageRecorder::PageRecorder() : m_pPrevious(vActive) {
  vActive = this;
  pages::SetSendHook(Hook);
}

PageRecorder::~PageRecorder() {
  vActive = m_pPrevious;
  pages::SetSendHook(vActive ? Hook : nullptr);
}

int PageRecorder::Count(int32_t code) const {
  int n = 0;
  for (const pagemessage& m : m_aSent) n += m.m_iCode == code;
  return n;
}

void PageRecorder::Hook(uint32_t page, int32_t code, uint32_t a, uint32_t b) {
  if (vActive) vActive->m_aSent.push_back({page, code, a, b});
}

}  // namespace testsupport
