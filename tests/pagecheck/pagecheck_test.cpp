// Every page of the registry, built as the program builds them, with the
// built-in images of the resource archive (appended to this test program as
// to ui) and every language of the phrase table, on the sample tower and on a
// tower whose valves take every value a label shows from a fixed set (water
// types, functions, techs, solenoid states, volume units):
// - nothing a control draws leaves its own rectangle or the screen, apart
//   from the places listed in kSpills;
// - every word of a phrase that a wrapping control of fixed size shows fits
//   that control's line, so no line breaks inside a word;
// - every line of a label that does not wrap fits the label less its padding.
// A failure names the page, the control, the language, the text and the widths.
#include <cxxabi.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8str.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgvalve.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/orient.h"
#include "cmnctl/radio.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "dispctllib/ctl.h"
#include "images.h"
#include "pages.h"
#include "pages/colorpg.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "support/boardsim.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/sampletower.h"
#include "support/sandbox.h"
#include "texttable.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;

constexpr int32_t kScreenW = 1024, kScreenH = 768;

// The text in UTF-8 with its line breaks as \r and \n.
std::string Narrow(const wchar_t* w) {
  std::wstring shown;
  for (const wchar_t* p = w; p && *p; ++p) {
    if (*p == L'\n') shown += L"\\n";
    else if (*p == L'\r') shown += L"\\r";
    else shown += *p;
  }
  return utf8str(shown.c_str()).GetText();
}

std::string RectText(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

// One page as the menu shows it, with the page argument it needs (a valve).
struct pageshow {
  std::string name;
  uint32_t page;
  int32_t arg;             // -1: none
  std::string valve = "";  // the valve's physical name, for the failures
  int32_t task = -1;       // the option of the page's task radio chosen once open, -1: as it is
};

// The time-zone and network pages are left out: without the system
// manager's replies (its zone table, the interface list) they go back at once. Valves of the sample: 0 B1 (brand, FCV), 7 B8 (none), 8 W1 (water),
// 10 F1 (flavor, LVV).
const std::vector<pageshow> kPages = {
    {"menu", pages::PAGE_MENU, -1},
    {"lighting", pages::PAGE_LIGHTING, -1},
    {"sold out", pages::PAGE_SOLDOUT, -1},
    {"valve configuration", pages::PAGE_CONFIG, -1},
    {"valve page", pages::PAGE_VCONF, 0},
    {"calibration (brand)", pages::PAGE_CAL, 0},
    {"calibration (flavor)", pages::PAGE_CAL, 10},
    {"calibration (water)", pages::PAGE_CAL, 8},
    {"conditioning", pages::PAGE_CONDITION, 10},
    {"valve type", pages::PAGE_VTYPE, 8},
    {"maintenance", pages::PAGE_SERVICE, -1},
    {"time", pages::PAGE_TIME, -1},
    {"system", pages::PAGE_SYSTEM, -1},
    {"drink options", pages::PAGE_MATRIX, -1},
    {"colour", pages::PAGE_COLOR, -1},
    {"data management", pages::PAGE_DATA, -1},
    {"security", pages::PAGE_SECURITY, -1},
    {"change passcode", pages::PAGE_CHGPWD, SECLEVEL_LEVEL3},
    {"data logging", pages::PAGE_DATALOG, -1},
    {"component versions", pages::PAGE_VERSION, -1},
    {"sold-out sensors", pages::PAGE_SOMATRIX, -1},
    {"screen saver schedule", pages::PAGE_DAYPARTS, -1},
    {"portions", pages::PAGE_PORTIONS, -1},
};

// What the page layouts themselves place beyond a control's rectangle: the
// page, the control (its rectangle on the screen) and why.
struct spill {
  const char* page;
  rect at;
  const char* why;
};
const spill kSpills[] = {
    {"valve page", {70, 719, 720, 50},
     "the layout gives the scrollbar {0, 719, 720, 49}; a scrollbar is one field unit (50) thick"},
    {"valve page", {70, 719, 50, 50}, "the scrollbar's arrow button, as the scrollbar"},
    {"valve page", {740, 719, 50, 50}, "the scrollbar's arrow button, as the scrollbar"},
    {"time", {653, -245, 50, 150}, "the unit drop-down of a disabled delay is moved off the page"},
    {"component versions", {-107928, 55, 108511, 662}, "the scroller's long text; the scroller shows a window of it"},
    {"valve configuration", {-100, -100, 50, 150}, "the tile buttons are moved off the page in the water buttons task"},
    {"valve type", {-200, -200, 152, 150}, "the water choice of a valve that is not a water valve is moved off the page"},
    {"valve type", {-98, -200, 50, 150}, "an option of the water choice moved off the page"},
    {"valve type", {-149, -200, 50, 150}, "an option of the water choice moved off the page"},
    {"valve type", {-200, -200, 50, 150}, "an option of the water choice moved off the page"},
    {"system", {900, 90, 23, 627},
     "the layout gives the \"(if available)\" label 23 pixels; the font's Korean glyphs stand taller"},
};

bool Listed(const std::string& page, const rect& at) {
  for (const spill& s : kSpills) {
    if (s.page != page) continue;
    if (s.at.x == at.x && s.at.y == at.y && s.at.w == at.w && s.at.h == at.h) return true;
  }
  return false;
}

// Whether c and every control above it are visible.
bool Shown(const control* c) {
  for (; c; c = c->GetParent())
    if (!c->IsVisible()) return false;
  return true;
}

void Collect(controlstack* s, std::vector<control*>* out) {
  for (int32_t i = 0; i < s->GetCount(); ++i) {
    control* c = s->GetChild(i);
    if (!c || std::find(out->begin(), out->end(), c) != out->end()) continue;
    out->push_back(c);
    controlstack* inner = c->GetStack(1);
    if (inner && inner != s) Collect(inner, out);
  }
}

// The box of what c's own Draw puts down, relative to its rectangle, drawn
// alone on a transparent surface with room around it (what lies further out
// is cut at the room's edge, still outside); empty when nothing.
rect DrawnBox(control* c) {
  const rect& r = c->GetRect();
  const int32_t m = 64;
  gfxdc probe;
  probe.Create(r.w + 2 * m, r.h + 2 * m);
  rect all{0, 0, r.w + 2 * m, r.h + 2 * m};
  probe.SetClipRect(all);
  for (int32_t y = 0; y < all.h; ++y)
    std::fill_n(probe.GetPixels() + static_cast<ptrdiff_t>(y) * probe.GetStride(), all.w, 0u);
  probe.SetOrigin(m, m);
  rect screen;
  c->GetScreenRect(&screen);
  c->Draw(probe, screen, nullptr);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  const uint32_t* px = probe.GetPixels();
  for (int32_t y = 0; y < all.h; ++y)
    for (int32_t x = 0; x < all.w; ++x) {
      if (px[static_cast<size_t>(y) * static_cast<size_t>(probe.GetStride()) + static_cast<size_t>(x)] == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < x0) return rect{0, 0, 0, 0};
  return rect{x0 - m, y0 - m, x1 - x0 + 1, y1 - y0 + 1};
}

// The line of a text control of fixed size along its reading direction.
struct lineroom {
  int32_t length = -1;  // -1: not a text control of fixed size
  int32_t padding = 0;  // at each end
  bool wraps = true;
  uint32_t orientation = 0;
  int32_t Room() const { return length - 2 * padding; }
};

lineroom LineRoom(const control* c) {
  lineroom out;
  const rect& r = c->GetRect();
  auto along = [&r](uint32_t orientation) {
    const uint32_t dir = orient::TextCode(orientation, 0, 0) & bmpfont::BMPFONT_DIR_MASK;
    return dir == 0 || dir == 8 ? r.w : r.h;
  };
  if (auto* b = dynamic_cast<const cmnctl::menubtn*>(c)) {
    out.orientation = b->GetOrientation();
    out.length = along(out.orientation);
    out.padding = 1;
  } else if (auto* l = dynamic_cast<const cmnctl::txtlabel*>(c)) {
    out.orientation = l->GetOrientation();
    out.length = along(out.orientation);
    out.padding = l->GetPaddingX();
    out.wraps = l->GetWrapMode() != 0;
  }
  return out;
}

// The length of text along its reading direction in font.
int32_t TextLength(const std::wstring& text, const bmpfont::fontdef* font, uint32_t orientation) {
  const uint32_t dir = orient::TextCode(orientation, 0, 0) & bmpfont::BMPFONT_DIR_MASK;
  rect box;
  bmpfont::DrawText(&box, nullptr, 0, 0, dir, text.c_str(), font);
  return dir == 0 || dir == 8 ? box.w : box.h;
}

// The non-empty runs of text between any of the separators.
std::vector<std::wstring> Split(const wchar_t* text, const wchar_t* separators) {
  std::vector<std::wstring> out(1);
  for (const wchar_t* p = text; p && *p; ++p) {
    if (!wcschr(separators, *p)) out.back() += *p;
    else if (!out.back().empty()) out.emplace_back();
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

class EveryPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library first: loading the locales names their flags in it.
    images::Init();
    images::EndDeferredReload();
    tower = MakeTower();
    ASSERT_TRUE(tower->LoadSecurity());
    datalog::Init();
    myscrnman::CreateAll();
    menutemplate::Create(vMenuTemplate, myscrnman::Get(0));
    pages::CreateAll();
    dlgmsgbox::Create();
    pages::Start();
    ASSERT_TRUE(secureuser::Login(L"0583", SECGESTURE_NORMAL, false));
    {
      // Every image, the pages built: they hear of it and lay out (the flags).
      testsupport::StdoutCapture quiet;  // the loader's progress lines
      images::Reload(IMGCAT_ALL);
    }
    h.Frame();
  }
  void TearDown() override {
    dlgmsgbox::Destroy();
    pages::DestroyAll();
    menutemplate::Create(vMenuTemplate, nullptr);
    myscrnman::DestroyAll();
    datalog::Shutdown();
    images::Shutdown();
    tower.reset();
  }
  virtual std::unique_ptr<testsupport::SampleTower> MakeTower() { return std::make_unique<testsupport::SampleTower>(); }

  // The page shown from the menu; false when the menu stayed.
  bool Open(const pageshow& p) {
    vMenuTemplate.UnwindToLevel(0);
    pages::ShowPage(pages::PAGE_MENU);
    h.Frame();
    const controlstack* menu = refresh::GetRoot(0);
    if (p.page != pages::PAGE_MENU) {
      if (p.arg >= 0) pages::SetPageArg(p.arg);
      vMenuTemplate.GoToPage(p.page);
    }
    h.Frame(3);
    if (p.task >= 0) {
      cmnctl::menubtn* option = nullptr;
      for (control* c : Controls())
        if (auto* r = dynamic_cast<cmnctl::radio*>(c); r && !option) option = r->GetOption(static_cast<uint32_t>(p.task));
      if (!option) return false;
      control::SendMessage(option, MSGMODE_BUBBLE, option, MSG_CLICK, option->GetId(), 0);
      h.Frame(3);
    }
    return p.page == pages::PAGE_MENU || refresh::GetRoot(0) != menu;
  }
  // The page's controls, only those shown or all of them.
  std::vector<control*> Controls(bool shownOnly = true) {
    std::vector<control*> all;
    Collect(refresh::GetRoot(0), &all);
    if (!shownOnly) return all;
    std::vector<control*> shown;
    for (control* c : all)
      if (Shown(c)) shown.push_back(c);
    return shown;
  }
  // Every page of the list opened in every language (the sample has one
  // locale per language), and check run on each.
  template <class F>
  void EveryLanguage(const std::vector<pageshow>& list, F check) {
    for (uint32_t locale = 1; locale < vCfgLocale.GetCount(); ++locale) {
      vCfgSetting.SetLocale(locale, false);
      for (const pageshow& p : list) {
        ASSERT_TRUE(Open(p)) << p.name << " " << p.valve;
        check(p);
      }
    }
  }
  static std::string Language() { return Narrow(vTextTable.GetLangCode(vTextTable.GetCurrentLang())); }
  static std::string Where(const pageshow& p) {
    return "page \"" + p.name + "\"" + (p.valve.empty() ? "" : " of valve " + p.valve) +
           (p.task < 0 ? "" : " in task " + std::to_string(p.task)) + ", language " + Language();
  }
  static std::string Describe(const control* c) {
    rect s;
    c->GetScreenRect(&s);
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*c).name(), nullptr, nullptr, &status);
    std::string what = status == 0 && name ? name : typeid(*c).name();
    free(name);
    if (auto* t = dynamic_cast<const cmnctl::txtctl*>(c)) what += " \"" + Narrow(t->GetText().GetText()) + "\"";
    return what + " at " + RectText(s);
  }

  // Nothing a shown control draws leaves its rectangle or the screen.
  void CheckDrawn(const pageshow& p) {
    for (control* c : Controls()) {
      const rect& r = c->GetRect();
      // Stacks draw their children through the renderer; each child is checked itself.
      // A fill control fills what it is given, which is its rectangle on the screen.
      if (r.w <= 0 || r.h <= 0 || c->GetStack(1) || dynamic_cast<controlfill*>(c)) continue;
      const rect d = DrawnBox(c);
      if (d.w == 0) continue;
      rect s;
      c->GetScreenRect(&s);
      const bool inside = d.x >= 0 && d.y >= 0 && d.x + d.w <= r.w && d.y + d.h <= r.h;
      const bool onScreen =
          s.x + d.x >= 0 && s.y + d.y >= 0 && s.x + d.x + d.w <= kScreenW && s.y + d.y + d.h <= kScreenH;
      if (inside && onScreen) continue;
      if (Listed(p.name, s)) continue;
      ADD_FAILURE() << Where(p) << ": " << Describe(c) << " draws " << RectText(d)
                    << (inside ? " off the screen" : " outside its rectangle");
    }
  }

  // Every word of a wrapping text control fits its line, and every line of a
  // label that does not wrap fits the label less its padding.
  void CheckTexts(const pageshow& p) {
    // Hidden controls of shown parents too: a row the tower hides shows on
    // other towers.
    for (control* c : Controls(false)) {
      if (!Shown(c->GetParent())) continue;
      auto* t = dynamic_cast<cmnctl::txtctl*>(c);
      // Not laid out yet (rows of a list): no size to fit.
      if (!t || t->GetText().IsEmpty() || c->GetRect().w <= 0 || c->GetRect().h <= 0) continue;
      const lineroom line = LineRoom(c);
      if (line.length < 0) continue;
      const wchar_t* text = t->GetText().GetText();
      for (const std::wstring& run : Split(text, line.wraps ? L" \r\n" : L"\r\n")) {
        const int32_t length = TextLength(run, t->GetFont(), line.orientation);
        if (length <= line.Room()) continue;
        ADD_FAILURE() << Where(p) << ": " << Describe(c) << ": the " << (line.wraps ? "word" : "line") << " \""
                      << Narrow(run.c_str()) << "\" is " << length << " pixels long, the label's line "
                      << line.length << " less its padding 2 x " << line.padding << " leaves " << line.Room()
                      << (line.wraps ? " (the word breaks inside)" : " (the label does not wrap: the text is cut)");
      }
    }
  }

  ControlHarness h;
  std::unique_ptr<testsupport::SampleTower> tower;
};

TEST_F(EveryPage, NothingDrawnLeavesItsControlOrTheScreen) {
  EveryLanguage(kPages, [this](const pageshow& p) { CheckDrawn(p); });
}

TEST_F(EveryPage, EveryTextOfEveryLanguageFitsItsLine) {
  EveryLanguage(kPages, [this](const pageshow& p) { CheckTexts(p); });
}

// The pages of the sample tower after the fixes, as the technician sees
// them (the pictures hold the frame buffer, turned a quarter from upright).
TEST_F(EveryPage, ReferencePictures) {
  struct picture {
    const char* file;
    pageshow show;
    uint32_t locale;  // 1 English, 2 German
    const wchar_t* keys;  // typed on the keypad afterwards (E Enter), or null
    bool openDrop;  // the page's drop-down opened
  } const pictures[] = {
      {"pagecheck/ref/menu_en.png", {"menu", pages::PAGE_MENU, -1}, 1, nullptr, false},
      {"pagecheck/ref/menu_de.png", {"menu", pages::PAGE_MENU, -1}, 2, nullptr, false},
      {"pagecheck/ref/calibration_f1.png", {"calibration (flavor)", pages::PAGE_CAL, 10}, 1, nullptr, false},
      {"pagecheck/ref/valve_configuration.png", {"valve configuration", pages::PAGE_CONFIG, -1}, 1, nullptr, false},
      {"pagecheck/ref/ratio_set_open.png", {"valve configuration", pages::PAGE_CONFIG, -1}, 1, nullptr, true},
      {"pagecheck/ref/sold_out.png", {"sold out", pages::PAGE_SOLDOUT, -1}, 1, nullptr, false},
      {"pagecheck/ref/change_passcode_mismatch.png", {"change passcode", pages::PAGE_CHGPWD, SECLEVEL_LEVEL3}, 1,
       L"1234E1235E", false},
      {"pagecheck/ref/colour.png", {"colour", pages::PAGE_COLOR, -1}, 1, nullptr, false},
  };
  // The colour page starts from an orange that stands out from the page and
  // the arrow between its swatches.
  colorpg::Open(rgbcolor::Make(255, 160, 40), nullptr, 0, 0);
  for (const picture& p : pictures) {
    vCfgSetting.SetLocale(p.locale, false);
    ASSERT_TRUE(Open(p.show)) << p.file;
    if (p.keys) {
      for (const wchar_t* k = p.keys; *k; ++k) {
        if (*k == L'E') myscrnman::Get(0)->SendCommandKey(cmnctl::KEYCMD_ENTER);
        else myscrnman::Get(0)->SendCharKey(static_cast<uint32_t>(*k));
        h.Frame();
      }
    }
    if (p.openDrop) {
      for (control* c : Controls())
        if (auto* d = dynamic_cast<cmnctl::dropradio*>(c)) d->SetOpen(1);
    }
    h.Frame(3);
    EXPECT_TRUE(testsupport::MatchesReference(h.Shown(), {0, 0, kScreenW, kScreenH}, p.file)) << p.file;
    if (p.openDrop)
      for (control* c : Controls())
        if (auto* d = dynamic_cast<cmnctl::dropradio*>(c)) d->SetOpen(0);
  }
}

// A tower whose valves take every value that a tile, a valve's page or a
// calibration page shows from a fixed set: brands on every water type
// (premix set after loading: a brand takes it only from its page), a brand
// without a brand, one without a compatible water (LVV), a water valve of
// every type, flavor valves of both techs with and without a flavor, a valve
// of no function; volumes in US units (the sample's are metric).
class EveryValue : public EveryPage {
 protected:
  static constexpr uint32_t kPremixBrand = 3;  // B4

  std::unique_ptr<testsupport::SampleTower> MakeTower() override {
    std::string model = testsupport::ReadWholeFile(testsupport::SourceDir() + "/data/sample/etc/zerbix/conf.xml");
    const std::string brandMount = "<mount id=\"brand\">";
    model.insert(model.find(brandMount) + brandMount.size(), "<accept><type>brand</type><tech>LVV</tech></accept>");
    // B6 gets the second solenoid an LVV valve needs.
    const std::string b6 = "<logical>5</logical>";
    model.insert(model.find(b6) + b6.size(), "<logical2>20</logical2>");
    std::string settings =
        testsupport::ReadWholeFile(testsupport::SourceDir() + "/data/sample/var/zerbix/settings.xml");
    settings.replace(settings.find("metric"), 6, "US");
    const size_t from = settings.find("<valves>"), to = settings.find("</valves>");
    settings.replace(from, to - from,
                     "<valves>"
                     "<valve><physical>B1</physical><type>brand</type><tech>FCV</tech><brand>cola</brand><water>carb</water></valve>"
                     "<valve><physical>B2</physical><type>brand</type><tech>FCV</tech><brand>cola-zero</brand><water>ncarb</water></valve>"
                     "<valve><physical>B3</physical><type>brand</type><tech>FCV</tech><brand>lemon-lime</brand><water>midcarb</water></valve>"
                     "<valve><physical>B4</physical><type>brand</type><tech>FCV</tech><brand>orange</brand></valve>"
                     "<valve><physical>B5</physical><type>brand</type><tech>FCV</tech></valve>"
                     "<valve><physical>B6</physical><type>brand</type><tech>LVV</tech><brand>root-beer</brand></valve>"
                     "<valve><physical>B7</physical><type>water</type><tech>FCV</tech><water>ncarb</water></valve>"
                     "<valve><physical>B8</physical><type>none</type></valve>"
                     "<valve><physical>W1</physical><type>water</type><tech>FCV</tech><water>midcarb</water></valve>"
                     "<valve><physical>W2</physical><type>water</type><tech>FCV</tech><water>carb</water></valve>"
                     "<valve><physical>F1</physical><type>flavor</type><tech>LVV</tech><flavor>cherry</flavor></valve>"
                     "<valve><physical>F2</physical><type>flavor</type><tech>LVV</tech></valve>"
                     "<valve><physical>F3</physical><type>flavor</type><tech>FCV</tech><flavor>lime</flavor></valve>"
                     "<valve><physical>F4</physical><type>flavor</type><tech>LVV</tech><flavor>raspberry</flavor></valve>");
    auto t = std::make_unique<testsupport::SampleTower>(model, settings);
    vCfgSetting.GetValve(kPremixBrand).SetCarbonation(cfgcarb::PREMIX);
    return t;
  }
  void SetUp() override {
    EveryPage::SetUp();
    // The tower holds what it is meant to: every water type on a brand and
    // (premix aside) on a water valve, every function, a brand with no water.
    std::vector<bool> brandWater(cfgcarb::COUNT), water(cfgcarb::COUNT), function(cfgvalve::FUNCTION_COUNT);
    bool noWater = false;
    for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) {
      const cfgvalve& r = vCfgSetting.GetValve(v);
      function[r.GetFunction()] = true;
      const bool hasWater = vCfgSetting.HasWaterValveFor(r);
      if (r.GetFunction() == cfgvalve::BRAND && hasWater) brandWater[r.GetCarbonation()] = true;
      if (r.GetFunction() == cfgvalve::BRAND && !hasWater) noWater = true;
      if (r.GetFunction() == cfgvalve::WATER) water[r.GetCarbonation()] = true;
    }
    water[cfgcarb::PREMIX] = true;
    for (uint32_t k = 0; k < cfgcarb::COUNT; ++k) ASSERT_TRUE(brandWater[k] && water[k]) << "water type " << k;
    for (uint32_t f = 0; f < cfgvalve::FUNCTION_COUNT; ++f) ASSERT_TRUE(function[f]) << "function " << f;
    ASSERT_TRUE(noWater);
  }
  // The pages that show a valve's values: the two tile pages, and for every
  // valve its valve-type page, the valve page of a brand or flavor valve and
  // the calibration page (conditioning first for an LVV flavor) where the
  // valve can be calibrated; then the pages of the water valves and units.
  static std::vector<pageshow> Pages() {
    std::vector<pageshow> out = {
        {"sold out", pages::PAGE_SOLDOUT, -1, ""}, {"sold-out sensors", pages::PAGE_SOMATRIX, -1, ""},
        {"portions", pages::PAGE_PORTIONS, -1, ""}, {"time", pages::PAGE_TIME, -1, ""},
        {"drink options", pages::PAGE_MATRIX, -1, ""},
    };
    // The tile pages in each task: the tiles' buttons show the task.
    for (int32_t task = 0; task < 3; ++task) {
      out.push_back({"valve configuration", pages::PAGE_CONFIG, -1, "", task});
      out.push_back({"maintenance", pages::PAGE_SERVICE, -1, "", task});
    }
    for (uint32_t v = 0; v < vCfgModel.GetValveCount(); ++v) {
      const cfgvalve& r = vCfgSetting.GetValve(v);
      const std::string name = utf8str(vCfgModel.GetValve(v).m_vPhysical).GetText();
      const int32_t arg = static_cast<int32_t>(v);
      out.push_back({"valve type", pages::PAGE_VTYPE, arg, name});
      // What the valve configuration and maintenance pages let a technician open.
      const bool syrup = r.GetFunction() == cfgvalve::FLAVOR ||
                         (r.GetFunction() == cfgvalve::BRAND && vCfgSetting.HasWaterValveFor(r));
      if (syrup) out.push_back({"valve page", pages::PAGE_VCONF, arg, name});
      if (r.GetFunction() == cfgvalve::WATER || (syrup && r.GetSyrupId() >= 0))
        out.push_back({"calibration", pages::PAGE_CAL, arg, name});
      if (r.GetFunction() == cfgvalve::FLAVOR && r.GetTech() == cfgvalve::LVV && r.GetSyrupId() >= 0)
        out.push_back({"conditioning", pages::PAGE_CONDITION, arg, name});
    }
    return out;
  }
};

TEST_F(EveryValue, NothingDrawnLeavesItsControlOrTheScreen) {
  EveryLanguage(Pages(), [this](const pageshow& p) { CheckDrawn(p); });
}

TEST_F(EveryValue, EveryTextOfEveryLanguageFitsItsLine) {
  EveryLanguage(Pages(), [this](const pageshow& p) { CheckTexts(p); });
}

// The maintenance tiles' solenoid states against the simulated board: while
// the probe runs, then open, short, both, OK and not connected.
TEST_F(EveryValue, MaintenanceSolenoidStatesFitInEveryLanguage) {
  // B1 (output 0) short, B2 (1) both, W1 (8) open; board 1 (F4, B6's second
  // solenoid) absent.
  testsupport::BoardSim board({"--boards", "1", "--fault", "short", "0", "--fault", "open", "1", "--fault", "short",
                               "1", "--fault", "open", "8"});
  const std::string slave = board.SlavePath();
  tower->Box().MakeDir(slave.substr(0, slave.rfind('/')));
  ASSERT_EQ(symlink(slave.c_str(), tower->Box().Path(slave).c_str()), 0);
  testsupport::BoardLink link(board, h.Clock());
  vCfgSetting.LoadValves();  // the valves announce their modules to the fresh controller logic
  auto until = [&](bool (*cond)()) {
    for (int i = 0; i < 2000 && !cond(); ++i) {
      testsupport::StdoutCapture quiet;
      link.Tick(10);
      h.Frame();
    }
    return cond();
  };
  ASSERT_TRUE(until([] { return ctl::IsRunning() && ctl::IsBoardPresent(0); }));
  const pageshow maintenance{"maintenance", pages::PAGE_SERVICE, -1, ""};
  // The texts the status labels show in English.
  auto statuses = [&] {
    vCfgSetting.SetLocale(1, false);
    EXPECT_TRUE(Open(maintenance));
    std::vector<std::string> out;
    for (control* c : Controls())
      if (auto* l = dynamic_cast<cmnctl::txtlabel*>(c)) out.push_back(Narrow(l->GetText().GetText()));
    return out;
  };
  auto shows = [](const std::vector<std::string>& all, const char* text) {
    return std::find(all.begin(), all.end(), text) != all.end();
  };

  ASSERT_TRUE(Open(maintenance));
  control* probe = nullptr;
  for (control* c : Controls())
    if (auto* b = dynamic_cast<cmnctl::menubtn*>(c); b && b->GetId() == 101) probe = b;  // Test Solenoids
  ASSERT_NE(probe, nullptr);
  control::SendMessage(probe, MSGMODE_BUBBLE, probe, MSG_CLICK, 101, 0);
  h.Frame();
  ASSERT_TRUE(shows(statuses(), "Testing"));
  EveryLanguage({maintenance}, [this](const pageshow& p) { CheckTexts(p); });

  ASSERT_TRUE(until([] { return ctl::IsFaultInfoReady(); }));
  const std::vector<std::string> found = statuses();
  for (const char* state : {"OK", "Short", "Open", "Both", "N/C"}) EXPECT_TRUE(shows(found, state)) << state;
  EveryLanguage({maintenance}, [this](const pageshow& p) { CheckTexts(p); });
}

}  // namespace
