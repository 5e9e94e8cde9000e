// The audit side of the workbook window: the audit pane "审核" in the
// workbook's audit slot, filled by the workbook's audits and emptied when
// the unit, period or data change; the sheet of the selected check
// brought forward with its cells marked; and the boxes, the batch
// question and the progress the audits ask and tell through. The rules are
// TAuditBook's; this only shows and forwards.
#pragma once

#include <QPointer>

#include <memory>

#include "sheet/audits/check_all_pane.h"
#include "sheet/audits/audit_pane.h"

namespace controls {
class THZWaitObj;
}

namespace sheet {

namespace model {
class TAuditBook;
}
class TTaskBook;

class TAuditBookView {
public:
  // Made after both; goes before either.
  TAuditBookView(TTaskBook &window, sheet::model::TAuditBook &audits);
  ~TAuditBookView();
  TAuditBookView(const TAuditBookView &) = delete;
  TAuditBookView &operator=(const TAuditBookView &) = delete;

  TAuditPane *Pane() const { return pane_; }
  TCheckAllPane *CheckAll() const { return checkAll_; }

private:
  TTaskBook &window_;
  sheet::model::TAuditBook &audits_;
  QPointer<TAuditPane> pane_;
  QPointer<TCheckAllPane> checkAll_;
  std::unique_ptr<controls::THZWaitObj> wait_;
};

} // namespace sheet
