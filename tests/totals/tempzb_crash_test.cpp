// The write-back and the text import of a temporary indicator table
// killed at any point while another process holds the task's tables open:
// the tables open clean, and every record is as it was or as the run
// would have left it.
#include <gtest/gtest.h>

#include <fstream>

#include "analysis/analysis_install.h"
#include "platform/fs/path.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/tempzb_list.h"
#include "totals/indicators/tempzb_calc.h"
#include "totals/indicators/tempzb_tables.h"

namespace {

namespace stdfs = std::filesystem;

using TempzbRun = std::function<void(testsupport::CalcTaskHost &, totals::TtempzbCalcFactory &)>;

// Opens the task afresh, as a program would, and runs on its one table.
void OpenTempzbAndRun(const stdfs::path &folder, const TempzbRun &run) {
  calc::InstallCalcReportFactory();
  testsupport::CalcTaskHost host(folder, nullptr);
  calc::InstallCalcReportFactory();
  host.task->Context().SetBbq(listtest::kListPeriod);
  totals::TTempzbTables &tables = totals::TempzbTables(*host.task);
  ASSERT_EQ(tables.Count(), 1);
  totals::TTempzbTable &table = tables.TableAt(0);
  totals::TtempzbCalcFactory factory(*host.task, table.Report(), table.Table().Table());
  run(host, factory);
  taskmodel::SetReportFactory(nullptr);
}

TEST(TempzbCrashTest, AKilledWriteLeavesEachRecordOldOrNew) {
  analysis::InstallAnalysis();
  testsupport::TempDir dir;
  const stdfs::path built = samples::builder::BuildTask(dir.path() / "built", listtest::ListTask());
  {
    // The table made from a list of the units, as the menu makes it.
    calc::InstallCalcReportFactory();
    testsupport::CalcTaskHost host(built, nullptr);
    calc::InstallCalcReportFactory();
    calc::TCalcReport &list = totalstest::MakeTempzbUnitList(host);
    totals::TempzbTables(*host.task)
        .Create("调整", list, host.calc->Tables().TableOf(list)->Table());
    taskmodel::SetReportFactory(nullptr);
  }
  const std::string values = fs::FromNative((dir.path() / "values.txt").string());
  std::ofstream(dir.path() / "values.txt", std::ios::binary)
      << "a\tb\tc\td\r\nE0\t甲\t101.5\t11\r\nE2\t乙\t202.25\t12\r\nE5\t丙\t-3\t13\r\n"
         "N7\t新\t1\t1\r\n";
  auto import = [&values](testsupport::CalcTaskHost &, totals::TtempzbCalcFactory &f) {
    f.ImportFromText(values);
  };
  const stdfs::path target = dir.path() / "t" / built.filename();
  xbasetest::ExpectKilledRunsLeaveOldOrNew(built, target, "import",
                                           [&] { OpenTempzbAndRun(target, import); });
  // The write-back starts from the imported values.
  const stdfs::path imported = dir.path() / "imported" / built.filename();
  xbasetest::CopyTaskFolder(built, imported);
  OpenTempzbAndRun(imported, import);
  xbasetest::ExpectKilledRunsLeaveOldOrNew(imported, target, "write-back", [&] {
    OpenTempzbAndRun(target, [](testsupport::CalcTaskHost &host, totals::TtempzbCalcFactory &f) {
      f.WriteBack(*host.calc);
    });
  });
  taskmodel::RegisterAnalysisFilterFactory(nullptr);
  taskmodel::RegisterAnalysisTableKeys(nullptr);
}

} // namespace
