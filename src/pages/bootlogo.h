// The boot logo: a 4-bit coverage mask (8 pixels a word, pixel 0 in the low
// nibble, levels 0..4) of 187 x 674 pixels.
#pragma once

#include <cstdint>

namespace bootlogo {
constexpr int32_t WIDTH = 187;
constexpr int32_t HEIGHT = 674;
constexpr uint32_t WORDS_PER_ROW = (WIDTH + 7) / 8;
// The mask, made on first use.
const uint32_t* GetMask();
}  // namespace bootlogo
