/*
 * Answers the evaluator's questions about a task: which cell a name means, what that cell reads,
 * and what rows and other returns hold. Report adapters turn names into cells, the report tables
 * are opened on demand, and the evaluation context joins the two under a current return, that is a
 * period, unit code and unit type. CurrentKey settles that return, ValuesInCells whether values
 * come from the cells in memory or from table records, and CellValue follows both. Lookups that
 * move a table do so inside a position scope, since other reads depend on the record it stands on.
 * For batch runs, read cells are kept and stamped with a generation, and a kept value counts only
 * while its stamp and its table's record still match.
 */
#include "calc/task/task_eval_context.h"

#include <algorithm>
#include <atomic>

#include "calc/compiler/formula_compiler.h"
#include "calc/eval/formula_eval.h"
#include "common/tables/xbase_field_read.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/text/key_value_text.h"
#include "taskmodel/text/period_codes.h"

namespace calc {

using taskmodel::TCell;
using taskmodel::TDataCell;
using taskmodel::TMainCell;
using taskmodel::TReport;
using taskmodel::TRpDataset;

namespace {

// Gives null when the report is some other implementation of the interface, so callers test the
// result before using it.
TReport *TaskEvalReportOf(IFormulaReport &report) {
  auto *adapter = dynamic_cast<TTaskFormulaReport *>(&report);
  return adapter ? &adapter->Report() : nullptr;
}

// The main cell a name stands for: a head/tail cell, or the block covering
// a grid address.
TMainCell *TaskEvalMainCellOf(const TReport &report, std::string_view name) {
  // A name with an arrow in it is no reference to a cell of this report, so it is turned away
  // before the lookup.
  if (name.find("->") != std::string_view::npos)
    return nullptr;
  TCell *cell = report.CellByRef(name);
  // A position inside a merged block leads to the block's main cell here, so a name for a covered
  // position reads the same cell as the block's own name.
  return cell ? cell->LinkedMaincell() : nullptr;
}

// The kind is tested before DataCell is taken, so labels and unknown names both come back as null.
TDataCell *TaskEvalDataCellOf(const TReport &report, std::string_view name) {
  TMainCell *main = TaskEvalMainCellOf(report, name);
  return main && main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
}

// A table field's text as a cell holds it: types without a table value
// (pictures, documents) read empty.
std::string TaskEvalFieldValue(TRpDataset &table, const TDataCell &cell) {
  // The letter is checked before the table is touched, so for an unlisted type the field is not
  // even looked up.
  if (std::string_view("CDILMNB").find(cell.TypeLetter()) == std::string_view::npos)
    return {};
  return table.GetFieldText(cell.FieldName());
}

// A table without the option field has no skipped rows. Only the first character counts: "1" and
// "10" both skip the row, while "01" does not.
bool TaskEvalRowSkipped(TRpDataset &table) {
  return table.Fields().FieldByName(taskmodel::OptionField) &&
         table.GetFieldText(taskmodel::OptionField).starts_with("1");
}

} // namespace

// --- Reports and the task -----------------------------------------------------------

IFormulaTask *TTaskFormulaReport::Task() const {
  return &task_;
}

// An unknown name or a cell without a position gives a default TCellInfo. A label gets a blank as
// its letter, which tells it from a data cell.
TCellInfo TTaskFormulaReport::LookupCell(std::string_view upperName) const {
  TMainCell *main = TaskEvalMainCellOf(report_, upperName);
  if (!main || !main->Position)
    return {};
  TCellInfo info;
  const bool data = main->Kind == taskmodel::ckData;
  info.Letter = data ? main->DataCell()->TypeLetter() : ' ';
  // Head cells return before Row and Col are filled, so callers must not use the grid address of a
  // VariableCell.
  if (main->Position->IsHeadCell()) {
    info.Kind = TCellInfo::VariableCell;
    return info;
  }
  info.Kind = TCellInfo::MainCell;
  info.Row = main->Position->Row;
  info.Col = main->Position->Col;
  return info;
}

// Returns 0 for an empty position, a position merely covered by a block, and a label. Unlike the
// lookup by name, it does not go on to the covering block.
char TTaskFormulaReport::DataCellLetterAt(int row, int col) const {
  TCell *cell = report_.CellAt(row, col);
  if (!cell || !cell->IsMaincell() || cell->MainCell()->Kind != taskmodel::ckData)
    return 0;
  return cell->MainCell()->DataCell()->TypeLetter();
}

// A formula of blanks alone counts as none. Otherwise the text is returned untrimmed, just as the
// cell holds it.
std::optional<std::string> TTaskFormulaReport::CellCompiledFormula(std::string_view name) const {
  TDataCell *cell = TaskEvalDataCellOf(report_, name);
  if (!cell || rtl::Trim(cell->FormulaHz).empty())
    return std::nullopt;
  return cell->FormulaHz;
}

bool TTaskFormulaReport::CellNeedsAdjust(std::string_view name) const {
  TDataCell *cell = TaskEvalDataCellOf(report_, name);
  return cell && cell->NeedAdjust();
}

// Names come row by row, left to right. Covered positions are passed over, so a merged block
// appears once, under its main cell's address.
std::vector<std::string> TTaskFormulaReport::MainCellNames() const {
  std::vector<std::string> names;
  for (int r = 0; r < report_.RowCount; ++r)
    for (int c = 0; c < report_.ColCount; ++c)
      if (TCell *cell = report_.CellAt(r, c); cell && cell->IsMaincell())
        names.push_back(common::CellNameAt(r, c));
  return names;
}

// Each report gets one adapter, made at its first request and held by pointer. The address
// therefore stays the same for later calls, which the kept cell names rely on because they are
// keyed by it. The cast is needed because this method is const while the adapter takes a
// changeable task.
TTaskFormulaReport &TTaskFormulaTask::Of(TReport &report) const {
  auto &slot = reports_[&report];
  if (!slot)
    slot = std::make_unique<TTaskFormulaReport>(report, const_cast<TTaskFormulaTask &>(*this));
  return *slot;
}

IFormulaReport *TTaskFormulaTask::FindReport(std::string_view name) const {
  TReport *report = taskmodel::FileReportOf(task_, rtl::Trim(name));
  return report ? &Of(*report) : nullptr;
}

IFormulaReport *TTaskFormulaTask::UnitReport() const {
  return task_.UnitReportName.empty() ? nullptr : FindReport(task_.UnitReportName);
}

// A negative index means that no such item exists, so it must be turned away before the cast to an
// unsigned index.
std::optional<std::string> TTaskFormulaTask::CalcItemFormula(std::string_view name) const {
  int index = task_.CalcItemIndex(std::string(name));
  if (index < 0)
    return std::nullopt;
  return task_.CalcItems[static_cast<std::size_t>(index)].Formula;
}

// Names keep the order of their first mention and are compared exactly, so case matters. Reports
// listing "A B" and then "B C" give A, B, C.
void CollectDependentReportNames(const taskmodel::TTask &task, std::vector<std::string> &names) {
  names.clear();
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    const TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    if (!report)
      continue;
    for (const std::string &name : common::SplitToArray(report->RelationshipRps, " "))
      if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  }
}

// --- Report tables --------------------------------------------------------------------

taskmodel::TReportTableOptions TTaskReportTables::OptionsOf(const taskmodel::TTask &task) {
  return {task.Options().Option.UnitCodeWidth(),
          taskmodel::GetKeyInt(task.OptionText, "DbVersion", 1)};
}

// A related task opened for its tables only: its task file and periods
// read, its reports made from their files as they are asked for.
struct TTaskReportTables::TRelatedTask {
  // The order of the members matters. Task takes the loader's address, so Loader is built first
  // and destroyed last, and the reports made from the task go before the task does.
  taskmodel::TReportFileLoader Loader;
  taskmodel::TTask Task{&Loader};
  struct TOpenReport {
    // Table is built on this report, so it is declared after it and destroyed before it.
    std::unique_ptr<taskmodel::TTaskReport> Report;
    std::unique_ptr<taskmodel::TReportTable> Table; // null: none to read
  };
  std::map<std::string, TOpenReport> Reports; // by upper-case name
};

TTaskReportTables::TTaskReportTables(taskmodel::TTask &task, xbase::Code4 &engine)
    : task_(task), engine_(engine) {}
// Defined here and not in the header because destroying the related tasks needs the complete
// TRelatedTask type.
TTaskReportTables::~TTaskReportTables() = default;

// Destroys the table objects, so pointers got from TableOf, OpenListTable or RelatedTableOf must
// not be used afterwards. FollowDataSet is the milder step, which keeps the task's own table
// objects.
void TTaskReportTables::CloseAll() {
  tables_.clear();
  related_.clear();
}

// Moves the tables to the task's present data set folder. The table objects survive, so pointers
// to them stay valid, while related tasks are dropped and opened again when next asked for.
void TTaskReportTables::FollowDataSet() {
  related_.clear();
  for (auto &[report, table] : tables_) {
    table->Close();
    // The handler sits inside the loop so that one table failing to open does not stop the others
    // from being reopened.
    try {
      table->Open(task_.Paths().DataSetPath() + report->Name + ".dbf");
    } catch (const rtl::Exception &) {
      // Left closed: the next TableOf tries again and raises the reason.
    }
  }
}

// The alias is matched without regard to case. A failed attempt is stored as null too, so a
// missing or unreadable task is tried once and then stays without values until CloseAll or
// FollowDataSet clears the list.
TTaskReportTables::TRelatedTask *TTaskReportTables::RelatedTask(const std::string &alias) {
  const std::string key = gbk::UpperCase(alias);
  auto found = related_.find(key);
  if (found != related_.end())
    return found->second.get();
  std::unique_ptr<TRelatedTask> related;
  const std::string path = task_.Paths().RelatedTaskPath(alias);
  if (!path.empty() && fs::FileExists(path)) {
    related = std::make_unique<TRelatedTask>();
    try {
      related->Task.Open(path, false);
    } catch (const rtl::Exception &) {
      // A task that cannot be read gives no values, as a missing one.
      related.reset();
    }
  }
  return (related_[key] = std::move(related)).get();
}

// Finds a table of another task, or null when there is none to read. The periods pointer is set as
// soon as the task itself opens, even if its table then turns out to be missing, and is left alone
// when the task cannot be opened.
taskmodel::TReportTable *TTaskReportTables::RelatedTableOf(const std::string &alias,
                                                           const std::string &name,
                                                           const rtl::TStringList *&periods) {
  TRelatedTask *related = RelatedTask(alias);
  if (!related)
    return nullptr;
  periods = &related->Task.BbqList;
  // The upper-case key lets differently written names share one entry.
  const std::string key = gbk::UpperCase(name);
  auto found = related->Reports.find(key);
  if (found == related->Reports.end()) {
    TRelatedTask::TOpenReport open;
    // Only a report the task lists, read inside that task's folder.
    taskmodel::TTask &task = related->Task;
    // An unlisted name leaves the file path empty, so nothing is loaded for it and the entry is
    // stored without a table.
    bool listed = false;
    for (int i = 0; i < task.ReportNames.Count() && !listed; ++i)
      listed = gbk::SameText(task.ReportNames[i], name);
    const std::string file = listed ? task.Paths().ReportFilePath(name) : std::string();
    try {
      if (!file.empty() && fs::FileExists(file))
        open.Report = related->Loader.LoadReport(task, name, file);
      auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(open.Report.get());
      const std::string dbf = task.Paths().DataSetPath() + name + ".dbf";
      // The table is opened only for a data report whose file is there. In other cases Table stays
      // null, which is an ordinary outcome and not an error.
      if (report && report->Report().IsDataReport() && fs::FileExists(dbf)) {
        open.Table =
            std::make_unique<taskmodel::TReportTable>(report->Report(), engine_, OptionsOf(task));
        open.Table->Open(dbf);
      }
    } catch (const rtl::Exception &) {
      // A report or table that cannot be read gives no values.
      open.Table.reset();
    }
    // Stored whether or not a table was opened, so a report that cannot be read is not loaded
    // again on the next lookup.
    found = related->Reports.emplace(key, std::move(open)).first;
  }
  return found->second.Table && found->second.Table->IsOpen() ? found->second.Table.get() : nullptr;
}

// Gives the table of a data report, opening it at first use. Errors from opening reach the caller
// here, unlike those of related tasks.
taskmodel::TReportTable *TTaskReportTables::TableOf(TReport &report) {
  // A report that is no data report is never opened here. It has a table only if OpenListTable
  // made one earlier.
  if (!report.IsDataReport()) {
    auto found = tables_.find(&report);
    return found == tables_.end() ? nullptr : found->second.get();
  }
  auto &slot = tables_[&report];
  if (!slot) {
    auto table = std::make_unique<taskmodel::TReportTable>(report, engine_, Options());
    table->Open(task_.Paths().DataSetPath() + report.Name + ".dbf");
    // The change log is attached when the object is made. Later reopening works on the same object
    // and does not attach it again.
    table->SetChangeLog(task_.Context().IsSdmsTask() ? task_.ChangeLog : nullptr);
    slot = std::move(table);
  } else if (!slot->IsOpen()) {
    // The object exists but is closed, as after a failed reopening in FollowDataSet. It is opened
    // in place so that earlier pointers to it stay good.
    slot->Open(task_.Paths().DataSetPath() + report.Name + ".dbf");
  }
  return slot.get();
}

// Opens a list's table, or makes its file afresh when recreate is set. An open table is returned
// untouched if recreate is false. Reports of other kinds raise an exception before the table map
// is touched.
taskmodel::TReportTable &TTaskReportTables::OpenListTable(TReport &report, bool recreate) {
  if (report.Kind != taskmodel::rkList && report.Kind != taskmodel::rkHoriList)
    throw rtl::Exception("报表" + report.Name + "不是清单列表!");
  auto &slot = tables_[&report];
  const std::string path = task_.Paths().DataSetPath() + report.Name + ".dbf";
  // A table made afresh keeps its object: the list's sheet holds its grid
  // on it.
  if (slot && (recreate || !slot->IsOpen()))
    slot->Open(path, recreate);
  if (!slot) {
    auto table = std::make_unique<taskmodel::TReportTable>(report, engine_, Options());
    table->Open(path, recreate);
    slot = std::move(table);
  }
  return *slot;
}

// --- Keys -------------------------------------------------------------------------------

bool TTaskEvalContext::ValuesInCells() {
  // The cells in memory belong to the task's own current return, so as soon as a key override
  // names a return, values must come from the tables instead.
  return !keyOverride_ && Task().Context().ValuesInCells;
}

// Null when the task names no unit report or its table is not open. The record is not checked
// here, so callers that read fields test Eof and RecNo first.
TRpDataset *TTaskEvalContext::UnitTable() {
  TReport *units = taskmodel::FileReportOf(Task(), Task().UnitReportName);
  taskmodel::TReportTable *table = units ? tables_.TableOf(*units) : nullptr;
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

// The order decides: an override wins, then in table mode the record the unit list stands on, and
// last the key held in the context. In table mode the result therefore changes when the unit list
// moves, which is why callers take the key before they seek.
TReturnKey TTaskEvalContext::CurrentKey() {
  if (keyOverride_)
    return *keyOverride_;
  const taskmodel::TTaskContext &context = Task().Context();
  if (!context.ValuesInCells) {
    TRpDataset *units = UnitTable();
    if (units && !units->Eof() && units->RecNo() > 0)
      return {units->GetFieldText(taskmodel::BbqField), units->GetFieldText(taskmodel::UnitIdField),
              units->GetFieldText(taskmodel::BtypeField)};
  }
  return {context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype};
}

std::string TTaskEvalContext::CurrentParentCode() {
  // An override also counts as table mode here, so the code comes from the record the unit list
  // stands on. AtReturn puts the list on the right record for that.
  if (!ValuesInCells())
    if (TRpDataset *units = UnitTable(); units && !units->Eof() && units->RecNo() > 0)
      return units->Fields().FieldByName(taskmodel::UpidField)
                 ? units->GetFieldText(taskmodel::UpidField)
                 : std::string();
  return Task().Context().CurrentUpid;
}

// Calls read with the unit list on the current return's record and reports whether it was called.
// In cells mode the record has to be sought first, while in table mode the list's present record
// is the current return.
bool TTaskEvalContext::AtUnitRecord(const std::function<void(TRpDataset &)> &read) {
  TRpDataset *units = UnitTable();
  if (!units)
    return false;
  taskmodel::TRpPositionScope keep(*units);
  if (ValuesInCells()) {
    // UnitKey is laid out for the main index, so that index must be selected before the seek.
    units->SetTag(taskmodel::MainIndexTag);
    if (!units->Seek(UnitKey(CurrentKey())))
      return false;
  }
  if (units->Eof() || units->RecNo() <= 0)
    return false;
  read(*units);
  return true;
}

// Stays false when there is no unit list or no record of the return in it.
bool TTaskEvalContext::CheckTag() {
  bool set = false;
  AtUnitRecord([&](TRpDataset &units) { set = TaskEvalRowSkipped(units); });
  return set;
}

bool TTaskEvalContext::ParentCodeExists() {
  bool exists = false;
  AtUnitRecord([&](TRpDataset &units) {
    // The unit whose id equals the registered user id needs no parent. Any other unit needs its
    // parent code to be in the list as a summary unit.
    exists = units.GetFieldText(taskmodel::UnitIdField) == Task().RegInfo.UserId;
    if (!exists && units.Fields().FieldByName(taskmodel::UpidField))
      exists = SummaryUnit(units.GetFieldText(taskmodel::UpidField)).has_value();
  });
  return exists;
}

std::optional<std::pair<std::string, std::string>>
TTaskEvalContext::SummaryUnit(std::string_view code) {
  // Looks up the entry of type "9" with this code in the current period, and returns its own code
  // and its parent's. Callers can climb the hierarchy with the second value.
  TRpDataset *units = UnitTable();
  if (!units || !units->Fields().FieldByName(taskmodel::UpidField))
    return std::nullopt;
  // Made before the list moves, because CurrentKey may read the period from the very record the
  // list stands on.
  TReturnKey key{CurrentKey().Period, std::string(code), "9"};
  taskmodel::TRpPositionScope keep(*units, taskmodel::MainIndexTag);
  if (!units->Seek(UnitKey(key)))
    return std::nullopt;
  return std::make_pair(units->GetFieldText(taskmodel::UnitIdField),
                        units->GetFieldText(taskmodel::UpidField));
}

// Read like any other cell, so it follows the current return, a key override included. It is empty
// if the task names no unit name cell.
std::string TTaskEvalContext::CurrentUnitName() {
  IFormulaReport *units = task_.UnitReport();
  if (!units || Task().UnitNameCell.empty())
    return {};
  return ReadCell(*units, gbk::UpperCase(Task().UnitNameCell)).Value;
}

// With OwnTablePeriod set, the period comes from the record the report's own table stands on.
// Without such a record, or with the setting off, it is that of the current return.
std::string TTaskEvalContext::FunctionPeriod(IFormulaReport &report) {
  if (Task().Context().OwnTablePeriod) {
    TReport *r = TaskEvalReportOf(report);
    taskmodel::TReportTable *table = r ? tables_.TableOf(*r) : nullptr;
    if (table && table->IsOpen() && !table->Table().Eof() && table->Table().RecNo() > 0)
      return table->Table().GetFieldText(taskmodel::BbqField);
  }
  return CurrentKey().Period;
}

std::optional<std::string> TTaskEvalContext::ShownReportName() {
  taskmodel::ITaskBook *book = taskmodel::Messenger().GetTaskBook();
  taskmodel::TReport *shown = book ? book->ShownReport() : nullptr;
  if (!shown)
    return std::nullopt;
  return shown->Name;
}

// The code is checked first so that an unknown code gives no value, which a caller can tell from a
// known code whose caption is empty.
std::optional<std::string> TTaskEvalContext::CodeCaption(std::string_view group,
                                                         std::string_view code, int column) {
  const taskmodel::TCode *found = Task().LookupCodeGroup(group);
  if (!found || !found->HasCodeText(code))
    return std::nullopt;
  return found->GetCodeField(code, column);
}

// A negative n goes back in time, as ReadPriorCell uses it. An empty result is treated there as no
// such period.
std::string TTaskEvalContext::PeriodAfter(std::string_view period, int n) {
  return taskmodel::BbqAfter(period, Task().BbqKind, n);
}

std::string TTaskEvalContext::UnitKey(const TReturnKey &key) const {
  // Made for every return of a batch run: the width alone, not the whole
  // table options (their version is parsed from the option text).
  return taskmodel::MakeUnitKey(key.Period, key.UnitCode, key.UnitType,
                                Task().Options().Option.UnitCodeWidth());
}

// Runs read as if key were the current return. The override, the count of nested calls and the
// context's cells mode go back to their former state when it ends, also when read throws, so calls
// may be nested.
void TTaskEvalContext::WithReturn(const TReturnKey &key, const std::function<void()> &read) {
  taskmodel::TScopedValue<std::optional<TReturnKey>> keep(keyOverride_, key);
  taskmodel::TScopedValue<int> away(otherReturns_, otherReturns_ + 1);
  auto tables = Task().Context().WithValuesInCells(false);
  read();
}

bool TTaskEvalContext::AtReturn(const TReturnKey &key, const std::function<void()> &read) {
  // The return exists when the unit list holds it; without a unit list,
  // when any data report holds it.
  if (TRpDataset *units = UnitTable()) {
    // The unit list stands on the return's record while formulas read it,
    // so its own cells are the return's too.
    taskmodel::TRpPositionScope keep(*units, taskmodel::MainIndexTag);
    // A return missing from the unit list is reported as absent without asking the report tables.
    if (!units->Seek(UnitKey(key)))
      return false;
    WithReturn(key, read);
    return true;
  }
  bool found = false;
  for (int i = 0; i < Task().DataReports.Count() && !found; ++i) {
    TReport *report = taskmodel::FileReportOf(Task(), Task().DataReports.Name(i));
    taskmodel::TReportTable *table = report ? tables_.TableOf(*report) : nullptr;
    if (!table || !table->IsOpen())
      continue;
    taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
    // Only the existence of a record is learned here. The scope ends with each turn of the loop,
    // before read runs, and the tables are then placed again as cells are asked for.
    found = table->Table().Seek(UnitKey(key));
  }
  if (found)
    WithReturn(key, read);
  return found;
}

// --- Cells ------------------------------------------------------------------------------

TRpDataset *TTaskEvalContext::SeekRecordTable(TReport &report) {
  // Notes the answer of FindRecordTable, including null, together with its report, generation and
  // record number. The note holds only for that generation, and a record number of 0 stands for no
  // record.
  const bool keeping = keepCells_ && InBatchReturn();
  TRpDataset *found = FindRecordTable(report);
  if (keeping) {
    keptReport_ = &report;
    keptReportGeneration_ = keptGeneration_;
    keptTable_ = found;
    keptRecNo_ = found ? found->RecNo() : 0;
  }
  return found;
}

// Gives the report's table standing on the record to read, or null when there is none. Only a
// fixed report that is not the unit list is moved to the current return. Other reports are read
// wherever their table stands, since a row walk or the unit list itself has placed them.
TRpDataset *TTaskEvalContext::FindRecordTable(TReport &report) {
  taskmodel::TReportTable *table = tables_.TableOf(report);
  if (!table || !table->IsOpen())
    return nullptr;
  TRpDataset &t = table->Table();
  if (report.Kind == taskmodel::rkFixed && !report.IsUnitReportName()) {
    // A fixed report follows the current return: its table moves to that
    // unit's record when it stands elsewhere.
    const bool batch = InBatchReturn();
    if (batch && !t.Eof() && t.RecNo() > 0) {
      // Within one batch return the record number found earlier is enough: if the table has not
      // moved since, the key need not be compared or sought again.
      const long *found = batchRecords_.Find(&t);
      if (found && *found == t.RecNo())
        return &t;
    }
    // A return without a record in this table stays without one until a
    // record is appended, which starts a new generation of kept cells.
    const bool keeping = batch && keepCells_;
    if (keeping)
      if (const unsigned *missing = batchMissing_.Find(&t); missing && *missing == keptGeneration_)
        return nullptr;
    // Gives the non-batch key a home, so that key can be a reference in both cases and the batch
    // key is not copied for each table.
    std::string own;
    const std::string &key = batch ? BatchUnitKey() : (own = UnitKey(CurrentKey()));
    // A batch moves on to another unit with every return: its table stands
    // on the previous one, and the seek from there is a step in key order.
    const bool there = !batch && !t.Eof() && t.RecNo() > 0 &&
                       taskmodel::MakeUnitKey(t.GetFieldText(taskmodel::BbqField),
                                              t.GetFieldText(taskmodel::UnitIdField),
                                              t.GetFieldText(taskmodel::BtypeField),
                                              table->Options().UnitCodeWidth) == key;
    // Outside a batch, the key is built from the record's own fields and compared, so a table
    // already on the right record is left where it is.
    if (!there) {
      if (t.TagName().empty())
        t.SetTag(taskmodel::MainIndexTag);
      // The batch finder, where one is set, is tried first. If it is absent or does not find the
      // record, the ordinary seek decides, so a return counts as missing only after that seek has
      // failed.
      if (!(batch && batchFinder_ && batchFinder_(t, key)) && !t.Seek(key)) {
        if (keeping)
          batchMissing_[&t] = keptGeneration_;
        return nullptr;
      }
    }
    // Noted only after the record is found, for the quick check at the top of the next call.
    if (batch)
      batchRecords_[&t] = t.RecNo();
  }
  return t.Eof() || t.RecNo() <= 0 ? nullptr : &t;
}

// Requires a batch key to be set. The text is made at the first request and reused for all tables
// of the return, with an empty string meaning that it is not yet made, so a new return must clear
// it.
const std::string &TTaskEvalContext::BatchUnitKey() {
  if (batchUnitKey_.empty())
    taskmodel::AssignUnitKey(batchUnitKey_, batchKey_->Period, batchKey_->UnitCode,
                             batchKey_->UnitType, Task().Options().Option.UnitCodeWidth());
  return batchUnitKey_;
}

// Makes key the current return of a batch for the life of the scope. The override is set along
// with the batch key, so CurrentKey and the table lookups agree. Notes about records and missing
// returns belong to the previous return and are dropped.
TTaskEvalContext::TBatchReturnScope::TBatchReturnScope(TTaskEvalContext &context,
                                                       const TReturnKey &key)
    : context_(context), savedKey_(context.keyOverride_), savedAway_(context.otherReturns_) {
  context_.ForgetKeptCells();
  context_.keyOverride_ = key;
  // Counting starts again at zero, so that a WithReturn call inside the batch shows up as a read
  // of another return.
  context_.otherReturns_ = 0;
  context_.batchKey_ = key;
  context_.batchUnitKey_.clear(); // made when a table is sought for it
  context_.batchRecords_.clear();
  context_.batchMissing_.clear();
}

// The override and the count go back to their saved values, but the batch key is reset and not
// restored. Batch scopes therefore follow one another and must not be nested.
TTaskEvalContext::TBatchReturnScope::~TBatchReturnScope() {
  context_.ForgetKeptCells();
  context_.keyOverride_ = savedKey_;
  context_.otherReturns_ = savedAway_;
  context_.batchKey_.reset();
  context_.batchRecords_.clear();
  context_.batchMissing_.clear();
}

// Picks the source of a cell's text in a fixed order: the workbook for a variable-length row in
// cells mode, then the adjusted value, then the cell in memory, and last the table record. The
// first test must come first, because the cell in memory does not tell which row the grid stands
// on.
std::string TTaskEvalContext::CellValue(TReport &report, TDataCell &cell) {
  // The balanced view reads the cells as the balancing left them; a row of
  // a variable-length table still comes from its record in table mode.
  const bool adjusted = Task().Context().AdjustedValueView && !report.IsPlanar();
  // In cells mode a row of a variable-length table is the one the grid
  // stands on, which only the workbook knows.
  if (report.IsPlanar() && ValuesInCells())
    return taskmodel::Messenger().GetPlanarCellValue(report, cell);
  const char letter = cell.TypeLetter();
  if (adjusted && cell.NeedAdjust() && (letter == 'I' || letter == 'N'))
    return cell.Extras().AdjustValue;
  // The adjusted view reads memory even in table mode, as the balanced figures are in the cells
  // and not in the records.
  if (ValuesInCells() || report.HasNoTable() || adjusted)
    return cell.Value();
  TRpDataset *table = RecordTable(report);
  return table ? TaskEvalFieldValue(*table, cell) : std::string();
}

// Tells three outcomes apart: no cell gives a default reading, a label gives its kind without a
// value, and a data cell gives its type, decimals and text. A data cell without a record is still
// Data, with an empty value.
TCellReading TTaskEvalContext::Reading(TReport &report, TMainCell *main) {
  TCellReading r;
  if (!main)
    return r;
  if (main->Kind != taskmodel::ckData) {
    r.Kind = TCellReading::Label;
    return r;
  }
  TDataCell &cell = *main->DataCell();
  r.Kind = TCellReading::Data;
  r.Letter = cell.TypeLetter();
  r.Decimals = cell.Dec;
  r.Value = CellValue(report, cell);
  return r;
}

void TTaskEvalContext::KeepCells(bool on) {
  // The counter is shared by all contexts, so no two calls get the same epoch, not even from
  // different contexts. Whatever was noted under an older epoch can thus be told to be outdated.
  static std::atomic<std::uint64_t> epochs{0};
  keepCells_ = on;
  keptEpoch_ = ++epochs;
  ForgetKeptCells();
  keptNames_.clear();
  keptCells_.clear();
  // Frees the entries themselves. Slots handed out by FindKeptSlot or CellSlot before this call
  // must not be used after it.
  keptBlocks_.clear();
  keptCount_ = 0;
}

// Entries live in blocks of 64 that stay in place as more are added, so pointers to them remain
// valid until KeepCells is called again.
TTaskEvalContext::TKeptEntry &TTaskEvalContext::KeptEntryFor(const TDataCell *cell) {
  constexpr std::size_t kBlock = 64;
  auto [found, added] = keptCells_.try_emplace(cell, nullptr);
  if (added) {
    // With 64 entries in use, 64 % 64 is 0, so the 65th cell starts a new block at index 0 and the
    // 66th takes index 1 of the same block.
    if (keptCount_ % kBlock == 0)
      keptBlocks_.push_back(std::make_unique<TKeptEntry[]>(kBlock));
    found->second = &keptBlocks_.back()[keptCount_++ % kBlock];
  }
  return *found->second;
}

// Clears only the stamp, so the next read fetches the value anew while the entry and pointers to
// it stay. A cell that was never kept needs nothing.
void TTaskEvalContext::ForgetKeptCell(const TDataCell &cell) {
  if (auto found = keptCells_.find(&cell); found != keptCells_.end())
    found->second->Generation = 0;
}

// Only data cells of fixed reports with a table can be kept. For anything else null is returned,
// and the caller has to read the cell the ordinary way.
TTaskEvalContext::TKeptEntry *TTaskEvalContext::KeptEntryOf(IFormulaReport &report,
                                                            std::string_view name) {
  TReport *r = TaskEvalReportOf(report);
  if (!r || r->Kind != taskmodel::rkFixed || r->HasNoTable())
    return nullptr;
  TMainCell *main = TaskEvalMainCellOf(*r, name);
  if (!main || main->Kind != taskmodel::ckData)
    return nullptr;
  // The entry belongs to the cell and not to the name, so different names for one block share a
  // single kept value.
  TKeptEntry &entry = KeptEntryFor(main->DataCell());
  entry.Report = r;
  entry.UnitList = r->IsUnitReportName();
  entry.Main = main;
  entry.Data = main->DataCell();
  return &entry;
}

// Resolves each name once per report. A null result is stored as well, so names that cannot be
// kept do not go through the cell lookup again.
TTaskEvalContext::TKeptEntry *TTaskEvalContext::KeptEntryNamed(IFormulaReport &report,
                                                               std::string_view name) {
  TKeptNames &names = keptNames_[&report];
  auto found = names.find(name);
  if (found == names.end())
    found = names.emplace(std::string(name), KeptEntryOf(report, name)).first;
  return found->second;
}

// Null means that nothing can be kept now or for this cell. It does not mean that the cell is
// empty.
TKeptCell *TTaskEvalContext::KeptCell(IFormulaReport &report, std::string_view name) {
  if (!KeepingNow())
    return nullptr;
  TKeptEntry *entry = KeptEntryNamed(report, name);
  return entry ? ReadKept(*entry) : nullptr;
}

TKeptSlot *TTaskEvalContext::FindKeptSlot(IFormulaReport &report, std::string_view name) {
  // Finds the slot without reading a value, so it needs only that keeping is on. Whether a kept
  // value may be used at this moment is asked at each read.
  return keepCells_ ? KeptEntryNamed(report, name) : nullptr;
}

TKeptCell *TTaskEvalContext::ReadKeptSlot(TKeptSlot &slot) {
  return KeepingNow() ? ReadKeptSlotNow(slot) : nullptr;
}

// For callers that have already made the KeepingNow test of ReadKeptSlot. The downcast holds
// because the slots given out here are entries of type TKeptEntry.
TKeptCell *TTaskEvalContext::ReadKeptSlotNow(TKeptSlot &slot) {
  // A cell kept and still current is taken here, without the call that
  // reads it again.
  TKeptEntry &entry = static_cast<TKeptEntry &>(slot);
  // Missing is tested before Table is used, since an entry kept as missing was read without a
  // table.
  if (entry.Generation == keptGeneration_ && !entry.Stale &&
      (entry.Missing || TableStandsOn(entry.Table->Handle(), entry.RecNo)))
    return &entry.Cell;
  return ReadKept(entry);
}

// Returns the kept cell, reading it again if needed. A value holds while its generation is
// current, it is not marked stale and its table still stands on the record it was read from. Null
// means the cell could not be read this way.
TKeptCell *TTaskEvalContext::ReadKept(TKeptEntry &entry) {
  if (entry.Missing && entry.Generation == keptGeneration_)
    return &entry.Cell;
  const bool there = entry.Generation == keptGeneration_ && !entry.Missing &&
                     TableStandsOn(entry.Table->Handle(), entry.RecNo);
  if (there && !entry.Stale)
    return &entry.Cell;
  // A value that is merely stale has its table on the right record already, so only the field is
  // read again. Otherwise the table is placed for the current return first.
  const TRpDataset *table = there ? entry.Table : RecordTable(*entry.Report);
  const TDataCell &cell = *entry.Data;
  if (!table && !entry.UnitList && !ValuesInCells()) {
    // The return has no record in the report's table: its cells read
    // empty (as CellValue gives them) until the generation changes. (The
    // unit list has the record the walk stands on.)
    entry.Cell = TKeptCell{TCellReading{TCellReading::Data, cell.TypeLetter(), cell.Dec, {}}};
    entry.Missing = true;
    entry.Generation = keptGeneration_;
    entry.Stale = false;
    return &entry.Cell;
  }
  xbase::Field4 *field = table ? FieldOf(entry, *table, cell) : nullptr;
  // Without a table or a field nothing is stamped as current, and the caller reads the cell by the
  // ordinary way.
  if (!field)
    return nullptr;
  entry.Missing = false;
  // As CellValue reads a fixed report's record; a number kept with its
  // cell's places is its own literal, and so is an integer cell's whole
  // number in digits, without the text's copies.
  std::string_view stored;
  const char letter = cell.TypeLetter();
  // Declared outside the test because stored becomes a view into it and is used further down.
  std::string whole; // a few digits, kept in the string itself
  if (letter == 'I' && common::FieldWholeNumberText(field, whole))
    stored = whole;
  // A fixed number's digits are read as it is checked, in one pass.
  common::TFixedNumberDigits digits;
  const bool fixed = letter == 'N' && common::FieldFixedNumber(field, cell.Dec, stored, digits);
  // A blank integer, or a number not in the plain fixed form, takes the general path below, which
  // keeps the field's text.
  if ((letter == 'I' && !stored.empty()) || fixed) {
    entry.Cell.Reading.Kind = TCellReading::Data;
    entry.Cell.Reading.Letter = letter;
    // KeptCellText formats the literal with this count, so an integer cell gets 0 whatever its own
    // decimals are.
    entry.Cell.Reading.Decimals = letter == 'I' ? 0 : cell.Dec;
    // The text is not kept twice. With ValueInLiteral set, Value is empty although the cell has a
    // value, so the text must be taken through KeptCellValue or KeptCellBlank.
    entry.Cell.Reading.Value.clear();
    entry.Cell.ValueInLiteral = true;
    if (fixed)
      MakeKeptNumberLiteral(entry.Cell, stored, digits.Value, digits.Count, cell.Dec,
                            digits.Negative);
    else
      MakeKeptNumberLiteral(entry.Cell, stored);
  } else {
    // A fresh TKeptCell also drops the literal and the flag of an earlier read. Types without a
    // table value stay empty, as in TaskEvalFieldValue.
    entry.Cell = TKeptCell{TCellReading{TCellReading::Data, cell.TypeLetter(), cell.Dec, {}}};
    if (std::string_view("CDILMNB").find(cell.TypeLetter()) != std::string_view::npos)
      entry.Cell.Reading.Value = common::FieldToText(field);
  }
  // The engine's own position, as TableStandsOn reads it (the table's
  // RecNo, without its call).
  const xbase::Data4 *at = table->Handle();
  entry.RecNo = at ? at->RecNo() : -1;
  // The stamp comes after the field lookup because FindField sets it to 0. Set any earlier, it
  // would be lost.
  entry.Generation = keptGeneration_;
  entry.Stale = false;
  return &entry.Cell;
}

namespace {

// KeptCellValue's text, where it lies.
std::string_view KeptCellText(const TKeptCell &kept) {
  // The view points into the kept cell, so it is good only until the cell is read again.
  if (!kept.ValueInLiteral)
    return kept.Reading.Value;
  return common::FixedNumberText(kept.Literal, kept.Reading.Decimals);
}

} // namespace

std::string KeptCellValue(const TKeptCell &kept) {
  return std::string(KeptCellText(kept));
}

// Works on the view, so testing for blank makes no copy of the text.
bool KeptCellBlank(const TKeptCell &kept) {
  return KeptCellText(kept).empty();
}

// Ties the entry to this table's field, and remembers a null result too. The value kept so far
// came from another lookup, so its stamp is cleared.
xbase::Field4 *TTaskEvalContext::FindField(TKeptEntry &entry, const TRpDataset &table,
                                           const TDataCell &cell) {
  entry.Table = &table;
  entry.Field = table.FieldByName(cell.FieldName());
  entry.Generation = 0;
  return entry.Field;
}

// Null when keeping is off, in which case the caller has to look the field up by name.
xbase::Field4 *TTaskEvalContext::TakeKeptField(const TRpDataset &table, const TDataCell &cell) {
  TKeptSlot *slot = CellSlot(cell);
  return slot ? TakeKeptField(*slot, table, cell) : nullptr;
}

// An entry first made here has no report or cell filled in, since KeptEntryOf does that. It serves
// for finding fields, not for reading a kept value.
TKeptSlot *TTaskEvalContext::CellSlot(const TDataCell &cell) {
  return keepCells_ ? &KeptEntryFor(&cell) : nullptr;
}

// A name inside a merged block reads the whole block's cell.
TCellReading TTaskEvalContext::ReadCell(IFormulaReport &report, std::string_view name) {
  TReport *r = TaskEvalReportOf(report);
  return r ? Reading(*r, TaskEvalMainCellOf(*r, name)) : TCellReading{};
}

TCellReading TTaskEvalContext::ReadCellAt(IFormulaReport &report, int row, int col) {
  TReport *r = TaskEvalReportOf(report);
  TCell *cell = r ? r->CellAt(row, col) : nullptr;
  // A position that is only covered by a block gives a default reading, so a loop over the grid
  // meets each block's value once.
  return cell && cell->IsMaincell() ? Reading(*r, cell->MainCell()) : TCellReading{};
}

// Reads the cell as it was n periods earlier, from the table even in cells mode. A missing cell
// gives a default reading, while a missing table, period or record gives a Data reading with an
// empty value.
TCellReading TTaskEvalContext::ReadPriorCell(IFormulaReport &report, std::string_view name, int n) {
  TReport *r = TaskEvalReportOf(report);
  TMainCell *main = r ? TaskEvalMainCellOf(*r, name) : nullptr;
  if (!main || main->Kind != taskmodel::ckData || r->IsPlanar())
    return {};
  TDataCell &cell = *main->DataCell();
  TCellReading reading{TCellReading::Data, cell.TypeLetter(), cell.Dec, {}};
  taskmodel::TReportTable *table = tables_.TableOf(*r);
  if (!table || !table->IsOpen())
    return reading;
  // Taken before the seek, since the current key may come from a record.
  TReturnKey key = CurrentKey();
  key.Period = PeriodAfter(key.Period, -n);
  if (key.Period.empty())
    return reading;
  taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
  if (table->Table().Seek(UnitKey(key)))
    reading.Value = TaskEvalFieldValue(table->Table(), cell);
  return reading;
}

// --- Reports and rows ---------------------------------------------------------------------

bool TTaskEvalContext::HasData(IFormulaReport &report) {
  // Asks whether the current return has anything filled in. Blanks alone do not count, but a cell
  // reading "0" does. Report kinds not named below are answered with false.
  TReport *r = TaskEvalReportOf(report);
  if (!r)
    return false;
  if (r->Kind == taskmodel::rkPlanar) {
    taskmodel::TReportTable *table = tables_.TableOf(*r);
    if (!table || !table->IsOpen())
      return false;
    taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
    // The "0" after the unit key selects ordinary rows and "1" the total row, so a return that has
    // nothing but a total row counts as having no data.
    return table->Table().Seek(UnitKey(CurrentKey()) + "0");
  }
  if (r->Kind != taskmodel::rkFixed && r->Kind != taskmodel::rkFormatCalc &&
      r->Kind != taskmodel::rkFloatCalc && r->Kind != taskmodel::rkView)
    return false;
  // A fixed report in table mode is asked on its record of the current
  // return as well: a report holding values is filled in either mode.
  for (TDataCell *cell : r->DataCells)
    if (!rtl::Trim(CellValue(*r, *cell)).empty())
      return true;
  return false;
}

// In table mode a row marked as skipped is treated like the total row. In cells mode the answer is
// false without a look at the table.
bool TTaskEvalContext::IsTotalRow(IFormulaReport &report) {
  TReport *r = TaskEvalReportOf(report);
  if (!r || !r->IsPlanar() || ValuesInCells())
    return false;
  TRpDataset *table = RecordTable(*r);
  return table &&
         (table->GetFieldText(taskmodel::TotalRowField) == "1" || TaskEvalRowSkipped(*table));
}

// An unknown cell counts as blank. In cells mode, and for reports without data of their own, the
// value in memory decides.
bool TTaskEvalContext::DocumentCellBlank(IFormulaReport &report, std::string_view name) {
  TReport *r = TaskEvalReportOf(report);
  TDataCell *cell = r ? TaskEvalDataCellOf(*r, name) : nullptr;
  if (!cell)
    return true;
  if (ValuesInCells() || !r->IsDataReport())
    return cell->Value().empty();
  // Stored documents shorter than this hold no document.
  constexpr std::size_t kShortestDocument = 10;
  TRpDataset *table = RecordTable(*r);
  // With the limit at 10, a stored text of 9 bytes is blank and one of 10 is not. A field the
  // table lacks is blank too and raises nothing.
  return !table || !table->Fields().FieldByName(cell->FieldName()) ||
         table->GetFieldText(cell->FieldName()).size() < kShortestDocument;
}

std::string TTaskEvalContext::FieldText(IFormulaReport &report, std::string_view field) {
  TReport *r = TaskEvalReportOf(report);
  TRpDataset *table = r ? RecordTable(*r) : nullptr;
  if (!table) {
    // Without a record every field reads empty, but a field the table lacks
    // is still the table's error.
    taskmodel::TReportTable *open = r ? tables_.TableOf(*r) : nullptr;
    if (open && open->IsOpen() && !open->Table().Fields().FieldByName(field))
      throw rtl::Exception(std::string(taskmodel::IllegalFieldText) + std::string(field) + ")!");
    return {};
  }
  return table->GetFieldText(field);
}

// Calls row for each ordinary row of the unit, with the table standing on it, so cell reads inside
// the callback give that row. The total row and skipped rows are left out, and without an open
// table nothing is called.
void TTaskEvalContext::WalkPlanarRows(IFormulaReport &report, const TPeriodPrefix &prefix,
                                      const std::function<void()> &row) {
  TReport *r = TaskEvalReportOf(report);
  taskmodel::TReportTable *table = r ? tables_.TableOf(*r) : nullptr;
  if (!table || !table->IsOpen())
    return;
  TReturnKey key = CurrentKey();
  const int kind = Task().BbqKind;
  // The offset is applied first and the widening to a whole coarser period after it, so the range
  // is built around the shifted period.
  const std::string period = prefix.Offset ? PeriodAfter(key.Period, prefix.Offset) : key.Period;
  rtl::TStringList periods;
  if (prefix.Relative && prefix.Kind != kind) {
    // Every period of the task's kind inside the prefix kind's period that
    // holds the current one (the months of its quarter, say).
    std::string whole = taskmodel::BbqToCoarserKind(kind, prefix.Kind, period);
    // If the coarser period cannot be worked out or split up, the walk falls back to the single
    // period.
    if (whole.empty() || !taskmodel::ExpandBbqToFinerKind(prefix.Kind, kind, whole, periods))
      periods.Add(period);
  } else {
    periods.Add(period);
  }
  TRpDataset &t = table->Table();
  taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
  for (int i = 0; i < periods.Count(); ++i) {
    TReturnKey at = key;
    at.Period = periods[i];
    const std::string rows = UnitKey(at) + "0";
    // Rows read in table mode; other reports keep reading the walked unit.
    WithReturn(key, [&] {
      // SeekNext goes on from the record the table stands on, so a callback that moves this table
      // must put it back before returning.
      for (bool found = t.Seek(rows); found; found = t.SeekNext(rows))
        if (!TaskEvalRowSkipped(t))
          row();
    });
  }
}

// Reads a cell from the row with the same key in a period shift steps away, as a literal. "NULL"
// means there is no such cell, table, key or row. The key is built in the order unit key, "0",
// then each key cell padded to its length.
std::string TTaskEvalContext::SameRowValue(IFormulaReport &report, std::string_view cellName,
                                           bool mainIndex, int shift) {
  TReport *r = TaskEvalReportOf(report);
  TDataCell *cell = r ? TaskEvalDataCellOf(*r, cellName) : nullptr;
  taskmodel::TReportTable *table = cell && r->IsPlanar() ? tables_.TableOf(*r) : nullptr;
  if (!table || !table->IsOpen())
    return "NULL";
  // A key definition naming no data cell is the formula's error, raised.
  std::vector<TDataCell *> keys;
  if (mainIndex)
    keys = r->RowKeyCells();
  try {
    TRpDataset &t = table->Table();
    if (!mainIndex) {
      // Both separators are accepted, so "A;B,C" gives three names. A name that is no data cell is
      // skipped here.
      for (const std::string &name :
           common::SplitToArray(common::ReplaceAllText(r->AuxKeyCells, ";", ","), ","))
        if (TDataCell *key = r->DataCellByRef(rtl::Trim(name)))
          keys.push_back(key);
    }
    if (keys.empty())
      return "NULL";
    // The current row's key, read before the table moves.
    TReturnKey key = CurrentKey();
    // In table mode the row's own fields are used, as a walk may have put the table on another
    // period than the current return's.
    if (!ValuesInCells() && !t.Eof() && t.RecNo() > 0)
      key = {t.GetFieldText(taskmodel::BbqField), t.GetFieldText(taskmodel::UnitIdField),
             t.GetFieldText(taskmodel::BtypeField)};
    key.Period = PeriodAfter(key.Period, shift);
    std::string wanted = UnitKey(key) + "0";
    for (TDataCell *k : keys) {
      std::string value = CellValue(*r, *k);
      // Short values are filled with blanks so that the next part of the key starts at its place:
      // "12" with a length of 4 becomes "12  ". Longer values are not cut.
      if (static_cast<int>(value.size()) < k->Len)
        value.resize(static_cast<std::size_t>(k->Len), ' ');
      wanted += value;
    }
    taskmodel::TRpPositionScope keep(t,
                                     mainIndex ? taskmodel::MainIndexTag : taskmodel::AuxIndexTag);
    // The first matching row that is not skipped gives the value, and later duplicates are
    // ignored.
    for (bool found = t.Seek(wanted); found; found = t.SeekNext(wanted))
      if (!TaskEvalRowSkipped(t))
        return ValueToLiteral(cell->TypeLetter(), cell->Dec, TaskEvalFieldValue(t, *cell));
    return "NULL";
  } catch (const rtl::Exception &) {
    // A table error is the abort value, never raised to the formula.
    return std::string(kAbortValue);
  }
}

// Gives the unit's total row value as a literal, or an empty string when there is none. A given
// key leads to the table even in cells mode, because the sheet shows only the current return.
std::string TTaskEvalContext::TotalRowLiteral(IFormulaReport &report, std::string_view cellName,
                                              const std::optional<TReturnKey> &key) {
  TReport *r = TaskEvalReportOf(report);
  TDataCell *cell = r ? TaskEvalDataCellOf(*r, cellName) : nullptr;
  if (!cell || !r->IsPlanar())
    return {};
  if (ValuesInCells() && !key) {
    // The sheet shows the total row below the repeating data row.
    const int dataRow = r->DataRowIndex();
    TMainCell *main = cell->Owner ? static_cast<TMainCell *>(cell->Owner) : nullptr;
    // With the data row at index 4, the total is looked for at index 5 in the same column. A
    // negative index means there is no data row and so no total.
    TCell *below = main && main->Position && dataRow >= 0
                       ? r->CellAt(dataRow + 1, main->Position->Col)
                       : nullptr;
    TMainCell *total = below ? below->LinkedMaincell() : nullptr;
    if (!total || total->Kind != taskmodel::ckData)
      return {};
    // The type and decimals are those of the named cell and not of the total's cell, so the
    // literal matches the other values of that column.
    return ValueToLiteral(cell->TypeLetter(), cell->Dec, total->DataCell()->Value());
  }
  taskmodel::TReportTable *table = tables_.TableOf(*r);
  if (!table || !table->IsOpen())
    return {};
  taskmodel::TRpPositionScope keep(table->Table(), taskmodel::MainIndexTag);
  if (!table->Table().Seek(UnitKey(key ? *key : CurrentKey()) + "1"))
    return {};
  return ValueToLiteral(cell->TypeLetter(), cell->Dec, TaskEvalFieldValue(table->Table(), *cell));
}

std::optional<std::string> TTaskEvalContext::GroupTotalValue(IFormulaReport &report,
                                                             std::string_view cellName) {
  // In cells mode or table mode alike this needs a record to stand on, since the group is read
  // from that record's fields.
  TReport *r = TaskEvalReportOf(report);
  TDataCell *cell = r && r->IsPlanar() ? TaskEvalDataCellOf(*r, cellName) : nullptr;
  TRpDataset *t = cell ? RecordTable(*r) : nullptr;
  if (!t)
    return std::nullopt;
  // The current row's group: its subtotal row where rows name one in
  // ADDTION, else the unit's total row.
  std::string wanted = taskmodel::MakeUnitKey(
      t->GetFieldText(taskmodel::BbqField), t->GetFieldText(taskmodel::UnitIdField),
      t->GetFieldText(taskmodel::BtypeField), tables_.Options().UnitCodeWidth);
  // An ADDTION of "01" gives the suffix "001", an ordinary row with that row key. Without the
  // field the suffix is "1", the total row. The whole key is put together before the seek changes
  // the record.
  wanted += t->Fields().FieldByName("ADDTION") ? "0" + t->GetFieldText("ADDTION") : "1";
  taskmodel::TRpPositionScope keep(*t, taskmodel::MainIndexTag);
  if (!t->Seek(wanted))
    return std::nullopt;
  return TaskEvalFieldValue(*t, *cell);
}

// --- Fields of other returns ---------------------------------------------------------------

std::string TTaskEvalContext::LatestPeriodWithData(taskmodel::TReportTable &table,
                                                   const rtl::TStringList &periods,
                                                   const TReturnKey &key,
                                                   const std::string &rowSuffix) {
  // Tries the periods before the key's own, newest first: for "2021", "2022" and "2023" with the
  // key at "2023", it seeks "2022" and then "2021". Periods are compared as text, and an empty
  // result means that none has a record.
  std::vector<std::string> earlier;
  for (int i = 0; i < periods.Count(); ++i)
    if (periods[i] < key.Period)
      earlier.push_back(periods[i]);
  std::sort(earlier.begin(), earlier.end());
  taskmodel::TRpPositionScope keep(table.Table(), taskmodel::MainIndexTag);
  for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
    if (table.Table().Seek(
            taskmodel::MakeUnitKey(*it, key.UnitCode, key.UnitType, table.Options().UnitCodeWidth) +
            rowSuffix))
      return *it;
  }
  return {};
}

// Reads one field, or an expression over fields, at the return the query names. A record that is
// not found gives an empty string, while a query for an earlier period that finds none gives the
// abort value.
std::string TTaskEvalContext::ReturnFieldValue(
    taskmodel::TReportTable &table, const rtl::TStringList &periods, const TTableFieldQuery &q,
    bool planar, const std::function<std::string(const TReturnKey &)> &expression) {
  TRpDataset &t = table.Table();
  TReturnKey key{q.Period, q.UnitCode, q.UnitType};
  std::string suffix;
  // Variable-length tables need a row part in the key: the row key "HJH" gives "1", the total row,
  // and a row key of "A" gives "0A". Other tables have one record for a unit and no suffix.
  if (planar)
    suffix = gbk::SameText(q.RowKey, "HJH") ? "1" : "0" + q.RowKey;
  if (gbk::SameText(q.Period, "PRE")) {
    // The search starts from the current return's period, but uses the unit and row of the query,
    // so the period found is one in which that very row exists.
    key.Period =
        LatestPeriodWithData(table, periods, {CurrentKey().Period, q.UnitCode, q.UnitType}, suffix);
    if (key.Period.empty())
      return std::string(kAbortValue);
  }
  taskmodel::TRpPositionScope keep(t, taskmodel::MainIndexTag);
  const std::string wanted = taskmodel::MakeUnitKey(key.Period, key.UnitCode, key.UnitType,
                                                    table.Options().UnitCodeWidth) +
                             suffix;
  bool found = t.Seek(wanted);
  // Counting starts at 1 and leaves out total rows, while rows marked as skipped do count. If the
  // unit has fewer rows than asked for, found ends as false and the result is empty.
  if (found && q.RowNumber > 0) {
    // The n-th ordinary row of the unit.
    int n = 0;
    for (; found; found = t.SeekNext(wanted))
      if (t.GetFieldText(taskmodel::TotalRowField) != "1" && ++n == q.RowNumber)
        break;
  }
  if (!found)
    return {};
  // A real field name is tried first, so the text is treated as an expression only when the table
  // has no such field.
  if (taskmodel::TRpField *field = t.Fields().FieldByName(gbk::UpperCase(q.Field))) {
    const char type = field->TypeLetter();
    std::string text = field->AsText();
    return type == 'N' || type == 'B' ? ValueToLiteral('N', 8, text) : text;
  }
  // Called while the scope still holds the table on the record found, which expressions over the
  // record's own fields depend on.
  return expression(key);
}

// Serves lookups by table, return and field, in this task or a related one. "NULL" means there is
// no report or table to read, an empty string that the return has no record, and the abort value
// that the lookup failed.
std::string TTaskEvalContext::TableFieldValue(const TTableFieldQuery &q) {
  try {
    if (!q.TaskName.empty()) {
      // Another task's table, found through the task's list of related
      // tasks; field arithmetic is computed on the record's numbers.
      const rtl::TStringList *periods = nullptr;
      taskmodel::TReportTable *table = tables_.RelatedTableOf(q.TaskName, q.ReportName, periods);
      if (!table)
        return "NULL";
      TRpDataset &t = table->Table();
      return ReturnFieldValue(
          *table, *periods, q, table->Report().Kind == taskmodel::rkPlanar,
          [&](const TReturnKey &) {
            // A name that is no field of the table gives no number. A field whose text is not a
            // number counts as 0, so blank fields do not spoil a sum.
            std::optional<double> v = EvaluateFieldArithmetic(q.Field, [&](std::string_view name) {
              taskmodel::TRpField *field = t.Fields().FieldByName(gbk::UpperCase(name));
              return field
                         ? std::optional<double>(rtl::StrToFloatDef(rtl::Trim(field->AsText()), 0))
                         : std::nullopt;
            });
            return v ? NumberText(*v) : std::string(kAbortValue);
          });
    }
    IFormulaReport *target = task_.FindReport(q.ReportName);
    TReport *r = target ? TaskEvalReportOf(*target) : nullptr;
    if (!r)
      return "NULL"; // no such report: no table to read, as for another task
    // Arithmetic on fields: the formula text read at that return.
    auto evaluate = [&](const TReturnKey &key) {
      std::string result;
      // The expression may name cells, so it is evaluated with that return as the current one, and
      // the cells it reads come from the return's records.
      WithReturn(key,
                 [&] { result = TFormulaEvaluator(*target, *this).EvaluateSourceText(q.Field); });
      return result;
    };
    // A report without data of its own has no record to seek, so the text is evaluated straight
    // away at the query's period and unit, taken as given.
    if (!r->IsDataReport())
      return evaluate({q.Period, q.UnitCode, q.UnitType});
    taskmodel::TReportTable *table = tables_.TableOf(*r);
    if (!table || !table->IsOpen())
      return "NULL";
    return ReturnFieldValue(*table, Task().BbqList, q, r->Kind == taskmodel::rkPlanar, evaluate);
  } catch (const rtl::Exception &) {
    // Lookups never raise: a table error is the abort value.
    return std::string(kAbortValue);
  }
}

} // namespace calc
