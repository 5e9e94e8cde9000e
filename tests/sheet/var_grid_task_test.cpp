// The demo task's product list on the variable-length table grid, with
// the task's own calculation and checks: rows typed in offscreen, posted,
// deleted and read back from the table by python3-dbf.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "calc/audits/task_audit.h"
#include "calc/compiler/formula_compiler.h"
#include "calc/task/task_calc.h"
#include "calc/task/task_eval_context.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "sheet/model/grids/var_grid_task_host.h"
#include "sheet/windows/rp_db_grid_view.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/sheet/rp_db_grid_peer.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

struct VarTaskPrompts : sheet::model::IGridPrompts {
  std::vector<std::string> messages;
  void ShowMessage(const std::string &text, const std::string &) override {
    messages.push_back(text);
  }
  bool AskYesNo(const std::string &, const std::string &) override { return true; }
};

struct VarTaskFixture {
  testsupport::TempDir dir;
  samples::builder::BuiltTask demo;
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  xbase::Code4 engine;
  std::unique_ptr<calc::TTaskReportTables> tables;
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler{&sink};
  std::unique_ptr<calc::TTaskCalc> calc;
  std::unique_ptr<calc::TTaskAudit> audit;
  std::unique_ptr<sheet::model::TVarGridTaskHost> host;
  taskmodel::TReport *report = nullptr;
  VarTaskPrompts prompts;

  explicit VarTaskFixture(const samples::builder::BuiltTask &built = samples::builder::DemoTask(),
                          const std::string &reportName = "CPMX")
      : demo(built) {
    testsupport::EnsureApplication("sheet_tests");
    const auto folder = samples::builder::BuildTask(dir.path(), demo);
    calc::InstallCalcReportFactory();
    task.OpenFolder(fs::FromNative(folder.string()), true);
    taskmodel::SetReportFactory(nullptr);
    tables = std::make_unique<calc::TTaskReportTables>(task, engine);
    calc = std::make_unique<calc::TTaskCalc>(task, *tables, compiler);
    audit = std::make_unique<calc::TTaskAudit>(*calc);
    host = std::make_unique<sheet::model::TVarGridTaskHost>(task, *calc, audit.get());
    const samples::builder::BuiltUnit &unit = demo.units.back();
    task.Context().CurrentBbq = demo.periods.front();
    task.Context().CurrentUnitId = unit.code;
    task.Context().CurrentBtype = unit.btype;
    report = taskmodel::FileReportOf(task, reportName);
  }
  // The report's pane over its table, answering through `prompts`.
  std::unique_ptr<TVarGridPane> Pane() {
    auto pane = std::make_unique<TVarGridPane>(*report, *host);
    pane->Grid().SetPrompts(&prompts);
    pane->resize(420, 200);
    pane->Bind(host->TableOf(*report));
    return pane;
  }
  // Records as python3-dbf reads them: "USERID ISHJ name|amount|sales".
  std::vector<std::string> PeerRows() {
    taskmodel::TRpDataset *table = host->TableOf(*report);
    table->Flush();
    std::vector<std::string> rows;
    for (const std::vector<std::string> &f :
         sheettest::VarGridPeerRecords(fs::ToNative(table->FileName()))) {
      if (f.size() < 9)
        return f;
      // BBQ USERID BTYPE OPTION SHTAG ISHJ A3 B3 C3
      rows.push_back(f[1] + " " + f[5] + " " + f[6] + "|" + f[7] + "|" + f[8]);
    }
    return rows;
  }
};

TEST(VarGridTask, RowsTypedIntoTheProductListArePostedWithTheUnitsKey) {
  VarTaskFixture f;
  ASSERT_NE(f.report, nullptr);
  std::unique_ptr<TVarGridPane> owned = f.Pane();
  TVarGridPane &pane = *owned;
  TRpDBGridView &view = pane.View();
  ASSERT_EQ(pane.Grid().ColumnCount(), 3);

  // Typing into the empty grid starts a new row; Tab stores each cell.
  QTest::keyClicks(&view, "A");
  ASSERT_FALSE(view.Editor()->isHidden());
  QTest::keyClicks(view.Editor(), "bc");
  QTest::keyClick(view.Editor(), Qt::Key_Tab);
  QTest::keyClick(&view, '1');
  QTest::keyClicks(view.Editor(), "2");
  QTest::keyClick(view.Editor(), Qt::Key_Tab);
  QTest::keyClick(&view, '3');
  // A third decimal does not fit the cell: the key is not taken.
  QTest::keyClicks(view.Editor(), ".456");
  EXPECT_EQ(view.Editor()->text(), "3.45");
  QTest::keyClick(view.Editor(), Qt::Key_Down); // stored, the row written
  EXPECT_TRUE(f.prompts.messages.empty());
  // A second row at the end.
  ASSERT_TRUE(pane.Grid().AppendAtEnd());
  const int second = pane.Grid().CurrentRow();
  pane.Grid().SetCellText(second, 0, "产品乙");
  pane.Grid().SetCellText(second, 2, "7");
  ASSERT_TRUE(pane.Post());
  const std::string unit = f.demo.units.back().code;
  EXPECT_EQ(f.PeerRows(), (std::vector<std::string>{unit + " 0 Abc|12.0000|3.4500",
                                                    unit + " 0 产品乙|NULL|7.0000"}));
  EXPECT_TRUE(f.prompts.messages.empty());
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_demo_CPMX"));

  // Another unit sees none of these rows.
  f.task.Context().CurrentUnitId = f.demo.units.front().code;
  pane.Bind(f.host->TableOf(*f.report));
  EXPECT_EQ(pane.Grid().Dataview().Count(), 0);
  f.task.Context().CurrentUnitId = unit;
  pane.Bind(f.host->TableOf(*f.report));
  ASSERT_EQ(pane.Grid().Dataview().Count(), 2);

  // A click on the insert button of the current row adds a row after it;
  // left untouched, it is dropped again.
  pane.Grid().SetCurrentCell(0, 0);
  view.Sync();
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.InsertButtonRect().center());
  ASSERT_EQ(pane.Grid().Dataview().Count(), 3);
  EXPECT_EQ(pane.Grid().CurrentRow(), 1);
  EXPECT_TRUE(pane.Grid().Dataview().Record(1).IsNew());
  QTest::mouseClick(&view, Qt::LeftButton, {}, view.CellRect(0, 1).center());
  EXPECT_EQ(pane.Grid().Dataview().Count(), 2);

  // Ctrl+Delete on the first row deletes it after the question.
  pane.Grid().SetCurrentCell(0, 0);
  pane.Grid().KeyDown(sheet::model::TGridKey::Delete, true);
  EXPECT_EQ(f.PeerRows(), (std::vector<std::string>{unit + " 0 产品乙|NULL|7.0000"}));
}

struct VarTaskChangeLog : taskmodel::IChangeLog {
  std::vector<std::string> entries;
  void Append(const taskmodel::TReportRecordKey &key, const std::string &reportName,
              const std::vector<taskmodel::TCellChange> &changes) override {
    for (const taskmodel::TCellChange &change : changes)
      entries.push_back(key.UnitId + " " + reportName + " " + change.CellName + " " +
                        change.OldValue + ">" + change.NewValue);
  }
};

TEST(VarGridTask, EachChangedCellOfAStoredRowGoesToTheTasksChangeLog) {
  VarTaskFixture f;
  VarTaskChangeLog log;
  f.task.ChangeLog = &log;
  std::unique_ptr<TVarGridPane> pane = f.Pane();
  sheet::model::TRpDBGrid &grid = pane->Grid();
  ASSERT_TRUE(grid.AppendAtEnd());
  grid.SetCellText(0, 0, "产品甲");
  grid.SetCellText(0, 2, "3");
  ASSERT_TRUE(pane->Post());
  EXPECT_TRUE(log.entries.empty()); // a new row is no change
  grid.SetCurrentCell(0, 2);
  grid.SetCellText(0, 2, "5");
  ASSERT_TRUE(pane->Post());
  const std::string unit = f.demo.units.back().code;
  EXPECT_EQ(log.entries, std::vector<std::string>{unit + " CPMX CPMX->C3 3>5.00"});
  f.task.ChangeLog = nullptr;
}

// A price list: amount = quantity * price, and a check that the amount is
// not negative.
samples::builder::BuiltTask VarTaskPriceList() {
  using samples::builder::BuiltCell;
  samples::builder::BuiltTask task;
  task.name = "Prices";
  task.caption = "价格明细";
  samples::builder::BuiltReport units{"DW", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {BuiltCell{"单位名称", taskmodel::dtChar, 40, 0, {}, {}}};
  samples::builder::BuiltReport prices{"JG", "价格明细", taskmodel::rkPlanar, {}, {}};
  prices.rows = {BuiltCell{"数量", taskmodel::dtNumeric, 14, 2, {}, {}},
                 BuiltCell{"单价", taskmodel::dtNumeric, 14, 2, {}, {}},
                 BuiltCell{"金额", taskmodel::dtNumeric, 14, 2, "A3*B3", {}}};
  prices.checks = {{"C3>=0", "金额不能为负数"}};
  task.reports = {units, prices};
  task.units = {{"U1", "甲厂", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

TEST(VarGridTask, AWrittenRowGetsItsFormulasAndItsCheckState) {
  VarTaskFixture f(VarTaskPriceList(), "JG");
  ASSERT_NE(f.report, nullptr);
  std::unique_ptr<TVarGridPane> owned = f.Pane();
  TVarGridPane &pane = *owned;
  sheet::model::TRpDBGrid &grid = pane.Grid();
  EXPECT_FALSE(grid.CanEdit(0, 2)) << "the amount is computed";
  grid.SetCellText(0, 0, "3");
  grid.SetCellText(0, 1, "2.5");
  ASSERT_TRUE(pane.Post());
  ASSERT_TRUE(grid.AppendAtEnd());
  grid.SetCellText(1, 0, "-1");
  grid.SetCellText(1, 1, "4");
  ASSERT_TRUE(pane.Post());
  ASSERT_EQ(grid.Dataview().Count(), 2);
  EXPECT_EQ(grid.GetDisplayText(0, 2), "7.50");
  // The calculated amount is hatched in silver; the typed columns are not.
  QImage image(pane.View().size(), QImage::Format_RGB32);
  pane.View().render(&image);
  const auto silverShare = [&](int column) {
    const QRect cell = pane.View().CellRect(1, column).adjusted(2, 2, -2, -2);
    int silver = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        silver += image.pixelColor(x, y) == QColor(0xC0, 0xC0, 0xC0);
    return silver;
  };
  EXPECT_GT(silverShare(2), 0);
  EXPECT_EQ(silverShare(0), 0);
  EXPECT_EQ(grid.RowAuditState(0), "1");
  EXPECT_EQ(grid.RowAuditState(1), "0"); // -4 fails the check
  EXPECT_EQ(f.PeerRows(),
            (std::vector<std::string>{"U1 0 3.0000|2.5000|7.5000", "U1 0 -1.0000|4.0000|-4.0000"}));
  EXPECT_TRUE(testsupport::SavePicture(pane, "var_grid_price_list"));

  // A price changed behind the grid: reloading with recalculation
  // computes every row's amount again.
  taskmodel::TRpDataset &table = *f.host->TableOf(*f.report);
  ASSERT_TRUE(table.GotoRecNo(grid.RecordNoOfRow(1)));
  table.RecordLock();
  table.SetFieldText("B3", "-2");
  table.Post();
  table.Unlock();
  pane.Reload(true);
  EXPECT_EQ(f.PeerRows(),
            (std::vector<std::string>{"U1 0 3.0000|2.5000|7.5000", "U1 0 -1.0000|-2.0000|2.0000"}));
  EXPECT_EQ(grid.GetDisplayText(1, 2), "2.00");
}

} // namespace
} // namespace sheet
