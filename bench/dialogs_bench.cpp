// A full repaint of the screen with a dialog open: the message box over its
// veil in front of a page, and the passcode keypad open over a page with two
// characters typed. Budget and ratio as in framebudget.h (goal: at most a
// fifth of the frame, budget <= 0.2).
#include <benchmark/benchmark.h>

#include "controls/dlgmsgbox.h"
#include "controls/security.h"
#include "datalog.h"
#include "framebudget.h"
#include "pages.h"
#include "pages/myscrnman.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;

// The registry with its stand-in pages and the primary screen manager, for
// as long as the object lives.
struct screens {
  gfxdc target{framebudget::W, framebudget::H};
  controlset set;
  screens() {
    vTextTable.SetBuiltin(vTextLanguages);
    myscrnman::CreateAll();
    pages::CreateAll();
    pages::Start();
  }
  ~screens() {
    set.SetRoot(nullptr);
    pages::DestroyAll();
    myscrnman::DestroyAll();
  }
  void Shown() { set.SetRoot(refresh::GetRoot(0)); }
};

void BM_MessageBoxFullRepaint(benchmark::State& state) {
  screens s;
  dlgmsgbox::Create();
  dlgmsgbox::Show(nullptr, 1, dlgmsgbox::STYLE_NO_YES,
                  widestr(L"The settings were changed. Save them before the service menu closes?"));
  s.Shown();
  Frames(state, [&] { s.set.RenderAll(&s.target); });
  dlgmsgbox::Destroy();
}
BENCHMARK(BM_MessageBoxFullRepaint);

void BM_PasscodeKeypadFullRepaint(benchmark::State& state) {
  screens s;
  datalog::Init();
  security* keypad = new security(pages::GetScreenManager(), refresh::GetRoot(0));
  keypad->Start(security::NORM);
  for (uint32_t key : {4u, 2u}) control::SendMessage(keypad, MSGMODE_DIRECT, nullptr, MSG_CLICK, key, 0);
  s.Shown();
  Frames(state, [&] { s.set.RenderAll(&s.target); });
  keypad->DeleteThis();
  datalog::Shutdown();
}
BENCHMARK(BM_PasscodeKeypadFullRepaint);

}  // namespace
