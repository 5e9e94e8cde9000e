// Totals, batch totals and the batch rounding balance killed at any point
// while another process holds the task's tables open: the tables open
// clean (the engine, python3-dbf and the holder agree on them), and every
// record is as it was or as the run would have left it, never part of
// each. A run that is not killed lands, and the holder reads its totals.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/file_io.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/task.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "totals/balance_reports.h"
#include "totals/batch_sum.h"
#include "totals/unit_tree_sum.h"
#include "units/list/user_list.h"

namespace {

namespace stdfs = std::filesystem;
using samples::builder::BuiltReport;
using samples::builder::BuiltTask;
using samples::builder::BuiltUnit;

const std::vector<std::string> kCrashPeriods = {"202401--", "202402--"};

// S > A > A1, A2 and S > U1; a fixed report and a variable-length one
// marked for totals; summary units hold old totals a run replaces.
BuiltTask TotalsCrashTask() {
  BuiltTask task;
  task.name = "SUMCRASH";
  BuiltReport list{"UL", "单位", taskmodel::rkFixed, {}, {}};
  list.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fix{"FIX", "汇总表", taskmodel::rkFixed, {}, {}};
  fix.rows = {{"收入", taskmodel::dtNumeric, 14, 2},
              {"成本", taskmodel::dtNumeric, 14, 2},
              {"利润", taskmodel::dtNumeric, 14, 2, "B2-B3"}};
  fix.autoSum = true;
  BuiltReport rows{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  rows.rows = {{"名称", taskmodel::dtChar, 20, 0},
               {"代码", taskmodel::dtChar, 4, 0, "", "HY"},
               {"金额", taskmodel::dtNumeric, 10, 2}};
  rows.autoSum = true;
  task.reports = {list, fix, rows};
  task.codeGroups = {{"HY", {2, 2}, {{"01", "农业"}, {"0101", "种植"}, {"02", "工业"}}}};
  task.units = {{"S", "总局", "", "9"},
                {"A", "一局", "S", "9"},
                {"A1", "企业A1", "A", "0"},
                {"A2", "企业A2", "A", "0"},
                {"U1", "企业U1", "S", "0"}};
  task.periods = kCrashPeriods;
  task.values = [](const BuiltReport &report, const BuiltUnit &unit,
                   const std::string &bbq) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    if (unit.btype == "9")
      return {"999.00", "999.00", "0.00"};
    const int n = unit.code.back() * 37 + (bbq == kCrashPeriods[0] ? 0 : 500);
    return {std::to_string(n) + ".46", std::to_string(n / 3) + ".27", ""};
  };
  task.planarRows = [](const BuiltReport &, const BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.btype == "9")
      return {{"旧", "02", "999"}, {"旧二", "0101", "998"}};
    return {{"甲" + unit.code, "0101", std::to_string(unit.code.back()) + ".5"},
            {"乙" + unit.code, "02", "7.25"}};
  };
  task.userList = true;
  return task;
}

// The run under test, on the task opened afresh as a program would.
using TotalsRun = std::function<void(testsupport::CalcTaskHost &, units::TUserList &)>;

void OpenAndRun(const stdfs::path &folder, const TotalsRun &run) {
  testsupport::CalcTaskHost host(folder, nullptr);
  host.task->Context().SetBbq(kCrashPeriods[0]);
  taskmodel::TReport &mx = host.Report("MX");
  mx.D2GatherType = 4; // a row per code
  mx.D2HZCodeCellName = mx.DataCells[1]->Owner->CellName();
  host.Table("MX"); // opened in the layout the mode gives it
  units::TUserList list(18, &host.engine);
  list.Open(host.task->Paths().UserListPath(), false);
  run(host, list);
}

// In a child (on one processor), killed before its nth change.
bool RunTotalsKilled(const stdfs::path &folder, const TotalsRun &run, long n) {
  return xbasetest::RunKilled(
      [&] {
        xbasetest::StayOnOneProcessor();
        try {
          OpenAndRun(folder, run);
        } catch (const std::exception &e) {
          std::fprintf(stderr, "run failed: %s\n", e.what());
          _exit(3);
        }
      },
      n);
}

// Another program holding every table of the task open from before a run:
// asked, it reads them again through the handles it has (the records as
// whole_tables.h gives them, each tag walked against a scan) into a file.
class TotalsTableHolder {
public:
  explicit TotalsTableHolder(const stdfs::path &folder) : out_(folder.string() + ".held") {
    int toHolder[2], fromHolder[2];
    if (pipe(toHolder) != 0 || pipe(fromHolder) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toHolder[1]);
      close(fromHolder[0]);
      Serve(folder, toHolder[0], fromHolder[1]);
      _exit(0);
    }
    close(toHolder[0]);
    close(fromHolder[1]);
    to_ = toHolder[1];
    from_ = fromHolder[0];
    char c = 0;
    ready_ = read(from_, &c, 1) == 1 && c == 'r';
  }
  ~TotalsTableHolder() {
    (void)!write(to_, "q", 1);
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TotalsTableHolder(const TotalsTableHolder &) = delete;
  TotalsTableHolder &operator=(const TotalsTableHolder &) = delete;

  bool Ready() const { return ready_; }
  // What the holder reads now, "stale ..." lines for a tag that disagrees.
  std::string Read() {
    char c = 0;
    if (write(to_, "r", 1) != 1 || read(from_, &c, 1) != 1)
      return "holder gone";
    return testsupport::ReadFileBytes(out_);
  }

private:
  static std::string ReadAll(const std::vector<std::pair<std::string, xbase::Data4 *>> &tables) {
    std::string out;
    for (const auto &[name, d] : tables) {
      out += name + "\n";
      for (const std::string &text : xbasetest::LiveRecordTexts(d))
        out += text + "\n";
      for (xbase::Tag4 *t = xbase::d4tagNext(d, nullptr); t; t = xbase::d4tagNext(d, t)) {
        std::vector<long> want;
        for (const auto &entry : xbasetest::ScanTag(d, t))
          want.push_back(entry.second);
        if (xbasetest::WalkTag(d, t, 1) != want)
          out += "stale " + name + " " + xbase::t4alias(t) + "\n";
      }
      if (d->Engine().errorCode < 0)
        out += "error " + name + " " + d->Engine().errorText + "\n";
      d->Engine().errorCode = 0;
    }
    return out;
  }

  void Serve(const stdfs::path &folder, int in, int out) {
    xbase::Code4 code;
    std::vector<std::pair<std::string, xbase::Data4 *>> tables;
    for (const stdfs::path &table : xbasetest::TablesOf(folder))
      if (xbase::Data4 *d = xbase::d4open(&code, fs::FromNative(table.string())))
        tables.emplace_back(stdfs::relative(table, folder).string(), d);
    ReadAll(tables); // what it has read before the run
    char c = 'r';
    for (bool go = write(out, &c, 1) == 1; go && read(in, &c, 1) == 1 && c == 'r';) {
      testsupport::WriteFileBytes(out_, ReadAll(tables));
      go = write(out, &c, 1) == 1;
    }
    for (const auto &entry : tables)
      xbase::d4close(entry.second);
  }

  std::string out_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  bool ready_ = false;
};

// The records as ReadAll above lists them, from whole_tables.h's reading.
std::string HeldText(const xbasetest::TaskRecords &records) {
  std::string out;
  for (const auto &[name, texts] : records) {
    out += name + "\n";
    for (const std::string &text : texts)
      out += text + "\n";
  }
  return out;
}

// A table's live records as python3-dbf reads them, or as the engine does
// in the same form: numbers with four decimals (NULL when blank), texts
// right-trimmed, other fields left out; sorted.
std::vector<std::string> PeerLines(const std::string &native, const std::string &types) {
  std::vector<std::string> out;
  std::istringstream lines(testsupport::DbfPeerOutput("dbf", native));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '*')
      continue;
    std::istringstream cells(line);
    std::string text;
    std::size_t j = 0;
    for (std::string cell; std::getline(cells, cell, '|') && j < types.size(); ++j)
      text += (types[j] == '?' ? std::string("?") : cell) + "|";
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> EngineLines(const std::string &native, std::string &types) {
  std::vector<std::string> out;
  xbase::Code4 code;
  xbasetest::CrashHandle d(xbase::d4open(&code, fs::FromNative(native)));
  if (!d)
    return {"open failed: " + code.errorText};
  types.clear();
  for (int j = 1; j <= xbase::d4numFields(d.get()); ++j) {
    const char type = xbase::d4fieldJ(d.get(), j)->type;
    types += std::string("NFIBY").find(type) != std::string::npos ? 'N' : type == 'C' ? 'C' : '?';
  }
  for (long r = 1; r <= xbase::d4recCount(d.get()); ++r) {
    xbase::d4go(d.get(), r);
    if (xbase::d4deleted(d.get()))
      continue;
    std::string text;
    for (int j = 1; j <= xbase::d4numFields(d.get()); ++j) {
      xbase::Field4 *f = xbase::d4fieldJ(d.get(), j);
      std::string cell = xbase::f4str(f);
      cell.erase(cell.find_last_not_of(' ') + 1);
      if (d->IsNull(*f))
        cell = "NULL";
      else if (types[size_t(j - 1)] == 'N')
        cell = cell.empty() ? "NULL" : rtl::FloatToFixedText(xbase::f4double(f), 4);
      text += (types[size_t(j - 1)] == '?' ? std::string("?") : cell) + "|";
    }
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ExpectPeerAgrees(const stdfs::path &folder, const std::string &when) {
  for (const stdfs::path &table : xbasetest::TablesOf(folder)) {
    std::string types;
    const std::vector<std::string> engine = EngineLines(table.string(), types);
    EXPECT_EQ(PeerLines(table.string(), types), engine) << when << ": " << table.filename();
  }
}

void CopyTaskFolder(const stdfs::path &from, const stdfs::path &to) {
  stdfs::remove_all(to);
  stdfs::create_directories(to.parent_path());
  stdfs::copy(from, to, stdfs::copy_options::recursive);
}

TEST(TotalsCrashTest, AKilledRunLeavesEachRecordOldOrNewAndTheHolderReadsWhatLanded) {
  const std::pair<const char *, TotalsRun> runs[] = {
      {"tree sum",
       [](testsupport::CalcTaskHost &host, units::TUserList &list) {
         totals::TUnitTreeSum sum(*host.calc, &list, nullptr);
         sum.SumUnitTree(totals::SummedReports(totals::TaskDataReports(*host.task)), "S", false,
                         true);
       }},
      {"batch sum",
       [](testsupport::CalcTaskHost &host, units::TUserList &list) {
         sheet::model::TBookModel book(*host.task, *host.calc);
         totals::TBatchSum(*host.calc, book, &list, nullptr).Run(kCrashPeriods);
       }},
      {"balance of every unit", [](testsupport::CalcTaskHost &host, units::TUserList &) {
         host.task->AdjustRate = 100;
         host.task->ReservedDec = 1;
         std::vector<long> records;
         taskmodel::TRpDataset &unitsTable = host.Table("UL");
         for (long r = 1; unitsTable.GotoRecNo(r); ++r)
           if (unitsTable.GetFieldText(taskmodel::BbqField) == kCrashPeriods[0])
             records.push_back(r);
         totals::RoundBalanceAllUnits(*host.calc, records, nullptr);
       }}};
  testsupport::TempDir dir;
  const BuiltTask built = TotalsCrashTask();
  const stdfs::path before = samples::builder::BuildTask(dir.path() / "before", built);
  samples::builder::RegisterOwnUnit(before, built.units.front());
  // The tables take the layout the run's settings give them (MX's mode
  // changes its index) while nobody else has them open.
  OpenAndRun(before, [](testsupport::CalcTaskHost &, units::TUserList &) {});
  const xbasetest::TaskRecords old = xbasetest::ExpectWholeTables(before, "as built");
  const stdfs::path target = dir.path() / "t" / before.filename();
  for (const auto &[name, run] : runs) {
    SCOPED_TRACE(name);
    // The changes a run makes, and what it leaves.
    CopyTaskFolder(before, target);
    xbase::io::killBeforeChange = LONG_MAX;
    OpenAndRun(target, run);
    const long total = LONG_MAX - xbase::io::killBeforeChange;
    xbase::io::killBeforeChange = 0;
    const xbasetest::TaskRecords landed = xbasetest::ExpectWholeTables(target, "whole run");
    ASSERT_NE(landed, old) << "the run changed nothing";
    ASSERT_GT(total, 4);

    // A spread of kill points, the last few always; 0: not killed.
    std::vector<long> points = xbasetest::KillPoints(total, 24);
    points.insert(points.begin(), 0);
    for (long n : points) {
      const std::string when = std::string(name) + " killed before change " + std::to_string(n) +
                               " of " + std::to_string(total);
      CopyTaskFolder(before, target);
      TotalsTableHolder holder(target);
      ASSERT_TRUE(holder.Ready()) << when;
      const bool killed = RunTotalsKilled(target, run, n);
      ASSERT_EQ(killed, n != 0) << when;
      const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(target, when);
      if (n == 0) {
        EXPECT_EQ(now, landed) << when;
      }
      for (const auto &[table, texts] : now) {
        const std::set<std::string> was(old.at(table).begin(), old.at(table).end());
        const std::set<std::string> will(landed.at(table).begin(), landed.at(table).end());
        for (const std::string &text : texts)
          EXPECT_TRUE(was.count(text) || will.count(text)) << when << ": " << table << " " << text;
      }
      ExpectPeerAgrees(target, when);
      EXPECT_EQ(holder.Read(), HeldText(now)) << when;
      if (HasFailure())
        return;
    }
  }
}

} // namespace
