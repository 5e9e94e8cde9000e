// Unit packages: one data package of the current period per direct child
// of the own unit, or per top-level group of the units a list query shows.
// These decide which unit records go into which file and how it is named;
// the packer of exchange/packages writes each file.
//
// The unit tree is read once from the unit report and walked with a set of
// the units already passed, so a tree whose parent codes run in a circle
// ends. File and folder names are joined, never formatted, and each code
// in them loses the characters a file name cannot hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/packages/submit.h"

namespace lib {
class IProgress;
}
namespace exchange {
class ITask;
}
namespace taskmodel {
class TReport;
class TReportTable;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *NoUnitCodeCellText = "找不到单位代码表元!";
inline constexpr const char *MakingPackagesText = "正在生成数据包...";
inline constexpr const char *ExportFolderCaption = "导出到";
inline constexpr const char *NotListQueryText = "当前报表不是清单列表,不能按下级单位导出!";

// The code as part of a file name: "/", "\", ":", "*", "?", "|", the double
// quote, "<", ">" and control characters become "_"; a name of dots only
// or an empty one becomes "_" (second bytes of GBK characters are kept).
std::string SafeNamePart(std::string_view code);

// The file name of a unit's package: Prefix, the safe code, Suffix.
struct TPackageNaming {
  std::string Prefix;
  std::string Suffix;
  std::string FileName(std::string_view code) const;
};

// The naming of a task's packages for the period: an SDMS task or any
// other tag "<tag><period>(<code>).PAT" (no tag: without it); "DB", "FP",
// "HG", "JS", "KT" "<tag><period 3-6><code>.txt"; "PG" with period 3-4;
// "WB" and "XB" add the n-th capital letter after period 3-6, n the number
// in period 7-8 (at most 6 for "WB"). Raises when n is not 1 to 26.
TPackageNaming PackageNamingOf(bool sdmsTask, std::string_view tag, std::string_view period);

struct TUnitPackagesResult {
  int Written = 0;
  // Children (or groups) with no unit to pack, or none the packer
  // admitted: no file, the split goes on.
  std::vector<std::string> Empty;
  // A packer's question answered with its last button (stop): the
  // packages written before stay.
  bool Stopped = false;
};

// "成功生成%d个数据包!", the children without units and a stop after it.
std::string UnitPackagesDoneText(const TUnitPackagesResult &result);

struct TUnitPackagesJob {
  exchange::ITask *Task = nullptr;
  lib::IProgress *Progress = nullptr;
  exchange::packages::TAskEvent Ask;
  std::string Folder;
};

// One package per direct child of the own unit: a base unit's own record,
// a summary unit's descendants without its own record.
TUnitPackagesResult SplitDataByUnit(const TUnitPackagesJob &job);

// One package per top-level group of the listed base units, in a folder
// named after the group: "<folder>\<group>\<report>_<file name>"; the head
// presents the group's unit with parent "--". Units whose parents do not
// reach the own unit are left out.
TUnitPackagesResult SplitDataByQuery(const TUnitPackagesJob &job,
                                     const std::vector<std::string> &codes,
                                     const std::string &reportName);

// The unit codes of a list query's rows, in table order, from its unit-code
// cell (none without an open table); raises NoUnitCodeCellText when the
// report has no such cell.
std::vector<std::string> QueryUnitCodes(const taskmodel::TReport &report,
                                        taskmodel::TReportTable *table);

} // namespace datatools
