/*
 * Takes one workbook at a time through two calls: LoadScript reads it, works out the script for it
 * and leaves period, unit and sections in the object, and ImportWorkbook acts on that state. Sheet
 * cells first become planned records and rows; Write alone puts them into the tables, under a hold
 * that is rolled back on failure. Fixed reports go through the base class's plan, variable-length
 * ones through rows_, which replace the unit's old rows. The code map, the unit list and a
 * remembered overwrite answer outlive a workbook; sections and plan are renewed for each.
 */
#include "import/excel/excel_import.h"

#include <algorithm>
#include <set>

#include "calc/task/task_eval_context.h"
#include "common/files/file_paths.h"
#include "exchange/load/store_batch.h"
#include "import/excel/excel_script.h"
#include "lib/class/progress.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"

namespace import {

namespace {

// A sheet cell "B12" as row 11, column 1.
bool SheetPlace(const std::string &address, int &row, int &col) {
  // Blanks are trimmed and letters raised first, so " b12" is read as B12.
  return taskmodel::ParseGridAddress(rtl::UpperCase(rtl::Trim(address)), row, col);
}

// The data cell a report cell name stands for: an existing main cell that
// is a data cell, else null.
taskmodel::TDataCell *ImportCell(taskmodel::TReport &report, const std::string &name) {
  taskmodel::TCell *cell = report.CellByRef(name);
  // A null result makes PlanFixed and PlanRows leave the pair out, so a script naming a cell the
  // report lacks does not stop the import.
  if (!cell || !cell->IsMaincell())
    return nullptr;
  taskmodel::TMainCell *main = cell->MainCell();
  return main ? main->DataCell() : nullptr;
}

// PlanValue takes the main cell, while CellValue needs its data cell. Where ImportCell has
// returned a cell, this lookup of the same name passes the same tests, so its result is not null
// there.
taskmodel::TMainCell *MainOf(taskmodel::TReport &report, const std::string &name) {
  taskmodel::TCell *cell = report.CellByRef(name);
  return cell && cell->IsMaincell() ? cell->MainCell() : nullptr;
}

// A sheet cell counts as empty in a line when it holds nothing, blanks or
// a number equal to 0.
bool EmptyOrZero(const xls::TReadSheet &sheet, int row, int col) {
  const xls::TReadCell *cell = sheet.Cell(row, col);
  if (!cell)
    return true;
  // Booleans are judged by Number like figures, so one held as 0 does not keep a line in the
  // import.
  if (cell->Kind == xls::TReadKind::Number || cell->Kind == xls::TReadKind::Boolean)
    return cell->Number == 0;
  const std::string text = rtl::Trim(cell->Text);
  double number = 0;
  // Digits kept as text are tried as a number too: "0.00" counts as empty, "0.01" does not.
  return text.empty() || (rtl::TryStrToFloat(text, number) && number == 0);
}

} // namespace

TExcelScriptItem::TExcelScriptItem(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                   IImportHost &host, calc::TTaskCalc &calc)
    : TImportData(task, tables, host), calc_(calc) {}

// Expects the layout CheckExcelScript accepts: an optional block in braces, [task] with three
// definitions, [id] with code pairs, then the sections. The order matters, because the $id formula
// needs the Excel code that the [task] definitions yield.
void TExcelScriptItem::LoadScript(const std::string &file, std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string &line) { return rtl::Trim(line).empty(); });
  for (std::string &line : lines)
    line = rtl::Trim(line);
  // Cleared before the read: if the workbook or a formula fails below, no section is left and
  // ImportWorkbook does nothing.
  sections_.clear();
  book_ = xls::TReadBook::Read(file);
  file_ = file;
  baseName_ = common::ChangeFileExt(common::ExtractFileName(file), "");

  std::size_t i = 0;
  if (!lines.empty() && lines[0].starts_with("{")) {
    // A note closed on its first line leaves i at 0 and the step below moves it to 1. Without a
    // closing brace i runs past the end, and the [task] test refuses the script.
    while (i < lines.size() && !lines[i].ends_with("}"))
      ++i;
    ++i;
  }
  // The script was checked; a script that was not is refused here.
  if (i + 4 >= lines.size() || !rtl::SameText(lines[i], "[task]") ||
      !rtl::SameText(lines[i + 4], "[id]"))
    throw rtl::Exception("缺少关键字 [task]");
  std::string bbq, userid, btype;
  for (std::size_t k = i + 1; k <= i + 3; ++k) {
    const std::string &line = lines[k];
    const std::size_t eq = line.find('=');
    const std::string key = rtl::LowerCase(rtl::Trim(line.substr(0, eq)));
    const std::string formula = eq == std::string::npos ? "" : rtl::Trim(line.substr(eq + 1));
    std::string value;
    // An empty formula leaves the value empty, which selects the defaults set after the loop.
    if (!formula.empty())
      value = EvaluateExcelScriptFormula(calc_, task_, formula, "$fn", baseName_,
                                         "计算" + line + "时，发生错误！");
    if (key == "bbq")
      bbq = value;
    else if (key == "userid")
      userid = value;
    else if (key == "btype")
      btype = value;
  }
  period_ = bbq.empty() ? task_.Context().CurrentBbq : bbq;
  excelCode_ = userid;
  // Without a userid the workbook belongs to the registered user's own unit, whose type defaults
  // to "9" when RegisterType is 0 and to "0" otherwise. ImportWorkbook applies the same rule to
  // recognise that unit, so the two must change together.
  if (excelCode_.empty()) {
    excelCode_ = task_.RegInfo.UserId;
    unitType_ = btype.empty() ? (task_.RegInfo.RegisterType == 0 ? "9" : "0") : btype;
  } else {
    unitType_ = btype.empty() ? "0" : btype;
  }

  std::size_t j = i + 5;
  // A pair has the task code first, but the map is keyed by the Excel code: "1001=A01" stores A01
  // -> 1001. A later line for the same Excel code replaces the earlier one, and entries from
  // earlier workbooks stay until replaced.
  for (; j < lines.size() && !lines[j].starts_with("["); ++j) {
    const std::string &line = lines[j];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string left = rtl::Trim(line.substr(0, eq));
    const std::string right = rtl::Trim(line.substr(eq + 1));
    // The result of the $id formula is stored under this workbook's own Excel code, so the lookup
    // after the loop finds it like a listed pair.
    if (rtl::SameText(left, "$id"))
      excelMap_[excelCode_] = EvaluateExcelScriptFormula(calc_, task_, right, "$userid", excelCode_,
                                                         "计算" + line + "时，发生错误！");
    else
      excelMap_[right] = left;
  }
  const auto mapped = excelMap_.find(excelCode_);
  unitCode_ = mapped == excelMap_.end() ? excelCode_ : mapped->second;

  for (; j < lines.size(); ++j) {
    const std::string &line = lines[j];
    if (line.starts_with("[") && line.ends_with("]") && line.size() >= 2) {
      const std::string inner = line.substr(1, line.size() - 2);
      const std::size_t eq = inner.find('=');
      sections_.push_back({rtl::Trim(inner.substr(0, eq)),
                           eq == std::string::npos ? "" : rtl::Trim(inner.substr(eq + 1)),
                           {},
                           0,
                           false});
      continue;
    }
    if (sections_.empty())
      continue;
    TSection &section = sections_.back();
    if (ExcelLineStartsWith(line, "horz=")) {
      section.Horz = rtl::SameText(rtl::Trim(line.substr(5)), "true");
    } else if (ExcelLineStartsWith(line, "line=")) {
      // Bounded as the check bounds it: a sheet has no more lines.
      int n = 0;
      const std::string value = rtl::Trim(line.substr(5));
      const bool negative = value.starts_with("-");
      // A value that cannot be read or is too large leaves Line at 0, which PlanRows takes as
      // "down to the sheet's last line".
      if (rtl::TryDigitsToInt(negative ? value.substr(1) : value, n, 9) && n <= MaxExcelScriptLines)
        section.Line = negative ? -n : n;
    } else {
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos)
        continue;
      const std::vector<std::string> left = ExpandExcelRange(line.substr(0, eq));
      // Both sides row by row, paired by position.
      const std::vector<std::string> right = ExpandExcelRange(line.substr(eq + 1));
      // "B2:C3=D5:E6" gives B2-D5, C2-E5, B3-D6 and C3-E6. Cells left over on the longer side are
      // dropped.
      for (std::size_t k = 0; k < std::min(left.size(), right.size()); ++k)
        section.Pairs.push_back({left[k], right[k]});
    }
  }
}

// True lets the import go on: at once for a unit the unit report does not hold, otherwise by the
// answer. The seek leaves the table on the unit's record; parent and name are read from there over
// the caller's values, so both the question and the plan use the stored ones.
bool TExcelScriptItem::AdmitExistingUnit(std::string &name, std::string &upper) {
  taskmodel::TReport &unitReport = ReportNamed(task_.UnitReportName);
  taskmodel::TRpDataset &units = tables_.TableOf(unitReport)->Table();
  units.SetTag(taskmodel::MainIndexTag);
  if (!taskmodel::SeekUnitKeyInTable(units, period_, unitCode_, unitType_, UnitCodeWidth()))
    return true;
  if (units.Fields().FieldByName(taskmodel::UpidField))
    upper = rtl::Trim(units.GetFieldText(taskmodel::UpidField));
  if (units.Fields().FieldByName(taskmodel::UnitNameField))
    name = rtl::Trim(units.GetFieldText(taskmodel::UnitNameField));
  if (OnCurrentUnit)
    OnCurrentUnit(period_, unitCode_, unitType_);
  int answer = overwriteAnswer_;
  if (askOverwrite_) {
    answer =
        host_.Ask(name + "(" + unitCode_ + ExcelOverwriteText, AskCaption, ExcelOverwriteButtons);
    // AnswerNeverAsk comes as a flag on top of the button chosen. It is taken off before the
    // answer is kept and compared, since the equality tests below would otherwise match no button.
    if (answer & AnswerNeverAsk) {
      answer &= ~AnswerNeverAsk;
      askOverwrite_ = false;
      overwriteAnswer_ = answer;
    }
  }
  if (answer == AnswerThird)
    throw rtl::Exception(ExcelTerminalText);
  // The second button gives false: ImportWorkbook then returns without writing or counting the
  // workbook.
  return answer == AnswerFirst;
}

void TExcelScriptItem::ImportWorkbook() {
  if (sections_.empty())
    return;
  // The flag is set last, so if either call throws, the next workbook goes through both again.
  if (!unitsLoaded_) {
    totals::CheckSumWritable(task_);
    LoadTargetUnits();
    unitsLoaded_ = true;
  }
  std::string bbq = period_;
  // Short periods are padded with dashes to 8 characters before the check: "2024" becomes
  // "2024----" and "202401" becomes "202401--". One that is still not valid for the task gives way
  // to the current period without a message.
  if (bbq.size() < 8)
    bbq.append(8 - bbq.size(), '-');
  if (!taskmodel::IsValidBbq(bbq, task_.BbqKind))
    bbq = task_.Context().CurrentBbq;
  period_ = bbq;

  // The name is settled in rising priority: the unit code, the registered user's name for the own
  // unit, the name in taskUnits_, and last the one AdmitExistingUnit finds stored.
  std::string name = unitCode_, upper;
  const std::string ownType = task_.RegInfo.RegisterType == 0 ? "9" : "0";
  if (unitCode_ == task_.RegInfo.UserId && unitType_ == ownType) {
    upper = "--";
    name = task_.RegInfo.UserName;
  }
  for (const TImportUnit &listed : taskUnits_)
    if (listed.Code == unitCode_ && listed.Type == unitType_)
      name = listed.Name;
  // A code wider than the key would be cut there and meet another unit.
  if (static_cast<int>(unitCode_.size()) > UnitCodeWidth())
    throw rtl::Exception("Excel文件" + fs::ShownPath(file_) + "的单位代码\"" + unitCode_ +
                         "\"超过任务的代码长度" + std::to_string(UnitCodeWidth()) + "，不能导入。");
  if (!AdmitExistingUnit(name, upper))
    return;

  // A refused cell ends the planning below without clearing what was planned so far, so leftovers
  // are dropped before this workbook adds its own.
  rows_.clear();
  DropPlan();
  const TImportUnit unit{unitCode_, name, unitType_, upper};
  Bbq = period_;
  UnitCode = unitCode_;
  UnitType = unitType_;
  UnitName = name;
  ParentCode = upper;
  // The unit's record in the unit report, as it stands or new.
  TPlannedRecord unitRecord;
  unitRecord.Report = &ReportNamed(task_.UnitReportName);
  unitRecord.Bbq = period_;
  unitRecord.Unit = unit;
  unitRecord.Clear = false;
  AddPlanned(std::move(unitRecord));
  std::vector<taskmodel::TReport *> dropRows;
  for (const TSection &section : sections_) {
    const xls::TReadSheet *sheet = book_.SheetNamed(section.Sheet);
    // A section whose sheet this workbook lacks is passed over, so one script can serve workbooks
    // holding only some of the sheets.
    if (!sheet)
      continue;
    taskmodel::TReport &report = ReportNamed(section.Report);
    if (report.IsPlanar()) {
      // A report is noted even if no line of its sheet turns out to be filled, so an empty sheet
      // still removes the unit's old rows. Two sections for one report share a single deletion,
      // and the rows of both are kept.
      if (std::find(dropRows.begin(), dropRows.end(), &report) == dropRows.end())
        dropRows.push_back(&report);
      PlanRows(section, *sheet, report, unit);
    } else {
      PlanFixed(section, *sheet, report, unit);
    }
  }
  Write(dropRows);
  // Counted only once Write has returned, that is, after the commit.
  ++workbooks_;
}

// A code cell whose group is found goes through ExcelCodeText; any other cell, including a code
// cell without a group, is converted by its data type. A failure in converting or checking is
// thrown again with the place put in front of its message.
std::string TExcelScriptItem::CellValue(const xls::TReadSheet &sheet, int row, int col,
                                        const taskmodel::TDataCell &cell,
                                        const std::string &reportCell) {
  const std::string text = rtl::Trim(sheet.Text(row, col));
  const auto stored = [&]() -> std::string {
    if (cell.IsCodeCell())
      if (const taskmodel::TCode *group = task_.LookupCodeGroup(cell.CodeName))
        return ExcelCodeText(*group, text, cell.CodeDisplayFormat, cell.CodeIndex);
    switch (cell.DataType) {
    case taskmodel::dtDate:
      return ExcelDateText(text);
    case taskmodel::dtLogical:
      // An empty sheet cell stays empty here; ExcelLogicalText would turn it into "F".
      return text.empty() ? text : ExcelLogicalText(text);
    case taskmodel::dtNumeric:
      return ExcelNumberText(text, cell.Dec);
    case taskmodel::dtInteger:
      return ExcelNumberText(text, 0);
    default:
      return text;
    }
  };
  try {
    std::string value = stored();
    // Checked here, where the sheet's cell can be named ("202401" from
    // "2024年1月" is no date).
    if (const std::string fault = CellTextFault(cell, value); !fault.empty())
      throw rtl::Exception(fault.substr(std::string_view("的").size()));
    return value;
  } catch (const rtl::Exception &e) {
    throw rtl::Exception("Excel文件" + fs::ShownPath(file_) + "的工作表" + sheet.Name() + "单元格" +
                         ExcelCellName(row, col) + "不能导入报表表元" + reportCell + "：" +
                         e.Message);
  }
}

void TExcelScriptItem::PlanFixed(const TSection &section, const xls::TReadSheet &sheet,
                                 taskmodel::TReport &report, const TImportUnit &unit) {
  TPlannedRecord record;
  record.Report = &report;
  record.Bbq = period_;
  record.Unit = unit;
  record.Clear = false;
  // Pairs with an unreadable address or without a data cell are left out. The first value refused
  // leaves the method before the record joins the plan.
  for (const TPair &pair : section.Pairs) {
    int row = 0, col = 0;
    taskmodel::TDataCell *cell = ImportCell(report, pair.ReportCell);
    if (!SheetPlace(pair.ExcelCell, row, col) || !cell)
      continue;
    PlanValue(record, *MainOf(report, pair.ReportCell),
              CellValue(sheet, row, col, *cell, report.Name + "->" + pair.ReportCell));
  }
  AddPlanned(std::move(record));
}

void TExcelScriptItem::PlanRows(const TSection &section, const xls::TReadSheet &sheet,
                                taskmodel::TReport &report, const TImportUnit &unit) {
  struct TPlace {
    taskmodel::TDataCell *Cell;
    taskmodel::TMainCell *Main;
    const std::string *Name;
    int Row, Col;
  };
  std::vector<TPlace> places;
  for (const TPair &pair : section.Pairs) {
    TPlace place{ImportCell(report, pair.ReportCell), MainOf(report, pair.ReportCell),
                 &pair.ReportCell, 0, 0};
    if (SheetPlace(pair.ExcelCell, place.Row, place.Col) && place.Cell)
      places.push_back(place);
  }
  if (places.empty())
    return;
  const bool horz = section.Horz;
  // Lines run down the rows, or with horz across the columns; a line's
  // cells are those of the places' span the other way.
  const auto lineOf = [horz](const TPlace &p) { return horz ? p.Col : p.Row; };
  const auto acrossOf = [horz](const TPlace &p) { return horz ? p.Row : p.Col; };
  // The first usable pair alone decides where the lines start.
  const int first = lineOf(places.front());
  const int held = horz ? sheet.ColumnCount() : sheet.RowCount();
  // A positive Line is the last line counted from 1; zero or a negative one counts back from the
  // sheet's end. With 20 rows held, 15 gives index 14 (row 15), 0 gives 19 (row 20) and -2 gives
  // 17 (row 18), which leaves out two closing lines.
  const int last = section.Line >= 1 ? section.Line - 1 : held + section.Line - 1;
  // The span covers everything between the outermost places, mapped or not: with pairs in columns
  // B and E, a text in column C is enough to keep a line.
  int spanFrom = acrossOf(places.front()), spanTo = spanFrom;
  for (const TPlace &p : places) {
    spanFrom = std::min(spanFrom, acrossOf(p));
    spanTo = std::max(spanTo, acrossOf(p));
  }
  // Repeated keys are looked for only in audit-detail reports of units of type "0"; otherwise the
  // list stays empty and every filled line becomes a row.
  const std::vector<taskmodel::TDataCell *> keyCells =
      report.IsAuditDetailReport() && unit.Type == "0" ? report.KeyCells
                                                       : std::vector<taskmodel::TDataCell *>{};
  std::set<std::string> keys;
  for (int line = first; line <= std::min(last, xls::MaxReadRows - 1); ++line) {
    // Cancelling is asked for while rows are only being collected, before this workbook has
    // written anything.
    if (lib::IProgress *progress = Progress)
      progress->CheckCancel();
    bool empty = true;
    for (int across = spanFrom; across <= spanTo && empty; ++across)
      empty = horz ? EmptyOrZero(sheet, across, line) : EmptyOrZero(sheet, line, across);
    if (empty)
      continue;
    TPlannedRecord row;
    row.Report = &report;
    row.Bbq = period_;
    row.Unit = unit;
    for (const TPlace &p : places) {
      // Only a place's position across the line counts; its own line gives way to the running one.
      // Pairs at A5 and C5 read A8 and C8 when line is 7; with horz, pairs at B3 and B4 read D3
      // and D4 when line is 3.
      const int r = horz ? p.Row : line;
      const int c = horz ? line : p.Col;
      PlanValue(row, *p.Main, CellValue(sheet, r, c, *p.Cell, report.Name + "->" + *p.Name));
    }
    if (!keyCells.empty()) {
      // An audit-detail row whose key came before in this section is left
      // out.
      std::string key;
      // The key follows the order of KeyCells, not that of the script's pairs: values "01" and
      // "1234" give "01,1234,".
      for (taskmodel::TDataCell *keyCell : keyCells)
        for (const auto &[cell, value] : row.Values)
          if (cell == keyCell)
            key.append(value) += ',';
      if (!keys.insert(key).second)
        continue;
    }
    rows_.push_back(std::move(row));
  }
}

void TExcelScriptItem::Write(const std::vector<taskmodel::TReport *> &dropRows) {
  exchange::load::TStoreBatch hold;
  try {
    // All tables are held before the first write, so a table in use elsewhere stops the workbook
    // while nothing has changed yet. The same table may be named several times here, by dropRows
    // and by its sections.
    hold.Hold(tables_.TableOf(ReportNamed(task_.UnitReportName))->Table());
    for (taskmodel::TReport *report : dropRows)
      hold.Hold(tables_.TableOf(*report)->Table());
    for (const TSection &section : sections_)
      if (book_.SheetNamed(section.Sheet))
        hold.Hold(tables_.TableOf(ReportNamed(section.Report))->Table());
  } catch (const rtl::Exception &e) {
    rows_.clear();
    DropPlan();
    std::string message = e.Message;
    const std::string busy = exchange::load::StoreTableBusyText;
    // The busy text at the front is exchanged for one naming the workbook; whatever followed it is
    // kept.
    if (message.starts_with(busy))
      message = "数据表正被其他用户使用，Excel文件" + fs::ShownPath(file_) + "没有导入：" +
                message.substr(busy.size());
    throw rtl::Exception(message);
  }
  try {
    WritePlan();
    // The old rows must go before the new ones are appended, because the deletion goes by period
    // and unit and would take the new rows as well.
    for (taskmodel::TReport *report : dropRows) {
      taskmodel::TRpDataset &table = tables_.TableOf(*report)->Table();
      table.SetTag(taskmodel::MainIndexTag);
      taskmodel::DeleteUnitRecords(table, period_, unitCode_, unitType_, UnitCodeWidth());
    }
    for (const TPlannedRecord &row : rows_)
      AppendRow(*row.Report, row.Bbq, row.Unit, row.Values);
    rows_.clear();
    hold.Commit();
  } catch (...) {
    rows_.clear();
    DropPlan();
    hold.RollBack();
    throw;
  }
}

} // namespace import
