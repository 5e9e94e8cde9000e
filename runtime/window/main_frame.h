// The main window's rules that need no display: the frame's measures, the
// text the application shows for a failure, how the design program is
// started on a task, and the menu path of a command.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/window/menu_file.h"

namespace runtime {

inline constexpr const char *DefaultProgramCaption = "Ostrel";
inline constexpr const char *PromptCaption = "提示";
inline constexpr const char *ConfirmCaption = "确认";
inline constexpr const char *BrowseStateText = "浏览修改";
inline constexpr const char *BalanceSetStateText = "舍位平衡数据集";
inline constexpr const char *ForceCloseSuffix = " 要强行关闭吗？";
inline constexpr const char *ReadonlyCloseQuestion = "只读用户无法保存任务格式,要关闭任务吗?";
inline constexpr const char *DefinitionSaveQuestion =
    "报表任务参数（表样、系统设置、打印参数等）已经改变，要保存吗？";
inline constexpr const char *ReadonlyDesignText = "只读用户,不能编辑任务!";
inline constexpr const char *DesignerMissingText = "在你的机器上未检测到Quillmark设计系统！";
// Editing hands the task over to the design program and ends this window;
// the design program of this version is still an empty frame.
inline constexpr const char *DesignerQuestion =
    "编辑任务将保存并关闭当前任务，然后退出本程序、启动设计系统。\r\n"
    "本版本的设计系统尚未完成，只显示一个空窗口。\r\n\r\n是否继续？";
inline constexpr const char *InvalidTaskQuestion = "任务不合法，是否需要使用设计系统修改查错? ";
inline constexpr const char *InternalErrorQuestion = "\r\n\r\n程序内部出错，是否保存数据并退出？";
inline constexpr const char *ShowButtonCaptionsText = "显示按钮标题";
// Around the menu file's path when a chosen menu style has no file.
inline constexpr const char *MenuFileMissingHead = "没有找到菜单文件“";
inline constexpr const char *MenuFileMissingTail = "”，菜单保持不变。";

// Status bar: seven panels, their widths as designed.
inline constexpr std::array<int, 7> StatusPanelWidths = {110, 50, 150, 300, 80, 80, 50};
// Panel 4 takes what the others leave of the bar.
int StatusPanel4Width(int statusBarWidth);

// The unit panel comes back at the width it had, but at least 10 pixels.
int UnitPanelShowWidth(int savedWidth);

// Where a background picture of W × H is drawn to cover a box: at
// (j·W, i·H) for every i up to box height div H and j up to box width div
// W, both bounds included.
std::vector<std::pair<int, int>> BackgroundTiles(int pictureWidth, int pictureHeight, int boxWidth,
                                                 int boxHeight);

// The status bar's description of the current cell: its name (with ":"
// when it has one), then "固定表元" for a fixed cell, or the data type's
// name with "[width]" ("[width:decimals]" for the floating type), then the
// byte 2 and the formula text.
struct TCellFacts {
  std::string Name;
  bool Data = false;
  int DataType = 0;
  int Width = 0;
  int Decimals = 0;
  std::string Formula;
};
std::string CellDescription(const TCellFacts &cell);

// What the application shows for a failure's message: nothing for an empty
// one (the cancel signal); every "could not be created" (any case) becomes
// "创建不成功". Nothing else is filtered: a fault's message is shown.
std::string ApplicationErrorText(std::string_view message);

// The design program beside this one, with the task folder (trailing
// separator) and a report name as separate arguments.
struct TProgramStart {
  std::string Program;
  std::vector<std::string> Arguments;
};
TProgramStart DesignerStart(std::string_view programDir, std::string_view taskFolder,
                            std::string_view reportName);
std::string DesignerProgramName();

// The active-tasks menu: one item per installed task file, "&" + the
// running letter (A, B, …, Z, AA, …) + "、" + the caption. The tasks of the
// first entry's group come first in a sub-menu of that group; then, group
// by group in their order, the tasks of a group without a name straight in
// the menu and those of another named group in a sub-menu of its name.
struct TInstalledTask {
  std::string Caption;
  std::string File;
  std::string Group;
};
struct TActiveTaskItem {
  std::string SubMenu; // empty: straight in the menu
  std::string Caption;
  std::string File;
};
std::vector<TActiveTaskItem> ActiveTaskItems(const std::vector<TInstalledTask> &tasks);

// The path of the first item (depth first, in menu order) bound to the
// command (ignoring case): its caption and its parents' captions joined by
// the separator, each without an accelerator suffix "(&X)" at its end.
// Empty when no item is bound to it.
std::string MenuPathOfCommand(const std::vector<TMenuEntry> &menu, std::string_view command,
                              std::string_view separator);

} // namespace runtime
