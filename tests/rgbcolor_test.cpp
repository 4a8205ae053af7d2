/*
 * Checks an RGB colour value: its "#" text forms, its hue, saturation and value on scales of 0 to
 * 255, and its conversion to a display pixel. The conversions use whole numbers, so the expected
 * figures include their rounding. Text that cannot be read gives black, which a caller cannot tell
 * from a real "#000000".
 */
#include "rgbcolor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The short form doubles each digit, so "#F80" is FF, 88, 00. The "#" is required and only three
// or six digits are accepted.
TEST(RgbColor, TextForms) {
  struct row {
    const wchar_t* text;
    uint32_t rgb;
  } rows[] = {
      {L"#F80", 0xFF8800}, {L"#ff8800", 0xFF8800}, {L"#FF8800", 0xFF8800}, {L"F80", 0},   {L"#F800", 0},
      {L"#FF88G0", 0},     {L"", 0},               {L"#", 0},              {L"#fff", 0xFFFFFF},
  };
  for (const row& r : rows) EXPECT_EQ(rgbcolor::Parse(r.text).GetRgb(), r.rgb) << r.text;
  EXPECT_EQ(rgbcolor::Parse(nullptr).GetRgb(), 0u);
  EXPECT_EQ(std::wstring(rgbcolor::Make(255, 136, 0).Format().GetText()), L"#FF8800");
  EXPECT_EQ(std::wstring(rgbcolor().Format().GetText()), L"#000000");
  rgbcolor c = rgbcolor::Make(1, 2, 3);
  EXPECT_EQ(c.GetRgb(), 0x010203u);
  // Gives each channel its own decimal place, 1 + 20 + 300, so swapped channels would show.
  EXPECT_EQ(c.GetRed() + c.GetGreen() * 10 + c.GetBlue() * 100, 321u);
}

// Greys have no hue and give 0. Saturation is the spread over the largest channel, cut to a whole
// number: (200 - 50) x 255 / 200 = 191.25 gives 191.
TEST(RgbColor, HueSaturationValue) {
  struct row {
    uint32_t r, g, b;
    uint32_t hue, saturation, value;
  } rows[] = {
      {255, 255, 0, 43, 255, 255},   // green branch: (256 x 256 + 764) / 1529
      {255, 0, 0, 0, 255, 255},      {128, 128, 128, 0, 0, 128},    {0, 0, 0, 0, 0, 0},
      {0, 255, 0, 85, 255, 255},     {0, 0, 255, 171, 255, 255},    {255, 0, 255, 213, 255, 255},
      {255, 0, 128, 236, 255, 255},  // red branch below zero wraps to the top of the circle
      {200, 100, 50, 14, 191, 200},
  };
  for (const row& r : rows) {
    rgbcolor c = rgbcolor::Make(r.r, r.g, r.b);
    EXPECT_EQ(c.GetHue(), r.hue) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(c.GetSaturation(), r.saturation) << r.r << "," << r.g << "," << r.b;
    EXPECT_EQ(c.GetValue(), r.value) << r.r << "," << r.g << "," << r.b;
  }
}

TEST(RgbColor, FromHsvRoundTrips) {
  for (uint32_t h = 0; h < 256; ++h) {
    rgbcolor c = rgbcolor::FromHsv(h, 255, 255);
    int d = static_cast<int>(c.GetHue()) - static_cast<int>(h);
    // Hue is a circle, so the difference is taken the short way round: hue 255 read back as 0
    // gives -255, which becomes 1.
    if (d > 128) d -= 256;
    if (d < -128) d += 256;
    EXPECT_LE(std::abs(d), 1) << h;
    EXPECT_EQ(c.GetValue(), 255u) << h;
    EXPECT_EQ(c.GetSaturation(), 255u) << h;
    EXPECT_EQ(rgbcolor::FromHsv(h, 0, 77).GetRgb(), 0x4D4D4Du) << h;  // no saturation: grey of the value
    EXPECT_EQ(rgbcolor::FromHsv(h, 255, 0).GetRgb(), 0u) << h;
  }
  EXPECT_EQ(rgbcolor::FromHsv(0, 255, 255).GetRgb(), 0xFF0000u);
  // The weaker channels get 255 - 128 = 127, which is 0x7F.
  EXPECT_EQ(rgbcolor::FromHsv(0, 128, 255).GetRgb(), 0xFF7F7Fu);
}

// Channels count as linear light, so the curve lifts dark steps strongly (1 becomes 13) and
// flattens near the top. 128 becomes 188, or 0xBC. ToPixel puts an opaque FF above red, green and
// blue in that order.
TEST(RgbColor, PixelThroughTheSrgbCurve) {
  const uint8_t head[] = {0, 13, 22, 28, 34};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(rgbcolor::EncodeSrgb(i), head[i]) << i;
  const uint8_t tail[] = {254, 254, 255, 255};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rgbcolor::EncodeSrgb(252 + i), tail[i]) << i;
  // Rounding may make neighbours equal, but a brighter input must never come out darker.
  for (uint32_t i = 1; i < 256; ++i) EXPECT_GE(rgbcolor::EncodeSrgb(i), rgbcolor::EncodeSrgb(i - 1));
  EXPECT_EQ(rgbcolor::Make(128, 128, 128).ToPixel(), 0xFFBCBCBCu);
  EXPECT_EQ(rgbcolor().ToPixel(), 0xFF000000u);
  EXPECT_EQ(rgbcolor::Make(255, 0, 128).ToPixel(), 0xFFFF00BCu);
}

}  // namespace
