// The windows over task groups and the installed tasks: the group chooser,
// the group editor, the move dialog for the older list and the active-task
// chooser. Their rules are in task_groups.h.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace runtime {

// TfrmListTaskGroup: true on "确定" with the chosen group's name (empty for
// "(空)" or no selection).
bool ChooseTaskGroup(const std::string &prompt, std::string &name, QWidget *parent = nullptr);
// TfrmManageActiveTask ("整理任务"): edits the groups of the program's
// installed tasks and writes them back when it closes.
void ManageTaskGroups(QWidget *parent = nullptr);
// TFormMoveTask (aMoveTask with onlyIfTasks false): with onlyIfTasks an
// empty older list shows nothing.
void RunMoveTaskDialog(bool onlyIfTasks, QWidget *parent = nullptr);
// When the main window is activated: at most once per run, and only while
// system.cfg's start counter allows.
void AutoRunMoveTask(QWidget *parent = nullptr);
// TfmOpenActiveTaskDlg: the chosen task's file, empty when cancelled;
// `check` may raise to keep the dialog open.
std::string ChooseActiveTask(const std::function<void(const std::string &)> &check,
                             QWidget *parent = nullptr);

} // namespace runtime
