/*
 * Refills the run-time sub-menus from the state of the open task. Each fill starts afresh and then
 * sets the menu's enabled state from what was put in, so the functions can be called before every
 * opening. Relation menus take their entries from the installed fill function when there is one.
 */
#include "runtime/commands/report_menus.h"

#include <QAction>
#include <QMenu>

#include "platform/gbk/qstring_codec.h"
#include "runtime/commands/command_registry.h"
#include "runtime/session/missing_parts.h"
#include "runtime/session/ostrel_session.h"
#include "runtime/unitpanel/unit_panel_menus.h"
#include "taskmodel/task/task.h"

namespace runtime {

namespace {

// Holds the one fill function for the whole program. It is empty until SetRelationMenuFill is
// called, and FillTaskRelationMenu tests for that before calling it.
TRelationMenuFill &RelationMenuFill() {
  static TRelationMenuFill fill;
  return fill;
}

void FillTaskRelationMenu(ICommandHost &form, QMenu &menu, bool sendTo) {
  const char *feature = sendTo ? SendDataToFeature : CopyFromTasksFeature;
  menu.clear();
  if (form.IsTaskOpen() && RelationMenuFill()) {
    RelationMenuFill()(form, menu, sendTo);
  } else if (form.IsTaskOpen()) {
    QAction *entry = menu.addAction(gbk::ToQString(TaskRelationsEntryText));
    QObject::connect(entry, &QAction::triggered, form.Owner(),
                     [feature] { ShowOstrelMessage(MissingPartText(feature, TaskRelationsPart)); });
  }
  // With no task open neither branch adds an entry, so the menu ends up empty and disabled.
  menu.menuAction()->setEnabled(!menu.actions().isEmpty());
}

} // namespace

void SetRelationMenuFill(TRelationMenuFill fill) {
  RelationMenuFill() = std::move(fill);
}

void FillReportMenus(ICommandHost &form) {
  if (QMenu *input = form.RunTimeMenu("mInputData")) {
    FillAddLowerUnitMenu(form, *input);
    // Stays false without a task, which also keeps Session() from being asked for one.
    bool enabled = false;
    if (form.IsTaskOpen()) {
      const taskmodel::TTask &task = form.Session().Task();
      enabled = task.Options().AllowInputSubNodeData && task.Context().CurrentBtype == "9";
    }
    input->menuAction()->setEnabled(enabled);
    input->menuAction()->setVisible(enabled && !input->actions().isEmpty());
  }
  if (QMenu *send = form.RunTimeMenu("mSendDatato"))
    FillTaskRelationMenu(form, *send, true);
}

void FillToolMenus(ICommandHost &form) {
  if (QMenu *copy = form.RunTimeMenu("mCopyDataFromTasks"))
    FillTaskRelationMenu(form, *copy, false);
}

} // namespace runtime
