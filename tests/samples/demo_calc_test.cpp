#include <gtest/gtest.h>

#include "calc/audit_run.h"
#include "calc/report_calc.h"
#include "platform/fs/path.h"
#include "share/api/report_file_loader.h"
#include "share/api/report_table.h"
#include "tests/support/task_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport;

class DemoCalcSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    ADD_FAILURE() << caption << ": " << text;
  }
};

class DemoCalcTest : public ::testing::Test {
protected:
  DemoCalcTest() {
    folder = BuildTask(dir.path(), DemoTask());
    calc::InstallCalcReportFactory();
    task.OpenFolder(fs::FromNative(folder.string()), true);
    shareapi::SetReportFactory(nullptr);
    task.SelectDataSet(shareapi::MainDataSetName);
    task.SetAuditScope(2);
    tables = std::make_unique<calc::TTaskReportTables>(task, engine);
    calc = std::make_unique<calc::TTaskCalc>(task, *tables, compiler);
    audit = std::make_unique<calc::TTaskAudit>(*calc);
  }
  ~DemoCalcTest() override {
    audit.reset();
    calc.reset();
    tables.reset();
  }
  shareapi::TRpDataset &Table(const std::string &report) {
    return tables->TableOf(*shareapi::FileReportOf(task, report))->Table();
  }
  // Writes a field of a unit's record in the report table.
  void Put(const std::string &report, const std::string &period, const std::string &unit,
           const std::string &field, const std::string &value) {
    shareapi::TRpDataset &t = Table(report);
    t.SetTag(shareapi::MainIndexTag);
    ASSERT_TRUE(t.Seek(shareapi::MakeUnitKey(period, unit, "0", tables->Options().UnitCodeWidth)));
    t.RecordLock();
    t.SetFieldText(field, value);
    t.Handle()->FlushRecord();
    t.Unlock();
  }
  std::string Get(const std::string &report, const std::string &period, const std::string &unit,
                  const std::string &field) {
    shareapi::TRpDataset &t = Table(report);
    t.SetTag(shareapi::MainIndexTag);
    EXPECT_TRUE(t.Seek(shareapi::MakeUnitKey(period, unit, "0", tables->Options().UnitCodeWidth)));
    return t.GetFieldText(field);
  }
  // Calculates every unit of the period and checks the enterprises (the
  // district offices' returns come from totals, which the demo has not
  // run); the failed levels of each unit that failed, by unit code.
  std::map<std::string, std::string> CalculateAndCheck(const std::string &period) {
    std::map<std::string, std::string> failed;
    calc->CalculateUnits(period, [&] {
      if (calc->Context().CurrentKey().UnitType == "9")
        return;
      std::string levels;
      for (int i = 0; i < task.DataReports.Count(); ++i) {
        shareapi::TReport *report = shareapi::FileReportOf(task, task.DataReports.Name(i));
        if (report && report->Kind == shareapi::rkFixed)
          levels += audit->AuditReport(*report, true);
      }
      if (!levels.empty())
        failed[calc->Context().CurrentKey().UnitCode] = levels;
    });
    return failed;
  }

  TempDir dir;
  std::filesystem::path folder;
  shareapi::TReportFileLoader loader;
  shareapi::TTask task{&loader};
  xbase::Code4 engine;
  DemoCalcSink sink;
  calc::TFormulaCompiler compiler{&sink};
  std::unique_ptr<calc::TTaskReportTables> tables;
  std::unique_ptr<calc::TTaskCalc> calc;
  std::unique_ptr<calc::TTaskAudit> audit;
};

TEST_F(DemoCalcTest, EveryUnitCalculatesAndPassesItsChecks) {
  const BuiltTask demo = DemoTask();
  ASSERT_FALSE(demo.periods.empty());
  const std::string period = demo.periods.back();
  const std::string firm = demo.units[1].code;
  // Spoil a total and a tax: calculation puts both right again.
  const std::string total = Get("ZCFZB", period, firm, "B4");
  const std::string tax = Get("NSB", period, firm, "B3");
  Put("ZCFZB", period, firm, "B4", "1");
  Put("NSB", period, firm, "B3", "1");
  for (const std::string &p : demo.periods)
    EXPECT_TRUE(CalculateAndCheck(p).empty()) << p;
  EXPECT_EQ(Get("ZCFZB", period, firm, "B4"), total);
  EXPECT_EQ(Get("NSB", period, firm, "B3"), tax);

  // A negative current-asset total fails its check (and, as the totals no
  // longer balance, the balance check too).
  Put("ZCFZB", period, firm, "B2", "-5");
  const auto failed = CalculateAndCheck(period);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed.begin()->first, firm);
}

} // namespace
