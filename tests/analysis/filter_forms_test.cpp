// The filter manager reached through the main window's command on the demo
// task: a filter added through the condition editor (refused once), the
// library written when confirmed; and the pick mode's join box. Pictures of
// both windows.
#include "analysis/forms/filter_forms.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "analysis/analysis_install.h"
#include "common/files/file_texts.h"
#include "taskmodel/task/task_paths.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace {

class FilterFormsTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    // This function hides the base fixture's one of the same name, and GoogleTest calls only the
    // one found here, so the base setup has to be called by hand.
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
};

// The three steps nest rather than follow one another: the click on AddButton opens the editor,
// whose accept() opens the refusal box. Each call returns once the inner dialog has closed, so the
// tree can be checked right after the click.
TEST_F(FilterFormsTest, TheCommandAddsAFilterAndWritesTheLibrary) {
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([](QDialog &dialog) {
        auto &manager = dynamic_cast<analysis::forms::TfrmManageFilter2 &>(dialog);
        EXPECT_EQ(gbk::FromQString(manager.windowTitle()), analysis::FilterManagerCaption);
        EXPECT_FALSE(manager.JoinBox->isVisibleTo(&manager));
        manager.AddButton->click();
        ASSERT_EQ(manager.Tree->topLevelItemCount(), 1);
        QTreeWidgetItem *group = manager.Tree->topLevelItem(0);
        EXPECT_EQ(gbk::FromQString(group->text(0)), analysis::DefaultFilterGroup);
        ASSERT_EQ(group->childCount(), 1);
        EXPECT_EQ(gbk::FromQString(group->child(0)->text(0)), "大户(所属报表:任务基本表):1=1");
        EXPECT_TRUE(testsupport::SavePicture(manager, "TfrmManageFilter2"));
        manager.OkButton->click();
      })
      .Then([](QDialog &dialog) {
        auto &editor = dynamic_cast<analysis::forms::Tfrmfiltercondition &>(dialog);
        editor.NameEdit->setText(gbk::ToQString("大户"));
        // The editor must stay open after the refusal, since the same step then fills in the
        // condition and confirms.
        editor.accept(); // no condition yet: refused with a box
        EXPECT_NE(editor.result(), QDialog::Accepted);
        editor.ConditionEdit->setText(QStringLiteral("1=1"));
        EXPECT_TRUE(testsupport::SavePicture(editor, "Tfrmfiltercondition"));
        editor.OkButton->click();
      })
      .Then([](QDialog &box) { box.accept(); });
  // Triggering a disabled QAction does nothing, so the states are brought up to date first.
  form.UpdateActionStates();
  Act("afiltermanage").trigger();
  // Texts are kept in the order the dialogs opened: manager, editor, box. The count is asserted
  // because index 2 is read next.
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), analysis::FilterConditionEmptyText);

  // A separate library is read from the file, so the checks show what was written and not what the
  // task holds in memory.
  analysis::TFilters2 saved;
  saved.LoadFromFile(Task().Paths().Filter2Path());
  ASSERT_EQ(saved.Count(), 1);
  EXPECT_EQ(saved.Items(0).name, "大户");
  EXPECT_EQ(saved.Items(0).group, analysis::DefaultFilterGroup);
  EXPECT_EQ(saved.Items(0).hzexp.substr(0, 1), "L");
}

TEST_F(FilterFormsTest, PickModeJoinsTheCheckedConditions) {
  analysis::TFilters2 &library = analysis::TaskFilters(Task());
  // AddNew takes only the name and the condition; hzexp is filled in by hand because no editor
  // runs here.
  library.AddNew("甲", "1=1").hzexp = "L";
  library.AddNew("乙", "2>1").hzexp = "L";
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &manager = dynamic_cast<analysis::forms::TfrmManageFilter2 &>(dialog);
    EXPECT_TRUE(manager.JoinBox->isVisibleTo(&manager));
    // Everything in the library gets checked, so the exact result below also shows that it holds
    // just these two filters.
    manager.CheckAllButton->click();
    manager.OrButton->setChecked(true);
    EXPECT_TRUE(testsupport::SavePicture(manager, "TfrmManageFilter2_pick"));
    manager.OkButton->click();
  });
  std::string condition;
  // The call blocks in the manager until the scripted step clicks OK, so the step must be
  // registered beforehand. Each condition is bracketed before joining, which keeps it whole beside
  // the "|".
  ASSERT_TRUE(analysis::forms::PickFilterConditions(Task(), form.Session().Calc(), condition));
  EXPECT_EQ(condition, "(1=1)|(2>1)");
}

} // namespace
