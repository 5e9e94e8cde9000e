// What the tests that kill a program writing a task's tables share beyond
// whole_tables.h: another process holding every table of a folder open
// from before the run and reading them again through its own handles, and
// python3-dbf reading the tables as the engine does.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/path.h"
#include "platform/rtl/number_text.h"
#include "platform/xbase/d4api.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/run_command.h"

namespace xbasetest {

// Another program holding every table of the task open from before a run:
// asked, it reads them again through the handles it has (the records as
// whole_tables.h gives them, each tag walked against a scan) into a file.
class TableHolder {
public:
  explicit TableHolder(const std::filesystem::path &folder) : out_(folder.string() + ".held") {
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
  ~TableHolder() {
    (void)!write(to_, "q", 1);
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TableHolder(const TableHolder &) = delete;
  TableHolder &operator=(const TableHolder &) = delete;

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
      for (const std::string &text : LiveRecordTexts(d))
        out += text + "\n";
      for (xbase::Tag4 *t = xbase::d4tagNext(d, nullptr); t; t = xbase::d4tagNext(d, t)) {
        std::vector<long> want;
        for (const auto &entry : ScanTag(d, t))
          want.push_back(entry.second);
        if (WalkTag(d, t, 1) != want)
          out += "stale " + name + " " + xbase::t4alias(t) + "\n";
      }
      if (d->Engine().errorCode < 0)
        out += "error " + name + " " + d->Engine().errorText + "\n";
      d->Engine().errorCode = 0;
    }
    return out;
  }

  void Serve(const std::filesystem::path &folder, int in, int out) {
    xbase::Code4 code;
    std::vector<std::pair<std::string, xbase::Data4 *>> tables;
    for (const std::filesystem::path &table : TablesOf(folder))
      if (xbase::Data4 *d = xbase::d4open(&code, fs::FromNative(table.string())))
        tables.emplace_back(std::filesystem::relative(table, folder).string(), d);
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
inline std::string HeldText(const TaskRecords &records) {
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
inline std::vector<std::string> PeerLines(const std::string &native, const std::string &types) {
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
    // An empty last field leaves no cell to read.
    for (; j < types.size(); ++j)
      text += types[j] == '?' ? "?|" : "|";
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> EngineLines(const std::string &native, std::string &types) {
  std::vector<std::string> out;
  xbase::Code4 code;
  CrashHandle d(xbase::d4open(&code, fs::FromNative(native)));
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

inline void ExpectPeerAgrees(const std::filesystem::path &folder, const std::string &when) {
  for (const std::filesystem::path &table : TablesOf(folder)) {
    std::string types;
    const std::vector<std::string> engine = EngineLines(table.string(), types);
    EXPECT_EQ(PeerLines(table.string(), types), engine) << when << ": " << table.filename();
  }
}

inline void CopyTaskFolder(const std::filesystem::path &from, const std::filesystem::path &to) {
  std::filesystem::remove_all(to);
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

// A run killed at a spread of points (the last few always) and once not
// killed, each time on a fresh copy of `before` at `target` while another
// process holds every table: the tables open clean, every record is as in
// `old` or as the whole run leaves it (`landed`, reached by the run that
// is not killed), and python3-dbf and the holder read what the engine
// reads. `total` is the whole run's number of changes.
inline void ExpectKilledRunsLeaveOldOrNew(const std::filesystem::path &before,
                                          const std::filesystem::path &target,
                                          const TaskRecords &old, const TaskRecords &landed,
                                          long total, const std::function<void()> &run,
                                          const std::string &name = std::string(),
                                          long limit = 24) {
  std::vector<long> points = KillPoints(total, limit);
  points.insert(points.begin(), 0);
  for (const long n : points) {
    const std::string when = (name.empty() ? std::string() : name + " ") + "killed before change " +
                             std::to_string(n) + " of " + std::to_string(total);
    CopyTaskFolder(before, target);
    TableHolder holder(target);
    ASSERT_TRUE(holder.Ready()) << when;
    ASSERT_EQ(RunTaskKilled(run, n), n != 0) << when;
    const TaskRecords now = ExpectWholeTables(target, when);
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
    if (::testing::Test::HasFailure())
      return;
  }
}

// Runs `run` (a task writer opening the folder `target` afresh) on copies
// of `start`: once whole, to learn what lands, then killed before a spread
// of its changes (`limit` points, the last few always) while another
// process holds the tables open, as above; a run not killed lands whole.
inline void ExpectKilledRunsLeaveOldOrNew(const std::filesystem::path &start,
                                          const std::filesystem::path &target,
                                          const std::string &name, const std::function<void()> &run,
                                          long limit = 24) {
  const TaskRecords old = ExpectWholeTables(start, name + " before");
  CopyTaskFolder(start, target);
  xbase::io::killBeforeChange = LONG_MAX;
  run();
  const long total = LONG_MAX - xbase::io::killBeforeChange;
  xbase::io::killBeforeChange = 0;
  const TaskRecords landed = ExpectWholeTables(target, name + " whole run");
  ASSERT_NE(landed, old) << name << ": the run changed nothing";
  ASSERT_GT(total, 2) << name;
  ExpectKilledRunsLeaveOldOrNew(start, target, old, landed, total, run, name, limit);
}

} // namespace xbasetest
