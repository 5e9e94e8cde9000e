// The analysis range dialog on the demo task with two analysis tables of
// one group: its model's loading, checks, named-filter bookkeeping, "应用到"
// and plans; the window reached through the main window's command.
#include "analysis/filters/filter_range.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "analysis/analysis_install.h"
#include "analysis/filters/filter_library.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/range_forms.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace {

using analysis::TAnalyseRangeModel;

// Runs on the demo task opened in the main window, with two analysis tables, FXA and FXB, added to
// it. The tests edit FXA and use FXB to see what reaches other tables.
class FilterRangeTest : public runtime::testing::TCommandFixture {
protected:
  // This static function hides the base one and googletest calls only the derived version, so the
  // base set-up has to be called by hand, before the analysis commands are installed.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  // The constructor runs before SetUp, so both tables are already in the demo description when
  // set-up begins.
  FilterRangeTest() {
    for (const char *name : {"FXA", "FXB"})
      demo.reports.push_back({name,
                              std::string("分析") + name,
                              taskmodel::rkFormatCalc,
                              {{"合计"}},
                              {},
                              "",
                              0,
                              "",
                              false});
  }
  taskmodel::TReport &Report(const char *name) { return *taskmodel::FileReportOf(Task(), name); }
  // Returns the option the table itself owns, so writing through it changes the task. The table
  // must exist, and the cast throws if its option is of another type.
  analysis::TFilterOption &Option(const char *name) {
    return dynamic_cast<analysis::TFilterOption &>(*Report(name).AnalyseObj->FilterOption());
  }
  calc::TTaskCalc &Calc() { return form.Session().Calc(); }
};

TEST_F(FilterRangeTest, LoadingShowsTheSpansOfTheKindAndTheCurrentPeriodForAnEmptyFromTo) {
  analysis::TFilterOption &option = Option("FXA");
  option.BBQOption.SelectOption = analysis::bsNone;
  // Fixed holds one flag per period of the task, in order. 202412 is the second, hence false,
  // true.
  option.BBQOption.FixedPeriods = {"202412--"};
  option.BBQOption.SpecialOption = analysis::sbFirstHalfMonth; // not a monthly span
  option.BBQOption.FromBBQ.clear();
  option.BBQOption.ToBBQ = "202411--";
  // The model takes its values from the option when built. Later edits stay in the model until
  // WriteTo, Accept or ApplyTo passes them on.
  TAnalyseRangeModel model(Task(), Calc(), option);
  EXPECT_EQ(model.Spans(), (std::vector<std::uint8_t>{
                               analysis::sbThisYear, analysis::sbThisMonth, analysis::sbThisQuarter,
                               analysis::sbPreBbq, analysis::sbPreQuarter,
                               analysis::sbFirstHalfYear, analysis::sbLastHalfYear}));
  // The stored span is not among those offered for a monthly task, so nothing is selected. -1
  // means the same for Select, where the option held bsNone.
  EXPECT_EQ(model.Special, -1);
  EXPECT_EQ(model.Select, -1);
  EXPECT_EQ(model.Fixed, (std::vector<bool>{false, true}));
  // Only the from end was cleared, yet both ends are expected to show the current period.
  EXPECT_EQ(model.FromBase, Task().Context().CurrentBbq);
  EXPECT_EQ(model.ToBase, Task().Context().CurrentBbq);
  EXPECT_FALSE(model.ShowsPlanarPage());
  EXPECT_EQ(model.Pages().size(), 4u);

  // Nothing chosen is written as the first choice; the shifts move the
  // stored periods.
  model.FromBase = model.ToBase = "202412--";
  // A shift is counted from the base when writing: 202412 with -1 is stored as 202411, and the to
  // end, left unshifted, stays 202412.
  model.FromShift = -1;
  model.WriteTo(option);
  EXPECT_EQ(option.BBQOption.SelectOption, analysis::bsAlwaysCurrent);
  EXPECT_EQ(option.BBQOption.FromBBQ, "202411--");
  EXPECT_EQ(option.BBQOption.ToBBQ, "202412--");
  EXPECT_EQ(option.BBQOption.FixedPeriods, (std::vector<std::string>{"202412--"}));
}

TEST_F(FilterRangeTest, RefusedChecksLeaveTheOptionAndTheLibrary) {
  analysis::TFilterOption &option = Option("FXA");
  // The text form serves as a snapshot, so one comparison covers all the stored fields.
  const std::string before = option.SaveToText();
  struct Case {
    const char *what;
    int fromShift;
    const char *condition;
    std::string message;
  };
  // The first case shifts only the from end, two periods past the to end. The others leave it at
  // 0, so the period check passes and the condition is reached: "1+1" compiles to a number and
  // "1+(" does not compile, but both get the same message with the condition on its second line.
  const Case cases[] = {
      {"from two periods after to", 2, "", analysis::RangeFromAfterToText},
      {"a condition that is no logical", 0, "1+1",
       std::string(analysis::FilterInvalidText) + "\r\n1+1"},
      {"a condition that does not compile", 0, "1+(",
       std::string(analysis::FilterInvalidText) + "\r\n1+("},
  };
  for (const Case &c : cases) {
    TAnalyseRangeModel model(Task(), Calc(), option);
    model.Select = analysis::bsCustomBBQ;
    model.Custom = analysis::cbFromto;
    model.FromShift = c.fromShift;
    // An accepted new name would add a filter to the library, so the count of 0 below shows that a
    // refusal stopped before that step.
    model.FilterName = "新条件";
    model.Condition = c.condition;
    EXPECT_EQ(model.Accept(), c.message) << c.what;
    EXPECT_EQ(option.SaveToText(), before) << c.what;
    EXPECT_EQ(analysis::TaskFilters(Task()).Count(), 0) << c.what;
  }
}

TEST_F(FilterRangeTest, ConfirmingKeepsTheNamedFiltersInStep) {
  analysis::TFilters2 &library = analysis::TaskFilters(Task());
  analysis::TFilter2 &kept = library.AddNew("旧", "1=1");
  // A marker that compiling would replace with a form starting with "L". It shows whether Accept
  // compiled the condition again.
  kept.hzexp = "kept";
  kept.rpf = Task().UnitReportName;
  analysis::TFilterOption &option = Option("FXA");
  {
    TAnalyseRangeModel model(Task(), Calc(), option);
    // Choosing a filter by name copies its condition into the model.
    model.ChooseFilter("旧");
    EXPECT_EQ(model.Condition, "1=1");
    // The added spaces are trimmed before the comparison, so this counts as the same condition.
    model.Condition = " 1=1 ";
    ASSERT_EQ(model.Accept(), "");
    EXPECT_EQ(kept.hzexp, "kept"); // unchanged condition: not recompiled
    EXPECT_EQ(option.FilterName, "旧");
    EXPECT_EQ(option.FilterExp.zzexp, "1=1");
  }
  {
    // The new model picks up the name 旧 that the previous block stored in the option. A different
    // condition under a known name rewrites that filter in place and compiles it, so the marker is
    // gone.
    TAnalyseRangeModel model(Task(), Calc(), option);
    model.Condition = "2>1";
    ASSERT_EQ(model.Accept(), "");
    EXPECT_EQ(kept.zzexp, "2>1");
    EXPECT_EQ(kept.hzexp.substr(0, 1), "L");
  }
  {
    TAnalyseRangeModel model(Task(), Calc(), option);
    // A name the library does not have adds a second filter; 旧 is neither renamed nor changed. The
    // new one is assigned to the unit report and compiled at once.
    model.FilterName = "新";
    model.Condition = "3>1";
    ASSERT_EQ(model.Accept(), "");
    ASSERT_EQ(library.Count(), 2);
    EXPECT_EQ(library.Items(1).name, "新");
    EXPECT_EQ(library.Items(1).rpf, Task().UnitReportName);
    EXPECT_EQ(library.Items(1).hzexp.substr(0, 1), "L");
  }
  // Written only by the filter manager.
  analysis::TFilters2 onDisk;
  onDisk.LoadFromFile(Task().Paths().Filter2Path());
  EXPECT_EQ(onDisk.Count(), 0);
}

TEST_F(FilterRangeTest, ClickingARangeSetsTheUnitTypeOfTheFirstTwo) {
  const struct {
    std::uint8_t range;
    std::uint8_t type;
  } cases[] = {{analysis::brAllBBH, analysis::boBasicUser},
               {analysis::brDirectNodeofRoot, analysis::BoAllUser},
               {analysis::brSelected, analysis::boHzUser},
               {analysis::brSubNodesOfCurrentNode, analysis::boHzUser}};
  for (const auto &c : cases) {
    TAnalyseRangeModel model(Task(), Calc(), Option("FXA"));
    // Starts from a type that neither of the first two ranges sets. A changed value then proves
    // that the click set it, and for the last two ranges an unchanged value proves that it did
    // not.
    model.Btype = analysis::boHzUser;
    model.ClickRange(c.range);
    EXPECT_EQ(model.Range, c.range);
    // Cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(model.Btype, c.type) << int(c.range);
  }
}

TEST_F(FilterRangeTest, ApplyingReachesTheGroupOrEveryAnalysisTableAtOnce) {
  TAnalyseRangeModel model(Task(), Calc(), Option("FXA"));
  model.Range = analysis::brSelected;
  // The edited table is left out of its own group's list, whereas AllAnalysisReports includes it.
  EXPECT_EQ(model.SameGroupReports(), (std::vector<taskmodel::TReport *>{&Report("FXB")}));
  // ApplyTo writes the model's settings straight into the given tables and marks them changed,
  // without waiting for Accept. FXA still has its old range afterwards because its own edit exists
  // only in the model.
  model.ApplyTo(model.SameGroupReports());
  EXPECT_EQ(Option("FXB").BBhRange, analysis::brSelected);
  EXPECT_TRUE(Report("FXB").DefinitionChanged);
  EXPECT_EQ(Option("FXA").BBhRange, analysis::brAllBBH);
  // Every analysis table, the edited one too, before any confirmation.
  model.ApplyTo(model.AllAnalysisReports());
  EXPECT_EQ(Option("FXA").BBhRange, analysis::brSelected);
}

TEST_F(FilterRangeTest, PlansAreSavedUnderNewNamesAndTakenOver) {
  analysis::TFilterOption &option = Option("FXA");
  {
    // This model is gone before the next one is built, so the plan found later can only have come
    // from the file.
    TAnalyseRangeModel model(Task(), Calc(), option);
    model.Range = analysis::brSelected;
    model.Condition = "1=1";
    // A blank name is passed over without a message and adds no plan; the count of 1 below belongs
    // to 甲 alone.
    EXPECT_EQ(model.SaveAsPlan("  "), "");
    EXPECT_EQ(model.SaveAsPlan("甲"), "");
    EXPECT_EQ(model.SaveAsPlan("甲"), std::string("\"甲\"") + analysis::PlanNameTakenText);
    EXPECT_EQ(model.Plans().Count(), 1);
  }
  EXPECT_EQ(option.BBhRange, analysis::brAllBBH); // saving a plan confirms nothing
  TAnalyseRangeModel model(Task(), Calc(), option);
  ASSERT_EQ(model.Plans().Count(), 1); // read from the file
  // The option was never changed, so the new model started with its old range. Both values checked
  // below therefore come from the plan.
  model.TakePlan(0);
  EXPECT_EQ(model.Range, analysis::brSelected);
  EXPECT_EQ(model.Condition, "1=1");
}

TEST_F(FilterRangeTest, TheCommandEditsTheShownAnalysisTable) {
  // The command works on the table shown in the main window, so FXA has to be shown first.
  Show("FXA");
  testsupport::TScriptedDialogs dialogs;
  // Handlers are queued before the command is triggered, because trigger does not return until the
  // modal dialog closes. They run in the order in which the dialogs open: the second one answers
  // the message box that appears while this one is still inside OkButton->click().
  dialogs.Then([](QDialog &dialog) {
    auto &range = dynamic_cast<analysis::forms::TfrmEditAnalyOption &>(dialog);
    EXPECT_EQ(gbk::FromQString(range.windowTitle()), analysis::AnalysisRangeCaption);
    EXPECT_EQ(range.PageList->count(), 4);
    range.PeriodButtons[analysis::bsCustomBBQ]->setChecked(true);
    range.FromToButton->setChecked(true);
    // With the from end unshifted, -1 puts the to end one period before it.
    range.ToShiftEdit->setValue(-1);
    EXPECT_TRUE(testsupport::SavePicture(range, "TfrmEditAnalyOption"));
    range.OkButton->click(); // from after to: refused with a box
    // The refusal leaves the dialog open, so the same window can be corrected and confirmed below.
    EXPECT_NE(range.result(), QDialog::Accepted);
    range.ToShiftEdit->setValue(0);
    range.PageList->setCurrentRow(2);
    // A real click is used, since setChecked would emit no clicked signal. Choosing this range
    // also switches the unit type, as checked on the next line.
    range.RangeButtons[1]->click(); // "根节点直接下级"
    EXPECT_TRUE(range.TypeButtons[analysis::BoAllUser]->isChecked());
    range.OkButton->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  // Triggering a disabled action does nothing in Qt, so the states are brought up to date before
  // the command is called.
  form.UpdateActionStates();
  Act("aeditanysysrange").trigger();
  // Two texts, one per dialog: index 0 is the range dialog and index 1 the refusal. The second OK
  // opened no further box.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), analysis::RangeFromAfterToText);
  EXPECT_TRUE(Report("FXA").DefinitionChanged);
  EXPECT_EQ(Option("FXA").BBQOption.SelectOption, analysis::bsCustomBBQ);
  EXPECT_EQ(Option("FXA").BBhRange, analysis::brDirectNodeofRoot);
  EXPECT_EQ(Option("FXA").BtypeOption, analysis::BoAllUser);
}

TEST_F(FilterRangeTest, OtherReportsChosenTakeTheSettingsEvenWhenTheDialogIsCancelled) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &range = dynamic_cast<analysis::forms::TfrmEditAnalyOption &>(dialog);
    range.PageList->setCurrentRow(2);
    range.RangeButtons[2]->click(); // "选择的报表户"
    ASSERT_EQ(range.ApplyMenu->actions().size(), 3);
    // This opens the selection dialog and then the closing message, both handled by the next two
    // handlers before trigger returns. By then the settings are already in the chosen tables.
    range.ApplyMenu->actions()[2]->trigger(); // "其他报表"
    range.CancelButton->click();
  });
  // Accepting the list as it opens takes every analysis table, FXA itself included.
  dialogs.Then([](QDialog &select) { select.accept(); }); // every table ticked
  dialogs.Then([](QDialog &box) { box.accept(); });       // "完成"
  // False reports the cancel, but it does not undo what was applied: both tables keep the new
  // range.
  EXPECT_FALSE(analysis::forms::EditAnalyseRange(Task(), Calc(), Option("FXA")));
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "完成");
  EXPECT_EQ(Option("FXA").BBhRange, analysis::brSelected);
  EXPECT_EQ(Option("FXB").BBhRange, analysis::brSelected);
}

TEST_F(FilterRangeTest, ThePlanCommandWritesTheListWhenConfirmed) {
  {
    // The plan is written to the file and this list is then dropped, so the dialog has to read it
    // from there.
    analysis::TAnalysisPlans plans(Task());
    plans.Add().SetName("甲");
    plans.SaveToFile();
  }
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &list = dynamic_cast<analysis::forms::TfrmanalysisPlan &>(dialog);
    EXPECT_EQ(gbk::FromQString(list.windowTitle()), analysis::PlanListCaption);
    ASSERT_EQ(list.PlanList->count(), 1);
    // A row is made current first, because the delete button acts on the current plan.
    list.PlanList->setCurrentRow(0);
    EXPECT_TRUE(testsupport::SavePicture(list, "TfrmanalysisPlan"));
    // The confirmation box opens inside this click and is answered by the next handler, so the row
    // is already gone when the click returns.
    list.DeleteButton->click();
    EXPECT_EQ(list.PlanList->count(), 0);
    list.OkButton->click();
  });
  dialogs.Then(runtime::testing::Press(QMessageBox::Yes));
  form.UpdateActionStates();
  Act("aeditanalysisPlan").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "确定要删除\"甲\"吗?");
  // A fresh list is loaded, so the check looks at the file that OK wrote and not at anything the
  // dialog held in memory.
  analysis::TAnalysisPlans plans(Task());
  plans.LoadFromFile();
  EXPECT_EQ(plans.Count(), 0);
}

} // namespace
