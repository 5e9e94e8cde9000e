// The access object of one report: its data cells in sheet order (grid
// row by row, then head cells) with their field names and types, its
// properties, formulas on the report, and one row-access object per data
// set, made on first use and kept while the report object lives.
//
// The data-cell list is built once; a report object does not follow later
// changes of the report's layout.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/access/row_access.h"
#include "exchange/access/task_access.h"

namespace taskmodel {
class TFileTaskReport;
}

namespace exchange {

class TRpNetTask;

class TRpSombrin : public IRpReport {
public:
  TRpSombrin(TRpNetTask &task, taskmodel::TFileTaskReport &report);
  ~TRpSombrin() override;

  std::string GetName() override;
  std::string GetDetailName() override;
  std::string GetAlias() override;
  std::string GetReportType() override;
  bool IsPlanar() override;
  bool IsUnitReport() override;
  bool IsDataReport() override;
  IRpReportData *GetData() override { return mainData_.get(); }
  IRpReportData2 *GetData2() override;
  IRpReportData *GetDataOf(const std::string &dataSet) override { return &DataOfSet(dataSet); }
  IRpReportData2 *GetData2Of(const std::string &dataSet) override;
  std::string GetStructureHash() override;
  int GetDataCellCount() override { return static_cast<int>(dataCells_.size()); }
  bool GetDataCellInfo(int index, TRpDataCellInfo &info) override;
  bool FindDataCellInfo(const std::string &fieldName, TRpDataCellInfo &info) override;
  bool IsBlobCell(int index) override;
  int GetCellCount() override { return GetGridCellCount() + GetHeadCellCount(); }
  int GetGridCellCount() override { return GetRowCount() * GetColCount(); }
  std::unique_ptr<ICell> GetHeadCell(int index) override;
  int GetHeadCellCount() override;
  int GetColWidth(int col) override;
  int GetRowHeight(int row) override;
  int GetDataRowHeight() override;
  int GetColCount() override;
  int GetRowCount() override;
  std::unique_ptr<ICell> GetCellAt(int row, int col) override;
  void SetScaleX(float value) override;
  float GetScaleX() override;
  void SetScaleY(float value) override;
  float GetScaleY() override;
  std::unique_ptr<ICell> GetCell(int index) override;
  std::unique_ptr<ICell> GetCellByName(const std::string &name) override;
  std::unique_ptr<ICell> GetDataCell(int index) override;
  std::string CompileFormula(const std::string &text) override;
  bool HasTotalRow() override;
  taskmodel::TReport *GetReportObject() override { return &Model(); }
  ITask *GetTask() override;
  std::string GetProperty(const std::string &name) override;
  bool GetBoolProperty(const std::string &name) override;
  std::string EvaluateFormula(const std::string &compiled) override;
  int IndexOfCellId(const std::string &id) override;
  int IndexOfCellName(const std::string &name) override;
  std::string GetTitle() override;
  std::uint8_t GetGatherType() override;

  // The row access of a set ("" and "main", any case: the main one).
  TRpSombrinData &DataOfSet(const std::string &dataSet);
  const std::vector<taskmodel::TDataCell *> &DataCells() const { return dataCells_; }
  // The table field of each data cell, made once: reading a row asks for
  // them cell by cell.
  const std::vector<std::string> &FieldNames() const { return fieldNames_; }
  taskmodel::TReport &Model();
  taskmodel::TFileTaskReport &FileReport() { return report_; }
  TRpNetTask &NetTask() { return task_; }
  bool Describes(const taskmodel::TFileTaskReport &report) const { return &report_ == &report; }

private:
  bool CanDisplay();
  TRpDataCellInfo Describe(taskmodel::TDataCell &cell) const;

  TRpNetTask &task_;
  taskmodel::TFileTaskReport &report_;
  std::vector<taskmodel::TDataCell *> dataCells_;
  std::vector<std::string> fieldNames_;
  std::map<std::string, int> indexById_;   // decimal id -> data-cell index
  std::map<std::string, int> indexByName_; // upper-case cell name -> data-cell index
  std::unique_ptr<TRpSombrinData> mainData_;
  std::map<std::string, std::unique_ptr<TRpSombrinData>> dataBySet_; // lower-case set name
};

} // namespace exchange
