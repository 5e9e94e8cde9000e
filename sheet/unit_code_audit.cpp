/*
 * Turns a failed unit-code check of a task into a captioned message box and passes the box's
 * answer straight back to the caller.
 */
#include "sheet/audits/unit_code_audit.h"

#include "common/widgets/message_boxes.h"
#include "taskmodel/reports/report_cell_arrays.h"

namespace sheet {

int ShowUnitCodeAuditFailure(const taskmodel::TTask &task, std::string_view detail,
                             unsigned buttons) {
  return common::widgets::ShowMessageBox(taskmodel::UnitCodeAuditFailureText(task, detail),
                                         taskmodel::UnitCodeAuditCaption, buttons);
}

} // namespace sheet
