// The application's screen managers and the boot screen.
//
// myscrnman is the common screen manager with three overlay controls that
// follow it under the shown page (a touch cursor, the grey backdrop of the
// service-menu pages and the screen frame; backdrop and frame hidden until
// ShowPanels) and two slots for the service-menu template's panels. The
// application builds two, one per screen, before anything else is drawn;
// every page and common control gets the primary one (screen 0), which also
// docks the global numeric keypad. Both live until the end of the run.
// Main thread only.
#pragma once

#include <cstdint>

#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "controls/cursor.h"
#include "controls/vframe.h"
#include "winman/simplecontrols.h"

class gfxdc_sw;

class myscrnman : public cmnctl::screenman {
 public:
  // Both overlays without parent, panels none.
  myscrnman(const screenmetrics& metrics, uint32_t orientation);
  // The orientation of both screens: turned a quarter and mirrored, so the
  // page stands upright on the tower's display (the host tools turn their
  // pictures and touches by it too).
  static constexpr uint32_t ORIENTATION = ORIENT_MIRRORX | ORIENT_ROTATE;
  ~myscrnman() override = default;

  // The manager of screen 1, then that of screen 0 (the primary one), from
  // vScreenMetrics with flags 5; the numeric keypad docked on the primary one
  // at edge 1, order 1.
  static void CreateAll();
  // 0: the primary screen's manager; any other value the second one.
  static myscrnman* Get(uint32_t screen);
  // The whole 1024 x 768 area in 0xFFE31833, the boot logo (a 4-bit coverage
  // mask of 187 x 674 pixels) in opaque white, centred; leaves the fill colour
  // opaque black.
  static void DrawBootScreen(gfxdc_sw& dc);
  // Screen 1's manager, then screen 0's.
  static void DestroyAll();

  // The root stack with the docked panels, then cursor, backdrop and frame,
  // under parent (null detaches them all).
  void SetParent(control* parent) override;
  // Backdrop and frame, then the two panels (when docked).
  void ShowPanels(uint8_t on);
  // Undocks the current panels, then docks top at edge 0 and bottom at edge 1
  // (order 0); either may be null.
  void SetPanels(cmnctl::panel* top, cmnctl::panel* bottom);
  void ClearPanels();

  cursor& GetCursor() { return m_Cursor; }
  const controlfill& GetBackdrop() const { return m_Backdrop; }
  const vframe& GetFrame() const { return m_Frame; }
  cmnctl::panel* GetTopPanel() const { return m_pTop; }
  cmnctl::panel* GetBottomPanel() const { return m_pBottom; }

 private:
  cursor m_Cursor;
  controlfill m_Backdrop;
  vframe m_Frame;
  cmnctl::panel* m_pTop;
  cmnctl::panel* m_pBottom;
};
