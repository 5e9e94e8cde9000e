// "选择汇总" through the main window on the demo task, its choice window and
// the rules behind it, and the window that names a saved result.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "tests/support/pictures.h"
#include "tests/totals/totals_command_fixture.h"
#include "totals/selective_sum_form.h"

namespace {

std::string Text(const QString &text) {
  return gbk::FromQString(text);
}

// Two periods, three reports with the totals flag; the current unit is a
// summary unit with two units chosen unless a case says otherwise.
totals::TSelectiveSumStart ChoiceStart(bool summary, int selected) {
  totals::TSelectiveSumStart start;
  start.PeriodCaptions = {"2024年1月", "2024年2月"};
  // Periods are counted from 0, so 1 is 2024年2月. The chosen-units case below expects this index in
  // both period fields, whatever was picked.
  start.CurrentPeriod = 1;
  start.ReportNames = {"A", "B", "C"};
  start.ReportLabels = {"A(甲)", "B(乙)", "C(丙)"};
  start.CurrentIsSummary = summary;
  start.SelectedCount = selected;
  // The own code and the default code differ so that a test can tell which of the two Option()
  // took: OWN for chosen units, CUR otherwise.
  start.OwnCode = "OWN";
  start.DefaultCode = "CUR";
  start.DefaultName = "分局";
  return start;
}

// The table checks how the option starts and whether it can be changed. After it one choice object
// is turned into an option twice, with OnlySelected on and then off, all other input being the
// same.
TEST(SelectiveSumChoice, TheOptionFollowsTheUnitChoice) {
  struct Case {
    const char *name;
    bool summary;
    int selected;
    bool startsOnlySelected, canChange;
  };
  // The count decides the start: two chosen units switch the option on, one leaves it off.
  // Changing it also takes a summary unit, so a base unit with two chosen starts switched on and
  // stays so.
  const Case cases[] = {
      {"a summary unit with two chosen", true, 2, true, true},
      {"a base unit with two chosen", false, 2, true, false},
      {"a summary unit with one chosen", true, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    totals::TSelectiveSumChoice choice(ChoiceStart(c.summary, c.selected));
    EXPECT_EQ(choice.OnlySelected, c.startsOnlySelected);
    EXPECT_EQ(choice.OnlySelectedEnabled(), c.canChange);
  }

  totals::TSelectiveSumChoice choice(ChoiceStart(true, 2));
  choice.Filter = "  B3>1 ";
  choice.StartPeriod = 0;
  choice.EndPeriod = 1;
  // The ticks run parallel to ReportNames, so true, false, true becomes the report list "A;C".
  choice.Checked = {true, false, true};
  choice.UnitName = " 新名 ";
  // Chosen units: the own unit in the current period, no filter.
  choice.OnlySelected = true;
  EXPECT_EQ(choice.UnitsCaption(), "汇总选择的报表户");
  totals::TSelectiveSumOption option = choice.Option();
  EXPECT_TRUE(option.OnlySelected);
  EXPECT_EQ(option.UnitCode, "OWN");
  // Periods 0 to 1 were picked, yet both ends come out as the current period 1, and the filter
  // typed above comes out empty.
  EXPECT_EQ(option.StartPeriod, 1);
  EXPECT_EQ(option.EndPeriod, 1);
  EXPECT_EQ(option.Filter, "");
  EXPECT_EQ(option.Reports, "A;C");
  EXPECT_EQ(option.UnitName, "新名");
  choice.OnlySelected = false;
  EXPECT_EQ(choice.UnitsCaption(), "选择汇总--\"分局\"以下的报表户");
  // Nothing but the flag has changed since the first option. The periods 0 to 1 and the filter,
  // now trimmed, come back, so building an option must leave the entered fields as they are.
  option = choice.Option();
  EXPECT_EQ(option.UnitCode, "CUR");
  EXPECT_EQ(option.StartPeriod, 0);
  EXPECT_EQ(option.EndPeriod, 1);
  EXPECT_EQ(option.Filter, "B3>1");
}

TEST(SelectiveSumChoice, RefusalsComeInTheirOrder) {
  struct Case {
    const char *name;
    bool onlySelected;
    int start, end;
    std::vector<bool> checked;
    std::string refusal;
  };
  // The first row breaks two rules at once, 1 > 0 and no report ticked, so its text shows which is
  // checked first. Equal periods, as in the last row, are accepted. An empty text means there is
  // no refusal.
  const Case cases[] = {
      {"periods reversed before no report",
       false,
       1,
       0,
       {false, false, false},
       "起始报表期不能大于终止报表期！"},
      {"no report", false, 0, 1, {false, false, false}, "请先选择需要汇总的报表！"},
      // The periods do not apply to chosen units.
      {"chosen units ignore the periods", true, 1, 0, {false, true, false}, ""},
      {"accepted", false, 1, 1, {true, false, false}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    totals::TSelectiveSumChoice choice(ChoiceStart(true, 2));
    choice.OnlySelected = c.onlySelected;
    choice.StartPeriod = c.start;
    choice.EndPeriod = c.end;
    choice.Checked = c.checked;
    EXPECT_EQ(choice.Refusal(), c.refusal);
  }
  // Blanks count as an empty code. With both fields empty, as in the next call, it is the code
  // that is named.
  EXPECT_EQ(totals::SaveSelectiveRefusal(" ", "x"), "用户代码必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("", ""), "用户代码必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("A1", "  "), "用户名称必须填写！");
  EXPECT_EQ(totals::SaveSelectiveRefusal("A1", "甲"), "");
}

class SelectiveSumCommandTest : public totalstest::TTotalsCommandFixture {
protected:
  // The stored text of a field of the current unit's record.
  std::string Stored(const char *report, const char *field) {
    taskmodel::TReportTable *table =
        form.Session().Calc().Tables().TableOf(*taskmodel::FileReportOf(Task(), report));
    const taskmodel::TTaskContext &c = Task().Context();
    // ASSERT_TRUE cannot be used in a function that returns a value. A record that is not found is
    // therefore reported, and the reading below still goes on.
    EXPECT_TRUE(table->LocateRecord({c.CurrentBbq, c.CurrentUnitId, c.CurrentBtype, {}, {}}));
    return rtl::Trim(table->Table().GetFieldText(field));
  }
  // Items read like "LRB(...)". Matching up to the bracket keeps a name from hitting a longer one
  // that begins with the same letters. The result is null when the report is not listed, which the
  // tests use as a check of its own.
  static QListWidgetItem *ReportItem(QListWidget &list, const std::string &name) {
    for (int i = 0; i < list.count(); ++i)
      if (Text(list.item(i)->text()).rfind(name + "(", 0) == 0)
        return list.item(i);
    return nullptr;
  }
};

TEST_F(SelectiveSumCommandTest, FilteredUnitsAreShownForTheOwnUnitAndNeverPosted) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  // Kept for the comparison after posting. It must not be empty, or that comparison could hold
  // without a stored amount.
  const std::string storedBefore = Stored("ZCFZB", "B2");
  ASSERT_FALSE(storedBefore.empty());
  testsupport::TScriptedDialogs dialogs;
  // The handler is queued before the action is triggered, because it has to run while the choice
  // window is open. The cast throws std::bad_cast if some other window comes up first.
  dialogs.Then([&](QDialog &dialog) {
    auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
    EXPECT_FALSE(choice.CheckBox1->isChecked());
    EXPECT_FALSE(choice.CheckBox1->isEnabled());
    EXPECT_EQ(Text(choice.UnitsGroup->title()),
              "选择汇总--\"" + demo.units.front().name + "\"以下的报表户");
    QListWidgetItem *lrb = ReportItem(*choice.CheckListBox1, "LRB");
    // A failed ASSERT_TRUE leaves this handler, not the whole test. It stands before the first use
    // of the lrb pointer.
    ASSERT_TRUE(lrb && ReportItem(*choice.CheckListBox1, "ZCFZB"));
    EXPECT_FALSE(ReportItem(*choice.CheckListBox1, "FMB")); // no totals flag
    lrb->setCheckState(Qt::Unchecked);
    // Employees 20 + 7 * firm + district: the tenth firm of each district.
    choice.Edit1->setText(gbk::ToQString("B6>=80"));
    EXPECT_TRUE(testsupport::SavePicture(choice, "TFmSelectiveSumOption"));
    choice.accept();
  });
  form.UpdateActionStates();
  ASSERT_TRUE(Act("aSelectiveSum").isEnabled());
  Act("aSelectiveSum").trigger();
  // One caption means that the choice window was accepted without a message box after it.
  ASSERT_EQ(dialogs.captions.size(), 1u);

  const int month = Task().BbqList.IndexOf(Task().Context().CurrentBbq);
  long long current = 0;
  // Firm 9, counted from 0, has 83, 84 and 85 employees in the three districts and firm 8 at most
  // 78, so one firm per district passes B6>=80. Their factors are 4, 7 and 3, which makes the
  // total 3 * (1400000 + 15000 * month).
  for (int district = 0; district < 3; ++district)
    current += 3 * (100000LL * ((district * 10 + 9) % 7 + 2) + 5000LL * month);
  EXPECT_EQ(Value("ZCFZB", "B2"), std::to_string(current));
  EXPECT_EQ(Value("LRB", "B2"), ""); // not chosen
  EXPECT_TRUE(Task().Context().SelectiveSumMode);
  // The sums are a view: posting keeps the unit's own record.
  Book().PostChanges(false, false);
  EXPECT_EQ(Stored("ZCFZB", "B2"), storedBefore);
}

// The first handler makes three attempts to accept, each with another fault. The message boxes
// open inside its accept() calls and are answered by the two handlers queued after it.
TEST_F(SelectiveSumCommandTest, TheChoiceStaysOpenWhileRefused) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  testsupport::TScriptedDialogs dialogs;
  // The results are joined with &&, so one wrong acceptance keeps this false to the end.
  bool stayed = true;
  dialogs.Then([&](QDialog &dialog) {
    auto &choice = dynamic_cast<totals::TFmSelectiveSumOption &>(dialog);
    choice.Edit1->setText(gbk::ToQString("B6+1")); // a number, no condition
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // The faulty filter is cleared so that the reversed periods are the fault left for the next
    // attempt.
    choice.Edit1->clear();
    choice.ComboBox1->setCurrentIndex(1);
    choice.ComboBox2->setCurrentIndex(0);
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // The periods are put in order again, since their refusal comes before the one for no ticked
    // report.
    choice.ComboBox1->setCurrentIndex(0);
    for (int i = 0; i < choice.CheckListBox1->count(); ++i)
      choice.CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
    choice.accept();
    stayed = stayed && choice.result() != QDialog::Accepted;
    // Rejecting closes the window, so the command ends without a sum: the cell value and the mode
    // flag are checked below to be untouched.
    choice.reject();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  const std::string before = Value("ZCFZB", "B2");
  Act("aSelectiveSum").trigger();
  EXPECT_TRUE(stayed);
  // Entry 0 is the choice window and the other two are message boxes. Three attempts were refused,
  // so the refused filter adds no entry here.
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(Text(dialogs.captions[1]), "提示");
  EXPECT_EQ(Text(dialogs.texts[1]), "起始报表期不能大于终止报表期！");
  EXPECT_EQ(Text(dialogs.texts[2]), "请先选择需要汇总的报表！");
  EXPECT_EQ(Value("ZCFZB", "B2"), before);
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
}

TEST_F(SelectiveSumCommandTest, AProtectedTaskIsRefusedBeforeTheChoice) {
  MarkMoneyReportsForTotals();
  Show("ZCFZB");
  Task().Options().InProtect = true;
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aSelectiveSum").trigger();
  // The single text is that of the refusal, which shows that the choice window did not open.
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_NE(Text(dialogs.texts[0]).find("保护状态"), std::string::npos);
  EXPECT_FALSE(Task().Context().SelectiveSumMode);
}

TEST_F(SelectiveSumCommandTest, ChosenUnitsSwitchOffTheFilterAndThePeriods) {
  // The window is built straight from ChoiceStart and is not run, so no units need to be chosen in
  // the main window. The task supplies just the report of the units.
  totals::TFmSelectiveSumOption choice(totals::TSelectiveSumChoice(ChoiceStart(true, 2)),
                                       taskmodel::FileReportOf(Task(), Task().UnitReportName));
  ASSERT_TRUE(choice.CheckBox1->isChecked());
  EXPECT_TRUE(choice.CheckBox1->isEnabled());
  EXPECT_EQ(Text(choice.UnitsGroup->title()), "汇总选择的报表户");
  EXPECT_FALSE(choice.Edit1->isEnabled());
  EXPECT_FALSE(choice.PeriodGroup->isEnabled());
  EXPECT_EQ(choice.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(Text(choice.Edit2->text()), "分局");
  choice.CheckBox1->setChecked(false);
  EXPECT_EQ(Text(choice.UnitsGroup->title()), "选择汇总--\"分局\"以下的报表户");
  EXPECT_TRUE(choice.Edit1->isEnabled());
  EXPECT_TRUE(choice.FilterButton->isEnabled());
  EXPECT_TRUE(choice.PeriodGroup->isEnabled());
}

TEST_F(SelectiveSumCommandTest, TheSaveWindowRefusesAnEmptyCodeOrName) {
  totals::TFmSaveSelectiveSum save("A1", " ");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  dialogs.Then([](QDialog &box) { box.accept(); });
  // accept() returns nothing, so result() tells whether the window let the input through. Each of
  // the two attempts breaks one rule: first the blank name, then the empty code.
  save.accept();
  EXPECT_NE(save.result(), QDialog::Accepted);
  save.Edit1->clear();
  save.Edit2->setText(gbk::ToQString("甲"));
  save.accept();
  EXPECT_NE(save.result(), QDialog::Accepted);
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(Text(dialogs.texts[0]), "用户名称必须填写！");
  EXPECT_EQ(Text(dialogs.texts[1]), "用户代码必须填写！");
  save.Edit1->setText(gbk::ToQString("A1"));
  EXPECT_TRUE(testsupport::SavePicture(save, "TFmSaveSelectiveSum"));
  save.accept();
  EXPECT_EQ(save.result(), QDialog::Accepted);
}

} // namespace
