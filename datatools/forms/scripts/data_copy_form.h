// "任务数据拷贝" for a stored script whose destination is the open task:
// the user chooses the source data sets and where each goes, the periods
// and the units, then the copy runs (script_copy.h). One page of choices;
// the rules of the data-set list are TCopySetRow's routines.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "datatools/scripts/script_copy.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;

namespace runtime {
class ICommandHost;
}

namespace taskmodel {
class TTask;
}

namespace datatools {

class TUpdateScript;

inline constexpr const char *DataCopyCaption = "任务数据拷贝";
inline constexpr const char *NoCopySetText = "请选择需要复制的数据集!";
inline constexpr const char *NoPeriodPairText = "请指定报表期的对应关系！";
inline constexpr const char *NoUnitPairText = "请指定需要复制数据的报表户";
inline constexpr const char *ScriptNotDefinedText = "脚本未定义完全！";
inline constexpr const char *DestPeriodExistsText = "目的报表期已经存在！";
inline constexpr const char *SameUnitSetCopyText =
    "当前数据集是同户数据集，不能从关系任务中拷贝数据！";

struct TCopySetRow {
  std::string Name;    // the folder
  std::string Display; // "主数据集", "选择汇总数据集", "舍位平衡数据集" or the name
  std::string Type;    // "主数据集", "同户数据集" or "普通数据集"
  std::string Dest;    // where it goes; empty while not ticked
  bool Ticked = false;
};

// The source task's sets, the main set ticked.
std::vector<TCopySetRow> CopySetRows(const taskmodel::TTask &source);
// Why the ticked rows cannot be copied into the destination; empty when
// they can.
std::string CopySetRefusal(const std::vector<TCopySetRow> &rows, const taskmodel::TTask &dest);
// "source TAB destination" lines of the ticked rows; a system set goes to
// its own name.
std::string CopySetPairs(const std::vector<TCopySetRow> &rows);

class TfrmDataCopy : public QDialog {
public:
  // The script's tasks are set.
  TfrmDataCopy(TUpdateScript &script, QWidget *parent = nullptr);

  // The choices into the script; false (with the refusal shown) when they
  // are not complete.
  bool TakeChoices();
  // "开始": the choices, then the copy; true when it ran to its end.
  bool StartCopy();
  // ">>": a new destination period for the selected source period, asked
  // with the add-period dialog preset to the source's code, the row then
  // ticked; one the destination holds, or another ticked row goes to, is
  // refused (DestPeriodExistsText).
  void AddDestPeriod();
  const TScriptCopyResult &Result() const { return result_; }

  QTreeWidget *Sets = nullptr;
  QRadioButton *LatestPeriod = nullptr, *AllPeriods = nullptr, *ListedPeriods = nullptr;
  QTableWidget *Periods = nullptr;
  QPushButton *AddPeriodButton = nullptr;
  QRadioButton *AllUnits = nullptr, *FilteredUnits = nullptr, *ListedUnits = nullptr;
  // "过滤条件：" and "目的报表户代码：" of "复制满足条件的报表户".
  QLineEdit *UnitFilter = nullptr, *UnitCode = nullptr;
  QListWidget *Units = nullptr;
  QPushButton *StartButton = nullptr;

private:
  void FillSets();
  TUpdateScript &script_;
  std::vector<TCopySetRow> rows_;
  TScriptCopyResult result_;
};

// An entry of "从关系任务中拷贝数据": the script loaded, checked and asked
// about, the source task opened, the window shown; afterwards the open
// task shows what landed in its current set.
void RunDataCopyScript(runtime::ICommandHost &host, const std::string &scriptPath);

} // namespace datatools
