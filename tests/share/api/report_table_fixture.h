// Small reports and their tables for the report-table tests: reports are
// built in memory, their data cells in row 1 (A1, B1, ...).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "taskmodel/tables/report_table.h"
#include "tests/support/run_command.h"

namespace taskmodel::tabletest {

// The least a report needs from its task: it knows no other reports, so each lookup by name gives
// null.
class TableTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

struct CellSpec {
  std::uint8_t type;
  int len;
  int dec;
};

// A report whose data cells stand in row 1 (A1, B1, ...), ids in column
// order; every other position is a label.
inline std::unique_ptr<TReport> MakeReport(TableTask &task, const std::string &name,
                                           std::uint8_t kind, const std::vector<CellSpec> &cells,
                                           int extraCols = 0) {
  auto report = std::make_unique<TReport>(&task);
  report->Name = name;
  report->Kind = kind;
  // The extra columns come after the data cells and remain labels in both rows.
  const int cols = static_cast<int>(cells.size()) + extraCols;
  report->SetGridSize(2, cols);
  // Every position is made a label first; the next loop then turns the first cells of row 1 into
  // data cells, so the order of the two loops matters.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < cols; ++c)
      report->CellAt(r, c)->MainCell()->Kind = ckText;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    TMainCell *main = report->CellAt(0, static_cast<int>(c))->MainCell();
    main->Kind = ckData;
    TDataCell *cell = main->DataCell();
    // Ids start at 1 while columns start at 0: the cell in column B gets id 2.
    cell->Id = static_cast<int>(c) + 1;
    cell->DataType = cells[c].type;
    cell->Len = cells[c].len;
    cell->Dec = static_cast<std::uint8_t>(cells[c].dec);
  }
  // Run last, when kinds, ids and types are set. Fill and Values then reach the cells through
  // DataCells.
  report->AfterLoad();
  return report;
}

// One cell for each of five data types, giving A1 to E1 when passed to MakeReport.
inline std::vector<CellSpec> SampleCells() {
  return {{dtChar, 20, 0}, {dtNumeric, 12, 2}, {dtInteger, 4, 0}, {dtDate, 8, 0}, {dtMemo, 4, 0}};
}

inline std::string PeerRecords(const std::string &reader, const std::string &path) {
  return testsupport::DbfPeerOutput(reader, path);
}

// A key of type "0" with the last two fields empty. Tests that need several periods pass their own
// bbq.
inline TReportRecordKey Unit(const std::string &id, const std::string &bbq = "202401--") {
  return {bbq, id, "0", "", ""};
}

// There must be at least as many data cells as values, since the index is not checked. With fewer
// values the remaining cells keep what they had.
inline void Fill(TReport &report, const std::vector<std::string> &values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    report.DataCells[i]->SetValue(values[i]);
}

// The order is that of DataCells, as in Fill, so a list written by one can be compared with the
// result of the other.
inline std::vector<std::string> Values(TReport &report) {
  std::vector<std::string> values;
  for (TDataCell *cell : report.DataCells)
    values.push_back(cell->Value());
  return values;
}

} // namespace taskmodel::tabletest
