/*
 * Builds the text of a unit code audit failure from the task and the detail, and returns the
 * message box's answer to the caller.
 */
#include "sheet/audits/unit_code_audit.h"

#include "common/widgets/message_boxes.h"
#include "share/api/reports/report_helpers.h"

namespace sheet {

int ShowUnitCodeAuditFailure(const share::api::TTask &task, std::string_view detail,
                             unsigned buttons) {
  return common::widgets::ShowMessageBox(share::api::UnitCodeAuditFailureText(task, detail),
                                         share::api::UnitCodeAuditCaption, buttons);
}

} // namespace sheet
