// Enterprise directories (企业名录): lists of enterprises to be surveyed,
// one workbook per tax administration and survey category, entered as
// reporting units of the current period ("企业名录导入"), and the units of
// the period dispatched as one package per lower area and tax kind
// ("企业名录分发").
//
// The workbook's first sheet holds the header in row 1, each cell
// "caption(FIELD)"; the columns ID, NAME and UPID are required, any other
// column naming a field of the unit report's table fills it (the key and
// bookkeeping fields excepted). Rows follow from row 2, sheet after sheet,
// until a row whose first two cells are empty.
//
// An import is all or nothing: every row is read and checked (codes
// against the task's code width, texts against their fields) before the
// unit report's table, held whole, is written.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TReport;
class TTask;
} // namespace taskmodel
namespace calc {
class TTaskReportTables;
}

namespace import {

inline constexpr const char *DirectoryImportCaption = "企业名录导入";
inline constexpr const char *DirectoryDispatchCaption = "企业名录分发";
inline constexpr const char *NoIdColumnText =
    "没有字段与纳税人识别号(ID)相对应，企业名录文件装入失败。";
inline constexpr const char *NoNameColumnText =
    "没有字段与纳税人名称(NAME)相对应，企业名录文件装入失败。";
inline constexpr const char *NoUpidColumnText =
    "没有字段与所在地代码(UPID)相对应，企业名录文件装入失败。";
inline constexpr const char *NoTaxFlagCellText = "信息表中不存在国、地标记表元，企业名录分发失败。";
inline constexpr const char *GeneratedCodePrefix = "888888";

// "10" (national: 海关, 先征后退 or 国税), "01" (地税) or empty.
std::string TaxKindFromFileName(const std::string &file);
// "11" 海关A类, "12" 海关AA类, "13" 特殊, "21" 先征后退, "31" 国税 or 地税, or
// empty.
std::string CategoryFromFileName(const std::string &file);
// The stored flag with the file's: kept when the file gives none or the
// same, the file's when none is stored, "11" when they differ.
std::string MergeTaxFlag(const std::string &stored, const std::string &file);

// The unit report's code cells that keep the tax flag (caption holding
// "国") and the survey category (caption holding "调查"): their fields, or
// empty.
struct TDirectoryFlagFields {
  std::string TaxFlag, Category;
};
TDirectoryFlagFields FindFlagFields(const taskmodel::TReport &unitReport);

class TUserImportor {
public:
  TUserImportor(taskmodel::TTask &task, calc::TTaskReportTables &tables);
  // Enters the workbook's rows as units of the current period with the
  // tax flag and category given; the number of rows. Raises the column
  // messages above, the reader's, and a refusal naming the row.
  int ImportRows(const std::string &file, const std::string &taxFlag, const std::string &category,
                 lib::IProgress *progress);

private:
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
};

// The level of an office by the area code of its unit: 0 national
// ("000000"), 1 a province (ending in "0000"), 2 a city (ending in "00"),
// 3 below, which dispatches nothing.
int DirectoryOfficeLevel(const std::string &areaCode);

struct TDispatchGroup {
  std::string Code;
  std::vector<int> National, Local; // unit-report record numbers
};

class TUserDispatchor {
public:
  TUserDispatchor(taskmodel::TTask &task, calc::TTaskReportTables &tables);
  // The units of the current period by group, in order of first
  // appearance; generated units and units of area "888888" go into every
  // group's lists. Raises NoTaxFlagCellText.
  std::vector<TDispatchGroup> Classify(lib::IProgress *progress);
  // The group code of a unit at the office's level: 2 characters at level
  // 0 (4 for the five cities with a plan of their own), 4 at level 1, 6 at
  // level 2; empty at level 3.
  static std::string GroupCode(int level, const std::string &unitCode, const std::string &upid);
  // "<folder>\<group padded with 0 to 6>G.PAT" (national) or "…D.PAT".
  static std::string PackageFileName(const std::string &folder, const std::string &group,
                                     bool national);
  // Writes the packages; the number written. The task's
  // UpLoadErrUserMode is 2 meanwhile and restored afterwards.
  int Dispatch(const std::string &folder, lib::IProgress *progress);

private:
  taskmodel::TTask &task_;
  calc::TTaskReportTables &tables_;
};

} // namespace import
