// "汇总" driven through the main window on the demo task: the district
// office the task opens at is totalled again from its enterprises.
#include "totals/forms/totals_commands.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "calc/task/task_calc.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/forms/batch_sum_form.h"
#include "totals/forms/sum_confirm_form.h"

namespace {

using SumCommandTest = totalstest::TTotalsCommandFixture;

TEST_F(SumCommandTest, SumTotalsTheDistrictOfficeAgainFromItsEnterprises) {
  ASSERT_EQ(Task().Context().CurrentBtype, "9");
  // The reports are marked before anything is totalled, because the run is expected to bring back
  // a sum in ZCFZB and the marks are what put its numeric cells into totals.
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  const std::string summed = Value("ZCFZB", "B2");
  // The stored total is replaced by 1.00, so only a real totalling can bring back the remembered
  // value. The write goes straight to the table, past the open sheet, hence the reload before the
  // cell is read.
  StoreCurrent("ZCFZB", "B2", "1.00");
  Book().ReloadSheets(true);
  ASSERT_EQ(Value("ZCFZB", "B2"), "1");

  testsupport::TScriptedDialogs dialogs;
  QString question;
  // The answer is queued before the command is triggered, since the dialog is answered while
  // trigger() runs. The reference cast throws if a dialog of another type turns up.
  dialogs.Then([&question](QDialog &dialog) {
    auto &confirm = dynamic_cast<totals::TFormHZ &>(dialog);
    question = confirm.noticestr->text();
    EXPECT_FALSE(confirm.CheckBox1->isVisibleTo(&confirm));
    EXPECT_FALSE(confirm.Label2->isEnabled());
    EXPECT_TRUE(testsupport::SavePicture(confirm, "TFormHZ"));
    confirm.accept();
  });
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aSum").isEnabled());
  Act("aSum").trigger();
  EXPECT_EQ(gbk::FromQString(question), "您需要重新汇总\"" + demo.units.front().name + "\"吗？");
  EXPECT_EQ(Value("ZCFZB", "B2"), summed);
}

TEST_F(SumCommandTest, BatchSumTotalsTheOwnUnitInTheTickedPeriodsAndComesBack) {
  // Both commands are apart from every other command (menu items that
  // show a command are no commands): caption and key their own.
  for (const char *name : {"aSum", "aBatchSum"}) {
    QAction &action = Act(name);
    ASSERT_EQ(action.objectName().toStdString(), name);
    for (QAction *other : form.findChildren<QAction *>()) {
      if (other == &action || other->objectName().isEmpty())
        continue;
      EXPECT_NE(other->text(), action.text()) << name;
      // Two actions without a key have equal, empty shortcuts, so keys are compared only when this
      // action has one.
      if (!action.shortcut().isEmpty()) {
        EXPECT_NE(other->shortcut(), action.shortcut()) << name;
      }
    }
  }
  EXPECT_EQ(gbk::FromQString(Act("aBatchSum").text()), "多期汇总");

  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  const std::string period = Task().Context().CurrentBbq;
  const std::string summed = Value("ZCFZB", "B2");
  StoreCurrent("ZCFZB", "B2", "1.00");
  Book().ReloadSheets(true);
  ASSERT_EQ(Value("ZCFZB", "B2"), "1");

  // Cancelled: nothing is totalled.
  testsupport::TScriptedDialogs cancel;
  cancel.Then([](QDialog &dialog) { dialog.reject(); });
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aBatchSum").isEnabled());
  Act("aBatchSum").trigger();
  // The cell still shows the planted 1, which the accepted run further down then has to replace.
  EXPECT_EQ(Value("ZCFZB", "B2"), "1");

  testsupport::TScriptedDialogs dialogs;
  std::vector<std::string> offered;
  dialogs.Then([&offered](QDialog &dialog) {
    auto &choice = dynamic_cast<totals::TfrmSelecthzbbq &>(dialog);
    offered = choice.List->CheckedBbqs();
    choice.accept();
  });
  Act("aBatchSum").trigger();
  // The dialog is accepted untouched, so these are the periods ticked on opening.
  EXPECT_EQ(offered, (std::vector<std::string>{"202411--", "202412--"}));
  // The run covers two periods, yet the context must end on the one it started from.
  EXPECT_EQ(Task().Context().CurrentBbq, period);
  EXPECT_EQ(Value("ZCFZB", "B2"), summed);
}

} // namespace
