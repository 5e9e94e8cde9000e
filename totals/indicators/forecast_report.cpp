/*
 * Lays a computed forecast out as a sheet with one row per unit and year. NewReport settles the
 * number format from the indicator, and BuildCells sizes the grid, fills it from the forecast
 * table and adds the total formulas. UnitRows decides which years are shown, and both the sizing
 * and the filling go through it, so the two agree. BuildForecastReport runs the steps in the order
 * they depend on.
 */
#include "totals/indicators/forecast_report.h"

#include "calc/task/task_calc.h"
#include "calc/views/formula_windows_model.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/model_stream.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace totals {

namespace {

constexpr std::int32_t ForecastRed = 0x0000FF;

} // namespace

TForcastRpfCalcFactory::TForcastRpfCalcFactory(calc::TTaskCalc &calc, const TForeCastinfor &info,
                                               const TForeCastTable &table)
    : TRpfFactory(calc.Task(), &calc), info_(info), table_(table) {}

void TForcastRpfCalcFactory::NewReport() {
  MultiUnit = info_.Items.size() > 1;
  taskmodel::TReport *units = taskmodel::FileReportOf(Task, Task.UnitReportName);
  const std::string indicator = rtl::Trim(info_.Indicator);
  if (taskmodel::TDataCell *cell = units ? units->DataCellByRef(indicator) : nullptr) {
    TypeLetter = cell->TypeLetter();
    Width = cell->Len;
    Decimals = cell->Dec;
  } else {
    // An indicator that is no cell of the unit-list report is compiled as a formula. Without that
    // report or a calculator the text stays empty and is refused just below.
    const std::string compiled =
        units && Calc ? Calc->CompileQuiet(*units, indicator, "预测指标") : std::string();
    if (compiled.empty())
      throw rtl::Exception(ForecastNoIndicatorText);
    if (compiled[0] != 'I' && compiled[0] != 'N')
      throw rtl::Exception(ForecastNotNumberText);
    TypeLetter = compiled[0];
    // A formula has no cell to take a width from, so fixed formats apply: 8 wide without decimals
    // for "I", 12 wide with 2 decimals for "N".
    Width = TypeLetter == 'I' ? 8 : 12;
    Decimals = TypeLetter == 'I' ? 0 : 2;
  }
  TRpfFactory::NewReport();
}

std::vector<std::pair<std::string, const TForecastYear *>>
TForcastRpfCalcFactory::UnitRows(const TForeCastItem &item) const {
  std::vector<std::pair<std::string, const TForecastYear *>> rows;
  const auto found = table_.Rows.find(item.USERID + "|" + item.BTYPE);
  if (found == table_.Rows.end())
    return rows;
  // The map yields the years in ascending order. With OnlyForecastYear set, at most one row per
  // unit remains.
  for (const auto &[year, row] : found->second)
    if (!info_.OnlyForecastYear || year == std::to_string(table_.LastYear))
      rows.emplace_back(year, &row);
  return rows;
}

void TForcastRpfCalcFactory::BuildCells() {
  // The count starts at 1 for the header row: two units with three years each give 7 rows. It must
  // match the filling loop below, which addresses rows up to next - 1.
  int rows = 1;
  for (const TForeCastItem &item : info_.Items)
    rows += static_cast<int>(UnitRows(item).size());
  SetRowCount(rows);
  SetColCount(MultiUnit ? 15 : 14);
  TRpfFactory::BuildCells();
  taskmodel::TReport &report = *Report;
  const int yearColumn = MultiUnit ? 1 : 0;
  // The total stands between the year and January. With several units the columns are unit 0, year
  // 1, total 2 and months 3 to 14; with one unit they are year 0, total 1 and months 2 to 13.
  const int firstMonth = yearColumn + 2;
  analysis::PutTitleCell(*this, report.CellAt(0, firstMonth - 1), "合计", 2);
  for (int month = 1; month <= 12; ++month)
    analysis::PutTitleCell(*this, report.CellAt(0, firstMonth + month - 1),
                           std::to_string(month) + "月", 2);
  if (MultiUnit)
    analysis::PutTitleCell(*this, report.CellAt(0, 0), "单  位", 2);
  analysis::PutTitleCell(*this, report.CellAt(0, yearColumn), "年", 2);
  AddHeadCell(info_.IndicatorCaption + ForecastTitleText, 2, true);

  std::vector<std::pair<std::string, std::string>> totals; // cell, its sum
  int next = 1;
  for (const TForeCastItem &item : info_.Items) {
    const auto unitRows = UnitRows(item);
    // A unit without rows is skipped before first is used, since its caption would otherwise land
    // on the next unit's row.
    if (unitRows.empty())
      continue;
    const int first = next;
    for (const auto &[year, row] : unitRows) {
      analysis::PutTitleCell(*this, report.CellAt(next, yearColumn), year + "年", 2);
      // Cutting and padding to 12 keeps the month index in range; a padded blank is treated as a
      // month without value.
      std::string option = row->Option.substr(0, 12);
      option.resize(12, ' ');
      std::string sum;
      for (int month = 1; month <= 12; ++month) {
        taskmodel::TCell &cell = *report.CellAt(next, firstMonth + month - 1);
        const char mark = option[static_cast<std::size_t>(month - 1)];
        if (mark != '0' && mark != '1') {
          analysis::PutTitleCell(*this, &cell, ForecastMissingText, 2);
          continue;
        }
        analysis::PutDataCell(*this, cell, TypeLetter, Decimals, Width);
        taskmodel::TMainCell &main = *cell.MainCell();
        main.DataCell()->SetValue(rtl::Trim(row->Values[static_cast<std::size_t>(month - 1)]));
        if (mark == '1') {
          main.Font.Style = static_cast<std::uint8_t>(main.Font.Style | taskmodel::fsBold);
          main.Font.Color = ForecastRed;
        }
        // Only month cells holding data enter the sum, so the formula never refers to a cell
        // showing the missing text. With three such months it is their three names joined by "+".
        sum += (sum.empty() ? "" : "+") + main.CellName();
      }
      taskmodel::TCell &total = *report.CellAt(next, firstMonth - 1);
      analysis::PutDataCell(*this, total, TypeLetter, Decimals, Width);
      const std::string name = total.MainCell()->CellName();
      // A row whose months are all missing keeps an empty total cell without a formula.
      if (!sum.empty())
        totals.emplace_back(name, sum);
      ++next;
    }
    if (MultiUnit) {
      analysis::PutTitleCell(*this, report.CellAt(first, 0), item.UnitName, 2);
      // The caption sits in the unit's first row and is merged down column 0; a unit with a single
      // row needs no merge.
      if (next - 1 > first)
        MergeCells({0, first, 0, next - 1});
    }
  }
  // The cells are known by name once loaded; then the sums.
  report.AfterLoad();
  // The order text is the "||" prefix followed by the total cells' names separated by blanks. For
  // totals A and B it is "||A B" once the last blank is trimmed.
  std::string order = "||";
  for (const auto &[name, sum] : totals) {
    SetCellFormula(name, sum);
    order += name + " ";
  }
  report.CalcOrder = rtl::Trim(order);
  // Loading runs a second time because the formulas and the calculation order were set after the
  // first.
  report.AfterLoad();
}

void TForcastRpfCalcFactory::SetReportProperties() {
  taskmodel::TReport &report = *Report;
  report.Kind = taskmodel::rkFormatCalc;
  report.DetailName.clear();
  report.Alias.clear();
  report.Name = ForecastReportName;
  report.Groupname = ForecastReportGroup;
  report.SetTemporary(true);
}

std::unique_ptr<calc::TCalcReport> BuildForecastReport(calc::TTaskCalc &calc,
                                                       const TForeCastinfor &info,
                                                       const TForeCastTable &table,
                                                       const taskmodel::ITextMeasure &measure) {
  // The factory keeps references to info and table and a pointer to measure, so all three must
  // last until the report is taken. The measure is set before the first building step.
  TForcastRpfCalcFactory factory(calc, info, table);
  factory.Measure = &measure;
  factory.NewReport();
  factory.BuildCells();
  return factory.TakeReport();
}

} // namespace totals
