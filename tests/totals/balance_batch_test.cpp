// The batch rounding balance over units of which some cannot be written:
// every other unit is balanced and written, the ones whose balanced values
// do not fit their fields are listed and keep their values.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/sheet/sheet_model.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "totals/balance/balance_reports.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// FIX: two amounts, their sum and a head count (an integer field), which
// in units of 10000 yuan with two decimals fits its field only below 50.
BuiltTask HeadCountTask(const std::map<std::string, std::string> &people) {
  BuiltTask task;
  task.name = "BALB";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收支", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"成本", taskmodel::dtNumeric, 14, 2},
              {"合计", taskmodel::dtNumeric, 14, 2, "B2+B3"},
              {"人数", taskmodel::dtInteger, 8, 0}};
  task.reports = {list, fix};
  for (const auto &[code, count] : people)
    task.units.push_back({code, "企业" + code, "", "0"});
  task.periods = {"202401--"};
  task.values = [people](const BuiltReport &report, const BuiltUnit &unit,
                         const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    return {"123456.78", "23456.78", "146913.56", people.at(unit.code)};
  };
  return task;
}

TEST(BatchBalance, UnitsThatCannotBeWrittenAreListedAndLeftTheOthersBalanced) {
  testsupport::TempDir dir;
  const std::map<std::string, std::string> people = {{"A", "3"}, {"B", "12345"}, {"C", "7"}};
  const auto folder = samples::builder::BuildTask(dir.path(), HeadCountTask(people));
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->AdjustRate = 10000;
  host.task->ReservedDec = 2;
  host.task->Options().NeedBalanceInBalance = true;

  std::vector<long> records;
  for (long r = 1; r <= host.Table("UL").RecordCount(); ++r)
    records.push_back(r);
  const std::vector<std::string> listed =
      totals::RoundBalanceAllUnits(*host.calc, records, nullptr);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], sheet::model::FillPlaceholders(totals::BalanceTooWideText,
                                                      {"B(企业B)", "FIX", "B5", "1.23"}));

  // What another program reads of the table: A and C in units of 10000
  // yuan, their sums holding; B as it was.
  std::map<std::string, std::vector<double>> stored;
  for (const auto &fields :
       testsupport::DbfPeerRecords("dbf", fs::ToNative(host.Table("FIX").FileName())))
    for (auto it = fields.end() - 4; it != fields.end(); ++it)
      stored[fields[1]].push_back(std::stod(*it));
  EXPECT_EQ(stored["B"], (std::vector<double>{123456.78, 23456.78, 146913.56, 12345}));
  const double source[] = {123456.78, 23456.78, 146913.56, 3};
  for (const char *unit : {"A", "C"}) {
    const std::vector<double> &v = stored[unit];
    ASSERT_EQ(v.size(), 4u) << unit;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(v[i], source[i] / 10000, 0.0101) << unit << i;
    EXPECT_EQ(std::lround(v[2] * 100), std::lround(v[0] * 100) + std::lround(v[1] * 100)) << unit;
    EXPECT_EQ(v[3], 0) << unit;
  }
}

} // namespace
