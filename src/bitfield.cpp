/*
 * Keeps flag i as bit i % 32 of word i / 32 in a heap array that only gets larger until Free drops
 * it. The scans pass over zero words whole and look at single bits only in the first word that has
 * one.
 */
#include "bitfield.h"

#include <cstring>
#include <new>

#include "linux/assertion.h"

// Doubles the size until the index fits: word 6 on an empty set tries 4 and settles on 8 words.
// Index 0 or 1 gets just 2.
void bitfield::Grow(uint32_t n) {
  if (m_uWordCount > n) return;
  uint64_t count;
  if (n > 1) {
    count = m_uWordCount ? m_uWordCount : 4;
    while (count <= n) count *= 2;
  } else {
    count = 2;
  }
  uint32_t* dwpNew = new (std::nothrow) uint32_t[count];
  UI_ASSERT(dwpNew, "bitfield");
  if (m_uWordCount) memcpy(dwpNew, m_dwpWords, m_uWordCount * sizeof(uint32_t));
  memset(dwpNew + m_uWordCount, 0, (count - m_uWordCount) * sizeof(uint32_t));
  delete[] m_dwpWords;
  m_dwpWords = dwpNew;
  m_uWordCount = static_cast<uint32_t>(count);
}

void bitfield::Clear() {
  if (m_uWordCount) memset(m_dwpWords, 0, m_uWordCount * sizeof(uint32_t));
}

// Leaves out untouched when no flag is set.
bool bitfield::FindLast(uint32_t* out) const {
  for (uint32_t w = m_uWordCount; w-- > 0;) {
    uint32_t v = m_dwpWords[w];
    if (!v) continue;
    for (int b = 31; b >= 0; --b)
      if ((v >> b) & 1u) {
        *out = w * 32 + static_cast<uint32_t>(b);
        return true;
      }
  }
  return false;
}

bool bitfield::FindFirst(uint32_t* out) const {
  for (uint32_t w = 0; w < m_uWordCount; ++w) {
    uint32_t v = m_dwpWords[w];
    if (!v) continue;
    for (uint32_t b = 0; b < 32; ++b)
      if ((v >> b) & 1u) {
        *out = w * 32 + b;
        return true;
      }
  }
  return false;
}

uint32_t bitfield::Count() const {
  uint32_t n = 0;
  for (uint32_t w = 0; w < m_uWordCount; ++w) n += static_cast<uint32_t>(__builtin_popcount(m_dwpWords[w]));
  return n;
}

void bitfield::Free() {
  delete[] m_dwpWords;
  m_dwpWords = nullptr;
  m_uWordCount = 0;
}
