/*
 * Turns a plan's source rows, each a list of texts parallel to the copier's cell pairs, into
 * records of the report's open table. Execute collects the rows through OnFillSourceRows, checks
 * their widths, lists the keys the unit already has and lets CopyRows update or append. These
 * steps share the table's one cursor, so a row found by ForEachUnitRow is written right where the
 * walk stopped. The plan of typed rows feeds the copier from its own text, and InstallInitPlans
 * makes the plan types known to the registry.
 */
#include "analysis/initplans/init_plan_rows.h"

#include <algorithm>

#include "analysis/initplans/init_plan_codes.h"
#include "analysis/initplans/init_plan_other.h"
#include "calc/task/task_calc.h"
#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/units/unit_records.h"

namespace analysis {

namespace {

// Fills the first "%s" alone, so a text with several is completed by one call for each, from left
// to right.
std::string WithPlaceholder(std::string_view text, const std::string &value) {
  std::string result(text);
  if (const std::size_t at = result.find("%s"); at != std::string::npos)
    result.replace(at, 2, value);
  return result;
}

std::string ValueAt(const std::vector<std::string> &values, std::size_t index) {
  return index < values.size() ? rtl::Trim(values[index]) : std::string();
}

// The names of the table's own key cells, "," or ";" separated.
std::vector<std::string> TableKeyCellNames(const taskmodel::TReport &report) {
  // AuxKeyCells come first, then MainKeyCells, and a name in both is kept once: "A3;B3" and
  // "B3,C3" give A3, B3, C3.
  std::vector<std::string> names;
  for (const std::string &list : {report.AuxKeyCells, report.MainKeyCells})
    for (const std::string &piece :
         common::SplitToArray(common::ReplaceAllText(list, ";", ","), ","))
      if (const std::string name = rtl::Trim(piece);
          !name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  return names;
}

} // namespace

taskmodel::TRpDataset &InitPlanTable(const TInitPlanRun &run) {
  taskmodel::TReportTable *table = run.Calc.Tables().TableOf(run.Report);
  if (!table || !table->IsOpen())
    throw rtl::Exception("报表" + run.Report.Name + "的数据表没有打开!");
  return table->Table();
}

bool ForEachUnitRow(const TInitPlanRun &run, const std::function<bool()> &row) {
  taskmodel::TRpDataset &records = InitPlanTable(run);
  // The seek and the walk both need this index: the walk ends at the first row with another key,
  // so the unit's rows must stand together.
  records.SetTag(taskmodel::MainIndexTag);
  if (!taskmodel::SeekUnitKeyInTable(records, run.Period, run.UnitId, run.UnitType,
                                     run.Calc.Tables().Options().UnitCodeWidth))
    return false;
  for (; !records.Eof(); records.Next()) {
    if (rtl::Trim(records.GetFieldText(taskmodel::BbqField)) != rtl::Trim(run.Period) ||
        rtl::Trim(records.GetFieldText(taskmodel::UnitIdField)) != rtl::Trim(run.UnitId) ||
        rtl::Trim(records.GetFieldText(taskmodel::BtypeField)) != rtl::Trim(run.UnitType))
      return false;
    // Stopping on true leaves the cursor on that row, which FindExistingRow needs. A callback must
    // not move the cursor, or Next would go on from the wrong place.
    if (records.GetFieldText(taskmodel::TotalRowField) != "1" && row())
      return true;
  }
  return false;
}

void BeginUnitRow(const TInitPlanRun &run) {
  taskmodel::TRpDataset &records = InitPlanTable(run);
  records.BeginAppend();
  records.SetFieldText(taskmodel::BbqField, run.Period);
  records.SetFieldText(taskmodel::UnitIdField, run.UnitId);
  records.SetFieldText(taskmodel::BtypeField, run.UnitType);
  records.SetFieldText(taskmodel::TotalRowField, "0");
  if (records.Fields().FieldByName(taskmodel::UnitNameField))
    records.SetFieldText(taskmodel::UnitNameField, run.UnitName);
}

TCopyCellinfo ParseCopyCellinfo(std::string_view text) {
  TCopyCellinfo info;
  if (!text.empty() && text.front() == '*') {
    info.Key = true;
    text.remove_prefix(1);
  }
  // "*C3>A3" gives Key, Source C3 and Dest A3. Plain "A3" has no ">", so substr takes the whole
  // text and Dest repeats it.
  const std::size_t arrow = text.find('>');
  info.Source = std::string(text.substr(0, arrow));
  info.Dest = arrow == std::string_view::npos ? info.Source : std::string(text.substr(arrow + 1));
  return info;
}

// --- The copier ----------------------------------------------------------------------------

TCopyCellsCalcFactory::TCopyCellsCalcFactory(const TinitplaDataPlan &owner, TInitPlanRun &run,
                                             bool keyed, bool rowNumberInKey)
    : owner_(owner), run_(run), keyed_(keyed), rowNumberInKey_(rowNumberInKey) {}

std::string TCopyCellsCalcFactory::ReportText() const {
  const taskmodel::TReport &report = run_.Report;
  return report.DetailName.empty() ? report.Name : report.Name + "(" + report.DetailName + ")";
}

taskmodel::TRpDataset &TCopyCellsCalcFactory::Table() const {
  return InitPlanTable(run_);
}

taskmodel::TDataCell &TCopyCellsCalcFactory::DestCell(const TCopyCellinfo &pair) const {
  taskmodel::TDataCell *cell = run_.Report.DataCellByRef(pair.Dest);
  if (!cell)
    throw rtl::Exception(pair.Dest + "不是报表" + ReportText() + "的表元或者不存在!");
  return *cell;
}

// Joins the key pairs' values in the order of Cells. A text cell of Len 4 holding "01" and an 'N'
// cell of Len 6 and Dec 2 holding "5" give "01  5.00  ". A value longer than Len is cut to it, and
// text that is no number counts as 0. An empty value adds nothing, not even blanks, so a row
// without key values has an empty key.
std::string TCopyCellsCalcFactory::KeyOfValues(const std::vector<std::string> &values) const {
  std::string key;
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    if (!Cells[i].Key)
      continue;
    const taskmodel::TDataCell &cell = DestCell(Cells[i]);
    std::string value = ValueAt(values, i);
    if (!value.empty()) {
      if (cell.TypeLetter() == 'N')
        value = rtl::FloatToFixedText(rtl::StrToFloatDef(value, 0), cell.Dec);
      value.resize(static_cast<std::size_t>(std::max(cell.Len, 0)), ' ');
    }
    key += value;
  }
  return key;
}

void TCopyCellsCalcFactory::LoadExistingRows() {
  existing_.clear();
  taskmodel::TRpDataset &records = Table();
  ForEachUnitRow(run_, [this, &records] {
    std::vector<std::string> values;
    for (const TCopyCellinfo &pair : Cells) {
      const taskmodel::TDataCell *cell = run_.Report.DataCellByRef(pair.Dest);
      if (!cell)
        throw rtl::Exception(WithPlaceholder(CellMissingForInitText, pair.Dest));
      values.push_back(records.GetFieldText(cell->FieldName()));
    }
    // The table's own texts pass through KeyOfValues just as source values do; without that the
    // two sides could not be compared.
    const std::string key = KeyOfValues(values);
    if (std::find(existing_.begin(), existing_.end(), key) == existing_.end())
      existing_.push_back(key);
    return false;
  });
}

// The unit's first row whose key, in the same normal form as the source
// row's, is the key asked for.
bool TCopyCellsCalcFactory::FindExistingRow(const std::string &key) {
  // Walks the table itself, not existing_, so it also finds records CopyRows posted earlier in
  // this run. On true the cursor stands on the match, ready to be written.
  taskmodel::TRpDataset &records = Table();
  return ForEachUnitRow(run_, [this, &records, &key] {
    std::vector<std::string> values;
    for (const TCopyCellinfo &pair : Cells)
      values.push_back(records.GetFieldText(DestCell(pair).FieldName()));
    return gbk::SameText(KeyOfValues(values), key);
  });
}

// Each of the table's own key cells must get a non-empty value from the row, whether or not its
// pair is marked as a key. A cell that no pair writes to counts as empty and raises too.
void TCopyCellsCalcFactory::CheckTableKeyCells(const std::vector<std::string> &values) const {
  for (const std::string &name : TableKeyCellNames(run_.Report)) {
    if (!run_.Report.DataCellByRef(name))
      throw rtl::Exception(NoKeyCellText);
    std::string value;
    for (std::size_t i = 0; i < Cells.size(); ++i)
      if (rtl::UpperCase(Cells[i].Dest) == rtl::UpperCase(name))
        value = ValueAt(values, i);
    if (value.empty())
      throw rtl::Exception(EmptyKeyCellText);
  }
}

void TCopyCellsCalcFactory::CheckValueWidths(const TSourceRows &rows) const {
  taskmodel::TRpDataset &records = Table();
  for (std::size_t i = 0; i < Cells.size(); ++i) {
    const xbase::Field4 &field = records.RequireField(DestCell(Cells[i]).FieldName());
    if (field.type != 'C')
      continue;
    for (const std::vector<std::string> &values : rows) {
      const std::string value = ValueAt(values, i);
      if (static_cast<int>(value.size()) <= field.len)
        continue;
      const std::string unit =
          run_.UnitName.empty() ? run_.UnitId : run_.UnitId + "(" + run_.UnitName + ")";
      // The placeholders are filled from left to right, so these calls must follow the order in
      // ValueTooWideText: unit, report, cell, width.
      std::string text = WithPlaceholder(ValueTooWideText, unit);
      text = WithPlaceholder(text, ReportText());
      text = WithPlaceholder(text, Cells[i].Dest);
      throw rtl::Exception(WithPlaceholder(text, std::to_string(field.len)));
    }
  }
}

// Writes the source rows in order and returns how many were written, updates included.
int TCopyCellsCalcFactory::CopyRows(const TSourceRows &rows) {
  taskmodel::TReport &report = run_.Report;
  taskmodel::TRpDataset &records = Table();
  const taskmodel::ICellCodeGroup *codes = nullptr;
  std::string codeCell;
  // Without a planar report whose key code cell has a data cell, codes stays null and no appended
  // row gets the option flag.
  if (report.Kind == taskmodel::rkPlanar && report.KeyCodeCell && report.KeyCodeCell->DataCell()) {
    codeCell = report.KeyCodeCell->CellName();
    codes = report.CodeGroup(report.KeyCodeCell->DataCell()->CodeName);
  }
  int count = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> &values = rows[r];
    const std::string key = KeyOfValues(values);
    // With row numbers, a key "01" is listed as "001" for row 0 and "101" for row 1, so equal keys
    // in two source rows do not meet. FindExistingRow still gets the plain key.
    const std::string listed = rowNumberInKey_ ? std::to_string(r) + key : key;
    bool exists = false;
    if (keyed_ && !listed.empty()) {
      // A new key is listed at once, so when two source rows of a keyed copier share a key, the
      // first is appended and the second updates that record. An empty text is not looked up and
      // its row is appended.
      exists = std::find(existing_.begin(), existing_.end(), listed) != existing_.end();
      if (!exists)
        existing_.push_back(listed);
    }
    if (exists) {
      // A listed key with no matching record is passed over: nothing is written or counted.
      if (!FindExistingRow(key))
        continue;
      records.RecordLock();
      for (std::size_t i = 0; i < Cells.size(); ++i)
        if (const std::string value = ValueAt(values, i); !value.empty())
          records.SetFieldText(DestCell(Cells[i]).FieldName(), value);
      records.Flush();
    } else {
      // Checked before BeginUnitRow, so a refused row does not leave a half-filled append open on
      // the table.
      CheckTableKeyCells(values);
      BeginUnitRow(run_);
      for (std::size_t i = 0; i < Cells.size(); ++i) {
        const std::string value = ValueAt(values, i);
        if (value.empty())
          continue;
        records.SetFieldText(DestCell(Cells[i]).FieldName(), value);
        // A total code's row is left out of the table's totals.
        if (codes && gbk::SameText(Cells[i].Dest, codeCell) && !codes->IsLeafCode(value))
          records.SetFieldText(taskmodel::OptionField, "1");
      }
      records.Post();
      records.Flush();
    }
    ++count;
    // Comes after the flush, for updates as well as appends, so the callback meets a record that
    // is already written.
    owner_.NotifyRowAdded(run_);
  }
  return count;
}

int TCopyCellsCalcFactory::Execute() {
  // With no pair marked, the whole row is its key, and a keyed copier then matches only rows equal
  // in every copied cell.
  if (std::none_of(Cells.begin(), Cells.end(), [](const TCopyCellinfo &c) { return c.Key; }))
    for (TCopyCellinfo &pair : Cells)
      pair.Key = true;
  TSourceRows rows;
  if (OnFillSourceRows)
    OnFillSourceRows(rows);
  // The order matters: widths are checked while nothing is written yet, and the existing keys must
  // be listed before CopyRows chooses between update and append.
  CheckValueWidths(rows);
  LoadExistingRows();
  return CopyRows(rows);
}

// --- Typed rows ----------------------------------------------------------------------------

std::string JoinPlanRowValues(const std::vector<std::string> &values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i)
      text += ',';
    const std::string &value = values[i];
    const bool quoted = value.find(',') != std::string::npos || (!value.empty() && value[0] == '"');
    text += quoted ? common::QuoteText(value) : value;
  }
  return text;
}

std::vector<std::string> SplitPlanRowValues(std::string_view text) {
  std::vector<std::string> values;
  if (text.empty())
    return values;
  // "a,,b" gives three values, the middle one empty, and "," gives two empty ones. Empty text has
  // returned no values above, so a row of one empty value comes back with none, and FillRows pads
  // it again.
  std::string_view cursor = text;
  values.push_back(common::NextField(cursor, ','));
  while (!cursor.empty())
    values.push_back(common::NextField(cursor, ','));
  // "a," ends in an empty value the cursor no longer shows.
  if (text.back() == ',')
    values.push_back(std::string());
  return values;
}

std::string TinitplaDataPlan_FixRows::Description() const {
  if (Cells.empty() || Rows.empty())
    return NoColumnsChosenText;
  return "添加由" + Cells.front() + "等指定的" + std::to_string(Rows.size()) + "行数据!";
}

int TinitplaDataPlan_FixRows::FillRows(TInitPlanRun &run) {
  if (!AppliesToUnitType(run.UnitType))
    return 0;
  TCopyCellsCalcFactory copier(*this, run, false, true);
  for (const std::string &item : Cells)
    copier.Cells.push_back(ParseCopyCellinfo(rtl::Trim(item)));
  copier.OnFillSourceRows = [this](TCopyCellsCalcFactory::TSourceRows &rows) {
    // Each row is copied and brought to the length of Cells: a short one gets empty values,
    // surplus values are dropped, and the plan's own Rows stay as they are.
    for (std::vector<std::string> values : Rows) {
      values.resize(Cells.size());
      rows.push_back(std::move(values));
    }
  };
  return copier.Execute();
}

void TinitplaDataPlan_FixRows::WriteOwnKeys(std::string &text) const {
  std::string cells;
  for (std::size_t i = 0; i < Cells.size(); ++i)
    cells += (i ? "," : "") + Cells[i];
  AddPlanValue(text, "cells", cells);
  // Rows {"01","5"} and {"02",""} become the lines "1=01,5" and "2=02,". AddPlanValue then quotes
  // the whole, as it holds "="; bare, its lines would read as further keys of the plan.
  std::string datas;
  for (std::size_t r = 0; r < Rows.size(); ++r)
    datas += (r ? "\r\n" : "") + std::to_string(r + 1) + "=" + JoinPlanRowValues(Rows[r]);
  AddPlanValue(text, "datas", datas);
}

void TinitplaDataPlan_FixRows::ReadOwnKeys(std::string_view text) {
  Cells.clear();
  for (const std::string &item : common::SplitToArray(PlanValue(text, "cells"), ","))
    if (!rtl::Trim(item).empty())
      Cells.push_back(rtl::Trim(item));
  Rows.clear();
  const std::string datas = PlanValue(text, "datas");
  for (const std::string &line : common::SplitToArray(datas, "\r\n")) {
    // The number before "=" is not used: rows keep the order of their lines. Only the first "="
    // splits, so values may hold others.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    Rows.push_back(SplitPlanRowValues(std::string_view(line).substr(equals + 1)));
  }
}

void InstallInitPlans() {
  TinitplaDataPlanClasses &classes = InitPlanClasses();
  // A second call does nothing; without this check Register would raise on a type it already has.
  // Call this before plans are read, since AddFromText passes over unregistered types.
  if (classes.Count() > 0)
    return;
  classes.Register([] { return std::make_unique<TinitplaDataPlan_CODEGROUP>(); });
  classes.Register([] { return std::make_unique<TinitplaDataPlan_FixRows>(); });
  classes.Register([] { return std::make_unique<TinitplaDataPlan_othertable>(); });
  classes.Register([] { return std::make_unique<TinitplaDataPlan_URL>(); });
  classes.Register([] { return std::make_unique<TinitBasicDataPlan_URL>(); });
}

} // namespace analysis
