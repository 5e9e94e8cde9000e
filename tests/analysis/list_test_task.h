// The task list analyses are tested on: a summary unit over eight basic
// units with incomes (ties at 30 and 10.5, one below zero) and head
// counts in one period, one unit named so that it would add a term if it
// were pasted into a formula; and the units' values as python3-dbf reads
// them from the built tables.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/support/run_command.h"

namespace listtest {

inline constexpr const char *kListPeriod = "202403--";
inline const std::string kListHostileName = "企业\"+\"1";

inline samples::builder::BuiltTask ListTask() {
  using samples::builder::BuiltReport;
  using samples::builder::BuiltUnit;
  samples::builder::BuiltTask task;
  task.name = "LISTS";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "收入表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}, {"人数", taskmodel::dtInteger, 8, 0}};
  task.reports = {units, fix};
  task.units = {{"R", "总局", "", "9"}};
  const char *incomes[] = {"50.25", "10.50", "30.00", "10.50", "70.00", "30.00", "-4.75", "12.00"};
  for (int i = 0; i < 8; ++i)
    task.units.push_back({"E" + std::to_string(i),
                          i == 3 ? kListHostileName : "企业" + std::to_string(i), "R", "0"});
  task.periods = {kListPeriod};
  task.values = [incomes](const BuiltReport &report, const BuiltUnit &unit,
                          const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    if (unit.btype == "9")
      return {"0", "1"};
    const int i = unit.code[1] - '0';
    return {incomes[i], std::to_string(1 + (i * 5) % 7)};
  };
  task.userList = true;
  return task;
}

struct ListPeerUnit {
  std::string name;
  double income = 0;
  double people = 0;
};

// The basic units of the period as the peer reads the income table.
inline std::vector<ListPeerUnit> ListPeerUnits(taskmodel::TRpDataset &incomes) {
  std::map<std::string, std::string> names;
  for (const samples::builder::BuiltUnit &unit : ListTask().units)
    names[unit.code] = unit.name;
  std::vector<ListPeerUnit> peer;
  for (auto &f : testsupport::DbfPeerRecords("dbf", fs::ToNative(incomes.FileName())))
    if (f.size() > 6 && f[2] == "0" && f[0] == kListPeriod)
      peer.push_back({names[f[1]], std::stod(f[5]), std::stod(f[6])});
  return peer;
}

// The units a list shows, the test's own way: sorted by income (ties in
// the peer's order), reversed when descending, cut to the top N (at least
// one) with the ties of the last one kept.
inline std::vector<ListPeerUnit> ExpectedListUnits(std::vector<ListPeerUnit> units, bool top, int n,
                                                   bool descending) {
  std::stable_sort(units.begin(), units.end(), [](const ListPeerUnit &a, const ListPeerUnit &b) {
    return a.income < b.income;
  });
  if (descending)
    std::reverse(units.begin(), units.end());
  if (top) {
    std::size_t keep = static_cast<std::size_t>(std::max(n, 1));
    while (keep < units.size() && units[keep].income == units[keep - 1].income)
      ++keep;
    units.resize(std::min(keep, units.size()));
  }
  return units;
}

} // namespace listtest
