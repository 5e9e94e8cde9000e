/*
 * Lays a report's data cells out as columns of a typed grid and moves values between that grid and
 * a stored plan. The grid has a value for every column, ticked or not, while the plan stores
 * values for ticked columns only, so the constructor spreads stored rows out and SaveTo() packs
 * them again. Both go through Columns from left to right, and that shared order ties a value to
 * its cell name. SaveTo() leaves the plan alone as long as CheckInput() returns a message.
 */
#include "analysis/initplans/fix_rows_editor.h"

#include <algorithm>

#include "platform/gbk/gbk.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"

namespace analysis {

namespace {

// Rows below the grid's two fixed rows at start, and the step it grows by.
constexpr std::size_t FixRowsGridStep = 20;
// 20 - 2 = 18 rows at the start; growth by the full step then gives 38, 58 and so on.
constexpr std::size_t FixRowsStartRows = FixRowsGridStep - 2;

std::string CellAboveText(const taskmodel::TReport &report, int row, int col) {
  if (row <= 0)
    return std::string();
  const taskmodel::TMainCell *main = report.CoveringMainCellAt(row - 1, col);
  return main ? rtl::Trim(main->Text) : std::string();
}

} // namespace

TFixRowsEditModel::TFixRowsEditModel(const taskmodel::TReport &report,
                                     const TinitplaDataPlan_FixRows *plan) {
  // Data cells that already have a column. One met again at a later position adds no second
  // column, so the first position, row by row, decides its place.
  std::vector<const taskmodel::TDataCell *> seen;
  for (int r = 0; r < report.RowCount; ++r)
    for (int c = 0; c < report.ColCount; ++c) {
      if (!report.IsMainCellAt(r, c))
        continue;
      taskmodel::TMainCell *main = report.CellAt(r, c)->MainCell();
      const taskmodel::TDataCell *data =
          main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
      if (!data || std::find(seen.begin(), seen.end(), data) != seen.end())
        continue;
      seen.push_back(data);
      // The report's cell keeps its detail name as it is.
      const std::string caption =
          data->DetailName.empty() ? CellAboveText(report, r, c) : data->DetailName;
      Columns.push_back({main->CellName(), caption, true});
    }
  std::size_t rows = FixRowsStartRows;
  if (plan) {
    Occasions.LoadFrom(*plan);
    // Stored names carry a leading "*", so column A3 is ticked by "*A3" and not by "A3".
    for (TColumn &column : Columns)
      column.Ticked =
          std::any_of(plan->Cells.begin(), plan->Cells.end(), [&](const std::string &c) {
            return gbk::SameText(rtl::Trim(c), "*" + column.Cell);
          });
    // The grid must hold all stored rows, as they are copied by index below: 40 rows take it from
    // 18 to 38 to 58.
    while (rows < plan->Rows.size())
      rows += FixRowsGridStep;
  }
  Rows.assign(rows, std::vector<std::string>(Columns.size()));
  if (!plan)
    return;
  // Stored values fill the ticked columns from the left.
  for (std::size_t r = 0; r < plan->Rows.size(); ++r) {
    // Advances on ticked columns only. With A3 and C3 ticked and B3 not, a stored row {x, y} puts
    // x under A3 and y under C3.
    std::size_t next = 0;
    for (std::size_t c = 0; c < Columns.size() && next < plan->Rows[r].size(); ++c)
      if (Columns[c].Ticked)
        Rows[r][c] = plan->Rows[r][next++];
  }
}

std::string TFixRowsEditModel::CheckInput() const {
  if (!Occasions.Any())
    return NoOccasionText;
  // Also true for a report without data cells, where Columns is empty.
  if (std::none_of(Columns.begin(), Columns.end(), [](const TColumn &c) { return c.Ticked; }))
    return NoColumnText;
  // One non-blank value in a ticked column is enough; text under an unticked column does not
  // count.
  for (const std::vector<std::string> &row : Rows)
    for (std::size_t c = 0; c < Columns.size() && c < row.size(); ++c)
      if (Columns[c].Ticked && !rtl::Trim(row[c]).empty())
        return std::string();
  return NoRowText;
}

void TFixRowsEditModel::SaveTo(TinitplaDataPlan_FixRows &plan) const {
  if (!CheckInput().empty())
    return;
  Occasions.SaveTo(plan);
  plan.Cells.clear();
  for (const TColumn &column : Columns)
    if (column.Ticked)
      plan.Cells.push_back("*" + column.Cell);
  plan.Rows.clear();
  for (const std::vector<std::string> &row : Rows) {
    std::vector<std::string> values;
    bool filled = false;
    for (std::size_t c = 0; c < Columns.size(); ++c) {
      if (!Columns[c].Ticked)
        continue;
      // A short row is filled up with empty texts, so a stored row has one value per ticked
      // column.
      values.push_back(c < row.size() ? rtl::Trim(row[c]) : std::string());
      filled = filled || !values.back().empty();
    }
    // Rows blank in all ticked columns are dropped, which closes the gaps between filled rows.
    if (filled)
      plan.Rows.push_back(std::move(values));
  }
}

} // namespace analysis
