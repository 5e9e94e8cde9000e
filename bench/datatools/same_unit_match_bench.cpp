// Same-enterprise matching over 4 periods of 50,000 enterprises (one in 50
// moves to another city of its province, keeping its legal-person code;
// one in 100 takes a new code, keeping its name), from loading the unit
// list to the last pass, beside SQLite joining the same records period to
// period by code, by legal-person code within the province and by name,
// with an index for each. Printed after the runs: the ratio; the aim is
// SQLite's time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "datatools/same_unit_match.h"
#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_paths.h"
#include "taskmodel/units/unit_records.h"

namespace {

constexpr int kMatchUnits = 50000;
// Equal-length texts in date order, so comparing them as strings, as the set-up does, compares the
// periods.
const std::vector<std::string> kMatchPeriods = {"202401--", "202402--", "202403--", "202404--"};

// Gives 18 characters: two for the province, four for the city and twelve for the legal-person
// part. Unit 7 gets "110100" followed by "000000500007".
std::string MatchCode(int u) {
  char code[32];
  std::snprintf(code, sizeof code, "110100%012d", 500000 + u);
  return code;
}

// Builds the same enterprises in every period, changes some codes in the stored unit list, then
// copies the changed records into SQLite, so that both sides match the same data.
struct TMatchBench {
  std::string folder = benchfolder::BenchFolder("/tmp/same_unit_benchXXXXXX");
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  sqlite3 *db = nullptr;

  TMatchBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask built;
    built.name = "MATCHBENCH";
    built.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    for (int u = 0; u < kMatchUnits; ++u)
      built.units.push_back({MatchCode(u), "企业" + std::to_string(u), "", "0"});
    built.periods = kMatchPeriods;
    built.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> { return {unit.name}; };
    const std::filesystem::path path = samples::builder::BuildTask(folder, built);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(path.string()), true);

    // Moves and new codes from the second period on.
    xbase::Code4 engine;
    // A separate engine edits the table directly. It is declared before the table that uses it,
    // and both are gone when the constructor ends, before the first run.
    taskmodel::TRpDataset units(engine);
    units.OpenFile(task->Paths().DataRootPath() + "main\\UL.dbf");
    // Record numbers start at 1. Walking by them keeps the order of visits independent of USERID,
    // the very field being changed.
    for (long r = 1; r <= units.RecordCount(); ++r) {
      units.GotoRecNo(r);
      const std::string bbq = rtl::Trim(units.GetFieldText("BBQ"));
      const std::string code = rtl::Trim(units.GetFieldText("USERID"));
      // The first period keeps its codes as the base to match from. The length test keeps the
      // number parsing below to codes laid out as MatchCode makes them.
      if (bbq == kMatchPeriods[0] || code.size() != 18)
        continue;
      // Undoes MatchCode: "000000500007" reads as 500007, which gives 7.
      const int u = std::stoi(code.substr(6)) - 500000;
      std::string moved = code;
      // Units 0, 50, 100 and so on go from "110100..." to "110200...": same province, same last
      // twelve characters. Units 1, 101, 201 change from the third period to "N10100...", so their
      // province part differs too and only the name still links them. No unit falls under both
      // cases.
      if (u % 50 == 0)
        moved.replace(2, 4, "0200");
      else if (u % 100 == 1 && bbq >= kMatchPeriods[2])
        moved = "N" + code.substr(1);
      if (moved != code)
        taskmodel::RewriteCurrentRecord(units, [&] { units.SetFieldText("USERID", moved); });
    }

    // The same records for SQLite.
    sqlite3_open((folder + "/match.sqlite").c_str(), &db);
    // The province and the legal-person part are kept as columns, so that
    // their index serves the join.
    benchsqlite::Exec(db, "CREATE TABLE u(BBQ TEXT, USERID TEXT, BTYPE TEXT, USERNAME TEXT, "
                          "REGION TEXT, LEGAL TEXT)");
    benchsqlite::Exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    // The code is bound once as ?2 and used three times. A code of six characters or fewer gets a
    // null LEGAL, which equals nothing in a join, so such units never match by it.
    sqlite3_prepare_v2(db,
                       "INSERT INTO u VALUES(?1,?2,?3,?4,substr(?2,1,2),"
                       "CASE WHEN length(?2)>6 THEN substr(?2,7) END)",
                       -1, &st, nullptr);
    // Read after the rewriting, so SQLite gets the changed codes. Trimming removes the padding of
    // the fixed-width fields.
    for (long r = 1; r <= units.RecordCount(); ++r) {
      units.GotoRecNo(r);
      int column = 0;
      for (const char *field : {"BBQ", "USERID", "BTYPE", "USERNAME"}) {
        const std::string text = rtl::Trim(units.GetFieldText(field));
        sqlite3_bind_text(st, ++column, text.c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(st);
      // A stepped statement must be reset before it can be bound again for the next record.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    benchsqlite::Exec(db, "COMMIT");
    // Indexes are made after the rows, which costs less than updating them on every insert. Each
    // starts with BBQ, which the joins fix to one period, followed by the columns they compare.
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX u_main ON u(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE INDEX u_legal ON u(BBQ, REGION, LEGAL)");
    benchsqlite::Exec(db, "CREATE INDEX u_name ON u(BBQ, USERNAME)");
  }
  ~TMatchBench() {
    sqlite3_close(db);
    task.reset();
  }
};

TMatchBench &MatchBench() {
  static TMatchBench bench;
  return bench;
}

void BM_SameUnitMatch(benchmark::State &state) {
  TMatchBench &b = MatchBench();
  std::size_t full = 0, suspected = 0;
  for (auto _ : state) {
    // A new engine for each iteration puts loading inside the measured time. The periods must be
    // set before the units are loaded, and the matches are counted only after the search.
    datatools::TSameBbhCalcFactory engine(*b.task);
    engine.Option.Periods = kMatchPeriods;
    engine.LoadPeriodUnits();
    engine.FindMatches();
    full = engine.FullMatches().TupleCount();
    suspected = engine.SuspectedMatches().TupleCount();
  }
  state.counters["full"] = static_cast<double>(full);
  state.counters["suspected"] = static_cast<double>(suspected);
}

// One join of the four periods for each key.
std::size_t CountJoin(sqlite3 *db, const std::string &on) {
  // Chains the periods p0 to p3, each joined to the one before it, so a row counts only when its
  // link holds through all four.
  std::string sql = "SELECT count(*) FROM u p0";
  for (std::size_t p = 1; p < kMatchPeriods.size(); ++p) {
    const std::string a = "p" + std::to_string(p - 1), b = "p" + std::to_string(p);
    std::string join = on;
    // Fills in the aliases: for p = 2, "%b.USERID=%a.USERID" becomes "p2.USERID=p1.USERID".
    // Searching again from the start ends, since the inserted aliases contain no "%".
    for (std::size_t at = join.find("%a"); at != std::string::npos; at = join.find("%a"))
      join.replace(at, 2, a);
    for (std::size_t at = join.find("%b"); at != std::string::npos; at = join.find("%b"))
      join.replace(at, 2, b);
    sql += " JOIN u " + b + " ON " + b + ".BBQ='" + kMatchPeriods[p] + "' AND " + b +
           ".BTYPE='0' AND " + join;
  }
  sql += " WHERE p0.BBQ='" + kMatchPeriods[0] + "' AND p0.BTYPE='0'";
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  std::size_t count = 0;
  if (sqlite3_step(st) == SQLITE_ROW)
    count = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
  sqlite3_finalize(st);
  return count;
}

void BM_SqliteJoin(benchmark::State &state) {
  TMatchBench &b = MatchBench();
  std::size_t byCode = 0;
  for (auto _ : state) {
    // Only this count is reported; the other two joins run for their time. Of 50,000 enterprises,
    // 1,000 move and 500 take a new code, so 48,500 keep one code through all periods.
    byCode = CountJoin(b.db, "%b.USERID=%a.USERID");
    CountJoin(b.db, "%b.REGION=%a.REGION AND %b.LEGAL=%a.LEGAL");
    // Without the test for an empty name, all nameless units of one period would pair with all
    // those of the next.
    CountJoin(b.db, "%b.USERNAME=%a.USERNAME AND %a.USERNAME<>''");
  }
  state.counters["full"] = static_cast<double>(byCode);
}

// Each repetition is one full matching, or one set of three joins, long enough to time alone.
BENCHMARK(BM_SameUnitMatch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteJoin)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // The set-up runs here, outside the times of both sides.
  MatchBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double match = reporter.Time("BM_SameUnitMatch");
  const double sqlite = reporter.Time("BM_SqliteJoin");
  if (match > 0 && sqlite > 0)
    std::printf(
        "same-enterprise matching of 4 periods x 50,000 units / SQLite joins: %.2f (aim 1)\n",
        match / sqlite);
  benchmark::Shutdown();
  return 0;
}
