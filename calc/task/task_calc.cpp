#include "calc/task/task_calc.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "calc/eval/formula_eval.h"
#include "calc/task/context_formula_engine.h"
#include "common/tables/xbase_field_write.h"
#include "common/text/numeral_text.h"
#include "common/text/text_routines.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/engine_error.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/formula/function_catalogue.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/unit_run_hold.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/undo/undo_framework.h"

namespace calc {

using taskmodel::TCell;
using taskmodel::TDataCell;
using taskmodel::TMainCell;
using taskmodel::TReport;
using taskmodel::TRpDataset;

namespace {

constexpr char kSep = '\x01';

// A compiled formula that failed or is empty is not evaluated.
bool ReportCalcSkipsFormula(std::string_view hz) {
  return hz.empty() || hz == " " || static_cast<unsigned char>(hz[0]) < ' ';
}

// The order text's names up to the first empty piece, which takes the rest.
std::vector<std::string> SplitOrderNames(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
      names.emplace_back(text);
      break;
    }
    if (blank == 0) {
      names.emplace_back(text.substr(1));
      break;
    }
    names.emplace_back(text.substr(0, blank));
    text.remove_prefix(blank + 1);
  }
  return names;
}

TMainCell *ReportCalcMainCellOf(const TReport &report, std::string_view name) {
  TCell *cell = report.CellByRef(name);
  return cell ? cell->LinkedMaincell() : nullptr;
}

std::string CellOwnName(const TDataCell &cell) {
  return cell.Owner ? cell.Owner->CellName() : std::string();
}

// Column letters and row number of a grid name; false when it has none.
bool SplitCellName(std::string_view name, std::string &letters, long &row) {
  std::size_t i = 0;
  while (i < name.size() &&
         ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z')))
    ++i;
  letters = gbk::UpperCase(name.substr(0, i));
  const std::string digits(name.substr(i));
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  row = digits.size() > 9 ? 999999999L : rtl::LeadingInt(digits);
  return true;
}

std::vector<TReport *> TaskReports(taskmodel::TTask &task) {
  std::vector<TReport *> reports;
  for (const taskmodel::TReportList *list : {&task.DataReports, &task.OtherReports})
    for (int i = 0; i < list->Count(); ++i)
      if (TReport *r = taskmodel::FileReportOf(task, list->Name(i)))
        reports.push_back(r);
  return reports;
}

TCalcReport *CalcReportOf(TReport &report) {
  return dynamic_cast<TCalcReport *>(&report);
}

} // namespace

// --- The calculating report ----------------------------------------------------------

void TCalcReport::AfterLoad() {
  TReport::AfterLoad();
  BuildEvaluationLists();
}

void TCalcReport::BuildEvaluationLists() {
  FirstList.clear();
  SecondList.clear();
  const std::size_t bar = CalcOrder.find("||");
  if (bar == std::string::npos)
    return;
  const auto ownMain = [this](std::string_view name) {
    return name.find("->") == std::string_view::npos ? ReportCalcMainCellOf(*this, name) : nullptr;
  };
  for (const std::string &name : SplitOrderNames(std::string_view(CalcOrder).substr(0, bar)))
    FirstList.push_back({name, DataCellByRef(name), ownMain(name)});
  for (const std::string &name : SplitOrderNames(std::string_view(CalcOrder).substr(bar + 2))) {
    TDataCell *cell = DataCellByRef(name);
    if (!CellByRef(name)) {
      FirstList.clear();
      SecondList.clear();
      throw rtl::Exception(Name + EvalOrderErrorText);
    }
    SecondList.push_back({name, cell, ownMain(name)});
  }
}

void TCalcReport::CellChanged(TDataCell &cell) {
  if (calc_)
    calc_->CellChanged(*this, cell);
}

bool TCalcReport::IsComputedCell(TDataCell &cell) {
  return calc_ ? calc_->IsComputedCell(*this, cell) : true;
}

bool TCalcReport::MayCalculate(TDataCell &cell) {
  return calc_ ? calc_->MayCalculate(*this, cell) : true;
}

void TCalcReport::CalcDefaultValues(bool allCells) {
  if (calc_)
    calc_->CalcDefaultValues(*this, allCells);
}

std::string TCalcReport::CompileFormula(std::string_view caption, std::string_view source) {
  if (!calc_)
    return TReport::CompileFormula(caption, source);
  std::string compiled = calc_->CompileQuiet(*this, source, caption);
  return IsFailedCompile(compiled) ? std::string() : compiled;
}

std::string TCalcReport::EvaluateFormula(std::string_view compiled) {
  return calc_ ? calc_->EvaluateFormula(*this, compiled) : TReport::EvaluateFormula(compiled);
}

void InstallCalcReportFactory() {
  taskmodel::SetReportFactory(
      [](taskmodel::IReportTask *task) { return std::make_unique<TCalcReport>(task); });
}

std::string FormatResultForDataCell(const TDataCell &cell, std::string_view value) {
  return FormatResultForCell(cell.TypeLetter(), cell.Dec, value);
}

void WriteFieldNumber(xbase::Field4 &field, const TCellNumber &number, std::string &text) {
  // AssignCheckedFieldText's road for a plain number text, from the digits.
  if (field.type == 'N' || field.type == 'F') {
    const int decimals = field.dec; // f4decimals of a field that is there
    char fixed[64];
    if (decimals <= static_cast<int>(sizeof fixed) - 18)
      if (const std::size_t n = CellNumberFixedChars(number, decimals, fixed)) {
        common::AssignCheckedStoredText(&field, std::string_view(fixed, n));
        return;
      }
  }
  text.clear();
  AppendCellNumber(number, text);
  taskmodel::WriteFieldText(field, text);
}

// --- Dependencies ---------------------------------------------------------------------

bool CellNotAfter(std::string_view a, std::string_view b) {
  std::string la, lb;
  long ra = 0, rb = 0;
  if (!SplitCellName(a, la, ra) || !SplitCellName(b, lb, rb))
    return false;
  const bool colNotAfter = la.size() != lb.size() ? la.size() < lb.size() : la <= lb;
  return colNotAfter && ra <= rb;
}

bool CellInRangeList(const TReport &report, std::string_view cell, std::string_view list) {
  TCell *c = report.CellByRef(cell);
  if (!c)
    return false;
  for (const std::string &part : common::SplitToArray(list, ",")) {
    const std::size_t colon = part.find(':');
    if (colon == std::string::npos)
      continue;
    TCell *x = report.CellByRef(rtl::Trim(part.substr(0, colon)));
    TCell *y = report.CellByRef(rtl::Trim(part.substr(colon + 1)));
    if (x && y && c->Row >= x->Row && c->Row <= y->Row && c->Col >= x->Col && c->Col <= y->Col)
      return true;
  }
  return false;
}

bool FormulaReferences(const TReport &report, std::string_view a, std::string_view b) {
  const TDataCell *cell = report.DataCellByRef(b);
  if (!cell || a.empty())
    return false;
  const std::string &hz = cell->FormulaHz;
  const std::string sep(1, kSep);
  const std::string name(a);
  if (hz.find(sep + name + sep) != std::string::npos || hz.starts_with(name + sep))
    return true;
  const std::size_t first = hz.find(sep + name);
  if (first != std::string::npos && first + 1 + name.size() == hz.size())
    return true;
  static const std::string kRankCall =
      std::string(1, kSep) + FuncNumberText(taskmodel::TFunc::Rank) + kSep;
  const bool rank = hz.find(kRankCall) != std::string::npos;
  for (std::size_t colon = hz.find(':'); colon != std::string::npos;
       colon = hz.find(':', colon + 1)) {
    const std::size_t before = hz.rfind(kSep, colon);
    const std::size_t startAt = before == std::string::npos ? 0 : before + 1;
    const std::size_t after = hz.find(kSep, colon);
    std::string start = hz.substr(startAt, colon - startAt);
    std::string end =
        hz.substr(colon + 1, (after == std::string::npos ? hz.size() : after) - colon - 1);
    bool quotedList = false;
    if (rank) {
      if (start.starts_with('"'))
        start.erase(0, 1);
      if (end.ends_with('"')) {
        end.pop_back();
        quotedList = true;
      }
    }
    start = gbk::UpperCase(start);
    end = gbk::UpperCase(end);
    if (report.CellByRef(start) && report.CellByRef(end) && CellNotAfter(start, a) &&
        CellNotAfter(a, end))
      return true;
    if (quotedList) {
      // The list runs from the opening quote to the closing one.
      const std::size_t open = hz.rfind('"', colon);
      const std::size_t close = hz.find('"', colon);
      if (open != std::string::npos && close != std::string::npos &&
          CellInRangeList(report, a, gbk::UpperCase(hz.substr(open + 1, close - open - 1))))
        return true;
    }
  }
  return false;
}

// --- Evaluation context ------------------------------------------------------------

// The task's context with the data cell being calculated, whose value
// SELF-like built-ins read.
class TTaskCalc::TCalcContext final : public TTaskEvalContext {
public:
  using TTaskEvalContext::TTaskEvalContext;
  std::optional<std::string> CurrentCellValue() override {
    if (!current_ || !report_)
      return std::nullopt;
    return owner_->ReadCellValue(*report_, *current_);
  }
  TCellReading ReadPriorCell(IFormulaReport &report, std::string_view name, int n) override {
    if (owner_->PriorValueCacheOn)
      if (auto *adapter = dynamic_cast<TTaskFormulaReport *>(&report))
        if (auto cached = owner_->CachedPriorValue(adapter->Report(), name, n))
          return *cached;
    return TTaskEvalContext::ReadPriorCell(report, name, n);
  }
  bool NotesReferences() override { return owner_->CollectReferences; }
  TKeptRun KeptRunState() override {
    return {KeptSlotsEpoch(), NotesReferences(), KeptSlotsReadable()};
  }
  void NoteReference(IFormulaReport &report, std::string_view name) override {
    if (!owner_->CollectReferences)
      return;
    const std::string full = report.Name() + "->" + std::string(name);
    std::vector<std::string> &refs = owner_->References;
    if (std::find(refs.begin(), refs.end(), full) == refs.end())
      refs.push_back(full);
  }

  TTaskCalc *owner_ = nullptr;
  TReport *report_ = nullptr;
  TDataCell *current_ = nullptr;
};

TTaskCalc::TTaskCalc(taskmodel::TTask &task, TTaskReportTables &tables, TFormulaCompiler &compiler)
    : task_(task), tables_(tables), compiler_(compiler), formulaTask_(task),
      context_(std::make_unique<TCalcContext>(formulaTask_, tables, &compiler)),
      contextEngine_(std::make_unique<TContextFormulaEngine>(*this)) {
  context_->owner_ = this;
  OnRecordUndo = [](TMainCell &cell) { taskmodel::RecordUndoState(cell); };
  Attach(this);
  task_.ReturnReader = this;
  task_.Context().SetFormulaEngine(contextEngine_.get());
}

TTaskCalc::~TTaskCalc() {
  if (task_.ReturnReader == this)
    task_.ReturnReader = nullptr;
  if (task_.Context().FormulaEngine() == contextEngine_.get())
    task_.Context().SetFormulaEngine(nullptr);
  Attach(nullptr);
}

bool TTaskCalc::ReadAtReturn(const taskmodel::TCurrentKey &key, const std::function<void()> &read) {
  return context_->AtReturn({key.Bbq, key.UnitId, key.Btype}, read);
}

void TTaskCalc::Attach(TTaskCalc *calc) {
  for (TReport *report : TaskReports(task_))
    if (TCalcReport *r = CalcReportOf(*report))
      r->AttachCalc(calc);
}

IFormulaEvalContext &TTaskCalc::Context() {
  return *context_;
}

std::string TTaskCalc::EvaluateFormula(TReport &report, std::string_view compiled,
                                       TDataCell *current) {
  taskmodel::TScopedValue<TReport *> keepReport(context_->report_, current ? &report : nullptr);
  taskmodel::TScopedValue<TDataCell *> keepCell(context_->current_, current);
  TFormulaEvaluator evaluator(Adapter(report), *context_);
  return evaluator.EvaluateFormula(compiled);
}

std::string TTaskCalc::EvaluateTokens(TReport &report, const TExpList &tokens) {
  std::string result;
  if (UseNumericForms && EvaluateNumericForm(tokens, *context_, result))
    return result;
  TFormulaEvaluator evaluator(Adapter(report), *context_);
  return evaluator.EvaluateTokens(tokens);
}

bool TTaskCalc::TokensHold(TReport &report, const TExpList &tokens) {
  bool isTrue = false;
  if (UseNumericForms && EvaluateNumericTruth(tokens, *context_, isTrue))
    return isTrue;
  TFormulaEvaluator evaluator(Adapter(report), *context_);
  return evaluator.EvaluateTokens(tokens) == "TRUE";
}

std::string TTaskCalc::CompileQuiet(TReport &report, std::string_view source,
                                    std::string_view caption) {
  return compiler_.CompileFormulaTextQuiet(&Adapter(report), caption, source);
}

// --- Full calculation ------------------------------------------------------------------

bool TTaskCalc::MayCalculate(TReport &report, TDataCell &cell) {
  if (task_.Options().ForbidCalc && !report.IsUnitReportName() && report.IsDataReport() &&
      cell.FormulaZz.find("@-") == std::string::npos)
    return false;
  return cell.EvalCalcCondition();
}

bool TTaskCalc::IsComputedCell(TReport &report, TDataCell &cell) {
  if (report.IsDataReport() && cell.IsNumeric() && cell.IsAutoSum() && context_->IsUnitSummary())
    return false;
  if (cell.IsSelfFormula())
    return false;
  return report.MayCalculate(cell);
}

void TTaskCalc::RunPass(TReport &report, std::vector<TEvalEntry> &list, bool crossOnly,
                        bool repaint) {
  for (TEvalEntry &entry : list) {
    TDataCell *cell = entry.Cell;
    if (!cell || !EntryComputed(report, entry))
      continue;
    if (crossOnly && cell->FormulaZz.find("->") == std::string::npos)
      continue;
    if (batchRun_ == 0 || entry.CellRun != batchRun_) {
      entry.Skips = ReportCalcSkipsFormula(cell->FormulaHz);
      entry.Own = entry.Main && entry.Main->DataCell() == cell;
      entry.OwnData = entry.Own && !entry.Main->IsLabel();
      entry.Letter = cell->TypeLetter();
      entry.Decimals = cell->Dec;
      entry.CellRun = batchRun_;
    }
    if (entry.Skips)
      continue;
    if (entry.Own) {
      bool isNumber = false;
      if (batchTokens_ && UseNumericForms && entry.OwnData &&
          EvaluateNumericCell(EntryTokens(report, entry), *context_, entry.Letter, entry.Decimals,
                              stored_, storedNumber_, isNumber)) {
        if (isNumber)
          WriteCellNumber(report, *cell, storedNumber_, entry);
        else
          WriteCellValue(report, *cell, stored_, &entry);
        if (repaint && OnRepaintCell)
          OnRepaintCell(report, *entry.Main);
      } else {
        StoreResult(report, *entry.Main, EvaluateCell(report, *cell), repaint);
      }
    } else
      StoreCellResult(report, entry.Name, EvaluateCell(report, *cell), repaint);
  }
  FlushWrites();
}

const TExpList &TTaskCalc::CellTokens(TReport &report, TDataCell &cell) {
  auto it = cellTokens_.find(&cell);
  if (it == cellTokens_.end() || it->second.first != cell.FormulaHz)
    it = cellTokens_
             .insert_or_assign(
                 &cell, std::make_pair(cell.FormulaHz,
                                       TokenizeCompiledFormula(Adapter(report), cell.FormulaHz)))
             .first;
  return it->second.second;
}

bool TTaskCalc::FindEntryComputed(TReport &report, TEvalEntry &entry) {
  TDataCell &cell = *entry.Cell;
  if (!report.IsComputedCell(cell))
    return false;
  // Only the unit-summary total and the calculation condition read the
  // unit; the rest holds for the run.
  const TCalcReport *r = CalcReportOf(report);
  if (batchRun_ != 0 && r && r->Calc() == this &&
      !(report.IsDataReport() && cell.IsNumeric() && cell.IsAutoSum()) &&
      cell.Extras().CalcConditionHz.empty())
    entry.ComputedRun = batchRun_;
  return true;
}

const TExpList &TTaskCalc::FindEntryTokens(TReport &report, TEvalEntry &entry) {
  entry.Tokens = &CellTokens(report, *entry.Cell);
  entry.TokensRun = batchRun_;
  return *entry.Tokens;
}

std::string TTaskCalc::EvaluateCell(TReport &report, TDataCell &cell) {
  if (!batchTokens_)
    return EvaluateFormula(report, cell.FormulaHz, &cell);
  const TExpList &tokens = CellTokens(report, cell);
  taskmodel::TScopedValue<TReport *> keepReport(context_->report_, &report);
  taskmodel::TScopedValue<TDataCell *> keepCell(context_->current_, &cell);
  TFormulaEvaluator evaluator(Adapter(report), *context_);
  return evaluator.EvaluateTokens(tokens);
}

void TTaskCalc::CalcReportFirstPhase(TReport &report, bool repaint) {
  if (TCalcReport *r = CalcReportOf(report))
    RunPass(report, r->FirstList, false, repaint);
}

void TTaskCalc::CalcReportSecondPhase(TReport &report, bool crossOnly, bool repaint) {
  if (TCalcReport *r = CalcReportOf(report))
    RunPass(report, r->SecondList, crossOnly, repaint);
}

void TTaskCalc::CalculateReport(TReport &report) {
  CalcReportFirstPhase(report, false);
  CalcReportSecondPhase(report, false, false);
}

void TTaskCalc::RecalcReportCells(TReport &report, bool allTypes, bool repaint) {
  TCalcReport *r = CalcReportOf(report);
  if (!r)
    return;
  for (std::vector<TEvalEntry> *list : {&r->FirstList, &r->SecondList})
    for (const TEvalEntry &entry : *list) {
      TDataCell *cell = entry.Cell;
      if (!cell || ReportCalcSkipsFormula(cell->FormulaHz))
        continue;
      if (cell->IsAutoSum() || (!allTypes && !cell->IsNumeric()))
        continue;
      TMainCell *main = ReportCalcMainCellOf(report, entry.Name);
      if (main)
        StoreResult(report, *main, EvaluateFormula(report, cell->FormulaHz, cell), repaint);
    }
  FlushWrites();
}

std::string TTaskCalc::EvalCellDisplayText(TReport &report, TDataCell &cell) {
  if (rtl::Trim(cell.Extras().DefaultValueHz).empty())
    return {};
  return FormatResultForDataCell(cell,
                                 EvaluateFormula(report, cell.Extras().DefaultValueHz, &cell));
}

void TTaskCalc::CalcDefaultValues(TReport &report, bool allCells) {
  for (TDataCell *cell : report.DataCells) {
    if (!allCells && rtl::Trim(cell->Extras().DefaultValueHz).empty())
      continue;
    const std::string value = EvalCellDisplayText(report, *cell);
    if (task_.Context().ValuesInCells) {
      cell->SetValue(value);
    } else if (TRpDataset *table = UnitRecordTable(report, false)) {
      table->SetFieldText(cell->FieldName(), value);
      context_->ForgetKeptCell(*cell);
      pendingWrites_.push_back(table);
    }
  }
  FlushWrites();
}

void TTaskCalc::CalculateUnits(std::string_view period, const std::function<void()> &each) {
  TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = units ? tables_.TableOf(*units) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  TRpDataset &table = unitTable->Table();
  std::vector<TReport *> reports;
  for (int i = 0; i < task_.DataReports.Count(); ++i)
    if (TReport *r = taskmodel::FileReportOf(task_, task_.DataReports.Name(i));
        r && r->IsDataReport() && !r->IsPlanar())
      reports.push_back(r);
  std::vector<long> records;
  {
    taskmodel::TRpPositionScope keep(table, taskmodel::MainIndexTag);
    // The walk only gathers record numbers: read a block at a time.
    const xbase::TStepReadScope steps(table);
    for (bool found = table.Seek(std::string(period)); found && !table.Eof();
         found = table.Next()) {
      if (!table.GetFieldText(taskmodel::BbqField).starts_with(period))
        break;
      records.push_back(table.RecNo());
    }
  }
  CalculateUnitRecords(records, reports, each);
}

namespace {

std::uint64_t NewBatchRunStamp() {
  static std::atomic<std::uint64_t> runs{0};
  return ++runs;
}

} // namespace

TTaskCalc::TBatchRunScope::TBatchRunScope(TTaskCalc &calc) : calc_(calc), was_(calc.batchRun_) {
  if (was_ == 0)
    calc_.batchRun_ = NewBatchRunStamp();
}

void TTaskCalc::CalculateUnitRecords(const std::vector<long> &records,
                                     const std::vector<TReport *> &reports,
                                     const std::function<void()> &each) {
  TReport *units = taskmodel::FileReportOf(task_, task_.UnitReportName);
  taskmodel::TReportTable *unitTable = units ? tables_.TableOf(*units) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return;
  TRpDataset &table = unitTable->Table();
  auto tableMode = task_.Context().WithValuesInCells(false);
  taskmodel::TRpPositionScope keep(table, taskmodel::MainIndexTag);
  // Batch runs evaluate over token lists made once per formula.
  taskmodel::TScopedValue<bool> tokens(batchTokens_, true);
  taskmodel::TScopedValue<std::uint64_t> run(batchRun_, NewBatchRunStamp());
  taskmodel::TScopedValue<bool> cache(PriorValueCacheOn, true);
  const TTaskEvalContext::TKeptCellsScope kept(*context_);
  BuildPriorValueCache(reports);
  // The unit list is held with the tables the run writes: its records are
  // then read a stretch at a time rather than one read each, and what the
  // run or its caller writes into them lands in the hold.
  std::vector<TRpDataset *> held;
  if (records.size() > 1) {
    held.push_back(&table);
    for (TReport *r : reports)
      if (taskmodel::TReportTable *t = tables_.TableOf(*r);
          t && t->IsOpen() && std::find(held.begin(), held.end(), &t->Table()) == held.end())
        held.push_back(&t->Table());
  }
  taskmodel::TUnitRunHold hold(std::move(held));
  for (long record : records) {
    // Taken before the unit's record is read, so that it is read under
    // the hold.
    hold.BeforeUnit();
    if (!table.GotoRecNo(record))
      continue;
    // The unit's return is known for the whole visit.
    const TTaskEvalContext::TBatchReturnScope unit(*context_,
                                                   {table.GetFieldText(taskmodel::BbqField),
                                                    table.GetFieldText(taskmodel::UnitIdField),
                                                    table.GetFieldText(taskmodel::BtypeField)});
    FillPriorValueCache();
    for (TReport *r : reports) {
      CalcReportFirstPhase(*r, false);
      CalcReportSecondPhase(*r, false, false);
    }
    if (each)
      each();
  }
  hold.Release();
}

// --- Previous-period values ---------------------------------------------------------------

void TTaskCalc::BuildPriorValueCache(const std::vector<TReport *> &reports) {
  priorValues_.Clear();
  priorRefs_ = false;
  priorReports_ = TaskReports(task_);
  priorTablesOpen_ = false;
  std::vector<std::string> refs;
  for (TReport *report : reports)
    for (TDataCell *cell : report->DataCells) {
      refs.clear();
      PriorReferencesOf(cell->FormulaHz, refs);
      for (const std::string &ref : refs)
        priorRefs_ |= priorValues_.RegisterPriorRef(*report, ref);
    }
}

void TTaskCalc::FillPriorValueCache() {
  // Once per unit: the key is made once for every report, and the code
  // width (read from the task's option text) only where a formula reads an
  // earlier period; without one nothing is loaded, whatever the width.
  // Where none does, the loop only opens the reports' tables, which the
  // batch's first unit did.
  if (!priorRefs_ && priorTablesOpen_)
    return;
  priorTablesOpen_ = true;
  const TReturnKey key = context_->CurrentKey();
  const taskmodel::TReportRecordKey unit{key.Period, key.UnitCode, key.UnitType, {}, {}};
  const int width = priorRefs_ ? tables_.Options().UnitCodeWidth : 0;
  for (TReport *report : priorReports_)
    if (taskmodel::TReportTable *table = report->IsPlanar() ? nullptr : tables_.TableOf(*report);
        table && table->IsOpen())
      priorValues_.LoadPriorValues(*report, table->Table(), unit, task_.BbqKind, width);
}

std::optional<TCellReading> TTaskCalc::CachedPriorValue(TReport &report, std::string_view name,
                                                        int n) const {
  TMainCell *main = ReportCalcMainCellOf(report, name);
  TDataCell *cell = main && main->Kind == taskmodel::ckData ? main->DataCell() : nullptr;
  const std::string *value = cell ? priorValues_.PriorValue(*cell, n) : nullptr;
  if (!value)
    return std::nullopt;
  return TCellReading{TCellReading::Data, cell->TypeLetter(), cell->Dec, *value};
}

// --- Values ------------------------------------------------------------------------------

void TTaskCalc::StoreCellResult(TReport &report, std::string_view name, std::string_view value,
                                bool repaint) {
  TReport *owner = &report;
  std::string_view cellName = name;
  if (const std::size_t arrow = name.find("->"); arrow != std::string_view::npos) {
    owner = report.SiblingReport(name.substr(0, arrow));
    cellName = name.substr(arrow + 2);
  }
  TMainCell *main = owner ? ReportCalcMainCellOf(*owner, cellName) : nullptr;
  if (main)
    StoreResult(*owner, *main, value, repaint);
}

void TTaskCalc::StoreResult(TReport &report, TMainCell &cell, std::string_view value,
                            bool repaint) {
  if (cell.IsLabel())
    return;
  TDataCell &data = *cell.DataCell();
  WriteCellValue(report, data, FormatResultForDataCell(data, value));
  if (repaint && OnRepaintCell)
    OnRepaintCell(report, cell);
}

TKeptSlot *TTaskCalc::KeptSlotOf(TReport &report, TDataCell &cell) {
  return context_->FindKeptSlot(Adapter(report), gbk::UpperCase(CellOwnName(cell)));
}

std::string TTaskCalc::ReadCellValue(TReport &report, TDataCell &cell) {
  const std::string name = gbk::UpperCase(CellOwnName(cell));
  if (const TKeptCell *kept = context_->KeptCell(Adapter(report), name))
    return KeptCellValue(*kept);
  return context_->ReadCell(Adapter(report), name).Value;
}

TRpDataset *TTaskCalc::UnitRecordTable(TReport &report, bool append) {
  if (TRpDataset *found = context_->RecordTable(report))
    return found;
  return AppendUnitRecord(report, append);
}

TRpDataset *TTaskCalc::AppendUnitRecord(TReport &report, bool append) {
  taskmodel::TReportTable *table = tables_.TableOf(report);
  if (!append || !table || !table->IsOpen() || report.Kind != taskmodel::rkFixed ||
      report.IsUnitReportName())
    return nullptr;
  TRpDataset &t = table->Table();
  const TReturnKey key = context_->CurrentKey();
  t.BeginAppend();
  t.SetFieldText(taskmodel::BbqField, key.Period);
  t.SetFieldText(taskmodel::UnitIdField, key.UnitCode);
  t.SetFieldText(taskmodel::BtypeField, key.UnitType);
  t.Post();
  context_->ForgetKeptCells();
  return context_->RecordTable(report);
}

void TTaskCalc::FlushWrites() {
  std::vector<TRpDataset *> tables;
  tables.swap(pendingWrites_);
  for (TRpDataset *table : tables)
    if (table->Active())
      xbase::CheckEngineResult(table->Engine(), table->Handle()->FlushRecord());
}

xbase::Field4 *TTaskCalc::CellWriteField(TReport &report, TDataCell &cell, TEvalEntry *entry,
                                         TRpDataset *&table) {
  table = UnitRecordTable(report, true);
  if (!table)
    return nullptr;
  // An entry keeps its cell's slot for the keeping epoch.
  TKeptSlot *slot = nullptr;
  if (const std::uint64_t epoch = context_->KeptSlotsEpoch(); entry && epoch != 0) {
    if (entry->KeptEpoch != epoch) {
      entry->Kept = context_->CellSlot(cell);
      entry->KeptEpoch = epoch;
    }
    slot = entry->Kept;
  }
  // The record is written once for all the cells a pass stores (or by
  // the engine when the table moves on).
  bool pending = false;
  for (const TRpDataset *t : pendingWrites_)
    pending |= t == table;
  if (!pending)
    pendingWrites_.push_back(table);
  return slot ? context_->TakeKeptField(*slot, *table, cell)
              : context_->TakeKeptField(*table, cell);
}

void TTaskCalc::WriteCellValue(TReport &report, TDataCell &cell, const std::string &text,
                               TEvalEntry *entry) {
  if (!task_.Context().ValuesInCells && !report.HasNoTable()) {
    TRpDataset *table = nullptr;
    if (xbase::Field4 *field = CellWriteField(report, cell, entry, table)) {
      taskmodel::WriteFieldText(*field, text);
    } else if (table) {
      table->SetFieldText(cell.FieldName(), text);
      context_->ForgetKeptCell(cell);
    }
    return;
  }
  if (report.IsPlanar())
    taskmodel::Messenger().SetPlanarCellValue(report, cell, text);
  else if (task_.Context().AdjustedValueView && cell.IsNumeric() && cell.NeedAdjust())
    cell.SetExtraText(&taskmodel::TDataCellExtras::AdjustValue, text);
  else
    cell.SetValue(text);
}

void TTaskCalc::WriteCellNumber(TReport &report, TDataCell &cell, const TCellNumber &number,
                                TEvalEntry &entry) {
  if (!task_.Context().ValuesInCells && !report.HasNoTable()) {
    TRpDataset *table = nullptr;
    if (xbase::Field4 *field = CellWriteField(report, cell, &entry, table)) {
      WriteFieldNumber(*field, number, stored_);
      return;
    }
    if (!table)
      return;
  }
  stored_.clear();
  AppendCellNumber(number, stored_);
  WriteCellValue(report, cell, stored_, &entry);
}

long TTaskCalc::CurrentRecordNo(TReport &report) {
  if (report.HasNoTable())
    return -1;
  taskmodel::TReportTable *table = tables_.TableOf(report);
  if (!table || !table->IsOpen())
    return -1;
  if (!task_.Context().ValuesInCells && report.Kind == taskmodel::rkFixed &&
      !report.IsUnitReportName())
    UnitRecordTable(report, false);
  TRpDataset &t = table->Table();
  return t.Eof() ? -1 : t.RecNo();
}

bool TTaskCalc::HasData(TReport &report) {
  return context_->HasData(Adapter(report));
}

// --- Recalculation ----------------------------------------------------------------------

void TTaskCalc::CellChanged(TReport &report, TDataCell &cell) {
  if (report.IsPlanar()) {
    CalcReportFirstPhase(report, true);
    CalcReportSecondPhase(report, false, true);
    return;
  }
  RecalcDependents(report, CellOwnName(cell));
}

void TTaskCalc::RecalcDependents(TReport &report, std::string_view name) {
  TCalcReport *r = CalcReportOf(report);
  if (!r || r->SecondList.empty())
    return;
  std::vector<TEvalEntry> &list = r->SecondList;
  const std::size_t n = list.size();
  // Every entry that the changed cell reaches, and for each the entries it
  // depends on among them.
  std::vector<bool> reached(n, false);
  std::vector<std::size_t> frontier;
  auto visit = [&](std::string_view from) {
    for (std::size_t i = 0; i < n; ++i)
      if (!reached[i] && FormulaReferences(report, from, list[i].Name)) {
        reached[i] = true;
        frontier.push_back(i);
      }
  };
  visit(name);
  for (std::size_t k = 0; k < frontier.size(); ++k)
    visit(list[frontier[k]].Name);
  std::vector<std::size_t> affected;
  for (std::size_t i = 0; i < n; ++i)
    if (reached[i])
      affected.push_back(i);
  // In-degrees among the affected entries; the ready ones are taken in
  // list order.
  std::map<std::size_t, std::vector<std::size_t>> dependents;
  std::map<std::size_t, int> pending;
  for (std::size_t i : affected) {
    pending[i];
    for (std::size_t j : affected)
      if (FormulaReferences(report, list[i].Name, list[j].Name)) {
        dependents[i].push_back(j);
        ++pending[j];
      }
  }
  std::set<std::size_t> ready;
  for (const auto &[i, count] : pending)
    if (count == 0)
      ready.insert(i);
  std::vector<std::size_t> order;
  while (!ready.empty()) {
    const std::size_t i = *ready.begin();
    ready.erase(ready.begin());
    order.push_back(i);
    for (std::size_t j : dependents[i])
      if (--pending[j] == 0)
        ready.insert(j);
  }
  if (order.size() != affected.size()) {
    std::string names;
    for (const auto &[i, count] : pending)
      if (count > 0)
        names += (names.empty() ? "" : " ") + list[i].Name;
    if (OnMessage)
      OnMessage(report.Name + FormulaCycleText + names);
    return;
  }
  for (std::size_t i : order) {
    TDataCell *cell = list[i].Cell;
    if (!cell || !report.IsComputedCell(*cell) || ReportCalcSkipsFormula(cell->FormulaHz))
      continue;
    const std::string result = EvaluateFormula(report, cell->FormulaHz, cell);
    if (result == "NULL")
      continue;
    if (OnRecordUndo)
      if (TMainCell *main = ReportCalcMainCellOf(report, list[i].Name))
        OnRecordUndo(*main);
    StoreCellResult(report, list[i].Name, result, true);
  }
  FlushWrites();
}

void TTaskCalc::RecalcRelatedReports(TReport &report) {
  if (!report.DependentsDirty)
    return;
  report.DependentsDirty = false;
  for (const std::string &name : common::SplitToArray(rtl::Trim(report.RelationshipRps), " ")) {
    if (name.empty())
      continue;
    TReport *other = report.SiblingReport(name);
    if (!other || other->IsAnalysisReport() || other->IsPlanar())
      continue;
    CalcReportFirstPhase(*other, true);
    CalcReportSecondPhase(*other, true, true);
    // The cells the pass recomputed feed cells of their own report that
    // read nothing across reports (a total over a cross-report cell): those
    // follow as after an edit, or they would keep the old value. Posting
    // has no edit to undo.
    TCalcReport *calcReport = CalcReportOf(*other);
    if (!calcReport)
      continue;
    std::vector<std::string> recomputed;
    for (const TEvalEntry &entry : calcReport->FirstList)
      recomputed.push_back(entry.Name);
    for (const TEvalEntry &entry : calcReport->SecondList)
      if (entry.Cell && entry.Cell->FormulaZz.find("->") != std::string::npos)
        recomputed.push_back(entry.Name);
    taskmodel::TScopedValue<std::function<void(TMainCell &)>> noUndo(OnRecordUndo, nullptr);
    for (const std::string &cell : recomputed)
      RecalcDependents(*other, cell);
  }
}

std::vector<std::string> TTaskCalc::CollectDependentDataReports() const {
  std::vector<std::string> names;
  for (TReport *report : TaskReports(task_)) {
    if (report->IsPlanar())
      continue;
    const std::string text = rtl::Trim(report->RelationshipRps);
    if (text.empty())
      continue;
    for (const std::string &name : common::SplitToArray(text, " ")) {
      if (name.empty() || std::any_of(names.begin(), names.end(),
                                      [&](const std::string &n) { return gbk::SameText(n, name); }))
        continue;
      TReport *other = report->SiblingReport(name);
      if (other && !other->IsAnalysisReport())
        names.push_back(name);
    }
  }
  return names;
}

} // namespace calc
