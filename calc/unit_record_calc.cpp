#include "calc/unit_record_calc.h"

#include "calc/report_calc.h"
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
  shareapi::TScopedValue<bool> tableMode_;
  TTaskEvalContext::TBatchReturnScope at_;
};

} // namespace

shareapi::TRpDataset *TUnitRecordCalculation::TableOf(shareapi::TReport &report) {
  shareapi::TReportTable *table = calc_.Tables().TableOf(report);
  return table && table->IsOpen() ? &table->Table() : nullptr;
}

void TUnitRecordCalculation::CalculateNewRecord(shareapi::TReport &report,
                                                const shareapi::TReportRecordKey &key) {
  TUnitRecordReturnScope at(calc_, {key.Bbq, key.UnitId, key.Btype});
  calc_.CalcReportFirstPhase(report, false);
  calc_.CalcDefaultValues(report, false);
}

void TUnitRecordCalculation::CalculateNewRow(shareapi::TReport &report,
                                             shareapi::TRpDataset &table) {
  TUnitRecordReturnScope at(calc_, {table.GetFieldText(shareapi::BbqField),
                                    table.GetFieldText(shareapi::UnitIdField),
                                    table.GetFieldText(shareapi::BtypeField)});
  calc_.CalculateReport(report);
}

} // namespace calc
