// The frame's header and footer insertion tools ("表头表尾-文本",
// "-横/竖线", "-图形", "-数据项", "-虚拟数据项"): switching one on puts
// the current sheet in its placing state under the undo step "增加表头:"
// and the tool's caption, with the cross cursor; the next press or band on
// the sheet places the object and switches the tool off again.
#pragma once

namespace designer::shell {

class TMainForm;
class TTaskCommands;

void InstallObjectToolCommands(TMainForm &frame, TTaskCommands &tasks);

} // namespace designer::shell
