// The Update Software page (slot PAGE_SWUPDATE): what an update package on
// the USB stick contains, the Start button and the progress of the
// installation. The page installs nothing and runs nothing from the stick:
// the system manager reads the package, checks it and installs it, and
// reports progress events that the page shows as a status text and a bar.
//
// While an installation is being started or runs (busy) the breadcrumbs are
// refused; once the system manager accepted it (running) the file name stays
// and the page no longer leaves when the stick goes. Main thread only.
#pragma once

#include <cstdint>

#include "base/widestr.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/txtlabel.h"
#include "texttable.h"
#include "winman/simplecontrols.h"

namespace cmnctl {
class screenman;
}

class swupdatepg : public controlstack {
 public:
  static constexpr uint32_t START_ID = 100;
  static constexpr uint32_t LINE_COUNT = 20;
  static constexpr uint32_t MAX_LINES = 19;
  static constexpr uint32_t STATUS_COUNT = 14;
  struct status {
    uint16_t uCode;
    textid uText;
  };
  static const status STATUS_TEXTS[STATUS_COUNT];
  // Status bits: finished successfully, failed.
  static constexpr uint16_t STATUS_DONE = 0x4000;
  static constexpr uint16_t STATUS_FAILED = 0x8000;

  explicit swupdatepg(cmnctl::screenman* sm);
  // Unsubscribes from the progress events when subscribed.
  ~swupdatepg() override;
  void DeleteThis() override { delete this; }

  // Stores the package's name (in the stick's root) unless running.
  void SetFile(const widestr& name);
  uint32_t OnMessage(control* source, int32_t code, uint32_t a, int32_t b) override;
  // Leaves one level when the stick is gone, unless running.
  void OnFrame() override;

  static void OnUpdateInfo(void* context, uint32_t result, uint32_t mask, uint32_t flags, const wchar_t* name,
                           uint32_t incompatible);
  static void OnApplyReply(void* context, uint32_t result, uint32_t word);
  static void OnProgress(void* context, uint32_t word, uint16_t status, const wchar_t* text, uint16_t progress);
  // The bar's height for a progress in thousandths.
  static int32_t BarHeight(uint16_t progress);

  const widestr& GetFile() const { return m_sFile; }
  uint8_t IsBusy() const { return m_uBusy; }
  uint8_t IsRunning() const { return m_uRunning; }
  cmnctl::txtlabel& GetFileLabel() { return m_FileLabel; }
  cmnctl::txtlabel& GetLine(uint32_t k) { return *m_apLines[k]; }
  cmnctl::menubtn& GetStart() { return m_Start; }
  cmnctl::txtlabel& GetStatus() { return m_Status; }
  controlfill& GetBar() { return m_Bar; }
  controlfill& GetBarFrame() { return m_BarFrame; }

 private:
  // Line index next with a phrase (arg: {1}) in a colour; the next index.
  uint32_t AddLine(uint32_t next, textid id, textid arg, uint32_t colour, const wchar_t* literalArg = nullptr);
  void ShowApplyFailed();

  cmnctl::txtlabel m_FileLabel;
  cmnctl::menubtn m_Start;
  cmnctl::txtlabel m_Warning;
  cmnctl::txtlabel m_Status;
  controlfill m_BarFrame;
  controlfill m_Bar;
  cmnctl::txtlabel* m_apLines[LINE_COUNT];  // owned
  widestr m_sFile;
  uint8_t m_uBusy;
  uint8_t m_uRunning;
  uint8_t m_uSubscribed;
};
