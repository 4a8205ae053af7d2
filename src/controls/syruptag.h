// The small tile that names a valve, a brand, flavor or water slot, a
// sold-out target or a sold-out input in the grids of the service pages: a
// coloured background, the valve's name, what it pours and an icon square at
// the logical end (the brand or flavor picture, or the water icon). Everything
// it shows is read from the configuration when the source is set.
//
// Layout in the logical axes of the orientation: the icon is a square of the
// tag's logical height at the logical top-right, shrunk by 4 px on each side;
// the lines share the rest of the width, the first 16 px high and the second
// below it (one line only: the first takes the whole height). Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/txtlabel.h"
#include "controls/scaleimg.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class syruptag : public control {
 public:
  enum kind : uint32_t {
    KIND_NONE = 0,
    KIND_VALVE = 1,     // valve index 0..31
    KIND_BRAND = 2,     // brand slot
    KIND_WATER = 3,     // water slot
    KIND_FLAVOR = 4,    // flavor slot
    KIND_TARGET = 5,    // a sold-out target that is not a valve (-1 is CO2)
    KIND_SOINPUT = 6,   // a sold-out input, 0..9
  };
  static constexpr uint32_t FILL = 0xFF606060;
  static constexpr uint32_t TEXT = 0xFFFFFFFF;

  // 72 x 172 at (0, 0), laid out.
  syruptag(cmnctl::screenman* sm, uint32_t flags, control* parent);
  ~syruptag() override = default;
  void DeleteThis() override { delete this; }

  void SetRect(const rect& r) override;
  // Fills the tag from the configuration, then lays out; a source that names
  // nothing hides the whole tag.
  void SetSource(uint32_t kind, int32_t index);
  void SetSingleLabel(uint8_t single);
  void ShowIcon(uint8_t shown);
  void SetColours(uint32_t text, uint32_t fill);
  void SetDefaultColours() { SetColours(TEXT, FILL); }
  void SetOrientation(uint32_t flags);

  controlfill& GetBackground() { return m_Background; }
  cmnctl::txtlabel& GetFirst() { return m_First; }
  cmnctl::txtlabel& GetSecond() { return m_Second; }
  scaleimg& GetIcon() { return m_Icon; }
  uint32_t GetFlags() const { return m_uFlags; }

 private:
  void Layout();
  void ShowAll(uint8_t first, uint8_t second, uint8_t icon);
  // Second line and icon of a brand or flavor valve.
  void FillSyrup(int32_t valve, bool brand);
  void FillWater(int32_t valve, uint32_t iconId);

  uint32_t m_uFlags;
  controlfill m_Background;
  cmnctl::txtlabel m_First;
  cmnctl::txtlabel m_Second;
  scaleimg m_Icon;
  uint8_t m_uIconShown;
  uint8_t m_uSingle;
};
