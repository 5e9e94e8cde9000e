// Packing 20,000 units of a task of ten reports (the unit list, eight
// fixed reports and a variable-length table of two rows a unit) into a
// data package with a compressed body and reading it back into the task,
// beside the same text made plain and zlib compressing it on one thread,
// and zlib alone inflating it. Packing every
// tenth unit is also set beside SQLite holding the same ten tables with the
// same rows and each table's main index, which finds the chosen units' rows
// through the index, makes their values one text and has zlib compress it:
// the packer finds its rows too, zlib alone finds none. Both package
// versions are packed: version 3.0 into memory, version 1.0 (what the
// submit wizard writes to a folder) into a file, each beside zlib alone
// compressing that version's own text; every tenth unit of version 1.0 is
// also set beside the same SQLite peer making that version's text from the
// rows it finds. Packing should take at most twice
// as long as its peer; the ratios are printed after the runs. Both
// versions deflate on a second thread, so both are timed by the CPU time
// of all the process's threads.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/exchange/scaled_units.h"
#include "bench/ratio_reporter.h"
#include "bench/xbase/bench_folder.h"
#include "bench/xbase/sqlite_report.h"
#include "common/tables/xbase_field_read.h"
#include "exchange/access/net_task.h"
#include "exchange/access/task_access.h"
#include "exchange/packages/package10.h"
#include "exchange/packages/package30.h"
#include "platform/fs/path.h"
#include "platform/rtl/streams.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"

namespace {

constexpr int kUnits = 20000;
constexpr int kCells = 10;
constexpr const char *kBbq = "202401--";

struct BenchTask {
  taskmodel::TReportFileLoader loader;
  std::unique_ptr<taskmodel::TTask> task;
  std::vector<int> records;
  std::string package; // the last package written
  std::string text;    // the same package uncompressed
  std::string file10;  // where version 1.0 packages are written

  BenchTask() {
    const samples::builder::BuiltTask built =
        benchexchange::TenReportTask("PACKBENCH", kUnits, kCells, kBbq);
    const std::string bench = benchfolder::BenchFolder("/tmp/package-bench-XXXXXX");
    file10 = fs::FromNative(bench + "/BENCH.PAT");
    auto folder = samples::builder::BuildTask(bench, built);
    task = std::make_unique<taskmodel::TTask>(&loader);
    task->OpenFolder(fs::FromNative(folder.string()), true);
    task->DataSets().SelectDataSet(taskmodel::MainDataSetName);
    task->Context().CurrentBbq = kBbq;
    exchange::IRpReportData *info = exchange::TaskAccessOf(*task).GetUnitReport()->GetData();
    for (bool more = info->First(); more; more = info->Next())
      records.push_back(info->GetRecNo());
    package = Pack(true);
    text = Pack(false);
  }

  // Every tenth unit: too few for the tables to be listed, each unit's
  // returns are sought.
  std::vector<int> Tenth() const {
    std::vector<int> some;
    for (std::size_t i = 0; i < records.size(); i += 10)
      some.push_back(records[i]);
    return some;
  }

  std::string Pack(bool compress) { return Pack(records, compress); }
  std::string Pack(const std::vector<int> &chosen, bool compress) {
    exchange::ITask &access = exchange::TaskAccessOf(*task);
    exchange::packages::TBmlistBbhIterator units(chosen, *access.GetUnitReport()->GetData());
    exchange::packages::TRpMakeDataPackage maker;
    maker.Task = &access;
    maker.Units = &units;
    maker.UnitCount = static_cast<int>(chosen.size());
    maker.CompressBody = compress;
    rtl::TMemoryStream out;
    maker.Write(out);
    return std::string(static_cast<const char *>(out.Memory()),
                       static_cast<std::size_t>(out.Size()));
  }

  // A version 1.0 package of the chosen units written to its file.
  void Pack10(const std::vector<int> &chosen) {
    exchange::packages::TPackage10Writer writer;
    writer.Task = &exchange::TaskAccessOf(*task);
    if (writer.Write(file10, chosen) != static_cast<int>(chosen.size()))
      std::abort();
  }
  // The text of the last one: its body inflated.
  std::string Text10() const {
    std::ifstream in(fs::ToNative(file10), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::size_t at = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(bytes.size() - at);
    std::string out;
    char buffer[1 << 16];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = reinterpret_cast<Bytef *>(buffer);
      z.avail_out = sizeof buffer;
      rc = inflate(&z, Z_NO_FLUSH);
      out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
      std::abort();
    return out;
  }
};

BenchTask &Bench() {
  static BenchTask bench;
  return bench;
}

void BM_Pack(benchmark::State &state) {
  BenchTask &bench = Bench();
  for (auto _ : state)
    bench.package = bench.Pack(true);
  state.counters["bytes"] = static_cast<double>(bench.package.size());
}

void BM_PackTenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  const std::vector<int> tenth = bench.Tenth();
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.Pack(tenth, true));
}

void BM_Pack10(benchmark::State &state) {
  BenchTask &bench = Bench();
  for (auto _ : state)
    bench.Pack10(bench.records);
}

void BM_Pack10Tenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  const std::vector<int> tenth = bench.Tenth();
  for (auto _ : state)
    bench.Pack10(tenth);
}

// The rows a plain package holds: its data lines, one per record or row.
int PackageRows(const std::string &text) {
  const std::size_t from = text.find("<data>"), to = text.find("</data>");
  if (from == std::string::npos || to == std::string::npos)
    return 0;
  int rows = 0;
  std::string_view data(text.data() + from, to - from);
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = data.find('\n', at);
    end = end == std::string_view::npos ? data.size() : end;
    const std::string_view line = data.substr(at, end - at);
    rows += !line.empty() && line != "\r" && line.front() != '<';
    at = end + 1;
  }
  return rows;
}

// SQLite holding the task's ten tables: every field of each as a column in
// the table's order, every record as a row, and each table's main index
// (the unit key, unique on the fixed tables; with the row mark on the
// variable-length table, whose units have several rows). Its file lies in
// the task's folder. Values are kept as the text our tables store (numbers
// too), so that neither side turns a binary number into text.
class SqlitePackPeer {
public:
  SqlitePackPeer(BenchTask &bench, const std::vector<int> &chosen) {
    const std::string path = benchfolder::BenchFolder("/tmp/package-bench-XXXXXX") + "/peer.sqlite";
    // One thread uses the connection: SQLite need not lock it per call.
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    benchsqlite::Exec(db_, "BEGIN");
    exchange::ITask &access = exchange::TaskAccessOf(*bench.task);
    for (int r = 0; r < access.GetReportCount(); ++r)
      CopyTable(*access.GetReport(r));
    benchsqlite::Exec(db_, "COMMIT");
    PrepareFinds10(access);
    exchange::IRpReportData *units = access.GetUnitReport()->GetData();
    for (int recNo : chosen) {
      units->GotoRecNo(recNo);
      keys_.push_back({units->GetBbq(), units->GetUserId(), units->GetBType()});
    }
  }
  ~SqlitePackPeer() {
    for (sqlite3_stmt *st : finds_)
      sqlite3_finalize(st);
    for (const TFind10 &find : finds10_)
      sqlite3_finalize(find.st);
    sqlite3_close(db_);
  }
  SqlitePackPeer(const SqlitePackPeer &) = delete;
  SqlitePackPeer &operator=(const SqlitePackPeer &) = delete;

  // For each chosen unit and each table, the unit's rows found through the
  // index, every column's text tab-separated, a line a row, in one read
  // transaction; then the text compressed at zlib's default level. Gives
  // the rows found.
  int FindAndCompress(std::string &packed) {
    text_.clear();
    int rows = 0;
    benchsqlite::Exec(db_, "BEGIN");
    for (const TKey &key : keys_)
      for (sqlite3_stmt *st : finds_) {
        sqlite3_bind_text(st, 1, key.bbq.data(), static_cast<int>(key.bbq.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, key.userId.data(), static_cast<int>(key.userId.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(st, 3, key.btype.data(), static_cast<int>(key.btype.size()),
                          SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
          const int columns = sqlite3_column_count(st);
          for (int c = 0; c < columns; ++c) {
            if (c > 0)
              text_ += '\t';
            if (const unsigned char *value = sqlite3_column_text(st, c))
              text_.append(reinterpret_cast<const char *>(value),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
          }
          text_ += '\n';
          ++rows;
        }
        sqlite3_reset(st);
      }
    benchsqlite::Exec(db_, "COMMIT");
    CompressText(packed);
    return rows;
  }

  // The same rows found the same way, made into the text of a version 1.0
  // package (a unit's line, each report's name line and value lines with
  // every value escaped as the package escapes it, a variable-length
  // table's rows closed by its end line, the unit's end line), then
  // compressed at zlib's default level. Gives the lines made and, in
  // `rows`, the value lines among them.
  int FindAndCompress10(std::string &packed, int &rows) {
    text_.clear();
    rows = 0;
    int lines = 0;
    const auto column = [](sqlite3_stmt *st, int c) {
      const unsigned char *value = sqlite3_column_text(st, c);
      return value ? std::string_view(reinterpret_cast<const char *>(value),
                                      static_cast<std::size_t>(sqlite3_column_bytes(st, c)))
                   : std::string_view();
    };
    benchsqlite::Exec(db_, "BEGIN");
    for (const TKey &key : keys_) {
      for (const TFind10 &find : finds10_) {
        sqlite3_stmt *st = find.st;
        sqlite3_bind_text(st, 1, key.bbq.data(), static_cast<int>(key.bbq.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, key.userId.data(), static_cast<int>(key.userId.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(st, 3, key.btype.data(), static_cast<int>(key.btype.size()),
                          SQLITE_STATIC);
        bool named = false;
        while (sqlite3_step(st) == SQLITE_ROW) {
          int c = 0;
          if (find.unit) {
            // userid, username, bbq, btype and upid: the unit's line.
            text_ += "userid=";
            text_ += column(st, c++);
            text_ += ";username=";
            text_ += column(st, c++);
            text_ += ";bbq=";
            text_ += column(st, c++);
            text_ += ";btype=";
            text_ += column(st, c++);
            text_ += ";upid=";
            text_ += column(st, c++);
            text_ += "\r\n";
            ++lines;
          }
          if (!named) {
            text_ += find.nameLine;
            ++lines;
            named = true;
          }
          const int columns = sqlite3_column_count(st);
          for (; c < columns; ++c) {
            if (c < find.cells + (find.unit ? 5 : 0))
              text_ += exchange::packages::EncodePackage10Value(column(st, c));
            else
              text_ += column(st, c);
            if (c + 1 < columns || !find.planar)
              text_ += ',';
          }
          text_ += "\r\n";
          ++lines;
          ++rows;
        }
        sqlite3_reset(st);
        if (named && find.planar) {
          text_ += find.endLine;
          ++lines;
        }
      }
      text_ += "end of ";
      text_ += key.userId;
      text_ += "\r\n";
      ++lines;
    }
    benchsqlite::Exec(db_, "COMMIT");
    CompressText(packed);
    return lines;
  }

private:
  struct TKey {
    std::string bbq, userId, btype;
  };

  // The text made, compressed at zlib's default level.
  void CompressText(std::string &packed) const {
    packed.resize(compressBound(text_.size()));
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text_.data()), text_.size(), Z_DEFAULT_COMPRESSION);
    packed.resize(size);
  }
  // A version 1.0 report's find: its cells' columns in the package's order
  // (after the unit's own columns on the unit list, before the row's mark
  // columns on the variable-length table).
  struct TFind10 {
    sqlite3_stmt *st = nullptr;
    bool unit = false, planar = false;
    int cells = 0;
    std::string nameLine, endLine;
  };

  // The reports a version 1.0 package holds, in its order: the unit list,
  // then every data report shown.
  void PrepareFinds10(exchange::ITask &access) {
    std::vector<exchange::IRpReport *> reports{access.GetUnitReport()};
    for (int r = 0; r < access.GetReportCount(); ++r) {
      exchange::IRpReport *report = access.GetReport(r);
      if (!report->IsUnitReport() && report->IsDataReport())
        reports.push_back(report);
    }
    for (exchange::IRpReport *report : reports) {
      if (!report->IsUnitReport() &&
          !(report->GetBoolProperty("Isvisible") && report->GetBoolProperty("canDisplay")))
        continue;
      TFind10 &find = finds10_.emplace_back();
      find.unit = report->IsUnitReport();
      find.planar = report->IsPlanar();
      find.cells = report->GetDataCellCount();
      find.nameLine = "reportName=" + report->GetName() + "\r\n";
      find.endLine = "end of " + report->GetName() + "\r\n";
      std::string columns = find.unit ? "USERID, USERNAME, BBQ, BTYPE, UPID" : "";
      for (int i = 0; i < find.cells; ++i) {
        exchange::TRpDataCellInfo info;
        report->GetDataCellInfo(i, info);
        columns += (columns.empty() ? "\"" : ", \"") + info.FieldName + "\"";
      }
      if (find.planar)
        columns += ", SHTAG, ISHJ, OPTION";
      const std::string name = '"' + report->GetName() + '"';
      sqlite3_prepare_v2(
          db_,
          ("SELECT " + columns + " FROM " + name + " WHERE BBQ=? AND USERID=? AND BTYPE=?").c_str(),
          -1, &find.st, nullptr);
      if (!find.st)
        std::abort();
    }
  }

  void CopyTable(exchange::IRpReport &report) {
    taskmodel::TRpDataset &table = *report.GetData()->GetTable();
    xbase::Data4 *data = table.Handle();
    const std::string name = '"' + report.GetName() + '"';
    std::vector<xbase::Field4 *> fields;
    std::string create = "CREATE TABLE " + name + "(", insert = "INSERT INTO " + name + " VALUES(";
    bool rowMark = false;
    for (int j = 1; j <= xbase::d4numFields(data); ++j) {
      fields.push_back(xbase::d4fieldJ(data, j));
      const std::string field = xbase::f4name(fields.back());
      rowMark = rowMark || field == "ISHJ";
      create += (j > 1 ? ", \"" : "\"") + field + "\" TEXT";
      insert += j > 1 ? ",?" : "?";
    }
    benchsqlite::Exec(db_, (create + ")").c_str());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &st, nullptr);
    for (table.First(); !table.Eof(); table.Next()) {
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const int at = static_cast<int>(k) + 1;
        if (xbase::f4null(fields[k]))
          sqlite3_bind_null(st, at);
        else
          sqlite3_bind_text(st, at, common::FieldToText(fields[k]).c_str(), -1, SQLITE_TRANSIENT);
      }
      if (sqlite3_step(st) != SQLITE_DONE)
        std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const std::string key = rowMark ? "BBQ, USERID, BTYPE, ISHJ" : "BBQ, USERID, BTYPE";
    benchsqlite::Exec(db_, ("CREATE " + std::string(rowMark ? "" : "UNIQUE ") + "INDEX \"" +
                            report.GetName() + "_MAIN\" ON " + name + "(" + key + ")")
                               .c_str());
    sqlite3_stmt *find = nullptr;
    sqlite3_prepare_v2(db_,
                       ("SELECT * FROM " + name + " WHERE BBQ=? AND USERID=? AND BTYPE=?").c_str(),
                       -1, &find, nullptr);
    finds_.push_back(find);
  }

  sqlite3 *db_ = nullptr;
  std::vector<sqlite3_stmt *> finds_;
  std::vector<TFind10> finds10_;
  std::vector<TKey> keys_;
  std::string text_;
};

// One peer for both versions: its file is made once.
SqlitePackPeer &TenthPeer() {
  BenchTask &bench = Bench();
  static SqlitePackPeer peer(bench, bench.Tenth());
  return peer;
}

void BM_SqliteFindAndCompressTenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  const std::vector<int> tenth = bench.Tenth();
  SqlitePackPeer &peer = TenthPeer();
  // A first pass caches the peer's file as the task's tables are cached,
  // and must find the rows the package holds (a run that does not gives no
  // time, so no ratio).
  const int rows = PackageRows(bench.Pack(tenth, false));
  std::string packed;
  int found = peer.FindAndCompress(packed);
  if (found != rows || rows == 0) {
    state.SkipWithError("SQLite found other rows than the package holds");
    return;
  }
  for (auto _ : state)
    found = peer.FindAndCompress(packed);
  state.counters["rows"] = found;
}

// The lines of a version 1.0 text's data part, and in `rows` its value
// lines (neither a unit's line, a report's name line nor an end line).
int Package10Lines(const std::string &text, int &rows) {
  const std::string from = "<data>\r\n", to = "</data>\r\n";
  const std::size_t begin = text.find(from), end = text.find(to);
  rows = 0;
  if (begin == std::string::npos || end == std::string::npos)
    return 0;
  int lines = 0;
  const std::string_view data(text.data() + begin + from.size(), end - begin - from.size());
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t stop = data.find("\r\n", at);
    const std::string_view line = data.substr(at, stop - at);
    ++lines;
    rows += !line.starts_with("userid=") && !line.starts_with("reportName=") &&
            !line.starts_with("end of ");
    at = stop == std::string_view::npos ? data.size() : stop + 2;
  }
  return lines;
}

// The same peer making a version 1.0 text: a first pass must make as many
// lines and value lines as the package of the same units holds.
void BM_SqliteFindAndCompress10Tenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  SqlitePackPeer &peer = TenthPeer();
  bench.Pack10(bench.Tenth());
  int rows = 0, found = 0;
  const int lines = Package10Lines(bench.Text10(), rows);
  std::string packed;
  if (peer.FindAndCompress10(packed, found) != lines || found != rows || rows == 0) {
    state.SkipWithError("SQLite made other lines than the version 1.0 package holds");
    return;
  }
  for (auto _ : state)
    peer.FindAndCompress10(packed, found);
  state.counters["rows"] = found;
}

void BM_ReadBack(benchmark::State &state) {
  BenchTask &bench = Bench();
  exchange::ITask &access = exchange::TaskAccessOf(*bench.task);
  for (auto _ : state) {
    exchange::packages::TRpLoadDataPackage reader;
    reader.Task = &access;
    reader.OnUnitRecordExists = [](exchange::packages::TRpLoadDataPackage &, const std::string &,
                                   const std::string &, bool &again, bool &overwrite) {
      again = false;
      overwrite = true;
    };
    rtl::TMemoryStream in;
    in.WriteBuffer(bench.package.data(), static_cast<std::int64_t>(bench.package.size()));
    in.SetPosition(0);
    reader.Load(in);
  }
}

// zlib alone on the text the maker compresses: what follows the head of
// the same package written plain (the head stays plain in a package).
std::string ZlibText(const std::string &text) {
  const std::string end = "</head>\r\n";
  const std::size_t at = text.find(end);
  return at == std::string::npos ? text : text.substr(at + end.size());
}

// The text made inside the timing, as the maker makes its own, and then
// compressed on the same thread.
void ZlibCompress(benchmark::State &state, const std::vector<int> &chosen) {
  BenchTask &bench = Bench();
  std::string packed, text;
  for (auto _ : state) {
    text = ZlibText(bench.Pack(chosen, false));
    packed.resize(compressBound(text.size()));
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ZlibCompress(benchmark::State &state) {
  ZlibCompress(state, Bench().records);
}

// zlib alone on a text handed to it.
void ZlibCompressGiven(benchmark::State &state, const std::string &text) {
  std::string packed(compressBound(text.size()), '\0');
  for (auto _ : state) {
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
}

// zlib alone on the text handed to it, made before the timing: how much of
// the peer above is the making of its text.
void BM_ZlibCompressGiven(benchmark::State &state) {
  const std::string text = ZlibText(Bench().text);
  std::string packed(compressBound(text.size()), '\0');
  for (auto _ : state) {
    uLongf size = packed.size();
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
    benchmark::DoNotOptimize(size);
  }
}

void BM_ZlibCompressTenth(benchmark::State &state) {
  ZlibCompress(state, Bench().Tenth());
}

void BM_ZlibCompress10(benchmark::State &state) {
  BenchTask &bench = Bench();
  bench.Pack10(bench.records);
  ZlibCompressGiven(state, bench.Text10());
}

void BM_ZlibCompress10Tenth(benchmark::State &state) {
  BenchTask &bench = Bench();
  bench.Pack10(bench.Tenth());
  ZlibCompressGiven(state, bench.Text10());
}

void BM_ZlibInflate(benchmark::State &state) {
  const std::string text = ZlibText(Bench().text);
  std::string packed(compressBound(text.size()), '\0');
  uLongf size = packed.size();
  compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
            reinterpret_cast<const Bytef *>(text.data()), text.size(), Z_DEFAULT_COMPRESSION);
  std::string back(text.size(), '\0');
  for (auto _ : state) {
    uLongf backSize = back.size();
    uncompress(reinterpret_cast<Bytef *>(back.data()), &backSize,
               reinterpret_cast<const Bytef *>(packed.data()), size);
    benchmark::DoNotOptimize(backSize);
  }
}

} // namespace

BENCHMARK(BM_Pack)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_PackTenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ZlibCompressTenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_SqliteFindAndCompressTenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_ReadBack)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ZlibCompress)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ZlibCompressGiven)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Pack10)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ZlibCompress10)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_Pack10Tenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_ZlibCompress10Tenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_SqliteFindAndCompress10Tenth)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(5);

int main(int argc, char **argv) {
  InitializeInterleaved(argc, argv);
  Bench();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // What was measured against its peer, with the aim where one is set.
  // Packing deflates on a second thread: its sides are set beside each
  // other by the CPU time of all the process's threads, so that neither
  // gains from a second core; reading back by the time it takes.
  const auto ratio = [&](const char *what, const char *ours, const char *peer, const char *aim,
                         const char *peerName = "zlib", bool cpu = true) {
    const double mine = cpu ? reporter.CpuTime(ours) : reporter.Time(ours),
                 other = cpu ? reporter.CpuTime(peer) : reporter.Time(peer);
    if (mine > 0 && other > 0)
      std::printf("%s: %.2f%s; ours %.1f ms, %s %.1f ms%s\n", what, mine / other, aim, mine,
                  peerName, other, cpu ? " of CPU" : "");
  };
  ratio("packing 20,000 units / its plain text made and zlib compressing it", "BM_Pack",
        "BM_ZlibCompress", " (aim 2)");
  ratio("packing 20,000 units / zlib compressing the text handed to it", "BM_Pack",
        "BM_ZlibCompressGiven", "");
  ratio("packing every tenth unit / SQLite finding the same rows and zlib compressing their text",
        "BM_PackTenth", "BM_SqliteFindAndCompressTenth", " (aim 2)", "SQLite and zlib");
  ratio("packing every tenth unit / its plain text made and zlib compressing it", "BM_PackTenth",
        "BM_ZlibCompressTenth", "");
  ratio("reading 20,000 units back / zlib inflating the same text", "BM_ReadBack", "BM_ZlibInflate",
        "", "zlib", false);
  ratio("packing 20,000 units as version 1.0 / zlib compressing its text", "BM_Pack10",
        "BM_ZlibCompress10", " (aim 2)");
  ratio("packing every tenth unit as version 1.0 / SQLite finding the same rows and zlib "
        "compressing their text",
        "BM_Pack10Tenth", "BM_SqliteFindAndCompress10Tenth", " (aim 2)", "SQLite and zlib");
  ratio("packing every tenth unit as version 1.0 / zlib compressing its text", "BM_Pack10Tenth",
        "BM_ZlibCompress10Tenth", "");
  Bench().task.reset();
  return 0;
}
