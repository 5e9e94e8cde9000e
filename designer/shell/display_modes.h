// The view commands "正常" to "分析区指标公式": the display mode of every
// sheet of the open task, which its data cells show and its in-place
// editor edits; an edit open in the old mode is stored first.
#pragma once

namespace designer::shell {

class TMainForm;

void InstallDisplayModeCommands(TMainForm &frame);

} // namespace designer::shell
