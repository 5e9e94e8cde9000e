// The box that tells a failed unit-code check, for the windows that take
// unit codes (adding a unit, changing its code).
#pragma once

#include <string_view>

namespace taskmodel {
class TTask;
}

namespace sheet {

// A message box captioned "代码审核" with the failure text of the task
// (taskmodel::UnitCodeAuditFailureText) and the buttons and icon given (MB_
// flags); the focus goes back where it was. Returns the box's answer.
int ShowUnitCodeAuditFailure(const taskmodel::TTask &task, std::string_view detail,
                             unsigned buttons);

} // namespace sheet
