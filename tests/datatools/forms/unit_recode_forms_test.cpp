// The code-change windows and the parent-code dialog, reached from the
// main window's commands.
#include "datatools/forms/batch/unit_recode_forms.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "datatools/data_set_copy.h"
#include "datatools/forms/batch/batch_up_id_form.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/datatools/forms/recode_fixture.h"
#include "tests/support/pictures.h"

namespace {

using runtime::testing::Press;

using UnitRecodeFormsTest = datatoolstest::RecodeFixture;

// Drives three dialogs through scripted handlers and then reads the stored records to see which
// sets and periods changed. A handler runs while its command waits, so answers to questions raised
// inside it are queued from within, just before the click that raises them. The reach differs: the
// credit code window recodes a unit in both sets and all its periods, the formula wizard in both
// sets but only the ticked period, and the parent code dialog touches only the current set and
// period.
TEST_F(UnitRecodeFormsTest, CreditCodeCommandGivesListedUnitsTheirCreditCodesInEverySet) {
  const std::string bbq = Task().Context().CurrentBbq, credit = "91330100CREDIT001";
  const std::string field =
      taskmodel::FileReportOf(Task(), "FMB")->DataCellByTitle("TYSHXYDM")->FieldName();
  // The credit code is stored in one set and one period only, yet the change is expected in all
  // periods of both sets.
  StoreIn("main", "FMB", bbq, Firm(1), field.c_str(), credit.c_str());
  // Taken before the change, because afterwards the old code has no periods left to compare with.
  const std::vector<std::string> periods = PeriodsOf("main", Firm(1));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &window = dynamic_cast<datatools::TfrmEverySetRecode &>(dialog);
    // Just one unit has a credit code, so the window lists a single row.
    ASSERT_EQ(window.Rows->topLevelItemCount(), 1);
    EXPECT_FALSE(window.ImportButton->isVisibleTo(&window));
    EXPECT_TRUE(testsupport::SavePicture(window, "TfrmEverySetRecode"));
    // The first answer confirms the change and the second closes the message that follows it.
    dialogs.Then(Press(QMessageBox::Yes)).Then(Press(QMessageBox::Ok));
    window.StartButton->click();
    EXPECT_EQ(gbk::FromQString(window.Rows->topLevelItem(0)->text(3)), "修改成功");
    EXPECT_TRUE(testsupport::SavePicture(window, "TfrmEverySetRecode-done"));
    window.accept();
  });
  // The window keeps its commands disabled ("根据表元更新报表户代码"): the
  // window's hook runs this.
  EXPECT_FALSE(Act("aUpdateBbhidTISHXYM").isEnabled());
  EXPECT_TRUE(datatools::RunEverySetRecode(form.Session().Calc(), false, &form, {}));
  for (const char *set : {"main", "old"}) {
    EXPECT_TRUE(PeriodsOf(set, Firm(1)).empty()) << set;
    // The new code must cover exactly the periods the old one had, so none is lost or added.
    EXPECT_EQ(PeriodsOf(set, credit), periods) << set;
  }
}

TEST_F(UnitRecodeFormsTest, FormulaWizardChangesTheConfirmedCandidatesOfTheChosenPeriods) {
  const std::string bbq = demo.periods[1];
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &wizard = dynamic_cast<datatools::TfrmUpdateBbhIds &>(dialog);
    wizard.NextButton->click();
    ASSERT_EQ(wizard.Pages->currentIndex(), datatools::TfrmUpdateBbhIds::Periods);
    ASSERT_EQ(wizard.PeriodList->count(), 3);
    for (int i = 0; i < 3; ++i)
      wizard.PeriodList->item(i)->setCheckState(Qt::Unchecked);
    // Next() is called directly, not through the button, so that the exception reaches this check.
    // With no period ticked the wizard must refuse to go on.
    EXPECT_THROW(wizard.Next(), rtl::Exception);
    // Latest period first.
    wizard.PeriodList->item(1)->setCheckState(Qt::Checked);
    wizard.Next();
    wizard.Condition->setText("left(id(),6)=\"330111\"");
    // The formula puts an N before the present code, so each candidate gets a new code that still
    // shows the old one.
    wizard.NewCode->setText("\"N\"^id()");
    wizard.Next();
    ASSERT_EQ(wizard.Pages->currentIndex(), datatools::TfrmUpdateBbhIds::Confirm);
    ASSERT_EQ(wizard.Candidates->rowCount(), 10);
    // Row 1 is the second firm, which must keep its code in all three periods.
    wizard.Candidates->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmUpdateBbhIds-confirm"));
    wizard.StartButton->click();
    EXPECT_EQ(wizard.Pages->currentIndex(), datatools::TfrmUpdateBbhIds::Progress);
    EXPECT_FALSE(wizard.CancelButton->isVisibleTo(&wizard));
    EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmUpdateBbhIds-progress"));
    wizard.DoneButton->click();
  });
  Act("aUpdateBbhIds").trigger();
  for (const char *set : {"main", "old"}) {
    // Equality with a single period shows that the unticked periods kept the old code.
    EXPECT_EQ(PeriodsOf(set, "N" + Firm(1)), std::vector<std::string>{bbq}) << set;
    EXPECT_TRUE(PeriodsOf(set, "N" + Firm(2)).empty()) << set << ": unticked";
    EXPECT_EQ(PeriodsOf(set, Firm(2)).size(), 3u) << set;
  }
}

TEST_F(UnitRecodeFormsTest, ParentCodeDialogRefusesOddCodesAndMovesTheFirmsOfThePeriod) {
  const std::string bbq = Task().Context().CurrentBbq, west = demo.units[11].code;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<datatools::TFormBatchSetUpIdInfo &>(dialog);
    // This local form is the dialog and hides the fixture's main window of the same name inside
    // the handler.
    EXPECT_EQ(form.UpIdBox->count(), 3);
    EXPECT_TRUE(form.SelectedUnits->isChecked());
    EXPECT_FALSE(form.FromBox->isEnabled());
    // The code itself is valid; the leading space alone makes it fail the digits check, so the
    // text is not trimmed.
    form.UpIdBox->setEditText(" " + gbk::ToQString(west));
    dialogs.Then(Press(QMessageBox::Ok));
    // A refused accept shows its message and leaves the dialog usable, so the same window is
    // corrected and accepted again below.
    form.accept();
    EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), datatools::UpIdNotDigitsText);
    // Entry 1 is the second district, the parent expected in the stored record afterwards.
    form.UpIdBox->setCurrentIndex(1);
    form.AllUnits->setChecked(true);
    EXPECT_TRUE(testsupport::SavePicture(form, "TFormBatchSetUpIdInfo"));
    form.accept();
  });
  Act("aBatchSetUpId").trigger();
  EXPECT_EQ(RecordOf("main", "FMB", bbq, Firm(1))[datatoolstest::kUpidColumn], west);
  // The other set keeps the first district as parent, even for the same period.
  EXPECT_EQ(RecordOf("old", "FMB", bbq, Firm(1))[datatoolstest::kUpidColumn], demo.units[0].code);
  // Picks a period that is certainly not the current one: the first, or the second when the first
  // is current.
  const std::string other = bbq == demo.periods[0] ? demo.periods[1] : demo.periods[0];
  EXPECT_EQ(RecordOf("main", "FMB", other, Firm(1))[datatoolstest::kUpidColumn],
            demo.units[0].code);
}

} // namespace
