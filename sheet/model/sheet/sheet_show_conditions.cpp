/*
 * Finds a report whose display condition reads one of the given cells. A condition is compiled and
 * cut into operands, and the cells these resolve to are kept on its report as one comma-delimited
 * string of upper-cased full names. The lookup wraps its own cells' names the same way and
 * searches by substring, rebuilding the string for each candidate it tests, so an edited condition
 * needs no separate invalidation.
 */
#include "sheet/model/sheet/sheet_show_conditions.h"

#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"

namespace sheet::model {

namespace {

inline constexpr const char *kShowConditionCaption = "显示条件";

} // namespace

void PrepareDispConditionRefs(taskmodel::TReport &report) {
  // Cleared before the early returns, so an empty condition or an empty compile result leaves no
  // names from an earlier condition.
  report.DispConditionRefs.clear();
  if (report.dispcondition.empty())
    return;
  const std::string compiled = report.CompileFormula(kShowConditionCaption, report.dispcondition);
  if (compiled.empty())
    return;
  // The leading comma puts every name between two commas: A1 and B2 give ",A1,B2,", and a search
  // for ",A1," cannot hit inside ",AA1,".
  std::string refs = ",";
  // Operands are the pieces between the separators; the ones that name a
  // cell (of this report or, with "->", of another) are what it reads.
  for (const std::string &piece : common::SplitToArray(compiled, "\x01")) {
    taskmodel::TCell *position = piece.empty() ? nullptr : report.CellByRef(piece);
    taskmodel::TMainCell *main = position ? position->LinkedMaincell() : nullptr;
    if (!main)
      continue;
    const std::string name = gbk::UpperCase(main->FullName());
    if (!name.empty() && refs.find("," + name + ",") == std::string::npos)
      refs += name + ",";
  }
  report.DispConditionRefs = refs;
}

taskmodel::TReport *ReportShownByCells(const std::vector<taskmodel::TMainCell *> &cells) {
  taskmodel::TReport *own = cells.empty() ? nullptr : cells.front()->OwnerReport();
  if (!own || !own->Task)
    return nullptr;
  std::vector<std::string> keys;
  for (taskmodel::TMainCell *cell : cells)
    if (!cell->IsLabel())
      keys.push_back("," + gbk::UpperCase(cell->FullName()) + ",");
  if (keys.empty())
    return nullptr;
  for (taskmodel::TReport *report : own->Task->TaskReports()) {
    if (report == own || report->dispcondition.empty())
      continue;
    PrepareDispConditionRefs(*report);
    for (const std::string &key : keys)
      if (report->DispConditionRefs.find(key) != std::string::npos)
        return report;
  }
  return nullptr;
}

} // namespace sheet::model
