#include "sheet/model/audits/audit_batch.h"

#include <algorithm>
#include <deque>
#include <optional>

#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/fs/files.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/audits/audit_pane_model.h"
#include "sheet/model/grids/rp_db_grid.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/unit_run_hold.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace sheet::model {

using namespace taskmodel;

// --- The log ---------------------------------------------------------------------

void TMultiUnitResults::Clear() {
  lines_.clear();
  ClearTexts();
  names_.clear();
  sides_.clear();
  units_.clear();
  keys_.clear();
  keyIndex_.clear();
}

void TMultiUnitResults::TEntries::Add(const TEntry &entry) {
  if (size_ / kBlock == blocks_.size())
    blocks_.push_back(std::make_unique_for_overwrite<TEntry[]>(kBlock));
  At(size_++) = entry;
}

void TMultiUnitResults::ClearTexts() const {
  entries_.Clear();
  for (std::string &block : texts_)
    block.clear();
  textBlock_ = 0;
}

void TMultiUnitResults::AddEntry(char kind, std::size_t slot, std::string_view a,
                                 std::size_t sidesSlot, std::string_view b, std::string_view c) {
  constexpr std::size_t kBlock = std::size_t(1) << 20;
  const std::size_t size = a.size() + b.size() + c.size();
  while (textBlock_ < texts_.size() &&
         texts_[textBlock_].capacity() - texts_[textBlock_].size() < size)
    ++textBlock_;
  if (textBlock_ == texts_.size())
    texts_.emplace_back().reserve(std::max(kBlock, size));
  std::string &block = texts_[textBlock_];
  entries_.Add(TEntry{static_cast<decltype(TEntry::Kind)>(kind), std::uint32_t(slot),
                      std::uint32_t(sidesSlot), std::uint32_t(textBlock_),
                      std::uint32_t(block.size()), std::uint32_t(a.size()), std::uint32_t(b.size()),
                      std::uint32_t(c.size()), 0});
  block.append(a);
  block.append(b);
  block.append(c);
}

void TMultiUnitResults::AddLine(std::string text) {
  if (entries_.Empty())
    lines_.push_back(std::move(text));
  else if (text.empty())
    ++entries_.Back().Blanks; // a batch logs an empty line after each failure
  else
    AddEntry(TEntry::Text, 0, text);
}

void TMultiUnitResults::AddUnitHeading(std::size_t unitSlot) {
  if (entries_.Empty())
    lines_.push_back("###" + units_[unitSlot] + "###");
  else
    AddEntry(TEntry::Heading, unitSlot, {});
}

void TMultiUnitResults::AddMessageLine(std::size_t nameSlot, std::string_view message) {
  AddEntry(TEntry::Message, nameSlot, message);
}

void TMultiUnitResults::AddFailureLines(std::size_t nameSlot, std::string_view message,
                                        std::size_t sidesSlot, std::string_view left,
                                        std::string_view right) {
  AddEntry(TEntry::Failure, nameSlot, message, sidesSlot, left, right);
}

void TMultiUnitResults::MakeLines() const {
  std::size_t count = lines_.size();
  for (std::size_t i = 0; i < entries_.Size(); ++i) {
    const TEntry &e = entries_.At(i);
    count += (e.Kind == TEntry::Failure ? 2 : 1) + e.Blanks;
  }
  lines_.reserve(count);
  // A line of known length is made at its size; the two sides' line is
  // put together here and copied once at its size.
  const auto joined = [this](std::string_view a, std::string_view b, std::string_view c) {
    std::string &line = lines_.emplace_back();
    line.reserve(a.size() + b.size() + c.size());
    line.append(a).append(b).append(c);
  };
  std::string made;
  for (std::size_t i = 0; i < entries_.Size(); ++i) {
    const TEntry &e = entries_.At(i);
    const std::string_view block = texts_[e.Block];
    const std::string_view a = block.substr(e.At, e.Len);
    if (e.Kind == TEntry::Text)
      lines_.emplace_back(a);
    else if (e.Kind == TEntry::Heading)
      joined("###", units_[e.Slot], "###");
    else
      joined(names_[e.Slot], "：", a);
    if (e.Kind == TEntry::Failure) {
      const auto &[left, right] = sides_[e.SidesSlot];
      made.clear();
      AppendTwoSidesText(made, left, right, block.substr(e.At + e.Len, e.Len2),
                         block.substr(e.At + e.Len + e.Len2, e.Len3), "； ");
      lines_.emplace_back(made);
    }
    lines_.resize(lines_.size() + e.Blanks);
  }
  ClearTexts();
}

const std::vector<std::string> &TMultiUnitResults::Lines() const {
  MakeLines();
  return lines_;
}

std::size_t TMultiUnitResults::NameSlot(const std::string &name) {
  // A run logs a few reports: the last ones are looked at first.
  for (std::size_t i = names_.size(); i-- > 0;)
    if (names_[i] == name)
      return i;
  names_.push_back(name);
  return names_.size() - 1;
}

std::size_t TMultiUnitResults::SidesSlot(const calc::TTaskAudit::TShownSide &left,
                                         const calc::TTaskAudit::TShownSide &right) {
  sides_.emplace_back(left, right);
  return sides_.size() - 1;
}

std::size_t TMultiUnitResults::KeySlot(const std::string &key) {
  // A batch adds a key per failure: found by its folded text, not by a walk.
  const auto [at, added] = keyIndex_.try_emplace(gbk::UpperCase(key), keys_.size());
  if (added)
    keys_.push_back(TKey{key, {}});
  return at->second;
}

std::size_t TMultiUnitResults::UnitSlot(const std::string &code, const std::string &name) {
  units_.push_back(code + "（" + name + "）");
  return units_.size() - 1;
}

void TMultiUnitResults::AddUnitFailure(std::size_t keySlot, std::size_t unitSlot) {
  keys_[keySlot].Units.push_back(std::uint32_t(unitSlot));
}

void TMultiUnitResults::AddUnitFailure(const std::string &key, const std::string &code,
                                       const std::string &name) {
  AddUnitFailure(KeySlot(key), UnitSlot(code, name));
}

std::vector<std::string> TMultiUnitResults::TakeUnitFirst() {
  MakeLines();
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

std::vector<std::string> TMultiUnitResults::TakeFormulaFirst() {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const TKey &a, const TKey &b) { return gbk::CompareText(a.Key, b.Key) < 0; });
  std::vector<std::string> out;
  for (const TKey &key : keys_) {
    out.push_back(key.Key);
    out.push_back(UnitsByFormulaHeading);
    for (std::uint32_t unit : key.Units)
      out.push_back("\t" + units_[unit]);
    out.push_back("");
  }
  // The units stay for the headings of the lines not yet made.
  keys_.clear();
  keyIndex_.clear();
  return out;
}

void SaveResultLines(const std::string &path, const std::vector<std::string> &lines, bool append) {
  rtl::TStringList file;
  if (append && fs::FileExists(path))
    file.LoadFromFile(path);
  for (const std::string &line : lines)
    file.Add(line);
  file.SaveToFile(path);
}

bool LacksAuditNotes(int failures, int notes, bool ignoreHalfRule) {
  if (notes >= failures)
    return false;
  return ignoreHalfRule || notes == 0 || notes * 2 < failures;
}

// --- Runs ----------------------------------------------------------------------------

std::vector<TReport *> TAuditBatch::AuditedReports(bool withRows) const {
  TTask &task = calc_.Task();
  const TReport *detail =
      task.AuditDetailReport() ? FileReportOf(task, task.Options().AuditDetailRpt) : nullptr;
  std::vector<TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i)
    if (TReport *r = FileReportOf(task, task.DataReports.Name(i));
        r && r->IsDataReport() && (withRows || !r->IsPlanar()) && r != detail)
      reports.push_back(r);
  return reports;
}

std::vector<long> TAuditBatch::UnitRecordsOf(std::string_view period) {
  TTask &task = calc_.Task();
  TReport *units = FileReportOf(task, task.UnitReportName);
  TReportTable *unitTable = units ? calc_.Tables().TableOf(*units) : nullptr;
  std::vector<long> records;
  if (!unitTable || !unitTable->IsOpen())
    return records;
  TRpDataset &table = unitTable->Table();
  TRpPositionScope keep(table, MainIndexTag);
  // Only gathers record numbers: the records are read a block at a time.
  xbase::TStepReadScope steps(table);
  for (bool found = table.Seek(std::string(period)); found && !table.Eof(); found = table.Next()) {
    if (!table.GetFieldText(BbqField).starts_with(period))
      break;
    records.push_back(table.RecNo());
  }
  return records;
}

// The switches of a walk over the units, held for its life, and the
// reading of the unit the unit table stands on.
const std::string &TAuditBatch::TUnitRun::Name() {
  if (!name_)
    name_ = ReadName ? ReadName() : std::string();
  return *name_;
}

struct TAuditWalk {
  TAuditWalk(TAuditBatch &batch, bool withRows)
      : Calc(batch.calc_), Task(Calc.Task()), run(Calc),
        tableMode(Task.Context().WithValuesInCells(false)) {
    batch.staleRows_.clear();
    batch.quietRows_.clear();
    Units = FileReportOf(Task, Task.UnitReportName);
    TReportTable *unitTable = Units ? Calc.Tables().TableOf(*Units) : nullptr;
    if (!unitTable || !unitTable->IsOpen())
      return;
    Table = &unitTable->Table();
    keep.emplace(*Table, MainIndexTag);
    Reports = batch.AuditedReports(withRows);
    if (withRows)
      for (TReport *report : Reports)
        if (TReportTable *rows = report->IsPlanar() ? Calc.Tables().TableOf(*report) : nullptr;
            rows && rows->IsOpen()) {
          rowTables.emplace_back(rows->Table(), MainIndexTag);
          RowTables.push_back(&rows->Table());
        }
    returns = dynamic_cast<calc::TTaskEvalContext *>(&Calc.Context());
    // Each unit's cells are read once however many checks read them.
    if (returns)
      kept.emplace(*returns);
    nameCell = Units->DataCellByRef(Task.UnitNameCell);
    CodeWidth = Calc.Tables().Options().UnitCodeWidth;
  }

  // Runs `each` on the unit at the table's record, its return known to
  // the formulas (made known here unless the walk's owner did already).
  template <class Each> void VisitCurrent(Each each, bool returnKnown = false) {
    // A fixed report's table is sought once for the unit, not for every
    // cell a check reads.
    std::optional<calc::TTaskEvalContext::TBatchReturnScope> visit;
    // The owner that made the return known read the unit's key from this
    // record already.
    const calc::TReturnKey *key = returnKnown && returns ? returns->BatchReturn() : nullptr;
    std::optional<calc::TReturnKey> read;
    if (!key)
      key = &read.emplace(calc::TReturnKey{Table->GetFieldText(BbqField),
                                           Table->GetFieldText(UnitIdField),
                                           Table->GetFieldText(BtypeField)});
    if (returns && !returnKnown)
      visit.emplace(*returns, *key);
    TAuditBatch::TUnitRun unit;
    unit.Period = rtl::Trim(key->Period);
    unit.RecNo = Table->RecNo();
    unit.Code = rtl::Trim(key->UnitCode);
    unit.Type = rtl::Trim(key->UnitType);
    if (unit.Type.empty())
      unit.Type = "0";
    unit.CodeWidth = CodeWidth;
    unit.Reports = &Reports;
    if (nameCell)
      unit.ReadName = [this] { return UnitName(); };
    each(unit);
  }

  // The unit's name from its cell, through the cell's kept slot while the
  // context keeps the one it was found for.
  std::string UnitName() {
    if (returns) {
      const std::uint64_t epoch = returns->KeptSlotsEpoch();
      if (epoch != nameEpoch) {
        nameEpoch = epoch;
        nameSlot = epoch ? Calc.KeptSlotOf(*Units, *nameCell) : nullptr;
      }
      if (calc::TKeptCell *kept = nameSlot ? returns->ReadKeptSlot(*nameSlot) : nullptr)
        return calc::KeptCellValue(*kept);
    }
    return Calc.ReadCellValue(*Units, *nameCell);
  }

  calc::TTaskCalc &Calc;
  TTask &Task;
  TReport *Units = nullptr;
  TRpDataset *Table = nullptr;
  int CodeWidth = 0;
  std::vector<TReport *> Reports;
  // The tables of the variable-length reports checked.
  std::vector<TRpDataset *> RowTables;

private:
  // What the checks find from reports and formulas is kept for the walk.
  calc::TTaskCalc::TBatchRunScope run;
  TScopedValue<bool> tableMode;
  std::optional<TRpPositionScope> keep;
  std::deque<TRpPositionScope> rowTables;
  calc::TTaskEvalContext *returns = nullptr;
  std::optional<calc::TTaskEvalContext::TKeptCellsScope> kept;
  TDataCell *nameCell = nullptr;
  calc::TKeptSlot *nameSlot = nullptr;
  std::uint64_t nameEpoch = 0;
};

template <class Each>
int TAuditBatch::ForEachUnit(const std::vector<long> &records, bool withRows,
                             lib::IProgress *progress, std::string (*message)(int), Each each) {
  TAuditWalk walk(*this, withRows);
  if (!walk.Table)
    return 0;
  // The walk only reads the unit list and the fixed reports' tables, whose
  // records it takes in rising numbers where units were stored in key
  // order: they are read a stretch at a time. (The variable-length tables,
  // where rows' states go, are held below; the unit list's flags are
  // written in runs, each of which drops what was read ahead.)
  std::deque<xbase::TStepReadScope> steps;
  steps.emplace_back(*walk.Table);
  for (TReport *report : walk.Reports)
    if (report->Kind == rkFixed && !report->IsUnitReportName() && audit_.HasChecks(*report))
      if (TReportTable *table = calc_.Tables().TableOf(*report); table && table->IsOpen())
        steps.emplace_back(table->Table());
  if (progress) {
    progress->SetMessage(message(static_cast<int>(records.size())));
    progress->SetRange(0, static_cast<int>(records.size()), 1, 0);
  }
  // Rows' check states are written to the variable-length tables, held
  // whole a stretch of units at a time where nobody else holds a lock in
  // them: a first run over rows not yet checked writes each stretch once.
  TUnitRunHold hold(records.size() > 1 ? walk.RowTables : std::vector<TRpDataset *>());
  for (long record : records) {
    if (!walk.Table->GotoRecNo(record))
      continue;
    hold.BeforeUnit();
    walk.VisitCurrent(each);
    lib::StepProgress(progress);
  }
  return static_cast<int>(records.size());
}

void TAuditBatch::LogFailures(TReport &report, std::vector<calc::TAuditResultEntry> &failures,
                              TUnitRun &unit, bool &headed, TMultiUnitResults &log) {
  HeadUnit(unit, headed, log);
  const std::size_t name = log.NameSlot(report.Name);
  const auto keyText = [&](const calc::TAuditItemResult &result) {
    return report.Name + "：" + result.Message + "\r\n" + result.Formula;
  };
  for (calc::TAuditResultEntry &failure : failures) {
    calc::TAuditItemResult &result = failure.Result;
    if (failure.Key == "-1") {
      log.AddUnitFailure(log.KeySlot(keyText(result)), unit.LogSlot);
      log.AddMessageLine(name, result.Message);
      log.AddLine("");
      continue;
    }
    TLoggedSides &logged = LogSides(report, result);
    // The message may name the unit's values: the key is found again when
    // it differs from the one before.
    if (logged.KeySlot == std::size_t(-1) || logged.KeyMessage != result.Message) {
      logged.KeySlot = log.KeySlot(keyText(result));
      logged.KeyMessage = result.Message;
    }
    log.AddUnitFailure(logged.KeySlot, unit.LogSlot);
    if (logged.Sides.LeftCode.empty()) {
      log.AddMessageLine(name, result.Message);
      log.AddLine(FailureSidesText(calc_, audit_, report, logged.Sides, "； ", false));
    } else {
      if (logged.LogSlot == std::size_t(-1))
        logged.LogSlot = log.SidesSlot(logged.Left, logged.Right);
      const std::string left = calc_.EvaluateTokens(report, logged.LeftTokens);
      const std::string right = logged.Sides.RightCode.empty()
                                    ? std::string()
                                    : calc_.EvaluateTokens(report, logged.RightTokens);
      log.AddFailureLines(name, result.Message, logged.LogSlot, left, right);
    }
    log.AddLine("");
  }
  log.AddLine("");
}

TAuditBatch::TLoggedSides &TAuditBatch::LogSides(TReport &report,
                                                 const calc::TAuditItemResult &result) {
  const std::string &formula = result.Formula;
  if (result.Item)
    if (auto found = itemSides_.find(result.Item); found != itemSides_.end() &&
                                                   found->second.first == &report &&
                                                   found->second.second->Formula == formula)
      return *found->second.second;
  const std::string key = report.Name + '\x01' + formula;
  const auto keep = [&](TLoggedSides &logged) -> TLoggedSides & {
    if (result.Item)
      itemSides_[result.Item] = {&report, &logged};
    return logged;
  };
  if (auto found = sides_.find(key); found != sides_.end())
    return keep(found->second);
  TLoggedSides logged;
  logged.Formula = formula;
  logged.Sides = audit_.CheckSides(report, formula);
  // A check without two sides is shown by the cells it read, which may
  // differ from unit to unit; one that does not compile reads none.
  if (logged.Sides.LeftCode.empty() &&
      !calc::IsFailedCompile(audit_.CompileQuiet(report, formula))) {
    unkeptSides_ = std::move(logged);
    return unkeptSides_;
  }
  const calc::TCheckSides &sides = logged.Sides;
  if (sides.LeftCode.empty())
    return keep(sides_.emplace(key, std::move(logged)).first->second);
  logged.Left = audit_.ShownSide(report, sides.LeftText, sides.LeftCode);
  logged.Right = audit_.ShownSide(report, sides.RightText, sides.RightCode);
  logged.LeftTokens = calc::TokenizeCompiledFormula(calc_.Adapter(report), sides.LeftCode);
  if (!sides.RightCode.empty())
    logged.RightTokens = calc::TokenizeCompiledFormula(calc_.Adapter(report), sides.RightCode);
  return keep(sides_.emplace(key, std::move(logged)).first->second);
}

void TAuditBatch::HeadUnit(TUnitRun &unit, bool &headed, TMultiUnitResults &log) {
  if (unit.LogSlot == std::size_t(-1))
    unit.LogSlot = log.UnitSlot(unit.Code, unit.Name());
  if (!headed) {
    log.AddUnitHeading(unit.LogSlot);
    headed = true;
  }
}

void TAuditBatch::LogRowFailures(TReport &report, TUnitRun &unit, bool &headed,
                                 TMultiUnitResults &log) {
  HeadUnit(unit, headed, log);
  const std::string title = report.Alias.empty() ? report.DetailName : report.Alias;
  log.AddLine("报表" + report.Name + "," + title + ":" + PlanarNotPassedText);
  log.AddLine(PlanarRowHintText);
  log.AddLine("");
}

TAuditBatch::TStaleRows &TAuditBatch::StaleRowsOf(TReport &report, TRpDataset &table, int width) {
  const auto [at, added] = staleRows_.try_emplace(&report);
  if (!added)
    return at->second;
  const std::string passed = calc::RowCheckState("");
  TRpPositionScope keep(table, std::string());
  xbase::TStepReadScope steps(table);
  // Most rows have passed: their state's field is found once for the walk,
  // and read into one text kept for it.
  xbase::Field4 *stateField = nullptr;
  std::string state;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!stateField)
      stateField = &table.RequireField(AuditStateField);
    state.clear();
    common::AppendFieldText(state, stateField);
    if (state == passed || table.GetFieldText(TotalRowField) == "1" ||
        table.GetFieldText(OptionField).starts_with('1'))
      continue;
    at->second[MakeUnitKey(table.GetFieldText(BbqField), table.GetFieldText(UnitIdField),
                           table.GetFieldText(BtypeField), width)]
        .push_back(table.RecNo());
  }
  return at->second;
}

std::string TAuditBatch::AuditUnitRows(TReport &report, const TUnitRun &unit, bool listAll,
                                       std::vector<calc::TAuditResultEntry> &failures,
                                       std::vector<std::string> &levels) {
  if (std::find(quietRows_.begin(), quietRows_.end(), &report) != quietRows_.end())
    return std::string();
  TReportTable *rows = calc_.Tables().TableOf(report);
  if (!rows || !rows->IsOpen())
    return std::string();
  TRpDataset &table = rows->Table();
  const int width = unit.CodeWidth;
  const std::string passed = calc::RowCheckState("");
  // Without checks every row passes: only rows whose state says otherwise
  // are visited, and only those are written. Once none are left (as after
  // any run), the units that follow have nothing to look up.
  if (!audit_.HasChecks(report)) {
    TStaleRows &stale = StaleRowsOf(report, table, width);
    if (stale.empty()) {
      quietRows_.push_back(&report);
      return std::string();
    }
    const auto found = stale.find(MakeUnitKey(unit.Period, unit.Code, unit.Type, width));
    if (found == stale.end())
      return std::string();
    for (long record : found->second)
      if (table.GotoBookmark(record) && table.GetFieldText(AuditStateField) != passed)
        VarGridWriteRecord(table, false, [&] { table.SetFieldText(AuditStateField, passed); });
    stale.erase(found);
    if (stale.empty())
      quietRows_.push_back(&report);
    return std::string();
  }
  const std::string key = MakeUnitKey(unit.Period, unit.Code, unit.Type, width);
  // The unit's data rows: neither its totals record nor group subtotals.
  std::vector<long> records;
  for (bool at = table.Seek(key); at && !table.Eof(); at = table.Next()) {
    if (MakeUnitKey(table.GetFieldText(BbqField), table.GetFieldText(UnitIdField),
                    table.GetFieldText(BtypeField), width) != key)
      break;
    if (table.GetFieldText(TotalRowField) != "1" &&
        !table.GetFieldText(OptionField).starts_with('1'))
      records.push_back(table.RecNo());
  }
  std::string failed;
  for (long record : records) {
    table.GotoBookmark(record);
    std::vector<calc::TAuditResultEntry> rowFailures;
    std::vector<std::string> rowLevels;
    const std::string rowFailed = audit_.AuditReport(report, true, &rowFailures, 0, &rowLevels);
    table.GotoBookmark(record);
    // A state that stays as it is is not written: no lock and flush per row.
    if (const std::string state = calc::RowCheckState(rowFailed);
        table.GetFieldText(AuditStateField) != state)
      VarGridWriteRecord(table, false, [&] { table.SetFieldText(AuditStateField, state); });
    for (calc::TAuditResultEntry &entry : rowFailures)
      failures.push_back(std::move(entry));
    for (const std::string &level : rowLevels)
      if (std::find(levels.begin(), levels.end(), level) == levels.end())
        levels.push_back(level);
    if (!rowFailed.empty()) {
      failed += (failed.empty() ? "" : ",") + rowFailed;
      if (!listAll)
        break;
    }
  }
  return failed;
}

void TAuditBatch::AuditUnit(TUnitRun &unit, bool listAll, TMultiUnitResults *log, bool withRows) {
  // The log takes a failure's key, formula and message only.
  TScopedValue<bool> brief(audit_.BriefFailures, true);
  bool headed = false;
  std::vector<TReport *> own;
  if (!unit.Reports)
    own = AuditedReports(withRows);
  // One list for every report of every unit: its room is made once.
  std::vector<calc::TAuditResultEntry> &failures = unitFailures_;
  std::vector<std::string> &levels = reportLevels_;
  for (TReport *report : unit.Reports ? *unit.Reports : own) {
    failures.clear();
    levels.clear();
    const std::string failed = report->IsPlanar()
                                   ? AuditUnitRows(*report, unit, listAll, failures, levels)
                                   : audit_.AuditReport(*report, true, &failures, 0, &levels);
    unit.Failures += static_cast<int>(failures.size());
    for (const std::string &level : levels)
      if (std::find(unit.Levels.begin(), unit.Levels.end(), level) == unit.Levels.end())
        unit.Levels.push_back(level);
    if (failed.empty())
      continue;
    if (!listAll)
      return;
    if (!log)
      continue;
    if (report->IsPlanar())
      LogRowFailures(*report, unit, headed, *log);
    else
      LogFailures(*report, failures, unit, headed, *log);
  }
}

TBatchAuditResult TAuditBatch::AuditUnits(std::string_view period, bool listAll,
                                          TMultiUnitResults &log, lib::IProgress *progress) {
  return AuditUnitRecords(UnitRecordsOf(period), listAll, log, progress);
}

void TAuditBatch::AuditBatchUnit(TUnitRun &unit, bool listAll, TMultiUnitResults &log,
                                 bool withRows, TBatchAuditResult &result) {
  AuditUnit(unit, listAll, &log, withRows);
  if (!unit.Levels.empty()) {
    result.FailedUnits.push_back(unit.Code);
    result.FailedRecords.push_back(unit.RecNo);
    log.AddLine("");
  }
  if (OnUnitAudited)
    OnUnitAudited(unit.Levels);
}

TBatchAuditResult TAuditBatch::AuditUnitRecords(const std::vector<long> &records, bool listAll,
                                                TMultiUnitResults &log, lib::IProgress *progress) {
  TBatchAuditResult result;
  // Without listing, a report's checks stop at the first failure: the
  // failed level is enough to know that the unit failed.
  TScopedValue<bool> full(audit_.FullCheckRun, false);
  TScopedValue<bool> listing(audit_.ListAllFailures, listAll);
  log.Clear();
  sides_.clear();
  itemSides_.clear();
  auto message = [](int count) { return "正在审核(共有" + std::to_string(count) + "套报表)..."; };
  const bool withRows = calc_.Task().Options().Option.AutoDoD2Table;
  result.UnitCount = ForEachUnit(records, withRows, progress, +message, [&](TUnitRun &unit) {
    AuditBatchUnit(unit, listAll, log, withRows, result);
  });
  return result;
}

TAuditBatch::TWalkedRun::TWalkedRun(TAuditBatch &batch, bool listAll, TMultiUnitResults &log)
    : batch_(batch), listAll_(listAll), log_(log) {
  log.Clear();
  batch.sides_.clear();
  batch.itemSides_.clear();
  fullWas_ = batch.audit_.FullCheckRun;
  listingWas_ = batch.audit_.ListAllFailures;
  batch.audit_.FullCheckRun = false;
  batch.audit_.ListAllFailures = listAll;
  walk_ = std::make_unique<TAuditWalk>(batch, batch.calc_.Task().Options().Option.AutoDoD2Table);
}

TAuditBatch::TWalkedRun::~TWalkedRun() {
  walk_.reset();
  batch_.audit_.FullCheckRun = fullWas_;
  batch_.audit_.ListAllFailures = listingWas_;
}

void TAuditBatch::TWalkedRun::AuditCurrentUnit() {
  if (!walk_->Table || !walk_->Table->IsValidRecord())
    return;
  const bool withRows = walk_->Task.Options().Option.AutoDoD2Table;
  // The walk's owner may have bound a grid to a variable-length table
  // meanwhile: its checks seek on the main index. Tag names are kept in
  // capitals, so they are compared ignoring case.
  for (TRpDataset *rows : walk_->RowTables)
    if (!gbk::SameText(rows->TagName(), MainIndexTag))
      rows->SetTag(MainIndexTag);
  walk_->VisitCurrent(
      [&](TUnitRun &unit) {
        batch_.AuditBatchUnit(unit, listAll_, log_, withRows, result_);
        ++result_.UnitCount;
      },
      true);
}

std::vector<std::string> TAuditBatch::UnitsWithoutNotes(std::string_view period,
                                                        bool ignoreHalfRule,
                                                        lib::IProgress *progress,
                                                        std::vector<long> *records) {
  TTask &task = calc_.Task();
  const std::uint8_t scope = task.AuditScope;
  const std::bitset<256> kinds = task.AuditKinds;
  struct Restore {
    TTask &task;
    std::uint8_t scope;
    std::bitset<256> kinds;
    ~Restore() {
      task.AuditScope = scope;
      task.AuditKinds = kinds;
    }
  } restore{task, scope, kinds};
  task.SetAuditScope(2);

  TReport *detail =
      task.AuditDetailReport() ? FileReportOf(task, task.Options().AuditDetailRpt) : nullptr;
  TRpDataset *notes = nullptr;
  if (detail)
    if (TReportTable *table = calc_.Tables().TableOf(*detail); table && table->IsOpen())
      notes = &table->Table();
  const int width = calc_.Tables().Options().UnitCodeWidth;

  std::vector<std::string> found;
  auto message = [](int) { return std::string("查询中"); };
  ForEachUnit(UnitRecordsOf(period), true, progress, +message, [&](TUnitRun &unit) {
    AuditUnit(unit, true, nullptr, true);
    int noteCount = 0;
    if (notes) {
      TRpPositionScope keep(*notes, MainIndexTag);
      const std::string key = MakeUnitKey(period, unit.Code, "0", width);
      for (bool at = notes->Seek(key); at && !notes->Eof(); at = notes->Next()) {
        if (MakeUnitKey(notes->GetFieldText(BbqField), notes->GetFieldText(UnitIdField),
                        notes->GetFieldText(BtypeField), width) != key)
          break;
        if (notes->GetFieldText(TotalRowField) != "1")
          ++noteCount;
      }
    }
    if (LacksAuditNotes(unit.Failures, noteCount, ignoreHalfRule)) {
      found.push_back(unit.Code);
      if (records)
        records->push_back(unit.RecNo);
    }
  });
  return found;
}

} // namespace sheet::model
