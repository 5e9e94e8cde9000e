// What the task context asks of the rest of the task model: the unit table
// (the table of the unit-list report, one record per unit, period and record
// type), the reports and their data cells, the task's own parameters and the
// formula engine. The context holds no other view of them. The report
// model, the task and the formula engine implement these; tests use fakes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace taskmodel {

// Report kinds as stored: 1 and 3 are variable-length tables (many rows per
// unit record), 2 and above analysis reports.
inline bool IsVariableLengthKind(int kind) {
  return kind == 1 || kind == 3;
}

// A table of report records, standing on one current record. Field values
// are read as the field holds them, character fields right-trimmed.
class IUnitTable {
public:
  virtual ~IUnitTable() = default;
  virtual bool HasField(std::string_view name) const = 0;
  // The current record's value; empty for an unknown field or no record.
  virtual std::string FieldText(std::string_view name) const = 0;
  // Sets a field of the current record (cut to the field's width).
  virtual void SetFieldText(std::string_view name, std::string_view value) = 0;
  // Writes the current record's changes.
  virtual void Post() = 0;

  // Record numbers start at 1; 0 when the table stands on no record.
  virtual long RecNo() const = 0;
  // True when the table now stands on that record.
  virtual bool GotoRecNo(long recNo) = 0;
  // Selects an index tag (empty: record order); returns the previous one.
  virtual std::string SetTag(const std::string &name) = 0;
  virtual std::string TagName() const = 0;
  // First record of the selected tag whose key begins with the text.
  virtual bool Seek(std::string_view key) = 0;
  // The record after the current one when its key still begins with key.
  virtual bool SeekNext(std::string_view key) = 0;
  // Record walks in the order of the selected tag.
  virtual bool First() = 0;
  virtual bool Next() = 0;
};

// Restores a table's tag and record on every way out.
class TTablePositionScope {
public:
  explicit TTablePositionScope(IUnitTable &table)
      : table_(table), tag_(table.TagName()), recNo_(table.RecNo()) {}
  // Selects `tag` for the scope; the previous tag comes back at the end.
  TTablePositionScope(IUnitTable &table, const std::string &tag) : TTablePositionScope(table) {
    table.SetTag(tag);
  }
  ~TTablePositionScope();
  // Leaves the table on the record it stands on now; only the tag returns.
  void KeepRecord() { recNo_ = 0; }
  TTablePositionScope(const TTablePositionScope &) = delete;
  TTablePositionScope &operator=(const TTablePositionScope &) = delete;

private:
  IUnitTable &table_;
  std::string tag_;
  long recNo_;
};

// A data cell of a report.
class IContextDataCell {
public:
  virtual ~IContextDataCell() = default;
  virtual std::string Title() const = 0;
  // The label of the cell's row as the sheet shows it (its detail name).
  virtual std::string DetailName() const = 0;
  // I N L C D M G X
  virtual char TypeLetter() const = 0;
  // The cell's field in the report's table.
  virtual std::string FieldName() const = 0;
  // "REPORT->NAME"
  virtual std::string FullName() const = 0;
  virtual int Width() const = 0;
  // The value for the current unit.
  virtual std::string Value() const = 0;
  // The checked cell input: raises the cell's message on an invalid value.
  virtual void SetInput(const std::string &text) = 0;
  // Display text of a value in the cell's format.
  virtual std::string FormatValue(const std::string &value) const = 0;
  // The query-by-example condition typed into the cell (empty: none).
  virtual std::string QueryCondition() const = 0;
};

class IContextReport {
public:
  virtual ~IContextReport() = default;
  virtual std::string Name() const = 0;
  virtual int Kind() const = 0;
  virtual bool IsAnalysis() const = 0;
  // The report's table in the current data set; nullptr when it has none.
  virtual IUnitTable *Table() = 0;
  virtual std::vector<IContextDataCell *> DataCells() = 0;
  // The data cell of a cell name of the report; nullptr when none.
  virtual IContextDataCell *DataCellByName(std::string_view name) = 0;
  // Whether the report stands on a record of its table.
  virtual bool HasCurrentRecord() const = 0;
  // The text of a cell reference of the report: a label cell's text, a data
  // cell's current value formatted for display; nothing when the name is no
  // cell reference.
  virtual std::optional<std::string> CellReferenceText(std::string_view name) = 0;
  // Row of a variable-length report that evaluations read; -1 for none.
  virtual void SetCurrentRow(int row) = 0;
  // Takes from the table's current record the values of the cells marked
  // for the prior period and marks the report as holding unsaved values.
  virtual void TakePriorPeriodValues() = 0;
};

// The formula engine, as far as the context uses it.
class IContextFormulaEngine {
public:
  virtual ~IContextFormulaEngine() = default;
  // The compiled form of a formula text on a report, quietly; the byte 3
  // (or empty) on failure.
  virtual std::string CompileQuiet(IContextReport &report, std::string_view caption,
                                   std::string_view text) = 0;
  // "TRUE"/"FALSE" for a condition, else the value text; the byte 3 when
  // the evaluation was aborted.
  virtual std::string Evaluate(IContextReport &report, std::string_view compiled) = 0;
  // A result as the stored text of a value of the type letter.
  virtual std::string FormatResult(IContextReport &report, char typeLetter,
                                   std::string_view result) = 0;
  // Builds on the unit-list report the data cells the formula query needs
  // (the caller owns nothing: the engine keeps them until the next build).
  virtual void BuildCheckQueryCells(IContextReport &unitReport, std::string_view formula) = 0;
  // Tests of query items that reach beyond the unit record ("UPIDEXIST",
  // "USERLIST", "INUSERLIST", compiled conditions), on the unit table's
  // current record.
  virtual bool EvaluateQueryCondition(IContextReport &report, std::string_view condition) = 0;
};

// What the context reads of the task it belongs to.
class ITaskContextHost {
public:
  virtual ~ITaskContextHost() = default;
  virtual int BbqKind() const = 0;
  virtual std::string PerfectBbq() const = 0;
  // The task's period codes.
  virtual rtl::TStringList &BbqList() = 0;
  // The option useridlen.
  virtual int UnitCodeWidth() const = 0;
  virtual std::string TaskTag() const = 0;
  virtual std::string TaskCaption() const = 0;
  virtual std::string DataSetName() const = 0;
  // The current data set is a same-unit comparison set.
  virtual bool IsSameUnitComparisonSet() const = 0;
  virtual std::string UnitNameCell() const = 0;
  // The unit-list report; nullptr when the task has none or it is not open.
  virtual IContextReport *UnitReport() = 0;
  // The data reports (kinds 0 and 1), in task order.
  virtual std::vector<IContextReport *> DataReports() = 0;
  // The compiled formula of a calculated item; nothing when there is none.
  virtual std::optional<std::string> CalcItemCompiled(std::string_view name) const = 0;
  // The registration record: own unit code and name, register-type byte.
  virtual std::string OwnUnitCode() const = 0;
  virtual std::string OwnUnitName() const = 0;
  virtual int RegisterType() const = 0;
  // Area code of a unit code (the reporting-unit rules).
  virtual std::string AreaCodeOf(std::string_view unitCode) const = 0;
  // The options TAXTYPETAG and SelectSumtitle, and the forced tax kind.
  virtual std::string TaxTypeTag() const = 0;
  virtual void SetTaxTypeTag(const std::string &tag) = 0;
  virtual int TaxKindOverride() const = 0;
  virtual std::string SelectSumTitles() const = 0;
  virtual void SetSelectSumTitles(const std::string &text) = 0;
  // The task's parameters changed and must be saved.
  virtual void MarkHeaderChanged() = 0;
};

} // namespace taskmodel
