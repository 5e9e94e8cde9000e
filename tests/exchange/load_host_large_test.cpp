// A package of more than 10,000 units through the load host: the rows it
// replaced are packed away once after its last unit, and every unit of the
// package is there afterwards with its values and only its new rows.
#include <gtest/gtest.h>

#include <cstdio>

#include "exchange/access/task_access.h"
#include "exchange/load/load_host.h"
#include "exchange/packages/package10.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {
namespace {

constexpr int kUnits = 10050;
constexpr int kHeld = 100; // units the upper level holds already

std::string Code(int u) {
  char code[16];
  std::snprintf(code, sizeof code, "U%05d", u);
  return code;
}

// A summary unit over `count` enterprises: a number per unit, one row
// each, whose text says which level wrote it.
samples::builder::BuiltTask ManyUnits(int count, const std::string &level) {
  samples::builder::BuiltTask task;
  task.name = "MANY";
  task.caption = "大量单位";
  task.reports = {
      {"DWXX",
       "单位信息",
       taskmodel::rkFixed,
       {{"单位名称", taskmodel::dtChar, 40, 0, "", ""}},
       {}},
      {"ZB", "收支表", taskmodel::rkFixed, {{"收入", taskmodel::dtNumeric, 14, 2, "", ""}}, {}},
      {"MX", "明细", taskmodel::rkPlanar, {{"纳税人", taskmodel::dtChar, 20, 0, "", ""}}, {}},
  };
  task.units.push_back({"9000", "汇总局", "", "9"});
  for (int u = 0; u < count; ++u)
    task.units.push_back({Code(u), "单位" + Code(u), "9000", "0"});
  task.periods = {AccessPeriod1};
  task.values = [level](const samples::builder::BuiltReport &report,
                        const samples::builder::BuiltUnit &unit,
                        const std::string &) -> std::vector<std::string> {
    if (report.name == "DWXX")
      return {unit.name};
    return {level == "lower" ? unit.code.substr(1) : "1"};
  };
  task.planarRows = [level](const samples::builder::BuiltReport &,
                            const samples::builder::BuiltUnit &unit, const std::string &) {
    return std::vector<std::vector<std::string>>{{level + unit.code}};
  };
  return task;
}

TEST(LoadHostLarge, MoreThanTenThousandUnitsAllArrive) {
  AccessSession lower{ManyUnits(kUnits, "lower")};
  AccessSession upper{ManyUnits(kHeld, "upper")};
  for (AccessSession *session : {&lower, &upper}) {
    session->task->RegInfo.Guid = "{MANY}";
    session->task->RegInfo.MainVersion = "1";
  }
  upper.task->RegInfo.UserId = "8000";
  upper.task->Options().Option.RecieveUnExistUserMode = 2;

  exchange::ITask &from = lower.Access();
  std::vector<int> records;
  exchange::IRpReportData *units = from.GetUnitReport()->GetData();
  for (bool more = units->First(); more; more = units->Next())
    if (units->GetUserId() != "9000")
      records.push_back(units->GetRecNo());
  const std::string file = fs::FromNative((lower.dir.path() / "MANY.PAT").string());
  exchange::packages::TPackage10Writer writer;
  writer.Task = &from;
  ASSERT_EQ(writer.Write(file, records), kUnits);

  exchange::load::TLoadDataHost host;
  int asked = 0;
  // The units held already are loaded over, asked once.
  host.Ask = [&asked](const exchange::load::TLoadQuestion &, bool &dontAsk) {
    ++asked;
    dontAsk = true;
    return 1;
  };
  host.SetTask(&upper.Access());
  ASSERT_TRUE(host.LoadPackageFile(nullptr, file)) << ::testing::PrintToString(host.Details());
  EXPECT_LE(asked, 2) << "the existing units and the change log, once each";
  EXPECT_EQ(host.AcceptedUnits(), kUnits);

  exchange::ITask &to = upper.Access();
  exchange::IRpReportData *zb = to.GetReportByName("ZB")->GetData();
  exchange::IRpReportData2 *mx = to.GetReportByName("MX")->GetData2();
  int missing = 0, wrong = 0;
  for (int u = 0; u < kUnits; ++u) {
    const std::string code = Code(u);
    if (!zb->Locate(AccessPeriod1, code, "0")) {
      ++missing;
      continue;
    }
    if (std::stoi(zb->GetValue(0)) != u)
      ++wrong;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(wrong, 0) << zb->GetValue(0);
  EXPECT_EQ(to.GetReportByName("MX")->GetData()->GetTable()->RecordCount(), kUnits + 1)
      << "one row a unit and the summary unit's, the replaced rows packed away";
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, Code(7), "0", true));
  ASSERT_TRUE(mx->FirstRow());
  EXPECT_EQ(mx->GetValue(0), "lower" + Code(7));
}

} // namespace
} // namespace exchangetest
