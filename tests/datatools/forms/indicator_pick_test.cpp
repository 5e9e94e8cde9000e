// Indicator picking: rows as callers pass them, the tool bar's row work,
// cells picked on the sheets, the checks before the rows go back, and the
// duplicate-code search's indicators kept in the task.
#include "datatools/indicators/indicator_pick.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTimer>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "datatools/forms/indicators/pick_up_cells_form.h"
#include "datatools/forms/indicators/recode_indicators_command.h"
#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/session/ostrel_session.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/support/pictures.h"

namespace {

// A string rather than a char, since "B2" + a char would be pointer arithmetic and not
// concatenation.
const std::string kSep(1, datatools::PickFieldSeparator);

class IndicatorPickTest : public datatoolstest::DataSetFixture {
protected:
  // The lookup's result is dereferenced unchecked, so the name must be a report of the demo task.
  taskmodel::TReport &Report(const char *name) { return *taskmodel::FileReportOf(Task(), name); }
  datatools::TIndicatorPick Pick(const char *report, bool withMethod) {
    return datatools::TIndicatorPick(form.Session().Calc(), Report(report), "CDILN", withMethod);
  }
};

TEST_F(IndicatorPickTest, LinesBecomeRowsAndOneBlankRowAlwaysFollows) {
  datatools::TIndicatorPick pick = Pick("ZCFZB", true);
  // A line is split into indicator, title and method. The percent signs around a title are
  // stripped, but "%%" has nothing between them and stays as it is.
  pick.Load({"B2" + kSep + "%收入%" + kSep + "求和", "B3", "B4" + kSep + "%%" + kSep});
  const auto &rows = pick.Rows();
  // Three lines still give ten rows, the least the grid holds; the rest are blank.
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0].Title, "收入");
  EXPECT_EQ(rows[0].Method, "求和");
  EXPECT_EQ(rows[1].Title, "B3") << "a missing title is the indicator";
  EXPECT_EQ(rows[1].Method, "");
  EXPECT_EQ(rows[2].Title, "%%");

  // Ten lines fill the minimum exactly, so an eleventh row has to be added to leave a blank one at
  // the end.
  std::vector<std::string> ten(10, "B2");
  pick.Load(ten);
  ASSERT_EQ(pick.Rows().size(), 11u);
  EXPECT_TRUE(pick.Rows()[10].Blank());
  EXPECT_FALSE(pick.Selectable(10, datatools::PickMethodCol + 1));

  // Inserting pushes the old row 1 down to row 2, and deleting the blank row brings it back up.
  pick.InsertRow(1);
  EXPECT_TRUE(pick.Rows()[1].Blank());
  EXPECT_EQ(pick.Rows()[2].Indicator, "B2");
  pick.DeleteRow(1);
  EXPECT_EQ(pick.Rows()[1].Indicator, "B2");
  pick.Clear();
  // Clearing also shrinks the grid from eleven rows to the minimum of ten.
  EXPECT_EQ(pick.Rows().size(), 10u);
  EXPECT_EQ(pick.FirstBlankRow(), 0);
}

TEST_F(IndicatorPickTest, DecimalsAreDroppedFromNumericIndicatorsOnly) {
  datatools::TIndicatorPick pick = Pick("ZCFZB", true);
  pick.Load({"B2", "B3" + kSep + kSep + datatools::PercentMethod, "FMB->B2", "B2+B3"});
  // The call is repeated to show that it wraps again each time: B2 becomes asint(B2), then
  // asint(asint(B2)). Rows that are exempt stay untouched both times.
  pick.DropDecimals();
  pick.DropDecimals();
  EXPECT_EQ(pick.Rows()[0].Indicator, "asint(asint(B2))");
  EXPECT_EQ(pick.Rows()[1].Indicator, "B3") << "a percentage keeps its decimals";
  EXPECT_EQ(pick.Rows()[2].Indicator, "FMB->B2") << "a text";
  EXPECT_EQ(pick.Rows()[3].Indicator, "asint(asint(B2+B3))");
}

TEST_F(IndicatorPickTest, PickedCellsFillIndicatorAndTitleAndRefusalsNameTheRule) {
  datatools::TIndicatorPick pick = Pick("ZCFZB", false);
  // The tail shared by refusals about the kind of cell. A name that finds no cell, or a cell of
  // another variable-length table, gets a different ending.
  const std::string rule = "。表元必须为数据表页的：逻辑型、整型、浮点型、字符型、日期型、表元,"
                           "且不能为二维表非合计行表元!";
  struct Case {
    const char *name, *refusal;
  } cases[] = {{"B2", ""},
               {"LRB->B3", ""},
               {"ZZ99", "非法指标:ZZ99。"},
               {"A2", ""},
               {"CPMX->B3", "非法指标:CPMX->B3。不能选择其他变长表指标!"}};
  for (const Case &c : cases) {
    // The text for A2 is joined at run time and cannot stand in the table of char pointers, where
    // its entry is left empty. Wrapping the name in a string makes == compare characters and not
    // addresses.
    const std::string expected =
        std::string(c.name) == "A2" ? std::string("非法指标:A2") + rule : std::string(c.refusal);
    EXPECT_EQ(pick.CellRefusal(c.name), expected) << c.name;
  }

  // A data cell goes to the indicator and its detail name to the title,
  // the cursor to the next row; a label picked for a title is its text.
  taskmodel::TReport &income = Report("LRB");
  // The first two numbers are the column and row counted from 0, so {1, 2} is B3 and {0, 2} is A3.
  // The indicator gets the prefix "LRB->" because the pick was opened for ZCFZB.
  EXPECT_EQ(pick.Pick(income, {1, 2, 1, 1}), "");
  EXPECT_EQ(pick.Rows()[0].Indicator, "LRB->B3");
  EXPECT_EQ(pick.Rows()[0].Title, income.DataCellByRef("B3")->DetailName);
  EXPECT_EQ(pick.CurrentRow, 1);
  EXPECT_EQ(pick.CurrentCol, datatools::PickIndicatorCol);
  // A refused pick returns the reason and leaves the row blank.
  EXPECT_EQ(pick.Pick(income, {0, 2, 1, 1}), std::string("非法指标:LRB->A3") + rule)
      << "a label is no indicator";
  EXPECT_TRUE(pick.Rows()[1].Blank());
  // The cursor goes back to the row already filled, this time in the title column, where the label
  // A4 is accepted although a label was refused as an indicator.
  pick.CurrentRow = 0;
  pick.CurrentCol = datatools::PickTitleCol;
  EXPECT_EQ(pick.Pick(income, {0, 3, 1, 1}), "");
  EXPECT_EQ(pick.Rows()[0].Title, "税金及附加");
  EXPECT_EQ(pick.CurrentRow, 1);
  EXPECT_TRUE(pick.Rows()[1].Blank());
}

TEST_F(IndicatorPickTest, ConfirmingChecksEveryIndicatorAndJoinsTheFields) {
  datatools::TIndicatorPick pick = Pick("ZCFZB", true);
  // The earlier content shows whether Confirm replaced the caller's list or left it alone.
  std::vector<std::string> lines = {"kept"};
  EXPECT_EQ(pick.Confirm(lines), "");
  EXPECT_TRUE(lines.empty()) << "an empty grid gives an empty list";

  pick.Load({" B2 " + kSep + " 流动 " + kSep + "求和", "B3+" + kSep + "坏"});
  lines = {"kept"};
  // A refusal leaves the caller's lines as they were; they are replaced once every row passes.
  EXPECT_TRUE(pick.Confirm(lines).starts_with("非法指标:B3+。"));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  pick.SetCell(1, datatools::PickIndicatorCol, "B3+B4");
  EXPECT_EQ(pick.Confirm(lines), "");
  // Blanks around the fields are trimmed, and each row is written with both separators even when
  // the method is empty, so the second line gains one it did not have when loaded.
  EXPECT_EQ(lines, (std::vector<std::string>{"B2" + kSep + "流动" + kSep + "求和",
                                             "B3+B4" + kSep + "坏" + kSep}));

  // The query-list wizard's form: with the statistic methods.
  datatools::TPickUpCellsForm window(form.Session().Calc(), Report("ZCFZB"), "CDILNPZ", true,
                                     nullptr);
  window.Model().Load(lines);
  // The lines were loaded into the model directly, so the grid is filled again from it before the
  // window is shown.
  window.Refill();
  window.show();
  EXPECT_EQ(window.Grid()->columnCount(), 5);
  EXPECT_TRUE(testsupport::SavePicture(window, "TPickUpCellsForm-methods"));
}

TEST_F(IndicatorPickTest, TheCommandKeepsTheDuplicateSearchIndicatorsInTheTask) {
  // The pick below is made on the current sheet, which is why the indicator comes out as FMB->B3.
  Show("FMB");
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  bool seen = false;
  // The timer must be set before the command is triggered: it fires in the event loop that runs
  // while the picker is open, and the test body waits in trigger() until then.
  QTimer::singleShot(0, [&] {
    datatools::TPickUpCellsForm *picker = nullptr;
    // The command does not hand out its window, so the picker is looked up among the visible
    // top-level windows.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *p = qobject_cast<datatools::TPickUpCellsForm *>(w); p && p->isVisible())
        picker = p;
    ASSERT_NE(picker, nullptr);
    seen = true;
    EXPECT_EQ(picker->Grid()->columnCount(), 4) << "no statistic method";
    // The pick is announced through the messenger, as the picker learns of cells chosen on a sheet
    // in the main window.
    hub.NotifyCellsPicked(sheet::model::HubSheet(Book().CurrentSheet()), {1, 2, 1, 1});
    EXPECT_EQ(gbk::FromQString(picker->Grid()->item(0, datatools::PickIndicatorCol)->text()),
              "FMB->B3");
    EXPECT_TRUE(testsupport::SavePicture(*picker, "TPickUpCellsForm"));
    // Closing the picker lets the waiting trigger() return.
    picker->accept();
  });
  Act("aDefineRecodeZb").trigger();
  // A failed ASSERT in the timer's lambda leaves the lambda alone, so this flag tells the test
  // whether the picker was found.
  ASSERT_TRUE(seen);
  // The saved line ends with a separator because the method field is empty.
  EXPECT_EQ(datatools::ReadRecodeIndicators(Task()),
            std::vector<std::string>{"FMB->B3" + kSep +
                                     Report("FMB").DataCellByRef("B3")->DetailName + kSep});
  EXPECT_TRUE(fs::FileExists(Task().Paths().ResourcePath() + "\\aDefineRecodeZb.txt"));

  // A read-only login changes nothing.
  Task().SetRegUser("clerk");
  Task().SetPasswordNeeded(true);
  Task().LoginUser.UserRole = 2;
  // The write throws, and the one line saved earlier is still there afterwards.
  EXPECT_THROW(datatools::WriteRecodeIndicators(Task(), {}), rtl::Exception);
  EXPECT_EQ(datatools::ReadRecodeIndicators(Task()).size(), 1u);
}

} // namespace

namespace {

class ListWizardPickTest : public datatoolstest::DataSetFixture {
protected:
  // This static method hides the base's one of the same name, so the base's has to be called by
  // hand, and before the analysis commands are installed.
  static void SetUpTestSuite() {
    datatoolstest::DataSetFixture::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void SetUp() override {
    datatoolstest::DataSetFixture::SetUp();
    // Cleared after the base's SetUp, so that the hook is empty when the test body starts.
    Book().RunUnderWait = nullptr;
  }
};

TEST_F(ListWizardPickTest, TheQueryListWizardPicksItsColumnsWithTheStatisticMethods) {
  // The current cell B2 becomes the first row of the picker, LRB->B2.
  Show("LRB", "B2");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &wizard = dynamic_cast<analysis::forms::TQueryListWizardForm &>(dialog);
    bool seen = false;
    // The dialogs nest: the script answers the wizard, whose button opens the picker, and this
    // timer answers the picker. It is set before the click, which does not return until the picker
    // closes.
    QTimer::singleShot(0, [&] {
      datatools::TPickUpCellsForm *picker = nullptr;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<datatools::TPickUpCellsForm *>(w); p && p->isVisible())
          picker = p;
      ASSERT_NE(picker, nullptr);
      seen = true;
      EXPECT_EQ(picker->Grid()->columnCount(), 5) << "with the statistic method";
      EXPECT_EQ(gbk::FromQString(picker->Grid()->item(0, datatools::PickIndicatorCol)->text()),
                "LRB->B2");
      // The cursor is set to row 1 so that the pick does not overwrite the indicator already in
      // row 0.
      picker->Model().CurrentRow = 1;
      picker->Model().CurrentCol = datatools::PickIndicatorCol;
      taskmodel::Messenger().NotifyCellsPicked(sheet::model::HubSheet(Book().CurrentSheet()),
                                               {1, 2, 1, 1});
      // The method is chosen by its text, 最大值, but the finished list keeps its index: the linked
      // object has Method 3.
      picker->Model().SetCell(1, datatools::PickMethodCol, datatools::StatisticMethods[3]);
      picker->accept();
    });
    wizard.SpAddCel->click();
    ASSERT_TRUE(seen);
    ASSERT_EQ(wizard.Grid->rowCount(), 2);
    EXPECT_EQ(gbk::FromQString(wizard.Grid->item(1, 1)->text()), "LRB->B3");
    EXPECT_EQ(gbk::FromQString(wizard.Grid->item(1, 3)->text()), "最大值");
    wizard.OkButton->click();
  });
  Act("aNewQueryList").trigger();
  taskmodel::TReport *list = Book().CurrentReport();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Kind, taskmodel::rkList);
  // This cell belongs to the second picked column. The cast gives null if the linked object is of
  // another type, which the next check catches.
  auto *zb = dynamic_cast<taskmodel::TZb *>(
      list->CellAt(1, 1)->MainCell()->DataCell()->LinkedObject.get());
  ASSERT_NE(zb, nullptr);
  EXPECT_EQ(zb->Name, "LRB->B3");
  EXPECT_EQ(zb->Method, 3);
}

} // namespace
