// Query by example on the demo task through the main window: the settings
// window comes with query input, its condition joins the examples typed
// into the cells, the confirmation switches items off before the query
// runs, and a condition that is no logical expression stops the query.
#include "analysis/forms/qbe_forms.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/unitpanel/unit_panel.h"
#include "sheet/windows/task_book.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"

namespace {

class QueryByExampleTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void TearDown() override {
    if (analysis::forms::TfrmQBEOption *window = analysis::forms::QbeOptionForm())
      delete window;
    runtime::testing::TCommandFixture::TearDown();
  }
  analysis::forms::TfrmQBEOption &Window() {
    analysis::forms::TfrmQBEOption *window = analysis::forms::QbeOptionForm();
    EXPECT_NE(window, nullptr);
    return *window;
  }
  static std::string Cell(QTableWidget &list, int row, int col) {
    return gbk::FromQString(list.item(row, col)->text().trimmed());
  }
};

TEST_F(QueryByExampleTest, TheConditionJoinsTheExamplesAndTheConfirmationDropsItems) {
  EXPECT_TRUE(analysis::forms::ConfirmQbeQuery(Task())) << "no items: nothing to confirm";

  Act("aQuery").trigger();
  ASSERT_TRUE(Task().Context().IsQueryInputMode());
  analysis::forms::TfrmQBEOption &window = Window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(gbk::FromQString(window.windowTitle()), analysis::QbeOptionCaption);
  // An example typed into a cell, and the window's condition: more than
  // 40 employees.
  taskmodel::FileReportOf(Task(), "LRB")->DataCellByRef("B2")->SetInput(">1");
  window.ExpEdit->setText(QStringLiteral("FMB->B6>40"));
  window.AndRadioButton->setChecked(true);
  EXPECT_TRUE(testsupport::SavePicture(window, "TfrmQBEOption"));

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &confirm = dynamic_cast<analysis::forms::Tfrmconfirmquerry &>(dialog);
    EXPECT_EQ(gbk::FromQString(confirm.windowTitle()), analysis::QbeConfirmCaption);
    ASSERT_EQ(confirm.ListView1->rowCount(), 2);
    EXPECT_EQ(Cell(*confirm.ListView1, 0, 2), "LRB->B2");
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 2), "公式");
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 4), "FMB->B6>40");
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 5), "√");
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 6), "");
    // The example is switched off; the condition joined by OR and back.
    confirm.CellDoubleClicked(0, 1);
    confirm.CellDoubleClicked(1, 6);
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 6), "√");
    confirm.CellDoubleClicked(1, 5);
    EXPECT_EQ(Cell(*confirm.ListView1, 0, 1), "");
    EXPECT_EQ(Cell(*confirm.ListView1, 1, 5), "√");
    EXPECT_TRUE(testsupport::SavePicture(confirm, "Tfrmconfirmquerry"));
    confirm.Button1->click();
  });
  window.SpeedButton1->click();
  EXPECT_FALSE(Task().Context().IsQueryInputMode());
  // Seven firms of each district employ more than 40.
  EXPECT_EQ(form.FilterRecords.size(), 21u);
  ASSERT_EQ(Task().Context().QbeItems.Count(), 1) << "the switched-off example is dropped";
  EXPECT_EQ(Task().Context().QbeItems.ItemAt(0).SourceText, "FMB->B6>40");
  EXPECT_EQ(Task().Context().CheckQbe.Formula, "FMB->B6>40");
}

TEST_F(QueryByExampleTest, AConditionThatIsNoLogicalExpressionStopsTheQuery) {
  Act("aQuery").trigger();
  analysis::forms::TfrmQBEOption &window = Window();
  analysis::TQbeSettings &settings = window.Model();
  struct Case {
    const char *condition;
    bool passes;
  } cases[] = {{"", true}, {"FMB->B6>40", true}, {"FMB->B2", false}, {"FMB->B6>", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.condition);
    settings.Condition = c.condition;
    EXPECT_EQ(settings.CheckCondition().empty(), c.passes);
  }
  settings.Condition = "FMB->B2";
  EXPECT_EQ(settings.CheckCondition(), analysis::QbeConditionNotLogicalText);

  window.ExpEdit->setText(QStringLiteral("FMB->B2"));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) { box.accept(); });
  window.SpeedButton1->click();
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), analysis::QbeConditionNotLogicalText);
  EXPECT_TRUE(Task().Context().IsQueryInputMode()) << "the query did not run";
  EXPECT_EQ(Task().Context().QbeItems.Count(), 0);

  // The workbook's select-all button hides the window and brings it back.
  QToolButton *button = form.Session().Window().SelectAllButton();
  button->click();
  EXPECT_FALSE(window.isVisible());
  button->click();
  EXPECT_TRUE(window.isVisible());

  // Leaving query input clears the condition and shows every unit.
  EXPECT_TRUE(Act("aQuery").isEnabled());
  window.SpeedButton2->click();
  EXPECT_FALSE(Task().Context().IsQueryInputMode()) << Task().Context().InputMode;
  EXPECT_TRUE(window.ExpEdit->text().isEmpty());
  EXPECT_TRUE(Task().Context().CheckQbe.Formula.empty());
  EXPECT_TRUE(form.FilterRecords.empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(analysis::forms::QbeOptionForm(), nullptr) << "the window goes with query input";
}

// The clerk's way: F3 on the sheet, the condition typed into the window,
// Enter runs it; the confirmation's "开始" shows the units found, and the
// unit panel, hidden while conditions are typed, is back.
class QueryByExampleKeysTest : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TKeyboardFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void TearDown() override {
    if (analysis::forms::TfrmQBEOption *window = analysis::forms::QbeOptionForm())
      delete window;
    runtime::testing::TKeyboardFixture::TearDown();
  }
};

TEST_F(QueryByExampleKeysTest, ATypedConditionRunsAndTheUnitPanelComesBack) {
  Show("ZCFZB", "B2");
  ASSERT_TRUE(form.IsUnitPanelShown());
  QTest::keyClick(&FocusSheet(), Qt::Key_F3);
  ASSERT_TRUE(Task().Context().IsQueryInputMode());
  EXPECT_FALSE(form.IsUnitPanelShown());
  analysis::forms::TfrmQBEOption *window = analysis::forms::QbeOptionForm();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->sBtnFilter->text(), gbk::ToQString("插入过滤条件"));
  QApplication::setActiveWindow(window);
  window->ExpEdit->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("B6>40"));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    dynamic_cast<analysis::forms::Tfrmconfirmquerry &>(dialog).Button1->click();
  });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dialogs.captions.size(), 1u);
  EXPECT_FALSE(Task().Context().IsQueryInputMode());
  EXPECT_EQ(form.FilterRecords.size(), 21u);
  EXPECT_TRUE(form.IsUnitPanelShown());
  EXPECT_EQ(form.Units().Grid().model()->rowCount(), 21);
  EXPECT_TRUE(testsupport::SavePicture(form, "main_form_query_result"));
}

} // namespace
