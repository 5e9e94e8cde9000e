// TTaskPropForm ("任务属性"): what identifies the open task, and its working
// settings, changed in memory only (the task is marked changed and written
// when it is saved). The value checks are CheckTaskPropValues.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace taskmodel {
class TTask;
}

namespace runtime {

struct TTaskPropHooks {
  // Whether a close-audit condition compiles (on the report "xxb"); none:
  // every text passes.
  std::function<bool(const std::string &)> CloseAuditCompiles;
  // The formula editor on the unit-list report for "定义": true with the
  // accepted text. None: the button is hidden.
  std::function<bool(std::string &)> EditCloseAudit;
  // The program-wide flag that empty reports are printed.
  bool *PrintEmptyReports = nullptr;
};

// EditTaskProperties: true when the dialog was confirmed with "确定".
bool EditTaskProperties(taskmodel::TTask &task, const TTaskPropHooks &hooks = {},
                        QWidget *parent = nullptr);

} // namespace runtime
