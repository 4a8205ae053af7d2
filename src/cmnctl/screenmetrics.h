// The screen metrics that every common control sizes and styles itself from:
// screen size, pixel densities, the field unit that default control sizes are
// made of, a gap, five text styles and the default level styles of indented
// row layouts.
//
// vScreenMetrics is the record the application's screen managers are built
// from; each screen manager keeps its own copy and its controls read that copy
// whenever they lay out or draw, so changing a word of the copy changes every
// control of that manager and nothing else. Fonts and the level-style table
// are typed pointers (the record is not a block of 32-bit words). The records
// here are constant data, complete before any code of the program runs (also
// for objects built before main).
#pragma once

#include <cstdint>

#include "gfx/bmpfont.h"

// Text styles: 0 the default of text controls and the content padding of
// buttons, 1 edit fields, 2 and 3 smaller texts, 4 large texts.
struct textstyle {
  const bmpfont::fontdef* pFont;
  int32_t iPaddingX;
  int32_t iPaddingY;
  int32_t iHeight;
};

// One level of an indented row layout.
struct hierlayoutlevel {
  int32_t iIndent;
  int32_t iRightMargin;
  int32_t iSpaceAbove;   // above the level's label
  int32_t iAdjustAfter;  // added after the label
  int32_t iLabelHeight;
  int32_t iPaddingY;     // of the label
  int32_t iGap;          // before the row's controls
  const bmpfont::fontdef* pFont;
};

constexpr uint32_t SCREEN_TEXT_STYLES = 5;

struct screenmetrics {
  uint32_t uDpiX;     // pixel densities: quarter turns keep the aspect through them
  uint32_t uDpiY;
  int32_t iWidth;     // screen, physical pixels
  int32_t iHeight;
  int32_t iUnitX;     // field unit along physical x
  int32_t iUnitY;     // field unit along physical y
  int32_t iGap;       // thin separation, frame and caret width, key gap
  textstyle aStyles[SCREEN_TEXT_STYLES];
  const hierlayoutlevel* pLevels;  // default level styles
  uint32_t uLevelCount;
};

// The default level-style table (three rows).
extern const hierlayoutlevel vLevelStyles[];
constexpr uint32_t LEVEL_STYLE_COUNT = 3;

// 1024 x 768 at 123 dpi, field unit 50 x 50, gap 1.
extern const screenmetrics vScreenMetrics;
// The same fonts and styles for a 480 x 272 screen at 128 dpi; no screen
// manager uses it.
extern const screenmetrics vScreenMetrics480x272;
