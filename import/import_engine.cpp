#include "import/import_engine.h"

#include <algorithm>

#include <cmath>
#include <functional>

#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_write.h"
#include "lib/class/progress.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/list/user_list.h"

namespace import {

namespace {

// The main cell whose block starts at the position; nullptr elsewhere.
taskmodel::TMainCell *MainCellStartingAt(const taskmodel::TReport &report, int row, int col) {
  taskmodel::TCell *cell = report.CellAt(row, col);
  return cell && cell->IsMaincell() ? cell->MainCell() : nullptr;
}

bool IsDataMainCell(taskmodel::TMainCell *cell) {
  return cell && !cell->IsLabel() && cell->DataCell();
}

// Digits with a minus before them perhaps and one point among them
// perhaps (not last), short enough for any double (TryStrToFloat reads
// every such text); `whole`: without the point.
bool IsPlainDecimal(std::string_view text, bool whole) {
  constexpr std::size_t kLongest = 40;
  if (text.empty() || text.size() > kLongest)
    return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point && !whole && i + 1 < text.size()) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// Every record of a run is sought by the main tag; a table that has it
// selected already keeps it (selecting it again rereads the tag list).
void SelectMainTag(taskmodel::TRpDataset &table) {
  if (!rtl::SameText(table.TagName(), taskmodel::MainIndexTag))
    table.SetTag(taskmodel::MainIndexTag);
}

} // namespace

std::string CellTextFault(const taskmodel::TDataCell &cell, std::string_view stored) {
  // A cell without a width (none is defined) leaves its field's widest.
  constexpr int kWidestField = 254;
  const int width = cell.Len > 0 ? cell.Len : kWidestField;
  // An integer field holds any 32-bit number; the cell's width is what
  // the forms show of it, and an import keeps within it too.
  if (cell.TypeLetter() == 'I')
    if (std::string fault = common::FieldTextFault('N', width, 0, stored); !fault.empty())
      return fault;
  return common::FieldTextFault(cell.TypeLetter(), width, cell.Dec, stored);
}

void TImportBatches::Hold(taskmodel::TRpDataset &table) {
  for (taskmodel::TRpDataset *held : held_)
    if (held == &table)
      return;
  xbase::Code4 &engine = table.Engine();
  if (std::none_of(engines_.begin(), engines_.end(),
                   [&](const auto &kept) { return kept.first == &engine; })) {
    engines_.emplace_back(&engine, engine.AutoUnlock);
    engine.AutoUnlock = xbase::TAutoUnlock::auNone;
  }
  if (table.BeginBatch())
    held_.push_back(&table);
}

TImportBatches::~TImportBatches() {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    try {
      (*it)->EndBatch();
    } catch (...) {
      // Ending a batch after a failed write is best effort; the write's
      // own error is the one the caller sees.
    }
  }
  for (const auto &[engine, unlock] : engines_)
    engine->AutoUnlock = unlock;
}

bool TImportData::IsShownRow(const taskmodel::TReport &report, int row, bool visibleOnly) {
  return !visibleOnly || report.Geometry().RowHeightPixels(row) > 1;
}

bool TImportData::IsShownCol(const taskmodel::TReport &report, int col, bool visibleOnly) {
  return !visibleOnly || report.Geometry().ColWidthPixels(col) > 1;
}

std::string ImportDoneText(int count) {
  return "复制完毕，一共导入" + std::to_string(count) + "户用户的数据。";
}

TImportData::TImportData(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host)
    : task_(task), tables_(tables), host_(host) {}

TImportData::~TImportData() = default;

int TImportData::UnitCodeWidth() const {
  // Read from the task's settings once a run: every record asks.
  if (unitCodeWidth_ <= 0)
    unitCodeWidth_ = tables_.Options().UnitCodeWidth;
  return unitCodeWidth_;
}

void TImportData::AddInvalidSource(const std::string &file) {
  for (const std::string &listed : InvalidSources)
    if (listed == file)
      return;
  InvalidSources.push_back(file);
}

taskmodel::TReport &TImportData::ReportNamed(const std::string &name) const {
  taskmodel::TReport *report = taskmodel::FileReportOf(task_, name);
  if (!report || !report->IsDataReport() || report->HasNoTable())
    throw rtl::Exception(NoTargetReportText + name);
  return *report;
}

void TImportData::CheckMappingLines() {
  for (const std::string &line : MappingLines) {
    const TMappingLine mapping = SplitMappingLine(line);
    if (mapping.Reports.empty())
      throw rtl::Exception(NoTargetReportText + line);
    if (static_cast<int>(mapping.Reports.size()) > MaxReportsPerLine())
      throw rtl::Exception(TooManyReportsText + std::to_string(MaxReportsPerLine()) +
                           "个):" + line);
    for (const std::string &name : mapping.Reports)
      ReportNamed(name);
  }
}

void TImportData::RunImport() {
  totals::CheckSumWritable(task_);
  CheckMappingLines();
  unitCodeWidth_ = 0;
  unitCache_.clear();
  lastPrepared_ = {};
  unknownAnswers_.clear();
  imported_.clear();
  dataCellCounts_.clear();
  shownCells_.clear();
  if (Progress)
    Progress->SetMessage(PreparingText);
  LoadTargetUnits();
  if (Progress)
    Progress->SetMessage(CopyingText);
  const int lines = static_cast<int>(MappingLines.size());
  if (lines > 2 && Progress)
    Progress->SetRange(0, lines, 1, 0);
  for (const std::string &line : MappingLines) {
    ImportSource(line);
    if (lines > 2)
      lib::StepProgress(Progress);
  }
  if (Progress) {
    Progress->SetRange(1, 2, 1, 0);
    Progress->SetPosition(2, 0);
    Progress->SetMessage(ImportDoneText(ImportedCount()));
  }
}

void TImportData::LoadTargetUnits() {
  taskUnits_.clear();
  unitMap_.clear();
  units::TUserList list(UnitCodeWidth(), task_.DataSets().TableEngine());
  list.LoadUnits(task_.Paths().UserListPath(), std::string());
  for (int i = 0; i < list.UnitCount(); ++i) {
    const units::TUser &user = *list.UnitAt(i);
    taskUnits_.push_back({user.UserId, user.UserName, user.Btype, user.Upid});
  }
  // A code the list holds as a base and a summary unit stands for the base
  // unit.
  const auto findUnit = [this](const std::string &code) -> const TImportUnit * {
    const TImportUnit *summary = nullptr;
    for (const TImportUnit &unit : taskUnits_) {
      if (unit.Code != code)
        continue;
      if (unit.Type == "0")
        return &unit;
      if (unit.Type == "9" && !summary)
        summary = &unit;
    }
    return summary;
  };
  if (UnitMapLines.empty()) {
    for (const TImportUnit &unit : taskUnits_)
      if (const TImportUnit *chosen = findUnit(unit.Code))
        unitMap_.emplace(unit.Code, *chosen);
    return;
  }
  for (const std::string &line : UnitMapLines) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos)
      continue;
    if (const TImportUnit *unit = findUnit(line.substr(tab + 1)))
      unitMap_.emplace(line.substr(0, tab), *unit);
  }
}

std::vector<std::string> TImportData::ReadSourceRecords(const std::string &) {
  return {};
}

void TImportData::ImportSource(const std::string &line) {
  const TMappingLine mapping = SplitMappingLine(line);
  SourceName = mapping.Source;
  // A source found unusable while the run was prepared is not read.
  for (const std::string &listed : InvalidSources)
    if (listed == SourceName)
      return;
  std::vector<taskmodel::TReport *> reports;
  for (const std::string &name : mapping.Reports)
    reports.push_back(&ReportNamed(name));
  FirstReport = reports.front();
  DropPlan();
  try {
    const std::vector<std::string> records = ReadSourceRecords(SourceName);
    // At most one planned record of each report per source record.
    plan_.reserve(records.size() * reports.size());
    const bool stepRecords = MappingLines.size() <= 2;
    if (stepRecords && Progress)
      Progress->SetRange(0, static_cast<int32_t>(records.size()), 1, 0);
    for (const std::string &record : records) {
      if (record.empty())
        continue;
      if (stepRecords)
        lib::StepProgress(Progress);
      UnitCode.clear();
      TValueCursor cursor(record, Separator);
      for (taskmodel::TReport *report : reports) {
        if (cursor.AtEnd())
          break;
        ImportRecord(*report, cursor);
      }
    }
  } catch (const std::exception &e) {
    DropPlan();
    if (lib::IsCancelException(e))
      throw;
    host_.ShowError("数据文件 " + SourceName + " 不能导入：\r\n" + e.what());
    AddInvalidSource(SourceName);
    return;
  }
  WritePlan();
  DropPlan();
}

int TImportData::AskOnce(TAskFlag &flag, const std::string &text, const std::string &buttons) {
  if (!flag.Ask)
    return flag.Answer;
  int answer = host_.Ask(text, AskCaption, buttons);
  if (answer & AnswerNeverAsk) {
    answer &= ~AnswerNeverAsk;
    flag.Ask = false;
  }
  flag.Answer = answer;
  return answer;
}

bool TImportData::FindUnitForCode(const std::string &code) {
  if (auto it = unitMap_.find(code); it != unitMap_.end()) {
    UnitCode = it->second.Code;
    UnitName = it->second.Name;
    ParentCode = it->second.Parent;
    UnitType = it->second.Type;
    return true;
  }
  const bool ownUnitOnly = task_.RegInfo.RegisterType == 1;
  bool yes = ownUnitOnly;
  if (!ownUnitOnly) {
    if (auto it = unknownAnswers_.find(code); it != unknownAnswers_.end()) {
      yes = it->second;
    } else {
      const int previous = askUnknown_.Answer;
      int answer = AskOnce(askUnknown_,
                           "不能找到代码\"" + code + "\"对应的用户信息\r\n请确定是否导入此用户数据",
                           "导入\r\n忽略");
      // Closing the box keeps the answer given before.
      if (answer == AnswerClosed)
        askUnknown_.Answer = answer = previous;
      yes = answer == AnswerFirst;
      unknownAnswers_[code] = yes;
    }
    // A code wider than the key would be cut there and meet another unit.
    if (yes && static_cast<int>(code.size()) > UnitCodeWidth())
      throw rtl::Exception("单位代码\"" + code + "\"超过任务的代码长度" +
                           std::to_string(UnitCodeWidth()) + "，不能导入。");
  }
  if (yes) {
    UnitCode = code;
    UnitName = code;
    ParentCode = task_.RegInfo.UserId;
    UnitType = "0";
  }
  return yes;
}

bool TImportData::IsLocalTaxUnit() const {
  return !UnitCode.empty() && (UnitCode[0] == '2' || UnitCode[0] == 'D' || UnitCode[0] == 'd');
}

bool TImportData::PrepareUnitRecord() {
  if (task_.RegInfo.RegisterType == 1) {
    UnitCode = task_.RegInfo.UserId;
    ParentCode = task_.RegInfo.UpId;
    UnitName = task_.RegInfo.UserName;
  }
  // A line's reports ask for one unit in turn: the last answer stands.
  if (lastPrepared_.Known && lastPrepared_.Bbq == Bbq && lastPrepared_.Code == UnitCode &&
      lastPrepared_.Type == UnitType)
    return lastPrepared_.Answer;
  const bool result = PrepareUnitKey();
  lastPrepared_ = {true, result, Bbq, UnitCode, UnitType};
  return result;
}

bool TImportData::PrepareUnitKey() {
  const std::string key = taskmodel::MakeUnitKey(Bbq, UnitCode, UnitType, UnitCodeWidth());
  if (auto it = unitCache_.find(key); it != unitCache_.end())
    return it->second;
  taskmodel::TRpDataset &units = tables_.TableOf(ReportNamed(task_.UnitReportName))->Table();
  SelectMainTag(units);
  bool result = true;
  if (taskmodel::SeekUnitKeyInTable(units, Bbq, UnitCode, UnitType, UnitCodeWidth())) {
    const int answer =
        AskOnce(askOverwrite_, "用户：\"" + UnitName + "\"的数据存在，是否覆盖原有的数据？",
                "覆盖\r\n忽略\r\n中止");
    if (answer == AnswerThird)
      throw rtl::ECancelException();
    result = answer == AnswerFirst;
  }
  unitCache_[key] = result;
  return result;
}

int TImportData::DataCellCount(const taskmodel::TReport &report) {
  const auto [it, added] = dataCellCounts_.emplace(&report, 0);
  if (added)
    it->second = CountDataCells(report, VisibleOnly);
  return it->second;
}

bool TImportData::HasEnoughValues(const taskmodel::TReport &report, const TValueCursor &cursor) {
  return cursor.HasValues(DataCellCount(report));
}

void TImportData::ImportRecord(taskmodel::TReport &report, TValueCursor &cursor) {
  if (Progress)
    Progress->CheckCancel();
  if (UnitCode.empty() || !PrepareUnitRecord())
    return;
  TPlannedRecord record;
  record.Report = &report;
  record.Bbq = Bbq;
  record.Unit = {UnitCode, UnitName, UnitType, ParentCode};
  record.Clear = BlankBeforeFill;
  if (!HasEnoughValues(report, cursor)) {
    const int answer = AskOnce(askTooFew_,
                               UnitName + " 要导入报表" + report.TitleByMode(1) + "(" +
                                   report.Name + ")的数据不够，是否导入？",
                               "导入\r\n忽略");
    // "忽略" leaves the unit's record of this report as it is.
    if (answer != AnswerFirst)
      return;
  }
  record.Values.reserve(static_cast<std::size_t>(DataCellCount(report)));
  FillFields(report, cursor, record);
  plan_.push_back(std::move(record));
}

void TImportData::FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                             TPlannedRecord &record) {
  FillReportFields(report, cursor, true, record);
}

void TImportData::ForEachShownCell(
    const taskmodel::TReport &report,
    const std::function<bool(int row, int col, taskmodel::TMainCell &)> &visit,
    const std::function<void(int row)> &rowDone) const {
  for (const TShownCell &shown : ShownCells(report)) {
    if (shown.Cell) {
      if (!visit(shown.Row, shown.Col, *shown.Cell))
        return;
    } else if (rowDone) {
      rowDone(shown.Row);
    }
  }
}

const std::vector<TImportData::TShownCell> &
TImportData::ShownCells(const taskmodel::TReport &report) const {
  const auto [it, added] = shownCells_.try_emplace({&report, VisibleOnly});
  if (!added)
    return it->second;
  std::vector<TShownCell> &cells = it->second;
  for (int row = 0; row < report.RowCount; ++row) {
    if (!IsShownRow(report, row, VisibleOnly))
      continue;
    for (int col = 0; col < report.ColCount; ++col)
      if (IsShownCol(report, col, VisibleOnly))
        if (taskmodel::TMainCell *cell = MainCellStartingAt(report, row, col))
          cells.push_back({row, col, cell});
    cells.push_back({row, -1, nullptr});
  }
  return cells;
}

void TImportData::FillReportFields(taskmodel::TReport &report, TValueCursor &cursor, bool dashCells,
                                   TPlannedRecord &record) {
  int firstDataCol = -1;
  // The shown cells as ForEachShownCell visits them, every value cell's
  // record taking this walk.
  for (const TShownCell &shown : ShownCells(report)) {
    if (!shown.Cell)
      continue;
    taskmodel::TMainCell &cell = *shown.Cell;
    if (IsDataMainCell(&cell)) {
      if (cursor.AtEnd())
        return;
      if (firstDataCol < 0)
        firstDataCol = shown.Col;
      PlanValue(record, cell, cursor.Next());
    } else if (dashCells && firstDataCol >= 0 && shown.Col >= firstDataCol &&
               cell.Text.find('-') != std::string::npos) {
      cursor.Skip();
    }
  }
}

void TImportData::FillArrearsFields(taskmodel::TReport &report, TValueCursor &cursor,
                                    TPlannedRecord &record) {
  const int lastRow = report.RowCount - 1;
  bool dataSeen = false;
  bool done = false;
  ForEachShownCell(
      report,
      [&](int row, int, taskmodel::TMainCell &cell) {
        if (!IsDataMainCell(&cell))
          return true;
        if (cursor.AtEnd())
          return !(done = true);
        dataSeen = true;
        if (row != lastRow) {
          PlanValue(record, cell, cursor.Next());
          return true;
        }
        // The last read's view holds: nothing is read after it.
        std::string_view last;
        while (!cursor.AtEnd())
          last = cursor.Next();
        PlanValue(record, cell, last);
        return !(done = true);
      },
      [&](int row) {
        if (!done && dataSeen && row < report.RowCount - 2)
          cursor.Skip();
      });
}

void TImportData::FillColumnFields(taskmodel::TReport &report, TValueCursor &cursor, int col,
                                   TPlannedRecord &record) {
  if (col < 0 || col >= report.ColCount)
    return;
  for (int row = 0; row < report.RowCount; ++row) {
    if (!IsShownRow(report, row, VisibleOnly))
      continue;
    taskmodel::TMainCell *cell = MainCellStartingAt(report, row, col);
    if (!IsDataMainCell(cell))
      continue;
    if (cursor.AtEnd())
      return;
    PlanValue(record, *cell, cursor.Next());
  }
}

void TImportData::PlanValue(TPlannedRecord &record, taskmodel::TMainCell &cell,
                            std::string_view value) {
  taskmodel::TDataCell &data = *cell.DataCell();
  const auto refuse = [&](const std::string &why) {
    throw rtl::Exception("单位 " + record.Unit.Code + " 报表 " + record.Report->Name + " 表元 " +
                         cell.GetName() + " 的值\"" + std::string(value) + "\"" + why);
  };
  std::string_view stored = value;
  switch (data.DataType) {
  case taskmodel::dtGraphic:
  case taskmodel::dtDocument:
    return; // no value of these stands in a record's text
  case taskmodel::dtInteger:
  case taskmodel::dtNumeric: {
    stored = rtl::TrimmedView(value);
    // A plain decimal is a number, and a whole one without a point; only
    // other texts are read as numbers to tell.
    if (IsPlainDecimal(stored, data.DataType == taskmodel::dtInteger))
      break;
    double number = 0;
    if (!stored.empty() && !rtl::TryStrToFloat(stored, number))
      refuse("不是数字。");
    // An integer field would cut the fraction.
    if (data.DataType == taskmodel::dtInteger && number != std::trunc(number))
      refuse("不是整数。");
    break;
  }
  default:
    break;
  }
  if (const std::string fault = CellTextFault(data, stored); !fault.empty())
    throw rtl::Exception("单位 " + record.Unit.Code + " 报表 " + record.Report->Name + " 表元 " +
                         cell.GetName() + fault + "。");
  record.Values.emplace_back(&data, planText_.Keep(stored));
}

std::vector<taskmodel::TReport *> TImportData::PlannedReports() const {
  std::vector<taskmodel::TReport *> reports;
  for (const TPlannedRecord &record : plan_)
    if (std::find(reports.begin(), reports.end(), record.Report) == reports.end())
      reports.push_back(record.Report);
  return reports;
}

// Each field is looked up the first time a record needs it and kept for
// the plan: the tables stay open (held) while it is written. A field the
// table lacks stays unfound, and writing it goes through the table's own
// lookup, which names it in its refusal as before. The records of a report
// name their cells in the same order, so each value's field is first
// looked for where the previous record had it.
class TImportData::TWrittenFields {
public:
  TWrittenFields(taskmodel::TReport &report, taskmodel::TRpDataset &table)
      : report_(report), table_(table) {}

  taskmodel::TRpDataset &Table() const { return table_; }

  // Every data cell's field the table has, graphics left alone, as empty.
  // A record being appended (blank from its start) leaves out the fields
  // the record's values were just written to: blanking one first changes
  // none of its bytes or its null flag once the value is written.
  void Blank(bool skipWritten) {
    if (!blanksFound_) {
      for (taskmodel::TDataCell *cell : report_.DataCells)
        if (cell && cell->DataType != taskmodel::dtGraphic &&
            table_.Fields().FieldByName(cell->FieldName()))
          blanks_.emplace_back(table_.FieldByName(cell->FieldName()), cell->FieldName());
      blanksFound_ = true;
    }
    for (const auto &[field, name] : blanks_)
      if (!skipWritten || !field || writtenIn_[static_cast<std::size_t>(field->offset)] != record_)
        Assign(field, name, "");
  }

  // Starts the next record: its values are looked for from the first
  // cell of the order on, and no field counts as written.
  void NextRecord() {
    next_ = 0;
    if (++record_ == 0) {
      std::fill(writtenIn_.begin(), writtenIn_.end(), 0u);
      record_ = 1;
    }
  }

  void Assign(const taskmodel::TDataCell &cell, std::string_view value) {
    xbase::Field4 *field = nullptr;
    if (next_ < order_.size() && order_[next_].first == &cell) {
      field = order_[next_].second;
    } else {
      auto [it, added] = cells_.try_emplace(&cell, nullptr);
      if (added)
        it->second = table_.FieldByName(cell.FieldName());
      field = it->second;
      if (next_ == order_.size())
        order_.emplace_back(&cell, field);
    }
    ++next_;
    if (field) {
      const auto at = static_cast<std::size_t>(field->offset);
      if (writtenIn_.size() <= at)
        writtenIn_.resize(at + 1, 0u);
      writtenIn_[at] = record_;
    }
    Assign(field, field ? std::string() : cell.FieldName(), value);
  }

  void AssignKey(const char *name, xbase::Field4 *&field, const std::string &value) {
    if (!field)
      field = table_.FieldByName(name);
    Assign(field, name, value);
  }
  xbase::Field4 *Bbq = nullptr, *Btype = nullptr, *UnitId = nullptr;

private:
  void Assign(xbase::Field4 *field, const std::string &name, std::string_view text) {
    if (field)
      taskmodel::WriteFieldText(*field, text);
    else
      table_.SetFieldText(name, text);
  }

  taskmodel::TReport &report_;
  taskmodel::TRpDataset &table_;
  bool blanksFound_ = false;
  std::vector<std::pair<xbase::Field4 *, std::string>> blanks_;
  std::map<const taskmodel::TDataCell *, xbase::Field4 *> cells_;
  // The cells in the order the first record named them, with their fields.
  std::vector<std::pair<const taskmodel::TDataCell *, xbase::Field4 *>> order_;
  std::size_t next_ = 0;
  // By a field's place in the record: the record whose value was written
  // to it (record_ numbers the records of the plan).
  std::vector<unsigned> writtenIn_;
  unsigned record_ = 0;
};

void TImportData::WritePlan() {
  if (plan_.empty())
    return;
  TImportBatches batches;
  taskmodel::TRpDataset &units = tables_.TableOf(ReportNamed(task_.UnitReportName))->Table();
  batches.Hold(units);
  std::map<const taskmodel::TReport *, TWrittenFields> fields;
  for (const TPlannedRecord &record : plan_)
    if (!fields.count(record.Report)) {
      taskmodel::TRpDataset &table = tables_.TableOf(*record.Report)->Table();
      batches.Hold(table);
      fields.try_emplace(record.Report, *record.Report, table);
    }
  std::set<std::string> unitsWritten;
  // A unit's records follow one another in the plan: the sets are asked
  // once for each.
  std::string lastKey;
  for (const TPlannedRecord &record : plan_) {
    const std::string key =
        taskmodel::MakeUnitKey(record.Bbq, record.Unit.Code, record.Unit.Type, UnitCodeWidth());
    const bool anotherUnit = key != lastKey;
    if (anotherUnit && unitsWritten.insert(key).second)
      WriteUnitRecord(record);
    WriteReportRecord(record, fields.at(record.Report));
    if (anotherUnit) {
      imported_.insert(key);
      lastKey = key;
    }
  }
  plan_.clear();
}

void TImportData::AppendRow(taskmodel::TReport &report, const std::string &bbq,
                            const TImportUnit &unit, const std::vector<TPlannedValue> &values) {
  taskmodel::TRpDataset &table = tables_.TableOf(report)->Table();
  taskmodel::StartKeyRecordAppend(table, {bbq, unit.Code, unit.Type, "", unit.Name},
                                  {{"SHTAG", ""}, {taskmodel::OptionField, ""}});
  for (const auto &[cell, value] : values)
    table.SetFieldText(cell->FieldName(), value);
  table.Post();
}

void TImportData::WriteUnitRecord(const TPlannedRecord &record) {
  taskmodel::TRpDataset &units = tables_.TableOf(ReportNamed(task_.UnitReportName))->Table();
  SelectMainTag(units);
  const TImportUnit &unit = record.Unit;
  const auto putUnitFields = [&] {
    units.SetFieldText(taskmodel::BbqField, record.Bbq);
    units.SetFieldText(taskmodel::BtypeField, unit.Type);
    units.SetFieldText(taskmodel::UnitIdField, unit.Code);
    if (units.Fields().FieldByName(taskmodel::UnitNameField))
      units.SetFieldText(taskmodel::UnitNameField, unit.Name);
    if (units.Fields().FieldByName(taskmodel::UpidField))
      units.SetFieldText(taskmodel::UpidField, unit.Parent);
  };
  if (taskmodel::SeekUnitKeyInTable(units, record.Bbq, unit.Code, unit.Type, UnitCodeWidth())) {
    taskmodel::RewriteCurrentRecord(units, putUnitFields);
    return;
  }
  units.BeginAppend();
  putUnitFields();
  units.Post();
}

void TImportData::WriteReportRecord(const TPlannedRecord &record, TWrittenFields &fields) {
  taskmodel::TRpDataset &table = fields.Table();
  SelectMainTag(table);
  const auto write = [&](bool appending) {
    fields.NextRecord();
    if (record.Clear && !appending)
      fields.Blank(false);
    for (const auto &[cell, value] : record.Values)
      fields.Assign(*cell, value);
    if (record.Clear && appending)
      fields.Blank(true);
    fields.AssignKey(taskmodel::BbqField, fields.Bbq, record.Bbq);
    fields.AssignKey(taskmodel::BtypeField, fields.Btype, record.Unit.Type);
    fields.AssignKey(taskmodel::UnitIdField, fields.UnitId, record.Unit.Code);
  };
  if (taskmodel::SeekUnitKeyInTable(table, record.Bbq, record.Unit.Code, record.Unit.Type,
                                    UnitCodeWidth())) {
    taskmodel::RewriteCurrentRecord(table, [&] { write(false); });
    return;
  }
  table.BeginAppend();
  write(true);
  table.Post();
}

int TImportData::CountDataCells(const taskmodel::TReport &report, bool visibleOnly) {
  int count = 0;
  for (int row = 0; row < report.RowCount; ++row)
    if (IsShownRow(report, row, visibleOnly))
      for (int col = 0; col < report.ColCount; ++col)
        if (IsShownCol(report, col, visibleOnly) &&
            IsDataMainCell(MainCellStartingAt(report, row, col)))
          ++count;
  return count;
}

int TImportData::CountFirstRowDataCells(const taskmodel::TReport &report, bool visibleOnly) {
  for (int row = 0; row < report.RowCount; ++row) {
    if (!IsShownRow(report, row, visibleOnly))
      continue;
    int count = 0;
    for (int col = 0; col < report.ColCount; ++col)
      if (IsShownCol(report, col, visibleOnly) &&
          IsDataMainCell(MainCellStartingAt(report, row, col)))
        ++count;
    if (count > 0)
      return count;
  }
  return 0;
}

int TImportData::CountColumnDataCells(const taskmodel::TReport &report, int col, bool visibleOnly) {
  if (col < 0 || col >= report.ColCount)
    return 0;
  int count = 0;
  for (int row = 0; row < report.RowCount; ++row)
    if (IsShownRow(report, row, visibleOnly) &&
        IsDataMainCell(MainCellStartingAt(report, row, col)))
      ++count;
  return count;
}

} // namespace import
