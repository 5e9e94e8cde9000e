// The demo task's reports on their sheets, as `make run` shows them: each
// is painted with a unit's return into the build folder's pictures.
#include <gtest/gtest.h>

#include "calc/formula_compiler.h"
#include "calc/report_calc.h"
#include "calc/task_eval_context.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "share/api/report_file_loader.h"
#include "share/api/report_table.h"
#include "share/api/task.h"
#include "sheet/sheet_paint.h"
#include "sheet/sheet_view.h"
#include "tests/calc/fake_formula_report.h"
#include "tests/sheet/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace sheet {
namespace {

// Builds the demo task in a temporary folder, opens it from there, loads one unit's return into
// each report in turn and paints that report through a sheet of its own.
TEST(SheetDemoTask, EveryReportShowsTheUnitsReturn) {
  testsupport::EnsureApplication("sheet_tests");
  testsupport::TempDir dir;
  const taskbuilder::BuiltTask demo = taskbuilder::DemoTask();
  const auto folder = taskbuilder::BuildTask(dir.path(), demo);
  // The factory has to be in place before OpenFolder, so that the reports are created by it; it is
  // taken out again afterwards because it is global and would outlive this test.
  calc::InstallCalcReportFactory();
  shareapi::TReportFileLoader loader;
  shareapi::TTask task(&loader);
  task.OpenFolder(fs::FromNative(folder.string()), true);
  shareapi::SetReportFactory(nullptr);
  xbase::Code4 engine;
  calc::TTaskReportTables tables(task, engine);
  calctest::TCollectingSink sink;
  calc::TFormulaCompiler compiler(&sink);
  calc::TTaskCalc calc(task, tables, compiler);
  // The last unit and the first period are used in three places that must agree: the task's
  // context, the host's state and the key given to LoadRecord.
  const taskbuilder::BuiltUnit &unit = demo.units.back();
  task.Context().CurrentBbq = demo.periods.front();
  task.Context().CurrentUnitId = unit.code;
  task.Context().CurrentBtype = unit.btype;
  task.Context().ValuesInCells = true;

  sheettest::SheetFakeHost host;
  host.State.CurrentBbq = demo.periods.front();
  host.State.CurrentUnitId = unit.code;
  for (const taskbuilder::BuiltReport &built : demo.reports) {
    shareapi::TReport *report = shareapi::FileReportOf(task, built.name);
    // Ends the whole test rather than this round, since the pointer is dereferenced next.
    ASSERT_NE(report, nullptr) << built.name;
    // Loaded before the checks and the painting, which both read the cells.
    tables.TableOf(*report)->LoadRecord({demo.periods.front(), unit.code, unit.btype, "", ""});
    // Labels are shown, and every fixed report's first data cell holds the
    // unit's value.
    EXPECT_FALSE(CellDisplayText(*sheettest::Cell(*report, "A1")).empty()) << built.name;
    shareapi::TMainCell *first = sheettest::Cell(*report, "B2");
    ASSERT_NE(first, nullptr);
    // A planar report must still have a B2, but its text is not checked.
    if (!report->IsPlanar()) {
      EXPECT_FALSE(CellDisplayText(*first).empty()) << built.name;
    }
    // Declared before the view built on it, so the view is destroyed first.
    TSheetModel model(host);
    model.SetReport(report);
    TRpSheet view(model);
    view.resize(480, 360);
    view.Sync();
    EXPECT_TRUE(testsupport::SavePicture(view, "sheet_demo_" + built.name));
  }
}

} // namespace
} // namespace sheet
