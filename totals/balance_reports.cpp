/*
 * Rounds and balances the numbers of a task's data reports through TBalanceEngine. Each run loads
 * the engine with numeric cells named "REPORT->CELL", adds the relations found in cell formulas
 * and audit items, runs it or only rounds, and takes the texts back by the same names. Input comes
 * from the cells in memory or from a unit's table records; output goes to the cells' AdjustValue
 * or, for a batch of units, into the records. Cells are added before the relations, and results
 * are read only after the run.
 */
#include "totals/balance_reports.h"

#include <cmath>

#include "calc/compiler/formula_analysis.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "common/tables/xbase_field_read.h"
#include "lib/class/progress.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/text_case.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/model/report_table_fields.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"

namespace totals {

namespace {

// The key under which a cell is added, related and found again, such as "R1->C7", so every step
// must build it here. A cell without an owner would give only "R1->"; callers therefore filter
// with IsBalancedNumber first.
std::string BalanceCellName(const taskmodel::TReport &report, const taskmodel::TDataCell &cell) {
  return report.Name + "->" + (cell.Owner ? cell.Owner->CellName() : std::string());
}

// One test for loading, collecting, storing and writing, so all these steps work on the same set
// of cells.
bool IsBalancedNumber(const taskmodel::TDataCell *cell) {
  return cell && cell->Owner && cell->IsNumeric();
}

// Reads a cell of a report by its "REPORT->CELL" name.
taskmodel::TDataCell *NamedDataCell(taskmodel::TTask &task, const std::string &name,
                                    taskmodel::TReport **owner) {
  // Splits at the first arrow: "R1->C7" gives report "R1" and cell "C7". Without an arrow the
  // result is null and `owner` is left untouched, so callers that pass it must set it beforehand;
  // with an arrow it receives the report, or null if there is none.
  const std::size_t arrow = name.find("->");
  if (arrow == std::string::npos)
    return nullptr;
  taskmodel::TReport *report = taskmodel::FileReportOf(task, name.substr(0, arrow));
  if (owner)
    *owner = report;
  return report ? report->DataCellByRef(name.substr(arrow + 2)) : nullptr;
}

std::string TrimmedFieldText(taskmodel::TRpDataset &table, const std::string &field) {
  return table.Fields().FieldByName(field) ? rtl::Trim(table.GetFieldText(field)) : std::string();
}

} // namespace

TBalanceOption BalanceOptionOf(const taskmodel::TTask &task) {
  TBalanceOption option;
  // A rate of 0 is passed on as a factor of 1.
  option.Factor = task.AdjustRate == 0 ? 1 : task.AdjustRate;
  option.Decimals = task.ReservedDec;
  option.Proportional = task.Options().MarginMethod == taskmodel::mdProportional;
  return option;
}

std::vector<taskmodel::TReport *> BalancedDataReports(taskmodel::TTask &task) {
  std::vector<taskmodel::TReport *> reports;
  for (int i = 0; i < task.DataReports.Count(); ++i) {
    taskmodel::TReport *report = taskmodel::FileReportOf(task, task.DataReports.Name(i));
    // The unit report and variable-length reports are left out here even when they are marked for
    // adjustment. The order of the task's list is kept and later becomes the order of the engine's
    // run.
    if (report && report->NeedAdjust && !report->IsUnitReportName() && !report->IsPlanar())
      reports.push_back(report);
  }
  return reports;
}

// Turns formulas into relations between named cells. A sum-only cell gives "cell = its terms"; an
// audit item gives its total, operator and terms. The two differ on failure: a cell formula that
// cannot be split into terms throws and ends the run, while an audit item that is no balance
// relation is passed over.
void CollectBalanceFormulas(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                            TBalanceEngine &engine) {
  calc::TTaskFormulaTask &formulas = calc.FormulaTask();
  for (taskmodel::TReport *report : reports) {
    calc::IFormulaReport &adapter = formulas.Of(*report);
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (!IsBalancedNumber(cell))
        continue;
      const std::string name = cell->Owner->CellName();
      if (!calc::IsSumOnlyCell(adapter, name))
        continue;
      std::vector<std::string> terms;
      const auto formula = adapter.CellCompiledFormula(gbk::UpperCase(name));
      if (!formula || !calc::CollectSumTerms(adapter, *formula, terms))
        throw rtl::Exception(BadFormulaText);
      engine.AddRelation(report->Name, BalanceCellName(*report, *cell), "=",
                         std::string("计算公式:") + name + "=" + cell->FormulaZz, terms);
    }
    // The expanded items replace the plain ones as soon as there is at least one; the two lists
    // are never mixed.
    const taskmodel::TAuditItemList &items =
        report->AuditItemsExpanded.Count() > 0 ? report->AuditItemsExpanded : report->AuditItems;
    for (int i = 0; i < items.Count(); ++i) {
      const taskmodel::TAuditItem &item = *items.At(i);
      if (!item.kind || item.zz.empty())
        continue;
      std::vector<std::string> terms;
      const calc::TBalanceRelation relation =
          calc::SplitBalanceRelation(calc.Compiler(), adapter, item.zz, terms);
      if (relation.Ok)
        engine.AddRelation(report->Name, relation.Total, relation.Operator,
                           std::string("审核公式:") + item.zz, terms);
    }
  }
}

// Starts with the message for the unit and adds one line per unresolved relation, giving its
// description and the difference that remains.
std::string IncompleteBalanceMessage(const std::string &unit,
                                     const std::vector<TUnresolvedRelation> &unresolved) {
  std::string text = sheet::model::FillPlaceholders(BalanceIncompleteText, {unit});
  for (const TUnresolvedRelation &item : unresolved)
    text +=
        "\r\n" + item.Description + std::string("（差额") + BalanceNumberText(item.Residual) + "）";
  return text;
}

namespace {

// Rounds and balances, or rounds only.
void BalanceOrRound(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports,
                    TBalanceEngine &engine, const std::vector<std::string> &order, bool balance) {
  // Formulas are collected only for a real balance. Rounding alone needs neither the relations nor
  // the order, so a formula that cannot be split does not stop it.
  if (balance) {
    CollectBalanceFormulas(calc, reports, engine);
    engine.Run(order);
  } else {
    engine.RoundOnly();
  }
}

// The balance values of the reports' cells that take part.
void StoreBalanceTexts(TBalanceEngine &engine, const std::vector<taskmodel::TReport *> &reports) {
  for (taskmodel::TReport *report : reports) {
    for (taskmodel::TDataCell *cell : report->DataCells) {
      if (!IsBalancedNumber(cell))
        continue;
      // A cell that does not take part, or that the engine does not hold, gets an empty text. This
      // also wipes what an earlier balance left there.
      const TBalanceCell *balanced = engine.Find(BalanceCellName(*report, *cell));
      cell->SetExtraText(&taskmodel::TDataCellExtras::AdjustValue,
                         balanced && cell->NeedAdjust() ? balanced->Text : std::string());
    }
    report->RecordChanged = true;
  }
}

// Loads the engine from the cells' own values, balances, and gives each
// cell that takes part its balanced text.
TBalanceOutcome BalanceCellsInPlace(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &reports,
                                    bool balance) {
  taskmodel::TTask &task = calc.Task();
  TBalanceEngine engine(BalanceOptionOf(task));
  // Answers a cell name from the values in memory, for any report of the task and not just those
  // being balanced; an unknown name gives an empty text.
  engine.OutsideSource = [&task](const std::string &name) {
    taskmodel::TDataCell *cell = NamedDataCell(task, name, nullptr);
    return cell ? rtl::Trim(cell->Value()) : std::string();
  };
  std::vector<std::string> order;
  for (taskmodel::TReport *report : reports) {
    order.push_back(report->Name);
    // Numeric cells that must not be adjusted are loaded as well, with their flag, so that
    // relations can still refer to them.
    for (taskmodel::TDataCell *cell : report->DataCells)
      if (IsBalancedNumber(cell))
        engine.AddCell(BalanceCellName(*report, *cell), rtl::Trim(cell->Value()),
                       cell->NeedAdjust(), cell->swoption);
  }
  BalanceOrRound(calc, reports, engine, order, balance);
  StoreBalanceTexts(engine, reports);
  return {engine.Unresolved()};
}

} // namespace

TBalanceOutcome RunBalanceOnReports(calc::TTaskCalc &calc,
                                    const std::vector<taskmodel::TReport *> &reports,
                                    bool balance) {
  return BalanceCellsInPlace(calc, reports, balance);
}

namespace {

// One unit of a batch: its records, the texts read from them and the texts
// to write.
class TUnitBalance {
public:
  // Keeps a reference to `reports`, so the list must outlive this object. Balance must come before
  // WriteRecords for the same key, because it fills `located_`, which WriteRecords walks.
  TUnitBalance(calc::TTaskCalc &calc, const std::vector<taskmodel::TReport *> &reports)
      : calc_(calc), task_(calc.Task()), reports_(reports) {}

  // Balances the unit of the key from its records.
  void Balance(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key, bool balance) {
    // Captures `key` by reference and is therefore taken off the engine before Balance returns.
    // Values come from the unit's records, not from the cells in memory.
    engine.OutsideSource = [this, &key](const std::string &name) {
      taskmodel::TReport *report = nullptr;
      taskmodel::TDataCell *cell = NamedDataCell(task_, name, &report);
      taskmodel::TReportTable *table = report ? calc_.Tables().TableOf(*report) : nullptr;
      if (!cell || !table || !table->IsOpen())
        return std::string();
      // The unit report's table is not searched: in a batch the caller already stands on the
      // unit's record and loops over that table. Other tables are moved to the key's record first.
      if (!report->IsUnitReportName() && !table->LocateRecord(key))
        return std::string();
      return TrimmedFieldText(table->Table(), cell->FieldName());
    };
    // Rebuilt for each unit with one entry per report. A report without an open table or a record
    // for the unit gets a null, which keeps the indexes equal to those of `reports_`.
    located_.clear();
    std::vector<std::string> order;
    for (taskmodel::TReport *report : reports_) {
      taskmodel::TReportTable *table = calc_.Tables().TableOf(*report);
      if (!table || !table->IsOpen() || !table->LocateRecord(key)) {
        located_.push_back(nullptr);
        continue;
      }
      located_.push_back(table);
      order.push_back(report->Name);
      for (taskmodel::TDataCell *cell : report->DataCells)
        if (IsBalancedNumber(cell))
          engine.AddCell(BalanceCellName(*report, *cell),
                         TrimmedFieldText(table->Table(), cell->FieldName()), cell->NeedAdjust(),
                         cell->swoption);
    }
    BalanceOrRound(calc_, reports_, engine, order, balance);
    engine.OutsideSource = nullptr;
  }

  // Writes the balanced texts into the unit's records.
  void WriteRecords(TBalanceEngine &engine, const taskmodel::TReportRecordKey &key,
                    const std::string &unitName) {
    // Every text is checked against its field before a record changes.
    struct TWrite {
      taskmodel::TReportTable *Table;
      std::vector<std::pair<std::string, std::string>> Fields;
    };
    // Collects the writes for all reports first; a text that does not fit throws while no record
    // of this unit has been touched.
    std::vector<TWrite> writes;
    for (std::size_t r = 0; r < reports_.size(); ++r) {
      if (!located_[r])
        continue;
      TWrite write{located_[r], {}};
      taskmodel::TRpDataset &table = located_[r]->Table();
      for (taskmodel::TDataCell *cell : reports_[r]->DataCells) {
        if (!IsBalancedNumber(cell) || !cell->NeedAdjust() ||
            !table.Fields().FieldByName(cell->FieldName()))
          continue;
        const TBalanceCell *balanced = engine.Find(BalanceCellName(*reports_[r], *cell));
        // A cell the engine does not know, or one with an empty result, is left out, so its field
        // keeps its present content.
        if (!balanced || balanced->Text.empty())
          continue;
        xbase::Field4 &field = table.RequireField(cell->FieldName());
        std::string text = balanced->Text;
        const char type = static_cast<char>(xbase::f4type(&field));
        bool fits = std::isfinite(balanced->Value);
        // The value is formatted with the field's decimals and read back; it fits if the text is
        // no longer than the field and nothing was lost. With 2 decimals the allowed difference is
        // below 0.000000005: 12.3 passes as "12.30", but 12.345 is off by about 0.005 and is
        // refused.
        if (type == 'N' || type == 'F') {
          const int decimals = common::FieldDecimals(&field);
          text = rtl::FloatToFixedText(balanced->Value, decimals);
          fits = fits && static_cast<long>(text.size()) <= common::FieldLength(&field) &&
                 std::fabs(rtl::StrToFloatDef(text, 0) - balanced->Value) <
                     0.5 / std::pow(10.0, decimals + 6);
        } else if (type == 'I') {
          // An integer field takes whole numbers up to 2147483647 in either direction; 12.5 is
          // refused rather than cut.
          fits = fits && std::fabs(balanced->Value) <= 2147483647.0 &&
                 balanced->Value == std::trunc(balanced->Value);
        }
        if (!fits)
          throw rtl::Exception(sheet::model::FillPlaceholders(
              BalanceTooWideText, {key.UnitId + "(" + unitName + ")", reports_[r]->Name,
                                   cell->Owner->CellName(), balanced->Text}));
        write.Fields.emplace_back(cell->FieldName(), text);
      }
      writes.push_back(std::move(write));
    }
    for (TWrite &write : writes) {
      // Locates the record again instead of relying on where the table stood after Balance. All
      // fields of one report then change within a single rewrite of its record.
      if (!write.Table->LocateRecord(key))
        continue;
      taskmodel::RewriteCurrentRecord(write.Table->Table(), [&] {
        for (const auto &[field, text] : write.Fields)
          write.Table->Table().SetFieldText(field, text);
      });
    }
  }

private:
  calc::TTaskCalc &calc_;
  taskmodel::TTask &task_;
  const std::vector<taskmodel::TReport *> &reports_;
  // Entry r belongs to reports_[r]; null means the unit has no record there.
  std::vector<taskmodel::TReportTable *> located_;
};

taskmodel::TReportRecordKey CurrentUnitKey(const taskmodel::TTask &task) {
  const taskmodel::TTaskContext &context = task.Context();
  return {context.CurrentBbq, context.CurrentUnitId, context.CurrentBtype, {}, {}};
}

} // namespace

std::vector<std::string> RoundBalanceAllUnits(calc::TTaskCalc &calc,
                                              const std::vector<long> &records,
                                              lib::IProgress *progress) {
  taskmodel::TTask &task = calc.Task();
  std::vector<std::string> incomplete;
  taskmodel::TReport *unitReport = taskmodel::FileReportOf(task, task.UnitReportName);
  taskmodel::TReportTable *unitTable = unitReport ? calc.Tables().TableOf(*unitReport) : nullptr;
  if (!unitTable || !unitTable->IsOpen())
    return incomplete;
  taskmodel::TTaskContext &context = task.Context();
  auto cells = context.WithValuesInCells(false);
  // Puts the unit and type back on every way out, an exception included. The period is not kept
  // because the loop leaves it unchanged.
  struct TKeyBack {
    taskmodel::TTaskContext &Context;
    std::string Unit, Type;
    ~TKeyBack() {
      Context.CurrentUnitId = Unit;
      Context.CurrentBtype = Type;
    }
  } back{context, context.CurrentUnitId, context.CurrentBtype};
  if (progress) {
    progress->SetMessage(BalancingAllUnitsText);
    progress->SetRange(0, static_cast<int>(records.size()), 1, 0);
  }
  const std::vector<taskmodel::TReport *> reports = BalancedDataReports(task);
  TUnitBalance unit(calc, reports);
  taskmodel::TRpDataset &units = unitTable->Table();
  for (long record : records) {
    if (progress)
      progress->CheckCancel();
    if (!units.GotoRecNo(record))
      continue;
    // The record's own period: the switch to the balance set leaves none
    // current.
    const taskmodel::TReportRecordKey key{TrimmedFieldText(units, taskmodel::BbqField),
                                          TrimmedFieldText(units, taskmodel::UnitIdField),
                                          TrimmedFieldText(units, taskmodel::BtypeField),
                                          {},
                                          {}};
    const std::string name = TrimmedFieldText(units, taskmodel::UnitNameField);
    context.CurrentUnitId = key.UnitId;
    context.CurrentBtype = key.Btype;
    if (progress)
      progress->SetDetail(key.UnitId + " " + name);
    // A new engine for each unit, so neither cells nor unresolved relations carry over from the
    // one before.
    TBalanceEngine engine(BalanceOptionOf(task));
    unit.Balance(engine, key, task.Options().NeedBalanceInBalance);
    // The records are written even if some relations stay unresolved; such a unit is only reported
    // in the returned list.
    unit.WriteRecords(engine, key, name);
    if (!engine.Unresolved().empty())
      incomplete.push_back(
          IncompleteBalanceMessage(key.UnitId + "(" + name + ")", engine.Unresolved()));
    if (progress)
      progress->Step(0);
  }
  return incomplete;
}

// Reads the current unit's table records but stores the result in the cells only; the records stay
// as they are. A report without a record for the unit adds no cells, so its balance texts end up
// empty.
TBalanceOutcome RoundBalanceUnit(calc::TTaskCalc &calc, bool balance) {
  taskmodel::TTask &task = calc.Task();
  const std::vector<taskmodel::TReport *> reports = BalancedDataReports(task);
  TUnitBalance unit(calc, reports);
  TBalanceEngine engine(BalanceOptionOf(task));
  unit.Balance(engine, CurrentUnitKey(task), balance);
  StoreBalanceTexts(engine, reports);
  return {engine.Unresolved()};
}

} // namespace totals
