#include "sheet/unit_code_audit.h"

#include "common/widgets/widget_helpers.h"
#include "share/api/reports/report_helpers.h"

namespace sheet {

int ShowUnitCodeAuditFailure(const shareapi::TTask &task, std::string_view detail,
                             unsigned buttons) {
  return ShowMessageBox(shareapi::UnitCodeAuditFailureText(task, detail),
                        shareapi::UnitCodeAuditCaption, buttons);
}

} // namespace sheet
