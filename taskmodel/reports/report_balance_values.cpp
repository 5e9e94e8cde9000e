/*
 * Saves the reports' balance values to a stream as one comma-separated line per report, and reads
 * them back. No report or cell names are stored, so reading needs the same reports and DataCells
 * in the same order.
 */
#include "taskmodel/reports/report_balance_values.h"

#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"
#include "taskmodel/model/model_stream.h"

namespace taskmodel {

std::string BalanceValueText(TDataCell &cell) {
  IDataCellReport *report = cell.Report();
  const std::string &adjusted = cell.Extras().AdjustValue;
  // An empty adjustment counts as none, so the plain value is given.
  if (!adjusted.empty() && report && report->IsBalancing())
    return adjusted;
  return cell.Value();
}

void WriteBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream) {
  for (TReport *report : reports) {
    std::string line;
    for (TDataCell *cell : report->DataCells)
      line +=
          common::QuoteIfContains(common::EscapeBackslashes(BalanceValueText(*cell)), ',') + ",";
    WriteStreamString(stream, line);
  }
}

// Every field lands in AdjustValue, even where the writer took the plain value.
void ReadBalanceValues(const std::vector<TReport *> &reports, rtl::TStream &stream) {
  for (TReport *report : reports) {
    report->RecordChanged = true;
    const std::string line = ReadStreamString(stream);
    std::string_view cursor = line;
    for (TDataCell *cell : report->DataCells)
      cell->SetExtraText(&TDataCellExtras::AdjustValue,
                         common::DecodeSimpleEscapes(common::NextField(cursor, ',')));
  }
}

void ClearBalanceValues(TReport &report) {
  for (TDataCell *cell : report.DataCells)
    cell->SetExtraText(&TDataCellExtras::AdjustValue, {});
}

// Drops delayed roots that are no longer balance roots, walking backwards so that a deletion does
// not shift the indices still to visit.
void CleanDelayBalanceRoots(const std::vector<TReport *> &reports) {
  for (TReport *report : reports)
    for (int i = report->DelayBalanceRoots.Count() - 1; i >= 0; --i)
      if (report->BalanceRoots.IndexOf(report->DelayBalanceRoots[i]) < 0)
        report->DelayBalanceRoots.Delete(i);
}

} // namespace taskmodel
