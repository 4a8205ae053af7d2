/*
 * Brings the components up one by one, runs the main loop and takes them down again. Run pushes
 * tear-downs onto a stack as the set-ups succeed, and the stack is emptied newest first, so a
 * component goes down before the ones set up ahead of it. An early return or an exception empties
 * the same stack through the destructor. Tick is the single pass over the pollers. The step hook,
 * when set, hears of the named steps and can make three of them fail: the serial port, the
 * configuration and the touch source.
 */
#include "linux/app.h"

#include <libxml/parser.h>
#include <syslog.h>

#include <vector>

#include "arccache.h"
#include "base/filesys.h"
#include "cfgload.h"
#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "dispctllib/comm.h"
#include "dispctllib/ctl.h"
#include "dloglink.h"
#include "images.h"
#include "keystroke.h"
#include "lighting.h"
#include "linux/gpio.h"
#include "linux/linuxgfx.h"
#include "linux/linuxserial.h"
#include "linux/linuxtouch.h"
#include "linux/mainloop.h"
#include "linux/pwm.h"
#include "linux/version.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "pages/ntpstat.h"
#include "pour.h"
#include "secureuser.h"
#include "so.h"
#include "ssman.h"
#include "sysman/requests.h"
#include "sysman/sysmanlink.h"
#include "texttable.h"
#include "videoctl.h"
#include "videolink.h"
#include "winman/refresh.h"

namespace app {
namespace {

stephook vHook = nullptr;

// Tells the hook about a step; false when the hook makes a set-up fail.
bool Step(const char* name, bool setup) { return vHook ? vHook(name, setup) : true; }

// The tear-downs of the steps done so far. They run in reverse at a clean
// stop, when a later step fails, and when an exception passes through.
class teardowns {
 public:
  // Does nothing after a clean stop, as Run has emptied the list by then.
  ~teardowns() { RunAll(); }
  // Only the pointer to the name is stored, so the text must outlive this object; the callers pass
  // literals.
  void Push(const char* name, void (*fn)()) { m_avSteps.push_back({name, fn}); }
  void RunAll() {
    while (!m_avSteps.empty()) {
      entry e = m_avSteps.back();
      // The entry is removed before its function runs. If that function throws during the explicit
      // RunAll in Run, the destructor carries on with the remaining entries and does not repeat
      // this one.
      m_avSteps.pop_back();
      Step(e.name, false);
      e.fn();
    }
  }

 private:
  struct entry {
    const char* name;
    void (*fn)();
  };
  std::vector<entry> m_avSteps;
};

// The fill colour that every screen starts from.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kBackgroundCategory = 8;
constexpr uint32_t kFramesPerSecond = 100;

}  // namespace

void SetStepHook(stephook hook) { vHook = hook; }

uint32_t Run(const char* serialDevice) {
  teardowns down;

  Step("datalog::Init", true);
  datalog::Init();
  down.Push("datalog::Shutdown", datalog::Shutdown);

  syslog(LOG_NOTICE, "Startup: %ls %u.%02u.%03u %ls\n", L"Quenmoor", version::GetMajor(), version::GetMinor(),
         version::GetBuild(), L"");

  Step("myscrnman::CreateAll", true);
  myscrnman::CreateAll();
  down.Push("myscrnman::DestroyAll", myscrnman::DestroyAll);

  linuxgfx* screen0 = mainloop::GetScreen(0);
  linuxgfx* screen1 = mainloop::GetScreen(1);
  if (screen0) {
    Step("boot screen", true);
    screen0->BeginFrame();
    myscrnman::DrawBootScreen(*screen0);
    screen0->SyncBuffers();
  }

  Step("filesys::UsbInit", true);
  filesys::UsbInit();
  down.Push("filesys::UsbShutdown", filesys::UsbShutdown);

  Step("gpio::Init", true);
  gpio::Init();
  // Indexes 1 and 2 are SO1 and SO2 in the gpio name table; both become inputs.
  gpio::SetDirection(1, false);
  gpio::SetDirection(2, false);
  down.Push("gpio::Shutdown", gpio::Shutdown);

  Step("pwm::Init", true);
  pwm::Init();
  down.Push("pwm::Shutdown", pwm::Shutdown);

  Step("lighting::Init", true);
  // Lighting writes through gpio and pwm, so it comes up after both, and its Shutdown runs before
  // theirs.
  lighting::Init();
  down.Push("lighting::Shutdown", lighting::Shutdown);

  // Needs gpio::Init, which opens the direction files this writes to.
  gpio::SetButtonsInput();
  keystroke::Init();

  // The hook is asked first, and a refusal skips the real open. Either failure returns through the
  // destructor, which undoes the steps above.
  if (!Step("linuxserial::Open", true) || !linuxserial::Open(linuxserial::BAUD_115200, serialDevice, 0)) {
    syslog(LOG_CRIT, "Error opening serial %s\n", serialDevice ? serialDevice : "");
    return 1;
  }
  // Pushed only after a successful open, so a failed one is not shut down.
  down.Push("linuxserial::Shutdown", linuxserial::Shutdown);

  serialif port;
  linuxserial::GetInterface(0, &port);
  comm::Init(port);
  ctl::Init();

  vTextTable.SetBuiltin(vTextLanguages);

  Step("arccache::Init", true);
  arccache::Init();
  down.Push("arccache::Shutdown", arccache::Shutdown);

  Step("images::Init", true);
  images::Init();
  down.Push("images::Shutdown", images::Shutdown);

  menutemplate::Create(vMenuTemplate, myscrnman::Get(0));
  // The bars go while their screen manager and the control tree still exist.
  down.Push("menutemplate::Create", [] { menutemplate::Create(vMenuTemplate, nullptr); });

  Step("pages::CreateAll", true);
  pages::CreateAll();
  down.Push("pages::DestroyAll", pages::DestroyAll);

  Step("dlgmsgbox::Create", true);
  dlgmsgbox::Create();
  down.Push("dlgmsgbox::Destroy", dlgmsgbox::Destroy);

  // The player's wanted state starts empty before the screen saver fills it
  // in: the first playlist comes with the settings load below.
  videoctl::Init();
  Step("ssman::Init", true);
  ssman::Init();
  down.Push("ssman::Close", ssman::Close);

  if (!Step("cfgload::Load", true) || !cfgload::Load()) return 1;
  // xmlCleanupParser frees the parser library's global state, so no XML may be parsed after it. At
  // this place in the list it runs once everything set up later is down.
  down.Push("xmlCleanupParser", xmlCleanupParser);

  if (!Step("linuxtouch::Init", true) || !linuxtouch::Init()) return 1;
  down.Push("linuxtouch::Shutdown", linuxtouch::Shutdown);

  images::SetNamed(kBackgroundCategory, 0, widestr(L"background.tga"));
  images::Reload(IMGCAT_ALL);
  images::EndDeferredReload();

  if (screen0) screen0->SetFillColorMode(kBlack, 0);
  if (screen1) screen1->SetFillColorMode(kBlack, 0);

  Step("refresh::Init", true);
  refresh::Init();
  // Pairs screen 0 with touch source 0, which is why linuxtouch::Init comes earlier.
  refresh::SetScreen(0, screen0, linuxtouch::GetSource(0));
  refresh::SetFrameRate(kFramesPerSecond);
  down.Push("refresh::Shutdown", refresh::Shutdown);

  Step("secureuser::Load", true);
  secureuser::Load();
  down.Push("secureuser::Close", secureuser::Close);

  so::Init();
  pour::Reset();
  // State 0 is UI_IDLE. Its levels come from vCfgSetting, so this call has to follow
  // cfgload::Load; it also starts the ribbon animation clock.
  lighting::SetState(0);

  Step("videolink::Init", true);
  videolink::Init();
  down.Push("videolink::Close", videolink::Close);
  // Pushed after videolink::Close and therefore run before it, so the player is stopped before the
  // link closes.
  down.Push("videoctl::StopNow", videoctl::StopNow);

  pages::Start();

  Step("ntpstat::Init", true);
  ntpstat::Init();
  down.Push("ntpstat::Close", ntpstat::Close);

  syslog(LOG_NOTICE, "Ready\n");
  uint32_t result = mainloop::Run();
  // Called explicitly so that the message below is logged after the tear-downs; the destructor
  // alone would run them after it.
  down.RunAll();
  syslog(LOG_NOTICE, "Clean shutdown\n");
  return result;
}

// A poller sees what those above it did in the same pass, so moving a line changes when effects
// show up. The gpio inputs have no entry because their own worker thread samples them.
void Tick() {
  so::Poll();
  pour::Poll();
  filesys::UsbPoll();
  linuxtouch::Poll();
  images::Poll();
  keystroke::Poll();
  refresh::Tick();
  lighting::Tick();
  sysmanlink::Poll();
  sysman::PollRequests();
  dloglink::Poll();
  datalog::Poll();
  ntpstat::Poll();
  ssman::Poll();
  videolink::Poll();
  videoctl::Tick();
  comm::DataSM();
  ctl::Poll();
}

}  // namespace app
