// TExcelScriptItem: the import of report data kept in Excel workbooks by an
// Excel import script (excel_script.h), one workbook after another.
// LoadScript reads the workbook (.xls or .xlsx, read where it lies; nothing
// is written beside it) and works out its period, unit and unit type and the
// script's sections; ImportWorkbook brings its sheets' cells into the
// fixed reports and its sheet lines into the rows of variable-length
// reports.
//
// One workbook is one unit, imported whole or not at all: every value is
// read, converted for its cell and checked (a text that fits no cell is
// refused, never zeroed or cut) before anything is written; then the
// unit's records and rows are written with every table held, and put back
// as they were when a write fails. A refusal ends the run with a message
// naming the workbook, the sheet cell and the report cell; workbooks done
// before stay imported.
//
// Life cycle: one engine for one run; the overwrite answer and the unit
// map carry over from one workbook to the next.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "import/import_engine.h"
#include "platform/xls/workbook_reader.h"

namespace calc {
class TTaskCalc;
}

namespace import {

// The message of the exception that "中止" raises; it ends the run.
inline constexpr const char *ExcelTerminalText = "terminal";
inline constexpr const char *ExcelOverwriteText = ")的数据已经存在是否覆盖？";
inline constexpr const char *ExcelOverwriteButtons = "装入\r\n忽略\r\n中止";

class TExcelScriptItem : public TImportData {
public:
  TExcelScriptItem(taskmodel::TTask &task, calc::TTaskReportTables &tables, IImportHost &host,
                   calc::TTaskCalc &calc);

  // Reads the workbook and evaluates the script (checked before) for it.
  // Raises the reader's message for a workbook that cannot be read, and
  // "计算" + line + "时，发生错误！" for a formula that fails.
  void LoadScript(const std::string &file, std::vector<std::string> lines);
  // Imports the workbook loaded; nothing without a section. Refuses a
  // protected task and a read-only login or data set before anything is
  // read.
  void ImportWorkbook();

  // Period, unit code and type of a stored unit the workbook is for: it is
  // made the current unit before the question whether to overwrite it.
  using TCurrentUnitEvent = std::function<void(const std::string &period, const std::string &code,
                                               const std::string &type)>;
  TCurrentUnitEvent OnCurrentUnit;

  // What LoadScript worked out.
  const std::string &PeriodCode() const { return period_; }
  const std::string &TaskUnitCode() const { return unitCode_; }
  const std::string &ExcelUnitCode() const { return excelCode_; }
  const std::string &UnitTypeCode() const { return unitType_; }
  // Workbooks whose data this engine wrote.
  int WorkbooksImported() const { return workbooks_; }

private:
  struct TPair {
    std::string ReportCell, ExcelCell;
  };
  struct TSection {
    std::string Report, Sheet;
    std::vector<TPair> Pairs;
    int Line = 0;
    bool Horz = false;
  };
  bool AdmitExistingUnit(std::string &name, std::string &upper);
  void PlanFixed(const TSection &section, const xls::TReadSheet &sheet, taskmodel::TReport &report,
                 const TImportUnit &unit);
  void PlanRows(const TSection &section, const xls::TReadSheet &sheet, taskmodel::TReport &report,
                const TImportUnit &unit);
  // The sheet cell's text converted for the report cell; raises naming
  // both.
  std::string CellValue(const xls::TReadSheet &sheet, int row, int col,
                        const taskmodel::TDataCell &cell, const std::string &reportCell);
  void Write(const std::vector<taskmodel::TReport *> &dropRows);

  calc::TTaskCalc &calc_;
  xls::TReadBook book_;
  std::string file_, baseName_;
  std::string period_, unitCode_, excelCode_, unitType_;
  std::map<std::string, std::string> excelMap_; // Excel code -> task code
  std::vector<TSection> sections_;
  bool unitsLoaded_ = false;
  bool askOverwrite_ = true;
  int overwriteAnswer_ = 0;
  int workbooks_ = 0;
  // The workbook's rows besides the fixed records of the base's plan.
  std::vector<TPlannedRecord> rows_;
};

} // namespace import
