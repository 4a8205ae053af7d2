// The data-log client: builds the documents the data-logging service records
// (event, dispense, dispconf, dispstatus), queues them, decides what the link
// sends next, and keeps what the service sends back (its dictionary, loggers,
// version and the loggers' status tree) for the data-log page and the system
// configuration.
//
// Outgoing queue: a ring of QUEUE_SLOTS slots holding at most QUEUE_SLOTS - 1
// documents. A full queue never refuses: it drops the oldest document, except
// that a dispconf at the front survives by pushing out the one behind it. At
// boot a new dispconf replaces one that is still alone in the queue.
//
// Sending: after every (re)connection the kept dispconf goes first, then the
// queued documents in order, then the latest dispstatus. A document counts as
// sent only once the link has written its last byte; one the link was still
// writing when the connection dropped is sent again after reconnecting.
//
// Main thread only; nothing here blocks. Every document handed in is owned by
// the module from then on.
#pragma once

#include <libxml/tree.h>

#include <cstdint>

#include "base/widestr.h"

class xpathcontext;
class xpathdoc;
class xpathtext;
class texttable;

namespace datalog {

enum : uint32_t { DLOGKIND_DISPCONF = 0, DLOGKIND_EVENT = 1, DLOGKIND_DISPENSE = 2 };
constexpr uint32_t QUEUE_SLOTS = 10;
constexpr uint32_t DISPENSE_POSITIONS = 7;
// Sampling period of the status poll, and the longest boot wait for the first dispconf.
constexpr uint32_t SAMPLE_MS = 250;
constexpr uint32_t BOOT_WAIT_MS = 5000;

// Mode types of SetMode.
enum : uint32_t { MODE_NORMAL = 0, MODE_IDLE = 1, MODE_LOCKED = 2, MODE_SPECIAL = 3 };

// Kinds of a status item (GetItemKind).
enum : uint32_t { ITEM_INFO = 0, ITEM_SECTION = 1, ITEM_END = 2 };

// Start-up and shut-down pair. Init empties the queue and sets the boot
// flag; Shutdown deletes every document the module still holds.
void Init();
void Shutdown();
// Per tick, after the link's poll: samples the status every 250 ms, queues
// the dispconf once the controller logic runs, and steps the send machine.
void Poll();

// Documents. Each builds a new document and queues it; a document that cannot
// be made or completed is dropped silently.
void LogEvent(const widestr& subsystem, const widestr& type, const widestr& details);
// modules: valve index per position (-1 empty); flags bit 0: times not taken
// from the pour time.
void LogDispense(const widestr& type, int32_t size, int32_t pourTime, const int32_t modules[DISPENSE_POSITIONS],
                 const uint32_t times[DISPENSE_POSITIONS], const float volumes[DISPENSE_POSITIONS],
                 const uint8_t volumeFromTime[DISPENSE_POSITIONS], uint32_t flags);
void LogDispConf();
// The queue's only entry point; takes ownership (null is ignored).
void Enqueue(xpathdoc* doc, uint32_t kind);
// Appends timestamp/event with the wall-clock time, "%lld.%03u".
void AddTimestamp(xpathdoc& doc);
// The time-stamp text of seconds and nanoseconds since 1970.
widestr FormatTimestamp(int64_t seconds, uint32_t nanoseconds);

// Texts the service sends: a plain element, a text with translations (trans
// children, chosen by the current locale's languages) or a phrase of the
// service's dictionary with up to four arguments. A phrase's text longer than
// MAX_RESOLVED_TEXT characters is cut there.
constexpr uint32_t MAX_RESOLVED_TEXT = 4096;
widestr ResolveText(xpathcontext& element);
widestr ResolveChild(xpathcontext& element, const xpathtext& path);

// Status inputs.
void SetMode(uint32_t type, const widestr& name);
void SetDiagnostic(uint8_t on);
// While set, the sensor sampling is skipped (mode changes still go out).
void SetHold(uint8_t on);

// Bounds on what the service may send. A dloginfo with more dictionary
// languages or phrases, or more loggers, and a dlogstatus with more loggers
// or more sections and items, is refused whole with an "E: " line: what the
// previous document gave stays. The dictionary takes (languages + 1) x phrases
// slots, so both are counted before it is built.
constexpr uint32_t MAX_DICT_LANGUAGES = 64;
constexpr uint32_t MAX_DICT_PHRASES = 4096;
constexpr uint32_t MAX_LOGGERS = 256;
constexpr uint32_t MAX_STATUS_ITEMS = 4096;

// Link.
uint8_t IsConnected();
void OnLinkUp();
void OnLinkDown();
// A received document whose root is neither ack nor nak; takes ownership.
// Running out of memory while reading it drops it with an "E: " line.
void OnDocument(xpathdoc* doc);

// What the service told about itself (empty and 0 until a dloginfo arrived).
widestr GetVersion();
widestr GetId();
widestr GetUnid();
uint8_t GetVerMajor();
uint8_t GetVerMinor();
uint16_t GetVerBuild();
bool HasFeature(const widestr& name);

// Selects the dictionary language that matches the current locale.
void SelectLanguage();
// The service's dictionary (valid for the whole run).
const texttable& GetDictionary();

// Loggers and their status, for the data-log page.
uint32_t GetLoggerCount();
widestr GetLoggerName(uint32_t index);
widestr GetLoggerId(uint32_t index);
bool IsLoggerActive(uint32_t index);
// 1 once after each new status document; the section getters acknowledge it.
uint32_t HasNewStatus();

// Iterator over one logger of the status document: every section, then its
// contents, then one end step. A walker made before a newer status document
// arrived reads as invalid: it never touches a freed document.
struct statuswalker {
  xmlNodePtr m_pRoot = nullptr;
  xmlNodePtr m_pCurrent = nullptr;
  uint32_t m_uPendingEnds = 0;
  uint32_t m_uGeneration = 0;
};
void GetDefaultSection(statuswalker& walker);
void GetLoggerSection(statuswalker& walker, uint32_t index);
void ClearWalker(statuswalker& walker);
void NextItem(statuswalker& walker);
bool IsItemValid(const statuswalker& walker);
uint32_t GetItemKind(const statuswalker& walker);
widestr GetItemHeading(const statuswalker& walker);
widestr GetItemValue(const statuswalker& walker);
widestr GetItemId(const statuswalker& walker);
widestr GetItemRawValue(const statuswalker& walker);

// Inspection of the outgoing queue (the data-log page and the tests): count,
// the n-th oldest document and its kind (null past the end), the flags.
uint32_t GetQueueCount();
const xpathdoc* GetQueued(uint32_t n, uint32_t* kind);
bool IsBootFlagSet();
bool IsOverflowFlagSet();
// The latest dispstatus (null before the first sample).
const xpathdoc* GetLatestStatus();

}  // namespace datalog
