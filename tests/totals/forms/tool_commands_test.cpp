// The totals tools driven through the main window on the demo task:
// "选择计算", "数量级调整" and "累计计算" with their dialogs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "calc/task/task_calc.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/properties/prop_balance_dialogs.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/totals/forms/totals_command_fixture.h"
#include "totals/forms/batch_sum_form.h"
#include "totals/forms/calc_items_form.h"
#include "totals/forms/select_calc_form.h"
#include "totals/forms/totals_commands.h"
#include "totals/sums/accumulate_calc.h"
#include "totals/sums/magnitude_scale.h"

namespace {

// The tools are run through the main window's actions, with a queued step answering each dialog in
// the order it opens. Tests that need a single unit call PickFirm first and then store a known
// value in that firm's return.
class ToolCommandTest : public totalstest::TTotalsCommandFixture {
protected:
  // The user picks the first firm in the unit list.
  void PickFirm() {
    Task().RegInfo.UserId = "000000";
    const auto &rows = form.Units().Model().Rows();
    int row = 0;
    // The checked at() makes a missing firm fail with an exception instead of letting the loop run
    // past the last row.
    while (rows.at(static_cast<std::size_t>(row)).UnitId != demo.units[1].code)
      ++row;
    form.Units().Grid().selectRow(row);
    ASSERT_EQ(Task().Context().CurrentUnitId, demo.units[1].code);
    // The tools act on the selected units, so exactly one must be selected. A failed assertion
    // leaves just this helper, not the test that called it.
    ASSERT_EQ(Book().SelectedUnitRecords(false, false).size(), 1u);
  }
};

TEST_F(ToolCommandTest, SelectCalcRefusesNoReportThenCalculatesTheFirm) {
  PickFirm();
  StoreCurrent("LRB", "B7", "123.00");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &choice = dynamic_cast<totals::TfrmSelectCalc &>(dialog);
        EXPECT_EQ(gbk::FromQString(choice.windowTitle()), "选择计算");
        EXPECT_TRUE(choice.AllUnits->isChecked());
        EXPECT_TRUE(testsupport::SavePicture(choice, "TfrmSelectCalc"));
        for (int i = 0; i < choice.ReportList->count(); ++i)
          choice.ReportList->item(i)->setCheckState(Qt::Unchecked);
        // The refusal's box opens within this call and is dismissed by the second step. The dialog
        // must survive it, because the same instance is accepted below with a single report
        // ticked.
        choice.accept(); // refused: the box comes next
        EXPECT_NE(choice.result(), QDialog::Accepted);
        for (int i = 0; i < choice.ReportList->count(); ++i)
          if (choice.ReportList->item(i)->data(Qt::UserRole).toString() == "NSB")
            choice.ReportList->item(i)->setCheckState(Qt::Checked);
        choice.accept();
      })
      .Then([](QDialog &box) { box.reject(); });
  // A disabled QAction ignores trigger, so the states are refreshed after the firm is picked;
  // otherwise no dialog might open.
  form.UpdateActionStates();
  Act("aselectcalc").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), totals::SelectCalcNoReportText);
  // The 123.00 stored in LRB B7 arrives in NSB B3, although NSB was the one report ticked.
  EXPECT_EQ(Value("NSB", "B3"), "123");
}

// The scale dialog is confirmed with its preset values, which divide by 10000: 123456.78 becomes
// 12.345678 and is stored with two decimals as 12.35. The three texts are the dialog, the question
// and the closing message.
TEST_F(ToolCommandTest, MagnitudeDividesTheChosenFirmAndSaysSo) {
  PickFirm();
  StoreCurrent("LRB", "B2", "123456.78");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &scale = dynamic_cast<sheet::TScaleForm &>(dialog);
        QTest::mouseClick(scale.OkButton(), Qt::LeftButton);
      })
      .Then(runtime::testing::Press(QMessageBox::Yes))
      .Then([](QDialog &box) { box.accept(); });
  form.UpdateActionStates();
  Act("aTasksCale").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), totals::AdjustDoneText);
  EXPECT_EQ(Value("LRB", "B2"), "12.35");
}

TEST_F(ToolCommandTest, AccumulateKeepsItsDialogOpenOnIncompleteIndicatorsAndWritesNothing) {
  const std::string path = totals::AccumulateSettingsPath(Task());
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &accum = dynamic_cast<totals::TfmcalcAccum &>(dialog);
        EXPECT_EQ(accum.Pages->currentIndex(), 1);
        accum.EdtThis->setText("B2");
        // Just one of the two indicator lists is filled, so accepting is refused. The dialog
        // opened on page 1 and switches to page 0, where the entry is lacking.
        accum.accept(); // no accumulated cells: refused on the first page
        EXPECT_EQ(accum.Pages->currentIndex(), 0);
        EXPECT_TRUE(testsupport::SavePicture(accum, "TfmcalcAccum"));
        accum.reject();
      })
      .Then([](QDialog &box) { box.reject(); });
  form.UpdateActionStates();
  Act("acalcleiji").trigger();
  ASSERT_FALSE(dialogs.texts.empty());
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), totals::AccumulateIncompleteText);
  // Neither the refused accept nor the cancel may leave a settings file behind.
  EXPECT_FALSE(fs::FileExists(path));
}

} // namespace

namespace {

// "计算指标" edits the open task's indicators; a saved list marks the
// task changed and compiles on the unit report.
TEST_F(ToolCommandTest, CalcItemsImportedInTheEditorAreSavedIntoTheTask) {
  const std::string file = dir.file("items.txt");
  // Fields are separated by tabs; the first becomes the item's name and the fourth its group. Of
  // the two lines just XJ ends up in the task, MONTH does not.
  fs::ReplaceFile(file, "XJ\tB2\t1\t现金\r\nMONTH\tB2\t0\t\r\n");
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &editor = dynamic_cast<totals::TfrmCalcitems &>(dialog);
        editor.ImportFrom(file);
        // Closing by reject still saves, because the question that follows the import is answered
        // with Yes by the last step.
        editor.reject();
      })
      .Then([](QDialog &list) { list.reject(); })
      .Then(runtime::testing::Press(QMessageBox::Yes));
  form.UpdateActionStates();
  Act("aEditCaclItems").trigger();
  ASSERT_EQ(Task().CalcItems.size(), 1u);
  EXPECT_EQ(Task().CalcItems[0].Name, "XJ");
  EXPECT_EQ(Task().CalcItems[0].Group, "现金");
  EXPECT_FALSE(Task().CalcItems[0].Compiled.empty());
  EXPECT_EQ(gbk::FromQString(dialogs.captions.back()), "请确定");
}

} // namespace
