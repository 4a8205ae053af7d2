// Growable set of bit flags stored as 32-bit words. There is no constructor:
// the owner zero-fills the two fields (the empty set) and frees the word array
// with Free() when it is destroyed. Users set, clear and test single bits in
// place with the helpers below, which grow the set first where needed.
#pragma once

#include <cstdint>

struct bitfield {
  uint32_t* m_dwpWords;  // null while the set has no words
  uint32_t m_uWordCount;

  // Makes the array cover the word index; new words are zero.
  void Grow(uint32_t wordIndex);
  void Clear();
  bool FindLast(uint32_t* out) const;
  bool FindFirst(uint32_t* out) const;
  uint32_t Count() const;
  void Free();

  void SetBit(uint32_t i) {
    if ((i >> 5) >= m_uWordCount) Grow(i >> 5);
    m_dwpWords[i >> 5] |= 1u << (i & 31);
  }
  void ClearBit(uint32_t i) {
    if ((i >> 5) >= m_uWordCount) Grow(i >> 5);
    m_dwpWords[i >> 5] &= ~(1u << (i & 31));
  }
  bool TestBit(uint32_t i) const {
    if ((i >> 5) >= m_uWordCount) return false;
    return (m_dwpWords[i >> 5] >> (i & 31)) & 1u;
  }
};
