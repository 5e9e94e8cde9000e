// The list analysis of a list report (kind 3): its table refilled with one
// row per source record that the list object's filter option accepts, one
// column per data cell linked to an indicator, optionally only the top N
// records by the sort indicators, with serial numbers and a totals row.
//
// Rows carry the template key ("1900----", "Addition", "0"; ISHJ "0", the
// totals row "1"); the table's main index orders them by the cells of the
// sort indicators, so rows are appended in the order they come. Values from
// returns are evaluated, never pasted into formula text. In top-N mode the
// keys and column values of the records that may still be listed are kept
// during the walk (TTopListItems) and the rows listed are written after it.
//
// Life cycle: one builder per run, on a table opened empty (recreated) by
// the caller. Each row is calculated (both phases of the report) as it is
// written; the totals row is written last, then the serial numbers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/filters/filter_walk.h"
#include "analysis/lists/list_sort.h"
#include "analysis/lists/list_values.h"

namespace calc {
class TTaskCalc;
}
namespace taskmodel {
class TanalyseListObj;
class TDataCell;
class TReport;
class TReportTable;
class TRpDataset;
struct TAnalysisTableKeys;
} // namespace taskmodel

namespace xbase {
class Field4;
} // namespace xbase

namespace lib {
class IProgress;
}

namespace analysis {

inline constexpr const char *SerialCellName = "序号";
inline constexpr const char *NoListObjectText = "没有清单查询的定义!";

// The names of the report's main data cells linked to the indicators named
// in `zbs` (";"-separated, compared ignoring case), in that order, joined
// by ";".
std::string CellNamesForZbs(const taskmodel::TReport &report, const std::string &zbs);
// The keys a list report's table takes from its list object: the cells of
// the sort indicators, descending order, and the grouping fields.
bool ListTableKeys(const taskmodel::TReport &report, taskmodel::TAnalysisTableKeys &keys);
// The report has a row below its data row, which takes the totals.
bool ListHasTotalsRow(const taskmodel::TReport &report);

// One record of a rewrite's listing (RewriteInIndexOrder): the fields it
// was asked to read, as they stood when the listing was read.
class TListedRecord {
public:
  struct TListing;
  TListedRecord(const TListing &listing, std::size_t i) : listing_(listing), i_(i) {}
  // The field's text as the table's GetFieldText gives it at the record: a
  // character field read with the listing from what was kept of it, any
  // other with the record made current.
  std::string Text(std::string_view field) const;

private:
  const TListing &listing_;
  std::size_t i_;
};

// Rewrites fields of a list's table by its main index's order: `visit`
// sees each record of the index in turn and fills texts[k] for fields[k]
// (left empty: unchanged); false leaves the record alone. The order comes
// from the tag's entries alone; the records are read once, a stretch at a
// time in rising numbers, keeping only the fields named in `reads` (what
// the visits ask for). The texts are written afterwards in rising record
// numbers, so the visits see no write of this rewrite.
void RewriteInIndexOrder(
    taskmodel::TRpDataset &records, const std::vector<std::string> &reads,
    const std::vector<std::string> &fields,
    const std::function<bool(const TListedRecord &record, std::vector<std::string> &texts)> &visit);

class TcalcListAnalysisFactory {
public:
  TcalcListAnalysisFactory(calc::TTaskCalc &calc, taskmodel::TReport &target,
                           taskmodel::TReportTable &table,
                           std::function<std::vector<long>()> selected = nullptr);
  virtual ~TcalcListAnalysisFactory();
  TcalcListAnalysisFactory(const TcalcListAnalysisFactory &) = delete;
  TcalcListAnalysisFactory &operator=(const TcalcListAnalysisFactory &) = delete;

  // Raises NoListObjectText without a list object or filter option, the
  // indicator's message for one that does not compile, and the filter's.
  virtual void Prepare();
  void Run();
  // Stepped once per record walked; its stop ends the run (may be null).
  lib::IProgress *Progress = nullptr;

protected:
  // One value column: a data cell linked to an indicator.
  struct TColumn {
    taskmodel::TDataCell *Cell = nullptr;
    std::size_t Slot = 0; // the cell's index among the report's data cells
    std::uint8_t Method = lmSum;
    calc::TExpList Row;
    calc::TExpList Numerator;
    calc::TExpList Denominator;
  };
  // A source record's values, as the walk found them.
  struct TRecordValues {
    TKeys Keys;
    std::vector<std::string> Cells; // by column
    std::vector<double> Numerators;
    std::vector<double> Denominators;
    std::string Option; // the source row's OPTION (variable-length source)
  };

  // Whether the record's row is written; the grouped list narrows it.
  virtual bool SelectRow(const TRecordValues &values);
  // After a row's values are in the buffer.
  virtual void AfterRow(const TRecordValues &values) { (void)values; }
  // Writes the kept rows of top-N mode and the serial numbers.
  virtual void Finish();
  virtual void WriteTotalsRow();
  // The key fields of a detail row; ISHJ "0".
  virtual void WriteKeyFields(const TRecordValues &values);

  // While one lives, the formulas evaluated read the walk's return as a
  // batch return: its cells read once and kept, its records found in step
  // with the walk. Rows are written outside it.
  class TAtReturn {
  public:
    explicit TAtReturn(TcalcListAnalysisFactory &factory);
    ~TAtReturn();
    TAtReturn(const TAtReturn &) = delete;
    TAtReturn &operator=(const TAtReturn &) = delete;

  private:
    TcalcListAnalysisFactory &factory_;
  };
  // A field of the list's table, looked up once a run (the table stays
  // open through it): Require raises as TRpDataset::RequireField, Find
  // gives nullptr for a field the table lacks.
  xbase::Field4 &RequireField(const std::string &name);
  xbase::Field4 *FindField(const std::string &name);
  // The field of a data cell of the report, by the cell's index.
  xbase::Field4 &CellField(std::size_t index);

  // One accepted source record: its row now, or kept for top-N mode.
  virtual void OnRecord();
  // The compiled formulas the walk evaluates on each record.
  virtual std::vector<const calc::TExpList *> RecordFormulas() const;
  TRecordValues EvaluateRecord();
  void WriteRow(const TRecordValues &values);
  // Appends a blank record.
  void BeginRow();
  void CalculateRow();
  void WriteSerialNumbers();
  taskmodel::TRpDataset &Records();

  calc::TTaskCalc &Calc;
  taskmodel::TReport &Target;
  taskmodel::TReportTable &Table;
  taskmodel::TanalyseListObj *ListObj = nullptr;
  std::unique_ptr<TFilterWalk> Walk;
  taskmodel::TReport *SrcRpt = nullptr;
  bool HasTotals = false;
  taskmodel::TDataCell *SerialCell = nullptr;
  std::vector<TColumn> Columns;
  std::vector<std::size_t> SortColumns; // indexes into Columns
  TValueBuffer Buffer;
  std::unique_ptr<TQueryValues> Totals;
  // Top-N mode: the records that may still be listed, and the values of
  // records kept (by TopItems' slot; the grouped list keeps every record's).
  std::optional<TTopListItems> TopItems;
  std::vector<TRecordValues> KeptRecords;

private:
  struct TWalkScopes;
  std::function<std::vector<long>()> selected_;
  std::unique_ptr<TWalkScopes> walkScopes_;
  // By name, and by data-cell index (null until first asked).
  std::vector<std::pair<std::string, xbase::Field4 *>> fields_;
  std::vector<xbase::Field4 *> cellFields_;
};

inline constexpr const char *ListProgressText = "正在生成清单列表...";

// Refills the list report's table (opened empty by the caller); a report
// with a grouping column is listed by groups (list_group.h). The progress
// (may be null) steps once per record walked; a stop asked there ends the
// run with rtl::ECancelException.
void CalcListAnalysis(calc::TTaskCalc &calc, taskmodel::TReport &report,
                      taskmodel::TReportTable &table,
                      std::function<std::vector<long>()> selected = nullptr,
                      lib::IProgress *progress = nullptr);

} // namespace analysis
