#include <gtest/gtest.h>

#include "samples/builder/task_builder.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testsupport;
using namespace samples::builder;

class DemoCalcSink : public calc::IFormulaErrorSink {
public:
  void ShowFormulaMessage(const std::string &caption, const std::string &text) override {
    ADD_FAILURE() << caption << ": " << text;
  }
};

class DemoCalcTest : public ::testing::Test {
protected:
  DemoCalcTest() : host(BuildTask(dir.path(), DemoTask()), &sink, taskmodel::MainDataSetName) {
    host.task->SetAuditScope(2);
  }
  // Writes a field of a unit's record in the report table.
  void Put(const std::string &report, const std::string &period, const std::string &unit,
           const std::string &field, const std::string &value) {
    taskmodel::TRpDataset &t = host.Table(report);
    t.SetTag(taskmodel::MainIndexTag);
    ASSERT_TRUE(
        t.Seek(taskmodel::MakeUnitKey(period, unit, "0", host.tables->Options().UnitCodeWidth)));
    t.RecordLock();
    t.SetFieldText(field, value);
    t.Handle()->FlushRecord();
    t.Unlock();
  }
  std::string Get(const std::string &report, const std::string &period, const std::string &unit,
                  const std::string &field) {
    taskmodel::TRpDataset &t = host.Table(report);
    t.SetTag(taskmodel::MainIndexTag);
    EXPECT_TRUE(
        t.Seek(taskmodel::MakeUnitKey(period, unit, "0", host.tables->Options().UnitCodeWidth)));
    return t.GetFieldText(field);
  }
  // Calculates every unit of the period and checks the enterprises (the
  // district offices' returns come from totals, which the demo has not
  // run); the failed levels of each unit that failed, by unit code.
  std::map<std::string, std::string> CalculateAndCheck(const std::string &period) {
    std::map<std::string, std::string> failed;
    host.calc->CalculateUnits(period, [&] {
      if (host.calc->Context().CurrentKey().UnitType == "9")
        return;
      std::string levels;
      for (int i = 0; i < host.task->DataReports.Count(); ++i) {
        taskmodel::TReport *report =
            taskmodel::FileReportOf(*host.task, host.task->DataReports.Name(i));
        if (report && report->Kind == taskmodel::rkFixed)
          levels += host.audit->AuditReport(*report, true);
      }
      if (!levels.empty())
        failed[host.calc->Context().CurrentKey().UnitCode] = levels;
    });
    return failed;
  }

  TempDir dir;
  DemoCalcSink sink;
  CalcTaskHost host;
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
