// The batch rounding balance of a variable-length table: every row keeps
// its own sum, a unit's total row keeps the sum of its rows, the balanced
// rows are written in place while another program holds the table open.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>
#include <random>

#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/sheet/sheet_edit_state.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "taskmodel/units/unit_records.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/held_table.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "tests/totals/coded_rows_task.h"
#include "totals/balance/balance_reports.h"
#include "totals/balance/balance_saved.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;
using TPlanarRows = std::vector<std::vector<std::string>>;

// MX: A3 and B3 amounts, C3 = A3 + B3, all summed; rows per unit as given.
BuiltTask PlanarTask(std::vector<BuiltUnit> units, std::map<std::string, TPlanarRows> rows) {
  BuiltTask task;
  task.name = "PLB";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport mx{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  mx.rows = {{"甲", taskmodel::dtNumeric, 14, 2},
             {"乙", taskmodel::dtNumeric, 14, 2},
             {"合计", taskmodel::dtNumeric, 14, 2, "A3+B3"}};
  mx.autoSum = true; // the total row sums every column
  task.reports = {list, mx};
  task.units = std::move(units);
  task.periods = {"202401--"};
  task.values = [](const BuiltReport &, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> { return {unit.name}; };
  task.planarRows = [rows](const BuiltReport &, const BuiltUnit &unit, const std::string &) {
    return rows.at(unit.code);
  };
  return task;
}

// Cents (not negative) as the decimal text of yuan.
std::string CentsText(long value) {
  return std::to_string(value / 100) + "." + (value % 100 < 10 ? "0" : "") +
         std::to_string(value % 100);
}

class PlanarBalanceTest : public ::testing::Test {
protected:
  void Open(const BuiltTask &built, double factor, int decimals) {
    folder = samples::builder::BuildTask(dir.path(), built);
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->AdjustRate = factor;
    host->task->ReservedDec = decimals;
    host->task->Options().NeedBalanceInBalance = true;
  }
  // The unit's last row becomes its total row.
  void MarkTotalRow(const std::string &unit) {
    taskmodel::TRpDataset &rows = host->Table("MX");
    const std::vector<long> records = taskmodel::UnitRecordNumbers(rows, "202401--", unit, "0", 18);
    ASSERT_FALSE(records.empty());
    rows.GotoRecNo(*std::max_element(records.begin(), records.end()));
    taskmodel::RewriteCurrentRecord(rows, [&rows] { rows.SetFieldText("ISHJ", "1"); });
  }
  std::vector<long> UnitRecords() {
    std::vector<long> records;
    taskmodel::TRpDataset &units = host->Table("UL");
    for (long r = 1; r <= units.RecordCount(); ++r)
      records.push_back(r);
    return records;
  }
  // Marks the unit's rows (in the order they were given): "1" a subtotal
  // row (OPTION "1"), "A" a lower unit's total row listed (OPTION "A"), "T"
  // the total row (ISHJ "1"), anything else a data row.
  void MarkRows(const std::string &unit, const std::string &btype, const std::string &marks) {
    taskmodel::TRpDataset &rows = host->Table("MX");
    std::vector<long> records = taskmodel::UnitRecordNumbers(rows, "202401--", unit, btype, 18);
    std::sort(records.begin(), records.end());
    ASSERT_EQ(records.size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
      rows.GotoRecNo(records[i]);
      taskmodel::RewriteCurrentRecord(rows, [&rows, mark = marks[i]] {
        rows.SetFieldText("OPTION", mark == '1' || mark == 'A' ? std::string(1, mark) : "0");
        rows.SetFieldText("ISHJ", mark == 'T' ? "1" : "0");
      });
    }
  }
  // The unit's values of the field (by its place in the record), in record
  // order.
  std::vector<double> Column(const std::string &unit, std::size_t field) {
    std::vector<double> out;
    for (const auto &fields : testsupport::DbfPeerRecords("dbf", TablePath()))
      if (fields[1] == unit)
        out.push_back(fields[field].empty() ? 0 : std::stod(fields[field]));
    return out;
  }
  std::string TablePath() { return fs::ToNative(host->Table("MX").FileName()); }
  // Balances every unit and gives what the checking script says of the
  // table before and after (its arguments after the two tables).
  std::string BalanceAllAndCheck(const std::string &arguments) {
    const std::string before = dir.file("before.dbf");
    std::filesystem::copy_file(TablePath(), before);
    const std::vector<std::string> incomplete =
        totals::RoundBalanceAllUnits(*host->calc, UnitRecords(), nullptr);
    EXPECT_TRUE(incomplete.empty()) << (incomplete.empty() ? "" : incomplete.front());
    return testsupport::RunCommandOutput(testsupport::PythonPath() + " " + SYS_SOURCE_DIR +
                                         "/tests/totals/check_planar_balance.py " + before + " " +
                                         TablePath() + " " + arguments);
  }
  // "<unit>" -> the rows' A|B|C joined by ";" in record order.
  std::map<std::string, std::string> Stored() {
    std::map<std::string, std::string> out;
    for (const auto &fields : testsupport::DbfPeerRecords("dbf", TablePath())) {
      std::string &unit = out[fields[1]];
      unit += (unit.empty() ? "" : ";") + fields[6] + "|" + fields[7] + "|" + fields[8];
    }
    return out;
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

// Units of 1000 without decimals; the amounts take no difference, so each
// row's sum is forced to the sum of its rounded amounts, and the total
// row's amounts must already be the sums of the rounded rows.
TEST_F(PlanarBalanceTest, HandWorkedRowsAndTotalRowAreBalancedAndWrittenInPlace) {
  Open(PlanarTask({{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}},
                  {{"A",
                    {{"1400.00", "1400.00", "2800.00"},
                     {"1600.00", "1600.00", "3200.00"},
                     {"3000.00", "3000.00", "6000.00"}}},
                   {"B", {{"2500.00", "2500.00", "5000.00"}, {"-1499.00", "0.00", "-1499.00"}}}}),
       1000, 0);
  MarkTotalRow("A");
  for (const char *amount : {"A3", "B3"})
    host->Report("MX").DataCellByField(amount)->swoption = 0;

  // 2.8 and 3.2 would round to 3 each; the rows force 2 and 4, which keep
  // the total row's 6. An empty amount stays empty.
  testsupport::THeldTable peer(TablePath(), [](xbase::Data4 *table) {
    return xbase::d4go(table, 1) == 0 &&
           std::string(xbase::f4str(xbase::d4field(table, "C3"))).find("2.00") != std::string::npos;
  });
  ASSERT_TRUE(peer.Holding());
  testsupport::StopProgress progress;
  bool runningInside = false;
  progress.OnStep = [&runningInside] { runningInside = totals::BatchBalanceRunning(); };
  const std::vector<std::string> incomplete =
      totals::RoundBalanceAllUnits(*host->calc, UnitRecords(), &progress);
  EXPECT_TRUE(incomplete.empty()) << (incomplete.empty() ? "" : incomplete.front());
  EXPECT_TRUE(peer.Finish());
  EXPECT_TRUE(runningInside);
  EXPECT_FALSE(totals::BatchBalanceRunning());

  const auto stored = Stored();
  EXPECT_EQ(stored.at("A"), "1.0000|1.0000|2.0000;2.0000|2.0000|4.0000;3.0000|3.0000|6.0000");
  EXPECT_EQ(stored.at("B"), "3.0000|3.0000|6.0000;-1.0000|0.0000|-1.0000");
}

TEST_F(PlanarBalanceTest, ProtectedTasksAndStopsLeaveTheRowsAndTheRunningFlagAlone) {
  Open(PlanarTask({{"A", "企业A", "", "0"}}, {{"A", {{"1400.00", "1400.00", "2800.00"}}}}), 1000,
       0);
  const auto before = Stored();
  host->task->Options().InProtect = true;
  try {
    totals::RoundBalanceAllUnits(*host->calc, UnitRecords(), nullptr);
    ADD_FAILURE() << "a protected task was balanced";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(std::string(e.what()), sheet::model::ProtectedTaskText);
  }
  host->task->Options().InProtect = false;
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  EXPECT_THROW(totals::RoundBalanceAllUnits(*host->calc, UnitRecords(), &progress),
               rtl::ECancelException);
  EXPECT_FALSE(totals::BatchBalanceRunning());
  EXPECT_EQ(Stored(), before);
}

// Random rows with a total row, all cells free to take differences; the
// script reads both tables and checks every relation with exact decimals.
TEST_F(PlanarBalanceTest, RandomRowsBalanceAsAnIndependentScriptChecks) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<long> cents(-9999999, 99999999);
  std::vector<BuiltUnit> units;
  std::map<std::string, TPlanarRows> rows;
  auto text = [](long value) {
    const long whole = std::labs(value);
    return std::string(value < 0 ? "-" : "") + std::to_string(whole / 100) + "." +
           (whole % 100 < 10 ? "0" : "") + std::to_string(whole % 100);
  };
  for (int u = 0; u < 12; ++u) {
    const std::string code = "U" + std::to_string(u);
    units.push_back({code, "企业" + code, "", "0"});
    long sumB = 0, sumC = 0;
    TPlanarRows &unit = rows[code];
    for (int k = 0; k < 2 + u % 5; ++k) {
      const long b = cents(random), c = cents(random);
      unit.push_back({text(b), text(c), text(b + c)});
      sumB += b;
      sumC += c;
    }
    unit.push_back({text(sumB), text(sumC), text(sumB + sumC)});
  }
  Open(PlanarTask(units, rows), 10000, 1);
  for (const BuiltUnit &unit : units)
    MarkTotalRow(unit.code);
  EXPECT_EQ(BalanceAllAndCheck("10000 1 C3 A3 B3"), "ok 12\n");
}

// Rows coded in the group HY (01 > 0101, 0102; 02 > 0201) in thousands
// without decimals. A row sums into the subtotal row of its code's parent
// where the unit has one (as totals write them: OPTION "1", the parent's
// code), else into the total row; the code's caption plays no part. Each
// case: the rows' marks ("1" subtotal, "T" total), codes, amounts and the
// balanced amounts.
TEST_F(PlanarBalanceTest, RowsSumIntoTheSubtotalRowOfTheirParentCodeElseIntoTheTotalRow) {
  struct TCase {
    std::string unit, btype;
    int mode; // the report's totals mode
    std::string marks;
    std::vector<std::string> codes, amounts;
    std::vector<double> balanced;
  };
  const std::vector<TCase> cases = {
      // 1.3 + 1.45 against 2.75: the subtotal keeps 3 against the total,
      // and 0102, nearest to 2, takes the step below it.
      {"A",
       "0",
       4,
       "1..1.T",
       {"01", "0101", "0102", "02", "0201", ""},
       {"2750.00", "1300.00", "1450.00", "2200.00", "2200.00", "4950.00"},
       {3, 1, 2, 2, 2, 5}},
      // No subtotal rows: every row sums into the total row.
      {"B",
       "0",
       4,
       "...T",
       {"0101", "0102", "0201", ""},
       {"1300.00", "1450.00", "2200.00", "4950.00"},
       {1, 2, 2, 5}},
      // A summary unit's special code is written but not counted by the
      // totals: the total row holds 01 alone, 0201 rounds on its own.
      {"S",
       "9",
       4,
       "1...T",
       {"01", "0101", "0102", "0201", ""},
       {"2750.00", "1300.00", "1450.00", "2600.00", "2750.00"},
       {3, 1, 2, 3, 3}},
      // A summary unit listing its lower units' rows: the first lower unit's
      // subtotal 01 and its total (小计) are listed beside its rows, the
      // second's 0101 joins no subtotal of the first; the total row sums
      // the listed rows alone.
      {"L",
       "9",
       1,
       "1..A.AT",
       {"01", "0101", "0102", "", "0101", "", ""},
       {"2750.00", "1300.00", "1450.00", "2750.00", "1000.00", "1000.00", "3750.00"},
       {3, 1, 2, 3, 1, 1, 4}},
  };
  std::vector<BuiltUnit> units;
  std::map<std::string, TPlanarRows> rows;
  for (const TCase &c : cases) {
    units.push_back({c.unit, "企业" + c.unit, "", c.btype});
    for (std::size_t i = 0; i < c.codes.size(); ++i)
      rows[c.unit].push_back({"", c.codes[i], c.amounts[i], ""});
  }
  BuiltTask built = totalstest::CodedRowsTask("PLC", 14, units, "202401--");
  built.planarRows = [rows](const BuiltReport &, const BuiltUnit &unit, const std::string &) {
    return rows.at(unit.code);
  };
  Open(built, 1000, 0);
  taskmodel::TReport &mx = host->Report("MX");
  mx.D2HZCodeCellName = "B3";
  mx.Specialcodelist.Add("0201");
  for (const TCase &c : cases)
    MarkRows(c.unit, c.btype, c.marks);

  // Units are listed in the unit table in their order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    mx.D2GatherType = static_cast<std::uint8_t>(cases[i].mode);
    const std::vector<std::string> incomplete =
        totals::RoundBalanceAllUnits(*host->calc, {static_cast<long>(i) + 1}, nullptr);
    EXPECT_TRUE(incomplete.empty()) << (incomplete.empty() ? "" : incomplete.front());
    EXPECT_EQ(Column(cases[i].unit, 8), cases[i].balanced) << cases[i].unit;
  }
}

// Random coded rows, each unit with or without the subtotal rows of 01 and
// 02, in any order, its total row last; the script checks every subtotal
// and total against the rows it stands for.
TEST_F(PlanarBalanceTest, RandomCodedRowsBalanceAsAnIndependentScriptChecks) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<long> cents(1, 99999999);
  const std::vector<std::string> leaves = {"0101", "0102", "0201"};
  const auto text = CentsText;
  std::vector<BuiltUnit> units;
  std::map<std::string, TPlanarRows> rows;
  std::map<std::string, std::string> marks;
  for (int u = 0; u < 12; ++u) {
    const std::string code = "U" + std::to_string(u);
    units.push_back({code, "企业" + code, "", "0"});
    std::map<std::string, long> tops; // top code -> sum of its leaves
    std::vector<std::pair<std::string, std::vector<std::string>>> unit;
    for (int k = 0; k < 2 + u % 5; ++k) {
      const std::string leaf = leaves[random() % leaves.size()];
      const long amount = cents(random);
      tops[leaf.substr(0, 2)] += amount;
      unit.push_back({".", {"", leaf, text(amount), ""}});
    }
    long total = 0;
    for (const auto &[top, sum] : tops) {
      total += sum;
      if (random() % 2)
        unit.push_back({"1", {"", top, text(sum), ""}});
    }
    std::shuffle(unit.begin(), unit.end(), random);
    unit.push_back({"T", {"", "", text(total), ""}});
    for (const auto &[mark, values] : unit) {
      marks[code] += mark;
      rows[code].push_back(values);
    }
  }
  BuiltTask built = totalstest::CodedRowsTask("PLR", 14, units, "202401--");
  built.planarRows = [rows](const BuiltReport &, const BuiltUnit &unit, const std::string &) {
    return rows.at(unit.code);
  };
  Open(built, 10000, 1);
  host->Report("MX").D2HZCodeCellName = "B3";
  for (const BuiltUnit &unit : units)
    MarkRows(unit.code, "0", marks[unit.code]);
  EXPECT_EQ(BalanceAllAndCheck("10000 1 --codes=B3:0101=01,0102=01,0201=02 C3"), "ok 12\n");
}

// A summary unit S listing its lower units' rows (totals mode 1, their
// total rows listed as "小计", OPTION "A") in thousands without decimals.
// L1's rows 1.3 and 1.34 balance to 1 and 2 under its total 3, L2's 1.6 to
// 2: S's total is tied to their sum 5 (on its own it would round 4.24 to
// 4), and its listed rows take the step where L1 did. Rows changed since
// the totals ran tie nothing and say so.
TEST_F(PlanarBalanceTest, ASummaryTotalIsTheSumOfItsLowerUnitsBalancedTotals) {
  const auto row = [](const char *amount) { return std::vector<std::string>{amount, "0", amount}; };
  Open(PlanarTask(
           {{"S", "总局", "", "9"}, {"L1", "企业1", "S", "0"}, {"L2", "企业2", "S", "0"}},
           {{"S", {row("1300"), row("1340"), row("2640"), row("1600"), row("1600"), row("4240")}},
            {"L1", {row("1300"), row("1340"), row("2640")}},
            {"L2", {row("1600"), row("1600")}}}),
       1000, 0);
  host->Report("MX").D2GatherType = 1;
  MarkRows("S", "9", "..A.AT");
  MarkRows("L1", "0", "..T");
  MarkRows("L2", "0", ".T");
  const std::vector<std::string> incomplete =
      totals::RoundBalanceAllUnits(*host->calc, UnitRecords(), nullptr);
  EXPECT_TRUE(incomplete.empty()) << (incomplete.empty() ? "" : incomplete.front());
  EXPECT_EQ(Column("L1", 6), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Column("L2", 6), (std::vector<double>{2, 2}));
  EXPECT_EQ(Column("S", 6), (std::vector<double>{1, 2, 3, 2, 2, 5}));
  EXPECT_EQ(Column("S", 8), (std::vector<double>{1, 2, 3, 2, 2, 5}));

  // L2's total no longer what S summed: S's total stays its own, reported.
  taskmodel::TRpDataset &rows = host->Table("MX");
  const std::vector<long> records = taskmodel::UnitRecordNumbers(rows, "202401--", "L2", "0", 18);
  rows.GotoRecNo(*std::max_element(records.begin(), records.end()));
  taskmodel::RewriteCurrentRecord(rows, [&rows] { rows.SetFieldText("A3", "2000"); });
  const std::vector<std::string> stale = totals::RoundBalanceAllUnits(*host->calc, {1}, nullptr);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_NE(stale.front().find(std::string("MX第6行合计:A列=下级单位合计之和") +
                               totals::PlanarLowerStaleText),
            std::string::npos)
      << stale.front();
}

// Random trees T > S1, S2 (summary units) > two or three firms each, and a
// firm U under T, the table listing lower units' rows (mode 1, the lower
// units' total rows listed as "小计"), every summary's rows made as the
// totals make them, the units listed top down. The script checks every
// row, every total against its rows and every summary's total against its
// lower units' balanced totals.
TEST_F(PlanarBalanceTest, RandomTreesBalanceSoThatSummaryTotalsAddUpAsAnIndependentScriptChecks) {
  std::mt19937 random(20261218);
  std::uniform_int_distribution<long> cents(1, 99999999);
  const auto text = CentsText;
  std::vector<BuiltUnit> units;
  std::map<std::string, TPlanarRows> rows;
  std::map<std::string, std::string> marks;
  std::map<std::string, std::vector<long>> amounts; // the rows totals count, A then B
  // A summary's rows: each lower unit's rows as they stand (its "A" rows
  // kept), then its total row as "A"; then the total of the rows counted.
  auto list = [&](const std::string &code, const std::vector<std::string> &lower) {
    long a = 0, b = 0;
    for (const std::string &unit : lower) {
      const std::string &own = marks[unit];
      for (std::size_t i = 0; i < own.size(); ++i) {
        marks[code] += own[i] == 'T' ? 'A' : own[i];
        rows[code].push_back(rows[unit][i]);
      }
      for (std::size_t i = 0; i < amounts[unit].size(); i += 2) {
        a += amounts[unit][i];
        b += amounts[unit][i + 1];
      }
      amounts[code].insert(amounts[code].end(), amounts[unit].begin(), amounts[unit].end());
    }
    rows[code].push_back({text(a), text(b), text(a + b)});
    marks[code] += 'T';
  };
  auto firm = [&](const std::string &code) {
    long a = 0, b = 0;
    for (int k = 0; k < 2 + static_cast<int>(random() % 3); ++k) {
      const long x = cents(random), y = cents(random);
      rows[code].push_back({text(x), text(y), text(x + y)});
      marks[code] += '.';
      amounts[code].insert(amounts[code].end(), {x, y});
      a += x;
      b += y;
    }
    rows[code].push_back({text(a), text(b), text(a + b)});
    marks[code] += 'T';
  };
  for (int t = 0; t < 3; ++t) {
    const std::string top = "T" + std::to_string(t);
    units.push_back({top, "总局" + top, "", "9"});
    std::vector<std::string> lower;
    for (int s = 1; s <= 2; ++s) {
      const std::string summary = top + "S" + std::to_string(s);
      units.push_back({summary, "分局" + summary, top, "9"});
      std::vector<std::string> firms;
      for (int f = 0; f < 2 + static_cast<int>(random() % 2); ++f) {
        firms.push_back(summary + "F" + std::to_string(f));
        units.push_back({firms.back(), "企业" + firms.back(), summary, "0"});
        firm(firms.back());
      }
      list(summary, firms);
      lower.push_back(summary);
    }
    lower.push_back(top + "U");
    units.push_back({lower.back(), "企业" + lower.back(), top, "0"});
    firm(lower.back());
    list(top, lower);
  }
  Open(PlanarTask(units, rows), 10000, 1);
  host->Report("MX").D2GatherType = 1;
  for (const BuiltUnit &unit : units)
    MarkRows(unit.code, unit.btype, marks[unit.code]);
  const std::string tree = "--tree=" + fs::ToNative(host->Table("UL").FileName());
  EXPECT_EQ(BalanceAllAndCheck("10000 1 " + tree + " C3 A3 B3"),
            "ok " + std::to_string(units.size()) + "\n");
}

// Opens the task afresh, as the program would, and saves the balance of a
// unit's rows in units of `factor`.
void SaveUnitBalance(const std::filesystem::path &folder, const std::string &unit, double factor) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->AdjustRate = factor;
  host.task->ReservedDec = 0;
  taskmodel::TTaskContext &context = host.task->Context();
  context.SetBbq("202401--");
  context.CurrentUnitId = unit;
  context.CurrentBtype = "0";
  context.BalanceState = 3;
  ASSERT_TRUE(totals::RoundBalanceUnit(*host.calc, true).Complete());
  totals::SaveBalanceResult(*host.calc);
}

// A scratch table a stopped swap leaves beside the saved one; the next
// save drops it.
void DropScratchTables(const std::filesystem::path &folder) {
  std::vector<std::filesystem::path> scratch;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find("$rb") != std::string::npos)
      scratch.push_back(entry.path());
  for (const std::filesystem::path &path : scratch)
    std::filesystem::remove(path);
}

// Saving A's rows again while another program holds every table of the
// task (the saved results among them), and killed at any point: B's
// result never changes, A's is the old one or the new one, whole, and the
// holder reads what a new opener reads.
TEST_F(PlanarBalanceTest, ASavedResultIsReplacedWholeWhileHeldOrKilled) {
  Open(PlanarTask({{"A", "企业A", "", "0"}, {"B", "企业B", "", "0"}},
                  {{"A",
                    {{"1400.00", "1400.00", "2800.00"},
                     {"1600.00", "1600.00", "3200.00"},
                     {"3000.00", "3000.00", "6000.00"}}},
                   {"B", {{"2500.00", "2500.00", "5000.00"}, {"2500.00", "2500.00", "5000.00"}}}}),
       1000, 0);
  MarkTotalRow("A");
  MarkTotalRow("B");
  host.reset();
  SaveUnitBalance(folder, "A", 1000);
  SaveUnitBalance(folder, "B", 1000);
  const xbasetest::TaskRecords old = xbasetest::ExpectWholeTables(folder, "saved");
  const std::filesystem::path target = dir.path() / "t" / folder.filename();
  const auto run = [&target] { SaveUnitBalance(target, "A", 100); };

  xbasetest::CopyTaskFolder(folder, target);
  xbase::io::killBeforeChange = LONG_MAX;
  run();
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target, "saved again");
  ASSERT_GT(total, 2);
  const auto changed = [&old, &landed] {
    std::vector<std::string> tables;
    for (const auto &[table, texts] : landed)
      if (texts != old.at(table))
        tables.push_back(std::filesystem::path(table).filename().string());
    return tables;
  };
  ASSERT_EQ(changed(), std::vector<std::string>{"MX.dbf"}); // A's result only
  for (const auto &[table, texts] : landed)
    if (texts != old.at(table)) {
      EXPECT_NE(table.find("202401--A0"), std::string::npos) << table;
    }

  std::vector<long> points = xbasetest::KillPoints(total, 24);
  points.insert(points.begin(), 0);
  for (const long n : points) {
    const std::string when =
        "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    xbasetest::CopyTaskFolder(folder, target);
    xbasetest::TableHolder holder(target);
    ASSERT_TRUE(holder.Ready()) << when;
    ASSERT_EQ(xbasetest::RunTaskKilled(run, n), n != 0) << when;
    DropScratchTables(target);
    const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target, when);
    if (n == 0) {
      EXPECT_EQ(now, landed) << when;
    }
    for (const auto &[table, texts] : now)
      EXPECT_TRUE(texts == old.at(table) || texts == landed.at(table)) << when << ": " << table;
    xbasetest::ExpectPeerAgrees(target, when);
    EXPECT_EQ(holder.Read(), xbasetest::HeldText(now)) << when;
    if (HasFailure())
      return;
  }
}

} // namespace
