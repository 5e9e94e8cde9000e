// The demo as `make run` writes it, driven through the main window at the
// period's end: a figure typed into an enterprise's return reaches its
// district office by "汇总" (and the count cell counts the enterprises),
// a total that could change nothing says why, and the list report's
// commands ("刷新分析表", "排序设定", "分析范围设置", "编辑清单列表") and the
// chart manager work on what the demo holds. Keys go to the focused widget;
// any dialog nobody expected fails the test.
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <vector>

#include "analysis/analysis_install.h"
#include "analysis/forms/filter_forms.h"
#include "analysis/forms/query_list_wizard_form.h"
#include "analysis/forms/range_forms.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/text_case.h"
#include "reports/charts/chart_list.h"
#include "reports/forms/chart_forms.h"
#include "reports/forms/report_commands.h"
#include "samples/demo/demo_task_folder.h"
#include "sheet/model/audits/audit_book.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/units/unit_records.h"
#include "tests/runtime/commands/keyboard_fixture.h"
#include "tests/support/pictures.h"
#include "totals/forms/sum_confirm_form.h"
#include "totals/forms/totals_commands.h"
#include "totals/sums/unit_tree_sum.h"
#include "units/registry/rp_task_reg_mgr.h"

namespace {

using runtime::testing::ChooseFromMenu;
using runtime::testing::Click;
using runtime::testing::ClickButton;
using runtime::testing::KeyTarget;
using runtime::testing::Type;
using testsupport::TScriptedDialogs;

class DemoPeriodEnd : public runtime::testing::TKeyboardFixture {
protected:
  static void SetUpTestSuite() {
    TKeyboardFixture::SetUpTestSuite();
    reports::InstallReportCommands();
    totals::InstallTotalsCommands();
    analysis::InstallAnalysis();
    analysis::forms::InstallAnalysisCommands();
  }
  void SetUp() override {
    win::SetSettingsFolder(dir.file("settings"));
    units::FreeTaskRegMgr();
    folder = samples::demo::BuildDemoTask(dir.path());
    form.resize(1200, 800);
    form.show();
    form.OpenTask(fs::FromNative(folder.string()));
    ASSERT_TRUE(form.IsTaskOpen());
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  double Number(const char *report, const char *cell) { return std::stod(Value(report, cell)); }
  // F12 until the unit is current, as a clerk steps through the tree.
  void StepToUnit(const std::string &code) {
    for (int step = 0; step < 40 && Task().Context().CurrentUnitId != code; ++step)
      QTest::keyClick(&KeyTarget(), Qt::Key_F12);
    ASSERT_EQ(Task().Context().CurrentUnitId, code);
  }
  // A click on the report's tab, then on the cell.
  void ClickCell(const char *report, const char *cell) {
    sheet::TTaskBook &book = form.Session().Window();
    QTabBar &tabs = *book.Tabs();
    int tab = 0;
    while (tab < tabs.count() && !tabs.tabText(tab).contains(QString::fromLatin1(report)))
      ++tab;
    ASSERT_LT(tab, tabs.count()) << report;
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(tab).center());
    sheet::TRpSheet &view = *book.CurrentView();
    taskmodel::TMainCell &main =
        *taskmodel::FileReportOf(Task(), report)->CellByRef(cell)->MainCell();
    const taskmodel::TRect at = view.Model().Geometry().ToDevice(main.PixelRect());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      QPoint((at.Left + at.Right) / 2, (at.Top + at.Bottom) / 2));
    ASSERT_EQ(view.Model().CurrentCell(), &main);
  }
  // The demo's list of the enterprises' figures.
  taskmodel::TReport &List() {
    for (int i = 0; i < Task().OtherReports.Count(); ++i)
      if (taskmodel::TReport *report = taskmodel::FileReportOf(Task(), Task().OtherReports.Name(i));
          report && report->Kind == taskmodel::rkList &&
          report->DetailName == samples::demo::DemoListTitle)
        return *report;
    throw std::runtime_error("the demo has no list");
  }
  // The list's column of the indicator.
  taskmodel::TDataCell &ListColumn(const char *zb) {
    for (taskmodel::TDataCell *cell : List().DataCells)
      if (auto *link = dynamic_cast<taskmodel::TZb *>(cell->LinkedObject.get());
          link && link->Name == zb)
        return *cell;
    throw std::runtime_error(std::string("no column ") + zb);
  }
  // The tax column's values in the order the sheet lists the rows.
  std::vector<double> ListedTaxes() {
    const std::string field = ListColumn("NSB->B6").FieldName();
    taskmodel::TRpDataset &rows = form.Session().Calc().Tables().TableOf(List())->Table();
    std::vector<double> taxes;
    for (rows.First(); !rows.Eof(); rows.Next())
      taxes.push_back(std::stod(rtl::Trim(rows.GetFieldText(field))));
    return taxes;
  }
  // What the sheet's totals row shows under the indicator's column.
  std::string ShownTotal(const char *zb) {
    taskmodel::TReport &list = List();
    const auto &column = dynamic_cast<const taskmodel::TMainCell &>(*ListColumn(zb).Owner);
    taskmodel::TMainCell &total =
        *list.CellAt(list.DataRowIndex() + 1, column.Position->Col)->LinkedMaincell();
    return rtl::Trim(total.Kind == taskmodel::ckData ? total.DataCell()->Value() : total.Text);
  }
};

// A total that cannot change anything says so and why: no report of the
// task is marked for totals, or the summary unit has no lower units in the
// period. Nothing else is asked.
TEST_F(DemoPeriodEnd, ATotalThatFindsNothingToTotalSaysWhy) {
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const std::string district = demo.units[0].code;
  const std::string bbq = Task().Context().CurrentBbq;
  QTest::keyClick(&FocusSheet(), Qt::Key_F12);
  ASSERT_EQ(Task().Context().CurrentUnitId, district);
  // The district's enterprises moved to another district in this period.
  taskmodel::TReportTable &units = *form.Session().Calc().Tables().TableOf(
      *taskmodel::FileReportOf(Task(), Task().UnitReportName));
  std::vector<long> lower;
  taskmodel::CollectChildUnitRecords(units.Table(), bbq, district, false,
                                     form.Session().Calc().Tables().Options().UnitCodeWidth, lower);
  ASSERT_EQ(lower.size(), 10u);
  for (long record : lower) {
    units.Table().GotoRecNo(record);
    taskmodel::RewriteCurrentRecord(
        units.Table(), [&] { units.Table().SetFieldText("UPID", demo.units[11].code); });
  }
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "sum_no_lower_units"));
    Click(QMessageBox::Ok)(box);
  });
  ChooseFromMenu(Qt::Key_R, {"汇总"});
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]),
            "\"" + demo.units[0].name + "\"在本报表期没有下级报表户，没有可以汇总的数据。");

  // No report marked for totals, no count cell: as the demo was.
  for (taskmodel::TReport *report : totals::TaskDataReports(Task())) {
    report->IsAutoSum = false;
    for (taskmodel::TDataCell *cell : report->DataCells)
      cell->AutoSum = false;
  }
  Task().UnitCountCell = nullptr;
  dialogs.Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "sum_nothing_marked"));
    Click(QMessageBox::Ok)(box);
  });
  ChooseFromMenu(Qt::Key_R, {"汇总"});
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[1]), totals::NothingToSumText);
}

// A figure typed into an enterprise's return reaches its district office:
// the clerk types it, leaves the unit, and totals the district with every
// lower unit re-totalled; the district's computed cells follow its totals.
TEST_F(DemoPeriodEnd, AFigureTypedIntoAnEnterpriseReachesItsDistrictByTotalling) {
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const std::string district = demo.units[0].code, firm = demo.units[1].code;
  ASSERT_EQ(firm, "330111001");
  StepToUnit(firm);
  ClickCell("ZCFZB", "B2");
  ASSERT_EQ(Number("ZCFZB", "B2"), 615000);
  Type("616000");
  QTest::keyClick(&KeyTarget(), Qt::Key_Return);
  EXPECT_EQ(Number("ZCFZB", "B2"), 616000);

  // The balance sheet no longer balances: leaving the unit offers its
  // checks; the clerk goes on.
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "demo_leave_unit_checks"));
    Click(QMessageBox::No)(box);
  });
  QTest::keyClick(&KeyTarget(), Qt::Key_F11);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(gbk::FromQString(dialogs.texts[0]), sheet::model::AuditNotPassedQuestion);
  ASSERT_EQ(Task().Context().CurrentUnitId, district);
  ASSERT_EQ(Number("ZCFZB", "B2"), 13350000);
  // Computed, not summed: the total must calculate it again.
  const double assets = Number("ZCFZB", "B4");
  dialogs.Then([](QDialog &dialog) {
    auto &confirm = dynamic_cast<totals::TFormHZ &>(dialog);
    if (!confirm.CheckBox2->isChecked())
      ClickButton(*confirm.CheckBox2);
    ASSERT_TRUE(confirm.CheckBox2->isChecked());
    EXPECT_TRUE(testsupport::SavePicture(confirm, "TFormHZ_demo"));
    for (QPushButton *button : confirm.findChildren<QPushButton *>())
      if (button->text() == gbk::ToQString("确定"))
        ClickButton(*button);
  });
  ChooseFromMenu(Qt::Key_R, {"汇总"});
  ASSERT_EQ(dialogs.captions.size(), 2u);
  EXPECT_EQ(Task().Context().CurrentUnitId, district);
  EXPECT_EQ(Number("ZCFZB", "B2"), 13351000);
  EXPECT_EQ(Number("ZCFZB", "B4"), assets + 1000);
  EXPECT_TRUE(testsupport::SavePicture(form, "demo_district_totalled"));
}

TEST_F(DemoPeriodEnd, TheListCommandsWorkOnTheDemosList) {
  taskmodel::TReport &list = List();
  Book().ShowReport(&list);
  form.UpdateActionStates();
  for (const char *name :
       {"aeditListQuery", "aeditquerylistsortzb", "aRefreshAnalysis", "aeditanysysrange"})
    EXPECT_TRUE(Act(name).isEnabled()) << name;

  // Refreshed: every enterprise of the period, the largest tax first.
  Act("aRefreshAnalysis").trigger();
  std::vector<double> taxes = ListedTaxes();
  ASSERT_EQ(taxes.size(), 30u);
  EXPECT_TRUE(std::is_sorted(taxes.rbegin(), taxes.rend()));
  // The totals row under the list: the taxes' sum, and the share of the
  // summed taxes in the summed revenue, not a sum of shares.
  EXPECT_EQ(ShownTotal("NSB->B6"), "4749347.00");
  EXPECT_EQ(ShownTotal("NSB->B6/LRB->B2"), "8.06");
  EXPECT_TRUE(testsupport::SavePicture(form, "demo_list"));

  // "排序设定": the sort settings alone; ascending now.
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &sort = dynamic_cast<analysis::forms::TQueryListWizardForm &>(dialog);
    EXPECT_EQ(sort.objectName(), "TfrmSortzb");
    EXPECT_EQ(sort.Pages->count(), 1);
    EXPECT_FALSE(sort.TitleEdit->isVisibleTo(&sort));
    EXPECT_EQ(sort.SortZbEdit->text(), "NSB->B6");
    ASSERT_TRUE(sort.DescendBtn->isChecked());
    sort.DescendBtn->click();
    EXPECT_TRUE(testsupport::SavePicture(sort, "TfrmSortzb"));
    sort.OkButton->click();
  });
  Act("aeditquerylistsortzb").trigger();
  ASSERT_EQ(dialogs.captions.size(), 1u);
  EXPECT_FALSE(dynamic_cast<taskmodel::TListQuery &>(*List().AnalyseObj).Descending);
  taxes = ListedTaxes();
  ASSERT_EQ(taxes.size(), 30u);
  EXPECT_TRUE(std::is_sorted(taxes.begin(), taxes.end()));

  // The range and the wizard open on the list.
  dialogs.Then([](QDialog &dialog) {
    EXPECT_NE(dynamic_cast<analysis::forms::TfrmEditAnalyOption *>(&dialog), nullptr);
    dialog.reject();
  });
  Act("aeditanysysrange").trigger();
  dialogs.Then([](QDialog &dialog) {
    auto &wizard = dynamic_cast<analysis::forms::TQueryListWizardForm &>(dialog);
    EXPECT_EQ(wizard.Pages->count(), 2);
    wizard.CancelButton->click();
  });
  Act("aeditListQuery").trigger();
  EXPECT_EQ(dialogs.captions.size(), 3u);
}

TEST_F(DemoPeriodEnd, TheChartManagerDrawsTheDemosChart) {
  Show("ZCFZB");
  TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &dialog) {
    auto &manager = dynamic_cast<reports::TfmChartManager &>(dialog);
    manager.SelectRow(0);
    const chart::TChart &drawn = manager.View().Chart();
    ASSERT_EQ(drawn.Series.size(), 1u);
    ASSERT_EQ(drawn.Series[0].Points.size(), 5u);
    EXPECT_GT(drawn.Series[0].Points[0].Value, 0);
    EXPECT_TRUE(testsupport::SavePicture(manager, "TfmChartManager_demo_chart"));
    manager.reject();
  });
  Act("aManageChart").trigger();
  EXPECT_EQ(dialogs.captions.size(), 1u);
  EXPECT_NE(reports::TaskCharts(Task()).Find(samples::demo::DemoChartName), nullptr);
}

} // namespace
