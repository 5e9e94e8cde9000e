// Value ranges of numeric cells: listed from the reports, added with the
// refusals, written back into the cells and the range selection; and the
// window through the main window's command.
#include "totals/forms/indicators/data_range_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "calc/audits/task_audit.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "runtime/commands/unit_filters.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/forms/totals_command_fixture.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// Tests the range texts kept in numeric cells by passing them through the settings object and the
// windows, then reading back the cells and datarange.txt. The fixture builds a task with two
// reports, puts a range in one cell of each, and prepares a selection naming one of them. Settings
// are made from the task and the selection, edited as a list, and written back to both by Apply.
// The command tests start from the main window, where dialog answers must be queued before the
// command runs because the dialogs open inside it.
std::vector<std::string> RangeFileLines(const std::string &taskFolder) {
  rtl::TStringList lines;
  lines.LoadFromFile(taskFolder + "_resource\\datarange.txt");
  std::vector<std::string> out;
  for (int i = 0; i < lines.Count(); ++i)
    out.push_back(lines[i]);
  return out;
}

std::string RangeOf(taskmodel::TReport &report, const char *cell) {
  return report.DataCellByRef(cell)->Extras().dataRange;
}

class DataRangeTest : public ::testing::Test {
protected:
  void SetUp() override {
    BuiltTask task;
    task.name = "RANGES";
    BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
    units.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"人数", taskmodel::dtInteger, 6, 0}};
    BuiltReport fix{"FIX", "金额表", taskmodel::rkFixed, {}, {}};
    fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}, {"成本", taskmodel::dtNumeric, 14, 2}};
    task.reports = {units, fix};
    task.units = {{"A", "企业A", "", "0"}};
    task.periods = {"202401--"};
    // Supplies no values for any unit or period: the tests on this fixture read cell definitions
    // and not data.
    task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &,
                     const std::string &) { return std::vector<std::string>{}; };
    host = std::make_unique<testsupport::CalcTaskHost>(
        samples::builder::BuildTask(dir.path(), task), nullptr);
    folder = host->task->Paths().TaskFolder();
    // UL's size without caption, FIX's income with its row's.
    taskmodel::TDataCell *size = host->Report("UL").DataCellByRef("B3");
    size->SetExtraText(&taskmodel::TDataCellExtras::dataRange, "@>=0");
    // With no detail name the list shows the full reference instead, which is why this cell is
    // expected as UL->B3 while FIX->B2 appears as 收入.
    size->DetailName.clear();
    host->Report("FIX").DataCellByRef("B2")->SetExtraText(&taskmodel::TDataCellExtras::dataRange,
                                                          "@<100");
    // Names one of the two cells with a range, so the loaded list must show UL->B3 checked and
    // FIX->B2 unchecked. Level 2 comes back as Mode() 2.
    select.Lines = {"UL->B3"};
    select.Open = false;
    select.Level = 2;
  }

  testsupport::TempDir dir;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::string folder;
  calc::TDataRangeSelect select;
};

TEST_F(DataRangeTest, RangesAreListedAndAddedOnlyForNewNumericCells) {
  totals::TDataRangeSettings settings(*host->task, select);
  ASSERT_EQ(settings.Items.size(), 2u);
  EXPECT_EQ(settings.Items[0].Caption, "UL->B3");
  EXPECT_TRUE(settings.Items[0].Checked);
  EXPECT_EQ(settings.Items[1].Caption, "收入");
  EXPECT_EQ(settings.Items[1].Range, "@<100");
  EXPECT_FALSE(settings.Items[1].Checked);
  EXPECT_EQ(settings.Mode(), 2);

  // References without a report resolve in UL here: B2 is refused as the character cell 名称,
  // although FIX->B2 is numeric, and b3 meets the listed UL->B3 because case is ignored.
  const struct {
    const char *reference, *refusal;
  } refusals[] = {
      {"B9", "指标:B9不存在!"},
      {"B2", "指标:B2不是数值型表元!"},
      {"b3", "指标:b3已经存在!"},
      {"UL->B3", "指标:UL->B3已经存在!"},
  };
  for (const auto &c : refusals) {
    try {
      settings.Add(c.reference, "@>1");
      ADD_FAILURE() << c.reference;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.refusal);
    }
  }
  // A full reference reaches a report other than UL. The count of three then also shows that the
  // four refused calls left nothing in the list.
  settings.Add("FIX->B3", "@>1");
  ASSERT_EQ(settings.Items.size(), 3u);
  EXPECT_EQ(settings.Items[2].Caption, "成本");
  EXPECT_EQ(settings.Items[2].FullName, "FIX->B3");
}

TEST_F(DataRangeTest, ConfirmingWritesTheCellsAndTheSelection) {
  totals::TDataRangeSettings settings(*host->task, select);
  settings.Items.erase(settings.Items.begin() + 1); // FIX->B2's range goes
  settings.Add("FIX->B3", "@>1");
  settings.CheckAll(false);
  settings.TakesPart = false;
  settings.Apply(select);
  // Dropping an item from the list must empty the cell's text on Apply; otherwise the removed
  // range would stay in the definition.
  EXPECT_EQ(RangeOf(host->Report("FIX"), "B2"), "");
  EXPECT_EQ(RangeOf(host->Report("FIX"), "B3"), "@>1");
  EXPECT_EQ(RangeOf(host->Report("UL"), "B3"), "@>=0");
  EXPECT_TRUE(host->Report("FIX").DefinitionChanged);
  // UL is expected to be marked too, although its range text ends as it began.
  EXPECT_TRUE(host->Report("UL").DefinitionChanged);
  EXPECT_EQ(RangeFileLines(folder), std::vector<std::string>{"zbdatarangecheck=0"});
  EXPECT_FALSE(select.Contains("UL->B3"));

  settings.CheckAll(true);
  settings.TakesPart = true;
  settings.Logical = true;
  settings.Apply(select);
  // Logical writes 1 on the first line, followed by the checked names. The file has FIX->B3 before
  // UL->B3 although the list holds them the other way round, so its order is not that of the list.
  EXPECT_EQ(RangeFileLines(folder),
            (std::vector<std::string>{"zbdatarangecheck=1", "FIX->B3", "UL->B3"}));
  calc::TDataRangeSelect reread;
  reread.Load(folder);
  EXPECT_EQ(reread.Level, 1);
  EXPECT_TRUE(reread.Contains("fix->b3"));

  // A protected task must refuse before anything is written: the emptied list would otherwise
  // clear FIX->B3 and shorten the file from its three lines, the mode and two names.
  host->task->Options().InProtect = true;
  settings.Items.clear();
  EXPECT_THROW(settings.Apply(select), rtl::Exception);
  EXPECT_EQ(RangeOf(host->Report("FIX"), "B3"), "@>1");
  EXPECT_EQ(RangeFileLines(folder).size(), 3u);
}

using DataRangeCommandTest = totalstest::TTotalsCommandFixture;

TEST_F(DataRangeCommandTest, TheWindowAddsARangeAndChoosesHowRangesAreChecked) {
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &form = dynamic_cast<totals::TFrmZbDataRangeSet &>(dialog);
    EXPECT_FALSE(form.Logical->isEnabled());
    // The click opens the second scripted dialog and returns after it closes, so the new item is
    // already in the list on the next line.
    form.BtnAdd->click();
    ASSERT_EQ(form.List->topLevelItemCount(), 1);
    form.TakesPart->setChecked(true);
    EXPECT_TRUE(form.Reasonable->isEnabled());
    form.Reasonable->setChecked(true);
    EXPECT_TRUE(testsupport::SavePicture(form, "TFrmZbDataRangeSet"));
    form.accept();
  });
  dialogs.Then([](QDialog &dialog) {
    auto &edit = dynamic_cast<totals::TFrmEditZbDataRange &>(dialog);
    edit.accept(); // no indicator: refused, the box comes next
    EXPECT_NE(edit.result(), QDialog::Accepted);
    edit.EdtZb->setText("ZCFZB->B2");
    edit.EdtRange->setText("@>=0");
    EXPECT_TRUE(testsupport::SavePicture(edit, "TFrmEditZbDataRange"));
    edit.accept();
  });
  dialogs.Then([](QDialog &box) { box.accept(); });
  // The action is hidden in the menus; its work is installed all the same.
  const std::function<void()> *command = form.Commands().Find("AZbdataRangeSet");
  ASSERT_TRUE(command);
  (*command)();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[2]), "指标不能为空!");
  EXPECT_EQ(RangeOf(*taskmodel::FileReportOf(Task(), "ZCFZB"), "B2"), "@>=0");
  EXPECT_EQ(RangeFileLines(Task().Paths().TaskFolder()),
            (std::vector<std::string>{"zbdatarangecheck=2", "ZCFZB->B2"}));
}

TEST_F(DataRangeCommandTest, TheSearchListsTheUnitsThatBreakAChosenRange) {
  using runtime::testing::Press;
  taskmodel::TReport &balance = *taskmodel::FileReportOf(Task(), "ZCFZB");
  balance.DataCellByRef("B2")->SetExtraText(&taskmodel::TDataCellExtras::dataRange, "@<0");
  // A range that does not compile is left out of the query.
  balance.DataCellByRef("B3")->SetExtraText(&taskmodel::TDataCellExtras::dataRange, "@<<<");
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) { dialog.accept(); });
  Act("AQueryDataRange").trigger();
  const taskmodel::TTaskContext &c = Task().Context();
  // The query looks for units outside the range: @ is replaced by the reference, giving
  // ZCFZB->B2<0, and the result is negated. B3 must not appear in it.
  EXPECT_EQ(c.CheckQbe.Formula, "(!(ZCFZB->B2<0))");
  EXPECT_FALSE(form.FilterRecords.empty());
  EXPECT_EQ(form.FilterLabel, runtime::QueryResultLabel);
  EXPECT_EQ(c.InputMode, 0);

  // No unit breaks it: the filter says so and the query goes.
  balance.DataCellByRef("B2")->SetExtraText(&taskmodel::TDataCellExtras::dataRange,
                                            "@>=-999999999");
  // This bound is wide enough for the sample units, so its negation finds none. A message box
  // follows the range dialog and needs its own queued answer.
  dialogs.Then([](QDialog &dialog) { dialog.accept(); }).Then(Press(QMessageBox::Ok));
  Act("AQueryDataRange").trigger();
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), runtime::NoQueryResultText);
  EXPECT_EQ(c.QbeItems.Count(), 0);
}

} // namespace
