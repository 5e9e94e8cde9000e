// What the crash tests share: a table whose small changes split nodes,
// children that change it and are killed at a chosen write, and the check
// that the next opener finds the table, its memos and every tag in
// agreement.
#pragma once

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
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xbasetest {

using namespace xbase;
using testsupport::Numbered;

struct CrashCloser {
  void operator()(Data4 *d) const { d4close(d); }
};
using CrashHandle = std::unique_ptr<Data4, CrashCloser>;

// Long keys fill the leaves after a few entries, so small changes split
// nodes and grow the trees.
inline std::vector<FieldDef> CrashFields() {
  return {{"ID", 'N', 6, 0}, {"K", 'C', 40, 0}, {"NAME", 'C', 12, 0}, {"NOTE", 'M', 4, 0}};
}

inline std::vector<TagDef> CrashTags() {
  return {{"KEY", "K", "", 0, false},
          {"NAMEK", "NAME+K", ".NOT. DELETED()", 0, false},
          {"KDESC", "K", ".NOT. DELETED()", 0, true}};
}

inline std::string RandomKey(std::mt19937 &rng) {
  std::string k(40, ' ');
  for (char &c : k)
    c = char('A' + rng() % 26);
  return k;
}

inline std::string MemoOf(long id) {
  return Numbered("note of record ", id);
}

inline void AppendRecord(Data4 *d, std::mt19937 &rng) {
  long id = d4recCount(d) + 1;
  d4appendStart(d, 0);
  d4blank(d);
  f4assignLong(d4field(d, "ID"), id);
  f4assign(d4field(d, "K"), RandomKey(rng));
  f4assign(d4field(d, "NAME"), Numbered("N", long(rng() % 40)));
  f4memoAssign(d4field(d, "NOTE"), MemoOf(id));
  d4append(d);
}

inline std::vector<long> WalkTag(Data4 *d, Tag4 *tag, int dir) {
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
inline void ExpectAgreement(const std::string &path, const std::string &when,
                            int lockAttempts = 5) {
  SCOPED_TRACE(when);
  Code4 code;
  code.LockAttempts = lockAttempts;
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
inline long CountChanges(const CrashSnapshot &snap, const std::function<void()> &op) {
  snap.Restore();
  io::killBeforeChange = LONG_MAX;
  op();
  long n = LONG_MAX - io::killBeforeChange;
  io::killBeforeChange = 0;
  return n;
}

// Runs op in a child killed before its nth change; true when it was killed.
inline bool RunKilled(const std::function<void()> &op, long n) {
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

// A child that opens a task stays on one processor: it reads the task's
// reports without the parent's kept threads, which a fork does not copy.
inline void StayOnOneProcessor() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

// Runs op, which opens a task, in a child on one processor, killed before
// its nth change; a failure of op ends the child (status 3) saying so.
inline bool RunTaskKilled(const std::function<void()> &op, long n) {
  return RunKilled(
      [&] {
        StayOnOneProcessor();
        try {
          op();
        } catch (const std::exception &e) {
          std::fprintf(stderr, "run failed: %s\n", e.what());
          _exit(3);
        }
      },
      n);
}

// The kill points to try: every one up to about limit, else a spread that
// always takes the last few (where renames and clean-up happen).
inline std::vector<long> KillPoints(long total, long limit) {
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

// The IDs of the records, with a '*' after each deleted one.
inline std::string Contents(const std::string &path) {
  Code4 code;
  CrashHandle d(d4open(&code, path));
  std::string out;
  for (long r = 1; d && r <= d4recCount(d.get()); ++r) {
    d4go(d.get(), r);
    out += std::to_string(f4long(d4field(d.get(), "ID"))) + (d4deleted(d.get()) ? "* " : " ");
  }
  return out;
}

inline std::string DbfreadLines(const std::string &path) {
  return testsupport::DbfPeerOutput("dbfread", path);
}

inline void UpdateKeys(Data4 *d) {
  std::mt19937 rng(17);
  for (int i = 0; i < 6; ++i) {
    d4go(d, long(rng() % 60) + 1);
    f4assign(d4field(d, "K"), RandomKey(rng));
    f4assign(d4field(d, "NAME"), "CHANGED");
    d4flush(d);
  }
}

// Rewrites that leave every tag's entries as they are: a new ID with its
// memo (the index is not marked for them).
inline void UpdateValues(Data4 *d) {
  for (long r = 2; r <= 60; r += 9) {
    d4go(d, r);
    const long id = f4long(d4field(d, "ID")) + 500;
    f4assignLong(d4field(d, "ID"), id);
    f4memoAssign(d4field(d, "NOTE"), MemoOf(id));
    d4flush(d);
  }
}

inline void AppendEight(Data4 *d) {
  std::mt19937 rng(9);
  for (int i = 0; i < 8; ++i)
    AppendRecord(d, rng);
}

// Files a rewrite leaves only while it runs.
inline void ExpectNoRewriteLeftovers(const std::string &path, const std::string &when) {
  const std::string base = path.substr(0, path.size() - 4);
  for (const std::string &name :
       {path + ".swap", path + ".swap.tmp", path + ".new", base + ".fpt.new", base + ".cdx.new"})
    EXPECT_FALSE(std::filesystem::exists(name)) << when << ": " << name;
}

} // namespace xbasetest
