// Whether a value may be typed into a sheet now: the refusals and their
// messages, tested in a fixed order. Protection and the login's role come
// first, before any exemption, so that no data set, indicator table or
// comparison report lets a protected task or a read-only login write.
#pragma once

#include <string>
#include <string_view>

#include "taskmodel/reports/report.h"

namespace sheet::model {

inline constexpr const char *CellLockedText = "设置了编辑、显示条件，此表元不可编辑！";
inline constexpr const char *CellHiddenText = "此表元不可见！";
inline constexpr const char *OleInQueryText = "示例查询下不允许编辑OLE文档!";
inline constexpr const char *OutOfRangeWarningText = "您输入的值:%s超过该表元设置的取数范围:%s!";
inline constexpr const char *ProtectedTaskText =
    "当前任务处于保护状态下，不能编辑！\r\n要取消保护状态，请按F5！";
inline constexpr const char *ReadonlyUserText = "只读用户，不能编辑！";
inline constexpr const char *ReadonlyDataSetText = "只读数据集，不能编辑！";
inline constexpr const char *ReadonlyStateText = "只读状态，不能编辑！";
inline constexpr const char *NoPeriodText = "请先增加报表期！";
inline constexpr const char *NoUnitText = "请先点击工具栏上的“录入”按钮增加一套报表！";
inline constexpr const char *AnalysisAreaCellText = "分析区内表元，不允许输入！";
inline constexpr const char *SummaryReportText = "汇总报表，不允许输入！";
inline constexpr const char *ListedTotalsText = "罗列下级合计行汇总表不允许修改!";
// Unit type of a summary unit's record.
inline constexpr const char *SummaryUnitType = "9";

// The task's state as the edit rules read it.
struct TSheetEditState {
  bool Protected = false;
  bool ReadonlyLogin = false;
  bool ReadonlyState = false;
  std::string DataSetName = "main";
  bool SameUnitDataSet = false;
  bool QueryInput = false;
  bool RoundingBalance = false;
  std::string CurrentBbq;
  std::string CurrentUnitId;
  std::string CurrentUnitType;
  // Enter and Tab move down the column instead of along the row.
  bool MoveDown = false;
  bool SelectiveTotalsView = false;
  // The cell-note switch of the view, and the task's note line width
  // ("NoteLinefeedNum"; 0 keeps the note's own lines).
  bool CellNotes = false;
  int NoteLinefeedNum = 0;
  // Rows of variable-length tables whose checks failed are marked.
  bool AuditMarks = true;
};

// What the rules ask of the reports' origins.
struct TReportOrigin {
  bool TemporaryIndicatorTable = false;
  bool SameUnitComparison = false;
  bool PivotReport = false;
};

// The text without the given single bytes (CR, LF, blanks: never the
// second byte of a GBK character).
std::string WithoutBytes(std::string_view text, std::string_view drop);

// A cell note as its balloon shows it: line ends (and, with dropBlanks,
// blanks) removed, then with a width cut into pieces of that many bytes,
// never splitting a character, each followed by CR LF. A width of 0 keeps
// the joined text whole.
std::string NoteBalloonText(std::string_view note, int width, bool dropBlanks);

// The tax-office sets: same-unit data sets that may be edited.
bool IsWritableSameUnitSet(const std::string &name);
bool InAnalysisArea(const taskmodel::TReport &report, int row, int col);
// On a summary unit's record, whether the cell takes input.
bool IsSummaryInputCell(taskmodel::TReport &report, taskmodel::TCell *position);
// A visible data cell whose value is not computed now.
bool CanEditCell(taskmodel::TReport &report, taskmodel::TMainCell *cell);

// The message of the first refusal that applies; empty when the sheet may
// be edited at the position (nullptr: no cell in particular).
std::string EditRefusal(const TSheetEditState &state, const TReportOrigin &origin,
                        taskmodel::TReport &report, taskmodel::TCell *position);

} // namespace sheet::model
