// The main window on the demo task with the totals commands installed,
// taking keys and clicks.
#pragma once

#include "calc/task/task_calc.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "totals/forms/totals_commands.h"

namespace totalstest {

class TTotalsCommandFixture : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    totals::InstallTotalsCommands();
  }
  // The money reports take part in totals, as their designer would mark them.
  void MarkMoneyReportsForTotals() {
    for (const char *name : {"ZCFZB", "LRB", "NSB"}) {
      taskmodel::TReport *report = taskmodel::FileReportOf(Task(), name);
      report->IsAutoSum = true;
      for (taskmodel::TDataCell *cell : report->DataCells)
        cell->AutoSum = cell->IsNumeric();
    }
  }
  // Stores a value straight into the current unit's record of a report.
  void StoreCurrent(const char *report, const char *field, const char *value) {
    taskmodel::TReportTable *table =
        form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), report));
    const taskmodel::TTaskContext &c = Task().Context();
    ASSERT_TRUE(table->LocateRecord({c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, {}, {}}));
    taskmodel::RewriteCurrentRecord(table->Table(),
                                    [&] { table->Table().SetFieldText(field, value); });
  }
};

} // namespace totalstest
