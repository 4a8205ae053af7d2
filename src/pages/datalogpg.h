// The Data Logging page: the data-logging service's version and, as indented
// text, the status it last reported (the default logger's sections and
// items, then every active logger under its name). The text follows each new
// status document and each change of language while the page is shown, and
// the dispenser's status record tells the service that its diagnostic view
// is open from the page's show until the menu goes back. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/widestr.h"
#include "cmnctl/txtlabel.h"
#include "pages/treelayout.h"

class datalogpg : public treelayout {
 public:
  static constexpr uint32_t ROW_COUNT = 2;
  static const cmnctl::hierlayoutrow ROWS[ROW_COUNT];

  explicit datalogpg(cmnctl::screenman* sm);
  ~datalogpg() override = default;

  void OnFrame(uint32_t stackId) override;
  bool OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) override;
  int32_t LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) override;

  // The status label's text composed anew from the data-log module.
  void BuildText();
  // The status text: one line per heading and item, each ending in "\n",
  // four spaces of indentation per depth, a blank line after the default
  // logger and after each active logger. It ends after the last whole line
  // within MAX_STATUS_TEXT characters: every item may resolve to a long
  // dictionary phrase, and the page must not build or lay out more than a
  // reader can use.
  static constexpr size_t MAX_STATUS_TEXT = 65536;
  static widestr ComposeStatus();

  cmnctl::txtlabel& GetVersion() { return m_Version; }
  cmnctl::txtlabel& GetStatus() { return m_Status; }

 private:
  cmnctl::txtlabel m_Version;
  cmnctl::txtlabel m_Status;
  uint8_t m_uRebuild;
};
