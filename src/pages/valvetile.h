// One valve's tile on the maintenance and valve configuration pages: the
// valve's picture on a dark panel, its brand, flavor or water name, its
// physical name on a colour that shows the function, the ratio, the short
// water-type word of a brand, and the task button beside it. The tile's
// controls are children of the page; the tile owns and deletes them.
#pragma once

#include <cstdint>

#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "winman/simplecontrols.h"

#include "texttable.h"

class cfgvalve;
class widestr;

namespace cmnctl {
class radio;
class screenman;
}

class valvetile {
 public:
  // The button has the command id; everything is laid out at 0, 0.
  valvetile(cmnctl::screenman* sm, control* page, uint32_t id);
  ~valvetile();
  valvetile(const valvetile&) = delete;
  valvetile& operator=(const valvetile&) = delete;

  // The tile's origin (the button's corner); the panel lies 50 px further
  // along x, 180 x 150.
  void Place(int32_t x0, int32_t y0);
  // Moves the button alone (off the page in the drag task).
  void MoveButton(int32_t x, int32_t y) { m_pButton->Move(x, y); }
  // Texts, colours and picture from the valve's record, then shown. The
  // picture is fetched again on every call, so a tile is filled again after
  // an image reload.
  void Fill(const cfgvalve& v, const widestr& physical);
  // Picture, panel and labels shown or hidden; the button's state 0 or 3.
  void SetShown(bool shown);
  bool IsShown() const { return m_pBackground->IsVisible() != 0; }

  cmnctl::menubtn& Button() { return *m_pButton; }
  controlsprite& Icon() { return *m_pIcon; }
  controlfill& Background() { return *m_pBackground; }
  cmnctl::txtlabel& Name() { return *m_pName; }
  cmnctl::txtlabel& Valve() { return *m_pValve; }
  cmnctl::txtlabel& Ratio() { return *m_pRatio; }
  cmnctl::txtlabel& Water() { return *m_pWater; }

 private:
  controlsprite* m_pIcon;
  controlfill* m_pBackground;
  cmnctl::txtlabel* m_pName;
  cmnctl::txtlabel* m_pValve;
  cmnctl::txtlabel* m_pRatio;
  cmnctl::txtlabel* m_pWater;
  cmnctl::menubtn* m_pButton;
};

// What the pages of valve tiles share.
namespace valvetiles {
constexpr uint32_t TILE_COUNT = 12;
constexpr uint32_t PER_ROW = 4;
// How many tiles show a valve when the first shown row is firstRow.
uint32_t ShownValves(uint32_t firstRow);
// The task selector along the top with its "Task" heading.
void PlaceTaskSelector(cmnctl::radio& selector, cmnctl::txtlabel& heading, const textid (&tasks)[3]);
}  // namespace valvetiles
