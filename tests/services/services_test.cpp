// What the controls and pages use of the core, configuration, graphics and
// window-manager modules, named in one place: every operation is called
// below (never run), so a missing or renamed one fails the build or the link.
// The run-time checks pin the few facts the controls rely on that are
// constants rather than calls.
#include <gtest/gtest.h>

#include "base/filesys.h"
#include "base/osutil.h"
#include "base/strutil.h"
#include "base/syscfgsystem.h"
#include "base/textfile.h"
#include "base/widestr.h"
#include "bitfield.h"
#include "cfglightseq.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cfgvalve.h"
#include "datalog.h"
#include "dispctllib/ctl.h"
#include "gfx/bmpfont.h"
#include "gfx/gfxdc.h"
#include "gfx/rectrgn.h"
#include "images.h"
#include "keystroke.h"
#include "lighting.h"
#include "linux/assertion.h"
#include "linux/linuxgfx.h"
#include "linux/linuxtouch.h"
#include "linux/version.h"
#include "msgcodes.h"
#include "pages.h"
#include "pour.h"
#include "price.h"
#include "rgbcolor.h"
#include "secureuser.h"
#include "so.h"
#include "sysman/requests.h"
#include "sysman/tzlist.h"
#include "tempdc.h"
#include "texttable.h"
#include "videoctl.h"
#include "winman/control.h"
#include "winman/gestureman.h"
#include "winman/refresh.h"
#include "winman/simplecontrols.h"

namespace {

// Binds to a result of any type, including a temporary, and does nothing with it. Because void
// can't be passed, wrapping a call in Keep also pins that it returns something; calls that stand
// alone carry no such demand.
template <class T> void Keep(const T&) {}

// Application core and platform services.
void CoreServices() {
  // The constructors are named too: default, from a literal, from a literal with a count, and
  // copy. The u suffix makes the count unsigned, so overload choice is part of what is checked.
  widestr empty, text(L"abc"), first(L"abcdef", 3u), copy(text);
  empty.Assign(text);
  empty.AssignText(L"x");
  empty.AssignText(nullptr);
  Keep(widestr::Concat(text, L"def"));
  text.Append(L"g");
  // The two bytes are the UTF-8 form of the single character U+00E9.
  Keep(widestr::FromUtf8("\xC3\xA9"));
  wchar_t* buffer = text.GetBuffer(text.GetLength());
  Keep(buffer);
  text.Truncate(text.GetLength() - 1);
  // Chaining with && still compiles and links each operand, whatever the first would return, and
  // it requires each result to convert to bool.
  Keep(text.IsEqual(copy) && text.IsEqualText(L"ab") && text.IsEqualLatin1("ab") && text.IsLess(first));

  // The tick value read first is handed back to GetElapsedMs, so the return type of one must fit
  // the parameter of the other.
  uint32_t start = osutil::GetTickMs();
  Keep(osutil::GetElapsedMs(start));
  assertion::Fail("expr", "file", 1);
}

void FormattingAndFiles() {
  bitfield bits{};
  bits.Grow(1);
  bits.Free();
  // The second argument is the number of decimals held in the scaled integer, so 125 with 2
  // decimals stands for 1.25. The exact rounding and trimming rules are checked in
  // TextRulesThePagesRelyOn.
  Keep(price::ParseScaled(L"1.25", 2));
  Keep(price::FormatScaled(125, 2, -1));
  // The formatters return their text (the callers' out parameter is the result).
  Keep(strutil::FormatLong(-5));
  Keep(strutil::FormatFloat(2, 1.5f));
  Keep(strutil::FormatVersion(1, 39, 173, 1));
  Keep(strutil::FormatRatio(4.5f));
  Keep(strutil::FormatDuration(61, 1));
  Keep(strutil::FormatClock(3600, 1));
  Keep(strutil::ParseTimeOfDay(L"12:30"));
  Keep(strutil::GetExtension(L"/a/b.PNG"));

  textfile file;
  Keep(file.Load("/x", 0));
  file.Clear();

  Keep(filesys::GetPath(FOLDER_DATA, L"sub", L"name", filesys::ON_USB));
  Keep(filesys::GetPathW(FOLDER_DATA, nullptr, nullptr));
  // NewPath returns an array the caller owns, hence delete[] and not delete. GetPath and GetPathW
  // results go straight to Keep with nothing to free.
  delete[] filesys::NewPath(FOLDER_DATA, nullptr, nullptr);
  // The iterator belongs to the caller and may be null, so Next is called only after a test. The
  // delete needs no test, since deleting a null pointer does nothing.
  filesysdiritt* it = filesys::OpenDir("/");
  widestr name;
  bool isDir = false;
  if (it) Keep(it->Next(name, isDir));
  delete it;
  Keep(filesys::IsFile("/x") || filesys::IsDir("/x") || filesys::IsUsbMounted());
  Keep(filesys::CopyFile("/a", "/b") && filesys::CopyTree("/a", "/b") && filesys::RemoveTree("/a"));

  Keep(syscfgsystem::IsPresent(1));
  Keep(syscfgsystem::GetName(1));
  Keep(syscfgsystem::GetVersion(1));
  Keep(syscfgsystem::HasFeature(1, widestr(L"time")));

  linuxtouch* touch = linuxtouch::GetSource(0);
  int32_t x = 0, y = 0;
  Keep(touch->GetTouch(x, y) && touch->IsOpen());
  Keep(version::GetMajor() + version::GetMinor() + version::GetBuild());

  videoctl::Play(widestr(L"list.txt"), 1);
  videoctl::SetWindow(rect{0, 0, 1, 1}, 0);
  videoctl::SetState(2);
  videoctl::RequestCode2();
}

// In these calls the trailing nullptr arguments pin that the parameters accept null pointers.
// Passing widestr objects and a three-element const array does the same for the text and server
// parameters.
void SystemManagerRequests() {
  const uint32_t servers[3] = {0, 0, 0};
  Keep(sysman::RequestSetTime(0, nullptr, nullptr));
  Keep(sysman::RequestTimeZone(nullptr, nullptr));
  Keep(sysman::RequestSetTimeZone(widestr(L"UTC"), nullptr, nullptr));
  Keep(sysman::RequestTimeZoneList(nullptr, nullptr, 0, 0));
  Keep(sysman::RequestNetworkInterfaces(nullptr, nullptr));
  Keep(sysman::RequestNetworkConfig(0, nullptr, nullptr));
  Keep(sysman::RequestSetNetworkConfig(0, widestr(L"eth0"), 3, 0, 0, 0, servers, nullptr, nullptr));
  Keep(sysman::RequestUpdateInfo(widestr(L"/usb/a.update"), nullptr, nullptr));
  Keep(sysman::RequestApplyUpdate(widestr(L"/usb/a.update"), nullptr, nullptr));
  sysman::SetUpdateProgressHandler(nullptr, nullptr);

  // The caller owns the list and releases it with delete after the last read.
  sysman::protocoltzlist* list = sysman::OpenZoneList(L"/x");
  // The three out variables differ in type on purpose: a pointer to one doesn't convert to a
  // pointer to another, so a changed column type in GetText, GetFloat or GetInteger fails to
  // compile.
  const wchar_t* zone = nullptr;
  float longitude = 0;
  int32_t offset = 0;
  Keep(list->GetRowCount());
  Keep(list->HasColumn(0) && list->GetText(0, 0, &zone) && list->GetFloat(0, 5, &longitude) &&
       list->GetInteger(0, 6, &offset));
  delete list;
  // Only the type name is needed here. No list is created, so there is nothing to delete.
  sysman::netiflist* ifs = nullptr;
  Keep(ifs);
}

// Dispenser configuration and control.
void SettingsAndValves() {
  // A reference, not a copy: if this body ran, each setter below would change the global settings
  // object itself, and Save would follow.
  cfgsetting& s = vCfgSetting;
  uint32_t types[3];
  uint32_t position = 0;
  cfgvalve& v = s.GetValve(0);
  Keep(s.GetValveOrSpare(-1));
  // Summing packs many getters into one statement and needs results that work in arithmetic, bool
  // included. Getters that return text get a Keep of their own.
  Keep(s.GetBrandCount() + s.GetFlavorCount() + s.GetBrandValve(0) + s.GetFlavorValve(0) + s.HasBrandFlavor(0, 0));
  Keep(s.GetBrandWaterValve(0, 1) + s.GetBrandWaterTypes(0, types) + s.ChooseBrandWaterType(0, 1, &position) +
       s.GetWaterTypeCount(1) + s.FindWaterValve(0, 1));
  Keep(s.GetWaterButton(0) + s.GetWaterValve(0) + s.IsSodaWaterSlot(0));
  s.SetWaterButton(0, -1);
  // Feeding a getter straight into its setter pins that the two types agree. The same round trip
  // is used for most pairs below, so changing the type of only one side shows up here.
  s.SetRatioMode(s.GetRatioMode());
  s.SetVolumeUnit(s.GetVolumeUnit());
  Keep(s.GetVolumeUnitTextId(0));
  s.SetUse12Hour(s.GetUse12Hour() && s.Is12HourClockAllowed() && s.Use12HourClock());
  s.SetCrewMode(s.IsCrewMode() && s.IsCrewModeAllowed() && s.IsSelfModeAllowed());
  s.SetUiPage(0);
  s.SetNutritionShown(s.IsNutritionShown());
  s.SetCustomBackgroundAllowed(s.IsCustomBackgroundAllowed());
  s.SetCustomBackground(s.IsCustomBackground());
  s.SetBrandTimeoutEnabled(s.IsBrandTimeoutEnabled());
  s.SetBrandTimeout(s.GetBrandTimeout());
  s.SetScreenSaverEnabled(s.IsScreenSaverEnabled());
  s.SetScreenSaverDelay(s.GetScreenSaverDelay());
  s.SetAutoSleepEnabled(s.IsAutoSleepEnabled());
  s.SetAutoSleepDelay(s.GetAutoSleepDelay());
  s.SetDispenseTimeoutEnabled(s.IsDispenseTimeoutEnabled());
  s.SetDispenseTimeout(s.GetDispenseTimeout());
  s.SetPortionEnabled(0, s.IsPortionEnabled(0));
  // The portion comes back as a record of its three values.
  pourportion portion = s.GetPortion(0);
  // The sum has no meaning as a step length; it just reads all three fields of the record in one
  // expression.
  s.SetPortionStep(0, 0, portion.m_fPour + portion.m_fSettle + portion.m_fTopoff);
  s.SetLight(0, 0, s.GetLight(0, 0));
  // Binding to a non-const reference means GetLightSequence must return an lvalue, so the setters
  // below work on the returned sequence in place and not on a temporary.
  cfglightseq& seq = s.GetLightSequence(2, 0);
  seq.SetType(seq.GetType());
  seq.SetColorCount(seq.GetColorCount());
  seq.SetColor(0, seq.GetColor(0));
  seq.SetSpeed(seq.GetSpeed());
  seq.SetBrightness(seq.GetBrightness());
  s.SetSoldOutTarget(0, -1, s.IsSoldOutTarget(0, -1));
  s.ClearSoldOutTargets();
  Keep(s.GetSoldOutExtraTargetCount() + s.GetSoldOutExtraTarget(0));
  Keep(s.GetSoldOutTargetName(-1));
  s.SetCustomDayparts(s.IsCustomDayparts());
  widestr file(L"list.txt");
  bool active = false;
  uint32_t from = 0, to = 0;
  // GetDaypart looks up by index and also yields the file name, while FindDaypart takes that name
  // as its key. Both fill active, from and to, which SetDaypart then takes by value.
  s.GetDaypart(s.GetDaypartCount(), &file, &active, &from, &to);
  Keep(s.FindDaypart(file, &active, &from, &to));
  s.SetDaypart(file, active, from, to);
  s.RemoveDaypart(file);
  s.SetLocale(1, true);
  Keep(vCfgLocale.GetCount() + vCfgLocale.GetCurrent());
  Keep(s.Load() + s.Save());
  s.LoadValves();

  Keep(v.GetFunction() + v.GetTech() + v.GetSyrupId() + v.GetCarbonation() + v.GetExtraCarb() + v.GetRatio() +
       v.HasFlowmeter() + v.GetCalibrationType());
  v.SetCalibration(0, v.GetCalibration(0));
  v.SetFlowmeterCalibration(v.GetFlowmeterCalibration());
  v.SetRatio(v.GetRatio());
  v.ResetRatio();
  v.SetCarbonation(cfgcarb::CARB);
  v.SetSyrupId(-1);
  Keep(v.SetType(cfgvalve::BRAND, cfgvalve::FCV));
  v.SetFlavorValve(1, v.HasFlavorValve(1));
  v.ResetFlavorValves();
  v.SetSoldOutOverride(v.GetSoldOutOverride());
}

void ModelDatabasesAndPhrases() {
  Keep(vCfgModel.GetValveCount() + vCfgModel.GetValveCtlCount());
  // The model valve is read through a const reference and by its fields, so their names and the
  // m_aAccepts layout are pinned as well as the accessors.
  const cfgmodelvalve& mv = vCfgModel.GetValve(0);
  Keep(mv.m_iLogical + mv.m_iLogical2 + mv.m_iFlowmeter + mv.m_aAccepts[0].m_iFunction + mv.m_aAccepts[0].m_iTech);
  Keep(mv.m_vPhysical);
  Keep(vCfgModel.m_fRatioMin + vCfgModel.m_fRatioMax + vCfgModel.m_fFlavRatioMin + vCfgModel.m_fFlavRatioMax);

  Keep(vCfgBrandDb.GetName(0));
  Keep(vCfgFlavorDb.GetRatio(0, 1));
  Keep(vCfgBrandDb.GetCategoryCount());
  cfgsyrupcat* cat = vCfgBrandDb.GetCategory(0);
  Keep(cat->GetName());
  Keep(cat->m_uCount + cat->m_aiEntries[0]);
  vCfgBrandDb.Reset();
  vCfgFlavorDb.Reset();
  cfgsyrup::LoadBrands();
  cfgsyrup::LoadFlavors();

  // The phrase table's operations are members of the table.
  Keep(vTextTable.GetText(22));
  Keep(vTextTable.GetPhrase(22));
  Keep(vTextTable.Format(201, L"1", nullptr, nullptr, nullptr));
  Keep(vCarbText[0] + vCarbShortText[0] + vCarbIcon[0] + vFunctionText[0] + vTechText[0]);
  Keep(vVolumeUnit[1].m_fFromMetric + vFlowUnit[1].m_fToMetric);
}

// Two kinds of call are kept apart: static ones that act on the session as a whole, and member
// calls on a particular level object.
void Security() {
  Keep(secureuser::GetCurrentLevel() + secureuser::GetLoginGesture());
  secureuser& current = secureuser::GetCurrentUser();
  secureuser& level = secureuser::GetUser(2);
  Keep(secureuser::GetLoggedInName());
  Keep(secureuser::Login(L"1", SECGESTURE_NORMAL, true) && secureuser::Relogin(L"1", true) &&
       secureuser::Unlock(L"1", true) && secureuser::Lock(L"1", true));
  secureuser::Logout();
  Keep(secureuser::IsMasterPasscode(L"1"));
  Keep(secureuser::GetChallenge());
  Keep(secureuser::CheckChallengeAnswer(L"1") && secureuser::Save() && secureuser::Reload());
  Keep(secureuser::Import("/usb/security.xml"));
  // The per-level operations are the level objects' own virtual operations.
  Keep(level.GetIndex());
  Keep(level.GetDisplayName());
  Keep(level.HasPermission(PERM_CFGBOTH) && level.HasPasscode() && level.IsSimpleEntry() &&
       level.IsPasscodeUnique(L"1"));
  // The permission questions have a direction: the object asked is the one acting, and the
  // argument is the level it wants to manage or change.
  Keep(current.MayManage(level) && current.MayChangePermission(level, PERM_ENTRY));
  Keep(level.SetPasscode(nullptr) && level.SetPermission(PERM_LOGIN, true) && level.SetSimpleEntry(true) &&
       level.ClearUser());
}

// These are the start, stop and query calls for pours, followed by the sold-out, light, logging
// and key services. The start calls would act if executed, so this body has to stay behind vNever.
void PouringAndControllers() {
  pourportion portion{};
  int32_t list[7] = {-1, -1, -1, -1, -1, -1, -1};
  Keep(pour::IsIdle() && pour::CanDispense());
  pour::Release();
  Keep(pour::StartBrandPour(0, 0, &portion, 0, 0, 0));
  Keep(pour::DispenseValve(0, 1, 0, 0.0f));
  ctl::StartDispense(0, list, 0, 0.0f, 1.0f);
  ctl::StartCalDispense(0, 0, 0, 6.0f, 0.0f);
  ctl::StartMonitor(0, 0, 3, 0, 1, 1, 1, 0, 0, 0, 0);
  ctl::StopSlot(0);
  Keep(ctl::GetSlotState(0) + ctl::GetSlotAmount(0) + ctl::GetStatus() + ctl::HasCapabilities(0, 0));
  Keep(ctl::IsBoardPresent(0) && ctl::IsBoardConflicted(0));
  const ctlboard* board = ctl::GetBoardInfo(0);
  Keep(board->uMajor + board->uMinor + board->uBuild + board->uId1);
  ctl::RequestFaultProbe();
  Keep(ctl::IsFaultInfoReady() + ctl::GetOutputFault(0));

  so::Update();
  Keep(so::IsValveSoldOut(0) + so::IsBrandSoldOut(0) + so::IsFlavorSoldOut(0) + so::IsCo2SoldOut() +
       so::IsTargetSoldOut(-1) + so::GetInput(0));
  lighting::SetState(LIGHTSTATE_SCREEN);
  lighting::PreviewColor(rgbcolor::Make(1, 2, 3));
  lighting::EndPreview();
  rgbcolor c = rgbcolor::FromHsv(1, 2, 3);
  Keep(c.GetRed() + c.GetGreen() + c.GetBlue() + c.GetValue() + c.GetHue() + c.GetSaturation() + c.ToPixel());

  datalog::LogEvent(widestr(L"a"), widestr(L"b"), widestr(L"c"));
  datalog::SetMode(1, widestr(L"idle"));
  datalog::SetHold(1);
  Keep(datalog::IsConnected());
  Keep(datalog::GetVersion());
  datalog::SetDiagnostic(1);
  Keep(datalog::HasNewStatus() + datalog::GetLoggerCount() + datalog::IsLoggerActive(0));
  Keep(datalog::GetLoggerName(0));
  // The walker is the caller's own object. A section call sets its position, NextItem moves it,
  // the item getters read through it, and ClearWalker comes last.
  datalog::statuswalker walk;
  datalog::GetDefaultSection(walk);
  datalog::GetLoggerSection(walk, 0);
  datalog::NextItem(walk);
  Keep(datalog::IsItemValid(walk) + datalog::GetItemKind(walk));
  Keep(datalog::GetItemHeading(walk));
  Keep(datalog::GetItemValue(walk));
  datalog::ClearWalker(walk);

  Keep(keystroke::GetKey() + keystroke::GetLastActivity());
  keystroke::Flush();
}

// Graphics, images and window manager.
class namedcontrol : public control {
 public:
  // Adds only a default constructor and overrides nothing, so calls on an instance reach control's
  // own versions. Creating one also proves that control has no pure virtual operation left.
  namedcontrol() : control(nullptr, 1) {}
};

void ControlTree() {
  // Declared before the controls that take its address. Locals are destroyed in reverse order, so
  // the children go first and never outlive their parent.
  controlstack root(nullptr, controlstack::FLAT, rect{0, 0, 1024, 768});
  namedcontrol plain;
  // Calling through the base type pins that these operations are public in control itself.
  control& c = plain;
  c.SetRect(rect{0, 0, 1, 1});
  c.Move(1, 1);
  c.SetZ(1);
  c.SetVisible(1);
  c.Invalidate();
  c.SetParent(&root);
  Keep(c.GetParent() && c.IsVisible() && c.IsDirty() && c.GetZ() && c.GetRect().w);
  inputevent ev;
  Keep(ev.m_uType + ev.m_auReserved[0] + ev.m_fX + ev.m_fY + ev.m_uWanted);
  Keep(ev.m_pTarget);
  Keep(c.OnInput(ev) + c.OnMessage(&c, MSG_CLICK, 0, 0));
  Keep(c.GetStack(0));
  // The bound must be a compile-time constant, and AddOldAreas gets one rectangle per
  // window-manager buffer, all starting at zero.
  rect areas[WINMAN_BUF_CNT] = {};
  c.AddOldAreas(areas);
  Keep(control::SendMessage(&c, MSGMODE_BUBBLE, &c, MSG_CLICK, 0, 0));
  int32_t x = 0, y = 0;
  rect r{};
  // The coordinates are passed by address and converted in place, while the rectangle versions
  // take a separate source argument.
  control::ScreenToLocal(&c, &x, &y);
  control::ScreenToLocalRect(&r, &c, r);
  control::LocalToScreenRect(&r, &c, r);
  root.OnFrame();
  Keep(root.OnInput(ev));

  controlfill fill(&root);
  fill.SetColor(0xFF000000u, GFXMOV);
  controlimg img(&root);
  img.SetImage(nullptr);
  controlsprite sprite(&root);
  controlgroup group(&root);

  // The object comes from Create and is released through DeleteThis, not with a delete expression.
  gesturemanreal* gm = gesturemanreal::Create(nullptr, nullptr, nullptr);
  gm->Step();
  gm->DeleteThis();
  refresh::SetRoot(0, &root);
  refresh::SetCapture(0, nullptr, nullptr);
}

void GeometryAndDrawing() {
  rect a{0, 0, 2, 2}, b{1, 1, 2, 2};
  Keep(rect::Contains(a, 1, 1) && rect::Intersect(a, b) && rect::Unite(a, b));
  rgn region, other(region);
  region.Assign(other);
  region.AddRect(a);
  region.SubtractRect(b);
  region.IntersectRgn(other);
  region.IntersectRect(a);
  // GetBounds, and Next below, write into a, so from here on it no longer has to hold the starting
  // square that the region was built from.
  region.GetBounds(&a);
  rgniter it(&region);
  Keep(it.Next(&a));

  // The attaching and sizing constructors are the constructors themselves.
  uint32_t pixels[4] = {};
  gfxdc empty;
  // The reference compiles only while gfxdc is, or derives from, gfxdc_sw; the drawing calls below
  // are thereby pinned on the software class.
  gfxdc_sw& sw = empty;
  sw.Create(2, 2);
  gfxdc_vivante sized(2, 2);
  // A negative pitch describes a bottom-up image. Row 0 starts at pixels + 2 and row 1 two pixels
  // earlier, at pixels + 0, so the 2 by 2 surface covers exactly the four array elements. Starting
  // at pixels would put row 1 in front of the array.
  gfxdc_vivante attached(pixels + 2, 2, 2, -2);
  sized.Assign(attached);
  sw.SetPenColor(0xFFFFFFFFu);
  sw.SetFillColor(0xFF000000u);
  sw.SetPenColorMode(0xFFFFFFFFu, GFXBLEND);
  sw.SetFillColorMode(0xFF000000u, GFXMULTIPLY);
  sized.FillRect(a);
  sw.DrawLine(0, 0, 1, 1);
  sw.DrawRect(a);
  sw.SetPixel(0, 0);
  Keep(sw.GetPixel(0, 0) + sw.PutPixel(0, 0, 0));
  sw.SetClipRgn(region);
  const uint32_t mask[1] = {0};
  sw.DrawAlphaMask(mask, 1, a, 0, 0);
  rect src{0, 0, 1, 1}, dst{0, 0, 1, 1};
  sized.Blit(GFXBLEND | GFXSTRETCH, &attached, src, dst, 255);
  // The address of this one variable identifies the loan: Acquire, Get and Release must all be
  // given the same one, in that order.
  uint32_t handle = 0;
  Keep(tempdc::Acquire(&handle));
  Keep(tempdc::Get(&handle));
  tempdc::Release(&handle);

  const bmpfont::fontdef* fonts[] = {vFontDefault, vFont33, vFont43, vFont61, vFont71, vFont95};
  Keep(fonts[0]->uLineHeight + fonts[0]->iLineGap + fonts[0]->aiMetric[0] + fonts[0]->aiMetric[2]);
  rect box{};
  bmpfont::DrawText(&box, &sw, 0, 0, bmpfont::BMPFONT_DRAW_C, L"a", vFontDefault);
  bmpfont::DrawTextN(&box, nullptr, 0, 0, 100, bmpfont::BMPFONT_INBOX | bmpfont::BMPFONT_WRAP, L"a b", vFont61, 0);
  bmpfont::linestate line{};
  Keep(bmpfont::NextLine(&line));
}

void Images() {
  imgrequest request;
  Keep(images::GetImage(IMGCAT_BUILTIN, IMG_MENU_PWDMASK));
  Keep(images::Fetch(IMGCAT_BRAND_MENU, 0, &request));
  // Categories are combined with a bitwise or, so one call can cover several of them.
  images::Reload(IMGCAT_BRAND_MENU | IMGCAT_FLAVOR_MENU);
  images::SetNamed(IMGCAT_BACKGROUND, 0, widestr(L"bg.png"));
  images::SetNamedRef(IMGCAT_BACKGROUND, 0, FOLDER_BACKGROUND, widestr(L"bg.png"), 0, 1);
  images::SetSlideFolder(widestr(L"ss"));
  images::LoadNextSlide();
  images::ShowNextSlide();
  Keep(IMGCAT_BRAND_GFX + IMGCAT_FLAVOR_TEXT + IMGCAT_SLIDE + IMGCAT_BRAND_TEXT + IMGCAT_BRAND_OUT);
}

// Volatile forces a real read at run time. Nothing assigns this variable, so without the qualifier
// an optimizer could take it as constantly false, drop the calls, and let a missing definition get
// past the link.
volatile bool vNever = false;

TEST(Services, EveryOperationIsNamed) {
  // The groups pass null pointers and made-up paths to operations that save settings, remove trees
  // or clear users, so they must not run. The test has done its work once the program has linked.
  if (vNever) {
    CoreServices();
    FormattingAndFiles();
    SystemManagerRequests();
    SettingsAndValves();
    ModelDatabasesAndPhrases();
    Security();
    PouringAndControllers();
    ControlTree();
    GeometryAndDrawing();
    Images();
  }
  SUCCEED();
}

TEST(Services, ConstantsTheControlsRelyOn) {
  // Compares pointers: the default font must be the same table as vFont43, not one with equal
  // contents.
  EXPECT_EQ(vFontDefault, vFont43);
  EXPECT_EQ(vFont43->aiMetric[0], 33);
  EXPECT_EQ(vFont43->aiMetric[2], 23);
  EXPECT_EQ(vFont95->aiMetric[2], 53);
  // These three lines pin the build's version, so a version change has to be made here as well.
  EXPECT_EQ(version::GetMajor(), 1u);
  EXPECT_EQ(version::GetMinor(), 39u);
  EXPECT_EQ(version::GetBuild(), 173u);
  EXPECT_EQ(MSGMODE_TREE, 0);
  EXPECT_EQ(MSGMODE_DIRECT, 1);
  EXPECT_EQ(MSGMODE_BUBBLE, 2);
  EXPECT_EQ(&pages::MSG_POUR_DONE, &MSG_POUR_DONE);  // one definition of each code
  // Comparing addresses shows that index 9 is answered with the very object of index 0, not with a
  // null or a separate user.
  EXPECT_EQ(&secureuser::GetUser(9), &secureuser::GetUser(0));
  // An image request with category 0 still gives an object whose width can be read, and that width
  // is 0.
  EXPECT_EQ(images::GetImage(0, 0).GetWidth(), 0);
  EXPECT_EQ(vVolumeUnit[1].m_uDecimals, 1u);
  EXPECT_FLOAT_EQ(vVolumeUnit[1].m_fToMetric, 29.57353f);
}

// The formatting and parsing rules the pages build their texts with.
TEST(Services, TextRulesThePagesRelyOn) {
  // The form picks the groups: 0 is seconds alone, 1 is minutes and seconds, 2 adds hours. For 3 *
  // 3600 + 61 in form 2, 3 hours leave 61 seconds, which is 01:01, giving 3:01:01.
  struct durationcase {
    uint32_t seconds, form;
    const wchar_t* text;
  };
  // The leftmost group has no leading zero and keeps what remains (it never wraps).
  for (const durationcase& c : {durationcase{75, 0, L"75"}, durationcase{75, 1, L"1:15"},
                                durationcase{3 * 3600 + 61, 2, L"3:01:01"}, durationcase{61 * 60, 1, L"61:00"}})
    EXPECT_TRUE(strutil::FormatDuration(c.seconds, static_cast<int32_t>(c.form)).IsEqualText(c.text)) << c.seconds;
  struct ratiocase {
    float ratio;
    const wchar_t* text;
  };
  // The ratio is held between 1.00 and 99.99, so 0.5 shows as 1.00:1 and 150 as 99.99:1. Within
  // the range it is rounded, not cut: 2.004 gives 2.00 and 2.005 gives 2.01.
  for (const ratiocase& c : {ratiocase{4.5f, L"4.50:1"}, ratiocase{0.5f, L"1.00:1"}, ratiocase{150.0f, L"99.99:1"},
                             ratiocase{2.004f, L"2.00:1"}, ratiocase{2.005f, L"2.01:1"}})
    EXPECT_TRUE(strutil::FormatRatio(c.ratio).IsEqualText(c.text)) << c.ratio;
  struct timecase {
    const wchar_t* text;
    uint32_t seconds;
  };
  // 12:30 is 12 * 3600 + 30 * 60 = 45000. Hours wrap at 24, so 25:00:10 becomes 1:00:10, or 3610.
  // Minutes of 75 count as zero and leave 7 * 3600 = 25200. Text without a number gives 0, which a
  // caller can't tell from midnight.
  for (const timecase& c : {timecase{L"12:30", 45000}, timecase{L"25:00:10", 3610}, timecase{L"7:75", 25200},
                            timecase{L"x", 0}, timecase{L"1:2:3", 3723}})
    EXPECT_EQ(strutil::ParseTimeOfDay(c.text), c.seconds) << c.text;
  EXPECT_TRUE(strutil::FormatVersion(1, 39, 173, 1).IsEqualText(L"v1.39.173"));
  // With a last argument of 0 there is no leading v, and the minor and build numbers are padded to
  // two and three digits.
  EXPECT_TRUE(strutil::FormatVersion(1, 2, 3, 0).IsEqualText(L"1.02.003"));
  EXPECT_TRUE(strutil::GetExtension(L"/a.b/c.PnG").IsEqualText(L"png"));
  // A dot in a folder name doesn't count; only the last path component is searched. The case above
  // also shows that the extension comes back in lower case.
  EXPECT_TRUE(strutil::GetExtension(L"/a.b/c").IsEmpty());

  // Halves round away from zero: 1.255 scaled by 100 is 125.5, which becomes 126 and then takes
  // the sign. Cutting off would give -125.
  EXPECT_EQ(price::ParseScaled(L"-1.255", 2), -126);
  EXPECT_EQ(price::ParseScaled(L"abc", 2), 0);
  // Twenty decimals would need a factor of 10 to the 20th, more than 64 bits can hold, and the
  // answer is 0, the same as for unreadable text.
  EXPECT_EQ(price::ParseScaled(L"1", 20), 0);
  // A last argument of -1 drops trailing zeros, so 1.250 prints as 1.25. A count of 2 below pads
  // instead, and the minus sign survives although the whole part is 0.
  EXPECT_TRUE(price::FormatScaled(1250, 3, -1).IsEqualText(L"1.25"));
  EXPECT_TRUE(price::FormatScaled(-5, 1, 2).IsEqualText(L"-0.50"));

  // The literal is split because a hex escape takes in every hex digit that follows, and b is one.
  // The byte 0xFF can't occur in UTF-8, so it becomes one replacement character and decoding goes
  // on with the b.
  widestr bad = widestr::FromUtf8("a\xFF" "b");
  EXPECT_TRUE(bad.IsEqualText(L"a\uFFFDb"));
  EXPECT_TRUE(widestr::FromUtf8(nullptr).IsSharedEmpty());
  // Starts with text so that the null assignment is seen to clear an existing value, not just to
  // leave an empty one alone.
  widestr t(L"x");
  t.AssignText(nullptr);
  EXPECT_TRUE(t.IsSharedEmpty());
  // B is 66 and a is 97, so B sorts first; an alphabetical order that ignores case would put a
  // first.
  EXPECT_TRUE(widestr(L"B").IsLess(widestr(L"a")));  // code order, not a collation
}

}  // namespace
