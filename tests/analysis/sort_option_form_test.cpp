// The sort-key dialog and the sort commands reached from the main window on
// an analysis table of the demo task: defining keys with a refused pair
// first, sorting, and deleting the area after the question.
#include "analysis/forms/sort_option_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "platform/gbk/qstring_codec.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"

namespace {

class SortCommandTest : public runtime::testing::TCommandFixture {
protected:
  // The base suite is set up first, then the analysis part and its commands, once for the whole
  // suite.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  // A constructor runs before SetUp, so the analysis table is already in the demo task's
  // description by then.
  SortCommandTest() {
    demo.reports.push_back({"FXS",
                            "分析排序",
                            taskmodel::rkFormatCalc,
                            {{"甲"}, {"乙"}, {"丙"}},
                            {},
                            "",
                            0,
                            "",
                            false,
                            2});
  }
  taskmodel::TReport &Report() { return *taskmodel::FileReportOf(Task(), "FXS"); }
  std::vector<taskmodel::TSortinforItem> &Areas() {
    return dynamic_cast<taskmodel::TFormatCal &>(*Report().AnalyseObj).SortItems;
  }
};

TEST_F(SortCommandTest, TheKeyDialogEditsTheAreaUnderTheCurrentCellAndTheAreaIsDeleted) {
  // The area is A2:C4 keyed on column B; the current cell A2 lies inside it, which turns both
  // commands on.
  Areas() = {{{0, 1, 2, 3}, {{1, false}}, false}};
  Show("FXS", "A2");
  EXPECT_TRUE(Act("aeditquerylistsortzb").isEnabled());
  EXPECT_TRUE(Act("adelsorted").isEnabled());

  // Dialogs are answered in the order they open: the key dialog first, then the message box that
  // its first click brings up.
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<analysis::forms::Tfrmsortoption &>(dialog);
    EXPECT_EQ(gbk::FromQString(form.windowTitle()), analysis::SortKeyCaption);
    EXPECT_EQ(gbk::FromQString(form.Label1->text()), " 主关键字列号：");
    EXPECT_EQ(form.ComboBox1->count(), 3);
    EXPECT_EQ(gbk::FromQString(form.ComboBox1->currentText()), "B");
    // A small b is not in the list. Qt takes such a text in an editable box; in a fixed list the
    // call would change nothing.
    form.ComboBox2->setCurrentText("b");
    // The box opens and is accepted by the second answer before click returns, so the result can
    // be checked on the next line.
    form.Button1->click(); // the same column twice: refused with a box
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.ComboBox1->setCurrentText("c");
    form.CheckBox1->setChecked(true);
    // Taken before the accepted click, which closes the form.
    EXPECT_TRUE(testsupport::SavePicture(form, "Tfrmsortoption"));
    form.Button1->click();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  Act("aeditquerylistsortzb").trigger();
  // One text for the key dialog and one for the box; the second click must not add another.
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), "主、次关键字列号不能相同！");
  ASSERT_EQ(Areas().size(), 1u);
  ASSERT_EQ(Areas()[0].Keys.size(), 2u);
  EXPECT_EQ(Areas()[0].Keys[0].Col, 2);
  EXPECT_TRUE(Areas()[0].Keys[0].descending);
  // The small b from the refused attempt stayed in the second box and is stored as column 1.
  EXPECT_EQ(Areas()[0].Keys[1].Col, 1);
  EXPECT_TRUE(Report().DefinitionChanged);

  Act("aSortFormatCal").trigger();
  EXPECT_TRUE(Report().SortDisplay);

  // "否" keeps the area; "是" removes it and the commands turn off.
  testsupport::TScriptedDialogs questions;
  // One answer for each trigger below, in that order.
  questions.Then(runtime::testing::Press(QMessageBox::No));
  questions.Then(runtime::testing::Press(QMessageBox::Yes));
  Act("adelsorted").trigger();
  EXPECT_EQ(Areas().size(), 1u);
  Act("adelsorted").trigger();
  ASSERT_EQ(questions.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(questions.texts[1]), analysis::DeleteSortAreaQuestion);
  EXPECT_TRUE(Areas().empty());
  EXPECT_FALSE(Act("adelsorted").isEnabled());
  EXPECT_FALSE(Act("aeditquerylistsortzb").isEnabled());
}

} // namespace
