// Programs killed in the middle of a change: a child process changes a
// table and kills itself (SIGKILL) just before its nth write to a file, for
// every n or a spread of them; the next opener must then find the table,
// its memos and every tag in agreement.
#include "platform/xbase/d4api.h"
#include "platform/xbase/file_io.h"
#include "platform/xbase/i4api.h"
#include "tests/platform/xbase/tag_scan.h"
#include "tests/support/numbered.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace xbase;
using testsupport::Numbered;
using xbasetest::ScanTag;

namespace {

struct CrashCloser {
  void operator()(Data4 *d) const { d4close(d); }
};
using CrashHandle = std::unique_ptr<Data4, CrashCloser>;

// Long keys fill the leaves after a few entries, so small changes split
// nodes and grow the trees.
std::vector<FieldDef> CrashFields() {
  return {{"ID", 'N', 6, 0}, {"K", 'C', 40, 0}, {"NAME", 'C', 12, 0}, {"NOTE", 'M', 4, 0}};
}

std::vector<TagDef> CrashTags() {
  return {{"KEY", "K", "", 0, false},
          {"NAMEK", "NAME+K", ".NOT. DELETED()", 0, false},
          {"KDESC", "K", ".NOT. DELETED()", 0, true}};
}

std::string RandomKey(std::mt19937 &rng) {
  std::string k(40, ' ');
  for (char &c : k)
    c = char('A' + rng() % 26);
  return k;
}

std::string MemoOf(long id) {
  return Numbered("note of record ", id);
}

void AppendRecord(Data4 *d, std::mt19937 &rng) {
  long id = d4recCount(d) + 1;
  d4appendStart(d, 0);
  d4blank(d);
  f4assignLong(d4field(d, "ID"), id);
  f4assign(d4field(d, "K"), RandomKey(rng));
  f4assign(d4field(d, "NAME"), Numbered("N", long(rng() % 40)));
  f4memoAssign(d4field(d, "NOTE"), MemoOf(id));
  d4append(d);
}

std::vector<long> WalkTag(Data4 *d, Tag4 *tag, int dir) {
  std::vector<long> out;
  d4tagSelect(d, tag);
  for (int rc = dir > 0 ? d4top(d) : d4bottom(d); rc == 0 && !d4eof(d); rc = d4skip(d, dir))
    out.push_back(d4recNo(d));
  d4tagSelect(d, nullptr);
  if (dir < 0)
    std::reverse(out.begin(), out.end());
  return out;
}

// Opens the table as the next program would and checks that every record's
// memo is its own, and that every tag holds exactly what a scan gives, along
// its leaves both ways and from its root (a seek for every key).
void ExpectAgreement(const std::string &path, const std::string &when) {
  SCOPED_TRACE(when);
  Code4 code;
  CrashHandle d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  for (long r = 1; r <= d4recCount(d.get()); ++r) {
    d4go(d.get(), r);
    ASSERT_EQ(f4memoStr(d4field(d.get(), "NOTE")), MemoOf(f4long(d4field(d.get(), "ID"))))
        << "record " << r;
  }
  for (Tag4 *t = d4tagNext(d.get(), nullptr); t; t = d4tagNext(d.get(), t)) {
    auto scan = ScanTag(d.get(), t);
    std::vector<long> want;
    for (auto &e : scan)
      want.push_back(e.second);
    ASSERT_EQ(WalkTag(d.get(), t, 1), want) << t4alias(t);
    ASSERT_EQ(WalkTag(d.get(), t, -1), want) << t4alias(t) << " backwards";
    d4tagSelect(d.get(), t);
    for (auto &[key, rec] : scan)
      ASSERT_EQ(d4seek(d.get(), key), r4success) << t4alias(t) << " record " << rec;
  }
  EXPECT_GE(code.errorCode, 0) << code.errorText;
  std::string cdx = Index4::ProductionPath(*d);
  d.reset();
  // Whoever found a dead writer's mark cleared it with the repair.
  EXPECT_EQ(testsupport::ReadFileBytes(cdx).at(16), '\0');
}

// The table's files, to put back before each run.
struct CrashSnapshot {
  std::vector<std::pair<std::string, std::string>> files;
  explicit CrashSnapshot(const std::string &path) {
    std::string base = path.substr(0, path.size() - 4);
    for (const char *ext : {".dbf", ".fpt", ".cdx"})
      files.emplace_back(base + ext, testsupport::ReadFileBytes(base + ext));
  }
  void Restore() const {
    for (auto &[name, bytes] : files)
      testsupport::WriteFileBytes(name, bytes);
  }
};

// Changes the engine would make running op on the snapshot.
long CountChanges(const CrashSnapshot &snap, const std::function<void()> &op) {
  snap.Restore();
  io::killBeforeChange = LONG_MAX;
  op();
  long n = LONG_MAX - io::killBeforeChange;
  io::killBeforeChange = 0;
  return n;
}

// Runs op in a child killed before its nth change; true when it was killed.
bool RunKilled(const std::function<void()> &op, long n) {
  pid_t pid = fork();
  if (pid == 0) {
    io::killBeforeChange = n;
    op();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The kill points to try: every one up to about limit, else a spread that
// always takes the last few (where renames and clean-up happen).
std::vector<long> KillPoints(long total, long limit) {
  std::vector<long> points;
  long step = std::max(1L, total / limit);
  for (long n = 1; n <= total; n += step)
    points.push_back(n);
  for (long n = std::max(1L, total - 6); n <= total; ++n)
    points.push_back(n);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

struct CrashTable {
  testsupport::TempDir dir;
  std::string path = dir.file("crash.dbf");
  explicit CrashTable(int rows) {
    Code4 code;
    CrashHandle d(d4createIndexed(&code, path, CrashFields(), CrashTags()));
    EXPECT_TRUE(d) << code.errorText;
    std::mt19937 rng(5);
    for (int i = 0; i < rows; ++i)
      AppendRecord(d.get(), rng);
    for (long r = 3; r <= rows; r += 10) {
      d4go(d.get(), r);
      d4delete(d.get());
    }
  }
};

} // namespace

// A change to run in the child (a test parameter, so outside the anonymous
// namespace).
struct CrashChange {
  const char *name;
  bool exclusive;
  std::function<void(Data4 *)> run;
};

// What the child runs: the table opened as the change wants, then the change.
std::function<void()> ChildRun(const std::string &path, const CrashChange &c) {
  return [path, c] {
    Code4 code;
    code.Exclusive = c.exclusive;
    CrashHandle d(d4open(&code, path));
    if (d)
      c.run(d.get());
  };
}

void UpdateKeys(Data4 *d) {
  std::mt19937 rng(17);
  for (int i = 0; i < 6; ++i) {
    d4go(d, long(rng() % 60) + 1);
    f4assign(d4field(d, "K"), RandomKey(rng));
    f4assign(d4field(d, "NAME"), "CHANGED");
    d4flush(d);
  }
}

void AppendEight(Data4 *d) {
  std::mt19937 rng(9);
  for (int i = 0; i < 8; ++i)
    AppendRecord(d, rng);
}

// Every kind of record write, shared (the index written per change), under
// the file lock and exclusive (the index written when the batch ends).
const CrashChange kRecordChanges[] = {
    {"SharedAppends", false, AppendEight},
    {"LockedAppends", false,
     [](Data4 *d) {
       d4lockAll(d);
       AppendEight(d);
       d4unlock(d);
     }},
    {"ExclusiveAppends", true, AppendEight},
    {"KeyUpdates", false, UpdateKeys},
    {"LockedKeyUpdates", false,
     [](Data4 *d) {
       d4lockAll(d);
       UpdateKeys(d);
       d4unlock(d);
     }},
    {"DeletesAndRecalls", false,
     [](Data4 *d) {
       for (long r = 1; r <= 60; r += 4) {
         d4go(d, r);
         if (d4deleted(d))
           d4recall(d);
         else
           d4delete(d);
       }
       d4flush(d);
     }},
};

class XbaseRecordCrashTest : public ::testing::TestWithParam<CrashChange> {};

TEST_P(XbaseRecordCrashTest, KilledAtAnyWriteLeavesTheTagsWhole) {
  CrashTable t(60);
  CrashSnapshot snap(t.path);
  auto op = ChildRun(t.path, GetParam());
  long total = CountChanges(snap, op);
  ASSERT_GT(total, 10);
  for (long n : KillPoints(total, 12)) {
    snap.Restore();
    ASSERT_TRUE(RunKilled(op, n)) << "change " << n << " of " << total;
    ExpectAgreement(t.path,
                    "killed before change " + std::to_string(n) + " of " + std::to_string(total));
    if (HasFatalFailure())
      return;
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, XbaseRecordCrashTest, ::testing::ValuesIn(kRecordChanges),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(XbaseCrashTest, AMarkIsRepairedOnlyWhenItsWriterDied) {
  CrashTable t(40);
  // A file-locked batch keeps the index marked until it unlocks; openers in
  // between, writable or read-only, must leave its index alone.
  Code4 writer;
  CrashHandle w(d4open(&writer, t.path));
  ASSERT_TRUE(w);
  ASSERT_EQ(d4lockAll(w.get()), 0);
  std::mt19937 rng(3);
  for (int i = 0; i < 30; ++i)
    AppendRecord(w.get(), rng);
  std::string cdx = Index4::ProductionPath(*w);
  std::string marked = testsupport::ReadFileBytes(cdx);
  ASSERT_EQ(marked.at(16), '\1');
  for (bool readOnly : {false, true}) {
    Code4 other;
    other.LockAttempts = 1;
    other.ReadOnly = readOnly;
    CrashHandle o(d4open(&other, t.path));
    ASSERT_TRUE(o) << other.errorText;
    EXPECT_EQ(testsupport::ReadFileBytes(cdx), marked);
  }
  ASSERT_EQ(d4unlock(w.get()), 0);
  w.reset();
  ExpectAgreement(t.path, "after the batch");
  // The mark of a writer that died: a read-only opener cannot repair the
  // index and says so; the next writable opener rebuilds it.
  std::string dead = testsupport::ReadFileBytes(cdx);
  dead[16] = '\1';
  testsupport::WriteFileBytes(cdx, dead);
  Code4 reader;
  reader.ReadOnly = true;
  EXPECT_EQ(d4open(&reader, t.path), nullptr);
  EXPECT_NE(reader.errorText.find("left unfinished"), std::string::npos) << reader.errorText;
  ExpectAgreement(t.path, "after a dead writer's mark");
}

namespace {

// The IDs of the records, with a '*' after each deleted one.
std::string Contents(const std::string &path) {
  Code4 code;
  CrashHandle d(d4open(&code, path));
  std::string out;
  for (long r = 1; d && r <= d4recCount(d.get()); ++r) {
    d4go(d.get(), r);
    out += std::to_string(f4long(d4field(d.get(), "ID"))) + (d4deleted(d.get()) ? "* " : " ");
  }
  return out;
}

std::string DbfreadLines(const std::string &path) {
  return testsupport::DbfPeerOutput("dbfread", path);
}

} // namespace

// Whole-table rewrites: after one the table holds either what it held
// before or what a run to the end leaves.
const CrashChange kRewrites[] = {
    {"Pack", false, [](Data4 *d) { d4pack(d); }},
    {"ExclusivePack", true, [](Data4 *d) { d4pack(d); }},
    {"Zap", false, [](Data4 *d) { d4zap(d, 1, 1000000000L); }},
    {"Reindex", false, [](Data4 *d) { d4reindex(d); }},
};

class XbaseRewriteCrashTest : public ::testing::TestWithParam<CrashChange> {};

TEST_P(XbaseRewriteCrashTest, KilledAtAnyWriteLeavesTheOldTableOrTheNew) {
  CrashTable t(60);
  CrashSnapshot snap(t.path);
  auto op = ChildRun(t.path, GetParam());
  const std::string before = Contents(t.path);
  long total = CountChanges(snap, op);
  const std::string after = Contents(t.path);
  ASSERT_GT(total, 3);
  std::vector<long> points = KillPoints(total, 6);
  for (long n = std::max(1L, total - 14); n <= total; ++n)
    points.push_back(n); // building the index, the commit, the swap, the clean-up
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  for (long n : points) {
    snap.Restore();
    ASSERT_TRUE(RunKilled(op, n)) << "change " << n << " of " << total;
    std::string when = "killed before change " + std::to_string(n) + " of " + std::to_string(total);
    ExpectAgreement(t.path, when);
    std::string now = Contents(t.path);
    EXPECT_TRUE(now == before || now == after) << when << ": " << now;
    EXPECT_FALSE(std::filesystem::exists(t.path + ".swap")) << when;
    EXPECT_FALSE(std::filesystem::exists(t.path + ".new")) << when;
    if (HasFatalFailure())
      return;
  }
  // Killed while the new files are put in place: once the next opener has
  // finished the swap, other programs read the new table with its memos.
  snap.Restore();
  ASSERT_TRUE(RunKilled(op, total - 4));
  ASSERT_EQ(Contents(t.path), after);
  std::string lines = DbfreadLines(t.path);
  EXPECT_EQ(size_t(std::count(lines.begin(), lines.end(), '\n')),
            size_t(std::count(after.begin(), after.end(), ' ')))
      << lines.substr(0, 300);
  if (after.find("57 ") != std::string::npos) {
    EXPECT_NE(lines.find(MemoOf(57)), std::string::npos) << lines.substr(0, 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, XbaseRewriteCrashTest, ::testing::ValuesIn(kRewrites),
                         [](const auto &info) { return std::string(info.param.name); });
