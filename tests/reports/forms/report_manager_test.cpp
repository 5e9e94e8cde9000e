/*
 * Exercises the report manager at two levels. The plain tests build a TReportManager over a small
 * installed task and check its tree text, groups, opening history and property rows directly. The
 * fixture tests open the manager window through its menu action. That call does not come back
 * until the window closes, so the work inside the window is scripted beforehand as a dialog
 * handler. What should have reached the task, the history or the open sheet is checked after the
 * action returns.
 */
#include "reports/manager/report_manager.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/date_time.h"
#include "reports/forms/manager/manage_rpf_form.h"
#include "reports/forms/report_commands.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task_files/task_report_groups.h"
#include "tests/reports/apk_fixture.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace reports {
namespace {

// The pages of a PDF file the printer wrote.
std::size_t PdfPages(const std::filesystem::path &pdf) {
  // The line break in the search text matters: it matches a page object but not the "/Type /Pages"
  // node that holds the page tree, which would otherwise add to the count.
  const std::string bytes = testsupport::ReadFileBytes(pdf);
  std::size_t n = 0;
  for (std::size_t at = bytes.find("/Type /Page\n"); at != std::string::npos;
       at = bytes.find("/Type /Page\n", at + 1))
    ++n;
  return n;
}

// Writes one line per group, as "caption: report report". A group without reports still gives its
// caption and colon, and reports go through Caption, so the result depends on the manager's
// NamingMode as well as on its ShowHideMode.
std::string TreeText(const TReportManager &manager) {
  std::string text;
  for (const TManagerGroup &group : manager.Tree()) {
    text += group.Caption + ":";
    for (const std::string &name : group.Reports)
      text += " " + manager.Caption(name);
    text += "\n";
  }
  return text;
}

TEST(ReportManager, GroupsMoveAndDeleteAnalysisTables) {
  testsupport::TempDir dir;
  apktest::ApkInstall install(dir.path());
  taskmodel::TTask &task = install.task;
  install.Report("FX2").Alias = "第二";
  // The alias is set on the loaded report and on its index entry, so the two agree whichever one a
  // caption is taken from.
  task.Reports().ReportIndex().Find("FX2")->Alias = "第二";
  TReportManager manager(task);
  EXPECT_EQ(TreeText(manager), "基本报表: DWXX ZB MX\n分析报表: FX1 第二\n动态分析表:\n");

  // Hidden reports follow the shown ones, and only in show/hide mode; the
  // unit-list report stays shown.
  manager.ToggleShown("ZB");
  manager.ToggleShown("DWXX");
  EXPECT_EQ(TreeText(manager), "基本报表: DWXX MX\n分析报表: FX1 第二\n动态分析表:\n");
  manager.ShowHideMode = true;
  // In this mode the tree shows report names instead of aliases, so "第二" turns back into FX2 in
  // the next expected text.
  manager.NamingMode = 0;
  EXPECT_EQ(TreeText(manager), "基本报表: DWXX MX ZB\n分析报表: FX1 FX2\n动态分析表:\n");
  manager.ShowHideMode = false;

  // Chosen tables; the selected one when none is chosen.
  EXPECT_EQ(manager.ChosenNames("MX"), std::vector<std::string>{"MX"});
  // MX is a basic report and not an analysis table, so having it selected is not enough. Once FX2
  // is chosen it takes the place of the selected report, and the same call with "MX" gives true.
  EXPECT_FALSE(manager.MayDeleteOrRefresh("MX"));
  manager.SetChosen("FX2", true);
  manager.SetChosen("ZB", true); // hidden: not taken
  EXPECT_EQ(manager.ChosenNames("MX"), std::vector<std::string>{"FX2"});
  EXPECT_TRUE(manager.MayDeleteOrRefresh("MX"));

  // Groups: new, rename (a taken name refused), move, delete when empty.
  const std::string made = manager.NewGroup();
  EXPECT_EQ(made, "分析报表1");
  // RenameGroup returns an empty string on success and the message for the user on refusal. Names
  // are compared after trimming: " 分析报表 " collides with the existing group despite its blanks, and
  // " 季度 " is stored as "季度".
  EXPECT_EQ(manager.RenameGroup(made, " 分析报表 "), "改组已存在!");
  EXPECT_EQ(manager.RenameGroup(made, " 季度 "), "");
  manager.MoveTables({"FX2", "ZB"}, "季度");
  // The move is written to the report itself and marks its definition changed, besides showing up
  // in the manager's tree.
  EXPECT_EQ(install.Report("FX2").Groupname, "季度");
  EXPECT_TRUE(install.Report("FX2").DefinitionChanged);
  EXPECT_EQ(TreeText(manager), "基本报表: DWXX MX\n分析报表: FX1\n季度: FX2\n动态分析表:\n");
  EXPECT_EQ(manager.DeleteGroup("季度"), "\"季度\"内至少有一张报表,不能删除!");
  EXPECT_EQ(manager.RenameGroup("季度", "年度"), "");
  // Renaming a group also carries its members along: the index entry of FX2 follows from "季度" to
  // "年度".
  EXPECT_EQ(task.Reports().ReportIndex().Find("FX2")->Group, "年度");

  // The callback is handed the report object, so its name can still be read here; after the call
  // the index no longer knows FX2. With its last table gone, "年度" can then be deleted, which was
  // refused while it held one.
  std::vector<std::string> deleted;
  EXPECT_EQ(manager.DeleteTables(
                {"FX2", "ZB"}, [&](taskmodel::TReport &report) { deleted.push_back(report.Name); }),
            "");
  EXPECT_EQ(deleted, std::vector<std::string>{"FX2"}); // a data report is never deleted
  EXPECT_EQ(task.Reports().ReportIndex().Find("FX2"), nullptr);
  EXPECT_EQ(manager.DeleteGroup("年度"), "");
  EXPECT_EQ(TreeText(manager), "基本报表: DWXX MX\n分析报表: FX1\n动态分析表:\n");

  manager.WriteBackShown();
  // Being hidden has to reach both the index entry and the report, and marks the report's
  // definition changed. DWXX was toggled too but cannot be hidden, so it stays visible.
  EXPECT_FALSE(task.Reports().ReportIndex().Find("ZB")->Visible);
  EXPECT_FALSE(install.Report("ZB").IsVisible);
  EXPECT_TRUE(install.Report("ZB").DefinitionChanged);
  EXPECT_TRUE(install.Report("DWXX").IsVisible);
}

TEST(ReportManager, HistoryKeepsTwentyOpeningsAndLosesWhatIsDeleted) {
  testsupport::TempDir dir;
  apktest::ApkInstall install(dir.path());
  taskmodel::TReportHistories &history = install.task.Reports().ReportHistory();
  // The history's own limit is set above the 25 openings made below, so the cut to twenty comes
  // from the manager and not from this limit.
  history.SetMaxItems(30);
  const auto time = [](int day) { return rtl::EncodeDateTime(2026, 1, day, 9, 30, 0, 0); };
  // Reports added with the same time share one opening, so this makes 25 openings of three reports
  // each. With the five oldest dropped, the first one left is day 6.
  for (int day = 1; day <= 25; ++day)
    for (const char *name : {"FX1", "ZB", "FX2"})
      history.AddReportTo(time(day), name);
  TReportManager manager(install.task);
  std::vector<THistoryEntry> tree = manager.HistoryTree();
  // The five oldest openings go; a report without a group of its own
  // shows under "分析报表".
  ASSERT_EQ(tree.size(), 20u);
  EXPECT_EQ(history.Count(), 20);
  EXPECT_EQ(tree.front().TimeText, rtl::DateTimeToStr(time(6)));
  ASSERT_EQ(tree.back().Groups.size(), 1u);
  EXPECT_EQ(tree.back().Groups[0].Caption, "分析报表");
  EXPECT_EQ(tree.back().Groups[0].Reports, (std::vector<std::string>{"FX1", "ZB", "FX2"}));

  const std::string last = rtl::DateTimeToStr(time(25));
  // The opening is found by its time text and the report without regard to case: "zb" removes ZB.
  manager.DeleteHistoryReport(last, "zb");
  EXPECT_EQ(manager.HistoryTree().back().Groups[0].Reports,
            (std::vector<std::string>{"FX1", "FX2"}));
  // An opening left without reports is no longer shown.
  manager.DeleteHistoryGroup(last, "分析报表");
  EXPECT_EQ(manager.HistoryTree().back().TimeText, rtl::DateTimeToStr(time(24)));
  // Deleting an opening takes it out of the history itself, so the file
  // written afterwards no longer lists it.
  manager.DeleteHistoryEntry(rtl::DateTimeToStr(time(24)));
  EXPECT_EQ(manager.HistoryTree().back().TimeText, rtl::DateTimeToStr(time(23)));
  // The tree shows days 6 to 23, which is 18 openings. The history counts 19, because day 25,
  // emptied above, is still in it and is merely not shown, while day 24 was really deleted.
  EXPECT_EQ(manager.HistoryTree().size(), 18u);
  EXPECT_EQ(history.Count(), 19);
  EXPECT_EQ(history.Find(time(24), false), nullptr);
  history.Save();
  history.Load();
  EXPECT_EQ(history.Count(), 19);
  EXPECT_EQ(history.Find(time(24), false), nullptr);
  manager.ClearHistory();
  EXPECT_TRUE(manager.HistoryTree().empty());
  EXPECT_EQ(history.Count(), 0);
}

TEST(ReportManager, PropertiesShowAnAnalysisTableOfAUserGroup) {
  testsupport::TempDir dir;
  apktest::ApkInstall install(dir.path());
  TReportManager manager(install.task);
  const std::vector<TManagerProperty> rows = manager.Properties("FX1");
  // Stops the test here if there are too few rows, since the checks below index the first three.
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name + "=" + rows[0].Value, "报表名=FX1");
  EXPECT_EQ(rows[1].Name + "=" + rows[1].Value, "报表类型=固定统计分析表");
  EXPECT_EQ(rows[2].Name, "是否装载");
  // Data reports have no grid.
  EXPECT_TRUE(manager.Properties("ZB").empty());
}

class ReportManagerCommandTest : public runtime::testing::TCommandFixture {
protected:
  // This static function hides the base fixture's, so that one has to be called by name. The
  // report commands are installed after it.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    InstallReportCommands();
  }
};

TEST_F(ReportManagerCommandTest, TheWindowHidesReportsAndSavesChosenOnesAsPages) {
  testsupport::TScriptedDialogs dialogs;
  const std::string pages = dir.file("pages");
  std::filesystem::create_directories(pages);
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<TFormManageRpf &>(dialog);
    ASSERT_GE(form.Tree()->topLevelItemCount(), 3);
    QTreeWidgetItem *basic = form.Tree()->topLevelItem(0);
    EXPECT_EQ(basic->text(0), gbk::ToQString("基本报表"));
    testsupport::SavePicture(form, "TFormManageRpf");

    // Two reports chosen become pages in the folder asked for.
    form.SetNamingMode(0);
    for (const char *name : {"ZCFZB", "LRB"}) {
      form.Select(name);
      form.Tree()->currentItem()->setCheckState(0, Qt::Checked);
    }
    // A second script for the dialogs that SaveHtml opens while the manager window is still up:
    // first the folder chooser, then the message with the count.
    testsupport::TScriptedDialogs inner;
    inner
        .Then([&](QDialog &d) {
          auto &chooser = dynamic_cast<QFileDialog &>(d);
          chooser.setDirectory(QString::fromStdString(pages));
          chooser.selectFile(QString::fromStdString(pages));
          // The qualified call goes past QFileDialog's own accept and its checks of the selection,
          // and closes the chooser with the folder selected above.
          chooser.QDialog::accept();
        })
        .Then([&](QDialog &box) {
          EXPECT_EQ(static_cast<QMessageBox &>(box).text(),
                    gbk::ToQString("所选2张报表有2张已成功保存到" + fs::FromNative(pages) +
                                   "\r\n目录下"));
          box.accept();
        });
    form.SaveHtml();
    int written = 0;
    for (const auto &entry : std::filesystem::directory_iterator(pages))
      written += entry.path().extension() == ".Html";
    EXPECT_EQ(written, 2);

    // Show/hide mode: LRB hidden.
    form.Button("tbShowHide")->setChecked(true);
    // Each node's icon tells the report's kind and whether it is open,
    // shown but not open, or hidden.
    form.Select("LRB");
    // Copies of one icon share a cache key, so equal keys mean the same icon. ZCFZB is later
    // expected to have the key LRB had before it was hidden, as both are of the same kind and
    // state.
    const qint64 shownFixed = form.Tree()->currentItem()->icon(0).cacheKey();
    EXPECT_FALSE(form.Tree()->currentItem()->icon(0).isNull());
    // In show/hide mode the check box means shown or hidden; earlier in this window it meant
    // chosen for saving.
    form.Tree()->currentItem()->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(form.Manager().IsShown("LRB"));
    EXPECT_NE(form.Tree()->currentItem()->icon(0).cacheKey(), shownFixed);
    form.Select("ZCFZB");
    EXPECT_EQ(form.Tree()->currentItem()->icon(0).cacheKey(), shownFixed);
    form.Button("tbClose")->click();
  });
  Act("aReportManage").trigger();
  EXPECT_FALSE(Task().Reports().ReportIndex().Find("LRB")->Visible);
  EXPECT_FALSE(taskmodel::FileReportOf(Task(), "LRB")->IsVisible);
}

TEST_F(ReportManagerCommandTest, TheHistoryPrintsItsReportsAndLosesAnItem) {
  Task().Reports().ReportHistory().AddToCurrent("ZCFZB");
  Task().Reports().ReportHistory().AddToCurrent("LRB");
  const std::filesystem::path pdf = dir.path() / "manager.pdf";
  form.Printer().setOutputFormat(QPrinter::PdfFormat);
  form.Printer().setOutputFileName(QString::fromStdString(pdf.string()));
  std::size_t printed[2] = {};
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &manager = dynamic_cast<TFormManageRpf &>(dialog);
    // Two chosen reports printed once, then twice over.
    manager.SetNamingMode(0);
    for (const char *name : {"ZCFZB", "LRB"}) {
      manager.Select(name);
      manager.Tree()->currentItem()->setCheckState(0, Qt::Checked);
    }
    ASSERT_TRUE(manager.Button("tbPrint")->isEnabled());
    manager.Button("tbPrint")->click();
    // Both print jobs write to the same file, so the pages are counted before the next job
    // replaces it. If the two reports took one page each, the counts would be 2 and then 4.
    printed[0] = PdfPages(pdf);
    testsupport::TScriptedDialogs copies;
    copies.Then([](QDialog &d) {
      d.findChild<QSpinBox *>()->setValue(2);
      d.accept();
    });
    manager.Button("tbPrintCopies")->click();
    printed[1] = PdfPages(pdf);

    // The history: this opening with the two reports in one group.
    manager.Button("tbHistory")->setChecked(true);
    EXPECT_FALSE(manager.Button("tbShowHide")->isEnabled());
    EXPECT_FALSE(manager.Button("tbDelete")->isEnabled());
    QTreeWidgetItem *root = manager.Tree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), gbk::ToQString("历史记录"));
    // Both reports were added to the current opening, so there is a single child here. The levels
    // below the root are opening, group and report.
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem *group = root->child(0)->child(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0), gbk::ToQString("分析报表"));
    EXPECT_EQ(group->childCount(), 2);
    testsupport::SavePicture(manager, "TFormManageRpfHistory");
    manager.Tree()->setCurrentItem(group->child(0));
    // With nothing checked the current item counts as chosen; as soon as LRB is checked, it alone
    // is chosen, although ZCFZB is still current.
    EXPECT_EQ(manager.Chosen(), std::vector<std::string>{"ZCFZB"});
    group->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(manager.Chosen(), std::vector<std::string>{"LRB"});
    testsupport::TScriptedDialogs yes;
    yes.Then(runtime::testing::Press(QMessageBox::Yes));
    // Deleting goes by the current item, not by the check marks: LRB was checked above, yet ZCFZB
    // is removed and LRB is left. The items are looked up again from the root, before and after
    // the deletion, instead of relying on pointers taken earlier.
    manager.Tree()->setCurrentItem(manager.Tree()->topLevelItem(0)->child(0)->child(0)->child(0));
    manager.DeleteHistoryReport();
    QTreeWidgetItem *left = manager.Tree()->topLevelItem(0)->child(0)->child(0);
    ASSERT_EQ(left->childCount(), 1);
    // "定位" on the history's report shows it and closes the window.
    manager.Tree()->setCurrentItem(left->child(0));
    manager.Button("tbLocate")->click();
  });
  Show("ZCFZB");
  Act("aReportManage").trigger();
  // The book was showing ZCFZB when the window opened, so LRB here proves that locating switched
  // the sheet.
  EXPECT_EQ(Book().CurrentReport()->Name, "LRB");
  EXPECT_GT(printed[0], 0u);
  EXPECT_EQ(printed[1], 2 * printed[0]);
  EXPECT_EQ(Task().Reports().ReportHistory().Item(0).NameCount(), 1);
}

// "恢复成浮动分析表" in the window: a refreshed floating table among the
// chosen ones gets its floating definition back in its open sheet; a data
// report chosen with it is left alone. "编辑" stays disabled.
class ReportManagerFloatTest : public ReportManagerCommandTest {
protected:
  static void SetUpTestSuite() {
    ReportManagerCommandTest::SetUpTestSuite();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  // The constructor runs before SetUp, so the extra report is already part of the demo description
  // by then.
  ReportManagerFloatTest() {
    // B2 floats by the manufacturing industries, B3 sums their income.
    demo.reports.push_back(
        {"FDT", "行业收入", taskmodel::rkFloatCalc, {{"行业"}, {"营业收入"}}, {}});
  }
  // Turns the plain FDT report into a working floating table: a linked object on B2, an analysis
  // area for the single cell B3 (column 2, row 3 as both corners) and column 2 marked as floating.
  // The report takes ownership of the link and the area, and AfterLoad comes last, when all the
  // pieces are in place.
  void DefineFloating(taskmodel::TReport &report) {
    auto link = std::make_unique<taskmodel::TSubCodeFloatZb>();
    link->CodeGroup = "HY";
    link->Basis.zzexp = "\"C\"";
    link->CodeFormat = 1;
    report.CellByRef("B2")->LinkedMaincell()->DataCell()->LinkedObject = std::move(link);
    auto area = std::make_unique<taskmodel::TFXQ>(&report, &Task());
    area->FxqRect = {2, 3, 2, 3};
    area->RowisCondition = false;
    area->CalcConditions.Add("FMB->B4=SVAL()");
    area->AddIndicator("LRB->B2", taskmodel::cmSum);
    report.AnalysisAreas.push_back(std::move(area));
    dynamic_cast<taskmodel::TFloatFormatCal &>(*report.AnalyseObj).FloatRowCols = {2};
    report.AfterLoad();
  }
};

TEST_F(ReportManagerFloatTest, RestoreBringsBackTheChosenFloatingTables) {
  taskmodel::TReport &report = *taskmodel::FileReportOf(Task(), "FDT");
  DefineFloating(report);
  Show("FDT", "B3");
  Act("aRefreshAnalysis").trigger();
  // Refreshing replaces the floating definition with a fixed table in the same report object and
  // widens it from two columns to four. Without this state there would be nothing to restore, so
  // the test stops if it is not reached.
  ASSERT_EQ(report.Kind, taskmodel::rkFormatCalc);
  ASSERT_EQ(report.ColCount, 4);
  const int zcfzbCols = taskmodel::FileReportOf(Task(), "ZCFZB")->ColCount;

  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &manager = dynamic_cast<TFormManageRpf &>(dialog);
    EXPECT_FALSE(manager.Button("tbEdit")->isEnabled());
    manager.Select("ZCFZB");
    EXPECT_FALSE(manager.Button("tbRestoreFloat")->isEnabled());
    manager.Tree()->currentItem()->setCheckState(0, Qt::Checked);
    manager.Select("FDT");
    // The button follows the current item: it was off on ZCFZB and is on for FDT, although at this
    // point only ZCFZB is checked.
    ASSERT_TRUE(manager.Button("tbRestoreFloat")->isEnabled());
    manager.Tree()->currentItem()->setCheckState(0, Qt::Checked);
    manager.Button("tbRestoreFloat")->click();
    // The definition is back as soon as the click returns, while the window is still open.
    EXPECT_EQ(report.Kind, taskmodel::rkFloatCalc);
    EXPECT_EQ(report.ColCount, 2);
    testsupport::SavePicture(manager, "TFormManageRpfRestored");
    manager.Button("tbClose")->click();
  });
  Act("aReportManage").trigger();
  EXPECT_EQ(taskmodel::FileReportOf(Task(), "ZCFZB")->ColCount, zcfzbCols);
  // The open sheet paints the floating definition's cells, and the main
  // window has nothing left to restore.
  Show("FDT", "B3");
  EXPECT_TRUE(testsupport::SavePicture(form, "FloatTableRestoredFromManager"));
  // The area's condition has come through both the refresh and the restore as it was defined.
  EXPECT_EQ(report.AnalysisAreas.front()->CalcConditions[0], "FMB->B4=SVAL()");
  EXPECT_FALSE(Act("aRestoreFloat").isEnabled());
}

} // namespace
} // namespace reports
