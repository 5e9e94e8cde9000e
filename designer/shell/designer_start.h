// The design program's start-up, in its order: the command line first (a
// bad one shows "参数不合法!" and ends before any window), the caption, the
// cover (not in cell-pick mode), the auto-save setting and the published
// registry values, the frame, then the message loop until the frame
// closes. main() is this and the application object; tests run it
// in-process with scripted dialogs.
#pragma once

#include <string>
#include <vector>

namespace designer::shell {

// "Quillmark 设计系统", or system.cfg's MainCaption when the key is present
// (even empty).
std::string MainCaption();

// Shows the design program's message boxes (designer/common/design_boxes.h)
// as the system's boxes, owned by the frame.
void InstallDesignerBoxes();

// Runs the program on its arguments (the program's name left out) inside
// the existing application object; returns the exit code: 1 for a bad
// command line, else the message loop's.
int RunDesigner(const std::vector<std::string> &args);

} // namespace designer::shell
