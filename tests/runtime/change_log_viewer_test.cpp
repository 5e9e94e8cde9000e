// The change-log viewer over the demo task's log, written through the open
// task's own log.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableWidget>

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "runtime/dialogs/change_log_viewer.h"
#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"
#include "units/logs/unit_logs.h"

namespace runtime {
namespace {

// Each test gets its own freshly built demo task, opened in a session; the tests put entries in
// that task's change log and then read the viewer's widgets. Members are destroyed in reverse
// order, so the session goes before the frame it was opened with and before the temporary folder.
class ChangeLogViewer : public ::testing::Test {
protected:
  // The frame is a widget held as a member, constructed before SetUp runs, so the application has
  // to exist for the whole suite.
  static void SetUpTestSuite() { testsupport::EnsureApplication("runtime_tests"); }
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), samples::builder::DemoTask());
    session.Open(folder.string(), &frame);
  }
  // Names A1 as the report's AdjustDatahead and writes the unit text there; the viewer's unit
  // label is expected to follow it, "单位：万元" giving "万元".
  void SetMoneyCell(const std::string &reportName, const std::string &text) {
    taskmodel::TReport &report = *taskmodel::FileReportOf(session.Task(), reportName);
    report.AdjustDatahead = "A1";
    report.CellByRef("A1")->LinkedMaincell()->Text = text;
  }
  // Appends one change of cell B2 for the current period. The parameters run old then new, but the
  // record takes the new value first.
  void Log(const std::string &unit, const std::string &report, const std::string &oldValue,
           const std::string &value) {
    taskmodel::TTask &task = session.Task();
    task.ChangeLog->Append({task.Context().CurrentBbq, unit, "0", "", "单位" + unit}, report,
                           {{report + "->B2", value, oldValue}});
  }
  // Joins a column's texts in row order, each ended by ";", so one comparison checks row count,
  // order and content. An empty grid gives "", and every row needs an item in that column.
  static std::string Column(const QTableWidget &grid, int column) {
    std::string text;
    for (int r = 0; r < grid.rowCount(); ++r)
      text += gbk::FromQString(grid.item(r, column)->text()) + ";";
    return text;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  QWidget frame;
  TOstrelSession session;
};

TEST_F(ChangeLogViewer, ATaskWithoutChangesSaysSo) {
  try {
    ShowChangeLog(session.Task(), 0);
    ADD_FAILURE() << "a viewer without a log";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, units::NoDataChangesText);
  }
}

TEST_F(ChangeLogViewer, ListsAReportsChangesAboveTheThresholdInTheWindowsUnit) {
  SetMoneyCell("ZCFZB", "单位：万元");
  SetMoneyCell("LRB", "单位：元");
  // The viewer's third column and the later search for REG1 both depend on this id.
  session.Task().RegInfo.UserId = "REG1";
  Log("U1", "ZCFZB", "0", "3");
  Log("U1", "LRB", "0", "20000");
  Log("U2", "LRB", "100", "5100");
  Log("U1", "FMB", "甲", "乙");
  Log("U3", "CPMX", "1", "2");

  TfrmDatachangelog form(session.Task(), 0);
  form.Init();
  form.show();
  form.QueryChosen();
  // The second tab, in the unit of its report; the code column is for
  // variable-length tables only.
  EXPECT_EQ(form.Tabs->count(), 5);
  EXPECT_EQ(form.Tabs->currentIndex(), 1);
  EXPECT_EQ(form.LabelUnit(), "万元");
  EXPECT_EQ(Column(*form.Grid, 0), "U1;");
  EXPECT_EQ(Column(*form.Grid, 1), "单位U1;");
  EXPECT_EQ(Column(*form.Grid, 2), "REG1;");
  EXPECT_TRUE(form.Grid->isColumnHidden(4));

  // 1 万元 over a report kept in 元.
  form.Tabs->setCurrentIndex(2);
  // U1 moved by 20000 元, which is 2 万元, and U2 by 5000 元, which is 0.5. A threshold of 1 therefore
  // leaves only U1, and 0.4 lets both through.
  form.ValueCheck->click();
  form.ValueEdit->setText("1");
  form.QueryChosen();
  EXPECT_EQ(Column(*form.Grid, 6), "20000;");
  form.ValueEdit->setText("0.4");
  form.QueryChosen();
  EXPECT_EQ(Column(*form.Grid, 6), "20000;5100;");
  testsupport::SavePicture(form, "Tfrmdatachangelog");

  // One unit's changes; by the changing own unit the type is no part of it.
  form.ValueCheck->click();
  form.CodeEdit->setText("U2");
  form.QueryChosen();
  EXPECT_EQ(Column(*form.Grid, 0), "U2;");
  // Changing the condition empties the code field, so the new code has to be typed after the
  // switch.
  form.ConditionCombo->setCurrentIndex(1);
  EXPECT_TRUE(form.CodeEdit->text().isEmpty());
  form.CodeEdit->setText("REG1");
  form.QueryChosen();
  EXPECT_EQ(Column(*form.Grid, 0), "U1;U2;");

  // The unit list takes no threshold; a variable-length table shows codes.
  form.Tabs->setCurrentIndex(0);
  EXPECT_FALSE(form.ValueCheck->isEnabled());
  // QueryChosen is not called here: switching the tab refills the grid by itself. Column 5 holds
  // the old value, column 6 the new one.
  EXPECT_EQ(Column(*form.Grid, 5), "甲;");
  form.Tabs->setCurrentIndex(4);
  EXPECT_FALSE(form.Grid->isColumnHidden(4));
  EXPECT_EQ(Column(*form.Grid, 0), "U3;");
  form.close();
  EXPECT_TRUE(form.Closed());
}

} // namespace
} // namespace runtime
