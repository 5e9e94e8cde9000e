/*
 * Imports report data from pairs of tables: a main table that maps each sequence number to a
 * report code and a date, and a detail table that holds the values row by row. LoadTargetUnits
 * reads the code-to-report table and rejects incomplete pairs, then ImportSource handles one pair
 * at a time. Its detail rows are consumed through one shared cursor, detail_, which each step must
 * leave on the last row it used. Values are first collected as planned records and written only
 * when the whole pair has been read, so a failing pair writes nothing.
 */
#include "import/ctais_reader.h"

#include "common/files/file_paths.h"
#include "common/system/system_info.h"
#include "import/rsw_reader.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"

namespace import {

namespace {

// Links the two tables: the main table has it as key, and detail rows carrying the same value
// belong together.
constexpr const char *kSequenceField = "R_SJ_XH";

// The two files of a pair differ only in the second character of the name: "in\AZ01.dbf" with 'F'
// gives "in\AF01.dbf". The folder part is kept, and a name shorter than two characters comes back
// unchanged.
std::string PairFile(const std::string &file, char mark) {
  const std::string name = common::ExtractFileName(file);
  std::string changed = name;
  if (changed.size() >= 2)
    changed[1] = mark;
  return file.substr(0, file.size() - name.size()) + changed;
}

std::unique_ptr<taskmodel::TRpDataset> OpenCtaisTable(xbase::Code4 &engine,
                                                      const std::string &file) {
  auto table = std::make_unique<taskmodel::TRpDataset>(engine);
  // Set before opening, so that the source file is opened for reading only.
  table->ReadOnly = true;
  try {
    table->OpenFile(file);
  } catch (const std::exception &) {
    throw rtl::Exception("不能打开数据库：" + fs::ShownPath(file));
  }
  return table;
}

} // namespace

std::string UserCtaisReportTablePath() {
  return fs::FromNative(win::SettingsFolder()) + "\\" + CtaisReportTableName;
}

// A table in the user's settings folder takes precedence over the one beside the program. The
// returned path may not exist; LoadTargetUnits checks it.
std::string CtaisReportTablePath() {
  const std::string user = UserCtaisReportTablePath();
  if (fs::FileExists(user))
    return user;
  return common::system::GetProgramDir() + CtaisReportTableName;
}

// Each line is split at its first tab: "A01<tab>R1" gives key "A01" and value "R1", and later tabs
// stay in the value. A line without a tab becomes a key with an empty value.
void TSearchTable::LoadFromFile(const std::string &path) {
  entries_.clear();
  rtl::TStringList lines;
  lines.LoadFromFile(path);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string &line = lines[i];
    const std::size_t tab = line.find('\t');
    Add(line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1));
  }
}

void TSearchTable::Add(const std::string &key, const std::string &value) {
  // Keys are stored in upper case, and Contains and Lookup convert theirs the same way, so case
  // does not matter. emplace leaves an entry already stored under the key untouched.
  entries_.emplace(rtl::UpperCase(key), value);
}

bool TSearchTable::Contains(const std::string &key) const {
  return entries_.count(rtl::UpperCase(key)) != 0;
}

// An absent key and a key with an empty value both give an empty string; use Contains to tell them
// apart.
std::string TSearchTable::Lookup(const std::string &key) const {
  const auto it = entries_.find(rtl::UpperCase(key));
  return it == entries_.end() ? std::string() : it->second;
}

TImportYBPkgCtaisZF::TImportYBPkgCtaisZF(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                         IImportHost &host)
    : TImportData(task, tables, host) {}

TImportYBPkgCtaisZF::~TImportYBPkgCtaisZF() = default;

std::string TImportYBPkgCtaisZF::MainTableFile(const std::string &file) {
  return PairFile(file, 'Z');
}

std::string TImportYBPkgCtaisZF::DetailTableFile(const std::string &file) {
  return PairFile(file, 'F');
}

// Turns a date that starts with year and month into a monthly period: "20240331" gives "202403--".
// The day is neither checked nor used.
std::string TImportYBPkgCtaisZF::PeriodOfDate(const std::string &date) {
  // The starting values lie outside the accepted ranges below, so a number that was never filled
  // in could not pass as a period.
  int year = 3000;
  int month = 13;
  if (date.size() < 6 || !rtl::TryDigitsToInt(date.substr(0, 4), year) ||
      !rtl::TryDigitsToInt(date.substr(4, 2), month))
    throw rtl::Exception(BadPeriodText);
  if (year < 1900 || year > 2999 || month < 1 || month > 12)
    throw rtl::Exception(BadPeriodText);
  return date.substr(0, 6) + "--";
}

void TImportYBPkgCtaisZF::LoadTargetUnits() {
  TImportData::LoadTargetUnits();
  const std::string path = CtaisReportTablePath();
  if (!fs::FileExists(path))
    throw rtl::Exception("file not exists " + path);
  reportTable_.LoadFromFile(path);
  // Either file of a pair may be listed, since both names are derived from the line. The break
  // reports a pair once even when both files are missing.
  for (const std::string &line : MappingLines)
    for (const std::string &file : {MainTableFile(line), DetailTableFile(line)})
      if (!fs::FileExists(file)) {
        host_.ShowError("文件不存在 " + fs::ShownPath(file));
        AddInvalidSource(MainTableFile(line));
        AddInvalidSource(DetailTableFile(line));
        break;
      }
}

// The caller's flag is cleared when the user asks not to be asked again, and later calls with that
// flag then continue silently.
void TImportYBPkgCtaisZF::AskContinue(bool &ask, const std::string &text) {
  if (!ask)
    return;
  int answer = host_.Ask(text, ErrorCaption, "继续\r\n中止");
  if (answer & AnswerNeverAsk) {
    ask = false;
    // The bit is removed before the comparison; left in, a "中止" answer combined with it would not
    // be recognized as a stop.
    answer &= ~AnswerNeverAsk;
  }
  if (answer == AnswerSecond)
    throw rtl::ECancelException();
}

void TImportYBPkgCtaisZF::ImportSource(const std::string &line) {
  SourceName = line;
  const std::string mainFile = MainTableFile(line);
  const std::string detailFile = DetailTableFile(line);
  // Pairs rejected earlier, by LoadTargetUnits or by a failed import, are skipped without another
  // message. Checking the main file is enough because both names are always added together.
  for (const std::string &listed : InvalidSources)
    if (listed == mainFile)
      return;
  DropPlan();
  try {
    const std::string name = common::ExtractFileName(mainFile);
    // The unit code is the seven characters from the fourth on, so ten are needed:
    // "AZ_1234567.dbf" gives "1234567".
    if (name.size() < 10)
      throw rtl::Exception(std::string("文件名不符合规则：") + name);
    UnitCode.clear();
    if (!FindUnitForCode(name.substr(3, 7)))
      return;
    ImportPair(mainFile, detailFile);
  } catch (const std::exception &e) {
    // The detail table is closed and the collected records are dropped before deciding how to go
    // on, so neither a stop nor an error leaves part of this pair behind.
    detail_.reset();
    DropPlan();
    // The user's stop ends the run, not only this pair.
    if (lib::IsCancelException(e))
      throw;
    host_.ShowError(e.what());
    AddInvalidSource(mainFile);
    AddInvalidSource(detailFile);
    return;
  }
  detail_.reset();
  // Outside the try, so a failure while writing passes to the caller and does not mark the pair as
  // invalid.
  WritePlan();
}

void TImportYBPkgCtaisZF::LoadMainTable(const std::string &file) {
  std::unique_ptr<taskmodel::TRpDataset> main = OpenCtaisTable(sourceEngine_, file);
  // R_TJRQ_Z is preferred, and R_TJRQ_Q is used only when the first is missing.
  const char *dateField = main->Fields().FieldByName("R_TJRQ_Z") ? "R_TJRQ_Z" : "R_TJRQ_Q";
  if (!main->Fields().FieldByName(kSequenceField) || !main->Fields().FieldByName("R_ID") ||
      !main->Fields().FieldByName(dateField))
    throw rtl::Exception("没有字段：R_SJ_XH,R_ID,R_TJRQ_Z或者R_TJRQ_Q");
  sequences_.Clear();
  // Code and date are packed into one value with a tab between them, which ImportSequence splits
  // again.
  for (main->GoTop(); !main->AtEnd(); main->NextRecord())
    sequences_.Add(rtl::Trim(main->GetFieldText(kSequenceField)),
                   rtl::Trim(main->GetFieldText("R_ID")) + "\t" +
                       rtl::Trim(main->GetFieldText(dateField)));
}

std::string TImportYBPkgCtaisZF::CurrentSequence() {
  return rtl::Trim(detail_->GetFieldText(kSequenceField));
}

void TImportYBPkgCtaisZF::ImportPair(const std::string &mainFile, const std::string &detailFile) {
  LoadMainTable(mainFile);
  detail_ = OpenCtaisTable(sourceEngine_, detailFile);
  if (!detail_->Fields().FieldByName(kSequenceField))
    throw rtl::Exception("数据库(" + detailFile + ")不存在字段:R_SJ_XH");
  const std::string formatText = "请确认数据格式是否正确(源文件：" + SourceName + "\r\nR_SJ_XH:";
  // A sequence met again after another one lies in two places: its rows
  // are not together, and the second part would overwrite the first.
  std::set<std::string> seen;
  detail_->GoTop();
  while (!detail_->AtEnd()) {
    if (Progress)
      Progress->CheckCancel();
    sequence_ = CurrentSequence();
    // Cleared so that an error message does not name the reports of the previous sequence.
    mapped_.clear();
    // This also catches surplus rows. If a report takes four rows and the sequence has five, the
    // fifth is met here as the start of a sequence already seen, and the pair is refused.
    if (!seen.insert(sequence_).second) {
      // The reports the sequence stands for, as its first part found them.
      if (sequences_.Contains(sequence_)) {
        const std::string found = sequences_.Lookup(sequence_);
        const std::string code = found.substr(0, found.find('\t'));
        if (reportTable_.Contains(code))
          mapped_ = reportTable_.Lookup(code);
      }
      throw rtl::Exception(formatText + sequence_ + "\r\n目的报表：" + mapped_);
    }
    ImportSequence(sequence_);
    // ImportSequence has to leave the cursor on a row of its own sequence, because NextRecord
    // below steps from there to the next one.
    if (CurrentSequence() != sequence_)
      throw rtl::Exception(formatText + sequence_ + "\r\n目的报表：" + mapped_);
    detail_->NextRecord();
  }
}

// Runs past the sequence and then steps back one row, so the cursor ends on its last row as
// ImportPair expects.
void TImportYBPkgCtaisZF::SkipSequence() {
  while (true) {
    detail_->NextRecord();
    if (detail_->AtEnd() || CurrentSequence() != sequence_) {
      detail_->Prior();
      return;
    }
  }
}

// Moves to the next row of the same sequence. The end of the table raises and so rejects the pair,
// while a row of another sequence is given back with Prior and the user is asked; false then means
// that the cursor has not moved.
bool TImportYBPkgCtaisZF::NextDetailRow(const taskmodel::TReport &report) {
  const std::string where =
      "(源文件：" + SourceName + " 目的报表：" + report.Name + " 报表代号:" + sequence_ + ")";
  detail_->NextRecord();
  if (detail_->AtEnd())
    throw rtl::Exception("d4skip error! 请确认数据格式是否正确" + where);
  if (CurrentSequence() != sequence_) {
    detail_->Prior();
    AskContinue(askFormat_, "请确认数据格式是否正确" + where);
    return false;
  }
  lib::StepProgress(Progress);
  return true;
}

// Sequences that cannot be placed are skipped whole, so the rest of the pair can still be imported
// if the user continues. A bad date raises instead and rejects the pair.
void TImportYBPkgCtaisZF::ImportSequence(const std::string &sequence) {
  if (!sequences_.Contains(sequence)) {
    SkipSequence();
    AskContinue(askMissing_, "在主表中没有找到 " + sequence + "对应的报表");
    return;
  }
  const std::string found = sequences_.Lookup(sequence);
  const std::size_t tab = found.find('\t');
  const std::string code = found.substr(0, tab);
  Bbq = PeriodOfDate(tab == std::string::npos ? std::string() : found.substr(tab + 1));
  if (!PrepareUnitRecord()) {
    SkipSequence();
    return;
  }
  if (!reportTable_.Contains(code)) {
    SkipSequence();
    AskContinue(askMissing_, "不能找到对应的本地任务中的报表:" + code);
    return;
  }
  mapped_ = reportTable_.Lookup(code);
  // The table's value holds only the report side of a mapping line; the "->" in front lets the
  // common parser read it.
  const std::vector<std::string> names = SplitMappingLine("->" + mapped_).Reports;
  for (std::size_t i = 0; i < names.size(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task_, names[i]);
    if (!report || !report->IsDataReport() || report->HasNoTable()) {
      SkipSequence();
      AskContinue(askMissing_, "不能找到对应的本地任务中的报表:" + names[i]);
      return;
    }
    // The first report starts on the row the cursor is already on; each further report starts on
    // the row after the last one used.
    if (i > 0 && !NextDetailRow(*report))
      return;
    TPlannedRecord record;
    record.Report = report;
    record.Bbq = Bbq;
    record.Unit = {UnitCode, UnitName, UnitType, ParentCode};
    // Cells the rows do not reach keep their stored values.
    record.Clear = false;
    ImportReportRows(*report, record);
    AddPlanned(std::move(record));
  }
}

// Data cells are filled from N1, N2 and so on, counted anew in each report row and without labels.
// Each report row that has data cells takes one detail row: with data cells in rows 2, 3 and 5,
// three detail rows are used and row 4 takes none.
void TImportYBPkgCtaisZF::ImportReportRows(taskmodel::TReport &report, TPlannedRecord &record) {
  const bool arrears = IsArrearsReport(report);
  const int firstRowCells = CountFirstRowDataCells(report, false);
  int previousRow = -1;
  for (int row = 0; row < report.RowCount; ++row) {
    int k = 0;
    for (int col = 0; col < report.ColCount; ++col) {
      taskmodel::TCell *cell = report.CellAt(row, col);
      if (!cell || !cell->IsMaincell())
        continue;
      taskmodel::TMainCell *main = cell->MainCell();
      if (main->IsLabel() || !main->DataCell())
        continue;
      // The first row with data uses the current detail row. When the sequence runs out, other
      // reports stop with what they have, while an arrears report goes on with the last row of the
      // sequence.
      if (previousRow >= 0 && row != previousRow && !NextDetailRow(report) && !arrears)
        return;
      previousRow = row;
      // The last row of an arrears report takes a single value from the field after those of the
      // first row: with four data cells there, it is read from N5.
      if (arrears && row == report.RowCount - 1) {
        PlanValue(record, *main, detail_->GetFieldText("N" + std::to_string(firstRowCells + 1)));
        return;
      }
      PlanValue(record, *main, detail_->GetFieldText("N" + std::to_string(++k)));
    }
  }
}

} // namespace import
