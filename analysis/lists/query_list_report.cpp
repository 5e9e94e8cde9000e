/*
 * Turns the wizard's definition into the sheet of a list report. MakeQueryListReport takes one of
 * three ways: options applied to a report whose query is not redefined, a rebuild copied into the
 * existing report, or a new report registered with the task. The last two go through
 * BuildQueryList, which lays out the grid with TQueryListFactory, fits it when there is no
 * template, and then runs TQueryListChangeFactory over it. That class compares what the sheet has
 * with what the query asks for and inserts or deletes columns and rows until they agree, scanning
 * the sheet again before each step because positions move.
 */
#include "analysis/lists/query_list_report.h"

#include <algorithm>
#include <cmath>

#include "analysis/areas/indicator_rules.h"
#include "analysis/lists/list_calc.h"
#include "analysis/lists/list_group.h"
#include "analysis/lists/list_objects.h"
#include "analysis/lists/list_run.h"
#include "analysis/sheets/factory_cells.h"
#include "analysis/sheets/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "common/text/numeral_text.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace analysis {

namespace {

// Both layouts are values for the low four bits of a main cell's flags, the part that
// SetLayoutBits replaces.
constexpr std::uint8_t kLeftMiddleLayout = 13;
constexpr std::uint8_t kCentredLayout = 15;
constexpr int kSerialWidth = 40;
constexpr int kGroupWidth = 240;
// Layout bits of a main cell: shrink to fit, word wrap.
constexpr std::uint8_t kShrinkBit = 0x20;
constexpr std::uint8_t kWrapBit = 0x40;
// The print setting a new list report starts with: rows per printed page.
constexpr std::int32_t kListRowsPerPage = 30;

// Width range of a fitted column by its data cell's type.
void FittedWidthRange(char letter, int &low, int &high) {
  // The ranges come out as 120 to 240 for 'M', 100 to 120 for 'I' and 'N', and 100 to 240 for the
  // other types.
  low = letter == 'M' ? 120 : 100;
  high = letter == 'I' || letter == 'N' ? 120 : 240;
}

taskmodel::TMainCell *QueryMainCellAt(taskmodel::TReport &report, int row, int col) {
  // Out-of-range positions give nullptr too. ScanColumns relies on this when it passes the row -1
  // of a sheet without a data row.
  if (row < 0 || col < 0 || row >= report.RowCount || col >= report.ColCount ||
      !report.IsMainCellAt(row, col))
    return nullptr;
  return report.CellAt(row, col)->MainCell();
}

void SetLayoutBits(taskmodel::TMainCell &main, std::uint8_t bits) {
  // The higher bits, wrap and shrink among them, survive: flags 0x61 with layout 13 become 0x6D.
  main.Flags = static_cast<std::uint8_t>((main.Flags & ~0x0F) | bits);
}

// The first row whose first cell is a data cell; -1 when none.
int ListDataRow(taskmodel::TReport &report) {
  for (int row = 0; row < report.RowCount; ++row)
    if (taskmodel::TMainCell *main = QueryMainCellAt(report, row, 0); main && !main->IsLabel())
      return row;
  return -1;
}

// Builds the sheet itself, either column by column or as a copy of a template. The definition is
// held by reference and the measure by pointer, so both must outlive the factory.
class TQueryListFactory : public TRpfFactory {
public:
  TQueryListFactory(calc::TTaskCalc &calc, const TQueryListDefinition &definition, bool totals,
                    const taskmodel::ITextMeasure &measure)
      : TRpfFactory(calc.Task(), &calc), definition_(definition), totals_(totals) {
    Measure = &measure;
  }
  void SetReportProperties() override { Report->Kind = taskmodel::rkList; }

  // The template's layout with each data cell bound to the template's cell
  // at its place.
  void CopyTemplate(taskmodel::TReport &source) {
    NewReport();
    taskmodel::CopyReportDefinition(*Report, source);
    // The copied definition brings the template's audit entries along; the list starts without
    // them.
    Report->AuditLines.Clear();
    Report->AuditItems.Clear();
    for (int r = 0; r < Report->RowCount; ++r)
      for (int c = 0; c < Report->ColCount; ++c) {
        taskmodel::TMainCell *main = QueryMainCellAt(*Report, r, c);
        if (!main || main->IsLabel() || !main->DataCell())
          continue;
        // The new link replaces whatever the template's cell was linked to, so the list cell reads
        // the template's cell instead of repeating its role.
        auto zb = std::make_unique<taskmodel::TZb>();
        zb->Name = source.Name + "->" + common::CellNameAt(r, c);
        main->DataCell()->LinkedObject = std::move(zb);
      }
    Report->AfterLoad();
    Report->CalcOrder = "||";
  }

  void BuildGrid(const std::string &title) {
    // A template decides the whole layout, so the columns, the title and the totals switch are not
    // used here. ApplyOptions adds the totals row and sets the title afterwards.
    if (definition_.PlanarTemplate) {
      CopyTemplate(*definition_.PlanarTemplate);
      return;
    }
    const int cols = static_cast<int>(definition_.Columns.size());
    // Row 0 is the header, row 1 the data row and row 2 the totals row. The fixed row numbers
    // below and in IsNumericColumn depend on this order.
    SetRowCount(totals_ ? 3 : 2);
    SetColCount(cols);
    NewReport();
    BuildCells();
    taskmodel::TReport &report = *Report;
    report.GridOriginX = QueryListOriginX;
    for (int c = 0; c < cols; ++c) {
      const TQueryListColumn &column = definition_.Columns[static_cast<std::size_t>(c)];
      PutTitleCell(*this, report.CellAt(0, c), column.Caption, 2);
      taskmodel::TCell &data = *report.CellAt(1, c);
      // 'C' is only the starting type. TypeCellFromFormula has to run before the numeric test
      // below and before the totals row, since both go by the resulting type letter.
      SetCellType(data, 'C');
      TypeCellFromFormula(*Calc, report, data, column.Name);
      // A numeric column is totalled by its statistic (the totals row and
      // the group subtotals), whether or not its source cell is summed up
      // the unit tree.
      if (data.MainCell()->DataCell()->IsNumeric())
        data.MainCell()->DataCell()->AutoSum = true;
      auto zb = std::make_unique<taskmodel::TZb>();
      zb->Name = column.Name;
      zb->Caption = column.Caption;
      zb->Method = column.Method;
      data.MainCell()->DataCell()->LinkedObject = std::move(zb);
      const int width = Measure->TextWidth(report.CellAt(0, c)->MainCell()->Font, column.Caption);
      // A fifth is added to the measured caption: a text 100 wide gives a column of 120.
      // FitListRows may set another width later.
      report.ColWidths[static_cast<std::size_t>(c)] = static_cast<int>(std::lround(width * 1.2));
    }
    if (totals_) {
      // Numeric columns stay empty for the totals record.
      for (int c = 0; c < cols; ++c)
        PutTitleCell(*this, report.CellAt(2, c),
                     IsNumericColumn(c) ? std::string()
                                        : (c == 0 ? QueryTotalCaption : TotalsRowNoValue),
                     2);
    }
    // The flags tell SetCellFrame which cells lie on the outer edge: first row, first column, last
    // column, last row.
    for (int r = 0; r < RowCount; ++r)
      for (int c = 0; c < cols; ++c)
        SetCellFrame(*report.CellAt(r, c)->MainCell(), r == 0, c == 0, c == cols - 1,
                     r == RowCount - 1);
    report.AfterLoad();
    AddAnalysisTitles(Task, *Report, title, std::string(), *Measure);
    report.CalcOrder = "||";
  }

private:
  bool IsNumericColumn(int col) {
    taskmodel::TMainCell *main = QueryMainCellAt(*Report, 1, col);
    if (!main || !main->DataCell())
      return false;
    const char letter = main->DataCell()->TypeLetter();
    return letter == 'N' || letter == 'I';
  }

  const TQueryListDefinition &definition_;
  bool totals_;
};

} // namespace

// Does nothing for a report that is not planar or has no data row. Widths are clamped first and
// the line count follows from the clamped width, so a long text grows in height instead of width.
void FitListRows(taskmodel::TReport &report, const taskmodel::ITextMeasure &measure) {
  if (!report.IsPlanar())
    return;
  const int dataRow = ListDataRow(report);
  if (dataRow < 0)
    return;
  std::vector<int> rows;
  // Any row below the data row counts as a sign of a totals row, and the last one is taken. The
  // header comes second in the list, so where both rows have a label in a column the header's
  // width is the one that stays.
  if (dataRow + 1 < report.RowCount)
    rows.push_back(report.RowCount - 1);
  if (dataRow > 0)
    rows.push_back(dataRow - 1);
  for (int row : rows) {
    int lines = 1;
    taskmodel::TMainCell *data = nullptr;
    for (int col = 0; col < report.ColCount; ++col) {
      // The last data cell found is kept across columns, so a column without a main cell of its
      // own in the data row is fitted by the nearest one to its left.
      if (taskmodel::TMainCell *own = QueryMainCellAt(report, dataRow, col); own && own->DataCell())
        data = own;
      taskmodel::TMainCell *main = QueryMainCellAt(report, row, col);
      if (!data || !main || !main->IsLabel())
        continue;
      // Captions and the totals' words wrap; a totals cell under a value
      // is laid out as the value above it.
      if (row < dataRow || main->Text == QueryTotalCaption || main->Text == TotalsRowNoValue)
        main->Flags = static_cast<std::uint8_t>((main->Flags | kWrapBit) & ~kShrinkBit);
      else
        main->Flags = data->Flags;
      int low = 0, high = 0;
      FittedWidthRange(data->DataCell()->TypeLetter(), low, high);
      const int width = std::clamp(measure.TextWidth(main->Font, main->Text), low, high);
      report.ColWidths[static_cast<std::size_t>(col)] = width;
      const int textWidth = measure.TextWidth(main->Font, main->Text);
      // Rounds up to whole lines. A text 300 wide over an 'N' column is clamped to 120 and needs
      // (300 + 119) / 120 = 3 lines, so the row becomes 72 high; over a 'C' column it is clamped
      // to 240 and needs 2.
      lines = std::max(lines, width > 0 ? (textWidth + width - 1) / width : 1);
    }
    report.RowHeights[static_cast<std::size_t>(row)] = QueryListRowHeight * lines;
  }
}

// Task refers to the object in own_, which works because own_ is declared before Task in the class
// and is therefore initialised first.
TQueryListChangeFactory::TQueryListChangeFactory(calc::TTaskCalc &calc, taskmodel::TReport &report,
                                                 const taskmodel::TListQuery &query,
                                                 const taskmodel::TGroupDefCell *groupDef)
    : own_(CalcQueryListTask(calc)), Task(*own_), Report(report), Query(query),
      WantedGroup(groupDef) {}

// Finds out which optional parts the sheet has now. The positions and the two pointers hold only
// until the next insertion or deletion, so they must be read again after each structural change.
void TQueryListChangeFactory::ScanColumns() {
  SerialCol = RowNoCol = TotalRow = -1;
  GroupDef = nullptr;
  GroupCell = nullptr;
  const int dataRow = ListDataRow(Report);
  // The value is the row count, not the index of the totals row; ApplyOptions only tests whether
  // it is negative.
  if (dataRow >= 0 && dataRow + 1 < Report.RowCount)
    TotalRow = Report.RowCount;
  for (int col = 0; col < Report.ColCount; ++col) {
    taskmodel::TMainCell *main = QueryMainCellAt(Report, dataRow, col);
    if (!main || main->IsLabel() || !main->DataCell())
      continue;
    taskmodel::TDataCell &cell = *main->DataCell();
    // With several grouping cells the first one counts.
    if (auto *group = dynamic_cast<taskmodel::TGroupDefCell *>(cell.LinkedObject.get());
        group && !GroupDef) {
      GroupDef = group;
      GroupCell = Report.CellAt(dataRow, col);
    }
    if (cell.DetailName == SerialCellName)
      SerialCol = col;
    else if (cell.DetailName == RowNumberCellName)
      RowNoCol = col;
  }
}

void TQueryListChangeFactory::InsertColumn(int column, bool before, int width,
                                           const std::string &caption, const std::string &name) {
  // Found before the new column 0 hides it.
  const int dataRow = ListDataRow(Report);
  // The new column stands at the given position when inserted before it and one further when
  // inserted after it: position 2 gives column 2 or column 3.
  Task.InsertColumns(Report, column, before, 1);
  const int col = before ? column : column + 1;
  for (int row = 0; row < Report.RowCount; ++row) {
    taskmodel::TCell &cell = *Report.CellAt(row, col);
    taskmodel::TMainCell *main = cell.MainCell();
    if (!main)
      continue;
    // Without a recognisable data row, row 1 is taken, the place where BuildGrid puts it. Row 0
    // receives the caption and the remaining rows get empty text cells.
    if (row == dataRow || (dataRow < 0 && row == 1)) {
      MakeDataCell(cell, 'C');
      main->DataCell()->DetailName = name;
      SetLayoutBits(*main, name == SerialCellName || name == RowNumberCellName ? kCentredLayout
                                                                               : kLeftMiddleLayout);
    } else {
      MakeTextCell(cell, row == 0 ? caption : std::string());
      main->Text = row == 0 ? caption : std::string();
    }
  }
  Report.ColWidths[static_cast<std::size_t>(col)] = width;
  Report.AfterLoad();
}

void TQueryListChangeFactory::DeleteColumn(int column) {
  Task.DeleteColumns(Report, column, 1);
  Report.AfterLoad();
}

// The steps run in a fixed order, serial number, grouping, row number, totals row, because each
// place is found from the column before it: the grouping column follows the serial column and the
// row number follows the grouping column. A part that is already as wanted is left alone, so a
// second call inserts nothing more.
void TQueryListChangeFactory::ApplyOptions() {
  ScanColumns();
  if (!Query.NeedSerial && SerialCol >= 0)
    DeleteColumn(SerialCol);
  else if (Query.NeedSerial && SerialCol < 0)
    InsertColumn(0, true, kSerialWidth, SerialCellName, SerialCellName);

  ScanColumns();
  if (WantedGroup) {
    const std::string caption =
        WantedGroup->CodeGroup.empty() ? DefaultGroupCaption : WantedGroup->CodeGroup;
    if (GroupDef) {
      // The existing column is kept and only takes the new basis, so no formula has to move.
      GroupDef->Assign(WantedGroup);
      if (taskmodel::TMainCell *head = QueryMainCellAt(Report, 0, GroupCell->Col))
        head->Text = caption;
    } else {
      const bool afterSerial = SerialCol >= 0;
      // After serial column 0 the grouping column becomes column 1; without a serial column it is
      // inserted before column 0.
      InsertColumn(afterSerial ? SerialCol : 0, !afterSerial, kGroupWidth, caption, caption);
      ScanColumns();
      const int col = afterSerial ? SerialCol + 1 : 0;
      if (taskmodel::TMainCell *main = QueryMainCellAt(Report, ListDataRow(Report), col)) {
        // The cell gets its own copy, since the wanted basis still belongs to the caller's
        // definition.
        main->DataCell()->LinkedObject = WantedGroup->Clone();
        // As wide as a unit's name, which a group by unit shows.
        if (taskmodel::TReport *units = Task.UnitReport())
          if (taskmodel::TDataCell *name = units->DataCellByRef(Task.UnitNameCell()))
            main->DataCell()->Len = name->Len;
      }
      Report.AfterLoad();
    }
  } else if (GroupDef) {
    DeleteColumn(GroupCell->Col);
  }

  ScanColumns();
  // Without a grouping column a new row-number column goes after column 0.
  if (!Query.NeedRowNumber && RowNoCol >= 0)
    DeleteColumn(RowNoCol);
  else if (Query.NeedRowNumber && RowNoCol < 0)
    InsertColumn(GroupCell ? GroupCell->Col : 0, false, kSerialWidth, RowNumberCellName,
                 RowNumberCellName);

  ScanColumns();
  // A position equal to the row count appends, so the new row is the last one when its cells are
  // made empty text below.
  if (Query.NeedTotalRow && TotalRow < 0) {
    Task.InsertRows(Report, Report.RowCount, false, 1);
    for (int col = 0; col < Report.ColCount; ++col)
      if (QueryMainCellAt(Report, Report.RowCount - 1, col))
        MakeTextCell(*Report.CellAt(Report.RowCount - 1, col), std::string());
    Report.AfterLoad();
  } else if (!Query.NeedTotalRow && TotalRow >= 0) {
    Task.DeleteRows(Report, Report.RowCount - 1, 1);
    Report.AfterLoad();
  }
  FinishLayout();
}

// Runs at the end because only then is it settled which row is last and takes the bottom line.
void TQueryListChangeFactory::FinishLayout() {
  const int last = Report.RowCount - 1;
  for (int col = 0; col < Report.ColCount; ++col)
    if (taskmodel::TMainCell *main = QueryMainCellAt(Report, last, col)) {
      main->Borders[taskmodel::bdBottom].Width = 2;
      main->Borders[taskmodel::bdBottom].Style = 0;
    }
  if (!Query.Title.empty()) {
    taskmodel::TReportLabels &labels = Report.Labels();
    // The title goes to the head label with the largest font, the first of them when sizes are
    // equal. An empty title leaves both the label and DetailName unchanged.
    taskmodel::TMainCell *largest = nullptr;
    for (int i = 0; i < labels.HeadCellCount(); ++i) {
      taskmodel::TMainCell *head = labels.HeadCellAt(i)->MainCell();
      if (head && (!largest || head->Font.Size > largest->Font.Size))
        largest = head;
    }
    if (largest)
      largest->Text = Query.Title;
    Report.DetailName = Query.Title;
  }
  Report.DefinitionChanged = true;
  Report.AfterLoad();
  Task.CellsChanged(Report);
}

namespace {

// A new list report of the columns (or the template), its options
// applied, not registered yet.
std::unique_ptr<calc::TCalcReport> BuildQueryList(calc::TTaskCalc &calc,
                                                  const taskmodel::TListQuery &query,
                                                  const TQueryListDefinition &definition,
                                                  const taskmodel::ITextMeasure &measure) {
  // A template needs no columns, so only a definition with neither is refused, before anything is
  // built.
  if (definition.Columns.empty() && !definition.PlanarTemplate)
    throw rtl::Exception(NoListIndicatorsText);
  TQueryListFactory factory(calc, definition, query.NeedTotalRow, measure);
  factory.BuildGrid(query.Title);
  std::unique_ptr<calc::TCalcReport> built = factory.TakeReport();
  built->DetailName = query.Title;
  // Set again because the definition copied from a template is that of a variable-length report.
  built->Kind = taskmodel::rkList;
  built->Planar_DataRowHeight = QueryListRowHeight;
  if (!definition.PlanarTemplate)
    FitListRows(*built, measure);
  auto own = std::make_unique<taskmodel::TListQuery>(built.get(), &calc.Task());
  // The change factory keeps a reference to this query. Handing the pointer to the report
  // afterwards does not move the object.
  own->Assign(query);
  TQueryListChangeFactory change(calc, *built, *own, definition.GroupDef.get());
  change.ApplyOptions();
  built->AnalyseObj = std::move(own);
  return built;
}

} // namespace

calc::TCalcReport &MakeQueryListReport(calc::TTaskCalc &calc, calc::TCalcReport *report,
                                       std::unique_ptr<taskmodel::TListQuery> query,
                                       const TQueryListDefinition &definition,
                                       const taskmodel::ITextMeasure &measure) {
  // Columns did not change, so the sheet stays and only the options are applied. The report gets a
  // fresh query bound to it, and its old one is replaced once the changes are through.
  if (report && !query->Redefined) {
    auto own = std::make_unique<taskmodel::TListQuery>(report, &calc.Task());
    own->Assign(*query);
    TQueryListChangeFactory change(calc, *report, *own, definition.GroupDef.get());
    change.ApplyOptions();
    report->AnalyseObj = std::move(own);
    return *report;
  }
  std::unique_ptr<calc::TCalcReport> built = BuildQueryList(calc, *query, definition, measure);
  if (report) {
    // Rebuilt in place: what the report keeps of its own goes back after.
    const std::string name = report->Name;
    const std::int32_t rowHeight = report->Planar_DataRowHeight;
    const std::string group = report->Groupname;
    const taskmodel::TPrintOption print = report->PrintOption;
    calc.ForgetReport(*report);
    taskmodel::CopyReportDefinition(*report, *built);
    // The temporary report is destroyed on return, so the calculation must not go on knowing it.
    calc.ForgetReport(*built);
    report->Name = name;
    report->Planar_DataRowHeight = rowHeight;
    report->Groupname = group;
    report->PrintOption = print;
    // The query made in BuildQueryList is bound to the temporary report and goes with it, so a new
    // one is bound to this report.
    auto own = std::make_unique<taskmodel::TListQuery>(report, &calc.Task());
    own->Assign(*query);
    report->AnalyseObj = std::move(own);
    report->DefinitionChanged = true;
    report->AfterLoad();
    return *report;
  }
  // Name and print setting are set before ownership passes to the task with the registration.
  built->Name = calc.Task().Reports().UniqueRptName(QueryReportName);
  built->PrintOption.RowsPerPage = kListRowsPerPage;
  return static_cast<calc::TCalcReport &>(taskmodel::AddBuiltReport(calc.Task(), std::move(built)));
}

} // namespace analysis
