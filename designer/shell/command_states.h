// Which command groups of the frame are enabled, decided from the open
// task and its current sheet without a window, so the rule is tested and
// measured headless; TMainForm applies the decision to its actions,
// buttons and combo boxes.
//
// Groups: 0 always on; 1 to 8 and 11 to 16 the sheet groups (sheet-level
// commands, copy, header and footer insertion, merge, rows and columns,
// font, alignment, text direction, analysis items, diagonal, object
// properties, clear and fixed cells, formulas, paste); 17 while a task is
// open; 18 while a task is open on a sheet of kind 2 or 7. Groups 9 and 10
// hold no command. Marks 49 (task files) and 50 (table structure) are
// applied after the groups by the idle update.
#pragma once

#include <array>
#include <optional>

#include "designer/shell/task_seam.h"

namespace designer::shell {

inline constexpr int GroupCount = 19;
inline constexpr int MarkTaskFiles = 49;
inline constexpr int MarkTableStructure = 50;
inline constexpr std::array<int, 14> SheetGroups = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16};

// Commands of group 0 that work on the task window's current sheet: off
// while the single-sheet workspace is the window the clerk works in.
inline constexpr std::array<const char *, 7> TaskSheetCommands = {
    "FillCell",   "PastText",    "DefDefaultValue", "DefCaclcondition",
    "restoreRpf", "aImportNote", "CopyAsNewRpf"};

struct TActionRow;

// While the single-sheet workspace is the window worked in, a command of a
// sheet group that edits or defines a sheet follows its group there as on
// a task sheet: it runs when the workspace does its work, else it says why
// it needs a task. The task's own commands of those groups are off.
bool IsWorkspaceSheetCommand(const TActionRow &row);

struct TFrameState {
  bool TaskOpen = false;
  // A task window exists and is the active child.
  bool HasTaskWindow = false;
  // The task window's current sheet, nullptr when none.
  const TSheetState *Sheet = nullptr;
};

struct TCommandDecision {
  // Per group: on, off, or left as it is (nullopt).
  std::array<std::optional<bool>, GroupCount> Groups{};
  // SumRow after its group: only on a variable-length sheet.
  std::optional<bool> SumRow;
  // The three horizontal-alignment buttons, after their group.
  bool EnableHorizontalButtons = false;
  // The layout to show on the formatting tool bar, when one is to be shown.
  std::optional<TToolbarLayout> Layout;
};

TCommandDecision DecideCommandGroups(const TFrameState &state);

} // namespace designer::shell
