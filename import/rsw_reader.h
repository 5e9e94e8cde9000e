// RSW tables: xBase tables whose leading fields carry keys and names and
// whose following fields are the values of one report row; consecutive
// records form one unit, as many as the target reports have value rows
// (the rows per unit).
//
// TCrpgToTask opens every mapping line's table when the run starts and
// finds its value columns: the number of data cells of the first report's
// first row, taken from the numeric fields after the keys, leaving out a
// column that only numbers the records 1, 2, 3. The tables stay open until
// the reader is freed. A table that cannot be opened or does not fit its
// reports is named in a message and listed as invalid before any record
// is read; the run goes on with the other tables.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "import/import_engine.h"
#include "platform/xbase/code4.h"

namespace taskmodel {
class TRpDataset;
}

namespace import {

// Not more than this many reports take one RSW table's rows.
inline constexpr int MaxRswReports = 10;
inline constexpr int RswScanRecords = 10;

// The report's title holds "欠税" and the cell over the last row's second
// column reads "附" and later "列".
bool IsArrearsReport(const taskmodel::TReport &report);

class TCrpgToTask : public TImportData {
public:
  TCrpgToTask(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host);
  ~TCrpgToTask() override;

  // Fields read from each unit's first record and put before its values;
  // empty: none.
  std::string KeyField, PeriodField;
  // The electronic monthly packages' columns: any numeric columns found
  // will do (no record numbering is looked for, a text column is left
  // out), and the reports' rows are not counted against them.
  bool AnyValueColumns = false;
  // The monthly returns' arrears reports: their tables give one more column
  // (the field after the last value column) and fill by FillArrearsFields.
  bool ArrearsColumn = false;

protected:
  struct TValueColumn {
    int Field = 0; // 0-based
    int Spare = 0;
    int Uses = 0;
  };
  struct TSourceEntry {
    std::vector<TValueColumn> Columns;
    std::unique_ptr<taskmodel::TRpDataset> Table;
    std::vector<taskmodel::TReport *> Reports;
    int RowsPerUnit = 0;
  };

  int MaxReportsPerLine() const override { return MaxRswReports; }
  void LoadTargetUnits() override;
  std::vector<std::string> ReadSourceRecords(const std::string &file) override;
  void AddSource(const std::string &line);
  void AddArrearsColumn(const std::string &file);
  void BuildColumns(TSourceEntry &entry, const std::string &file);
  void CountColumnUse(TSourceEntry &entry);
  void FillFields(taskmodel::TReport &report, TValueCursor &cursor,
                  TPlannedRecord &record) override;
  TSourceEntry *SourceEntry(const std::string &file);

  std::map<std::string, TSourceEntry> sources_;

private:
  std::vector<TValueColumn> CollectValueColumns(taskmodel::TRpDataset &table, int start,
                                                int wanted);
  xbase::Code4 sourceEngine_;
};

} // namespace import
