// The units of one period of 50,000 in a five-level tree (the own unit,
// 10, 100 and 1,000 summary units, the rest enterprises): the unit panel's
// list reading the period's records, and the unit tree filled whole, each
// beside SQLite reading the same rows (the list in key order; the tree by
// a recursive query over the parent codes). The ratios are printed after
// the runs; each must stay within one and a half times SQLite's time, and
// the aim is SQLite's time. Beside them, the main window moving
// to the next unit of its list in a workbook of ten reports (posting, the
// sheets reloaded, the tabs rebuilt): the aim is 50 ms a move.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "platform/fs/path.h"
#include "platform/win/settings_store.h"
#include "platform/xbase/code4.h"
#include "runtime/unitpanel/unit_panel.h"
#include "runtime/window/main_form.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/task.h"
#include "units/forms/list/rp_tree.h"

namespace {

// Times the unit panel's list and the unit tree on 50,000 units against SQLite reading the same
// rows, and the main window stepping from unit to unit. BenchUnits makes the tree once, and
// TBenchTables writes it both to a unit table and to SQLite; main creates that fixture after the
// Qt application and frees it before the application ends. The window benchmark has a small task
// of its own and does not use those tables. The list benchmarks and the recursive query count
// their rows afterwards, and main prints the ratios from the kept times.
constexpr const char *kBbq = "202401--";
constexpr int kUnits = 50000;
// Given to both the panel's list and the tree, so that the two read unit codes at the same width.
constexpr int kWidth = 18;

struct TBenchUnit {
  std::string code, upid, btype;
};

// Own unit R; R -> A0..A9 -> A0B0.. -> A0B0C0.. (summary); the rest
// enterprises spread over the 1,000 lowest summary units.
std::vector<TBenchUnit> BenchUnits() {
  // The root's parent code "--" is no unit's code. The tree benchmark is set to the same pair, "R"
  // and "--".
  std::vector<TBenchUnit> units{{"R", "--", "9"}};
  std::vector<std::string> level{"R"};
  // Each pass hangs ten units under every unit of the level before, so level grows from 1 to 10,
  // 100 and 1,000.
  for (const char *letter : {"A", "B", "C"}) {
    std::vector<std::string> next;
    for (const std::string &parent : level)
      for (int i = 0; i < 10; ++i) {
        // The root's code is left out of the prefix: under "R" comes "A3", under "A3" comes
        // "A3B7", under that "A3B7C0".
        const std::string code = (parent == "R" ? "" : parent) + letter + std::to_string(i);
        units.push_back({code, parent, "9"});
        next.push_back(code);
      }
    level = next;
  }
  // 1,111 units exist by now, so 48,889 enterprises bring the count to exactly 50,000. They are
  // dealt out in turn: number 1234 is "E101234" under entry 234, "A2B3C4". Each lowest unit ends
  // up with 48 or 49.
  for (int i = 0; static_cast<int>(units.size()) < kUnits; ++i)
    units.push_back(
        {"E" + std::to_string(100000 + i), level[static_cast<std::size_t>(i) % level.size()], "0"});
  return units;
}

// The engine is declared before the table that is opened on it, so it is built first and destroyed
// last.
struct TBenchTables {
  std::string folder = benchfolder::BenchFolder("/tmp/unit_panel_benchXXXXXX");
  std::string dbf, sqlitePath;
  xbase::Code4 engine;
  std::unique_ptr<taskmodel::TRpDataset> table;
  sqlite3 *db = nullptr;

  TBenchTables() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask task;
    task.name = "UNITBENCH";
    task.caption = "五万户";
    task.reports = {
        BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    task.units = {{"R", "总局", "", "9"}};
    task.periods = {kBbq};
    task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> { return {unit.name}; };
    const std::filesystem::path built = samples::builder::BuildTask(folder, task);
    dbf = fs::FromNative((built / "data" / "main" / "UNITS.dbf").string());
    table = std::make_unique<taskmodel::TRpDataset>(engine);
    table->OpenFile(dbf);
    const std::vector<TBenchUnit> units = BenchUnits();
    // Starts at 1 because unit 0 is the root, which the builder was already given. Appending it
    // again would make the list one unit too long.
    for (std::size_t i = 1; i < units.size(); ++i) {
      table->BeginAppend();
      table->SetFieldText("BBQ", kBbq);
      table->SetFieldText("USERID", units[i].code);
      table->SetFieldText("UPID", units[i].upid);
      table->SetFieldText("BTYPE", units[i].btype);
      table->SetFieldText("USERNAME", "单位" + units[i].code);
      table->Post();
    }
    table->Flush();
    sqlitePath = folder + "/units.sqlite";
    // SQLite has no builder to write the root, so this side takes the units from 0. The 0 asks for
    // no money columns.
    benchsqlite::FillReportTable(sqlitePath, {"BBQ", "USERID", "UPID", "BTYPE", "USERNAME"}, 0,
                                 static_cast<int>(units.size()), [&units](int i, sqlite3_stmt *st) {
                                   const TBenchUnit &u = units[static_cast<std::size_t>(i)];
                                   // Made for this row only, so SQLite must copy it before the
                                   // callback returns.
                                   const std::string name = "单位" + u.code;
                                   sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
                                   sqlite3_bind_text(st, 2, u.code.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 3, u.upid.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 4, u.btype.c_str(), -1, SQLITE_TRANSIENT);
                                   sqlite3_bind_text(st, 5, name.c_str(), -1, SQLITE_TRANSIENT);
                                   return true;
                                 });
    sqlite3_open(sqlitePath.c_str(), &db);
    // This index holds a period's units in the order the list query asks for; the next one finds
    // the children of a parent, which the recursive query does once for each unit.
    benchsqlite::Exec(db, "CREATE INDEX mainindex ON t(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE INDEX treeindex ON t(BBQ, UPID, USERID)");
  }
  ~TBenchTables() {
    sqlite3_close(db);
    table.reset();
  }
};

// Set by main before the runs and reset after them; the benchmarks use it without a check.
std::unique_ptr<TBenchTables> tables;

// The rows of a prepared query (rowid, code, parent, type, name) of the
// period, as the panel keeps them; the statement is reset for the next run.
std::size_t ReadSqliteUnits(sqlite3_stmt *st) {
  // The rows are copied into the panel's own entry type, so that SQLite's time also includes
  // building the list and not just stepping through it.
  std::vector<runtime::TUnitListEntry> rows;
  sqlite3_bind_text(st, 1, kBbq, -1, SQLITE_STATIC);
  while (sqlite3_step(st) == SQLITE_ROW) {
    // The column numbers follow the order of both SELECT lists: rowid, code, parent, type, name. A
    // query with another order would fill the wrong fields.
    runtime::TUnitListEntry &row = rows.emplace_back();
    row.RecNo = sqlite3_column_int64(st, 0);
    row.UnitId = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
    row.Upid = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
    row.Btype = reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
    row.UnitName = reinterpret_cast<const char *>(sqlite3_column_text(st, 4));
  }
  sqlite3_reset(st);
  return rows.size();
}

// Reads the whole period afresh in each run. The row count of the last run, root included, must be
// the full 50,000.
void BM_PanelListOfPeriod(benchmark::State &state) {
  runtime::TUnitListFields fields;
  std::size_t rows = 0;
  for (auto _ : state)
    rows = runtime::ReadPeriodUnits(*tables->table, kBbq, kWidth, fields).size();
  if (rows != kUnits)
    state.SkipWithError("the list lost units");
}

// Runs the query (its "?1" the period) as the benchmark's work.
void RunSqliteUnits(benchmark::State &state, const char *sql) {
  // Prepared once outside the loop, so the time covers running the query and not parsing it.
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(tables->db, sql, -1, &st, nullptr);
  std::size_t rows = 0;
  for (auto _ : state)
    rows = ReadSqliteUnits(st);
  sqlite3_finalize(st);
  if (rows != kUnits)
    state.SkipWithError("the query lost units");
}

void BM_SqliteListOfPeriod(benchmark::State &state) {
  RunSqliteUnits(state, "SELECT rowid, USERID, UPID, BTYPE, USERNAME FROM t WHERE BBQ=?1 "
                        "ORDER BY USERID, BTYPE");
}

// The root's code, parent and name are given by hand and match the root's record. Each run starts
// the tree again and then loads it from the root down, so that the nodes of one run do not spare
// the next its work.
void BM_UnitTreeFilledWhole(benchmark::State &state) {
  units::forms::TRpTree tree;
  tree.DataSet = tables->table.get();
  tree.UnitCodeWidth = kWidth;
  tree.Bbq = kBbq;
  tree.RootCode = "R";
  tree.RootUpid = "--";
  tree.RootName = "总局";
  for (auto _ : state) {
    tree.Rebuild();
    tree.LoadSubtree(tree.RootNode());
  }
}

// Walks down from 'R', adding the units whose parent code was just found, then joins the codes
// back to the table for the other columns. The second join also brings in the root's own row,
// which the count needs. UNION ALL drops no repeats, so the walk ends only because no unit lies
// beneath itself.
void BM_SqliteUnitTree(benchmark::State &state) {
  RunSqliteUnits(state, "WITH RECURSIVE walk(code) AS (SELECT 'R' UNION ALL "
                        "SELECT t.USERID FROM t JOIN walk ON t.BBQ=?1 AND t.UPID=walk.code) "
                        "SELECT t.rowid, t.USERID, t.UPID, t.BTYPE, t.USERNAME "
                        "FROM walk JOIN t ON t.BBQ=?1 AND t.USERID=walk.code");
}

// A task of ten fixed reports (the unit list and nine of 30 numbers each)
// with 200 enterprises under the own unit, open in the main window.
struct TBenchWindow {
  std::string folder = benchfolder::BenchFolder("/tmp/unit_panel_benchXXXXXX");
  std::unique_ptr<runtime::TMainForm> form;

  TBenchWindow() {
    using samples::builder::BuiltReport;
    // Set before the window is created, so that it finds its settings in the bench's folder from
    // the start.
    win::SetSettingsFolder(folder + "/settings");
    samples::builder::BuiltTask task;
    task.name = "TENREPORTS";
    task.caption = "十张报表";
    task.reports = {
        BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}}};
    // Nine reports, R1 to R9, which make ten with the unit list.
    for (int r = 1; r < 10; ++r) {
      BuiltReport report{"R" + std::to_string(r), "报表" + std::to_string(r)};
      for (int c = 0; c < 30; ++c)
        report.rows.push_back({"项目" + std::to_string(c)});
      task.reports.push_back(report);
    }
    // The root must stay first: it is the one registered as the own unit below, through
    // task.units.front().
    task.units = {{"R", "总局", "", "9"}};
    for (int i = 0; i < 200; ++i)
      task.units.push_back({"E" + std::to_string(1000 + i), "企业" + std::to_string(i), "R"});
    task.periods = {kBbq};
    task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                     const std::string &) -> std::vector<std::string> {
      if (report.name == "UNITS")
        return {unit.name};
      std::vector<std::string> values;
      // The values depend on the cell and the length of the code: the root gets 1, 101, 201 and
      // on, the enterprises with their five-character codes 5, 105, 205 up to 2905.
      for (std::size_t c = 0; c < report.rows.size(); ++c)
        values.push_back(std::to_string(c * 100 + unit.code.size()));
      return values;
    };
    const std::filesystem::path built = samples::builder::BuildTask(folder, task);
    // Done on the built task before the window opens it.
    samples::builder::RegisterOwnUnit(built, task.units.front());
    form = std::make_unique<runtime::TMainForm>();
    form->resize(1200, 800);
    form->show();
    form->OpenTask(fs::FromNative(built.string()));
  }
  ~TBenchWindow() {
    // The window goes first, while its settings folder is still set.
    form.reset();
    win::SetSettingsFolder("");
  }
};

void BM_NextUnitInTheWindow(benchmark::State &state) {
  TBenchWindow window;
  runtime::TMainForm &form = *window.form;
  // Without an open task there is no unit to move from, so the run ends with an error and no time.
  if (!form.IsTaskOpen()) {
    state.SkipWithError("the task did not open");
    return;
  }
  QAction *next = form.Action("aNextUser");
  runtime::TUnitPanel &units = form.Units();
  // One move outside the timing proves that the action changes the current unit. If it did
  // nothing, the loop would report a very short time for no work.
  const std::string before = form.Session().Task().Context().CurrentUnitId;
  next->trigger();
  if (form.Session().Task().Context().CurrentUnitId == before) {
    state.SkipWithError("the window did not move");
    return;
  }
  for (auto _ : state) {
    // From the last unit back to the first: a move all the same.
    if (units.CurrentIndex() + 1 >= static_cast<int>(units.Model().Rows().size()))
      units.Seek(units.Model().Rows().front().Key);
    else
      next->trigger();
  }
}

} // namespace

// MinTime lets the library repeat each benchmark until a second has been measured, which suits
// work of such different lengths.
BENCHMARK(BM_PanelListOfPeriod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SqliteListOfPeriod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UnitTreeFilledWhole)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SqliteUnitTree)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NextUnitInTheWindow)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv) {
  // Must be set before the QApplication is created, which picks its platform then; with
  // "offscreen" the window needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to the count and uses the array for as long as it lives, so
  // these are static. Qt gets arguments of its own, and the real ones go to the benchmark library.
  static int qtArgc = 1;
  static char name[] = "unit_panel_bench";
  static char *qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  InitializeInterleaved(argc, argv);
  // Built before the runs, so that filling 50,000 records twice is not timed.
  tables = std::make_unique<TBenchTables>();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Closes the table and the database while the application still exists. The times are in the
  // reporter, so they can be read afterwards.
  tables.reset();
  const double list = reporter.Time("BM_PanelListOfPeriod");
  const double sqliteList = reporter.Time("BM_SqliteListOfPeriod");
  const double tree = reporter.Time("BM_UnitTreeFilledWhole");
  const double sqliteTree = reporter.Time("BM_SqliteUnitTree");
  if (list > 0 && sqliteList > 0)
    std::printf("the panel's list of a period / SQLite's: %.2f (limit 1.5; aim 1)\n",
                list / sqliteList);
  // The window has no SQLite peer, so its time is printed as it is and not as a ratio.
  if (const double move = reporter.Time("BM_NextUnitInTheWindow"); move > 0)
    std::printf("ms per move to the next unit of ten reports: %.2f (aim 50)\n", move);
  if (tree > 0 && sqliteTree > 0)
    std::printf("the unit tree filled whole / SQLite's recursive query: %.2f (limit 1.5; aim 1)\n",
                tree / sqliteTree);
  return 0;
}
