// The main window's view and print commands on the workbook: rulers and
// status bar, the zoom combo, tab labels and cell direction, frozen rows
// and columns, hiding a sheet, printing, the print switches and the block
// statistic of status panel 4. Settings kept with a report or the task
// mark that definition changed, so that closing offers to save it.
#pragma once

#include <string>

class QMenu;

namespace taskmodel {
class TReport;
}

namespace runtime {

class TMainForm;

// Labels of the block-statistic modes 0 to 5 in status panel 4.
inline constexpr const char *BlockSumLabels[] = {"无",     "平均值", "最大值",
                                                 "最小值", "计数",   "合计"};

// The row and the column of the report's first cell that is not a label
// (the first in row order, the first in column order); 0 when none.
void FirstDataCellPosition(const taskmodel::TReport &report, int &row, int &col);

// Status panel 4: the mode's label, "=" and the statistic of the selected
// cells; empty when there is none.
void ShowBlockSum(TMainForm &form);

// Brings the view commands up to the current sheet: the zoom combo shows
// its report's zoom and the block statistic its selection.
void SyncViewCommands(TMainForm &form);

// The sheet's context menu as it opens: the states of the commands, the
// context commands shown only when enabled, separators tidied, the
// temporary-indicator and other-task menus filled, the audit-mark caption,
// and the analysis, indicator and other-task submenus hidden when none of
// their entries can be chosen.
void PrepareSheetMenu(TMainForm &form);
// A separator that stands first or right after another separator is
// hidden (hidden items count); the others show.
void TidyMenuSeparators(QMenu &menu);
// A submenu with entries none of which is both visible and enabled is
// hidden; one without entries stays as it is.
void HideEmptySubmenu(QMenu &submenu);

// Gives the view and print commands their work.
void WireViewCommands(TMainForm &form);

} // namespace runtime
