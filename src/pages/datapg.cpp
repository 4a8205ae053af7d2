#include "pages/datapg.h"

#include <libxml/tree.h>
#include <syslog.h>

#include <memory>
#include <string>

#include "base/filesys.h"
#include "base/xpathdoc.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "cmnctl/screenman.h"
#include "controls/dlgmsgbox.h"
#include "gfx/bmpfont.h"
#include "images.h"
#include "msgcodes.h"
#include "pages.h"
#include "pages/menutemplate.h"
#include "pages/swupdatepg.h"
#include "pages/updatefilescan.h"
#include "secureuser.h"
#include "ssman.h"

namespace {

constexpr textid kTitle = 199;         // "Data Management"
constexpr textid kUpdateHeader = 11;   // "Update from USB"
constexpr textid kSaveHeader = 142;    // "Save to USB"
constexpr textid kSoftware = 9;
constexpr textid kSecurity = 228;
constexpr textid kUpdated = 106;       // "{1}: Successfully updated"
constexpr textid kSaved = 143;         // "{1}: Successfully saved"
constexpr textid kUpdating = 111;      // "Updating {1} may take a few minutes, please wait"
constexpr textid kSaving = 144;        // "Saving {1} may take a few minutes, please wait"
constexpr textid kImportQuestion = 229;
constexpr textid kBackgroundQuestion = 247;
// Outcome texts 1 to 4.
constexpr textid kOutcomeTexts[] = {107, 108, 109, 110};
constexpr uint32_t kBackgroundImages = 8;
constexpr uint32_t kSaveBase = 200;
constexpr uint32_t kImageSet = IMGCAT_BUILTIN;

// Temporary names beside a folder or file that is being replaced.
constexpr const char* kNewSuffix = ".new";
constexpr const char* kOldSuffix = ".old";

struct pathbuf {
  explicit pathbuf(char* p) : m_p(p) {}
  ~pathbuf() { delete[] m_p; }
  pathbuf(const pathbuf&) = delete;
  pathbuf& operator=(const pathbuf&) = delete;
  char* m_p;
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A settings file must hold a settings document before it replaces the live one.
bool IsSettingsDocument(const char* path) {
  std::unique_ptr<xpathdoc> doc(xpathdoc::Load(path));
  if (!doc) return false;
  xmlNodePtr root = xmlDocGetRootElement(doc->GetDoc());
  return root && xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("settings")) == 0;
}

bool HasPermission(const datapg::item& it) { return secureuser::GetCurrentUser().HasPermission(it.uPermission); }

const datapg::item& ItemOf(uint32_t index, uint8_t save) {
  return save ? vDataSaveItems[index] : vDataUpdateItems[index];
}

}  // namespace

const datapg::item vDataUpdateItems[datapg::UPDATE_COUNT] = {
    {0, nullptr, nullptr, 0, 1, FOLDER_DATA, nullptr, L"settings.xml", 141, PERM_TECH, datapg::ReloadSettings,
     nullptr},
    {0, nullptr, nullptr, 0, 1, FOLDER_DATA, nullptr, L"security.xml", kSecurity, PERM_CFGBOTH, nullptr, nullptr},
    {0, nullptr, nullptr, 0, 1, FOLDER_BACKGROUND, nullptr, L"background.png", 6, PERM_TECH,
     datapg::ApplyBackground, datapg::IsBackgroundAllowed},
    {FOLDER_SLIDES, nullptr, nullptr, 1, 0, 0, nullptr, nullptr, 5, PERM_SS, datapg::ReloadPlaylists, nullptr},
    {FOLDER_BRANDS, nullptr, nullptr, 1, 0, 0, nullptr, nullptr, 7, PERM_TECH, datapg::ReloadBrands, nullptr},
    {FOLDER_FLAVORS, nullptr, nullptr, 1, 0, 0, nullptr, nullptr, 8, PERM_TECH, datapg::ReloadFlavors, nullptr},
    {0, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, kSoftware, PERM_TECH, nullptr, nullptr},
};

const datapg::item vDataSaveItems[datapg::SAVE_COUNT] = {
    {0, nullptr, nullptr, 0, 1, FOLDER_DATA, nullptr, L"settings.xml", 141, PERM_TECH, datapg::SaveSettings, nullptr},
    {0, nullptr, nullptr, 0, 1, FOLDER_DATA, nullptr, L"security.xml", kSecurity, PERM_CFGBOTH,
     datapg::SaveSecurity, nullptr},
};

datapg::datapg(cmnctl::screenman* sm, swupdatepg* update)
    : controlstack(nullptr, FLAT, rect{0, 0, 1024, 768}),
      m_pManager(sm),
      m_pUpdate(update),
      m_UpdateHeader(sm, sm->GetOrientation(), this),
      m_SaveHeader(sm, sm->GetOrientation(), this),
      m_aUpdate{},
      m_aSave{},
      m_uMounted(0),
      m_uPending(0),
      m_uNotice(0) {
  cmnctl::txtlabel* headers[] = {&m_UpdateHeader, &m_SaveHeader};
  for (cmnctl::txtlabel* h : headers) {
    h->SetFont(vFont61);
    h->SetPaddingY(12);
    h->SetWrapMode(0);
    h->SetAlignment(1, 48);
  }
  m_UpdateHeader.SetRect(rect{899, 70, 55, 300});
  m_UpdateHeader.SetTextId(kUpdateHeader);
  m_SaveHeader.SetRect(rect{899, 398, 55, 300});
  m_SaveHeader.SetTextId(kSaveHeader);
  for (uint32_t i = 0; i < UPDATE_COUNT; ++i) {
    const int32_t step = 90 * static_cast<int32_t>(i);
    MakeRow(m_aUpdate[i], vDataUpdateItems[i], UPDATE_ID + i, rect{809 - step, 70, 80, 300}, 849 - step, 35);
  }
  for (uint32_t j = 0; j < SAVE_COUNT; ++j) {
    const int32_t step = 90 * static_cast<int32_t>(j);
    MakeRow(m_aSave[j], vDataSaveItems[j], SAVE_ID + j, rect{809 - step, 398, 80, 300}, 849 - step, 733);
  }
}

void datapg::MakeRow(row& r, const item& it, uint32_t id, const rect& place, int32_t markX, int32_t markY) {
  const uint32_t flags = m_pManager->GetOrientation();
  r.pButton = new cmnctl::menubtn(m_pManager, flags, this, id);
  r.pButton->SetRect(place);
  r.pButton->SetTextId(it.uName);
  r.pButton->SetFont(vFont61);
  r.pStatus = new cmnctl::txtlabel(m_pManager, flags, this);
  r.pStatus->SetRect(place);
  r.pStatus->SetPaddingX(3);
  r.pStatus->SetAlignment(1, 32);
  r.pStatus->SetVisible(0);
  r.pMark = new scaleimg(this, 1);
  r.pMark->SetImage(kImageSet, IMG_MENU_SYM_CHECK_NO);
  r.pMark->Place(4, markX, markY, 1.0f);
}

datapg::~datapg() {
  // A program still running is stopped (killed once its bound has passed);
  // nothing else of the item runs.
  m_pRun.reset();
  for (row* rows : {m_aSave, m_aUpdate}) {
    const uint32_t count = rows == m_aSave ? SAVE_COUNT : UPDATE_COUNT;
    for (uint32_t k = 0; k < count; ++k) {
      rows[k].pButton->DeleteThis();
      rows[k].pStatus->DeleteThis();
      rows[k].pMark->DeleteThis();
    }
  }
}

bool datapg::IsBackgroundAllowed() { return vCfgSetting.IsCustomBackgroundAllowed(); }

bool datapg::IsItemAvailable(uint32_t index, uint8_t save) {
  const item& it = ItemOf(index, save);
  if (!save && it.uName == kSoftware) {
    updatefilescan scan;
    widestr name;
    return scan.Next(name);
  }
  // The source: the stick for an update, the dispenser for a save.
  const filesys::location from = save ? filesys::ON_DEVICE : filesys::ON_USB;
  if (it.uIsDir && !filesys::IsDir(filesys::GetPath(it.uDirFolder, it.pDirSub, it.pDirName, from))) return false;
  if (it.uIsFile && !filesys::IsFile(filesys::GetPath(it.uFileFolder, it.pFileSub, it.pFileName, from)))
    return false;
  return true;
}

void datapg::RefreshRows() {
  m_uMounted = filesys::IsUsbMounted() ? 1 : 0;
  for (uint8_t save = 1;; save = 0) {
    const uint32_t count = save ? SAVE_COUNT : UPDATE_COUNT;
    for (uint32_t k = 0; k < count; ++k) {
      const item& it = ItemOf(k, save);
      row& r = Row(k, save);
      r.pStatus->SetVisible(0);
      if (it.pAvailable && !it.pAvailable()) {
        r.pButton->SetState(cmnctl::menubtn::STATE_HIDDEN);
        r.pMark->SetVisible(0);
        continue;
      }
      r.pButton->SetState(HasPermission(it) ? cmnctl::menubtn::STATE_NORMAL : cmnctl::menubtn::STATE_DISABLED);
      r.pMark->SetVisible(1);
      const bool present = m_uMounted && IsItemAvailable(k, save);
      r.pMark->SetImage(kImageSet, present ? IMG_MENU_SYM_CHECK : IMG_MENU_SYM_CHECK_NO);
    }
    if (!save) break;
  }
  Invalidate();
}

void datapg::RefreshIfMountChanged(uint8_t force) {
  if (force || (filesys::IsUsbMounted() ? 1 : 0) != m_uMounted) RefreshRows();
}

// One item run in stages so that no program it starts holds up the main
// loop: the removals, copies and flushes run in child processes, and a stage
// that starts one ends there; the next stage runs once it has ended. The
// checks, renames and reloads are quick and run on the main thread.
//
// A folder is copied beside the live one (".new"), flushed to disk, and
// swapped in by two renames; the old folder (".old") is removed afterwards.
// A file goes through a temporary file beside its destination and a rename.
// Whatever step fails, the old data stays where it was.
class datapg::itemrun {
 public:
  itemrun(datapg* page, uint32_t index, uint8_t save) : m_pPage(page), m_uIndex(index), m_uSave(save) {}

  // Runs the stages that need not wait; true once the item has ended. With
  // wait, runs it to its end.
  bool Advance(bool wait) {
    for (;;) {
      if (!m_Op.Poll(wait)) return false;
      if (m_Stage == DONE) return true;
      Next();
    }
  }
  uint32_t Index() const { return m_uIndex; }
  uint8_t Save() const { return m_uSave; }
  // Whether the item ran (its source may have gone since the tap).
  bool Ran() const { return m_bRan; }
  uint32_t Outcome() const { return m_uOutcome; }

 private:
  enum stage : uint8_t {
    BEGIN,
    TREE_NEW_CLEARED,
    TREE_OLD_CLEARED,
    TREE_COPIED,
    TREE_FLUSHED,
    TREE_OLD_REMOVED,
    FILE_CLEARED,
    FILE_COPIED,
    FILE_FLUSHED,
    FLUSH,
    ACT,
    DONE,
  };

  const item& It() const { return ItemOf(m_uIndex, m_uSave); }
  filesys::location To() const { return m_uSave ? filesys::ON_USB : filesys::ON_DEVICE; }
  filesys::location From() const { return m_uSave ? filesys::ON_DEVICE : filesys::ON_USB; }
  void Fail(uint32_t outcome) {
    m_uOutcome = outcome;
    m_Stage = FLUSH;
  }
  // Removes what stands at path, if anything; the next stage checks it went.
  void StartClearing(const std::string& path) {
    if (filesys::Exists(path.c_str())) m_Op.StartRemoveTree(path.c_str());
  }
  bool Cleared(const std::string& path) {
    if (!filesys::Exists(path.c_str())) return true;
    syslog(LOG_ERR, "E: cannot remove %s\n", path.c_str());
    return false;
  }

  // The destination, its temporary sibling and the source; false when a
  // path cannot be built.
  bool TakePaths(uint32_t folder, const wchar_t* sub, const wchar_t* name) {
    pathbuf destination(filesys::NewPath(folder, sub, name, To()));
    const char* source = filesys::GetPath(folder, sub, name, From());
    if (!destination.m_p || !source) return false;
    m_sDestination = destination.m_p;
    m_sSource = source;
    m_sFresh = m_sDestination + kNewSuffix;
    return true;
  }
  void Next();
  void Begin();
  void BeginTree();
  void SwapTree();
  void BeginFile();

  datapg* m_pPage;
  uint32_t m_uIndex;
  uint8_t m_uSave;
  stage m_Stage = BEGIN;
  bool m_bRan = false;
  bool m_bCopying = false;  // the copy ran, so an update's action follows it
  bool m_bHadOld = false;
  bool m_bSettings = false;
  uint32_t m_uOutcome = OUTCOME_OK;
  std::string m_sSource, m_sDestination, m_sFresh, m_sOld;
  filesys::fileop m_Op;
};

void datapg::itemrun::Begin() {
  m_Stage = DONE;
  if (!IsItemAvailable(m_uIndex, m_uSave)) return;
  m_bRan = true;
  const item& it = It();
  m_Stage = FLUSH;
  if (m_uSave && it.pAction) m_uOutcome = it.pAction(m_pPage);
  if (m_uOutcome != OUTCOME_OK) return;
  if (!m_uSave && it.uName == kSecurity) {
    m_uOutcome = secureuser::Import(filesys::GetPath(it.uFileFolder, it.pFileSub, it.pFileName, filesys::ON_USB));
    if (m_uOutcome == OUTCOME_OK && !secureuser::Save()) m_uOutcome = OUTCOME_COPY;
    return;
  }
  m_bCopying = true;
  if (it.uIsDir)
    BeginTree();
  else
    BeginFile();
}

void datapg::itemrun::BeginTree() {
  const item& it = It();
  if (!TakePaths(it.uDirFolder, it.pDirSub, it.pDirName)) return Fail(OUTCOME_COPYDIR);
  // A folder on the stick that is a link, or lies behind one, may lead
  // anywhere on the dispenser; it is not copied.
  if (!filesys::IsLinkFreeOnStick(m_sSource.c_str())) return Fail(OUTCOME_COPYDIR);
  if (!filesys::IsRealDir(m_sSource.c_str())) {
    syslog(LOG_ERR, "E: %s is not a folder\n", m_sSource.c_str());
    return Fail(OUTCOME_COPYDIR);
  }
  m_sOld = m_sDestination + kOldSuffix;
  // Leftovers of an earlier run go first.
  StartClearing(m_sFresh);
  m_Stage = TREE_NEW_CLEARED;
}

void datapg::itemrun::SwapTree() {
  m_bHadOld = filesys::IsDir(m_sDestination.c_str());
  if (m_bHadOld && !filesys::Rename(m_sDestination.c_str(), m_sOld.c_str())) {
    syslog(LOG_ERR, "E: %m putting %s aside\n", m_sDestination.c_str());
    m_Op.StartRemoveTree(m_sFresh.c_str());
    return Fail(OUTCOME_REMOVE);
  }
  if (!filesys::Rename(m_sFresh.c_str(), m_sDestination.c_str())) {
    syslog(LOG_ERR, "E: %m putting %s in place\n", m_sFresh.c_str());
    if (m_bHadOld && !filesys::Rename(m_sOld.c_str(), m_sDestination.c_str()))
      syslog(LOG_ERR, "E: %m restoring %s from %s\n", m_sDestination.c_str(), m_sOld.c_str());
    m_Op.StartRemoveTree(m_sFresh.c_str());
    return Fail(OUTCOME_COPYDIR);
  }
  if (!filesys::SyncFolder(FolderOf(m_sDestination).c_str()))
    syslog(LOG_ERR, "E: %m syncing the folder of %s\n", m_sDestination.c_str());
  if (m_bHadOld) m_Op.StartRemoveTree(m_sOld.c_str());
  m_Stage = TREE_OLD_REMOVED;
}

void datapg::itemrun::BeginFile() {
  const item& it = It();
  if (!TakePaths(it.uFileFolder, it.pFileSub, it.pFileName)) return Fail(OUTCOME_COPY);
  m_bSettings = !m_uSave && it.uFileFolder == FOLDER_DATA && wcscmp(it.pFileName, L"settings.xml") == 0;
  if (!filesys::IsLinkFreeOnStick(m_sSource.c_str())) return Fail(OUTCOME_COPY);
  if (!filesys::IsRegularFile(m_sSource.c_str())) {
    syslog(LOG_ERR, "E: %s is not a regular file\n", m_sSource.c_str());
    return Fail(OUTCOME_COPY);
  }
  StartClearing(m_sFresh);
  m_Stage = FILE_CLEARED;
}

void datapg::itemrun::Next() {
  switch (m_Stage) {
    case BEGIN: Begin(); break;
    case TREE_NEW_CLEARED:
      if (!Cleared(m_sFresh)) return Fail(OUTCOME_COPYDIR);
      StartClearing(m_sOld);
      m_Stage = TREE_OLD_CLEARED;
      break;
    case TREE_OLD_CLEARED:
      if (!Cleared(m_sOld)) return Fail(OUTCOME_REMOVE);
      m_Op.StartCopyTree(m_sFresh.c_str(), m_sSource.c_str());
      m_Stage = TREE_COPIED;
      break;
    case TREE_COPIED:
      // The copy is plain: a real folder (not a link the copy made of a
      // link put in place since the check) holding no link.
      if (!m_Op.Succeeded() || !filesys::IsRealDir(m_sFresh.c_str())) {
        syslog(LOG_ERR, "E: cannot copy %s to %s\n", m_sSource.c_str(), m_sFresh.c_str());
        m_Op.StartRemoveTree(m_sFresh.c_str());
        return Fail(OUTCOME_COPYDIR);
      }
      // Packages whose documents carry a DTD never replace the live ones.
      if ((It().uDirFolder == FOLDER_BRANDS || It().uDirFolder == FOLDER_FLAVORS) &&
          cfgsyrup::HoldsRefusedPackage(m_sFresh.c_str())) {
        syslog(LOG_ERR, "E: %s holds a refused document; nothing is replaced\n", m_sSource.c_str());
        m_Op.StartRemoveTree(m_sFresh.c_str());
        return Fail(OUTCOME_INVALID);
      }
      // The copy is on disk before it replaces anything.
      m_Op.StartSync();
      m_Stage = TREE_FLUSHED;
      break;
    case TREE_FLUSHED: SwapTree(); break;
    case TREE_OLD_REMOVED:
      // A leftover is removed before the next update.
      if (m_bHadOld && !m_Op.Succeeded()) syslog(LOG_ERR, "E: cannot remove %s\n", m_sOld.c_str());
      if (It().uIsFile)
        BeginFile();
      else
        m_Stage = FLUSH;
      break;
    case FILE_CLEARED:
      if (!Cleared(m_sFresh)) return Fail(OUTCOME_COPY);
      m_Op.StartCopyFile(m_sFresh.c_str(), m_sSource.c_str());
      m_Stage = FILE_COPIED;
      break;
    case FILE_COPIED:
      if (!m_Op.Succeeded()) {
        syslog(LOG_ERR, "E: cannot copy %s to %s\n", m_sSource.c_str(), m_sFresh.c_str());
        filesys::RemoveFile(m_sFresh.c_str());
        return Fail(OUTCOME_COPY);
      }
      if (m_bSettings && !IsSettingsDocument(m_sFresh.c_str())) {
        syslog(LOG_ERR, "E: %s holds no settings document\n", m_sSource.c_str());
        filesys::RemoveFile(m_sFresh.c_str());
        return Fail(OUTCOME_INVALID);
      }
      m_Op.StartSync();
      m_Stage = FILE_FLUSHED;
      break;
    case FILE_FLUSHED:
      // The rename replaces whatever stood there: a link on a stick is
      // replaced, never written through.
      if (!filesys::Rename(m_sFresh.c_str(), m_sDestination.c_str())) {
        syslog(LOG_ERR, "E: %m putting %s in place\n", m_sFresh.c_str());
        filesys::RemoveFile(m_sFresh.c_str());
        return Fail(OUTCOME_COPY);
      }
      if (!filesys::SyncFolder(FolderOf(m_sDestination).c_str()))
        syslog(LOG_ERR, "E: %m syncing the folder of %s\n", m_sDestination.c_str());
      m_Stage = FLUSH;
      break;
    case FLUSH:
      // Everything written is on disk (and on the stick) before the outcome
      // shows; the actions only read what was copied.
      m_Op.StartSync();
      m_Stage = ACT;
      break;
    case ACT: {
      // An update's action runs after its copy whatever the copy's outcome;
      // it may open a box, which takes the frames from the page, so it comes
      // last and the outcome shows in the same frame.
      const item& it = It();
      if (m_bCopying && !m_uSave && it.pAction) {
        const uint32_t acted = it.pAction(m_pPage);
        if (acted != OUTCOME_OK) m_uOutcome = acted;
      }
      m_Stage = DONE;
      break;
    }
    case DONE: break;
  }
}

void datapg::StartItem(uint32_t index, uint8_t save) {
  FinishRun(true);
  m_pRun.reset(new itemrun(this, index, save));
  FinishRun(false);
}

void datapg::RunItem(uint32_t index, uint8_t save) {
  StartItem(index, save);
  FinishRun(true);
}

void datapg::FinishRun(bool wait) {
  if (!m_pRun || !m_pRun->Advance(wait)) return;
  std::unique_ptr<itemrun> run(std::move(m_pRun));
  if (run->Ran()) ShowOutcome(run->Index(), run->Save(), run->Outcome());
}

void datapg::ShowOutcome(uint32_t index, uint8_t save, uint32_t outcome) {
  cmnctl::txtlabel& label = *Row(index, save).pStatus;
  if (outcome == OUTCOME_OK) {
    label.SetBackground(0xFF00FF00);
    label.SetTextColour(0xFF000000);
    label.SetTextId(save ? kSaved : kUpdated);
  } else {
    label.SetBackground(0xFFFF0000);
    label.SetTextColour(0xFFFFFFFF);
    if (outcome >= 1 && outcome <= 4)
      label.SetTextId(kOutcomeTexts[outcome - 1]);
    else
      label.SetText(widestr());
  }
}

void datapg::ShowNotice() {
  const uint8_t save = m_uPending >= kSaveBase;
  const uint32_t index = save ? m_uPending - kSaveBase : m_uPending - 1;
  row& r = Row(index, save);
  r.pStatus->SetVisible(1);
  r.pButton->SetState(cmnctl::menubtn::STATE_HIDDEN);
  r.pMark->SetVisible(0);
  r.pStatus->SetArgId(0, ItemOf(index, save).uName);
  r.pStatus->SetTextId(save ? kSaving : kUpdating);
  r.pStatus->SetBackground(0xFFFFFF00);
  r.pStatus->SetTextColour(0xFF000000);
}

void datapg::OnFrame() {
  // While an item runs its label keeps the notice; a change of the stick is
  // seen once it has ended.
  if (m_pRun) {
    FinishRun(false);
  } else {
    if ((filesys::IsUsbMounted() ? 1 : 0) != m_uMounted) RefreshRows();
    if (m_uPending && m_uNotice) {
      const uint8_t save = m_uPending >= kSaveBase;
      const uint32_t index = save ? m_uPending - kSaveBase : m_uPending - 1;
      m_uPending = 0;
      StartItem(index, save);
    }
    if (m_uPending && !m_uNotice) {
      m_uNotice = 1;
      ShowNotice();
    }
  }
  controlstack::OnFrame();
}

uint32_t datapg::OnClick(uint32_t id) {
  if (m_uPending || m_pRun) return 1;
  m_uNotice = 0;
  if (id >= SAVE_ID && id < SAVE_ID + SAVE_COUNT) {
    const uint32_t j = id - SAVE_ID;
    if (HasPermission(vDataSaveItems[j]) && IsItemAvailable(j, 1)) m_uPending = id - 100;
    return 1;
  }
  if (id < UPDATE_ID || id >= UPDATE_ID + UPDATE_COUNT) return 1;
  const uint32_t i = id - UPDATE_ID;
  const item& it = vDataUpdateItems[i];
  if (!HasPermission(it) || !IsItemAvailable(i, 0)) return 1;
  if (it.uName == kSoftware) {
    updatefilescan scan;
    widestr first, second;
    if (!scan.Next(first)) return 1;
    if (scan.Next(second)) {
      vMenuTemplate.GoToPage(pages::PAGE_SWUPDATELIST);
    } else if (first.GetLength()) {
      if (m_pUpdate) m_pUpdate->SetFile(first);
      vMenuTemplate.GoToPage(pages::PAGE_SWUPDATE);
    }
  } else if (it.uName == kSecurity) {
    dlgmsgbox::Show(this, id, dlgmsgbox::STYLE_CANCEL_CONTINUE, vTextTable.GetPhrase(kImportQuestion));
  } else {
    m_uPending = id - 99;
  }
  return 1;
}

uint32_t datapg::OnMessage(control* source, int32_t code, uint32_t a, int32_t b) {
  switch (code) {
    case MSG_SHOW:
      // An item left running when the page was covered ends first.
      FinishRun(true);
      vMenuTemplate.SetTitle(kTitle);
      m_uMounted = 0;
      m_uPending = 0;
      RefreshRows();
      return 1;
    case MSG_CLICK: return OnClick(a);
    case MSG_MSGBOX_RESULT:
      if (a < kSaveBase && b == 1) {
        m_uPending = a - 99;
        m_uNotice = 0;
      } else if (a == BACKGROUND_REPLY && b == 1) {
        vCfgSetting.SetCustomBackground(true);
        images::Reload(kBackgroundImages);
      }
      return 1;
    case MSG_MENU_BACK:
      // The page stays until the running item has ended.
      if (!m_pRun) vMenuTemplate.UnwindToLevel(a);
      return 1;
    default: (void)source; return 0;
  }
}

uint32_t datapg::ReloadSettings(datapg*) {
  vCfgSetting.Load();
  images::Reload(IMGMASK_SETS);
  return OUTCOME_OK;
}

uint32_t datapg::ApplyBackground(datapg* page) {
  if (vCfgSetting.IsCustomBackground()) {
    images::SetNamed(kBackgroundImages, 0, widestr());
    images::SetNamedRef(kBackgroundImages, 0, FOLDER_BACKGROUND, widestr(L"background.png"), 0, 1);
    images::Reload(kBackgroundImages);
  } else if (vCfgSetting.IsCustomBackgroundAllowed()) {
    dlgmsgbox::Show(page, BACKGROUND_REPLY, dlgmsgbox::STYLE_NO_YES, vTextTable.GetPhrase(kBackgroundQuestion));
  }
  return OUTCOME_OK;
}

uint32_t datapg::ReloadPlaylists(datapg*) {
  ssman::LoadPlaylists();
  return OUTCOME_OK;
}

uint32_t datapg::ReloadBrands(datapg*) {
  vCfgBrandDb.Reset();
  cfgsyrup::LoadBrands();
  vCfgSetting.LoadValves();
  images::Reload(IMGCAT_BRAND_MENU);
  return OUTCOME_OK;
}

uint32_t datapg::ReloadFlavors(datapg*) {
  vCfgFlavorDb.Reset();
  cfgsyrup::LoadFlavors();
  vCfgSetting.LoadValves();
  images::Reload(IMGCAT_FLAVOR_MENU);
  return OUTCOME_OK;
}

uint32_t datapg::SaveSettings(datapg*) { return vCfgSetting.Save() ? OUTCOME_OK : OUTCOME_COPY; }

uint32_t datapg::SaveSecurity(datapg*) { return secureuser::Save() ? OUTCOME_OK : OUTCOME_COPY; }
