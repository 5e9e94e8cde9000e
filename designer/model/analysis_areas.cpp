/*
 * Copies analysis areas, finds the grid cells they cover and rewrites the "$" references in their
 * expressions. Expansion puts a macro's expression in place of its name for good. Encoding and
 * decoding are a pair: the first turns references into plain numbers around AreaPlaceholderBase,
 * and the second turns them back. Both must get the same macro list, in the same order, and the
 * same indicator count, because a placeholder holds only a position.
 */
#include "designer/model/analysis_areas.h"

#include <algorithm>

#include "analysis/areas/fxq_area.h"
#include "taskmodel/reports/report.h"

namespace designer::model {

namespace {

// Every occurrence of `from` replaced.
void ReplaceAll(std::string &text, const std::string &from, const std::string &to) {
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Indicator 1 becomes 71568649 and macro 0 becomes 71568650, so indicators lie below the base and
// macros from the base upwards.
std::string Placeholder(long offset) {
  return std::to_string(AreaPlaceholderBase + offset);
}

} // namespace

void AssignArea(taskmodel::TFXQ &target, const taskmodel::TFXQ &source) {
  // Assigning an area to itself has to stop here: clearing the target's indicators below would
  // empty the list about to be read.
  if (&target == &source)
    return;
  target.FxqRect = source.FxqRect;
  target.RowisCondition = source.RowisCondition;
  target.CalcConditions.Assign(source.CalcConditions);
  target.Zbs.clear();
  for (const auto &zb : source.Zbs)
    target.AddIndicator(zb->zbname, zb->CalcMethod).ZbCondition = zb->ZbCondition;
  target.exprpf = source.exprpf;
  // The filter option travels as text, and only when both areas have one; otherwise the target's
  // stays as it was.
  if (target.FilterOption() && source.FilterOption())
    target.FilterOption()->LoadFromText(source.FilterOption()->SaveToText());
  target.DeaultOption = source.DeaultOption;
}

std::unique_ptr<taskmodel::TFXQ> CloneArea(const taskmodel::TFXQ &source, taskmodel::TReport *owner,
                                           taskmodel::TTask *task) {
  auto area = std::make_unique<taskmodel::TFXQ>(owner, task);
  AssignArea(*area, source);
  return area;
}

int AreaWidth(const taskmodel::TFXQ &area) {
  // Both edges belong to the area: Left 2 and Right 4 make a width of 3.
  return area.FxqRect.Right - area.FxqRect.Left + 1;
}

int AreaHeight(const taskmodel::TFXQ &area) {
  return area.FxqRect.Bottom - area.FxqRect.Top + 1;
}

taskmodel::TCell *AreaCellAtOffset(const taskmodel::TReport &sheet, const taskmodel::TFXQ &area,
                                   int i, int j) {
  const taskmodel::TRect &r = area.FxqRect;
  // With Top 3, Left 2, i = 1 and j = 2, the cell is row 5, column 3 when the conditions run down
  // the rows, and row 4, column 4 otherwise. The rectangle counts from 1, while CellAt counts from
  // 0.
  const int row = area.RowisCondition ? r.Top + j : r.Top + i;
  const int col = area.RowisCondition ? r.Left + i : r.Left + j;
  if (row < 1 || col < 1 || row > sheet.RowCount || col > sheet.ColCount)
    return nullptr;
  return sheet.CellAt(row - 1, col - 1);
}

std::string ExpandFxqMacros(std::string_view text, const taskmodel::TFXQMacros *macros) {
  std::string out(text);
  if (macros)
    for (const taskmodel::TFXQMacro &macro : *macros) {
      // This is tested again for each macro, since an expansion can remove the last "$" or bring
      // in new ones.
      if (out.find('$') == std::string::npos)
        break;
      // The brackets keep the expression one operand: "$a*2" with "A1+B1" for a becomes
      // "(A1+B1)*2".
      if (analysis::FindMacroReference(out, macro.name, 0) != std::string::npos)
        analysis::ReplaceMacroReference(out, macro.name, "(" + macro.exp + ")");
    }
  return out;
}

// Indicator references are replaced in ascending order, so "$z1" has gone
// before "$z10" to "$z19" would be looked for: only the references of one
// digit are ever replaced, and the longer ones ride along behind them.
constexpr int kCodedIndicators = 9;

std::string EncodeAreaRefs(std::string_view text, const taskmodel::TFXQMacros *macros, int n) {
  std::string out(text);
  const int last = out.find('$') == std::string::npos ? 0 : std::min(n, kCodedIndicators);
  for (int k = 1; k <= last; ++k) {
    // "$z12" becomes "71568649" followed by "2", and decoding turns that back into "$z12". Both
    // spellings share one placeholder, so "$Z1" comes back as "$z1".
    ReplaceAll(out, "$z" + std::to_string(k), Placeholder(-k));
    ReplaceAll(out, "$Z" + std::to_string(k), Placeholder(-k));
  }
  if (macros)
    for (std::size_t i = 0; i < macros->size(); ++i)
      analysis::ReplaceMacroReference(out, (*macros)[i].name, Placeholder(static_cast<long>(i)));
  return out;
}

std::string DecodeAreaRefs(std::string_view text, const taskmodel::TFXQMacros *macros, int n) {
  std::string out(text);
  const int last = std::min(n, kCodedIndicators);
  for (int k = 1; k <= last; ++k)
    ReplaceAll(out, Placeholder(-k), "$z" + std::to_string(k));
  if (macros)
    for (std::size_t i = 0; i < macros->size(); ++i)
      ReplaceAll(out, Placeholder(static_cast<long>(i)), "$" + (*macros)[i].name);
  return out;
}

} // namespace designer::model
