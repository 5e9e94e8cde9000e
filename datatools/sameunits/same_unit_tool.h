// The same-unit adjustment tool ("同户调整工具"): the units a list query
// shows, each ticked for removal; the ticked ones lose their unit-report
// records of every period in the current same-unit data set.
#pragma once

#include <string>
#include <vector>

namespace lib {
class IProgress;
}
namespace taskmodel {
class TTask;
class TReport;
class TRpDataset;
} // namespace taskmodel

namespace datatools {

inline constexpr const char *SameUnitToolCaption = "同户调整工具";
inline constexpr const char *SameUnitToolTitle = "剔除脏报表户";
inline constexpr const char *DeleteTickCaption = "是否删除";
inline constexpr const char *DeleteTickedQuestion = "是否要删除同户集中已标记的企业?";
inline constexpr const char *RefillToolQuestion =
    "是否要从原清单列表重新产生数据?这可能要花费一些时间...";
inline constexpr const char *FillingToolText = "正在导入数据....";
inline constexpr const char *DeletingTickedText = "正在删除请稍候....";
inline constexpr const char *NotSameUnitSetToolText = "当前数据集不是同户数据集,不能剔除报表户!";
inline constexpr const char *NoUnitTableToolText = "同户数据集的基本情况表无法打开,不能剔除报表户!";

// The current data set is a same-unit set, the report a list query with a
// unit-code cell.
bool CanUseSameUnitTool(const taskmodel::TTask &task, const taskmodel::TReport &report);

struct TSameUnitToolColumn {
  std::string Caption;
  std::string Field;
};

struct TSameUnitToolRow {
  std::string Code;
  std::vector<std::string> Values; // one per column
  bool Ticked = true;
};

class TSameUnitTool {
public:
  // The list query and its table; both outlive the tool.
  TSameUnitTool(taskmodel::TTask &task, const taskmodel::TReport &source,
                taskmodel::TRpDataset &sourceTable);

  // Reads the list again, every unit ticked: rows marked by OPTION, total
  // rows and rows without a unit code are left out.
  void Fill(lib::IProgress *progress = nullptr);

  const std::vector<TSameUnitToolColumn> &Columns() const { return columns_; }
  const std::vector<TSameUnitToolRow> &Rows() const { return rows_; }
  void SetTicked(std::size_t row, bool ticked);
  int TickedCount() const;

  // Removes every ticked unit's unit-report records (type "0") of every
  // period from the current same-unit set, and its rows from the list. The
  // codes are collected before anything is deleted; a stop keeps what was
  // deleted so far. Refuses a protected task, a read-only login and a set
  // that is not a same-unit set. The number of units removed.
  int DeleteTicked(lib::IProgress *progress = nullptr);

private:
  taskmodel::TTask &task_;
  taskmodel::TRpDataset &source_;
  std::string codeField_;
  std::vector<TSameUnitToolColumn> columns_;
  std::vector<TSameUnitToolRow> rows_;
};

} // namespace datatools
