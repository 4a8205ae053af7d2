/*
 * Builds a numeric keypad from the KEYS table and turns clicks into keys sent through the
 * screenman. A row number of KEYS also indexes m_apKeys and m_auShownIds and is the command id of
 * the button, so it comes back in OnMessage. OnScreenmanChanged creates the buttons, LayoutKeys
 * places them and decides which are visible, and RefreshKeys then sets states and labels, in that
 * order. The last inputs are cached to skip needless refreshes, and the cache must be dropped
 * whenever buttons or visibility change.
 */
#include "cmnctl/numpad.h"

#include <algorithm>

#include "cmnctl/orient.h"
#include "gfx/bmpfont.h"
#include "msgcodes.h"

namespace cmnctl {
namespace {

// The low 31 bits are all set, so a command key is enabled by a request with at least one of them,
// but not by an empty request.
constexpr keypadkind kCommand = 0x7FFFFFFF;
constexpr keypadkind kSeparators = KEYPAD_DECIMAL | KEYPAD_POINT | KEYPAD_COMMA | KEYPAD_COLON;
constexpr int32_t kKey = 107;    // key side
// Four rows of 107 make 428; the extra pixel takes up the shift that LayoutKeys applies at the
// bottom edge.
constexpr int32_t kDepth = 429;  // depth of the key layout without the gaps

// The classes that enable keys for a request: a request for any separator
// or the colon enables the separator key.
keypadkind Enabling(keypadkind q) { return (q & kSeparators) ? q | KEYPAD_DECIMAL : q; }

bool SameKey(const screenman::keyentry& a, const screenman::keyentry& b) {
  return a.uText == b.uText && a.pTarget == b.pTarget && a.uCode == b.uCode && a.uEnabled == b.uEnabled;
}

}  // namespace

// Column 0 is the separate column, where the row gives only the order; columns 1 to 4 form the
// grid. The 0 key is wide and covers columns 1 and 2 of row 3, while Clear and Enter are tall and
// cover rows 0 to 1 and 2 to 3 of column 4. For a KEY_PLACE row the code is the index of the
// command key it shows.
const numpad::keydef numpad::KEYS[KEY_COUNT] = {
    {KEY_COMMAND, KEYCMD_CLEAR, kCommand, nullptr, LABEL_CLEAR, 4, 0, 0, 1, 0, 1},
    {KEY_CHAR, '-', KEYPAD_MINUS, L"-", 0, 0, 3, 0, 0, 1, 0},
    {KEY_CHAR, '0', KEYPAD_DIGITS, L"0", 0, 1, 3, 1, 0, 1, 0},
    {KEY_CHAR, '1', KEYPAD_DIGITS, L"1", 0, 1, 2, 0, 0, 1, 0},
    {KEY_CHAR, '2', KEYPAD_DIGITS, L"2", 0, 2, 2, 0, 0, 1, 0},
    {KEY_CHAR, '3', KEYPAD_DIGITS, L"3", 0, 3, 2, 0, 0, 1, 0},
    {KEY_CHAR, '4', KEYPAD_DIGITS, L"4", 0, 1, 1, 0, 0, 1, 0},
    {KEY_CHAR, '5', KEYPAD_DIGITS, L"5", 0, 2, 1, 0, 0, 1, 0},
    {KEY_CHAR, '6', KEYPAD_DIGITS, L"6", 0, 3, 1, 0, 0, 1, 0},
    {KEY_CHAR, '7', KEYPAD_DIGITS, L"7", 0, 1, 0, 0, 0, 1, 0},
    {KEY_CHAR, '8', KEYPAD_DIGITS, L"8", 0, 2, 0, 0, 0, 1, 0},
    {KEY_CHAR, '9', KEYPAD_DIGITS, L"9", 0, 3, 0, 0, 0, 1, 0},
    {KEY_CHAR, '.', KEYPAD_DECIMAL, L".", 0, 3, 3, 0, 0, 1, 0},
    {KEY_COMMAND, KEYCMD_BACKSPACE, kCommand, nullptr, LABEL_BACKSPACE, 0, 0, 0, 0, 0, 0},
    {KEY_COMMAND, KEYCMD_ENTER, kCommand, nullptr, LABEL_ENTER, 4, 2, 0, 1, 0, 1},
    {KEY_PLACE, 0, 0, nullptr, 0, 0, 1, 0, 0, 0, 0},
    {KEY_PLACE, 1, 0, nullptr, 0, 0, 2, 0, 0, 0, 0},
};

namespace {

// The character keys of the table counted by class, for scoring.
struct classcount {
  keypadkind uClass;
  uint32_t uKeys;
};
struct classcounts {
  // One slot per key is enough, since a key adds at most one class.
  classcount a[numpad::KEY_COUNT];
  size_t n;
  const classcount* begin() const { return a; }
  const classcount* end() const { return a + n; }
};
// Groups the keys in order of first appearance: one minus, ten digits, one separator.
classcounts CountCharClasses() {
  classcounts out{};
  for (const numpad::keydef& k : numpad::KEYS) {
    if (k.uKind != numpad::KEY_CHAR) continue;
    size_t i = 0;
    while (i < out.n && out.a[i].uClass != k.uClass) ++i;
    if (i == out.n) out.a[out.n++] = {k.uClass, 0};
    ++out.a[i].uKeys;
  }
  return out;
}
// Must stay below KEYS, which it reads during initialisation.
const classcounts kCharClasses = CountCharClasses();

}  // namespace

// The labels are stored as clear, backspace, enter, unlike the parameter order, because the LABEL_
// constants of KEYS index this array.
numpad::numpad(textid backspace, textid enter, textid clear)
    : keypad(controlstack::FLAT, KIND, PLACES),
      m_apKeys{},
      m_auShownIds{},
      m_last{},
      m_uLastValid(0),
      m_auLabels{clear, backspace, enter},
      m_uBuilt(0),
      m_uDecimal('.'),
      m_uSeparator('.') {}

numpad::~numpad() { DeleteKeys(); }

void numpad::DeleteKeys() {
  // New buttons carry no labels or states yet, so the next refresh must not be skipped.
  m_uLastValid = 0;
  for (menubtn*& key : m_apKeys) {
    delete key;
    key = nullptr;
  }
}

void numpad::OnScreenmanChanged(screenman*, screenman* newMan) {
  // The buttons take their metrics and orientation from the screenman they were built with, so
  // they cannot move to another one.
  DeleteKeys();
  if (!newMan) {
    m_uBuilt = 0;
    return;
  }
  for (uint32_t i = 0; i < KEY_COUNT; ++i) {
    // The exclusive or turns a key a quarter relative to the screen; on a rotated screen it clears
    // the flag instead.
    const uint32_t flags = newMan->GetOrientation() ^ (KEYS[i].uTurned ? ORIENT_ROTATE : 0);
    m_apKeys[i] = new menubtn(newMan, flags, this, i);
    // Marks the row as showing no text id, which makes the first ShowLabelId set the label.
    m_auShownIds[i] = LITERAL;
    m_apKeys[i]->SetFont(KEYS[i].uLarge ? vFont95 : vFont61);
  }
  m_uBuilt = 1;
}

void numpad::ScoreRequest(keypadkind* kind, uint32_t* count, uint32_t* hits, uint32_t* misses) {
  *count = std::min(*count, PLACES);
  const keypadkind q = *kind;
  // The pad has a single separator key, so at most one of these three classes is offered: a
  // request for point and comma gets the point. A request with no separator and no colon is
  // offered the decimal one.
  keypadkind offered = q & ~(KEYPAD_DECIMAL | KEYPAD_POINT | KEYPAD_COMMA);
  if (q & KEYPAD_DECIMAL)
    offered |= KEYPAD_DECIMAL;
  else if (q & KEYPAD_POINT)
    offered |= KEYPAD_POINT;
  else if (q & KEYPAD_COMMA)
    offered |= KEYPAD_COMMA;
  else if (!(q & KEYPAD_COLON))
    offered |= KEYPAD_DECIMAL;
  const keypadkind enabling = Enabling(q);
  *hits = 0;
  *misses = 0;
  for (const classcount& c : kCharClasses) {
    // Digits and separator are on show for every request and count as misses when not asked for;
    // the minus is hidden then and does not count. A request for digits alone scores 10 hits and 1
    // miss, and one for digits, decimal and minus 12 hits and none.
    if (!(c.uClass & (q | KEYPAD_DIGITS | KEYPAD_DECIMAL))) continue;
    (c.uClass & enabling ? *hits : *misses) += c.uKeys;
  }
  *kind = offered;
}

int32_t numpad::MeasureFor(uint32_t edge, int32_t length, uint8_t prospective, keypadkind kind, uint32_t count) {
  screenman* man = GetScreenman();
  if (!m_uBuilt || !man || edge == EDGE_LEFT || edge == EDGE_RIGHT) return 0;
  // A prospective call only asks for the depth and must leave the keys as they are.
  if (!prospective) {
    // Layout goes first, because RefreshKeys gives states only to visible keys.
    LayoutKeys(edge, length, kind, count);
    RefreshKeys();
  }
  // Three gaps lie between the four rows: a gap of 4 gives 441.
  return 3 * man->GetMetrics().iGap + kDepth;
}

void numpad::LayoutKeys(uint32_t edge, int32_t length, keypadkind kind, uint32_t count) {
  const uint32_t flags = GetScreenman()->GetOrientation();
  const int32_t g = GetScreenman()->GetMetrics().iGap;
  const int32_t step = kKey + g;
  const int32_t down = edge == EDGE_BOTTOM ? 1 : 0;
  // A key that becomes visible has not had its state updated while hidden, so the next refresh
  // must run in full.
  m_uLastValid = 0;  // visibility may change
  rect area;
  orient::SizeRect(&area, flags, length, kDepth);
  orient::point main, column0;
  orient::AnchorPoint(&main, flags, area, 2);
  // 479 is four keys of 107 plus a margin of 51, and 3 * g adds the gaps between them. The
  // separate column keeps the same margin of 51 on the other side.
  orient::OffsetPoint(&main, flags, -(3 * g + 479), down);
  orient::AnchorPoint(&column0, flags, area, 0);
  orient::OffsetPoint(&column0, flags, 51, down);

  // The separate column: Backspace always, a place for each of the first two
  // command keys, minus when asked for; spread over the column's height.
  auto shown = [&](const keydef& k) {
    if (k.uKind == KEY_COMMAND) return true;
    if (k.uKind == KEY_PLACE) return k.uCode < std::min(count, PLACES);
    return (kind & KEYPAD_MINUS) != 0;
  };
  uint32_t order[KEY_COUNT];
  uint32_t n = 0;
  for (uint32_t i = 0; i < KEY_COUNT; ++i)
    if (KEYS[i].uColumn == 0) order[n++] = i;
  // Table order differs from screen order here; sorting by row gives Backspace, the two places,
  // then minus.
  std::sort(order, order + n, [](uint32_t a, uint32_t b) { return KEYS[a].uRow < KEYS[b].uRow; });
  uint32_t visible = 0;
  for (uint32_t j = 0; j < n; ++j) visible += shown(KEYS[order[j]]) ? 1 : 0;
  uint32_t k = 0;
  for (uint32_t j = 0; j < n; ++j) {
    menubtn* key = m_apKeys[order[j]];
    if (!shown(KEYS[order[j]])) {
      key->control::SetVisible(0);
      continue;
    }
    // The first key sits level with grid row 0 and the last with row 3. With a gap of 4 the step
    // is 111, so three keys land at 0, 166 and 333. A single key stays at the top, which also
    // avoids dividing by zero.
    const int32_t dy = visible > 1 ? static_cast<int32_t>(k * 3 * step / (visible - 1)) : 0;
    orient::point at = column0;
    orient::OffsetPoint(&at, flags, 0, dy);
    orient::SetRectAtPoint(flags, key, at, 2 * kKey + g, kKey, 0);
    key->control::SetVisible(1);
    ++k;
  }

  for (uint32_t i = 0; i < KEY_COUNT; ++i) {
    const keydef& d = KEYS[i];
    if (d.uColumn == 0) continue;
    orient::point at = main;
    // Grid columns count from 1: with a step of 111, key 5 in column 2, row 1 is offset by 111
    // both ways.
    orient::OffsetPoint(&at, flags, (d.uColumn - 1) * step, d.uRow * step);
    orient::SetRectAtPoint(flags, m_apKeys[i], at, d.uWide ? 2 * kKey + g : kKey, d.uTall ? 2 * kKey + g : kKey, 0);
    m_apKeys[i]->control::SetVisible(1);
  }
}

numpad::refreshinputs numpad::Inputs(const screenman& man) const {
  // Zeroed, so that places without a key compare equal from one refresh to the next.
  refreshinputs in{};
  in.uShown = man.GetShownRequest();
  in.uLang = vTextTable.GetCurrentLang();
  for (uint32_t i = 0; i < PLACES; ++i)
    if (const screenman::keyentry* e = man.GetKey(i)) {
      in.aPlaces[i] = *e;
      // Ends as the highest filled place plus one; an empty place below it keeps its zeroed entry.
      in.uPlaces = static_cast<uint8_t>(i + 1);
    }
  return in;
}

void numpad::RefreshKeys() {
  screenman* man = GetScreenman();
  if (!m_uBuilt || !man) return;
  // States and labels follow from these alone; a refresh for the same
  // inputs changes nothing.
  const refreshinputs in = Inputs(*man);
  if (m_uLastValid && in.uShown == m_last.uShown && in.uPlaces == m_last.uPlaces && in.uLang == m_last.uLang &&
      SameKey(in.aPlaces[0], m_last.aPlaces[0]) && SameKey(in.aPlaces[1], m_last.aPlaces[1]))
    return;
  // Phrases are composed again in a new language.
  if (!m_uLastValid || in.uLang != m_last.uLang)
    for (textid& id : m_auShownIds) id = LITERAL;
  m_last = in;
  m_uLastValid = 1;
  const keypadkind q = in.uShown;
  // The order of precedence matches ScoreRequest, so the character shown is the one offered there.
  // OnMessage sends this same m_uSeparator.
  if (q & KEYPAD_DECIMAL)
    m_uSeparator = m_uDecimal;
  else if (q & KEYPAD_POINT)
    m_uSeparator = '.';
  else if (q & KEYPAD_COMMA)
    m_uSeparator = ',';
  else if (q & KEYPAD_COLON)
    m_uSeparator = ':';
  else
    m_uSeparator = m_uDecimal;
  const keypadkind enabling = Enabling(q);

  for (uint32_t i = 0; i < KEY_COUNT; ++i) {
    const keydef& d = KEYS[i];
    menubtn* key = m_apKeys[i];
    // SetState also sets the visibility, so calling it on a key hidden by LayoutKeys could bring
    // that key back.
    if (key->IsVisible()) {
      uint32_t state = menubtn::STATE_NORMAL;
      if (d.uKind == KEY_PLACE) {
        const screenman::keyentry* e = man->GetKey(d.uCode);
        // A place with no command key behind it is disabled just like one whose key is switched
        // off.
        if (!e || !e->uEnabled) state = menubtn::STATE_DISABLED;
      } else if (d.uClass && !(d.uClass & enabling)) {
        state = menubtn::STATE_DISABLED;
      }
      key->SetState(state);
    }
    if (d.uKind == KEY_PLACE) {
      const screenman::keyentry* e = man->GetKey(d.uCode);
      if (e)
        ShowLabelId(i, e->uText);
      else
        ShowLabel(i, L"");
    } else if (d.uKind == KEY_COMMAND) {
      ShowLabelId(i, m_auLabels[d.uLabel]);
    } else if (d.uClass == KEYPAD_DECIMAL) {
      const wchar_t sep[2] = {static_cast<wchar_t>(m_uSeparator), 0};
      ShowLabel(i, sep);
    } else {
      ShowLabel(i, d.pLabel);
    }
  }
}

// Setting a label composes it again; a refresh only changes what differs.
void numpad::ShowLabelId(uint32_t row, textid id) {
  if (m_auShownIds[row] == id) return;
  m_auShownIds[row] = id;
  m_apKeys[row]->SetTextId(id);
}

void numpad::ShowLabel(uint32_t row, const wchar_t* text) {
  // Equal text alone is not enough: a row still marked with a text id has to become a literal even
  // when the characters match.
  if (m_auShownIds[row] == LITERAL && m_apKeys[row]->GetText().IsEqualText(text)) return;
  m_auShownIds[row] = LITERAL;
  m_apKeys[row]->SetText(widestr(text));
}

uint32_t numpad::OnMessage(control*, int32_t code, uint32_t a, int32_t) {
  if (code != MSG_CLICK) return 0;
  screenman* man = GetScreenman();
  // A click with an unknown id, or without a screenman, is consumed without effect.
  if (a >= KEY_COUNT || !man) return 1;
  const keydef& d = KEYS[a];
  switch (d.uKind) {
    case KEY_CHAR:
      // The table holds '.' for the separator key, but the character on its label is what must be
      // sent.
      man->SendCharKey(d.uClass == KEYPAD_DECIMAL ? m_uSeparator : d.uCode);
      break;
    case KEY_COMMAND:
      man->SendCommandKey(d.uCode);
      break;
    default:
      man->PressKey(d.uCode);
      break;
  }
  return 1;
}

}  // namespace cmnctl

// Text id 31 labels Backspace, 29 Enter and 30 Clear. The object starts without buttons; they come
// with its first screenman.
cmnctl::numpad vNumpad(31, 29, 30);
