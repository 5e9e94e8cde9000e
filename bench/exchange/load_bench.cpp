// Loading a package of 20,000 units of a task of ten reports (the unit
// list, eight fixed reports of ten numbers and a variable-length table of
// two rows a unit) through the load host into an installation that holds
// none of them, beside SQLite reading the same package (inflated and
// parsed) and inserting its rows into ten tables, made beforehand, in one
// transaction, with the indexes our tables keep (a unique unit key on
// the fixed tables, the unit list's tree key, the variable-length table's
// two row keys), the marks a load sets (OPTION, SHTAG) and full syncs.
// Both package versions are loaded: version 1.0 (".PAT") and version 3.0
// (".WDT", checked whole before it is stored). Each load should take at
// most SQLite's time; the ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "exchange/access/net_task.h"
#include "exchange/load/load_host.h"
#include "exchange/packages/package10.h"
#include "exchange/packages/package30.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 10;
constexpr const char *kBbq = "202401--";

// An opened builder task of the benchmark.
struct OpenTask {
  taskmodel::TReportFileLoader loader;
  taskmodel::TTask task{&loader};
  explicit OpenTask(const std::filesystem::path &folder) {
    task.OpenFolder(fs::FromNative(folder.string()), true);
    task.DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task.Context().CurrentBbq = kBbq;
    task.RegInfo.Guid = "{LOADBENCH}";
    task.RegInfo.MainVersion = "1";
  }
  exchange::ITask &Access() { return exchange::TaskAccessOf(task); }
};

struct Bench {
  std::string folder = benchfolder::BenchFolder("/tmp/load-bench-XXXXXX");
  std::filesystem::path empty; // the upper level before any load
  std::string package;
  std::string package30;
  int rows = 0; // records and rows the package holds

  Bench() {
    auto lowerFolder = samples::builder::BuildTask(
        folder + "/lower", benchexchange::TenReportTask("LOADBENCH", kUnits, kCells, kBbq));
    empty = samples::builder::BuildTask(folder + "/upper",
                                        benchexchange::TenReportTask("LOADBENCH", 0, kCells, kBbq));
    OpenTask lower(lowerFolder);
    std::vector<int> records;
    exchange::IRpReportData *units = lower.Access().GetUnitReport()->GetData();
    for (bool more = units->First(); more; more = units->Next())
      records.push_back(units->GetRecNo());
    package = fs::FromNative(folder + "/LOWER.PAT");
    exchange::packages::TPackage10Writer writer;
    writer.Task = &lower.Access();
    if (writer.Write(package, records) != kUnits)
      std::abort();
    // As the submit host writes a version 3.0 package.
    package30 = fs::FromNative(folder + "/LOWER.WDT");
    exchange::packages::TBmlistBbhIterator units30(records, *units);
    exchange::packages::TMyTRpMakeDataPackage maker;
    maker.Task = &lower.Access();
    maker.Units = &units30;
    maker.UnitCount = kUnits;
    maker.SaveToFile(package30);
    rows = kUnits * (1 + 8 + 2);
  }
};

Bench &TheBench() {
  static Bench bench;
  return bench;
}

void LoadThroughHost(benchmark::State &state, const std::string &package) {
  Bench &bench = TheBench();
  const std::filesystem::path work = bench.folder + "/work.QRP";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(work);
    std::filesystem::copy(bench.empty, work, std::filesystem::copy_options::recursive);
    auto upper = std::make_unique<OpenTask>(work);
    upper->task.Options().Option.RecieveUnExistUserMode = 2;
    exchange::load::TLoadDataHost host;
    host.Ask = [](const exchange::load::TLoadQuestion &, bool &dontAsk) {
      dontAsk = true;
      return 2; // no change log
    };
    host.SetTask(&upper->Access());
    state.ResumeTiming();
    const bool loaded = host.LoadPackageFile(nullptr, package);
    state.PauseTiming();
    upper.reset();
    state.ResumeTiming();
    if (!loaded || host.AcceptedUnits() != kUnits) {
      for (const std::string &line : host.Details())
        std::fprintf(stderr, "%s\n", line.c_str());
      state.SkipWithError("the package did not load whole");
      break;
    }
  }
  state.counters["rows"] = bench.rows;
}

void BM_LoadThroughHost(benchmark::State &state) {
  LoadThroughHost(state, TheBench().package);
}

void BM_Load30ThroughHost(benchmark::State &state) {
  LoadThroughHost(state, TheBench().package30);
}

// The peer's tables and indexes, made before its timing as the upper
// level's tables exist before a load.
sqlite3 *MakePeerTables(const std::string &path) {
  std::filesystem::remove(path);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  benchsqlite::Exec(db, "PRAGMA synchronous=FULL");
  const std::string keys = "BBQ TEXT, USERID TEXT, BTYPE TEXT";
  std::string numbers;
  for (int c = 0; c < kCells; ++c)
    numbers += ", F" + std::to_string(c) + " REAL";
  // The marks a load sets on what it stores: OPTION and SHTAG of a unit's
  // record, the check tag, total-row flag and option of a row.
  benchsqlite::Exec(
      db,
      ("CREATE TABLE DWXX(" + keys + ", UPID TEXT, NAME TEXT, OPTION TEXT, SHTAG TEXT)").c_str());
  benchsqlite::Exec(db, "CREATE UNIQUE INDEX DWXX_MAIN ON DWXX(BBQ, USERID, BTYPE)");
  benchsqlite::Exec(db, "CREATE INDEX DWXX_TREE ON DWXX(BBQ, UPID, USERID)");
  for (int r = 0; r < 8; ++r) {
    const std::string table = "B" + std::to_string(r);
    benchsqlite::Exec(db, ("CREATE TABLE " + table + "(" + keys + numbers + ")").c_str());
    benchsqlite::Exec(
        db,
        ("CREATE UNIQUE INDEX " + table + "_MAIN ON " + table + "(BBQ, USERID, BTYPE)").c_str());
  }
  benchsqlite::Exec(db, ("CREATE TABLE MX(" + keys +
                         ", ISHJ TEXT, NAME TEXT, AMOUNT REAL, SHTAG TEXT, OPTION TEXT)")
                            .c_str());
  benchsqlite::Exec(db, "CREATE INDEX MX_MAIN ON MX(BBQ, USERID, BTYPE, ISHJ)");
  benchsqlite::Exec(db, "CREATE INDEX MX_HZ ON MX(BBQ, USERID, BTYPE, ISHJ)");
  return db;
}

// The package's zlib body after its two plain lines, inflated.
std::string InflatePackageBody(const std::string &file) {
  std::ifstream in(fs::ToNative(file), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line)
    if ((at = bytes.find('\n', at)) != std::string::npos)
      ++at;
  std::string text;
  if (at == std::string::npos)
    return text;
  z_stream z{};
  inflateInit2(&z, 15 + 32);
  z.next_in = reinterpret_cast<Bytef *>(bytes.data() + at);
  z.avail_in = static_cast<uInt>(bytes.size() - at);
  char piece[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef *>(piece);
    z.avail_out = sizeof piece;
    rc = inflate(&z, Z_NO_FLUSH);
    text.append(piece, sizeof piece - z.avail_out);
  }
  inflateEnd(&z);
  return text;
}

// The values of a data line: each ended by ",", quoted ("" for a quote) when
// it holds a comma or a quote, backslash escapes taken back; GBK pairs kept.
void SplitPackageValues(std::string_view line, std::vector<std::string> &values) {
  values.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    std::string value;
    const bool quoted = line[i] == '"';
    i += quoted;
    for (; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c >= 0x81 && i + 1 < line.size()) {
        value.append(line.substr(i, 2));
        ++i;
      } else if (quoted && c == '"') {
        if (i + 1 < line.size() && line[i + 1] == '"')
          value += line[++i];
        else {
          ++i;
          break;
        }
      } else if (!quoted && c == ',')
        break;
      else if (c == '\\' && i + 1 < line.size()) {
        const char next = line[++i];
        value += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
      } else
        value += static_cast<char>(c);
    }
    values.push_back(std::move(value));
    if (i < line.size() && line[i] == ',')
      ++i;
  }
}

// A unit line's value ("name=value;" pairs).
std::string_view PairValue(std::string_view line, std::string_view name) {
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = line.find(';', at);
    end = end == std::string_view::npos ? line.size() : end;
    const std::string_view pair = line.substr(at, end - at);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// SQLite reading the same package: the file read and inflated, its data
// lines parsed, and every record and row inserted in one transaction (the
// numbers given as their text, for SQLite to read) into the tables made
// beforehand. Gives the records and rows inserted.
int SqliteLoadPackage(sqlite3 *db, const std::string &file) {
  const std::string text = InflatePackageBody(file);
  benchsqlite::Exec(db, "BEGIN");
  auto prepare = [db](const std::string &sql) {
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    return st;
  };
  std::string marks;
  for (int c = 0; c < kCells; ++c)
    marks += ",?";
  sqlite3_stmt *unit = prepare("INSERT INTO DWXX VALUES(?,?,?,?,?,' 1','1')");
  std::map<std::string, sqlite3_stmt *, std::less<>> fixed;
  for (int r = 0; r < 8; ++r)
    fixed["B" + std::to_string(r)] =
        prepare("INSERT INTO B" + std::to_string(r) + " VALUES(?,?,?" + marks + ")");
  sqlite3_stmt *row = prepare("INSERT INTO MX VALUES(?,?,?,?,?,?,?,?)");
  int inserted = 0;
  auto step = [&inserted](sqlite3_stmt *st) {
    if (sqlite3_step(st) != SQLITE_DONE)
      std::abort();
    sqlite3_reset(st);
    ++inserted;
  };
  auto bindText = [](sqlite3_stmt *st, int at, std::string_view value) {
    sqlite3_bind_text(st, at, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  std::string bbq, code, btype, upid;
  std::vector<std::string> values;
  std::string_view report; // the block being read; empty between blocks
  bool inData = false, unitPending = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end;
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!inData) {
      inData = line == "<data>";
      continue;
    }
    if (line == "</data>")
      break;
    if (line.substr(0, 7) == "end of ") {
      report = {};
      continue;
    }
    if (line.substr(0, 11) == "reportName=") {
      report = line.substr(11);
      continue;
    }
    if (report.empty()) { // a unit line
      bbq = PairValue(line, "bbq");
      code = PairValue(line, "userid");
      btype = PairValue(line, "btype");
      upid = PairValue(line, "upid");
      unitPending = true;
      continue;
    }
    SplitPackageValues(line, values);
    auto bindKeys = [&](sqlite3_stmt *st) {
      bindText(st, 1, bbq);
      bindText(st, 2, code);
      bindText(st, 3, btype);
    };
    if (report == "DWXX" && unitPending && !values.empty()) {
      bindKeys(unit);
      bindText(unit, 4, upid);
      bindText(unit, 5, values[0]);
      step(unit);
      unitPending = false;
      report = {};
    } else if (auto it = fixed.find(report); it != fixed.end()) {
      bindKeys(it->second);
      for (int c = 0; c < kCells && c < static_cast<int>(values.size()); ++c)
        bindText(it->second, 4 + c, values[static_cast<std::size_t>(c)]);
      step(it->second);
      report = {};
    } else if (report == "MX" && values.size() >= 4) {
      // The option, last, has no "," after it: an empty one leaves no value.
      values.resize(5);
      bindKeys(row);
      bindText(row, 4, values[3]); // the row mark
      bindText(row, 5, values[0]);
      bindText(row, 6, values[1]);
      bindText(row, 7, values[2]);
      bindText(row, 8, values[4]);
      step(row);
    }
  }
  for (auto &[name, st] : fixed)
    sqlite3_finalize(st);
  sqlite3_finalize(unit);
  sqlite3_finalize(row);
  benchsqlite::Exec(db, "COMMIT");
  return inserted;
}

void BM_SqliteLoadPackage(benchmark::State &state) {
  Bench &bench = TheBench();
  const std::string path = bench.folder + "/peer.db";
  int inserted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3 *db = MakePeerTables(path);
    state.ResumeTiming();
    inserted = SqliteLoadPackage(db, bench.package);
    sqlite3_close(db);
  }
  if (inserted != bench.rows)
    state.SkipWithError("SQLite read other rows than the package holds");
  state.counters["rows"] = inserted;
}

} // namespace

BENCHMARK(BM_LoadThroughHost)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_SqliteLoadPackage)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Load30ThroughHost)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  TheBench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double sqlite = reporter.Time("BM_SqliteLoadPackage");
  const double sqliteCpu = reporter.CpuTime("BM_SqliteLoadPackage");
  for (const auto &[name, version] :
       {std::pair{"BM_LoadThroughHost", "1.0"}, std::pair{"BM_Load30ThroughHost", "3.0"}}) {
    const double load = reporter.Time(name);
    const double loadCpu = reporter.CpuTime(name);
    // The time beyond the CPU's is mostly waiting for the syncs, which
    // other programs' writes to the same disk lengthen.
    if (load > 0 && sqlite > 0)
      std::printf("loading a 20,000-unit package of version %s / SQLite reading a package and "
                  "inserting its rows with the same indexes and full syncs: %.2f (limit 1); "
                  "loading %.0f ms, SQLite %.0f ms; by CPU %.2f (%.0f ms, %.0f ms)\n",
                  version, load / sqlite, load, sqlite, sqliteCpu > 0 ? loadCpu / sqliteCpu : 0.0,
                  loadCpu, sqliteCpu);
  }
  return 0;
}
