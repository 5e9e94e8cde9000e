/*
 * Runs a report's formulas for newly added unit records at the return they belong to. Both
 * calculation methods first open a scope that makes formulas read the tables and moves the context
 * to that return, then start the calculation.
 */
#include "calc/task/unit_record_calculation.h"

#include "calc/task/task_calc.h"
#include "taskmodel/context/task_context.h"

namespace calc {

namespace {

// Formulas read the tables at the return for the scope.
class TUnitRecordReturnScope {
public:
  TUnitRecordReturnScope(TTaskCalc &calc, const TReturnKey &key)
      : tableMode_(calc.Task().Context().WithValuesInCells(false)),
        at_(dynamic_cast<TTaskEvalContext &>(calc.Context()), key) {}

private:
  // Declared first, so table mode is set before the return changes and released after it.
  taskmodel::TScopedValue<bool> tableMode_;
  TTaskEvalContext::TBatchReturnScope at_;
};

} // namespace

taskmodel::TRpDataset *TUnitRecordCalculation::TableOf(taskmodel::TReport &report) {
  taskmodel::TReportTable *table = calc_.Tables().TableOf(report);
  // A table that is not open counts as none.
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

void TUnitRecordCalculation::CalculateNewRecord(taskmodel::TReport &report,
                                                const taskmodel::TReportRecordKey &key) {
  TUnitRecordReturnScope at(calc_, {key.Bbq, key.UnitId, key.Btype});
  calc_.CalcReportFirstPhase(report, false);
  calc_.CalcDefaultValues(report, false);
}

void TUnitRecordCalculation::CalculateNewRow(taskmodel::TReport &report,
                                             taskmodel::TRpDataset &table) {
  // The return comes from the key fields of the table's current row.
  TUnitRecordReturnScope at(calc_, {table.GetFieldText(taskmodel::BbqField),
                                    table.GetFieldText(taskmodel::UnitIdField),
                                    table.GetFieldText(taskmodel::BtypeField)});
  calc_.CalculateReport(report);
}

} // namespace calc
