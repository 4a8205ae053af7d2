// The Component Versions page: the name and version of each software
// component that the system configuration reports (missing ones take no
// row), the firmware of up to two dispense-controller boards with a warning
// when the controller system cannot serve this dispenser, and the licence
// texts of the software in one scrolling view below them.
//
// The licence texts are read from their files when the page is shown and
// dropped when the menu goes back, so their memory is held only while the
// page is on screen. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/textfile.h"
#include "cmnctl/txtlabel.h"
#include "cmnctl/txtlong.h"
#include "pages/treelayout.h"

class versionpg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 3;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];
  static constexpr uint32_t COMPONENT_COUNT = 6;
  static constexpr uint32_t CONTROLLER_ROWS = 2;
  static constexpr uint32_t LABEL_ROWS = COMPONENT_COUNT + CONTROLLER_ROWS;

  explicit versionpg(cmnctl::screenman* sm);
  ~versionpg() override;

  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  // Row r (0..5 components in display order, 6 and 7 the controllers),
  // column 0..2.
  cmnctl::txtlabel& GetLabel(uint32_t row, uint32_t column) { return *m_apLabels[row * 3 + column]; }
  cmnctl::txtlabel& GetWarning() { return m_Warning; }
  cmnctl::txtlong& GetLicence() { return m_Licence; }
  const textfile& GetLicenceText() const { return m_LicenceText; }

 private:
  void LoadLicences();
  void DropLicences();
  // Places row k's three labels below the item's start p.
  void PlaceRow(uint32_t row, uint32_t flags, const orient::point& p, int32_t w, int32_t y);
  void HideRow(uint32_t row);
  int32_t LayoutComponents(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutControllers(uint32_t flags, const orient::point& p, int32_t w);
  int32_t LayoutLicence(uint32_t flags, const orient::point& p, int32_t w);

  std::unique_ptr<cmnctl::txtlabel> m_apLabels[LABEL_ROWS * 3];
  cmnctl::txtlabel m_Warning;
  textfile m_LicenceText;
  cmnctl::txtlong m_Licence;
  uint8_t m_uLicenceStale;
  int32_t m_iLicenceWidth;
  int32_t m_iLicenceHeight;
};
