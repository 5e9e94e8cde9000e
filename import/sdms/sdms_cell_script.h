// The cell script of the SDMS import ("_Resource\SDMS.ini"): report by
// report, the data cells that take the file's fields in turn. Fixed reports
// take the main file's fields from field 2 on, variable-length reports the
// detail file's from field 1 on; numeric cells take numeric fields, the
// others the other fields.
#pragma once

#include <string>
#include <vector>

#include "exchange/access/task_access.h"

namespace taskmodel {
class TTask;
class TReport;
class TDataCell;
class TMainCell;
} // namespace taskmodel

namespace import {

inline constexpr const char *SdmsNoReportText = "导SDMS数据脚本出错,不存在的报表:";
inline constexpr const char *SdmsBadCellText = "不合法!";

struct TSdmsCell {
  int Field = -1; // assigned for every file
  int DataIndex = -1;
  taskmodel::TDataCell *Cell = nullptr;
  std::string Name; // "B3"
  taskmodel::TMainCell *Main = nullptr;
};

struct TSdmsCellScript {
  taskmodel::TReport *Report = nullptr;
  std::vector<TSdmsCell> Cells;
};

class TSdmsCellScripts {
public:
  std::vector<TSdmsCellScript> Entries;

  // "REPORT=A1,B2:C4": ranges run from the top-left to the bottom-right
  // cell, row by row; label cells are left out. Clears the script first.
  void Load(const taskmodel::TTask &task, const std::vector<std::string> &lines);
  // Fields of the main file (detail false) or the detail file to the cells
  // of the fixed or the variable-length reports. A script needing more
  // fields than the file has is refused naming the cell.
  void AssignSdmsFields(exchange::ITable &file, bool detail);

private:
  void ParseLine(const taskmodel::TTask &task, const std::string &line);
};

} // namespace import
