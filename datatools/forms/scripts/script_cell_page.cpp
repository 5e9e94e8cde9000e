/*
 * Builds the cell lists of the script editor's cell page and turns picked cells or formulas into
 * pairs of a couple. ScriptCellList yields the TScriptCell entries; the mapping functions take
 * such entries back, check their types and write into the couple by field name. ShownPairText
 * reads a stored pair out again as display text, and CellPairsText lays such texts out for export.
 * Faults in mapping are raised as rtl::Exception with the text for the user, so callers must catch
 * them.
 */
#include "datatools/forms/scripts/script_cell_page.h"

#include <algorithm>
#include <tuple>

#include "calc/eval/formula_eval.h"
#include "datatools/scripts/script_copy.h"
#include "datatools/scripts/script_formulas.h"
#include "datatools/scripts/script_task_calc.h"
#include "datatools/scripts/update_script.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace datatools {

namespace {

// The right trim drops the joining blank when the cell has no title, so the text is then just the
// field.
TScriptCell ScriptCellOf(const taskmodel::TDataCell &cell) {
  const std::string field = cell.FieldName();
  return {field, rtl::TrimRight(field + " " + cell.Extras().DBFieldName), cell.TypeLetter()};
}

} // namespace

std::vector<TScriptCell> ScriptCellList(const taskmodel::TTask &task,
                                        const taskmodel::TReport &report, int order,
                                        const TUpdateScript *script) {
  struct TPlaced {
    int Row, Col;
    const taskmodel::TDataCell *Cell;
  };
  std::vector<TPlaced> grid;
  std::vector<const taskmodel::TDataCell *> labels;
  for (const taskmodel::TDataCell *cell : report.DataCells) {
    int row = 0, col = 0;
    // A cell goes into the grid only with an owner that is no head or tail cell and whose name
    // parses as an address; the others keep their report order and follow the sorted grid.
    if (cell->Owner && !cell->Owner->IsHeadTailCell() &&
        taskmodel::ParseGridAddress(cell->Owner->CellName(), row, col))
      grid.push_back({row, col, cell});
    else
      labels.push_back(cell);
  }
  // Any order but CellsByColumn sorts by rows, which gives CellsByUse its base order. Cells at row
  // 1, column 2 and row 2, column 1 come in that order by rows and reversed by columns.
  std::stable_sort(grid.begin(), grid.end(), [order](const TPlaced &a, const TPlaced &b) {
    return order == CellsByColumn ? std::tie(a.Col, a.Row) < std::tie(b.Col, b.Row)
                                  : std::tie(a.Row, a.Col) < std::tie(b.Row, b.Col);
  });
  std::vector<TScriptCell> cells;
  if (gbk::SameText(report.Name, task.UnitReportName))
    cells.push_back({"UPID", ParentCodeItemText, 'C'});
  for (const TPlaced &placed : grid)
    cells.push_back(ScriptCellOf(*placed.Cell));
  for (const taskmodel::TDataCell *cell : labels)
    cells.push_back(ScriptCellOf(*cell));
  if (order == CellsByUse && script) {
    std::vector<std::pair<int, TScriptCell>> counted;
    // std::move only casts here; the cell is moved inside emplace_back, after its field has been
    // read for the count.
    for (TScriptCell &cell : cells)
      counted.emplace_back(script->SourceCellUses(report.Name, cell.Field), std::move(cell));
    // The stable sort keeps the row order among equal counts: counts 1, 0, 1, 0 give the second,
    // fourth, first and third cell.
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    cells.clear();
    for (auto &entry : counted)
      cells.push_back(std::move(entry.second));
  }
  return cells;
}

std::string ShownPairText(const TUpdateScript &script, const TReportCouple &couple,
                          std::string_view destCell, std::string_view pageSource) {
  std::string sourceReport;
  const TCellCouple *pair = couple.FindPair(destCell, &sourceReport);
  if (!pair)
    return std::string();
  std::string text;
  if (pair->IsFormula()) {
    // The first character of a formula pair's source is left out of the shown text.
    text = "公式:" + pair->Source.substr(1);
  } else if (gbk::SameText(pair->Source, "USERID")) {
    text = "USERID 用户名称";
  } else {
    text = pair->Source;
    // Without a source task, its report or the cell in it, the bare field name stays as the text.
    const taskmodel::TReport *report =
        script.SourceTask() ? taskmodel::FileReportOf(*script.SourceTask(), sourceReport) : nullptr;
    if (const taskmodel::TDataCell *cell = report ? report->DataCellByField(pair->Source) : nullptr)
      text = ScriptCellOf(*cell).Text;
  }
  if (!gbk::SameText(sourceReport, pageSource))
    text = sourceReport + "->" + text;
  return text;
}

std::string ScriptReportCaption(const taskmodel::TReport &report, int mode) {
  // The editor's modes run opposite to those of TitleByMode: 0 becomes 2, 2 becomes 0, and any
  // other value becomes 1.
  return report.TitleByMode(mode == 0 ? 2 : mode == 2 ? 0 : 1);
}

std::string CellPageHeading(std::string_view text) {
  return calc::TextLeft(text, 14) + ".......";
}

void MapPickedCells(TReportCouple &couple, const std::string &sourceReport,
                    const std::vector<TScriptCell> &sources, const std::vector<TScriptCell> &dests,
                    const std::vector<int> &pickedDests) {
  std::vector<std::size_t> targets;
  if (pickedDests.size() > 1) {
    // The counts are compared before anything is mapped, so a mismatch leaves the couple
    // unchanged.
    if (pickedDests.size() != sources.size())
      throw rtl::Exception(CellCountsDifferText);
    for (int index : pickedDests)
      targets.push_back(static_cast<std::size_t>(index));
  } else {
    // With five destinations, index 3 picked and four sources, the targets are 3 and 4; the last
    // two sources are dropped without an error.
    const std::size_t start = pickedDests.empty() ? 0 : static_cast<std::size_t>(pickedDests[0]);
    for (std::size_t i = start; i < dests.size() && targets.size() < sources.size(); ++i)
      targets.push_back(i);
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const TScriptCell &from = sources[i];
    const TScriptCell &to = dests.at(targets[i]);
    if (!CompatibleTypes(from.Type, to.Type))
      throw rtl::Exception(CellTypesDifferText);
    couple.MapCell(sourceReport, from.Field, to.Field);
  }
}

void MapCellFormula(TReportCouple &couple, TScriptTaskCalc &calc, taskmodel::TReport &source,
                    const std::string &formula, const std::vector<TScriptCell> &dests) {
  // A blank formula or an empty pick is no fault: nothing is mapped and nothing raised.
  if (rtl::Trim(formula).empty() || dests.empty())
    return;
  std::vector<std::string> formulas;
  if (dests.size() == 1) {
    formulas.push_back(formula);
  } else {
    std::vector<std::string> fields;
    for (const TScriptCell &cell : dests)
      fields.push_back(cell.Field);
    // The loop below reads formulas[i] for every destination, so the expansion has to yield a
    // formula for each field, in the same order.
    formulas = ExpandCellFormula(formula, fields);
  }
  for (std::size_t i = 0; i < dests.size(); ++i) {
    const std::string compiled = calc.Compile(source, formulas[i]);
    // This test must precede the type check, which reads the first character of the compiled text
    // as the formula's result type.
    if (compiled.empty())
      throw rtl::Exception(BadFormulaText);
    const std::string refusal = FormulaTypeRefusal(dests[i].Type, compiled[0]);
    if (!refusal.empty())
      throw rtl::Exception(refusal);
    couple.MapFormula(source.Name, formulas[i], dests[i].Field);
  }
}

std::string CellPairsText(const std::vector<std::pair<std::string, std::string>> &rows) {
  std::string text;
  for (const auto &[item, shown] : rows) {
    std::string cut = calc::TextLeft(item, 30);
    // Pads to 30 bytes without ever shortening: a 12-byte item gets 18 blanks, and one cut at 29
    // to keep a double-byte character whole gets one.
    cut.resize(std::max<std::size_t>(cut.size(), 30), ' ');
    text += cut + "\t<--\t" + shown + "\r\n";
  }
  return text;
}

} // namespace datatools
