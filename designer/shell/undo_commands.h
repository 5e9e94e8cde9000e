// The frame's "撤销" and "重做": one step of the undo factory each, after
// which the task window shows the current sheet again (its tree too when
// the step changed a sheet's structure) with no object selected.
#pragma once

namespace designer::shell {

class TMainForm;
class TTaskCommands;

// Undoes (redoes) that many steps and shows the task window again.
void RunUndoSteps(TTaskCommands &tasks, int count, bool redo);

// Gives the frame's "undo" and "Redo" commands their work.
void InstallUndoCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
