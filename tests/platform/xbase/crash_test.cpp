// Programs killed in the middle of a change: a child process changes a
// table and kills itself (SIGKILL) just before its nth write to a file, for
// every n or a spread of them; the next opener must then find the table,
// its memos and every tag in agreement.
#include "tests/platform/xbase/crash_support.h"
#include "tests/support/run_command.h"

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

using namespace xbasetest;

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
    {"LockedChangesWrittenInRuns", false,
     [](Data4 *d) {
       // A small limit makes the held records reach the table in several
       // runs before the lock ends.
       const size_t limit = Data4::HeldWriteLimit;
       Data4::HeldWriteLimit = size_t(5 * d4recWidth(d));
       d4lockAll(d);
       AppendEight(d);
       std::mt19937 rng(31);
       for (int i = 0; i < 10; ++i) {
         d4go(d, long(rng() % 68) + 1);
         f4assign(d4field(d, "K"), RandomKey(rng));
         if (i % 3 == 0)
           d4delete(d);
       }
       d4go(d, 1);
       d4unlock(d);
       Data4::HeldWriteLimit = limit;
     }},
    {"KeyUpdates", false, UpdateKeys},
    {"ValueUpdates", false, UpdateValues},
    {"LockedKeyUpdates", false,
     [](Data4 *d) {
       d4lockAll(d);
       UpdateKeys(d);
       d4unlock(d);
     }},
    {"RecordLockedUpdates", false,
     [](Data4 *d) {
       std::mt19937 rng(23);
       for (int i = 0; i < 6; ++i) {
         const long r = long(rng() % 60) + 1;
         d4lock(d, r);
         d4go(d, r);
         f4assign(d4field(d, "K"), RandomKey(rng));
         f4assign(d4field(d, "NAME"), "LOCKED");
         d4flush(d);
         d4unlock(d);
       }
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
  // The mark of a writer that died: a read-only opener (read-only media)
  // cannot repair the index: it reads the table, refuses the index and
  // says so; the next writable opener rebuilds it.
  std::string dead = testsupport::ReadFileBytes(cdx);
  dead[16] = '\1';
  testsupport::WriteFileBytes(cdx, dead);
  {
    Code4 reader;
    reader.ReadOnly = true;
    CrashHandle r(d4open(&reader, t.path));
    ASSERT_TRUE(r) << reader.errorText;
    EXPECT_NE(reader.errorText.find("left unfinished"), std::string::npos) << reader.errorText;
    EXPECT_EQ(d4recCount(r.get()), 70);
    EXPECT_EQ(d4top(r.get()), 0);
    EXPECT_EQ(f4long(d4field(r.get(), "ID")), 1);
    reader.errorCode = 0;
    d4tagSelect(r.get(), d4tag(r.get(), "KEY"));
    EXPECT_LT(d4top(r.get()), 0);
    EXPECT_NE(reader.errorText.find("open the table for writing"), std::string::npos)
        << reader.errorText;
    EXPECT_EQ(testsupport::ReadFileBytes(cdx), dead);
  }
  ExpectAgreement(t.path, "after a dead writer's mark");
}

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
    ExpectNoRewriteLeftovers(t.path, when);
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
