// The tax administration comparison of 50,000 taxpayers: a task whose
// unit list and one report hold 50,000 units of the period (five amounts
// each), and a comparison text of 50,000 records (47,500 of the task's
// taxpayers, every twentieth with another amount, and 2,500 the task lacks).
// Beside it SQLite builds the same comparison from the same rows: the unit
// list and the report as tables with a unique index on the unit key, the
// text read and loaded, the comparison table with the comparison's three
// indexes filled by joins, in one transaction with SQLite's default syncs.
// Printed after the runs: the ratio; the aim is SQLite's time.
//
// The same text imported as the collection system's table into a copy of
// the task (the 47,500 known units renamed and their amounts rewritten,
// 2,500 units added), beside a Python script parsing the text with its csv
// reader and inserting or updating the same rows in a copy of SQLite's
// unit list and report, one transaction with full syncs, the
// interpreter's start counted. The aim is the script's time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "calc/task/task_eval_context.h"
#include "import/import_engine.h"
#include "import/taxcollect/tax_collection_import.h"
#include "import/taxcollect/tax_comparison.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

// One fixture, built on first use and then kept, supplies the base task, the record text, the
// SQLite database and the peer script that the four benchmarks share. The comparison opens the
// base task itself, while the other three work on a new copy in each pass and delete it
// afterwards, with the timer stopped for both. Both sides compute their amounts with the same
// formula, so the expected row counts follow from the constants. The benchmarks check those
// counts, and a run marked with an error gives no time to the ratios that main prints.
constexpr int kTaxUnits = 50000;
// The expected counts rest on this: 50,000 + 50,000 - 47,500 = 52,500 rows in the comparison, and
// 47,500 / 20 = 2,375 that differ. Keep it a multiple of 20 and no larger than kTaxUnits.
constexpr int kTaxShared = 47500;
constexpr int kTaxAmounts = 5;
// The SQL below also spells this period out as '202401--'. Change them together, or the joins find
// no rows.
constexpr const char *kTaxBbq = "202401--";

// Six fixed characters and nine digits: unit 7 becomes 330100000000007. That is 15 characters,
// which with the closing zero just fills the buffer. The split after the sixth character is relied
// on below, by the values callback and by substr in the SQL.
std::string TaxUnitCode(int unit) {
  char code[16];
  std::snprintf(code, sizeof code, "330100%09d", unit);
  return code;
}

// Unit 3, amount 2 gives (111 + 22) % 100000 + 0.5 = 133.5. The half is exact in binary, so the
// value survives the trip through two-decimal text unchanged.
double TaxAmount(int unit, int i) {
  return static_cast<double>((unit * 37 + i * 11) % 100000) + 0.5;
}

std::string TaxAmountText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The folder is declared first because members are initialized in that order and the constructor's
// body builds its paths from it.
struct TTaxBench {
  benchfolder::TBenchFolder folder{"/tmp/tax_comparison_benchXXXXXX"};
  std::filesystem::path task;
  std::string source, sqlite, script;

  TTaxBench() {
    using samples::builder::BuiltReport;
    samples::builder::BuiltTask built;
    built.name = "TAXBENCH";
    built.reports = {
        BuiltReport{"UL", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 40, 0}}, {}},
        BuiltReport{"FA", "税收", taskmodel::rkFixed, {}, {}}};
    for (int i = 0; i < kTaxAmounts; ++i)
      built.reports[1].rows.push_back({"金额" + std::to_string(i), taskmodel::dtNumeric, 14, 2});
    // The root has type 9 and the taxpayers below it type 0. The SQLite side repeats this split.
    built.units = {{"R", "总局", "", "9"}};
    for (int u = 0; u < kTaxUnits; ++u)
      built.units.push_back({TaxUnitCode(u), "企业" + std::to_string(u), "R", "0"});
    built.periods = {kTaxBbq};
    built.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                      const std::string &) -> std::vector<std::string> {
      if (report.name == "UL")
        return {unit.name};
      // This test must come before the code is parsed: the root's code "R" is shorter than six
      // characters, and substr(6) would throw.
      if (unit.btype != "0")
        return {};
      // "330100000000007" leaves "000000007", which stoi reads as decimal 7, so the amounts can be
      // computed again from the code alone.
      const int u = std::stoi(unit.code.substr(6));
      std::vector<std::string> values;
      for (int i = 0; i < kTaxAmounts; ++i)
        values.push_back(TaxAmountText(TaxAmount(u, i)));
      return values;
    };
    task = samples::builder::BuildTask(std::filesystem::path(folder.path) / "base", built);

    source = folder.path + "/ZG.TXT";
    std::ofstream out(source, std::ios::binary);
    out << "ID,NAME";
    // Amounts 0 to 4 get the headings FA_B2 to FA_B6.
    for (int i = 0; i < kTaxAmounts; ++i)
      out << ",FA_B" << i + 2;
    out << "\r\n";
    for (int r = 0; r < kTaxUnits; ++r) {
      // Records 0 to 47,499 use the task's own units. From 47,500 on, the unit is 50,000 + r, so
      // 97,500 to 99,999, which the task lacks. The task's units 47,500 to 49,999 thus have no
      // record.
      const int u = r < kTaxShared ? r : kTaxUnits + r;
      out << TaxUnitCode(u) << ",N" << u;
      // The first amount of every twentieth record is raised by 1, far above the 0.0101 the SQL
      // tolerates. This also touches 125 records of unknown units, but those have nothing to
      // differ from and are not counted as differing.
      for (int i = 0; i < kTaxAmounts; ++i)
        out << "," << TaxAmountText(TaxAmount(u, i) + (r % 20 == 0 && i == 0 ? 1 : 0));
      out << "\r\n";
    }
    out.close();

    // The peer's unit list and report.
    sqlite = folder.path + "/base.sqlite";
    sqlite3 *db = nullptr;
    sqlite3_open(sqlite.c_str(), &db);
    std::string amounts, marks;
    // Both lists start with a comma because they are appended after fixed columns.
    for (int i = 0; i < kTaxAmounts; ++i) {
      amounts += ", F" + std::to_string(i) + " REAL";
      marks += ",?";
    }
    benchsqlite::Exec(db, "CREATE TABLE units(BBQ TEXT, USERID TEXT, BTYPE TEXT, UPID TEXT, "
                          "USERNAME TEXT)");
    // Besides serving the joins, this index is required by the script: ON
    // CONFLICT(BBQ,USERID,BTYPE) needs a unique index on just these columns. The same holds for
    // kfa.
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX kunits ON units(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(
        db, ("CREATE TABLE fa(BBQ TEXT, USERID TEXT, BTYPE TEXT" + amounts + ")").c_str());
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX kfa ON fa(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "BEGIN");
    // The root gets a unit row, so the parent join can find its name, but no row in fa, which
    // therefore starts with exactly 50,000 rows.
    benchsqlite::Exec(db, "INSERT INTO units VALUES('202401--','R','9','','总局')");
    sqlite3_stmt *unit = nullptr, *values = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO units VALUES(?,?,'0','R',?)", -1, &unit, nullptr);
    sqlite3_prepare_v2(db, ("INSERT INTO fa VALUES(?,?,'0'" + marks + ")").c_str(), -1, &values,
                       nullptr);
    for (int u = 0; u < kTaxUnits; ++u) {
      const std::string code = TaxUnitCode(u), name = "企业" + std::to_string(u);
      // The period is a constant that outlives the statement, so SQLite may keep the pointer. The
      // code and name die at the end of the pass and have to be copied.
      sqlite3_bind_text(unit, 1, kTaxBbq, -1, SQLITE_STATIC);
      sqlite3_bind_text(unit, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(unit, 3, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(values, 1, kTaxBbq, -1, SQLITE_STATIC);
      sqlite3_bind_text(values, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      // Type '0' is written into the SQL and takes no parameter number, so the amounts start at 3.
      for (int i = 0; i < kTaxAmounts; ++i)
        sqlite3_bind_double(values, 3 + i, TaxAmount(u, i));
      if (sqlite3_step(unit) != SQLITE_DONE || sqlite3_step(values) != SQLITE_DONE)
        std::abort();
      // A stepped statement must be reset before its parameters can be bound again.
      sqlite3_reset(unit);
      sqlite3_reset(values);
    }
    // Statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has some. Once committed and closed, the database is a single file that the benchmarks
    // can copy.
    sqlite3_finalize(unit);
    sqlite3_finalize(values);
    benchsqlite::Exec(db, "COMMIT");
    sqlite3_close(db);

    script = folder.path + "/zgdb_peer.py";
    // The arguments are the database, the text and the period. With isolation_level=None Python
    // opens no transactions of its own, so the explicit BEGIN and COMMIT enclose all rows. The
    // amount count comes from the heading: seven columns less two gives F0 to F4. The temporary
    // stream closes at the end of this statement, leaving the script complete on disk.
    std::ofstream(script, std::ios::binary)
        << "import csv, sqlite3, sys\n"
           "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
           "db.execute('PRAGMA synchronous=FULL')\n"
           "db.execute('BEGIN')\n"
           "with open(sys.argv[2], newline='', encoding='latin-1') as f:\n"
           "    rows = csv.reader(f)\n"
           "    head = next(rows)\n"
           "    amounts = len(head) - 2\n"
           "    marks = ','.join('?' * amounts)\n"
           "    sets = ','.join('F%d=excluded.F%d' % (i, i) for i in range(amounts))\n"
           "    unit = (\"INSERT INTO units VALUES(?,?,'0','R',?) ON CONFLICT(BBQ,USERID,BTYPE) "
           "\"\n"
           "           \"DO UPDATE SET USERNAME=excluded.USERNAME\")\n"
           "    value = (\"INSERT INTO fa VALUES(?,?,'0',\" + marks + \") \"\n"
           "             \"ON CONFLICT(BBQ,USERID,BTYPE) DO UPDATE SET \" + sets)\n"
           "    for row in rows:\n"
           "        if not row: continue\n"
           "        code, name = row[0].strip(), row[1].strip()\n"
           "        db.execute(unit, (sys.argv[3], code, name))\n"
           "        db.execute(value, [sys.argv[3], code] + [float(v) for v in row[2:]])\n"
           "db.execute('COMMIT')\n"
           "db.close()\n";
  }
};

TTaxBench &TaxBench() {
  static TTaxBench bench;
  return bench;
}

// Opening the task and its tables is left out of the time. The loop covers making the comparison,
// building it, counting its rows and destroying it.
void BM_TaxComparison(benchmark::State &state) {
  TTaxBench &b = TaxBench();
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task(&loader);
  task.OpenFolder(fs::FromNative(b.task.string()), true);
  xbase::Code4 engine;
  calc::TTaskReportTables tables(task, engine);
  std::size_t differing = 0, rows = 0;
  for (auto _ : state) {
    import::TTaxComparison comparison(task, tables);
    // SkipWithError marks the run as failed but does not return, so the lines after it still run.
    if (!comparison.Build(kTaxBbq, fs::FromNative(b.source)))
      state.SkipWithError("the comparison was not built");
    rows = comparison.Rows.size();
    differing = comparison.RowsOf(import::ComparedDiffering).size();
  }
  if (rows != kTaxUnits + kTaxUnits - kTaxShared || differing != kTaxShared / 20)
    state.SkipWithError("unexpected comparison");
  state.SetItemsProcessed(state.iterations() * kTaxUnits);
}

// The text read and loaded, then the comparison table made by joins.
void BM_SqliteComparison(benchmark::State &state) {
  TTaxBench &b = TaxBench();
  // The number lives across repetitions, which call this function anew, so no file name repeats.
  // copy_file throws when its target exists.
  static int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = b.folder.path + "/compare" + std::to_string(++run) + ".sqlite";
    std::filesystem::copy_file(b.sqlite, path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();
    // For amount 0 the pieces are "F0 REAL, T0 REAL", "F0 = s.F0", "f.F0" and a test of s.F0
    // against c.T0. F columns hold the text's amounts and T columns the task's.
    std::string amounts, marks, sourceSet, taskSet, agree;
    for (int i = 0; i < kTaxAmounts; ++i) {
      const std::string n = std::to_string(i);
      amounts += ", F" + n + " REAL, T" + n + " REAL";
      marks += ",?";
      sourceSet += std::string(i ? "," : "") + "F" + n + " = s.F" + n;
      taskSet += ", f.F" + n;
      // A difference of one cent still agrees, with a little room for binary rounding. A missing
      // amount counts as 0.
      agree += std::string(i ? " AND " : "") + "abs(coalesce(s.F" + n + ",0) - coalesce(c.T" + n +
               ",0)) <= 0.0101";
    }
    benchsqlite::Exec(db, "BEGIN");
    std::string create = "CREATE TABLE src(ID TEXT, NAME TEXT";
    for (int i = 0; i < kTaxAmounts; ++i)
      create += ", F" + std::to_string(i) + " REAL";
    benchsqlite::Exec(db, (create + ")").c_str());
    sqlite3_stmt *load = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO src VALUES(?,?" + marks + ")").c_str(), -1, &load,
                       nullptr);
    std::ifstream in(b.source, std::ios::binary);
    std::string line;
    // The heading line is read and dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
      // The stream is binary, so the carriage return stays on the line and would end up in the
      // last field.
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      std::size_t from = 0;
      // The last field ends at the line's size, which puts from one past it and ends the loop.
      // Using <= keeps an empty field after a trailing comma. Quotes are not interpreted, and the
      // fixture writes none.
      for (int column = 1; from <= line.size(); ++column) {
        std::size_t comma = line.find(',', from);
        if (comma == std::string::npos)
          comma = line.size();
        const std::string value = line.substr(from, comma - from);
        if (column <= 2)
          sqlite3_bind_text(load, column, value.c_str(), -1, SQLITE_TRANSIENT);
        else
          sqlite3_bind_double(load, column, std::strtod(value.c_str(), nullptr));
        from = comma + 1;
      }
      if (sqlite3_step(load) != SQLITE_DONE)
        std::abort();
      sqlite3_reset(load);
    }
    sqlite3_finalize(load);
    benchsqlite::Exec(db, ("CREATE TABLE cmp(BBQ TEXT, QYID TEXT, BTYPE TEXT, QYPREID TEXT, "
                           "USERID TEXT, USERNAME TEXT, NAME TEXT, UPID TEXT, UPNAME TEXT, "
                           "OPTION TEXT" +
                           amounts + ")")
                              .c_str());
    // The indexes exist before any row, so the inserts pay for their upkeep, and the later UPDATE
    // and NOT EXISTS can look rows up by key.
    benchsqlite::Exec(db, "CREATE UNIQUE INDEX cmain ON cmp(BBQ, QYID, BTYPE, QYPREID)");
    benchsqlite::Exec(db, "CREATE INDEX cuser ON cmp(BBQ, USERID, BTYPE)");
    benchsqlite::Exec(db, "CREATE INDEX coption ON cmp(BBQ, OPTION)");
    std::string taskColumns = "BBQ, QYID, BTYPE, QYPREID, USERID, USERNAME, NAME, UPID, UPNAME, "
                              "OPTION";
    for (int i = 0; i < kTaxAmounts; ++i)
      taskColumns += ", T" + std::to_string(i);
    // Step one enters the task's units with OPTION '3', meaning not found in the text so far. Code
    // 330100000000007 is split into QYID 000000007 and QYPREID 330100. The left joins keep a unit
    // that has no amounts or no parent. The selected values must stay in the order of taskColumns.
    benchsqlite::Exec(
        db, ("INSERT INTO cmp(" + taskColumns +
             ") SELECT u.BBQ, substr(u.USERID, 7), '0', substr(u.USERID, 1, 6), u.USERID, "
             "u.USERNAME, u.USERNAME, u.UPID, p.USERNAME, '3'" +
             taskSet +
             " FROM units u LEFT JOIN fa f ON f.BBQ = u.BBQ AND f.USERID = u.USERID AND "
             "f.BTYPE = '0' LEFT JOIN units p ON p.BBQ = u.BBQ AND p.USERID = u.UPID AND "
             "p.BTYPE = '9' WHERE u.BBQ = '202401--' AND u.BTYPE = '0' AND "
             "length(u.USERID) > 6")
                .c_str());
    // Step two needs the T amounts from step one. Matched rows turn from '3' into '1' when all
    // amounts agree or '0' when one does not: 45,125 and 2,375 here. The other 2,500 stay '3'.
    benchsqlite::Exec(db, ("UPDATE cmp AS c SET NAME = s.NAME, " + sourceSet +
                           ", OPTION = CASE WHEN " + agree +
                           " THEN '1' ELSE '0' END FROM src s WHERE c.BBQ = '202401--' AND "
                           "c.QYID = substr(s.ID, 7) AND c.BTYPE = '0' AND "
                           "c.QYPREID = substr(s.ID, 1, 6)")
                              .c_str());
    std::string sourceColumns = "BBQ, QYID, BTYPE, QYPREID, USERID, NAME, OPTION";
    std::string sourceValues = "'202401--', substr(s.ID, 7), '0', substr(s.ID, 1, 6), s.ID, "
                               "s.NAME, '2'";
    for (int i = 0; i < kTaxAmounts; ++i) {
      sourceColumns += ", F" + std::to_string(i);
      sourceValues += ", s.F" + std::to_string(i);
    }
    // Step three adds the records without a row under their key, as '2' with no task amounts. It
    // must follow step one, or the known units would be inserted too and break the unique index.
    benchsqlite::Exec(db, ("INSERT INTO cmp(" + sourceColumns + ") SELECT " + sourceValues +
                           " FROM src s WHERE NOT EXISTS (SELECT 1 FROM cmp c WHERE c.BBQ = "
                           "'202401--' AND c.QYID = substr(s.ID, 7) AND c.BTYPE = '0' AND "
                           "c.QYPREID = substr(s.ID, 1, 6))")
                              .c_str());
    benchsqlite::Exec(db, "COMMIT");
    state.PauseTiming();
    sqlite3_stmt *count = nullptr;
    // A comparison yields 1 or 0 in SQLite, so the sum counts the differing rows.
    sqlite3_prepare_v2(db, "SELECT count(*), sum(OPTION = '0') FROM cmp", -1, &count, nullptr);
    if (sqlite3_step(count) != SQLITE_ROW ||
        sqlite3_column_int(count, 0) != kTaxUnits + kTaxUnits - kTaxShared ||
        sqlite3_column_int(count, 1) != kTaxShared / 20)
      state.SkipWithError("unexpected comparison");
    sqlite3_finalize(count);
    sqlite3_close(db);
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTaxUnits);
}

// Every question answered "import", never asked again.
class TZgdbBenchHost : public import::IImportHost {
public:
  int Ask(const std::string &, const std::string &, const std::string &) override {
    return import::AnswerFirst | import::AnswerNeverAsk;
  }
  void ShowError(const std::string &) override {}
};

void BM_TaxCollectionImport(benchmark::State &state) {
  TTaxBench &b = TaxBench();
  static int run = 0;
  int imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass gets a numbered parent folder, so the copied task keeps its own folder name.
    const std::filesystem::path target = std::filesystem::path(b.folder.path) /
                                         ("import" + std::to_string(++run)) / b.task.filename();
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy(b.task, target, std::filesystem::copy_options::recursive);
    {
      // The block makes the task, tables and importer go out of scope before their folder is
      // removed, and with the timer stopped.
      taskmodel::TReportFileLoader loader;
      taskmodel::TTask task(&loader);
      task.OpenFolder(fs::FromNative(target.string()), true);
      // The importer is given no period, so it is set on the task's context before the run.
      task.Context().CurrentBbq = kTaxBbq;
      xbase::Code4 engine;
      calc::TTaskReportTables tables(task, engine);
      TZgdbBenchHost host;
      state.ResumeTiming();
      import::TZgdbImport importer(task, tables, host);
      importer.Files = {fs::FromNative(b.source)};
      importer.Run();
      // Closing the tables is part of the measured time, as the peer's commit and close are.
      tables.CloseAll();
      state.PauseTiming();
      imported = importer.Imported;
    }
    std::filesystem::remove_all(target.parent_path());
    state.ResumeTiming();
  }
  if (imported != kTaxUnits)
    state.SkipWithError("not every record was imported");
  state.SetItemsProcessed(state.iterations() * kTaxUnits);
}

// The system adds a child's usage once it has ended and been waited for, and the total keeps
// growing, so callers take the difference of two readings.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_PythonTaxCollection(benchmark::State &state) {
  TTaxBench &b = TaxBench();
  static int run = 0;
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  int status = 0;
  // The script's processor time, which the process's own leaves out.
  double scriptCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = b.folder.path + "/collect" + std::to_string(++run) + ".sqlite";
    std::filesystem::copy_file(b.sqlite, path);
    const double childrenBefore = ChildrenCpuSeconds();
    state.ResumeTiming();
    // std::system waits for the shell and the script, so their processor time is complete when it
    // is read next. The order of the quoted arguments must match sys.argv in the script.
    status = std::system(
        (python + " '" + b.script + "' '" + path + "' '" + b.source + "' '" + kTaxBbq + "'")
            .c_str());
    state.PauseTiming();
    scriptCpu += ChildrenCpuSeconds() - childrenBefore;
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *count = nullptr;
    // 47,500 rows are updated in place and 2,500 added, so fa must hold 52,500. A second row for a
    // known unit would show here.
    sqlite3_prepare_v2(db, "SELECT count(*) FROM fa", -1, &count, nullptr);
    if (status != 0 || sqlite3_step(count) != SQLITE_ROW ||
        sqlite3_column_int(count, 0) != kTaxUnits + kTaxUnits - kTaxShared)
      status = -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
  if (status != 0)
    state.SkipWithError("the script failed");
  // Seconds summed over the passes become milliseconds per pass.
  state.counters["script_cpu_ms"] = 1000 * scriptCpu / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * kTaxUnits);
}

// Times are reported in each benchmark's own unit, so a benchmark and its peer must keep the same
// one for their ratio to mean anything.
BENCHMARK(BM_TaxCollectionImport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PythonTaxCollection)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TaxComparison)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_SqliteComparison)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  // Building the fixture here keeps it out of the first benchmark's run.
  TaxBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double comparison = reporter.Time("BM_TaxComparison");
  const double sqlite = reporter.Time("BM_SqliteComparison");
  // Time gives 0 for a benchmark that was filtered out or failed, so the test also prevents a
  // division by zero.
  if (comparison > 0 && sqlite > 0)
    std::printf("Comparison of 50,000 taxpayers / SQLite joining the same rows: %.2f (aim 1)\n",
                comparison / sqlite);
  reporter.PrintRatio("Tax-collection import of 50,000 records / Python script into SQLite",
                      "BM_TaxCollectionImport", "BM_PythonTaxCollection", 1);
  benchmark::Shutdown();
  return 0;
}
