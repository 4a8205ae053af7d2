/*
 * Turns dispenser events, dispenses, configuration and status into XML documents, sends them one
 * at a time over a link, and takes in dloginfo and dlogstatus documents from the other side. The
 * Log functions build a document and pass it to a ring queue through Enqueue. Poll samples the
 * status, queues a configuration once control runs and moves the send machine one step, so nothing
 * goes out unless Poll is called. Received documents enter through OnDocument and are read back
 * through the query functions and the status walker. Both directions share the state object v,
 * which Init must prepare first.
 */
#include "datalog.h"

#include <libxml/tree.h>
#include <sys/time.h>
#include <syslog.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/osutil.h"
#include "base/strutil.h"
#include "base/syscfgsystem.h"
#include "base/utf8str.h"
#include "base/xpathdoc.h"
#include "bitfield.h"
#include "cfglocale.h"
#include "cfgmodel.h"
#include "cfgsetting.h"
#include "cfgsyrup.h"
#include "dispctllib/ctl.h"
#include "dloglink.h"
#include "linux/assertion.h"
#include "secureuser.h"
#include "so.h"
#include "texttable.h"

namespace datalog {
namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// What the link is writing for the send machine.
enum : uint32_t { INFLIGHT_NONE = 0, INFLIGHT_CONF = 1, INFLIGHT_CURRENT = 2, INFLIGHT_STATUS = 3 };
// The machine moves forward through these in order; the one way back is from SEND_SEND to
// SEND_WAITLINK when the link is found down.
enum : uint32_t { SEND_START = 0, SEND_BOOTWAIT = 1, SEND_WAITLINK = 2, SEND_SEND = 3 };

// A queue place that owns its document through a plain pointer. After a slot is copied, the source
// has to be reset, or the document would be deleted twice.
struct slot {
  xpathdoc* pDoc = nullptr;
  uint32_t uKind = 0;
};

// Entries are copied into the vector, and the shared pointer lets those copies hold one name
// document instead of duplicating its tree.
struct logger {
  widestr vId;
  std::shared_ptr<xpathdoc> pName;  // a copy of the logger's name element as root; null without one
};

// Owns the documents its plain pointers refer to. At most one document is with the link at a time,
// and uInFlight says which of pKeptConf, pCurrent and pStatus it is.
struct state {
  slot aQueue[QUEUE_SLOTS];
  // The queue is empty when head equals tail, so one slot stays free and it holds at most
  // QUEUE_SLOTS - 1 documents. Documents enter at the head and leave at the tail.
  uint32_t uHead = 0, uTail = 0;
  // bBoot is set by Init and lasts while nothing but dispconf documents has been queued, until the
  // boot wait ends or a document is taken. bOverflow tells StepSend that a document was dropped
  // from the full queue.
  uint8_t bBoot = 0, bOverflow = 0;
  uint32_t uDropped = 0;  // documents dropped for lack of room since the link was last up

  // bConfDelivered starts at 1 because there is no kept dispconf to send yet.
  uint8_t bConnected = 0, bConfDelivered = 1;
  uint32_t uSendState = SEND_START;
  uint32_t uBootStart = 0;
  // The dequeued event or dispense; it stays here until its last byte is out, so a broken link
  // does not lose it.
  xpathdoc* pCurrent = nullptr;
  // The dispconf taken last. It is kept after delivery too, because it goes out again after each
  // loss of the link.
  xpathdoc* pKeptConf = nullptr;
  xpathdoc* pStatus = nullptr;
  uint8_t bStatusPending = 0;
  // Counts the dispstatus documents built; comparing it with uInFlightSeq shows whether the one
  // just sent is still the latest.
  uint32_t uStatusSeq = 0;
  uint32_t uInFlight = INFLIGHT_NONE;
  uint32_t uInFlightSeq = 0;

  uint32_t uModeType = MODE_SPECIAL;
  widestr vModeName;
  uint8_t bDiagnostic = 0, bLockout = 0;
  uint8_t bCo2HasInput = 0, bCo2HasInputCopy = 0, bCo2Out = 0;
  uint8_t bChanged = 0, bHold = 0;
  uint32_t uSampleTimer = 0;
  // vInput marks valves with a mapped sold-out input and is filled by LogDispConf; vInputCopy is
  // what the last sample saw of it. vInUse marks valves that have a function.
  bitfield vInput = {nullptr, 0}, vInputCopy = {nullptr, 0}, vInUse = {nullptr, 0};
  // vSoldOut is the reported hardware state. vAuto and vOut together give the software state, and
  // vAuto wins when both are set.
  bitfield vSoldOut = {nullptr, 0}, vAuto = {nullptr, 0}, vOut = {nullptr, 0};
  uint8_t bConfQueued = 0;

  std::vector<textlang> vDict;
  // Is given the address of vDict, so it has to be cleared before vDict changes and set up again
  // afterwards.
  texttable vDictTable;
  std::vector<logger> vLoggers;
  widestr vVersion, vId, vUnid;
  uint8_t uMajor = 0, uMinor = 0;
  uint16_t uBuild = 0;
  std::set<widestr> vFeatures;

  xpathdoc* pStatusDoc = nullptr;
  // 2 when a dlogstatus has arrived, 1 once HasNewStatus has reported it, 0 once a walker has been
  // started after that.
  uint32_t uNewStatus = 0;
  // Goes up whenever pStatusDoc is replaced or deleted. Walkers hold plain node pointers into that
  // document and compare this number before following them.
  uint32_t uGeneration = 1;

  // Deleting is harmless after Shutdown, since DeleteDoc leaves null pointers behind.
  ~state() {
    for (slot& s : aQueue) delete s.pDoc;
    for (xpathdoc* d : {pCurrent, pKeptConf, pStatus, pStatusDoc}) delete d;
    for (bitfield* b : {&vInput, &vInputCopy, &vInUse, &vSoldOut, &vAuto, &vOut}) b->Free();
  }
};

state v;

// ------------------------------------------------------------ building

// A child element holding the text (escaped); null when it cannot be made.
xmlNodePtr Add(xmlNodePtr parent, const char* name, const widestr& text) {
  // Passing null on lets calls be nested, as in Add(Container(root, "lockout"), ...): a failed
  // container gives a null result rather than a crash.
  if (!parent) return nullptr;
  utf8str u(text);
  // xmlNewTextChild escapes characters such as & and <, which xmlNewChild leaves to the caller.
  // Empty text gives an element without a text node.
  return xmlNewTextChild(parent, nullptr, X(name), u.IsEmpty() ? nullptr : X(u.GetText()));
}
xmlNodePtr Add(xmlNodePtr parent, const char* name, const wchar_t* text) { return Add(parent, name, widestr(text)); }
xmlNodePtr AddNumber(xmlNodePtr parent, const char* name, uint64_t value) {
  // The largest 64-bit value has 20 digits, so it fits with its terminator.
  char buf[24];
  snprintf(buf, sizeof buf, "%" PRIu64, value);
  return xmlNewTextChild(parent, nullptr, X(name), X(buf));
}
xmlNodePtr AddSigned(xmlNodePtr parent, const char* name, int32_t value) {
  char buf[16];
  snprintf(buf, sizeof buf, "%" PRId32, value);
  return xmlNewTextChild(parent, nullptr, X(name), X(buf));
}
xmlNodePtr Container(xmlNodePtr parent, const char* name) {
  return parent ? xmlNewChild(parent, nullptr, X(name), nullptr) : nullptr;
}

xmlNodePtr Root(xpathdoc& doc) { return xmlDocGetRootElement(doc.GetDoc()); }

// A new document with its root and time stamp; null when it cannot be made.
xpathdoc* NewDocument(const char* root) {
  xpathdoc* doc = nullptr;
  try {
    doc = xpathdoc::Create(root);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The time is taken when the document is made, so one that waits in the queue keeps the time of
  // its event rather than that of its sending.
  if (doc) AddTimestamp(*doc);
  return doc;
}

// The valve's fluid: brand or flavor id, or the water type; nothing for a
// valve without function or without a syrup.
void AddFluid(xmlNodePtr module, cfgvalve& valve) {
  const int32_t syrup = valve.GetSyrupId();
  switch (valve.GetFunction()) {
    case cfgvalve::BRAND:
      // The sign is tested before the cast, because -1 would turn into index 4294967295.
      if (syrup >= 0) Add(module, "fluid", vCfgBrandDb.GetId(static_cast<uint32_t>(syrup)));
      break;
    case cfgvalve::FLAVOR:
      if (syrup >= 0) Add(module, "fluid", vCfgFlavorDb.GetId(static_cast<uint32_t>(syrup)));
      break;
    case cfgvalve::WATER: {
      const uint32_t water = valve.GetCarbonation();
      if (water < static_cast<uint32_t>(cfgcarb::COUNT)) Add(module, "fluid", vCarbLogName[water]);
      break;
    }
    default:
      break;
  }
}

const wchar_t* RoleOf(uint32_t function) {
  return function < cfgvalve::FUNCTION_COUNT ? vFunctionDisplay[function] : L"";
}

// ------------------------------------------------------------ text resolution

bool IsElement(xmlNodePtr n, const char* name) {
  return n && n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, X(name));
}

// The joined text of the node and its descendants. libxml2 allocates the content, so it is
// released here with xmlFree; null content becomes an empty string.
widestr StringValue(xmlNodePtr n) {
  xmlChar* s = xmlNodeGetContent(n);
  widestr out = widestr::FromUtf8(s ? reinterpret_cast<const char*>(s) : "");
  if (s) xmlFree(s);
  return out;
}

xmlNodePtr FirstChildNamed(xmlNodePtr n, const char* name) {
  for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
    if (IsElement(c, name)) return c;
  return nullptr;
}

// Digits with optional white space around them, capped; false for anything else.
bool ParseCapped(const wchar_t* p, uint32_t limit, uint32_t* out) {
  uint32_t value = 0;
  bool digits = false;
  while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r') ++p;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + static_cast<uint32_t>(*p - L'0');
    // The cap is applied inside the loop. With limit 255, "300" goes 3, 30, 300 and ends as 255,
    // and further digits start from at most 255.
    if (value > limit) value = limit;
    digits = true;
  }
  while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r') ++p;
  if (!digits || *p) return false;
  *out = value;
  return true;
}

widestr ResolveNode(xmlNodePtr e);

// Picks the trans whose language comes earliest in the current locale's list, whatever the order
// of the trans elements; without a match it falls back to one carrying def, or to empty text.
widestr ResolveTrans(xmlNodePtr text) {
  uint32_t n = 0;
  const widestr* langs = nullptr;
  if (vCfgLocale.GetCount() > 0) langs = vCfgLocale.GetLanguageNames(vCfgLocale.GetCurrent(), &n);
  // best is the list index of the match so far, and n means no match yet. With no locales n is 0,
  // so the null langs is never indexed.
  uint32_t best = n;
  widestr result;
  for (xmlNodePtr t = text->children; t; t = t->next) {
    if (!IsElement(t, "trans")) continue;
    xmlChar* lang = xmlGetProp(t, X("lang"));
    bool matched = false;
    if (lang) {
      widestr code = widestr::FromUtf8(reinterpret_cast<const char*>(lang));
      xmlFree(lang);
      // Searches just the languages preferred to the current match. With the list de, fr, en, an
      // "en" element sets best to 2, a later "fr" lowers it to 1, and after that only "de" can
      // replace it. A repeated language keeps its first text.
      for (uint32_t i = 0; i < best; ++i) {
        if (langs[i].IsEqual(code)) {
          result = StringValue(t);
          best = i;
          matched = true;
          break;
        }
      }
    }
    // The fallback applies while no language has matched, and a later match overwrites it.
    if (!matched && best == n && xmlHasProp(t, X("def"))) result = StringValue(t);
  }
  return result;
}

// The phrase's number is its first direct text that is not blank, so indentation and the arg
// elements around it do not matter. The number selects a dictionary phrase, which is formatted
// with up to four arguments; a missing argument is passed as empty text.
widestr ResolvePhrase(xmlNodePtr phrase) {
  widestr number;
  for (xmlNodePtr c = phrase->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) continue;
    if (xmlIsBlankNode(c)) continue;
    number = StringValue(c);
    break;
  }
  uint32_t id = 0;
  if (!ParseCapped(number.GetText(), 0xFFFFFFFFu, &id)) return widestr();
  static const char* const kArgs[4] = {"arg1", "arg2", "arg3", "arg4"};
  widestr args[4];
  for (int i = 0; i < 4; ++i) {
    xmlNodePtr a = FirstChildNamed(phrase, kArgs[i]);
    // Goes back to ResolveNode, since an argument can itself be a text or another phrase.
    if (a) args[i] = ResolveNode(a);
  }
  widestr text = v.vDictTable.Format(id, args[0].GetText(), args[1].GetText(), args[2].GetText(), args[3].GetText());
  // A phrase repeating its placeholders, nested in its own arguments, would
  // grow its text exponentially with the depth: each level is cut.
  if (text.GetLength() > MAX_RESOLVED_TEXT) text = strutil::Left(text, MAX_RESOLVED_TEXT);
  return text;
}

// Nested phrases resolve their arguments recursively; received documents are
// bounded in size, libxml2 limits their depth and each phrase's text is cut
// at MAX_RESOLVED_TEXT characters.
widestr ResolveNode(xmlNodePtr e) {
  if (!e) return widestr();
  // The first text or phrase child decides and later ones are ignored. An element with neither
  // counts as plain text.
  for (xmlNodePtr c = e->children; c; c = c->next) {
    if (IsElement(c, "text")) return ResolveTrans(c);
    if (IsElement(c, "phrase")) return ResolvePhrase(c);
  }
  return StringValue(e);
}

// ------------------------------------------------------------ queue

void DeleteDoc(xpathdoc*& doc) {
  delete doc;
  doc = nullptr;
}

// Removes the oldest document; false when the queue is empty.
bool Dequeue(xpathdoc** doc, uint32_t* kind) {
  if (v.uHead == v.uTail) return false;
  slot& s = v.aQueue[v.uTail];
  *doc = s.pDoc;
  *kind = s.uKind;
  // Ownership passes to the caller. The slot must be left null because Enqueue deletes whatever it
  // finds in the slot it fills.
  s.pDoc = nullptr;
  v.uTail = (v.uTail + 1) % QUEUE_SLOTS;
  return true;
}

// ------------------------------------------------------------ status

void Update(uint8_t& field, uint8_t value) {
  // Marks a change only when the value differs, so a steady machine does not produce a new
  // dispstatus at each sample.
  if (field != value) {
    field = value;
    v.bChanged = 1;
  }
}

void UpdateBit(bitfield& set, uint32_t bit, bool value) {
  if (set.TestBit(bit) == value) return;
  if (value)
    set.SetBit(bit);
  else
    set.ClearBit(bit);
  v.bChanged = 1;
}

// Compares the machine's present state with the last reported one and sets bChanged on a
// difference. It builds nothing itself; Poll does that afterwards.
void Sample() {
  Update(v.bLockout, secureuser::GetCurrentLevel() == SECLEVEL_LOCKOUT ? 1 : 0);
  Update(v.bCo2HasInputCopy, v.bCo2HasInput);
  Update(v.bCo2Out, so::IsTargetSoldOut(-1) ? 1 : 0);
  const uint32_t count = vCfgModel.GetValveCount();
  // Rebuilt from nothing each time, so a valve that has lost its function drops out. This alone
  // does not set bChanged.
  v.vInUse.Clear();
  for (uint32_t i = 0; i < count; ++i)
    if (vCfgSetting.GetValve(i).GetFunction() != cfgvalve::NONE) v.vInUse.SetBit(i);
  for (uint32_t i = 0; i < count; ++i) {
    UpdateBit(v.vInputCopy, i, v.vInput.TestBit(i));
    if (!v.vInUse.TestBit(i)) continue;
    UpdateBit(v.vSoldOut, i, so::IsTargetSoldOut(static_cast<int32_t>(i)));
    const uint32_t mode = vCfgSetting.GetValve(i).GetSoldOutOverride();
    const bool input = v.vInput.TestBit(i);
    // With an automatic override and a mapped input, the input decides and the software state
    // reads "auto". Automatic without an input, or ready, clears both bits and reads "nominal".
    // Any other override sets vOut and clears vAuto, which reads "out".
    if (mode == cfgvalve::SO_AUTO && input) {
      UpdateBit(v.vAuto, i, true);
    } else if (mode == cfgvalve::SO_AUTO || mode == cfgvalve::SO_READY) {
      if (v.vOut.TestBit(i) || v.vAuto.TestBit(i)) {
        UpdateBit(v.vOut, i, false);
        UpdateBit(v.vAuto, i, false);
      }
    } else if (!(v.vOut.TestBit(i) && !v.vAuto.TestBit(i))) {
      UpdateBit(v.vOut, i, true);
      UpdateBit(v.vAuto, i, false);
    }
  }
}

// Builds from the sampled copies, not from the live inputs, so the document matches what Sample
// compared. The caller owns the result; on null, Poll leaves bChanged set and tries again at the
// next sample.
xpathdoc* BuildStatus() {
  static const wchar_t* const kModes[4] = {L"normal", L"idle", L"locked", L"special"};
  std::unique_ptr<xpathdoc> doc(NewDocument("dispstatus"));
  if (!doc) return nullptr;
  xmlNodePtr root = Root(*doc);
  // A mode type outside the table gives an empty modetype element.
  Add(root, "modetype", v.uModeType < 4 ? kModes[v.uModeType] : L"");
  Add(root, "modename", v.vModeName);
  Add(root, "dlogdiagnostic", v.bDiagnostic ? L"1" : L"0");
  Add(Container(root, "lockout"), "software", v.bLockout ? L"locked" : L"unlocked");
  xmlNodePtr so = Container(root, "soldout");
  if (!so) return nullptr;
  // The hardware element is written just for targets with a mapped input, here and for the modules
  // below; without one there is no hardware state to report.
  if (v.bCo2HasInputCopy && !Add(Container(so, "co2"), "hardware", v.bCo2Out ? L"out" : L"nominal")) return nullptr;
  const uint32_t count = vCfgModel.GetValveCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (!v.vInUse.TestBit(i)) continue;
    xmlNodePtr m = Container(so, "module");
    if (!m) return nullptr;
    AddNumber(m, "index", i);
    Add(m, "software", v.vAuto.TestBit(i) ? L"auto" : v.vOut.TestBit(i) ? L"out" : L"nominal");
    if (v.vInputCopy.TestBit(i)) Add(m, "hardware", v.vSoldOut.TestBit(i) ? L"out" : L"nominal");
  }
  return doc.release();
}

// ------------------------------------------------------------ send machine

// Hands a document to the link; it counts as sent once its last byte is out.
void Hand(xpathdoc* doc, uint32_t what) {
  // When the link does not accept the document, uInFlight stays INFLIGHT_NONE and the document
  // stays pending, so a later step offers it again.
  if (!doc || !dloglink::Send(*doc)) return;
  v.uInFlight = what;
  // Recorded for CompleteInFlight. If status 5 is being written while Poll builds status 6, the
  // numbers differ at completion and status 6 stays pending.
  v.uInFlightSeq = v.uStatusSeq;
}

// Runs once the link has finished writing. Until this point the document is kept, because a lost
// link would require sending it again.
void CompleteInFlight() {
  switch (v.uInFlight) {
    case INFLIGHT_CONF:
      v.bConfDelivered = 1;
      break;
    case INFLIGHT_CURRENT:
      DeleteDoc(v.pCurrent);
      break;
    case INFLIGHT_STATUS:
      // A newer dispstatus made meanwhile still has to go.
      if (v.uInFlightSeq == v.uStatusSeq) v.bStatusPending = 0;
      break;
    default:
      break;
  }
  v.uInFlight = INFLIGHT_NONE;
}

// Takes the oldest queued document; true when the step ends with it.
bool Take() {
  xpathdoc* doc = nullptr;
  uint32_t kind = 0;
  if (!Dequeue(&doc, &kind)) return false;
  v.bBoot = 0;
  v.bOverflow = 0;
  // A newer dispconf replaces the kept one and is handed over at once. If the link refuses it,
  // bConfDelivered at 0 makes StepSend offer it again.
  if (kind == DLOGKIND_DISPCONF) {
    delete v.pKeptConf;
    v.pKeptConf = doc;
    v.bConfDelivered = 0;
    Hand(v.pKeptConf, INFLIGHT_CONF);
    return true;
  }
  // Not handed over here: returning false lets StepSend put an undelivered dispconf ahead of it.
  v.pCurrent = doc;
  return false;
}

// Starts at most one document per call. The order is the kept dispconf if it is undelivered, then
// the current event or dispense, then the latest status, which therefore waits until the queue has
// run dry.
void StepSend() {
  if (!v.bConnected) {
    v.uSendState = SEND_WAITLINK;
    return;
  }
  if (v.uInFlight != INFLIGHT_NONE) {
    // The result of the last document is settled before anything below may delete or replace it.
    if (dloglink::IsSending()) return;
    CompleteInFlight();
  }
  if (v.bOverflow) {
    DeleteDoc(v.pCurrent);
    if (Take()) return;
  } else if (!v.pCurrent) {
    // Taking a new document is possible only when none is waiting, so events and dispenses leave
    // in the order they were queued.
    if (Take()) return;
  }
  if (v.pKeptConf && !v.bConfDelivered) {
    Hand(v.pKeptConf, INFLIGHT_CONF);
    return;
  }
  if (v.pCurrent) {
    Hand(v.pCurrent, INFLIGHT_CURRENT);
    return;
  }
  if (v.pStatus && v.bStatusPending) Hand(v.pStatus, INFLIGHT_STATUS);
}

// Makes one transition or one send attempt per call and never blocks; going from start to the
// first send takes several calls of Poll.
void Step() {
  switch (v.uSendState) {
    case SEND_START:
      v.uBootStart = osutil::GetTickMs();
      v.uSendState = SEND_BOOTWAIT;
      break;
    case SEND_BOOTWAIT:
      // Waits for the dispconf so that it can go out first. The wait ends early once Poll has
      // queued it or another kind of document has cleared bBoot, and at the latest after
      // BOOT_WAIT_MS.
      if (!v.bConfQueued && v.bBoot && osutil::GetElapsedMs(v.uBootStart) < BOOT_WAIT_MS) break;
      v.bBoot = 0;
      v.uSendState = SEND_WAITLINK;
      break;
    case SEND_WAITLINK:
      if (!v.bConnected) break;
      // The latest status is marked pending here even if it was sent before, so the other side
      // gets the present state after a reconnect.
      v.bStatusPending = 1;
      v.uSendState = SEND_SEND;
      break;
    case SEND_SEND:
      StepSend();
      break;
    default:
      UI_ASSERT(v.uSendState<=SEND_SEND, "datalog");
      break;
  }
}

// ------------------------------------------------------------ received documents

// A translation's language code (the lang attribute without a namespace, as
// the path @lang reads it); false without one.
bool LangOf(xmlNodePtr trans, widestr* code) {
  xmlChar* lang = xmlGetNoNsProp(trans, X("lang"));
  if (!lang) return false;
  *code = widestr::FromUtf8(reinterpret_cast<const char*>(lang));
  xmlFree(lang);
  return true;
}

void RefuseInfo(const char* what, uint32_t limit) {
  syslog(LOG_ERR, "E: Data log: dloginfo refused: more than %u %s\n", static_cast<unsigned>(limit), what);
}

// The dictionary of the first dictionary element: entry 0 "Default", then one
// entry per language in the order of first appearance, each with one slot per
// phrase. The languages and phrases are counted first, one hash look-up per
// translation, so a dictionary beyond the bounds is refused before any table
// is made. False when refused.
bool ReadDictionary(xmlNodePtr root, std::vector<textlang>& dict) {
  xmlNodePtr first = FirstChildNamed(root, "dictionary");
  // Numbers start at 1 because entry 0 is "Default". If one phrase has en and de and the next has
  // de and fr, en gets 1, de 2 and fr 3, and the table has four entries of two slots each.
  std::unordered_map<std::wstring, uint32_t> entries;  // code -> entry index
  std::vector<widestr> langs;
  uint32_t count = 0;
  widestr code;
  for (xmlNodePtr p = first ? first->children : nullptr; p; p = p->next) {
    if (!IsElement(p, "phrase")) continue;
    if (++count > MAX_DICT_PHRASES) {
      RefuseInfo("phrases", MAX_DICT_PHRASES);
      return false;
    }
    for (xmlNodePtr tr = p->children; tr; tr = tr->next) {
      if (!IsElement(tr, "trans") || !LangOf(tr, &code)) continue;
      const uint32_t next = static_cast<uint32_t>(langs.size()) + 1;
      // emplace fails for a code already seen, which keeps the number from its first appearance.
      if (!entries.emplace(code.GetText(), next).second) continue;
      if (next > MAX_DICT_LANGUAGES) {
        RefuseInfo("languages", MAX_DICT_LANGUAGES);
        return false;
      }
      langs.push_back(code);
    }
  }
  dict.resize(langs.size() + 1);
  dict[0].m_vCode = widestr(L"Default");
  for (size_t i = 0; i < langs.size(); ++i) dict[i + 1].m_vCode = langs[i];
  // Every entry gets a slot for each phrase, so one index addresses the same phrase in every
  // language; a missing translation stays empty.
  for (textlang& l : dict) l.m_avPhrases.assign(count, widestr());
  uint32_t i = 0;
  for (xmlNodePtr p = first ? first->children : nullptr; p; p = p->next) {
    if (!IsElement(p, "phrase")) continue;
    for (xmlNodePtr tr = p->children; tr; tr = tr->next) {
      if (!IsElement(tr, "trans")) continue;
      const widestr text = StringValue(tr);
      xmlChar* def = xmlGetNoNsProp(tr, X("def"));
      // A translation marked as default is stored under entry 0 and, if it has a language, under
      // that language as well.
      if (def && xmlStrEqual(def, X("true"))) dict[0].m_avPhrases[i] = text;
      if (def) xmlFree(def);
      // The code is certain to be found, because the first pass visited the same elements under
      // the same conditions.
      if (LangOf(tr, &code)) dict[entries.at(code.GetText())].m_avPhrases[i] = text;
    }
    // Advances for a phrase without translations too, in step with the count of the first pass.
    ++i;
  }
  return true;
}

// The loggers: id text and a copy of the name element. False when refused.
bool ReadLoggers(xmlNodePtr root, std::vector<logger>& loggers) {
  xmlNodePtr list = FirstChildNamed(root, "loggers");
  // Every loggers element counts, as the path /dloginfo/loggers/logger reads them.
  for (xmlNodePtr ls = list; ls; ls = ls->next) {
    if (!IsElement(ls, "loggers")) continue;
    for (xmlNodePtr lg = ls->children; lg; lg = lg->next) {
      if (!IsElement(lg, "logger")) continue;
      if (loggers.size() >= MAX_LOGGERS) {
        RefuseInfo("loggers", MAX_LOGGERS);
        return false;
      }
      logger entry;
      xmlNodePtr id = FirstChildNamed(lg, "id");
      // A logger without an id or a name is still added, with that part empty, so the indexes
      // follow the order of the document.
      if (id) entry.vId = StringValue(id);
      xmlNodePtr name = FirstChildNamed(lg, "name");
      if (name) {
        // The name gets a document of its own because the dloginfo is deleted when OnDocument
        // returns, while the name is resolved later, at each GetLoggerName.
        xmlDocPtr copy = xmlNewDoc(X("1.0"));
        xmlNodePtr node = copy ? xmlDocCopyNode(name, copy, 1) : nullptr;
        if (node) {
          xmlDocSetRootElement(copy, node);
          entry.pName.reset(xpathdoc::Attach(copy));
        } else if (copy) {
          xmlFreeDoc(copy);
        }
      }
      loggers.push_back(entry);
    }
  }
  return true;
}

// A status document within the bounds the data-log page walks in: loggers
// (each looked up by id for every logger of the dloginfo) and items. Counted
// before the document replaces the previous one; false with an E: line.
bool IsStatusBounded(xmlNodePtr root) {
  uint32_t loggers = 0, items = 0;
  for (xmlNodePtr lg = root->children; lg; lg = lg->next) {
    if (!IsElement(lg, "logger")) continue;
    if (++loggers > MAX_LOGGERS) {
      syslog(LOG_ERR, "E: Data log: dlogstatus refused: more than %u loggers\n", static_cast<unsigned>(MAX_LOGGERS));
      return false;
    }
    // Depth first over the logger's tree, without recursion.
    for (xmlNodePtr n = lg->children; n && n != lg;) {
      if (IsElement(n, "section") || IsElement(n, "info")) {
        if (++items > MAX_STATUS_ITEMS) {
          syslog(LOG_ERR, "E: Data log: dlogstatus refused: more than %u sections and items\n",
                 static_cast<unsigned>(MAX_STATUS_ITEMS));
          return false;
        }
      }
      // Descends into sections only; what lies inside an info is neither visited nor counted. A
      // section holding two info elements counts as three items.
      if (IsElement(n, "section") && n->children) {
        n = n->children;
        continue;
      }
      while (n != lg && !n->next) n = n->parent;
      if (n != lg) n = n->next;
    }
  }
  return true;
}

// A dloginfo replaces the dictionary, loggers, version texts and features as
// one: everything is read first, so a refused document, or one that runs out
// of memory, leaves what the previous one gave.
void ReadInfo(xpathdoc& doc) {
  xmlNodePtr root = Root(doc);
  std::vector<textlang> dict;
  std::vector<logger> loggers;
  if (!ReadDictionary(root, dict) || !ReadLoggers(root, loggers)) return;

  widestr version, id, unid, n;
  doc.GetString("/dloginfo/software/datalog/version", version);
  doc.GetString("/dloginfo/software/datalog/id", id);
  doc.GetString("/dloginfo/software/datalog/unid", unid);
  uint32_t value = 0;
  doc.GetString("/dloginfo/software/datalog/vermajor", n);
  // The parse result is tested before value is read, so a missing or malformed number gives 0 and
  // not the number parsed before it. A major of "300" is stored as 255.
  const uint8_t major = static_cast<uint8_t>(ParseCapped(n.GetText(), 255, &value) ? value : 0);
  doc.GetString("/dloginfo/software/datalog/verminor", n);
  const uint8_t minor = static_cast<uint8_t>(ParseCapped(n.GetText(), 255, &value) ? value : 0);
  doc.GetString("/dloginfo/software/datalog/verbuild", n);
  const uint16_t build = static_cast<uint16_t>(ParseCapped(n.GetText(), 65535, &value) ? value : 0);

  std::set<widestr> features;
  std::unique_ptr<xpathitt> f(doc.Select("/dloginfo/software/datalog/feature"));
  UI_ASSERT(f, "datalog");
  for (; f->IsValid(); f->Next()) features.insert(StringValue(f->GetNode()));

  // From here on the new values are put in place. The table lets go of the old dictionary before
  // the swap, and the language is chosen after the new one is set because SelectLanguage searches
  // the table. The swapped-out contents are freed when the locals go out of scope.
  v.vDictTable.Clear();
  v.vDict.swap(dict);
  v.vDictTable.SetDictionary(&v.vDict);
  SelectLanguage();
  v.vLoggers.swap(loggers);
  v.vVersion = version;
  v.vId = id;
  v.vUnid = unid;
  v.uMajor = major;
  v.uMinor = minor;
  v.uBuild = build;
  v.vFeatures.swap(features);
}

// The first section or info among the siblings starting at n.
xmlNodePtr FindItem(xmlNodePtr n) {
  for (; n; n = n->next)
    if (IsElement(n, "section") || IsElement(n, "info")) return n;
  return nullptr;
}

// Leaves the walker on the first section or info below the selected element, or cleared when
// nothing matches. The root node marks where NextItem stops climbing.
void StartWalker(statuswalker& w, const widestr& expression) {
  ClearWalker(w);
  if (!v.pStatusDoc) return;
  std::unique_ptr<xpathitt> it(v.pStatusDoc->Select(expression));
  if (it && it->IsValid()) {
    w.m_pRoot = it->GetNode();
    w.m_pCurrent = FindItem(w.m_pRoot->children);
    w.m_uGeneration = v.uGeneration;
  }
  // Only a status already reported by HasNewStatus is acknowledged. If another arrived in between,
  // the value is 2 and stays, so the next query reports it.
  if (v.uNewStatus == 1) v.uNewStatus = 0;
}

bool IsLive(const statuswalker& w) { return w.m_uGeneration == v.uGeneration && w.m_pRoot; }

// The resolved text of the named child of the walker's current element.
widestr ItemChild(const statuswalker& w, const char* name, bool resolve) {
  // While ends are pending, m_pCurrent already points at the element after them, so its children
  // must not be read yet.
  if (!IsLive(w) || w.m_uPendingEnds || !w.m_pCurrent) return widestr();
  xmlNodePtr c = FirstChildNamed(w.m_pCurrent, name);
  if (!c) return widestr();
  return resolve ? ResolveNode(c) : StringValue(c);
}

// The logger's id as an XPath predicate value.
widestr IdPredicate(uint32_t index) {
  // The index must be in range; both callers test it. Quoting keeps an id that contains quote
  // characters as one value within the expression.
  return xpath::QuoteLiteral(v.vLoggers[index].vId.GetText());
}

// source for the data-log component of the system configuration
class source : public syscfgsystem::datalogsource {
 public:
  // The datalog:: prefix is needed where the method has the same name as the function; without it
  // the method would call itself.
  bool IsConnected() override { return datalog::IsConnected() != 0; }
  widestr GetName() override { return GetId(); }
  widestr GetUnid() override { return datalog::GetUnid(); }
  widestr GetVersion() override { return datalog::GetVersion(); }
  uint8_t GetMajor() override { return GetVerMajor(); }
  uint8_t GetMinor() override { return GetVerMinor(); }
  uint16_t GetBuild() override { return GetVerBuild(); }
  bool HasFeature(const widestr& name) override { return datalog::HasFeature(name); }
};
source vSource;

}  // namespace

// ------------------------------------------------------------ life cycle

void Init() {
  // Releases what an earlier run left, so Init can be called again.
  Shutdown();
  for (slot& s : v.aQueue) s = slot();
  v.uHead = v.uTail = 0;
  v.bBoot = 1;
  v.bOverflow = 0;
  v.uDropped = 0;
  v.bConnected = 0;
  v.bConfDelivered = 1;
  v.uSendState = SEND_START;
  v.bStatusPending = 0;
  v.uInFlight = INFLIGHT_NONE;
  v.uModeType = MODE_SPECIAL;
  v.vModeName = widestr(L"boot");
  v.bDiagnostic = v.bLockout = v.bCo2HasInput = v.bCo2HasInputCopy = v.bCo2Out = v.bHold = 0;
  // Makes the first sample build a dispstatus even if nothing differs from the values set here.
  v.bChanged = 1;
  v.uSampleTimer = osutil::GetTickMs();
  for (bitfield* b : {&v.vInput, &v.vInputCopy, &v.vInUse, &v.vSoldOut, &v.vAuto, &v.vOut}) b->Clear();
  v.uMajor = v.uMinor = 0;
  v.uBuild = 0;
  v.vVersion = v.vId = v.vUnid = widestr();
  v.vFeatures.clear();
  v.vLoggers.clear();
  v.vDictTable.Clear();
  v.vDict.clear();
  v.bConfQueued = 0;
  v.uNewStatus = 0;
  syscfgsystem::SetDatalogSource(&vSource);
}

// Can be called repeatedly, since the deleted pointers become null. The source is withdrawn first,
// before the data is torn down.
void Shutdown() {
  syscfgsystem::SetDatalogSource(nullptr);
  DeleteDoc(v.pCurrent);
  DeleteDoc(v.pKeptConf);
  for (slot& s : v.aQueue) DeleteDoc(s.pDoc);
  v.uHead = v.uTail = 0;
  DeleteDoc(v.pStatus);
  DeleteDoc(v.pStatusDoc);
  // Makes walkers that still point into the deleted status document stale.
  ++v.uGeneration;
  v.uInFlight = INFLIGHT_NONE;
}

// Sampling goes at the pace of SAMPLE_MS, while the send machine steps on each call.
void Poll() {
  if (osutil::GetElapsedMs(v.uSampleTimer) >= SAMPLE_MS) {
    v.uSampleTimer = osutil::GetTickMs();
    // Hold stops only the sampling. A mode or diagnostic change made meanwhile still sets bChanged
    // and is reported.
    if (!v.bHold) Sample();
    if (v.bChanged) {
      xpathdoc* doc = BuildStatus();
      if (doc) {
        // The new status is built before the old one is deleted, so a failed build keeps the last
        // good one.
        delete v.pStatus;
        v.pStatus = doc;
        ++v.uStatusSeq;
        v.bStatusPending = 1;
        v.bChanged = 0;
      }
    }
  }
  if (!v.bConfQueued && ctl::IsRunning()) {
    LogDispConf();
    v.bConfQueued = 1;
  }
  Step();
}

// ------------------------------------------------------------ documents

widestr FormatTimestamp(int64_t seconds, uint32_t nanoseconds) {
  char buf[30];
  snprintf(buf, sizeof buf, "%lld.%03u", static_cast<long long>(seconds), nanoseconds / 1000000u);
  return widestr(buf);
}

void AddTimestamp(xpathdoc& doc) {
  struct timeval tv;
  osutil::GetWallTime(&tv);
  Add(Container(Root(doc), "timestamp"), "event",
      FormatTimestamp(tv.tv_sec, static_cast<uint32_t>(tv.tv_usec) * 1000u));
}

void LogEvent(const widestr& subsystem, const widestr& type, const widestr& details) {
  std::unique_ptr<xpathdoc> doc(NewDocument("event"));
  if (!doc) return;
  xmlNodePtr root = Root(*doc);
  // If an element cannot be made, the event is dropped whole; an incomplete one is not queued.
  if (!Add(root, "subsystem", subsystem) || !Add(root, "type", type) || !Add(root, "details", details)) return;
  // Enqueue takes ownership, so the pointer is released and must not be used afterwards.
  Enqueue(doc.release(), DLOGKIND_EVENT);
}

void LogDispense(const widestr& type, int32_t size, int32_t pourTime, const int32_t modules[DISPENSE_POSITIONS],
                 const uint32_t times[DISPENSE_POSITIONS], const float volumes[DISPENSE_POSITIONS],
                 const uint8_t volumeFromTime[DISPENSE_POSITIONS], uint32_t flags) {
  std::unique_ptr<xpathdoc> doc(NewDocument("dispense"));
  if (!doc) return;
  xmlNodePtr root = Root(*doc);
  Add(root, "type", type);
  AddSigned(root, "size", size);
  AddSigned(root, "pourtime", pourTime);
  xmlNodePtr list = Container(root, "modules");
  if (!list) return;
  for (uint32_t i = 0; i < DISPENSE_POSITIONS; ++i) {
    // A negative module number marks an unused position.
    if (modules[i] < 0) continue;
    xmlNodePtr m = Container(list, "module");
    if (!m) return;
    AddNumber(m, "index", static_cast<uint32_t>(modules[i]));
    // The role follows from the position in the arrays, not from the valve's configured function:
    // 0 is water, 1 is brand and the rest are additives.
    Add(m, "role", i == 0 ? L"water" : i == 1 ? L"brand" : L"additive");
    xmlNodePtr t = AddNumber(m, "time", times[i]);
    // The from attributes mark derived figures: bit 0 of flags clear means the time was taken from
    // the pour time, and volumeFromTime means the volume was worked out from the time.
    if (t && !(flags & 1)) xmlSetProp(t, X("from"), X("pourtime"));
    char buf[64];
    snprintf(buf, sizeof buf, "%.*f", 3, static_cast<double>(volumes[i]));
    xmlNodePtr vol = xmlNewTextChild(m, nullptr, X("volume"), X(buf));
    if (vol && volumeFromTime[i]) xmlSetProp(vol, X("from"), X("time"));
    AddFluid(m, vCfgSetting.GetValveOrSpare(modules[i]));
  }
  Enqueue(doc.release(), DLOGKIND_DISPENSE);
}

// Besides building the document, this sets vInput and bCo2HasInput, from which Sample learns which
// targets have an input. It has to run again for a changed input mapping to show in the status.
void LogDispConf() {
  std::unique_ptr<xpathdoc> doc(NewDocument("dispconf"));
  if (!doc) return;
  xmlNodePtr root = Root(*doc);
  xmlNodePtr software = Container(root, "software");
  if (!software) return;
  static const struct {
    uint32_t uComp;
    const char* pName;
  } kComponents[] = {{syscfgsystem::COMP_UI, "ui"},
                     {syscfgsystem::COMP_PLATFORM, "platform"},
                     {syscfgsystem::COMP_SYSMODULE, "pnp"},
                     {syscfgsystem::COMP_SYSMAN, "sysman"},
                     {syscfgsystem::COMP_OSIMG, "os"}};
  xmlNodePtr platform = nullptr;
  for (const auto& c : kComponents) {
    if (!syscfgsystem::IsPresent(c.uComp)) continue;
    xmlNodePtr e = Container(software, c.pName);
    if (!e) return;
    Add(e, "unid", syscfgsystem::GetUnid(c.uComp));
    Add(e, "id", syscfgsystem::GetName(c.uComp));
    Add(e, "version", syscfgsystem::GetVersion(c.uComp));
    AddNumber(e, "vermajor", syscfgsystem::GetMajor(c.uComp));
    AddNumber(e, "verminor", syscfgsystem::GetMinor(c.uComp));
    AddNumber(e, "verbuild", syscfgsystem::GetBuild(c.uComp));
    // Remembered so that the model can be added to the same platform element; if the component is
    // absent, an element is made for it below.
    if (c.uComp == syscfgsystem::COMP_PLATFORM) platform = e;
  }
  for (uint32_t b = 0; b < CTL_NUM_BOARDS; ++b) {
    const ctlboard* info = ctl::GetBoardInfo(b);
    // The presence test comes first, so info is not read for an absent board.
    if (!ctl::IsBoardPresent(b) || (info->uId1 & 2)) continue;
    char name[8], version[32];
    // Board 0 is written as dc1. A version of 1, 2, 3 reads "1.02.003".
    snprintf(name, sizeof name, "dc%u", b + 1);
    snprintf(version, sizeof version, "%u.%02u.%03u", info->uMajor, info->uMinor, info->uBuild);
    xmlNodePtr e = Container(software, name);
    if (!e) return;
    Add(e, "version", widestr(version));
    AddNumber(e, "vermajor", info->uMajor);
    AddNumber(e, "verminor", info->uMinor);
    AddNumber(e, "verbuild", info->uBuild);
  }
  if (!platform) platform = Container(software, "platform");
  if (!platform) return;
  Add(platform, "model", vCfgModel.GetName());
  Add(Container(root, "lockout"), "software", L"true");

  const uint32_t count = vCfgModel.GetValveCount();
  xmlNodePtr modules = Container(root, "modules");
  if (!modules) return;
  for (uint32_t i = 0; i < count; ++i) {
    cfgvalve& valve = vCfgSetting.GetValve(i);
    const uint32_t function = valve.GetFunction();
    if (function == cfgvalve::NONE) continue;
    xmlNodePtr m = Container(modules, "module");
    if (!m) return;
    AddNumber(m, "index", i);
    Add(m, "name", vCfgModel.GetValve(i).m_vPhysical);
    Add(m, "role", RoleOf(function));
    const uint32_t tech = valve.GetTech();
    Add(m, "tech", tech < cfgvalve::TECH_COUNT ? vTechDisplay[tech] : L"");
    AddFluid(m, valve);
  }

  xmlNodePtr soldout = Container(root, "soldout");
  if (!soldout) return;
  v.vInput.Clear();
  v.bCo2HasInput = so::IsTargetMapped(-1) ? 1 : 0;
  if (v.bCo2HasInput && !Add(Container(soldout, "co2"), "hardware", L"true")) return;
  for (uint32_t i = 0; i < count; ++i) {
    // Skips the same valves as the modules list above, so both lists carry the same indexes.
    if (vCfgSetting.GetValve(i).GetFunction() == cfgvalve::NONE) continue;
    xmlNodePtr m = Container(soldout, "module");
    if (!m) return;
    AddNumber(m, "index", i);
    if (so::IsTargetMapped(static_cast<int32_t>(i))) {
      v.vInput.SetBit(i);
      Add(m, "hardware", L"true");
    }
    Add(m, "software", L"true");
  }
  Enqueue(doc.release(), DLOGKIND_DISPCONF);
}

// Takes ownership of the document in every case. When the queue is full, room is made by dropping
// an older document, so the new one is always stored.
void Enqueue(xpathdoc* doc, uint32_t kind) {
  if (!doc) return;
  if (v.bBoot) {
    // While bBoot is set, slot 0 can hold nothing but a dispconf, so a newer one replaces it in
    // place and just the latest configuration is sent after boot.
    if (v.uTail == 0 && v.uHead < 2 && kind == DLOGKIND_DISPCONF) {
      DeleteDoc(v.aQueue[0].pDoc);
      v.aQueue[0].pDoc = doc;
      v.aQueue[0].uKind = DLOGKIND_DISPCONF;
      v.uHead = 1;
      return;
    }
    v.bBoot = 0;
  }
  const uint32_t next = (v.uHead + 1) % QUEUE_SLOTS;
  if (next == v.uTail) {
    v.bOverflow = 1;
    const uint32_t second = (v.uTail + 1) % QUEUE_SLOTS;
    slot& oldest = v.aQueue[v.uTail];
    slot& behind = v.aQueue[second];
    // A dispconf at the tail is spared by dropping the document behind it. With conf, e1, e2 in a
    // full queue, adding e3 leaves conf, e2, e3. If both are dispconf, the older one goes.
    const bool bKeepConf = oldest.uKind == DLOGKIND_DISPCONF && behind.uKind != DLOGKIND_DISPCONF;
    // The queue stays bounded, but no document goes without a trace.
    static const char* const kKind[] = {"dispconf", "event", "dispense"};
    const uint32_t lost = bKeepConf ? behind.uKind : oldest.uKind;
    ++v.uDropped;
    syslog(LOG_WARNING, "W: Data log queue full: oldest %s document dropped (%u dropped since the link was last up)\n",
           lost < 3 ? kKind[lost] : "queued", v.uDropped);
    if (bKeepConf) {
      DeleteDoc(behind.pDoc);
      behind = oldest;
      // The document now belongs to the slot behind; without this reset, a later Enqueue reaching
      // this slot would delete it while it is still queued.
      oldest = slot();
    } else {
      DeleteDoc(oldest.pDoc);
    }
    v.uTail = second;
  }
  DeleteDoc(v.aQueue[v.uHead].pDoc);
  v.aQueue[v.uHead].pDoc = doc;
  v.aQueue[v.uHead].uKind = kind;
  v.uHead = next;
}

// QUEUE_SLOTS is added before subtracting so the unsigned sum does not go below zero after a wrap.
// With 4 slots, head 1 and tail 3 give (1 + 4 - 3) % 4 = 2.
uint32_t GetQueueCount() { return (v.uHead + QUEUE_SLOTS - v.uTail) % QUEUE_SLOTS; }

// Number 0 is the oldest. The queue still owns the document, so the pointer holds only until that
// document is taken, replaced or dropped.
const xpathdoc* GetQueued(uint32_t n, uint32_t* kind) {
  if (n >= GetQueueCount()) return nullptr;
  const slot& s = v.aQueue[(v.uTail + n) % QUEUE_SLOTS];
  if (kind) *kind = s.uKind;
  return s.pDoc;
}

bool IsBootFlagSet() { return v.bBoot != 0; }
bool IsOverflowFlagSet() { return v.bOverflow != 0; }
const xpathdoc* GetLatestStatus() { return v.pStatus; }

// ------------------------------------------------------------ texts

widestr ResolveText(xpathcontext& element) { return ResolveNode(element.GetNode()); }

widestr ResolveChild(xpathcontext& element, const xpathtext& path) {
  std::unique_ptr<xpathitt> it(element.Select(path));
  // A path that selects an attribute or a text node gives empty text, since ResolveNode looks for
  // child elements.
  if (!it || !it->IsValid() || it->GetNode()->type != XML_ELEMENT_NODE) return widestr();
  return ResolveNode(it->GetNode());
}

// ------------------------------------------------------------ status inputs

void SetMode(uint32_t type, const widestr& name) {
  // Compared before the new values are stored. The change goes out with the dispstatus that Poll
  // builds at its next sample time.
  if (type != v.uModeType || !name.IsEqual(v.vModeName)) v.bChanged = 1;
  v.uModeType = type;
  v.vModeName = name;
}

void SetDiagnostic(uint8_t on) { Update(v.bDiagnostic, on ? 1 : 0); }

void SetHold(uint8_t on) { v.bHold = on ? 1 : 0; }

// ------------------------------------------------------------ link

uint8_t IsConnected() { return v.bConnected; }

void OnLinkUp() {
  v.bConnected = 1;
  v.uDropped = 0;
}

// The current document is kept and the dispconf is marked undelivered. After the link returns, the
// configuration therefore goes first, followed by the interrupted event or dispense.
void OnLinkDown() {
  v.bConnected = 0;
  v.bConfDelivered = 0;
  // Whatever the link was writing did not get out whole; it goes again.
  v.uInFlight = INFLIGHT_NONE;
}

void OnDocument(xpathdoc* doc) {
  // Owns the document from the start, so each return deletes it; only an accepted dlogstatus is
  // released into the state.
  std::unique_ptr<xpathdoc> owned(doc);
  if (!doc) return;
  xmlNodePtr root = xmlDocGetRootElement(doc->GetDoc());
  // Reading runs inside the link's poll: running out of memory drops the
  // document, never the process.
  try {
    if (IsElement(root, "dloginfo")) {
      ReadInfo(*doc);
    } else if (IsElement(root, "dlogstatus")) {
      // Tested before the old status is deleted, so a refused document leaves the previous one and
      // its walkers in use.
      if (!IsStatusBounded(root)) return;
      delete v.pStatusDoc;
      v.pStatusDoc = owned.release();
      ++v.uGeneration;
      v.uNewStatus = 2;
    }
  } catch (const std::bad_alloc&) {
    syslog(LOG_ERR, "E: Data log: %s dropped: out of memory\n", reinterpret_cast<const char*>(root->name));
  }
}

// ------------------------------------------------------------ service queries

widestr GetVersion() { return v.vVersion; }
widestr GetId() { return v.vId; }
widestr GetUnid() { return v.vUnid; }
uint8_t GetVerMajor() { return v.uMajor; }
uint8_t GetVerMinor() { return v.uMinor; }
uint16_t GetVerBuild() { return v.uBuild; }
bool HasFeature(const widestr& name) { return v.vFeatures.count(name) != 0; }

// Entry 0 is the default dictionary and also stands for "not found", so the search goes down the
// locale's language list until a name gives another index. It has to be called again when the
// locale changes.
void SelectLanguage() {
  uint32_t selected = 0;
  if (vCfgLocale.GetCount() > 0) {
    uint32_t n = 0;
    const widestr* names = vCfgLocale.GetLanguageNames(vCfgLocale.GetCurrent(), &n);
    for (uint32_t i = 0; i < n && selected == 0; ++i) selected = v.vDictTable.FindLang(names[i].GetText());
  }
  v.vDictTable.SelectLang(selected);
}

const texttable& GetDictionary() { return v.vDictTable; }

uint32_t GetLoggerCount() { return static_cast<uint32_t>(v.vLoggers.size()); }

widestr GetLoggerName(uint32_t index) {
  if (index >= v.vLoggers.size() || !v.vLoggers[index].pName) return widestr();
  // Resolved at each call rather than stored, so the name follows the current locale.
  return ResolveNode(xmlDocGetRootElement(v.vLoggers[index].pName->GetDoc()));
}

widestr GetLoggerId(uint32_t index) { return index < v.vLoggers.size() ? v.vLoggers[index].vId : widestr(); }

bool IsLoggerActive(uint32_t index) {
  if (!v.pStatusDoc || index >= v.vLoggers.size()) return false;
  // The id is a child element in the dloginfo but an attribute in the dlogstatus; this expression
  // joins the two.
  widestr expr = widestr::Concat(widestr(L"/dlogstatus/logger[@active and @id="), IdPredicate(index).GetText());
  std::unique_ptr<xpathitt> it(v.pStatusDoc->Select(widestr::Concat(expr, L"]")));
  return it && it->IsValid();
}

// Keeps answering 1 until a walker is started, so a caller that asks without then reading the
// status is told again.
uint32_t HasNewStatus() {
  if (v.uNewStatus == 0) return 0;
  v.uNewStatus = 1;
  return 1;
}

void GetDefaultSection(statuswalker& walker) {
  // The first active logger that has no id attribute.
  StartWalker(walker, widestr(L"/dlogstatus/logger[@active and not(@id)][1]"));
}

void GetLoggerSection(statuswalker& walker, uint32_t index) {
  if (index >= v.vLoggers.size()) {
    ClearWalker(walker);
    // An index out of range acknowledges the status as well; otherwise HasNewStatus would go on
    // reporting it.
    if (v.uNewStatus == 1) v.uNewStatus = 0;
    return;
  }
  widestr expr = widestr::Concat(widestr(L"/dlogstatus/logger[@id="), IdPredicate(index).GetText());
  StartWalker(walker, widestr::Concat(expr, L"][1]"));
}

void ClearWalker(statuswalker& walker) { walker = statuswalker(); }

// Walks depth first and reports an end for each section left. For section A holding info x,
// followed by info y, the items are A, x, end, y. The ends are only counted: the step after x
// already moves m_pCurrent to y with one end pending, and the next step uses that end up.
void NextItem(statuswalker& w) {
  // Must come before any node is touched, since a stale walker points into a deleted document.
  if (!IsLive(w)) {
    ClearWalker(w);
    return;
  }
  if (w.m_uPendingEnds) {
    --w.m_uPendingEnds;
    return;
  }
  xmlNodePtr cur = w.m_pCurrent;
  if (!cur) return;
  xmlNodePtr parent, start;
  if (IsElement(cur, "section") && cur->children) {
    parent = cur;
    start = cur->children;
  } else {
    // A section without child nodes is not entered, so its end is counted here; otherwise starts
    // and ends would not balance.
    if (IsElement(cur, "section")) ++w.m_uPendingEnds;
    parent = cur->parent;
    start = cur->next;
  }
  for (;;) {
    w.m_pCurrent = FindItem(start);
    if (w.m_pCurrent) return;
    // Stops at the walker's root, so siblings of the selected logger are not visited. The current
    // element is then null, and the walk is over once the pending ends are used up.
    if (!parent || parent == w.m_pRoot) return;
    ++w.m_uPendingEnds;
    start = parent->next;
    parent = parent->parent;
  }
}

// Pending ends keep the walker valid after the last element, so the reader still sees the closing
// sections.
bool IsItemValid(const statuswalker& w) { return IsLive(w) && (w.m_uPendingEnds || w.m_pCurrent); }

// Pending ends are tested first because they come before the element m_pCurrent already points at.
// A stale or finished walker also gives ITEM_END, so loops have to test IsItemValid.
uint32_t GetItemKind(const statuswalker& w) {
  if (!IsLive(w) || w.m_uPendingEnds || !w.m_pCurrent) return ITEM_END;
  return IsElement(w.m_pCurrent, "section") ? ITEM_SECTION : ITEM_INFO;
}

widestr GetItemHeading(const statuswalker& w) {
  if (GetItemKind(w) == ITEM_SECTION) return ItemChild(w, "heading", true);
  // For an end, ItemChild returns empty text.
  return ItemChild(w, "name", true);
}

widestr GetItemValue(const statuswalker& w) {
  // The display value is resolved to the current language, while GetItemRawValue returns the value
  // element's text as it was received.
  return GetItemKind(w) == ITEM_INFO ? ItemChild(w, "pvalue", true) : widestr();
}

widestr GetItemId(const statuswalker& w) {
  return GetItemKind(w) == ITEM_INFO ? ItemChild(w, "id", false) : widestr();
}

widestr GetItemRawValue(const statuswalker& w) {
  return GetItemKind(w) == ITEM_INFO ? ItemChild(w, "value", false) : widestr();
}

}  // namespace datalog
