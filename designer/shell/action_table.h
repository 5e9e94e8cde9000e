// The frame's commands as rows: name, caption, command group, mark, keys,
// the menu that holds them and the part of the design program that does
// their work. The frame builds its actions, menus and tool bars from these
// rows and nowhere else, so a name, a group or a key is stated once.
#pragma once

#include <array>
#include <string_view>

namespace designer::shell {

// The parts whose commands are built after the frame; a command of one says
// so when used.
inline constexpr const char *TaskCommandsPart = "任务与文件命令";
inline constexpr const char *SheetCommandsPart = "报表编辑与格式命令";
inline constexpr const char *DefinitionCommandsPart = "定义、任务设置与视图命令";
inline constexpr const char *TaskWindowPart = "任务窗口";

struct TActionRow {
  const char *name;
  const char *caption; // as the menu shows it
  int group;           // -1: in no group, always enabled
  int mark;            // 0, or 49 / 50
  const char *keys;    // QKeySequence text, "" for none
  // "菜单" or "菜单/子菜单"; "" for commands only on a tool bar, a popup or
  // a key.
  const char *menu;
  // The part that does the work; nullptr for the frame's own commands.
  const char *part;
  bool checkable = false;
  bool checked = false;
};

// The top-level menus in their order.
inline constexpr std::array<const char *, 8> MainMenus = {
    "文件(&F)", "编辑(&E)", "表格(&I)", "格式(&O)", "定义(&D)", "任务(&P)", "视图(&V)", "帮助(&H)"};

// Every command of the frame, in menu order.
const TActionRow *ActionRows(std::size_t &count);
const TActionRow *FindActionRow(std::string_view name);

// The display-mode commands in mode order 1 to 14.
extern const std::array<const char *, 14> DisplayModeActions;
// Commands before which every command is switched off.
inline constexpr const char *DisableAllBefore =
    ",DefTypedExp,DefineExp,DefFtRP,DrawCellTool,SetObjPro,DefDefaultValue,DefCaclcondition,"
    "SaveAllRP,ReportCk,SetRPPro,SetStringFilter,";

// Submenus whose own item carries a mark.
struct TSubmenuMark {
  const char *menu;
  int mark;
};
inline constexpr std::array<TSubmenuMark, 2> MarkedSubmenus = {
    {{"表格(&I)/增删行列", 50}, {"表格(&I)/合并拆分", 50}}};

} // namespace designer::shell
