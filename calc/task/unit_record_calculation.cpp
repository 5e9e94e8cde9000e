/*
 * Calculates a report's newly made record or row from the report tables instead of the sheet's
 * cells. A scope makes the record's own key the current return, and the calculator's phases run
 * while it lasts.
 */
#include "calc/task/unit_record_calculation.h"

#include "calc/task/task_calc.h"
#include "share/api/context/task_context.h"

namespace calc {

namespace {

// Formulas read the tables at the return for the scope.
class TUnitRecordReturnScope {
public:
  TUnitRecordReturnScope(TTaskCalc &calc, const TReturnKey &key)
      : tableMode_(calc.Task().Context().WithValuesInCells(false)),
        at_(dynamic_cast<TTaskEvalContext &>(calc.Context()), key) {}

private:
  // Declared before at_, so table reading is already on when the batch return begins and ends only
  // after it.
  share::api::TScopedValue<bool> tableMode_;
  TTaskEvalContext::TBatchReturnScope at_;
};

} // namespace

share::api::TRpDataset *TUnitRecordCalculation::TableOf(share::api::TReport &report) {
  share::api::TReportTable *table = calc_.Tables().TableOf(report);
  // A table that is kept but closed counts as no table, so callers get nullptr for both.
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

void TUnitRecordCalculation::CalculateNewRecord(share::api::TReport &report,
                                                const share::api::TReportRecordKey &key) {
  TUnitRecordReturnScope at(calc_, {key.Bbq, key.UnitId, key.Btype});
  calc_.CalcReportFirstPhase(report, false);
  calc_.CalcDefaultValues(report, false);
}

void TUnitRecordCalculation::CalculateNewRow(share::api::TReport &report,
                                             share::api::TRpDataset &table) {
  // The key comes from the row's own fields, so formulas read that row's return.
  TUnitRecordReturnScope at(calc_, {table.GetFieldText(share::api::BbqField),
                                    table.GetFieldText(share::api::UnitIdField),
                                    table.GetFieldText(share::api::BtypeField)});
  calc_.CalculateReport(report);
}

} // namespace calc
