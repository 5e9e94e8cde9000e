// The rules of the task options dialog "任务属性": the values its pages
// show, read from the open task; the checks of OK with the page each
// refusal goes back to; and the storing into the task, its "Task.ini"
// section and its note and survey folders. Conditions are compiled by the
// caller's functions (the formula library comes after the model).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "taskmodel/text/task_option_texts.h"

namespace designer::model {

class TRpProject;

inline constexpr const char *TaskOptionsCaption = "任务属性";
inline constexpr const char *NoteLinefeedNotNumberText = "请输入正确的数字!";
inline constexpr const char *NoteLinefeedRangeText =
    "表元填报说明换行处理字符数限制只能是2-500之间的整数值!";
inline constexpr const char *BestPeriodWrongText = "最佳报表期设置不正确";
inline constexpr const char *AdjustNotNumberText = "舍位平衡调整数量级必须为数字!";
inline constexpr const char *TagPrefixLengthText = "审核tag前缀长度为空或者长度为2";
inline constexpr const char *UserCodeCheckWrongText = "用户代码审核设置语法不正确!";
inline constexpr const char *UpCodeCheckWrongText = "上级代码审核设置语法不正确!";
inline constexpr const char *BaseUserConditionWrongText = "基层户条件语法不正确!";
inline constexpr const char *NoteFolderBusyText =
    "无法保存填报说明,可能有其他应用程序正在使用目录:\r\n";
// A rename that fails keeps the old name; the clerk is told.
inline constexpr const char *TaskRenameFailedText = "任务目录改名失败,任务名称保持不变:\r\n";
inline constexpr const char *SurveyFileName = "调查说明.txt";

// The page names, as the refusals name them.
inline constexpr const char *PageBasic = "基本设置";
inline constexpr const char *PageRounding = "舍位平衡";
inline constexpr const char *PageUserCode = "用户代码审核";
inline constexpr const char *PageUpCode = "上级代码审核";
inline constexpr const char *PageOthers = "其它设置";
inline constexpr const char *PageAudit = "审核设置";
inline constexpr const char *PageConditions = "编辑，显示条件";

struct TTaskOptionValues {
  // 基本设置
  std::string Title;
  std::string Name;
  int PeriodType = 0;
  std::string TaskTag;
  int DbVersion = 1;
  std::string PerfectBbq;
  std::string VersionText;
  // 舍位平衡
  std::string AdjustMagnitude;
  int AdjustDecimals = 0;
  std::string AdjustStr;
  // 公式调整: 0 ask, 1 always, 2 never
  int ExpAdjustOpt = 0;
  // 指标默认值
  int DefaultDec = 0;
  int DefaultLen = 0;
  int UserIdLen = 18;
  // 用户代码审核, 上级代码审核
  std::string UserCodeCheck, UserCodeNote, BaseUserCondition;
  bool CodeCheckIsError = true;
  std::string UpCodeCheck, UpCodeNote;
  bool AllowUpdateUpid = false;
  // 其它设置
  bool CreateNeedWizard = false;
  bool ForbidEmptyData = false;
  bool PromptDataChanged = false;
  std::string NoteLinefeed;
  std::string HzUserTitle, BaseUserTitle;
  // 审核设置
  std::string AuditDetailRpt;
  bool NeedAuditNote = false;
  bool IgnoreAuditNoteExp = false;
  std::string AuditTagPre;
  bool ShowAuditExpInList = true;
  bool ShowAuditExpInDetail = true;
  // 编辑，显示条件 (texts; codes made by the check)
  taskmodel::TVisibilityExps Conditions;
  // 填报说明: a text, or a document kept as a file
  bool NoteIsDocument = false;
  std::string NoteDocument;
  std::string NoteText;
  // 税务简介
  std::string SurveyText;
};

// The values of the open task; the note and survey files are read.
TTaskOptionValues LoadTaskOptionValues(const TRpProject &task);

// The condition checks OK runs, given by the caller.
struct TTaskOptionCompiles {
  // Compiles the four conditions' texts into their codes; raises
  // rtl::Exception ("不合法的公式:" and the line) for a bad line.
  std::function<void(taskmodel::TVisibilityExps &conditions)> Conditions;
  // A Boolean condition against the information sheet; false with the
  // checker's message (empty when it said none).
  std::function<bool(const std::string &condition, const std::string &title, std::string &error)>
      Condition;
};

struct TTaskOptionRefusal {
  std::string Page;
  std::string Message;
  bool Information = false; // a "提示" box, else an error box
};

// "年报" "2004----", "月报" "200401--" and so on; every text for the two
// last types.
bool IsValidBestPeriod(std::string_view text, int periodType);
// The version the unit-code length asks for: 2.1 below 19, else 2.2.
double TaskVersionForUnitCodeLength(int length);

// The OK checks in order; the first refusal, or none. The conditions'
// codes are filled in.
std::optional<TTaskOptionRefusal> CheckTaskOptions(TTaskOptionValues &values,
                                                   const TTaskOptionCompiles &compiles);

// Stores the checked values: the task in memory, the audit-level group,
// "Task.ini" and the note and survey folders (built aside and swapped
// in, so a failure leaves the old ones). While `locked` (the database
// exists) the name, period type, database version, unit-code length, audit
// detail sheet and, unless `tagUnlocked`, the task tag stay. A rename that
// fails keeps the old name and is shown. Raises rtl::Exception when a
// folder cannot be written; the conditions are then stored already.
void StoreTaskOptions(TRpProject &task, const TTaskOptionValues &values, bool locked,
                      bool tagUnlocked);

// Sets the key of the folder's "taskuseinf.ini" to "true" or "false".
void SetTaskUseInfo(const std::string &taskFolder, const std::string &key, bool value);

// Renames the task's folder to "<parent>\<name>.QRP\"; false (the old name
// kept) when it cannot.
bool RenameTaskFolder(TRpProject &task, const std::string &name);

} // namespace designer::model
