// Totals over the unit tree, checked against sums the test makes itself
// from the tables as python3-dbf reads them.
#include "totals/sums/unit_tree_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/gbk/gbk.h"
#include "platform/rtl/exception.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"
#include "tests/support/temp_dir.h"
#include "units/list/user_list.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

// The period that is totalled: fixtures make it the context's current period before a run, and
// PeerRecords filters on it afterwards. The trailing dashes belong to the key, so a record
// appended by hand must carry the same text in BBQ to be found.
constexpr const char *kSumPeriod = "202401--";

// Five levels R > A > B > C > C1; A2 has no return in FIX, O1 hangs
// under a unit nobody has, and the second period must stay out of the sums.
BuiltTask TreeSumTask() {
  // Base incomes follow from the code: C1 gives 2*7 + 49 = 63, stored as 63.25, and C2 gives
  // 64.25. Re-totalled from the top, C becomes 127.50, B 190.75 with B1, A 254.00 with A1 and R
  // 317.25 with R1.
  BuiltTask task;
  task.name = "TREESUM";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  // 户数 starts at 0 in every record and receives the unit count of a run, although the unit list is
  // not marked autoSum here.
  units.rows = {{"名称", taskmodel::dtChar, 40, 0},
                {"户数", taskmodel::dtInteger, 6, 0, "", "", "户数"}};
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"人数", taskmodel::dtInteger, 8, 0},
              {"备注", taskmodel::dtChar, 20, 0}};
  fix.autoSum = true;
  // Without autoSum this report must come through a run unchanged. Its summary units hold 7 and
  // its base units 1, so a sum written by mistake would show.
  BuiltReport other{"NOSUM", "不汇总表", taskmodel::rkFixed, {}, {}};
  other.rows = {{"金额", taskmodel::dtNumeric, 14, 2}};
  task.reports = {units, fix, other};
  task.units = {{"R", "总局", "", "9"},     {"A", "一局", "R", "9"},    {"B", "二局", "A", "9"},
                {"C", "三局", "B", "9"},    {"C1", "企业C1", "C", "0"}, {"C2", "企业C2", "C", "0"},
                {"B1", "企业B1", "B", "0"}, {"A1", "企业A1", "A", "0"}, {"A2", "企业A2", "A", "0"},
                {"R1", "企业R1", "R", "0"}, {"O1", "孤儿", "ZZ", "0"}};
  task.periods = {kSumPeriod, "202402--"};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    const bool summary = unit.btype == "9";
    // The second period's figures lie 1000 higher, so a record of the wrong period taken into a
    // sum shifts it far beyond any rounding.
    const int n =
        static_cast<int>(unit.code.size() * 7 + unit.code.back()) + (bbq == kSumPeriod ? 0 : 1000);
    if (report.name == "UL")
      return {unit.name, "0"};
    if (report.name == "NOSUM")
      return {summary ? "7" : "1"};
    // Tested after UL and NOSUM have returned, so A2 lacks a record in FIX only. It still stands
    // in the unit list and is counted, while adding nothing to the sums.
    if (unit.code == "A2")
      return {};
    // 999 is an old total that a run must replace, and a test can tell an untouched summary unit
    // by it. The text 保留 is not summable and must outlast the run.
    if (summary)
      return {"999.00", "999", "保留"};
    return {std::to_string(n) + ".25", std::to_string(n % 13), "基层"};
  };
  task.userList = true;
  return task;
}

// One table as python3-dbf reads it: the fields of each record by key
// "USERID|BTYPE" of the period.
std::map<std::string, std::vector<std::string>> PeerRecords(const std::string &path,
                                                            const std::string &period) {
  // Built from the helper's text output, one record a line with cells parted by '|'. Empty lines
  // and lines starting with '*' are dropped. Two records of one key would leave only the later one
  // in the map.
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(testsupport::DbfPeerOutput("dbf", fs::ToNative(path)));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '*')
      continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // std::getline yields no cell after a final '|', so an empty last field is absent from the
    // vector instead of being an empty string. Count the cells before indexing near the end of a
    // record.
    for (std::string cell; std::getline(cells, cell, '|');)
      fields.push_back(cell);
    // The size check must come first, since the period, USERID and BTYPE are read from cells 0 to
    // 2.
    if (fields.size() > 3 && fields[0] == period)
      out[fields[1] + "|" + fields[2]] = fields;
  }
  return out;
}

// Each test gets a freshly built task, runs a sum through the engine, then calls ReadPeers and
// compares the written totals with Expected. Expected takes nothing from the totals under test,
// only the tree and the base units' figures, so an error in the engine's adding cannot hide in
// both sides.
class TreeSumTest : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), TreeSumTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kSumPeriod;
    list = std::make_unique<units::TUserList>(18, &host->engine);
    list->Open(host->task->Paths().UserListPath(), false);
  }
  std::string TablePath(const std::string &report) { return host->Table(report).FileName(); }
  // The expected sum of a FIX field (5: 收入, 6: 人数) of a summary unit
  // re-totalled all the way down, from the peer's reading of the base units.
  double Expected(const std::string &code, std::size_t field) {
    // Walks down by superior code, which is cell 5 of a unit list record. A summary unit's stored
    // figure is ignored in favour of its own lower units, and a base unit without a FIX record
    // adds nothing. ReadPeers must have run, and the tree must have no loop, or the recursion does
    // not end.
    double sum = 0;
    for (const auto &[key, unit] : peerUnits) {
      if (unit[5] != code)
        continue;
      if (unit[2] == "9") {
        sum += Expected(unit[1], field);
      } else if (auto it = peerFix.find(key); it != peerFix.end()) {
        sum += std::stod(it->second[field]);
      }
    }
    return sum;
  }
  void ReadPeers() {
    // Both maps are snapshots. Call this again after a run, and copy a map first if its earlier
    // state is still needed.
    peerUnits = PeerRecords(TablePath("UL"), kSumPeriod);
    peerFix = PeerRecords(TablePath("FIX"), kSumPeriod);
  }
  totals::TUnitTreeSum Sum(lib::IProgress *progress = nullptr) {
    return totals::TUnitTreeSum(*host->calc, list.get(), progress);
  }

  // Members are destroyed in reverse order: the unit list goes before the host whose engine it was
  // given, and the temporary folder goes last, after the tables in it are done with.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  std::unique_ptr<units::TUserList> list;
  std::map<std::string, std::vector<std::string>> peerUnits, peerFix;
};

// NOSUM is handed over on purpose, so that leaving an unmarked report alone is the run's doing and
// not the caller's.
std::vector<taskmodel::TReport *> TreeReports(testsupport::CalcTaskHost &host) {
  return {&host.Report("UL"), &host.Report("FIX"), &host.Report("NOSUM")};
}

TEST_F(TreeSumTest, RetotalFromTheTopMatchesSumsOfTheBaseUnitsAndKeepsWhatIsNotSummed) {
  {
    // Starting at R with retotalLower, every summary unit below is made anew before its superior
    // adds it. None of the old 999 figures may reach a sum.
    totals::TUnitTreeSum sum(*host->calc, list.get(), nullptr);
    sum.SumUnitTree(TreeReports(*host), "R", false, true);
    EXPECT_EQ(sum.Totalled.size(), 4u); // C, B, A, R: each before its superior
  }
  ReadPeers();
  const auto nosum = PeerRecords(TablePath("NOSUM"), kSumPeriod);
  // Units counted: re-totalled branches count what is below them.
  const std::map<std::string, int> counts{{"C", 2}, {"B", 3}, {"A", 5}, {"R", 6}};
  for (const auto &[code, count] : counts) {
    SCOPED_TRACE(code);
    const std::vector<std::string> &fix = peerFix.at(code + "|9");
    EXPECT_DOUBLE_EQ(std::stod(fix[5]), Expected(code, 5));
    EXPECT_DOUBLE_EQ(std::stod(fix[6]), Expected(code, 6));
    EXPECT_EQ(fix[7], "保留");
    EXPECT_EQ(nosum.at(code + "|9")[5], "7.0000");
    EXPECT_EQ(std::stoi(peerUnits.at(code + "|9")[7]), count);
  }
  // Guards the comparisons above: if the peer's records could not be matched to the tree, Expected
  // would be 0 and prove little.
  EXPECT_GT(Expected("R", 5), 0);
}

TEST_F(TreeSumTest, WithoutOptionsOnlyTheStartUnitIsTotalledFromItsDirectLowerUnits) {
  auto sum = Sum();
  // A becomes 999.00 from B plus 63.25 from A1, 1062.25 in all, with A2 adding nothing.
  sum.SumUnitTree(TreeReports(*host), "A", false, false);
  EXPECT_EQ(sum.Totalled.size(), 1u);
  ReadPeers();
  // B still holds its own 999: A adds it as it stands.
  EXPECT_DOUBLE_EQ(std::stod(peerFix.at("A|9")[5]), std::stod(peerFix.at("A1|0")[5]) + 999.0);
  // B counts as one unit here because its branch was not re-totalled: B, A1 and A2. The full
  // re-total gives A 5.
  EXPECT_EQ(std::stoi(peerUnits.at("A|9")[7]), 3);
  EXPECT_EQ(peerFix.at("R|9")[5], "999.0000");
}

TEST_F(TreeSumTest, ClimbingTotalsEverySuperiorAndGivesListedSuperiorsTheirRecord) {
  // R loses its record of the period: the climb makes it from the list.
  {
    taskmodel::TRpDataset &units = host->Table("UL");
    // LocateRecord puts the table on R's record, and DeleteRecord then acts on the current record,
    // so nothing may move the table between the two.
    ASSERT_TRUE(
        host->tables->TableOf(host->Report("UL"))->LocateRecord({kSumPeriod, "R", "9", {}, {}}));
    units.DeleteRecord();
  }
  auto sum = Sum();
  // C is totalled first, then B, A and R, each adding the fresh figure of the one below. That is
  // why R equals the full sum of base units although retotalLower is off.
  sum.SumUnitTree(TreeReports(*host), "C", true, false);
  EXPECT_TRUE(sum.SummaryAdded);
  EXPECT_EQ(sum.Totalled.size(), 4u);
  ReadPeers();
  ASSERT_TRUE(peerUnits.count("R|9"));
  // The name must come from the user list, since the unit list's record of R for this period was
  // deleted.
  EXPECT_EQ(peerUnits.at("R|9")[6], "总局");
  EXPECT_DOUBLE_EQ(std::stod(peerFix.at("R|9")[5]), Expected("R", 5));
}

TEST_F(TreeSumTest, AStopHalfWayKeepsEveryFinishedUnitWhole) {
  testsupport::StopProgress stop;
  // Steps: A1 A2, B1, C1 C2; the sixth (C as B's lower unit) stops.
  stop.stopAt = 6;
  auto sum = Sum(&stop);
  EXPECT_THROW(sum.SumUnitTree(TreeReports(*host), "R", false, true), rtl::ECancelException);
  // Only C was complete when the stop came. B1, A1 and A2 had been passed as well, but their
  // superiors keep 999 because a unit's total is not written until all its lower units are in.
  EXPECT_EQ(sum.Totalled.size(), 1u);
  ReadPeers();
  EXPECT_DOUBLE_EQ(std::stod(peerFix.at("C|9")[5]), Expected("C", 5));
  EXPECT_EQ(std::stoi(peerUnits.at("C|9")[7]), 2);
  for (const char *untouched : {"B|9", "A|9", "R|9"})
    EXPECT_EQ(peerFix.at(untouched)[5], "999.0000") << untouched;
  // The exception must also leave the unit list on its main index, so that code using the table
  // after a cancelled run finds the order it expects.
  EXPECT_TRUE(gbk::SameText(host->Table("UL").TagName(), taskmodel::MainIndexTag));
}

// Lower units whose records lie out of their tree order, a deleted record
// and a unit without one: a re-total from the top leaves the sums python3-dbf
// adds up, byte for byte those of each summary unit totalled on its own.
TEST_F(TreeSumTest, LowerRecordsInAnyOrderOrDeletedAreSummedAsEachUnitAloneSumsThem) {
  taskmodel::TRpDataset &units = host->Table("UL");
  taskmodel::TRpDataset &fix = host->Table("FIX");
  for (const auto &[code, parent] : std::vector<std::pair<std::string, std::string>>{{"D", "R"},
                                                                                     {"E", "R"},
                                                                                     {"D1", "D"},
                                                                                     {"D2", "D"},
                                                                                     {"D3", "D"},
                                                                                     {"E1", "E"},
                                                                                     {"E2", "E"},
                                                                                     {"E3", "E"},
                                                                                     {"E4", "E"}}) {
    units.BeginAppend();
    units.SetFieldText("BBQ", kSumPeriod);
    units.SetFieldText("USERID", code);
    units.SetFieldText("UPID", parent);
    // In these added units a one-letter code is a summary unit and a longer one a base unit. The
    // FIX rows below use the same test, so the keys of the two tables agree.
    units.SetFieldText("BTYPE", code.size() == 1 ? "9" : "0");
    units.Post();
  }
  // D's lower units' records in the order D3, D1, D2; E4 has none.
  const char *const rows[][3] = {{"D", "999.00", "999"}, {"E", "999.00", "999"},
                                 {"D3", "0.07", "5"},    {"D1", "1234567.89", "2"},
                                 {"D2", "0.01", "1"},    {"E1", "9999999.99", "3"},
                                 {"E2", "5.50", "4"},    {"E3", "-3.33", "1"}};
  for (const auto &row : rows) {
    fix.BeginAppend();
    fix.SetFieldText("BBQ", kSumPeriod);
    fix.SetFieldText("USERID", row[0]);
    fix.SetFieldText("BTYPE", std::string(row[0]).size() == 1 ? "9" : "0");
    fix.SetFieldText(samples::builder::BuiltCellName(0), row[1]);
    fix.SetFieldText(samples::builder::BuiltCellName(1), row[2]);
    fix.Post();
  }
  ASSERT_TRUE(
      host->tables->TableOf(host->Report("FIX"))->LocateRecord({kSumPeriod, "E2", "0", {}, {}}));
  // E2 stays in the unit list but its 5.50 must not be added: E is 9999999.99 - 3.33 = 9999996.66.
  // With the deleted record it would be 10000002.16.
  fix.DeleteRecord();
  units.Flush();
  fix.Flush();

  Sum().SumUnitTree(TreeReports(*host), "R", false, true);
  ReadPeers();
  // Copied because the next ReadPeers overwrites peerFix.
  const auto fromTheTop = peerFix;
  // Counts follow the unit list and not the returns: E has 4 although E2's record is deleted and
  // E4 never had one. R is the former 6 plus 3 and 4.
  const std::map<std::string, int> counts{{"C", 2}, {"D", 3}, {"E", 4}, {"R", 13}};
  for (const auto &[code, count] : counts) {
    SCOPED_TRACE(code);
    EXPECT_DOUBLE_EQ(std::stod(peerFix.at(code + "|9")[5]), Expected(code, 5));
    EXPECT_DOUBLE_EQ(std::stod(peerFix.at(code + "|9")[6]), Expected(code, 6));
    EXPECT_EQ(std::stoi(peerUnits.at(code + "|9")[7]), count);
  }
  EXPECT_EQ(peerFix.at("E|9")[5], "9999996.6600");

  // These three have base units only below them, so totalling each alone without re-totalling must
  // give the same record as the run from the top.
  for (const char *code : {"C", "D", "E"})
    Sum().SumUnitTree(TreeReports(*host), code, false, false);
  ReadPeers();
  for (const char *code : {"C|9", "D|9", "E|9"})
    EXPECT_EQ(peerFix.at(code), fromTheTop.at(code)) << code;
}

TEST_F(TreeSumTest, ProtectedTasksAndReadonlyLoginsAreRefusedBeforeAnyWrite) {
  // The whole dump is compared at the end, so a write to any record of FIX shows, not just one to
  // a summary unit.
  const std::string before = testsupport::DbfPeerOutput("dbf", fs::ToNative(TablePath("FIX")));
  struct Case {
    std::function<void(taskmodel::TTask &)> set;
    const char *message;
  };
  const Case cases[] = {
      {[](taskmodel::TTask &t) { t.Options().InProtect = true; },
       "当前任务处于保护状态下，不能编辑！\r\n要取消保护状态，请按F5！"},
      {[](taskmodel::TTask &t) {
         t.SetRegUser("clerk");
         t.SetPasswordNeeded(true);
         t.LoginUser.UserRole = 2;
       },
       "只读用户，不能编辑！"},
  };
  for (const Case &c : cases) {
    c.set(*host->task);
    auto sum = Sum();
    try {
      sum.SumUnitTree(TreeReports(*host), "R", true, true);
      ADD_FAILURE() << c.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
    // Both settings are undone after each case. Otherwise the protection of the first would still
    // be in force and hide the readonly refusal of the second.
    host->task->Options().InProtect = false;
    host->task->SetPasswordNeeded(false);
  }
  EXPECT_EQ(testsupport::DbfPeerOutput("dbf", fs::ToNative(TablePath("FIX"))), before);
}

// A summed cell of the unit list itself is read from each lower unit's own
// record, beside another report's sums read from that report's table.
TEST(UnitTreeSumUnitListTest, TheUnitListsOwnSummedCellsAddEveryLowerUnitsRecord) {
  BuiltTask task;
  task.name = "SUMUL";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}, {"职工", taskmodel::dtNumeric, 10, 0}};
  units.autoSum = true;
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2}};
  fix.autoSum = true;
  task.reports = {units, fix};
  task.units = {{"R", "总局", "", "9"},     {"A", "一局", "R", "9"},    {"A1", "企业A1", "A", "0"},
                {"A2", "企业A2", "A", "0"}, {"R1", "企业R1", "R", "0"}, {"R2", "企业R2", "R", "0"}};
  task.periods = {kSumPeriod};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    const std::map<std::string, std::string> staff = {
        {"A1", "10"}, {"A2", "20"}, {"R1", "5"}, {"R2", "7"}};
    // staff holds base units only, and at() throws for an unknown code, so the summary test has to
    // come first.
    const std::string own = unit.btype == "9" ? "999" : staff.at(unit.code);
    return {report.name == "UL" ? unit.name : own + ".50", own};
  };
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), task), nullptr);
  host.task->Context().CurrentBbq = kSumPeriod;
  totals::TUnitTreeSum sum(*host.calc, nullptr, nullptr);
  sum.SumUnitTree({&host.Report("UL"), &host.Report("FIX")}, "R", false, true);
  // A summary unit's field as its table holds it.
  const auto field = [&](const std::string &report, const std::string &code, int row) {
    taskmodel::TRpDataset &t = host.Table(report);
    taskmodel::TRpPositionScope keep(t, "MainIndex");
    // A missing record yields -1, which equals none of the expected totals, so the comparison
    // fails instead of reading some other record.
    if (!t.Seek(
            taskmodel::MakeUnitKey(kSumPeriod, code, "9", host.tables->Options().UnitCodeWidth)))
      return -1.0;
    return std::stod(t.GetFieldText(samples::builder::BuiltCellName(row)));
  };
  // UL adds whole numbers: A is 10 + 20 and R is 30 + 5 + 7 = 42. FIX holds each figure with .50
  // added, so A is 10.50 + 20.50 = 31 and R is 31 + 5.50 + 7.50 = 44. Swapping the two tables'
  // records would show in these sums.
  EXPECT_EQ(field("UL", "A", 1), 30);
  EXPECT_EQ(field("UL", "R", 1), 42);
  EXPECT_EQ(field("FIX", "A", 0), 31);
  EXPECT_EQ(field("FIX", "R", 0), 44);
}

// Loops in the tree and a sum wider than its field.
BuiltTask FaultSumTask() {
  BuiltTask task;
  task.name = "SUMFAULT";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport narrow{"NARROW", "窄表", taskmodel::rkFixed, {}, {}};
  // Six characters with two decimals hold at most 999.99. Each lower unit's 600.00 fits, but P's
  // total of 1200.00 needs seven.
  narrow.rows = {{"金额", taskmodel::dtNumeric, 6, 2}};
  narrow.autoSum = true;
  task.reports = {units, narrow};
  // S is its own superior, and X and Y are each other's, which gives a loop of one step and a loop
  // of two. P is an ordinary branch used for the width fault.
  task.units = {{"S", "自环", "S", "9"}, {"X", "甲", "Y", "9"},     {"Y", "乙", "X", "9"},
                {"P", "宽局", "", "9"},  {"P1", "企业1", "P", "0"}, {"P2", "企业2", "P", "0"}};
  task.periods = {kSumPeriod};
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    return {unit.btype == "9" ? "1.00" : "600.00"};
  };
  return task;
}

TEST(UnitTreeSumFaultsTest, LoopsNameTheUnitAndWideSumsAreRefusedUnwritten) {
  testsupport::TempDir dir;
  const auto folder = samples::builder::BuildTask(dir.path(), FaultSumTask());
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().CurrentBbq = kSumPeriod;
  const std::vector<taskmodel::TReport *> reports{&host.Report("UL"), &host.Report("NARROW")};
  struct Case {
    const char *start;
    bool levelsUp, retotalLower;
    const char *message; // empty: runs through
  };
  // X without options runs through because only its direct lower unit Y is read and no path is
  // followed round the loop. Climbing or re-totalling from X does follow it, and the message names
  // the unit with its code and name.
  const Case cases[] = {
      {"S", false, true, "报表户上下级关系循环S(自环)!"},
      {"X", true, false, "报表户上下级关系循环X(甲)!"},
      {"X", false, true, "报表户上下级关系循环X(甲)!"},
      {"X", false, false, ""},
      {"P", false, false,
       "汇总结果超出表元宽度，没有保存：报表户P(宽局)，报表NARROW，表元金额，合计1200.00"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.start) + (c.levelsUp ? " up" : "") +
                 (c.retotalLower ? " down" : ""));
    totals::TUnitTreeSum sum(*host.calc, nullptr, nullptr);
    try {
      sum.SumUnitTree(reports, c.start, c.levelsUp, c.retotalLower);
      // Reached only when nothing was thrown, so a case that expects a message fails here. An
      // unexpected exception fails in the handler, where its text is compared with the empty one.
      EXPECT_STREQ(c.message, "");
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  const auto narrow = PeerRecords(host.Table("NARROW").FileName(), kSumPeriod);
  // P still holds its built value of 1.00: the width is checked before the record is changed, so a
  // refused total leaves no cut or partial figure.
  EXPECT_EQ(narrow.at("P|9")[5], "1.0000");
}

} // namespace
