// Every character of every built-in phrase is in the repertoire of all five
// built-in fonts, so no language shows a replacement glyph.
#include <gtest/gtest.h>

#include <string>

#include "gfx/bmpfont.h"
#include "texttable.h"

namespace {

TEST(PhraseRepertoire, EveryPhraseCharacterHasAGlyph) {
  const bmpfont::fontdef* fonts[] = {vFont33, vFont43, vFont61, vFont71, vFont95};
  for (uint32_t row = 0; vTextLanguages[row].m_pCode; ++row) {
    for (textid id = 0; id <= vTextLanguages[row].m_uHighest; ++id) {
      const wchar_t* p = vTextLanguages[row].m_ppPhrases[id];
      for (; p && *p; ++p) {
        if (*p == L'\r' || *p == L'\n') continue;
        for (const bmpfont::fontdef* f : fonts) {
          uint16_t x, r;
          uint8_t w;
          int8_t b, g;
          EXPECT_TRUE(bmpfont::GetGlyph(f, static_cast<uint32_t>(*p), &x, &r, &w, &b, &g))
              << "U+" << std::hex << static_cast<uint32_t>(*p) << " in phrase " << std::dec << id << " of row " << row;
        }
      }
    }
  }
}

}  // namespace
