// The demo task: what `make run` opens and what later work calculates and
// checks. Its returns are made so that every formula and check holds; a
// district office's return is the sum of its enterprises'.
#include <array>
#include <string>
#include <vector>

#include "samples/builder/task_builder.h"

namespace samples::builder {
namespace {

using taskmodel::dtChar;
using taskmodel::dtInteger;

// Ten enterprises per district are assumed further on: DemoValues divides unit positions by 11 (an
// office and its ten) and loops to 10, so a change in the length of kDemoFirms must be carried
// there too.
constexpr std::array<const char *, 3> kDemoDistricts = {"东城分局", "西城分局", "南城分局"};
constexpr std::array<const char *, 10> kDemoFirms = {
    "华丰机械制造有限公司", "永盛纺织有限公司", "恒达建材有限公司",     "新源食品有限公司",
    "金桥物流有限公司",     "瑞祥商贸有限公司", "宏远电子科技有限公司", "丰泽农业发展有限公司",
    "安泰建筑工程有限公司", "明辉印刷有限公司"};
constexpr std::array<const char *, 5> kDemoPeople = {"王建国", "李秀英", "张伟", "刘洋", "陈静"};
// Each code must also stand in the HY group of DemoCodeGroups, since DemoValues writes these into
// the column bound to that group.
constexpr std::array<const char *, 5> kDemoIndustries = {"C13", "C17", "C30", "G54", "E47"};

BuiltCell Money(const std::string &label, const std::string &formula = {}) {
  return {label, taskmodel::dtNumeric, 16, 2, formula, {}};
}

// Formulas and checks address the first row as B2, so the row at index i is Bi+2. Inserting or
// moving a row shifts the references here and the positions in the vectors that FirmNumbers and
// DemoValues return.
std::vector<BuiltReport> DemoReports() {
  BuiltReport units{"FMB", "企业基本情况表", taskmodel::rkFixed, {}, {}};
  units.rows = {{"单位名称", dtChar, 60, 0, {}, {}},
                {"法定代表人", dtChar, 20, 0, {}, {}},
                {"所属行业", dtChar, 3, 0, {}, "HY"},
                {"登记注册类型", dtChar, 3, 0, {}, "DJZCLX"},
                {"从业人数", dtInteger, 8, 0, {}, {}}};
  units.checks = {{"B6>=0", "从业人数不能为负数"}};

  BuiltReport balance{"ZCFZB", "资产负债表", taskmodel::rkFixed, {}, {}};
  balance.rows = {Money("流动资产合计"),      Money("非流动资产合计"),
                  Money("资产总计", "B2+B3"), Money("流动负债合计"),
                  Money("非流动负债合计"),    Money("负债合计", "B5+B6"),
                  Money("所有者权益合计"),    Money("负债和所有者权益总计", "B7+B8")};
  balance.checks = {{"B4=B9", "资产总计应等于负债和所有者权益总计"},
                    {"B2>=0", "流动资产合计不能为负数"}};

  BuiltReport income{"LRB", "利润表", taskmodel::rkFixed, {}, {}};
  income.rows = {Money("营业收入"),
                 Money("营业成本"),
                 Money("税金及附加"),
                 Money("期间费用"),
                 Money("营业利润", "B2-B3-B4-B5"),
                 Money("所得税费用"),
                 Money("净利润", "B6-B7")};
  income.checks = {{"B2>=B3", "营业成本不应大于营业收入"}, {"B7>=0", "所得税费用不能为负数"}};

  BuiltReport taxes{"NSB", "纳税情况表", taskmodel::rkFixed, {}, {}};
  // The second row takes the income tax from the income statement's B7; FirmNumbers fills it from
  // the same figure, so the stored value agrees with the formula.
  taxes.rows = {Money("增值税"), Money("企业所得税", "LRB->B7"), Money("个人所得税"),
                Money("其他税费"), Money("税收合计", "B2+B3+B4+B5")};
  taxes.checks = {{"B6>=B2", "税收合计不应小于增值税"}};

  BuiltReport products{"CPMX", "主要产品明细表", taskmodel::rkPlanar, {}, {}};
  products.rows = {{"产品名称", dtChar, 40, 0, {}, {}}, Money("产量"), Money("销售额")};
  return {units, balance, income, taxes, products};
}

std::vector<BuiltCodeGroup> DemoCodeGroups() {
  // The lengths 1 and 2 build codes in steps: C is a first-level code, and C13 adds two characters
  // below it.
  BuiltCodeGroup industry{"HY", {1, 2}, {}};
  industry.codes = {{"C", "制造业"},
                    {"C13", "农副食品加工业"},
                    {"C17", "纺织业"},
                    {"C30", "非金属矿物制品业"},
                    {"E", "建筑业"},
                    {"E47", "房屋建筑业"},
                    {"G", "交通运输、仓储和邮政业"},
                    {"G54", "道路运输业"}};
  BuiltCodeGroup kinds{"DJZCLX", {3}, {}};
  kinds.codes = {{"110", "国有企业"},
                 {"159", "其他有限责任公司"},
                 {"171", "私营独资企业"},
                 {"173", "私营有限责任公司"}};
  return {industry, kinds};
}

// The order matters: each district office comes directly before its ten enterprises, and
// DemoValues works out district and enterprise from the position alone.
std::vector<BuiltUnit> DemoUnits() {
  std::vector<BuiltUnit> units;
  for (std::size_t d = 0; d < kDemoDistricts.size(); ++d) {
    const std::string district = "3301" + std::to_string(d + 1) + "0000";
    units.push_back({district, kDemoDistricts[d], "", "9"});
    for (std::size_t f = 0; f < kDemoFirms.size(); ++f) {
      // Starting at 1001 keeps the suffix four digits wide, as long as the office's 0000: the
      // first district is 330110000 and its first enterprise 330111001.
      const std::string code = "3301" + std::to_string(d + 1) + std::to_string(1001 + f);
      units.push_back(
          {code, std::string(kDemoDistricts[d]).substr(0, 4) + kDemoFirms[f], district});
    }
  }
  return units;
}

// The numbers of one enterprise's return, all in whole yuan; firm counts
// the enterprises from 0 and month is 0 for the first period.
std::vector<long long> FirmNumbers(const std::string &report, int firm, int month) {
  // The scale is a multiple of 5000, so the divisions of it below leave no remainder. Enterprise 0
  // has 200000 in the first period and 205000 in the next.
  const long long scale = 100000LL * (firm % 7 + 2) + 5000LL * month;
  if (report == "ZCFZB") {
    long long current = 3 * scale, fixed = 5 * scale + 12345 * firm;
    long long shortDebt = 2 * scale, longDebt = scale + 2000 * firm;
    // Equity is what remains after debt, which makes both sides balance: for enterprise 0 in month
    // 0, 600000 + 1000000 in assets equals 600000 debt + 1000000 equity.
    long long debt = shortDebt + longDebt, equity = current + fixed - debt;
    return {current, fixed, current + fixed, shortDebt, longDebt, debt, equity, debt + equity};
  }
  if (report == "LRB") {
    long long revenue = 4 * scale + 777 * firm, cost = 3 * scale, levy = scale / 50,
              expenses = scale / 4;
    // The tax may be rounded down, but net profit is taken as the difference, so B6-B7 still
    // holds. Enterprise 1 in month 0: 219777 gives 54944 tax and 164833 net.
    long long operating = revenue - cost - levy - expenses, tax = operating / 4;
    return {revenue, cost, levy, expenses, operating, tax, operating - tax};
  }
  if (report == "NSB") {
    // Index 5 is the income tax, row B7 of LRB; moving it in that vector would break this
    // silently.
    long long vat = scale / 10 + 31 * firm, income = FirmNumbers("LRB", firm, month)[5];
    long long personal = scale / 100, other = scale / 40;
    return {vat, income, personal, other, vat + income + personal + other};
  }
  // CPMX ends here and gets no values, for enterprises and district offices alike.
  return {};
}

std::vector<std::string> Texts(const std::vector<long long> &numbers) {
  std::vector<std::string> texts;
  for (long long n : numbers)
    texts.push_back(std::to_string(n));
  return texts;
}

std::vector<std::string> DemoValues(const std::vector<BuiltUnit> &units, const BuiltReport &report,
                                    const BuiltUnit &unit, const std::string &bbq,
                                    const std::vector<std::string> &periods) {
  // Every period but the first counts as month 1, so a third period would repeat the second one's
  // figures.
  const int month = bbq == periods.front() ? 0 : 1;
  int index = 0;
  // The search has no end test: the unit must be one of units.
  while (units[static_cast<std::size_t>(index)].code != unit.code)
    ++index;
  // Position 13, for example, is district 1 and enterprise 1 within it, which FirmNumbers knows as
  // 1 * 10 + 1 = 11.
  const int district = index / 11;
  const int firm = index % 11 - 1; // -1: the district office
  // Shared by the enterprise's own row and the office's total so that the two agree; the first
  // district adds up to 515.
  const auto staff = [district](int f) { return 20 + 7 * f + district; };
  if (report.name == "FMB") {
    if (firm < 0) {
      int total = 0;
      for (int f = 0; f < 10; ++f)
        total += staff(f);
      return {unit.name, "", "", "", std::to_string(total)};
    }
    return {unit.name, kDemoPeople[static_cast<std::size_t>(firm) % kDemoPeople.size()],
            kDemoIndustries[static_cast<std::size_t>(firm) % kDemoIndustries.size()],
            firm % 3 == 0 ? "173" : "159", std::to_string(staff(firm))};
  }
  if (firm >= 0)
    return Texts(FirmNumbers(report.name, district * 10 + firm, month));
  // Adding row by row keeps the formulas true for the office, as they only add and subtract. The
  // tax is summed, not recomputed from the summed profit, because the rounding would differ.
  std::vector<long long> sums;
  for (int f = 0; f < 10; ++f) {
    std::vector<long long> numbers = FirmNumbers(report.name, district * 10 + f, month);
    // The first pass sizes the sums with zeros; later passes change nothing, since a report has
    // the same number of rows for every enterprise.
    sums.resize(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
      sums[i] += numbers[i];
  }
  return Texts(sums);
}

} // namespace

BuiltTask DemoTask() {
  BuiltTask task;
  task.name = "Demo";
  task.caption = "税收调查演示任务";
  task.bbqKind = taskmodel::Pro_Type_month;
  task.reports = DemoReports();
  task.codeGroups = DemoCodeGroups();
  task.units = DemoUnits();
  task.periods = {"202411--", "202412--"};
  // The callback holds its own copies of units and periods, as task is a local here. They are
  // copied at this point, so both must be filled before it.
  task.values = [units = task.units, periods = task.periods](
                    const BuiltReport &report, const BuiltUnit &unit, const std::string &bbq) {
    return DemoValues(units, report, unit, bbq, periods);
  };
  return task;
}

} // namespace samples::builder
