// The plan list of a designer sheet ("自动添加数据..."): the runtime's plan
// window over the sheet's report, its notes on plans kept unread shown
// first. The plan types' editors are the runtime's, installed at start-up.
#pragma once

class QWidget;

namespace taskmodel {
class ITaskRegistry;
}

namespace designer::model {
class TRPForm;
}

namespace designer::formula::forms {

// Only for a variable-length table that is no analysis sheet; true when the
// list was confirmed (the sheet's plans replaced, the sheet modified).
bool EditSheetInitPlans(model::TRPForm &sheet, QWidget *parent = nullptr);
// The plan types and their editors (fixed rows, code groups, another
// table), the latter two over the design program's own task; a related
// task's file is looked up in `installed` (none: its tables are not listed).
void InstallDesignerPlanEditors(const taskmodel::ITaskRegistry *installed = nullptr);

} // namespace designer::formula::forms
