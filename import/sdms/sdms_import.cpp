/*
 * Imports SDMS main and detail files pair by pair into the task's tables. Run takes the pairs
 * gathered by CollectFiles; ImportPair opens one, PlanPair turns its records into planned records
 * and detail rows held in memory, and StorePair writes and calculates them and copies them into a
 * tax-office set. A pair that fails while being planned is refused and the next one goes on, while
 * a failure during writing rolls the tables back and ends the run. When a unit reports again,
 * StorePair first journals and removes the old records and only then plans.
 */
#include "import/sdms/sdms_import.h"

#include <algorithm>
#include <optional>

#include "calc/task/task_calc.h"
#include "common/files/file_paths.h"
#include "exchange/access/net_task.h"
#include "exchange/load/reload_data.h"
#include "exchange/load/store_batch.h"
#include "import/import_text.h"
#include "import/sdms/sdms_reader.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/context/task_context_model.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/recode_journal.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/period_codes.h"
#include "taskmodel/units/report_row_copies.h"
#include "taskmodel/units/tax_office_tables.h"
#include "taskmodel/units/unit_records.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/codes/unit_codes.h"

namespace import {

namespace {

bool IsSdmsDetailReport(const taskmodel::TReport &report) {
  return report.Kind == taskmodel::rkPlanar;
}

// The quotes are part of the placeholder because it is compared with the text of a compiled
// constant, which keeps them.
const char *SdmsPlaceholder(int field) {
  return field == 0 ? "\"@f0\"" : "\"@f1\"";
}

// The literal a value of the file stands as in the token list: numbers as
// numbers, anything else as one quoted text, whatever quotes it holds (the
// evaluator takes a constant's outer quotes off and nothing else).
std::string SdmsLiteral(char letter, const std::string &value) {
  if (letter == 'I' || letter == 'N') {
    const std::string number = calc::ValueToLiteral(letter, 2, value);
    // An empty literal would leave an operand without text in the token list, so NULL stands in
    // for it.
    return number.empty() ? "NULL" : number;
  }
  return "\"" + value + "\"";
}

using TUnitKey = std::pair<std::string, std::string>; // code, type

// Moves a record to the end of its table: the record deleted, then a copy
// of every field (memo texts, nulls) appended under its key (in that order,
// as a key may be unique in a tag).
void MoveRecordToEnd(taskmodel::TRpDataset &table, long recNo,
                     const taskmodel::TReportRecordKey &key) {
  if (!table.GotoRecNo(recNo) || table.Handle()->Deleted())
    return;
  xbase::Data4 &data = *table.Handle();
  // Every value is copied out before the delete and the append, which both work through the same
  // table's current record. An empty optional stands for null, so a null field is not turned into
  // blanks; a memo field is read as text because its bytes in the record only point to the memo.
  std::vector<std::optional<std::string>> values;
  for (int j = 1; j <= data.NumFields(); ++j) {
    xbase::Field4 *field = data.FieldJ(j);
    if (data.IsNull(*field))
      values.emplace_back();
    else if (field->IsMemo())
      values.emplace_back(xbase::f4memoStr(field));
    else
      values.emplace_back(data.Record().substr(static_cast<std::size_t>(field->offset),
                                               static_cast<std::size_t>(field->len)));
  }
  taskmodel::RewriteCurrentRecord(table, [&] { table.DeleteRecord(); });
  taskmodel::StartKeyRecordAppend(table, key, {});
  try {
    for (int j = 1; j <= data.NumFields(); ++j) {
      xbase::Field4 *field = data.FieldJ(j);
      const std::optional<std::string> &value = values[static_cast<std::size_t>(j - 1)];
      const int rc = !value            ? data.AssignNull(*field)
                     : field->IsMemo() ? xbase::f4memoAssign(field, *value)
                                       : data.AssignBytes(*field, *value);
      xbase::CheckEngineResult(table.Engine(), rc);
    }
  } catch (...) {
    // A copy that could not be filled is refreshed instead of posted, and the exception goes on to
    // StorePair's roll-back.
    table.RefreshRecord();
    throw;
  }
  table.Post();
}

} // namespace

// The journal of a re-reported pair: before any record of a unit changes,
// the unit's live records in every table the pair writes are named ("D")
// and its records appended past each table's count before the pair
// ("A"), so that a program stopped anywhere in the pair leaves a journal
// the next opening of the task rolls back to the tables before it. A
// record the removal does not delete is first moved to the end of its
// table, so whatever the pair writes into it later is undone with the
// records it appends.
class TSdmsPairJournal {
public:
  TSdmsPairJournal(std::string folder, std::string bbq, int width)
      : folder_(std::move(folder)), bbq_(std::move(bbq)), width_(width) {}

  // A table the pair may write, with the units the removal deletes from
  // it; taken before anything is written.
  void AddTable(taskmodel::TRpDataset *table, const std::vector<TUnitKey> &removed) {
    if (!table || !table->Active())
      return;
    // One entry per file, whichever handle writes it.
    auto known = std::find_if(tables_.begin(), tables_.end(), [&](const TTable &entry) {
      return rtl::SameText(entry.Table->FileName(), table->FileName());
    });
    // The record count is taken at the first call for a file and later calls only add units.
    // AddTable must therefore come before the pair's first append, or new records would fall below
    // the count that marks them.
    if (known == tables_.end())
      known = tables_.insert(tables_.end(), TTable{table, table->RecordCount(), {}});
    known->Removed.insert(removed.begin(), removed.end());
  }

  // Journals the units not journaled yet, then moves their records that
  // stay; with `appendOnly` the pair only appends records of the units
  // where they have none, so theirs stay in place.
  void Cover(const std::vector<TUnitKey> &units, bool appendOnly = false) {
    std::vector<taskmodel::TRecodeJournalRows> rows;
    std::vector<std::pair<taskmodel::TRpDataset *, std::size_t>> moves;
    for (const TUnitKey &unit : units) {
      // A unit is journaled once. A second entry made after the removal would list the records as
      // they then stand, not as they stood before the pair, so repeats are skipped.
      if (unit.first.empty() || !covered_.insert(unit).second)
        continue;
      for (const TTable &table : tables_) {
        std::vector<long> live;
        for (const long recNo :
             taskmodel::UnitRecordNumbers(*table.Table, bbq_, unit.first, unit.second, width_))
          if (table.Table->GotoRecNo(recNo) && !table.Table->Handle()->Deleted())
            live.push_back(recNo);
        // Only records the removal leaves in place are moved. `rows.size()` is the index of the
        // entry pushed next, so this has to come before the push.
        if (!live.empty() && !appendOnly && !table.Removed.count(unit))
          moves.emplace_back(table.Table, rows.size());
        // An entry is made even when the unit has no live record in the table, since the pair may
        // append some, which the count then marks.
        rows.push_back(
            {table.Table->FileName(), std::move(live), table.Count, bbq_, unit.first, unit.second});
      }
    }
    if (rows.empty())
      return;
    // The journal must name the records before the loop below deletes and re-appends them; in the
    // other order, a stop between the two would leave moved records that no journal knows.
    if (journal_)
      journal_->Add(rows);
    else
      journal_ = std::make_unique<taskmodel::TRecodeJournal>(
          folder_, std::vector<taskmodel::TRecodeJournalEdit>{}, rows);
    for (const auto &[table, at] : moves) {
      const taskmodel::TRecodeJournalRows &entry = rows[at];
      for (const long recNo : entry.Deleted)
        MoveRecordToEnd(*table, recNo, {bbq_, entry.UnitId, entry.Btype, {}, {}});
    }
  }

  // The pair is written or put back whole: the journal goes.
  void Finish() {
    if (journal_)
      journal_->Finish();
  }

private:
  struct TTable {
    taskmodel::TRpDataset *Table;
    long Count;
    std::set<TUnitKey> Removed;
  };
  std::string folder_, bbq_;
  int width_;
  std::vector<TTable> tables_;
  std::set<TUnitKey> covered_;
  std::unique_ptr<taskmodel::TRecodeJournal> journal_;
};

TSdmsPeriodKind SdmsPeriodKindOf(int bbqKind) {
  if (bbqKind == taskmodel::Pro_Type_year)
    return TSdmsPeriodKind::Yearly;
  if (bbqKind == taskmodel::Pro_Type_month)
    return TSdmsPeriodKind::Monthly;
  return TSdmsPeriodKind::Other;
}

// ---- TSdmsExp

void TSdmsExp::Prepare(calc::TTaskCalc &calc, taskmodel::TReport &unitReport,
                       const std::string &text, const TSdmsCellScripts &script) {
  // Compiles the formula once so that Evaluate only has to put in each record's values. The
  // calculator and the report are kept as pointers and must live as long as the expression is
  // used. AssignSdmsFields must have run for the current main file, because the field numbers are
  // copied into the slots here. A blank formula leaves no tokens and no slots.
  calc_ = &calc;
  report_ = &unitReport;
  text_ = text;
  tokens_ = {};
  slots_.clear();
  if (rtl::Trim(text).empty())
    return;
  std::string source = text;
  // The longer words go first: USERID() ends in ID() and USERNAME() ends in NAME(), and the
  // shorter word must not be replaced inside them.
  ReplaceFormulaWord(source, "USERID()", SdmsPlaceholder(0));
  ReplaceFormulaWord(source, "USERNAME()", SdmsPlaceholder(1));
  ReplaceFormulaWord(source, "ID()", SdmsPlaceholder(0));
  ReplaceFormulaWord(source, "NAME()", SdmsPlaceholder(1));
  const std::string compiled = calc.CompileQuiet(unitReport, source);
  if (compiled.empty() || compiled == calc::kAbortValue)
    throw rtl::Exception(SdmsBadFormulaText + text);
  tokens_ = calc::TokenizeCompiledFormula(calc.Adapter(unitReport), compiled);
  // The token list is changed for every record; the numeric program made
  // from the compiled text would not see that.
  tokens_.Numeric.reset();
  for (std::size_t i = 0; i < tokens_.Items.size(); ++i) {
    const calc::TExpItem &item = tokens_.Items[i];
    // A placeholder that came through compilation as a constant marks where the record's field 0
    // or 1 goes. For ID() the constant "@f0" gives a slot for field 0 with letter C, so Evaluate
    // puts the quoted unit code there.
    if (item.Kind == calc::TExpItem::Constant) {
      for (int field = 0; field < 2; ++field)
        if (item.Text == SdmsPlaceholder(field))
          slots_.push_back({i, field, 'C'});
      continue;
    }
    if (item.Kind != calc::TExpItem::Cell || !item.Report)
      continue;
    for (const TSdmsCellScript &entry : script.Entries) {
      // Formulas are evaluated against main records, so only cells of fixed reports are tied to a
      // field; a cell the script does not name stays a cell in the token list.
      if (IsSdmsDetailReport(*entry.Report) ||
          !rtl::SameText(entry.Report->Name, item.Report->Name()))
        continue;
      for (const TSdmsCell &cell : entry.Cells)
        if (cell.Field >= 0 && rtl::SameText(cell.Name, item.CellName)) {
          slots_.push_back({i, cell.Field, cell.Cell->TypeLetter()});
          break;
        }
    }
  }
}

std::string TSdmsExp::Evaluate(exchange::ITable &file) const {
  if (Empty())
    return {};
  // Works on a copy, so the prepared tokens stay as compiled for the next record.
  calc::TExpList list = tokens_;
  for (const TSlot &slot : slots_) {
    calc::TExpItem &item = list.Items[slot.Item];
    item.Kind = calc::TExpItem::Constant;
    item.Report = nullptr;
    item.CellName.clear();
    item.Text = SdmsLiteral(slot.Letter, file.GetFieldTextAt(slot.Field));
  }
  std::string result = calc_->EvaluateTokens(*report_, list);
  // The abort value is a failed evaluation, not a result; ImportPair or StorePair turns the
  // exception into a refused pair.
  if (result == calc::kAbortValue)
    throw rtl::Exception(SdmsBadFormulaText + text_);
  return FormulaResultText(result);
}

// ---- TImportSdMsData

TImportSdMsData::TImportSdMsData(taskmodel::TTask &task, calc::TTaskReportTables &tables,
                                 IImportHost &host, calc::TTaskCalc *calc)
    : TImportData(task, tables, host), calc_(calc),
      reload_(std::make_unique<exchange::load::TReloadDataClass>()) {
  // The reload object's questions (an SDDQ task's overwrite of a report
  // the tax sets bring back) go to the import's question box.
  reload_->Ask = [this](const std::string &question, const std::vector<std::string> &buttons,
                        bool &dontAskAgain) {
    // The buttons go to the host as one text, one per line, and the answer comes back as a button
    // with an optional AnswerNeverAsk bit. The bit is stripped before the comparison: AnswerSecond
    // with it set makes `dontAskAgain` true and returns 2. An answer that is none of the three
    // buttons returns 0.
    std::string lines;
    for (const std::string &button : buttons)
      lines += (lines.empty() ? "" : "\r\n") + button;
    int answer = host_.Ask(question, AskCaption, lines);
    dontAskAgain = (answer & AnswerNeverAsk) != 0;
    answer &= ~AnswerNeverAsk;
    return answer == AnswerFirst ? 1 : answer == AnswerSecond ? 2 : answer == AnswerThird ? 3 : 0;
  };
}

TImportSdMsData::~TImportSdMsData() = default;

void TImportSdMsData::CollectFiles(const std::vector<std::string> &fileNames) {
  files_ = CollectSdmsFiles(fileNames, SdmsPeriodKindOf(task_.BbqKind));
}

void TImportSdMsData::Run() {
  totals::CheckSumWritable(task_);
  filesOpened_ = unitsImported_ = unitsRead_ = 0;
  unitReport_ = &ReportNamed(task_.UnitReportName);
  LoadTargetUnits();
  // Null unless summing to the top is on and a summing code is given; PlanUpperUnits then takes
  // parents from the task's unit list or falls back to the own unit.
  sumGroup_ = Options.SumToTop && !Options.SumCode.empty() ? task_.LookupCodeGroup(Options.SumCode)
                                                           : nullptr;
  reload_->ResetQuestions();
  for (const TSdmsPeriodFiles &period : files_)
    for (const TSdmsUnitFiles &unit : period.Units)
      for (const TSdMsFile &pair : unit.Pairs)
        ImportPair(pair);
  if (Progress)
    Progress->SetMessage(ImportDoneText(unitsImported_));
}

void TImportSdMsData::RefusePair(const std::string &message, int readBefore) {
  // Clears both halves of the plan, detail rows and planned records, so nothing of the refused
  // pair can reach the next write, and sets the unit counter back. SourceName names the file at
  // fault: ImportPair points it at the detail file while that one is being opened.
  rows_.clear();
  DropPlan();
  unitsRead_ = readBefore;
  host_.ShowError("SDMS数据文件 " + SourceName + " 不能导入：\r\n" + message);
  AddInvalidSource(SourceName);
}

void TImportSdMsData::ImportPair(const TSdMsFile &pair) {
  if (!fs::FileExists(pair.MainFile))
    return;
  SourceName = pair.MainFile;
  // All of this belongs to one pair. A code left in planned_ would make a unit of the next pair
  // look already met, and one left in written_ would be counted and calculated again.
  rows_.clear();
  DropPlan();
  dropped_.clear();
  upperCodes_.clear();
  planned_.clear();
  written_.clear();
  summaries_.clear();
  const int readBefore = unitsRead_;
  TSdmsDataBrowser main;
  std::unique_ptr<TSdmsDataBrowser> detail;
  bool reReported = false;
  try {
    main.OpenFile(pair.MainFile);
    main.SetTag("0");
    if (!pair.DetailFile.empty() && fs::FileExists(pair.DetailFile)) {
      SourceName = pair.DetailFile;
      detail = std::make_unique<TSdmsDataBrowser>();
      detail->OpenFile(pair.DetailFile);
      detail->SetTag("0");
      SourceName = pair.MainFile;
    }
    filesOpened_ += detail ? 2 : 1;
    // Only a task of the top unit asks the reload object; in other tasks `reReported` stays false
    // and the pair is planned right here.
    reReported = IsTopUnitTask() && BindReload(pair);
    // A unit that reports again is planned once its old units are gone.
    if (!reReported)
      PlanPair(pair, main, detail.get());
  } catch (const std::exception &e) {
    if (lib::IsCancelException(e)) {
      rows_.clear();
      DropPlan();
      throw;
    }
    RefusePair(e.what(), readBefore);
    return;
  }
  if (!StorePair(pair, reReported, main, detail.get(), readBefore)) {
    unitsRead_ = readBefore;
    return;
  }
  // Counted only after the store succeeded; the summary units in summaries_ are not part of the
  // count.
  unitsImported_ += static_cast<int>(written_.size());
}

bool TImportSdMsData::IsTopUnitTask() const {
  return task_.Context().IsSdmsTask() &&
         units::tUserIdFunc::AreaCodeOf(task_.RegInfo.UserId) == "000000";
}

bool TImportSdMsData::BindReload(const TSdMsFile &pair) {
  std::string topName = pair.UnitCode;
  // The top unit's name comes from its type 9 entry in the task's unit list; without one, its code
  // serves as the name.
  for (const TImportUnit &unit : taskUnits_)
    if (unit.Code == pair.UnitCode && unit.Type == "9")
      topName = unit.Name;
  exchange::TRpNetTask &access = exchange::NetTaskOf(task_);
  reload_->SetTask(&access);
  reload_->SetUnit(pair.Period, pair.UnitCode, topName, pair.Office == 'D', pair.Office == 'G',
                   pair.Office == 'W');
  // Read through the import's own handles, as the removal will be.
  const exchange::TRpNetTask::TCurrentTablesScope tables(
      access, [this](taskmodel::TReport &report) -> taskmodel::TRpDataset * {
        taskmodel::TReportTable *table = tables_.TableOf(report);
        return table ? &table->Table() : nullptr;
      });
  return reload_->IsReReported();
}

bool TImportSdMsData::StorePair(const TSdMsFile &pair, bool reReported, TSdmsDataBrowser &main,
                                TSdmsDataBrowser *detail, int readBefore) {
  // False means that the pair was refused with a message and the run may go on. Failures other
  // than a busy table or a plan error are rethrown after the roll-back and leave Run as well,
  // since ImportPair calls this outside its try block.
  const char *office = TaxOfficeSetOf(pair);
  exchange::load::TStoreBatch hold;
  try {
    // Holding comes before the first change, so a table that cannot be held refuses the pair while
    // nothing has been written.
    HoldPairTables(hold, office, LetterSetOf(pair), reReported);
  } catch (const rtl::Exception &e) {
    rows_.clear();
    DropPlan();
    std::string message = e.Message;
    const std::string busy = exchange::load::StoreTableBusyText;
    if (message.starts_with(busy))
      message = "数据表正被其他用户使用，SDMS数据文件 " + pair.MainFile + " 没有导入：" +
                message.substr(busy.size());
    host_.ShowError(message);
    AddInvalidSource(pair.MainFile);
    return false;
  }
  std::optional<exchange::TRpNetTask::TCurrentTablesScope> sameHandles;
  // From here until the function ends, the reload object works through the import's own table
  // handles, the same ones `hold` holds and can roll back.
  if (reReported)
    sameHandles.emplace(exchange::NetTaskOf(task_),
                        [this](taskmodel::TReport &report) -> taskmodel::TRpDataset * {
                          taskmodel::TReportTable *table = tables_.TableOf(report);
                          return table ? &table->Table() : nullptr;
                        });
  std::optional<TSdmsPairJournal> journal;
  try {
    if (reReported) {
      journal.emplace(task_.Paths().TaskFolder(), pair.Period, UnitCodeWidth());
      JournalRemoval(*journal, pair);
      reload_->RemoveResubmittedUnit();
      std::string refused;
      try {
        PlanPair(pair, main, detail);
      } catch (const std::exception &e) {
        // A cancel goes on to the outer handler, which rolls back as well; other errors are kept
        // as text so that the pair is refused after its removal is undone.
        if (lib::IsCancelException(e))
          throw;
        refused = e.what();
      }
      if (!refused.empty()) {
        // The removal goes back with the pair.
        const std::string undone = hold.RollBack();
        // An empty text from RollBack means the tables are back, so the journal can go; otherwise
        // it stays and the text is added to the message.
        if (undone.empty())
          journal->Finish();
        RefusePair(undone.empty() ? refused : refused + "\r\n" + undone, readBefore);
        return false;
      }
      // The units the plan writes; the own unit heads the tax-office set's
      // unit list, added there only where it is missing.
      std::vector<TUnitKey> units;
      for (const std::string &code : written_)
        units.emplace_back(code, "0");
      for (const std::string &code : summaries_)
        units.emplace_back(code, "9");
      units.emplace_back(pair.UnitCode, "9");
      // These units must be covered before WritePair touches them. Those already journaled for the
      // removal are skipped; the rest, such as new summary units, are added.
      journal->Cover(units);
      journal->Cover({{task_.RegInfo.UserId, "9"}}, true);
    }
    WritePair();
    // Works on the records WritePair has just stored, and the copy to the tax-office set follows
    // so that it takes the calculated values.
    CalculateUnits();
    if (office)
      CopyToTaxOfficeSet(pair, office);
    if (reReported)
      reload_->CopyToTaxSets();
    // The journal ends only after the commit. Dropped earlier, a stop during the commit could
    // leave part-written tables with nothing to restore them from.
    hold.Commit();
    if (journal)
      journal->Finish();
  } catch (...) {
    rows_.clear();
    DropPlan();
    const std::string undone = hold.RollBack();
    // Tables that could not be put back keep the journal for the next
    // opening.
    if (journal && undone.empty())
      journal->Finish();
    exchange::load::RethrowWithRollBackText(undone);
  }
  return true;
}

void TImportSdMsData::JournalRemoval(TSdmsPairJournal &journal, const TSdMsFile &pair) {
  // Reads the subtrees while the old units still exist, so this must run before the removal. All
  // tables are added before the single Cover call, because Cover walks the tables known at that
  // moment and does not revisit a unit: a table added later would miss these units.
  const char *letterSet = LetterSetOf(pair);
  const std::vector<TUnitKey> inMain = reload_->SubtreeUnits("main");
  const std::vector<TUnitKey> inLetter =
      letterSet ? reload_->SubtreeUnits(letterSet) : std::vector<TUnitKey>{};
  std::vector<TUnitKey> units = inMain;
  units.insert(units.end(), inLetter.begin(), inLetter.end());
  // The units the other tax sets bring into "main" afterwards.
  for (const char *set : taskmodel::TaxOfficeSetNames)
    if (!letterSet || !rtl::SameText(set, letterSet)) {
      // These units are journaled but not listed as removed, unless the main or letter subtree
      // also holds them. Their live records are therefore moved to the end before CopyToTaxSets
      // runs.
      const std::vector<TUnitKey> copied = reload_->SubtreeUnits(set);
      units.insert(units.end(), copied.begin(), copied.end());
    }
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task_.Reports().DataReport(i));
    if (!report || !report->Report().IsDataReport() || report->Report().HasNoTable())
      continue;
    if (taskmodel::TReportTable *table = tables_.TableOf(report->Report()))
      journal.AddTable(&table->Table(), inMain);
    if (letterSet)
      journal.AddTable(report->DatasetOf(letterSet, true), inLetter);
  }
  journal.Cover(units);
}

void TImportSdMsData::HoldPairTables(exchange::load::TStoreBatch &hold, const char *office,
                                     const char *letterSet, bool everyTable) {
  // A pair planned beforehand needs only the tables its plan names and the set it is copied to.
  // For a re-reported pair the plan is still empty here, so `everyTable` holds the main table of
  // each data report, and the letter's set even where TaxOfficeSetOf gave no set to copy to.
  hold.Hold(tables_.TableOf(*unitReport_)->Table());
  for (taskmodel::TReport *report : PlannedReports())
    hold.Hold(tables_.TableOf(*report)->Table());
  for (const TRowsDropped &drop : dropped_)
    hold.Hold(tables_.TableOf(*drop.Report)->Table());
  for (const TDetailRow &row : rows_)
    hold.Hold(tables_.TableOf(*row.Report)->Table());
  const char *set = everyTable && letterSet ? letterSet : office;
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task_.Reports().DataReport(i));
    if (!report || !report->Report().IsDataReport() || report->Report().HasNoTable())
      continue;
    if (everyTable)
      if (taskmodel::TReportTable *table = tables_.TableOf(report->Report()))
        hold.Hold(table->Table());
    if (!set)
      continue;
    if (taskmodel::TRpDataset *target = report->DatasetOf(set, true); target && target->Active())
      hold.Hold(*target);
  }
}

void TImportSdMsData::PlanPair(const TSdMsFile &pair, TSdmsDataBrowser &main,
                               TSdmsDataBrowser *detail) {
  // Fields are assigned first because the Prepare calls below copy the field numbers into their
  // slots.
  Script.AssignSdmsFields(main, false);
  if (detail)
    Script.AssignSdmsFields(*detail, true);
  Bbq = pair.Period;
  UnitType = "0";
  ParentCode = pair.UnitCode;
  pairUnit_ = pair.UnitCode;
  PrepareFlag(pair);
  // With GenByFile or a blank formula the expression is emptied, so the last pair's formula is not
  // used again and PlanUnit falls back to pairUnit_.
  if (!Options.GenByFile && !rtl::Trim(Options.UpperCodeExp).empty()) {
    if (!calc_)
      throw rtl::Exception(SdmsBadFormulaText + Options.UpperCodeExp);
    upperCodeExp_.Prepare(*calc_, *unitReport_, Options.UpperCodeExp, Script);
  } else {
    upperCodeExp_ = {};
  }
  if (Options.UnitCodeNeedTrans && !rtl::Trim(Options.UnitCodeExp).empty()) {
    if (!calc_)
      throw rtl::Exception(SdmsBadFormulaText + Options.UnitCodeExp);
    unitCodeExp_.Prepare(*calc_, *unitReport_, Options.UnitCodeExp, Script);
  } else {
    unitCodeExp_ = {};
  }
  if (Progress) {
    std::string caption = common::ExtractFileName(pair.MainFile) + "\r\n共" +
                          std::to_string(main.RecordCount()) + "户";
    if (detail)
      caption += "\r\n\r\n" + common::ExtractFileName(pair.DetailFile) + "\r\n共" +
                 std::to_string(detail->RecordCount()) + "条记录";
    Progress->SetCaption(caption);
    Progress->SetMessage(SdmsPreparingText);
  }
  for (main.First(); !main.Eof(); main.Next()) {
    const std::string raw = main.GetFieldTextAt(0);
    if (raw.empty())
      continue;
    PlanUnit(main, detail, raw);
  }
  // Needs the upper codes gathered from all units, so it comes after the loop.
  PlanUpperUnits(pair);
}

void TImportSdMsData::PrepareFlag(const TSdMsFile &pair) {
  // The letter gives a three-character flag, and a task that is not yearly keeps only the last
  // two: D gives 001 or 01, G gives 010 or 10, W gives 100 or 00. Any other letter gives no flag;
  // flagField_ is then empty and WritePair leaves the flag cell alone.
  flagText_ = pair.Office == 'D'   ? "001"
              : pair.Office == 'G' ? "010"
              : pair.Office == 'W' ? "100"
                                   : "";
  if (task_.BbqKind != taskmodel::Pro_Type_year && !flagText_.empty())
    flagText_.erase(0, 1);
  const taskmodel::IContextDataCell *cell = task_.Context().TaxOfficeCell;
  flagField_ = cell && !flagText_.empty() ? cell->FieldName() : std::string();
  if (!flagField_.empty() && static_cast<int>(flagText_.size()) > cell->Width())
    throw rtl::Exception("报表 " + task_.UnitReportName + " 表元 " + cell->FullName() + " 的值\"" +
                         flagText_ + "\"超出表元的宽度" + std::to_string(cell->Width()) + "。");
}

void TImportSdMsData::CheckCodeWidth(const std::string &code) const {
  // A code wider than the key would be cut there and meet another unit.
  if (static_cast<int>(code.size()) > UnitCodeWidth())
    throw rtl::Exception("单位代码\"" + code + "\"超过任务的代码长度" +
                         std::to_string(UnitCodeWidth()) + "，不能导入。");
}

void TImportSdMsData::PlanUnit(exchange::ITable &main, exchange::ITable *detail,
                               const std::string &rawCode) {
  // Plans one main record: a unit-list record, one record for each other fixed report in the
  // script, and the unit's detail rows. The unit code comes from its formula where that gives a
  // result and otherwise from the file.
  if (Progress)
    Progress->CheckCancel();
  ++unitsRead_;
  std::string name = main.GetFieldTextAt(1);
  if (name.empty())
    name = rawCode;
  UnitName = name;
  if (Progress)
    Progress->SetMessage("当前处理第" + std::to_string(unitsRead_) + "户," + rawCode + " (" + name +
                         ")");
  // An empty formula result keeps the file's unit as the upper code, not
  // the previous record's, which belongs to another unit.
  const std::string upper = upperCodeExp_.Evaluate(main);
  ParentCode = upper.empty() ? pairUnit_ : upper;
  const std::string code = unitCodeExp_.Evaluate(main);
  UnitCode = code.empty() ? rawCode : code;
  // Both widths are checked before AdmitUnit seeks the unit, as the seek uses the same key width.
  CheckCodeWidth(UnitCode);
  CheckCodeWidth(ParentCode);
  bool existed = false;
  if (!AdmitUnit(existed))
    return;
  // The code enters planned_ only after AdmitUnit, which would otherwise find the very unit it is
  // asking about.
  const bool firstTime = planned_.insert(UnitCode).second;
  if (firstTime)
    written_.push_back(UnitCode);
  TPlannedRecord blank;
  blank.Bbq = Bbq;
  blank.Unit = {UnitCode, UnitName, UnitType, ParentCode};
  blank.Clear = false;
  TPlannedRecord unitRecord = blank;
  unitRecord.Report = unitReport_;
  std::vector<TPlannedRecord> others;
  for (const TSdmsCellScript &entry : Script.Entries) {
    if (IsSdmsDetailReport(*entry.Report))
      continue;
    if (entry.Report != unitReport_) {
      others.push_back(blank);
      others.back().Report = entry.Report;
    }
    TPlannedRecord &record = entry.Report == unitReport_ ? unitRecord : others.back();
    for (const TSdmsCell &cell : entry.Cells)
      PlanValue(record, *cell.Main, main.GetFieldTextAt(cell.Field));
  }
  ConvertIndustryCode(unitRecord);
  AddPlanned(std::move(unitRecord));
  for (TPlannedRecord &record : others)
    AddPlanned(std::move(record));
  // A unit met twice in the file takes its rows once.
  if (detail && firstTime)
    PlanDetailRows(*detail, rawCode, existed);
  upperCodes_.insert(ParentCode);
}

bool TImportSdMsData::AdmitUnit(bool &existed) {
  // A unit counts as existing when this pair has already planned it or when the table holds it for
  // the period. In the first case PlanUnit takes no detail rows again; in the second the old rows
  // are queued for removal.
  existed = planned_.count(UnitCode) > 0;
  if (!existed) {
    taskmodel::TRpDataset &units = tables_.TableOf(*unitReport_)->Table();
    units.SetTag(taskmodel::MainIndexTag);
    existed = taskmodel::SeekUnitKeyInTable(units, Bbq, UnitCode, UnitType, UnitCodeWidth());
  }
  if (!existed)
    return true;
  if (!askOverwrite_)
    return overwriteAnswer_;
  int answer =
      host_.Ask(UnitCode + "(" + UnitName + ") " + SdmsOverwriteText, AskCaption, "覆盖\r\n不覆盖");
  if (answer & AnswerNeverAsk) {
    // The bit has to go before the comparison, or AnswerFirst with it set would be read as a
    // refusal.
    answer &= ~AnswerNeverAsk;
    askOverwrite_ = false;
  }
  overwriteAnswer_ = answer == AnswerFirst;
  return overwriteAnswer_;
}

void TImportSdMsData::PlanDetailRows(exchange::ITable &detail, const std::string &rawCode,
                                     bool existed) {
  for (const TSdmsCellScript &entry : Script.Entries) {
    if (!IsSdmsDetailReport(*entry.Report))
      continue;
    // Old rows are queued for removal even if the detail file has none for this unit, so the
    // report then ends up with no rows for it.
    if (existed)
      dropped_.push_back({entry.Report, Bbq, UnitCode});
    // The search uses the file's own code; UnitCode, under which the rows are stored, may have
    // been changed by the formula.
    for (bool found = detail.Seek(rawCode); found; found = detail.SeekNext(rawCode)) {
      TPlannedRecord row;
      row.Report = entry.Report;
      row.Unit = {UnitCode, UnitName, UnitType, ParentCode};
      for (const TSdmsCell &cell : entry.Cells)
        PlanValue(row, *cell.Main, detail.GetFieldTextAt(cell.Field));
      rows_.push_back({entry.Report, Bbq, row.Unit, std::move(row.Values)});
    }
  }
}

void TImportSdMsData::ConvertIndustryCode(TPlannedRecord &unitRecord) {
  THYDMOption &hydm = Options.Hydm;
  // Nothing is changed when conversion is off, when the named cell is missing or holds no data
  // cell, or when the script planned no value for it.
  if (!hydm.NeedTrans || hydm.Cell.empty())
    return;
  taskmodel::TCell *named = unitReport_->CellByRef(hydm.Cell);
  taskmodel::TMainCell *cell = named && named->IsMaincell() ? named->MainCell() : nullptr;
  if (!cell || !cell->DataCell())
    return;
  for (auto it = unitRecord.Values.begin(); it != unitRecord.Values.end(); ++it) {
    if (it->first != cell->DataCell())
      continue;
    const std::string converted = hydm.Convert(std::string(it->second));
    unitRecord.Values.erase(it);
    // The converted code is checked against the cell like any value.
    PlanValue(unitRecord, *cell, converted);
    return;
  }
}

void TImportSdMsData::PlanUpperUnits(const TSdMsFile &pair) {
  // Walks upward from each upper code and plans a type 9 record for each summary unit it meets
  // that the table lacks. With SumToTop, a code U under P under the own unit plans U, P and the
  // own unit, whose parent "--" ends the walk; without it only U is planned.
  const std::string &own = task_.RegInfo.UserId;
  std::set<std::string> handled;
  const auto summaryInList = [this](const std::string &code) -> const TImportUnit * {
    for (const TImportUnit &unit : taskUnits_)
      if (unit.Code == code && unit.Type == "9")
        return &unit;
    return nullptr;
  };
  taskmodel::TRpDataset &units = tables_.TableOf(*unitReport_)->Table();
  for (const std::string &first : upperCodes_) {
    std::string code = first;
    // A loop in the summing group ends at a code met before.
    while (code != "--" && !code.empty() && code != task_.RegInfo.UpId &&
           handled.insert(code).second) {
      units.SetTag(taskmodel::MainIndexTag);
      // A summary unit already in the table ends the walk, and the units above it are left as they
      // are.
      if (taskmodel::SeekUnitKeyInTable(units, Bbq, code, "9", UnitCodeWidth()))
        break;
      TImportUnit summary{code, "", "9", ""};
      // Name and parent come from the task's unit list, else from the summing group. If the group
      // exists but lacks the code, the unit goes under the pair's unit; with no group the parent
      // stays empty and becomes the own unit below.
      if (const TImportUnit *listed = summaryInList(code)) {
        summary.Name = listed->Name;
        summary.Parent = listed->Parent;
      } else if (sumGroup_ && sumGroup_->HasCodeText(code)) {
        summary.Name = rtl::Trim(sumGroup_->GetCodeField(code, 0));
        summary.Parent = rtl::Trim(sumGroup_->ParentCode(code));
      } else if (sumGroup_) {
        summary.Parent = pair.UnitCode;
      }
      // A unit is never its own upper unit.
      if (summary.Parent == code)
        summary.Parent.clear();
      if (code == own)
        summary.Parent = "--";
      if (summary.Parent.empty())
        summary.Parent = own;
      if (summary.Name.empty())
        summary.Name = code;
      // The parent becomes the next code of the walk, and the first codes were checked in
      // PlanUnit, so every code planned here has passed the width check.
      CheckCodeWidth(summary.Parent);
      // Written with the plan, as a unit-list record without values.
      TPlannedRecord record;
      record.Report = unitReport_;
      record.Bbq = Bbq;
      record.Unit = summary;
      record.Clear = false;
      AddPlanned(std::move(record));
      summaries_.push_back(code);
      if (!Options.SumToTop)
        break;
      code = summary.Parent;
    }
  }
}

void TImportSdMsData::WritePair() {
  TImportBatches batches;
  taskmodel::TRpDataset &units = tables_.TableOf(*unitReport_)->Table();
  batches.Hold(units);
  for (const TRowsDropped &drop : dropped_)
    batches.Hold(tables_.TableOf(*drop.Report)->Table());
  for (const TDetailRow &row : rows_)
    batches.Hold(tables_.TableOf(*row.Report)->Table());
  WritePlan();
  for (const TRowsDropped &drop : dropped_) {
    taskmodel::TRpDataset &table = tables_.TableOf(*drop.Report)->Table();
    table.SetTag(taskmodel::MainIndexTag);
    // Old rows go before the new ones are appended: both carry the same period, code and type 0,
    // so a later delete would take the new rows too.
    taskmodel::DeleteUnitRecords(table, drop.Bbq, drop.Code, "0", UnitCodeWidth());
  }
  if (!flagField_.empty())
    for (const std::string &code : written_) {
      units.SetTag(taskmodel::MainIndexTag);
      if (taskmodel::SeekUnitKeyInTable(units, Bbq, code, "0", UnitCodeWidth()))
        taskmodel::RewriteCurrentRecord(units, [&] { units.SetFieldText(flagField_, flagText_); });
    }
  for (const TDetailRow &row : rows_)
    AppendRow(*row.Report, row.Bbq, row.Unit, row.Values);
}

const char *TImportSdMsData::LetterSetOf(const TSdMsFile &pair) {
  return pair.Office == 'G'   ? taskmodel::TaxOfficeSetNames[0]
         : pair.Office == 'D' ? taskmodel::TaxOfficeSetNames[1]
         : pair.Office == 'W' ? taskmodel::TaxOfficeSetNames[2]
                              : nullptr;
}

const char *TImportSdMsData::TaxOfficeSetOf(const TSdMsFile &pair) const {
  const char *office = LetterSetOf(pair);
  // No copy is made when the task already works in the letter's own set, as source and target
  // would then be the same set.
  if (!office || !task_.Context().TaxOfficeSetsApply() || rtl::SameText(task_.DataSetName, office))
    return nullptr;
  return office;
}

void TImportSdMsData::CopyToTaxOfficeSet(const TSdMsFile &pair, const char *office) {
  if (Progress)
    Progress->SetMessage("正在处理同步...");
  const int width = UnitCodeWidth();
  std::vector<taskmodel::TReportRecordKey> keys;
  for (const std::string &code : written_)
    keys.push_back({Bbq, code, "0", {}, {}});
  for (const std::string &code : summaries_)
    keys.push_back({Bbq, code, "9", {}, {}});
  taskmodel::TRpDataset *targetUnits = nullptr;
  for (int i = 0; i < task_.DataReports.Count(); ++i) {
    auto *report = dynamic_cast<taskmodel::TFileTaskReport *>(task_.Reports().DataReport(i));
    if (!report || !report->Report().IsDataReport() || report->Report().HasNoTable())
      continue;
    taskmodel::TRpDataset *target = report->DatasetOf(office, true);
    if (!target || !target->Active())
      continue;
    taskmodel::TRpDataset &source = tables_.TableOf(report->Report())->Table();
    for (const taskmodel::TReportRecordKey &key : keys) {
      if (Progress)
        Progress->SetDetail("正在拷贝:" + key.UnitId);
      source.SetTag(taskmodel::MainIndexTag);
      target->SetTag(taskmodel::MainIndexTag);
      taskmodel::CopyUnitRecordToDataSet(report->Report(), source, *target, key, width);
    }
    if (&report->Report() == unitReport_)
      targetUnits = target;
  }
  if (!targetUnits)
    return;
  // The file's top unit and the own unit head the set's unit list.
  const auto ensure = [&](const std::string &code, const std::string &name,
                          const std::string &upper) {
    targetUnits->SetTag(taskmodel::MainIndexTag);
    if (code.empty() || taskmodel::SeekUnitKeyInTable(*targetUnits, Bbq, code, "9", width))
      return;
    taskmodel::StartKeyRecordAppend(*targetUnits, {Bbq, code, "9", upper, name}, {});
    targetUnits->Post();
  };
  std::string topName = pair.UnitCode;
  for (const TImportUnit &unit : taskUnits_)
    if (unit.Code == pair.UnitCode && unit.Type == "9")
      topName = unit.Name;
  ensure(pair.UnitCode, topName, task_.RegInfo.UserId);
  ensure(task_.RegInfo.UserId, task_.RegInfo.UserName, "--");
}

void TImportSdMsData::CalculateUnits() {
  if (!calc_ || written_.empty())
    return;
  taskmodel::TRpDataset &units = tables_.TableOf(*unitReport_)->Table();
  units.SetTag(taskmodel::MainIndexTag);
  std::vector<long> records;
  // Only the type 0 units of this pair are calculated, through their record numbers in the unit
  // table; a unit whose record is not found is left out.
  for (const std::string &code : written_)
    if (taskmodel::SeekUnitKeyInTable(units, Bbq, code, "0", UnitCodeWidth()))
      records.push_back(units.RecordNumber());
  calc_->CalculateUnitRecords(records, {unitReport_}, {});
}

} // namespace import
