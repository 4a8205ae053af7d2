/*
 * Shows the logging service's version and its status as two labels stacked by the tree layout.
 * Showing the page turns the diagnostic view on and composes the text; later frames recompose it
 * when a new status has arrived or a language change has set m_uRebuild. Composition walks the
 * default section, then each active logger, into one bounded string. Going back turns the view
 * off.
 */
#include "pages/datalogpg.h"

#include <string>

#include "cmnctl/screenman.h"
#include "datalog.h"
#include "msgcodes.h"

namespace {

// Past every phrase of the table: rows without a heading.
constexpr textid kNoHeading = 0xFFFFFFFFu;

constexpr textid kTitle = 262;    // "Data Logging"
constexpr textid kVersion = 263;  // "Data logging module {1}"

// A depth of 2 gives eight spaces; zero or a negative depth adds none, so the cast never sees a
// negative number.
void Indent(std::wstring& out, int32_t depth) {
  if (depth > 0) out.append(static_cast<size_t>(depth) * 4, L' ');
}

bool IsFull(const std::wstring& out) { return out.size() > datalogpg::MAX_STATUS_TEXT; }

// One logger's sections and items from the walker on, starting at depth;
// stops once the text is past its bound.
void Walk(std::wstring& out, datalog::statuswalker& w, int32_t depth) {
  // The bound is tested between items, so the text can overrun it by one item; ComposeStatus trims
  // that.
  for (; datalog::IsItemValid(w) && !IsFull(out); datalog::NextItem(w)) {
    switch (datalog::GetItemKind(w)) {
      case datalog::ITEM_SECTION: {
        const widestr heading = datalog::GetItemHeading(w);
        if (!heading.IsEmpty()) {
          Indent(out, depth);
          out.append(heading.GetText());
          out.append(L"\n");
        }
        // Deepens even when the heading is empty, because the section's ITEM_END lowers the depth
        // regardless.
        ++depth;
        break;
      }
      case datalog::ITEM_END: --depth; break;
      default:
        Indent(out, depth);
        out.append(datalog::GetItemHeading(w).GetText());
        out.append(L": ");
        out.append(datalog::GetItemValue(w).GetText());
        out.append(L"\n");
        break;
    }
  }
}

int32_t LogicalHeight(uint32_t flags, const rect& r) { return (flags & ORIENT_ROTATE) ? r.w : r.h; }

}  // namespace

const cmnctl::hierlayoutrow datalogpg::ROWS[ROW_COUNT] = {{1, 1, kNoHeading}, {1, 2, kNoHeading}};

datalogpg::datalogpg(cmnctl::screenman* sm)
    : treelayout(sm, kTitle, ROW_COUNT, ROWS),
      m_Version(sm, sm->GetOrientation(), &GetGroup()),
      m_Status(sm, sm->GetOrientation(), &GetGroup()),
      m_uRebuild(0) {
  m_Version.SetPaddingY(5);
  m_Version.SetAlignment(0, TEXTALIGN_GLYPHTOP);
  m_Version.SetFont(sm->GetMetrics().aStyles[4].pFont);
  m_Version.SetTextId(kVersion);
  m_Status.SetPaddingY(5);
  m_Status.SetAlignment(0, TEXTALIGN_GLYPHTOP);
}

widestr datalogpg::ComposeStatus() {
  std::wstring out;
  datalog::statuswalker w;
  datalog::GetDefaultSection(w);
  if (datalog::IsItemValid(w)) {
    Walk(out, w, 0);
    out.append(L"\n");
  }
  for (uint32_t i = 0; i < datalog::GetLoggerCount() && !IsFull(out); ++i) {
    if (!datalog::IsLoggerActive(i)) continue;
    out.append(datalog::GetLoggerName(i).GetText());
    out.append(L"\n");
    datalog::GetLoggerSection(w, i);
    // Depth 1 puts the logger's items four spaces in, under its unindented name.
    Walk(out, w, 1);
    out.append(L"\n");
  }
  // The search starts at index 65535, so at most 65536 characters stay, the last a newline. With
  // no newline found, npos + 1 wraps to 0 and the text becomes empty.
  if (IsFull(out)) out.resize(out.rfind(L'\n', datalogpg::MAX_STATUS_TEXT - 1) + 1);
  return widestr(out.c_str());
}

void datalogpg::BuildText() { m_Status.SetText(ComposeStatus()); }

int32_t datalogpg::LayoutRow(uint32_t flags, uint32_t value, const orient::point& p, int32_t w) {
  cmnctl::txtlabel* label = value == 1 ? &m_Version : value == 2 ? &m_Status : nullptr;
  if (!label) return -1;
  // The label takes its width before measuring; its height then comes from the measured text.
  orient::SetRectAtPoint(flags, label, p, w, 0, 0);
  rect measured;
  label->GetTextRect(&measured);
  orient::RectAtPointSized(&measured, flags, p, 0, measured);
  label->SetRect(measured);
  return LogicalHeight(flags, measured);
}

void datalogpg::OnFrame(uint32_t stackId) {
  if (stackId != STACK_ID) return;
  if (datalog::HasNewStatus() != 1 && !m_uRebuild) return;
  // One rebuild serves both triggers.
  m_uRebuild = 0;
  BuildText();
  Relayout();
}

bool datalogpg::OnMessage(uint32_t stackId, control* source, int32_t code, uint32_t a, int32_t b) {
  if (stackId == 0 && code == MSG_SHOW) {
    m_Version.SetArg(0, datalog::GetVersion());
    datalog::SetDiagnostic(1);
    BuildText();
    return treelayout::OnMessage(stackId, source, code, a, b);
  }
  if (stackId == 0 && code == MSG_TEXT_RELOAD) {
    treelayout::OnMessage(stackId, source, code, a, b);
    // The status holds already resolved phrases, so the next frame must compose it again.
    m_uRebuild = 1;
    Relayout();
    return true;
  }
  if (stackId == STACK_ID && code == MSG_MENU_BACK) datalog::SetDiagnostic(0);
  return treelayout::OnMessage(stackId, source, code, a, b);
}
