// The task context's view of a report the report loader made: the report's
// name and kind, its data cells, and its table in the current data set as
// a unit table (task_context_model.h). The views stand on the report and
// its TReportTable and keep nothing of their own but the row a
// variable-length report is being read at.
//
// Life cycle: the TFileTaskReport that owns the view makes it on first use
// and frees it before its table and report. A cell's view is made the first
// time the cell is handed out and lives as long as the report's view, so
// the pointers the task keeps (the unit-count and tax-office cells) stay
// valid until the task forgets its report objects.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "taskmodel/context/task_context_model.h"
#include "taskmodel/context/task_context_table.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"

namespace taskmodel {

class TReportContextCell : public IContextDataCell {
public:
  explicit TReportContextCell(TDataCell &cell) : cell_(cell) {}

  TDataCell &Cell() const { return cell_; }
  // The title the report's look-ups by title use: the field title, else the
  // field name.
  std::string Title() const override { return cell_.TitleOrFieldName(); }
  std::string DetailName() const override { return cell_.DetailName; }
  char TypeLetter() const override { return cell_.TypeLetter(); }
  std::string FieldName() const override { return cell_.FieldName(); }
  std::string FullName() const override;
  int Width() const override { return cell_.Len; }
  std::string Value() const override { return cell_.Value(); }
  void SetInput(const std::string &text) override { cell_.SetInput(text); }
  std::string FormatValue(const std::string &value) const override {
    return cell_.FormatValue(value);
  }
  std::string QueryCondition() const override { return cell_.Extras().QueryCondition; }

private:
  TDataCell &cell_;
};

class TReportContext : public IContextReport {
public:
  // `table` is the owner's slot for the report's table in the current data
  // set; it may be empty or closed while the view lives.
  TReportContext(TReport &report, const std::unique_ptr<TReportTable> &table)
      : report_(report), table_(table) {}

  std::string Name() const override { return report_.Name; }
  int Kind() const override { return report_.Kind; }
  bool IsAnalysis() const override { return report_.IsAnalysisReport(); }
  // nullptr while the report's table is not open.
  IUnitTable *Table() override;
  std::vector<IContextDataCell *> DataCells() override;
  IContextDataCell *DataCellByName(std::string_view name) override;
  bool HasCurrentRecord() const override;
  std::optional<std::string> CellReferenceText(std::string_view name) override;
  void SetCurrentRow(int row) override { row_ = row; }
  int CurrentRow() const { return row_; }
  // The cells kept for the previous period take their values from the
  // table's current record; the report then holds values to save.
  void TakePriorPeriodValues() override;

  // The view of one of the report's data cells.
  IContextDataCell *ViewOf(TDataCell &cell);

private:
  TReport &report_;
  const std::unique_ptr<TReportTable> &table_;
  // Over the table object of the current slot; made again when the owner
  // makes a new one.
  std::unique_ptr<TCBUnitTable> unitTable_;
  const TRpDataset *unitTableOf_ = nullptr;
  std::map<const TDataCell *, std::unique_ptr<TReportContextCell>> cells_;
  int row_ = -1;
};

} // namespace taskmodel
