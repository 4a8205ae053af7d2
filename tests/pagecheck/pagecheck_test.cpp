// Every page of the registry, built as the program builds them, on the
// sample tower with the built-in images of the resource archive (appended to
// this test program as to ui) and every language of the phrase table:
// - nothing a control draws leaves its own rectangle or the screen, apart
//   from the places listed in kSpills;
// - every word of a phrase that a control of fixed size shows fits that
//   control's line, so no line breaks inside a word.
// A failure names the page, the control, the language and the text.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cfglocale.h"
#include "cfgsetting.h"
#include "cmnctl/dropradio.h"
#include "cmnctl/menubtn.h"
#include "cmnctl/orient.h"
#include "cmnctl/screenman.h"
#include "cmnctl/txtlabel.h"
#include "controls/dlgmsgbox.h"
#include "datalog.h"
#include "images.h"
#include "pages.h"
#include "pages/colorpg.h"
#include "pages/menutemplate.h"
#include "pages/myscrnman.h"
#include "secureuser.h"
#include "support/capture.h"
#include "support/ctlharness.h"
#include "support/sampletower.h"
#include "texttable.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

using testsupport::ControlHarness;

constexpr int32_t kScreenW = 1024, kScreenH = 768;

std::string Narrow(const wchar_t* w) {
  std::string out;
  for (const wchar_t* p = w; p && *p; ++p) {
    if (*p == L'\n') out += "\\n";
    else if (*p == L'\r') out += "\\r";
    else if (*p < 128) out += static_cast<char>(*p);
    else {
      char buf[12];
      snprintf(buf, sizeof(buf), "\\u%04X", static_cast<unsigned>(*p));
      out += buf;
    }
  }
  return out;
}

std::string RectText(const rect& r) {
  return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
         std::to_string(r.h) + "}";
}

// One page as the menu shows it, with the page argument it needs (a valve).
struct pageshow {
  const char* name;
  uint32_t page;
  int32_t arg;  // -1: none
};

// The time-zone and network pages are left out: without the system
// manager's replies (its zone table, the interface list) they go back at once. Valves of the sample: 0 B1 (brand, FCV), 7 B8 (none), 8 W1 (water),
// 10 F1 (flavor, LVV).
const pageshow kPages[] = {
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
    {"system", {900, 90, 23, 627},
     "the layout gives the \"(if available)\" label 23 pixels; the font's Korean glyphs stand taller"},
};

bool Listed(const char* page, const rect& at) {
  for (const spill& s : kSpills) {
    if (std::string(s.page) != page) continue;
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

// The line length a text control has along its reading direction, or -1
// when the control is not one of fixed size that breaks lines.
int32_t LineRoom(const control* c, uint32_t* orientation) {
  const rect& r = c->GetRect();
  if (auto* b = dynamic_cast<const cmnctl::menubtn*>(c)) {
    *orientation = b->GetOrientation();
    const uint32_t dir = orient::TextCode(*orientation, 0, 0) & bmpfont::BMPFONT_DIR_MASK;
    return (dir == 0 || dir == 8 ? r.w : r.h) - 2;
  }
  if (auto* l = dynamic_cast<const cmnctl::txtlabel*>(c)) {
    *orientation = l->GetOrientation();
    const uint32_t dir = orient::TextCode(*orientation, 0, 0) & bmpfont::BMPFONT_DIR_MASK;
    return (dir == 0 || dir == 8 ? r.w : r.h) - 2 * l->GetPaddingX();
  }
  return -1;
}

// The words of text (runs between spaces and line breaks) wider than room
// in font.
std::vector<std::wstring> Overlong(const wchar_t* text, const bmpfont::fontdef* font, uint32_t orientation,
                                   int32_t room) {
  std::vector<std::wstring> out;
  std::wstring word;
  const uint32_t dir = orient::TextCode(orientation, 0, 0) & bmpfont::BMPFONT_DIR_MASK;
  auto check = [&] {
    if (word.empty()) return;
    rect box;
    bmpfont::DrawText(&box, nullptr, 0, 0, dir, word.c_str(), font);
    if ((dir == 0 || dir == 8 ? box.w : box.h) > room) out.push_back(word);
    word.clear();
  };
  for (const wchar_t* p = text; p && *p; ++p) {
    if (*p == L' ' || *p == L'\n' || *p == L'\r') check();
    else word += *p;
  }
  check();
  return out;
}

class EveryPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library first: loading the locales names their flags in it.
    images::Init();
    images::EndDeferredReload();
    tower = std::make_unique<testsupport::SampleTower>();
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
  // The locale of each language (the sample has one locale per language).
  std::vector<uint32_t> Locales() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 1; i < vCfgLocale.GetCount(); ++i) out.push_back(i);
    return out;
  }
  static std::string Language() { return Narrow(vTextTable.GetLangCode(vTextTable.GetCurrentLang())); }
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

  ControlHarness h;
  std::unique_ptr<testsupport::SampleTower> tower;
};

TEST_F(EveryPage, NothingDrawnLeavesItsControlOrTheScreen) {
  for (uint32_t locale : Locales()) {
    vCfgSetting.SetLocale(locale, false);
    for (const pageshow& p : kPages) {
      ASSERT_TRUE(Open(p)) << p.name;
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
        const bool onScreen = s.x + d.x >= 0 && s.y + d.y >= 0 && s.x + d.x + d.w <= kScreenW &&
                              s.y + d.y + d.h <= kScreenH;
        if (inside && onScreen) continue;
        if (Listed(p.name, s)) continue;
        ADD_FAILURE() << "page \"" << p.name << "\", language " << Language() << ": " << Describe(c) << " draws "
                      << RectText(d) << (inside ? " off the screen" : " outside its rectangle");
      }
    }
  }
}

TEST_F(EveryPage, EveryWordOfEveryLanguageFitsItsLine) {
  for (uint32_t locale : Locales()) {
    vCfgSetting.SetLocale(locale, false);
    for (const pageshow& p : kPages) {
      ASSERT_TRUE(Open(p)) << p.name;
      // Hidden controls of shown parents too: a row the sample tower hides
      // shows on other towers.
      for (control* c : Controls(false)) {
        if (!Shown(c->GetParent())) continue;
        auto* t = dynamic_cast<cmnctl::txtctl*>(c);
        // Not laid out yet (rows of a list): no size to fit.
        if (!t || t->GetText().IsEmpty() || c->GetRect().w <= 0 || c->GetRect().h <= 0) continue;
        uint32_t orientation = 0;
        const int32_t room = LineRoom(c, &orientation);
        if (room < 0) continue;
        for (const std::wstring& w : Overlong(t->GetText().GetText(), t->GetFont(), orientation, room))
          ADD_FAILURE() << "page \"" << p.name << "\", language " << Language() << ": " << Describe(c)
                        << ": the word \"" << Narrow(w.c_str()) << "\" is wider than the line (" << room << ")";
      }
    }
  }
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

}  // namespace
