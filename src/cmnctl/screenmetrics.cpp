#include "cmnctl/screenmetrics.h"

// The font records' addresses are constants, so these tables are complete
// before any constructor runs; nothing depends on the order in which
// translation units are initialised.

extern constexpr hierlayoutlevel vLevelStyles[LEVEL_STYLE_COUNT] = {
    {0, 0, 20, -3, 40, 10, 5, &bmpfont::vFontData71},
    {35, 0, 20, -3, 35, 10, 5, &bmpfont::vFontData61},
    {60, 0, 20, -3, 27, 10, 5, &bmpfont::vFontData43},
};

namespace {

// A screen with the common unit, gap, text styles and level styles.
constexpr screenmetrics Screen(uint32_t dpi, int32_t w, int32_t h) {
  return {dpi,
          dpi,
          w,
          h,
          50,
          50,
          1,
          {{&bmpfont::vFontData43, 5, 5, 22},
           {&bmpfont::vFontData61, 2, 2, 21},
           {&bmpfont::vFontData43, 5, 5, 22},
           {&bmpfont::vFontData33, 5, 5, 19},
           {&bmpfont::vFontData61, 7, 7, 47}},
          vLevelStyles,
          LEVEL_STYLE_COUNT};
}

}  // namespace

// constexpr: the compiler proves that both records are constant data.
extern constexpr screenmetrics vScreenMetrics = Screen(123, 1024, 768);
extern constexpr screenmetrics vScreenMetrics480x272 = Screen(128, 480, 272);
