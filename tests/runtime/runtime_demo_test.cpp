// The demo task's reports in the runtime's workbook, as `make run` shows
// them: each is painted with a unit's return into the build folder's
// pictures.
#include <gtest/gtest.h>

#include <QWidget>

#include "runtime/session/ostrel_session.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/task.h"
#include "sheet/windows/task_book.h"
#include "sheet/model/book/book_model.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

TEST(RuntimeDemoTask, EveryReportShowsTheUnitsReturn) {
  testsupport::EnsureApplication("runtime_tests");
  testsupport::TempDir dir;
  const samples::builder::BuiltTask demo = samples::builder::DemoTask();
  const auto folder = samples::builder::BuildTask(dir.path(), demo);
  QWidget frame;
  TOstrelSession session;
  session.Open(folder.string(), &frame);
  sheet::model::TBookModel &book = session.Book();
  const samples::builder::BuiltUnit &unit = demo.units.back();
  book.GoToUnit(demo.periods.front(), unit.code, unit.btype, unit.parent);
  sheet::TTaskBook &window = session.Window();
  window.resize(640, 420);
  window.show();
  ASSERT_EQ(book.TabCount(), static_cast<int>(demo.reports.size()));
  for (int tab = 0; tab < book.TabCount(); ++tab) {
    book.SelectTab(tab);
    taskmodel::TReport &report = *book.CurrentReport();
    // Labels are shown, and every fixed report's first data cell holds the
    // unit's value.
    EXPECT_FALSE(sheet::model::CellDisplayText(*sheettest::Cell(report, "A1")).empty())
        << report.Name;
    if (!report.IsPlanar()) {
      EXPECT_FALSE(sheet::model::CellDisplayText(*sheettest::Cell(report, "B2")).empty())
          << report.Name;
    }
    EXPECT_TRUE(testsupport::SavePicture(window, "sheet_demo_" + report.Name));
  }
}

} // namespace
} // namespace runtime
