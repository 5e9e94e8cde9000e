// The rounding-balance commands of the main window on the demo task: the
// settings dialog, the roots found and shown, the delayed roots of the
// selected cells.
#include "runtime/commands/balance_commands.h"

#include <QLineEdit>

#include "sheet/model/sheet/sheet_paint.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/task_options.h"
#include "tests/runtime/commands/command_fixture.h"

namespace runtime::testing {
namespace {

using BalanceCommands = TCommandFixture;

taskmodel::TMainCell &MainCellOf(taskmodel::TReport &report, const char *name) {
  return *report.CellByRef(name)->LinkedMaincell();
}

TEST_F(BalanceCommands, SettingsDialogChangesTheTaskAfterPostingTheSheet) {
  GoToFirm();
  Show("ZCFZB", "B2");
  Task().HeaderChanged = false;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto *form = dynamic_cast<sheet::TBalanceSettingsForm *>(&dialog);
    ASSERT_NE(form, nullptr);
    form->FactorEdit()->setText(QStringLiteral("10000"));
    form->accept();
  });
  Act("aAdjustopt").trigger();
  EXPECT_EQ(Task().AdjustRate, 10000);
  EXPECT_TRUE(Task().HeaderChanged);
}

TEST_F(BalanceCommands, RootsAreFoundShownAndDelayedCellByCell) {
  GoToFirm();
  sheet::model::TBookSheet &sheet = Show("ZCFZB", "B4");
  taskmodel::TReport &report = *sheet.Report;
  taskmodel::TMainCell &total = MainCellOf(report, "B4");
  const gui::TColor plain = sheet::model::CellBackColor(total);
  EXPECT_FALSE(Act("aSetAsDelayBalanceRoot").isEnabled());

  // Turning the highlight on finds the roots first: the totals that are no
  // term of another sum.
  Act("aHighLightBalanceRoots").trigger();
  EXPECT_TRUE(Act("aHighLightBalanceRoots").isChecked());
  EXPECT_TRUE(Task().Options().BalanceRootInitialized);
  EXPECT_TRUE(Task().HeaderChanged);
  EXPECT_GE(report.BalanceRoots.IndexOf(total.GetName()), 0);
  EXPECT_LT(report.BalanceRoots.IndexOf(MainCellOf(report, "B7").GetName()), 0);
  EXPECT_EQ(sheet::model::CellBackColor(total), sheet::model::BalanceRootColor);
  EXPECT_EQ(sheet::model::CellBackColor(MainCellOf(report, "B2")), plain);

  // The selected root is delayed and back.
  ASSERT_TRUE(total.Selected);
  ASSERT_TRUE(Act("aSetAsDelayBalanceRoot").isEnabled());
  Act("aSetAsDelayBalanceRoot").trigger();
  EXPECT_EQ(report.DelayBalanceRoots.IndexOf(total.GetName()), 0);
  EXPECT_TRUE(report.DefinitionChanged);
  EXPECT_EQ(sheet::model::CellBackColor(total), sheet::model::DelayedBalanceRootColor);
  EXPECT_TRUE(Act("aSetAsNoDelayBalanceRoot").isEnabled());
  Act("aSetAsNoDelayBalanceRoot").trigger();
  EXPECT_EQ(report.DelayBalanceRoots.Count(), 0);

  // Off again: the sheet shows its own colours; the roots stay.
  Act("aHighLightBalanceRoots").trigger();
  EXPECT_FALSE(Act("aHighLightBalanceRoots").isChecked());
  EXPECT_EQ(sheet::model::CellBackColor(total), plain);
  EXPECT_GE(report.BalanceRoots.IndexOf(total.GetName()), 0);
  EXPECT_FALSE(Act("aSetAsDelayBalanceRoot").isEnabled());

  // "设置舍位平衡根表元" shows them at once.
  report.BalanceRoots.Clear();
  Act("aSetBlanceRoots").trigger();
  EXPECT_TRUE(Act("aHighLightBalanceRoots").isChecked());
  EXPECT_EQ(sheet::model::CellBackColor(total), sheet::model::BalanceRootColor);
}

} // namespace
} // namespace runtime::testing
