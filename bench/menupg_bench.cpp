// A language tap on the service menu with nineteen extra locales: the
// locale switched (phrases composed again, the built-in, brand and flavor
// images reloaded) and, as after a reload of the flag images, the glow and
// shadow of every flag rebuilt and the flags laid out. Budget as in
// framebudget.h (goal: at most half the frame, budget <= 0.5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "cfglocale.h"
#include "framebudget.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menupg.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"

namespace {

using framebudget::Frames;
using framebudget::quiet;


constexpr uint32_t kExtraLocales = 19;

// The sample with nineteen extra locales (the sample's eight flags reused),
// its images read, the screens, the menu template and the pages built, and
// the menu shown to the master level.
struct menu {
  std::unique_ptr<testsupport::SampleTower> tower;
  menupg* page = nullptr;
  menu() {
    quiet q;
    vTextTable.SetBuiltin(vTextLanguages);
    images::Init();
    tower = std::make_unique<testsupport::SampleTower>();
    const char* ids[] = {"us", "de", "es", "fr", "kr", "nl", "se", "ru"};
    const char* langs[] = {"en", "de", "es", "fr", "ko", "nl", "sv", "ru"};
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<locales>\n";
    for (uint32_t i = 0; i < kExtraLocales; ++i) {
      const std::string id = "l" + std::to_string(i);
      tower->Box().WriteFile("/usr/zerbix/images/flags/" + id + ".tga",
                             tower->Box().ReadFile(std::string("/usr/zerbix/images/flags/") + ids[i % 8] + ".tga"));
      xml += "<locale><id>" + id + "</id><lang>" + langs[i % 8] + "</lang></locale>\n";
    }
    tower->Box().WriteFile("/usr/zerbix/locale.xml", xml + "</locales>\n");
    vCfgLocale.Load();
    images::Reload(IMGCAT_ALL);
    images::EndDeferredReload();
    tower->LoadSecurity();
    secureuser::Login(L"6283", SECGESTURE_NORMAL, false);
    myscrnman::CreateAll();
    menutemplate::Create(vMenuTemplate, myscrnman::Get(0));
    pages::CreateAll();
    pages::Start();
    pages::ShowPage(pages::PAGE_MENU);
    page = static_cast<menupg*>(refresh::GetRoot(0));
  }
  ~menu() {
    quiet q;
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    images::Shutdown();
    tower.reset();
  }
};

void BM_MenuLanguageTap(benchmark::State& state) {
  menu m;
  quiet q;
  uint32_t locale = 1;
  Frames(state, [&] {
    locale = locale == 1 ? 2 : 1;
    control::SendMessage(m.page, MSGMODE_BUBBLE, m.page, MSG_CLICK, menupg::FLAG_ID + locale, 0);
    control::SendMessage(m.page, MSGMODE_TREE, nullptr, MSG_IMAGES_RELOADED, IMGCAT_FLAGS, 0);
  });
}
BENCHMARK(BM_MenuLanguageTap)->Unit(benchmark::kMillisecond);

}  // namespace
