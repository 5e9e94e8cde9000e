// A writer killed while other processes have the table open: peers opened
// before the kill (one of them holding a record lock) go on reading and
// writing the table, and nothing that any of them was told is written may
// be lost, nor may any of them trust an index that lacks a change.
#include "tests/platform/xbase/cdx_peer.h"
#include "tests/platform/xbase/crash_support.h"
#include "tests/support/file_size_limit.h"

#include <cmath>
#include <fcntl.h>
#include <sstream>

using namespace xbasetest;

namespace {

// Another program with the table open: a child process that opens the
// table when it starts and answers one command a line:
//   walk        "ok" when every tag walks as a scan of the table orders it
//   lock N      d4lock's result
//   append ID   d4append's result for a record with that ID and its memo
//   read N      "<ID>|<memo>" of record N
//   update N    record N (locked before) renamed "LOCKED" and written:
//               "<d4flush's result> <ID>"
//   unlock      d4unlock's result
//   hold        d4lockAll's result
//   pack        d4pack's result
class SharedCrashPeer {
public:
  explicit SharedCrashPeer(const std::string &path) {
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      close(toPeer[1]);
      close(fromPeer[0]);
      Serve(path, toPeer[0], fromPeer[1]);
      _exit(0);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    to_ = toPeer[1];
    from_ = fromPeer[0];
    EXPECT_EQ(Ask("ping"), "ok");
  }
  ~SharedCrashPeer() {
    Ask("quit");
    close(to_);
    close(from_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  SharedCrashPeer(const SharedCrashPeer &) = delete;
  SharedCrashPeer &operator=(const SharedCrashPeer &) = delete;

  std::string Ask(const std::string &command) {
    std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != ssize_t(line.size()))
      return "peer gone";
    return ReadLine(from_);
  }

private:
  static std::string ReadLine(int fd) {
    std::string out;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
      out.push_back(c);
    return out;
  }

  static std::string Answer(Code4 &code, Data4 *d, const std::string &line) {
    std::istringstream in(line);
    std::string verb;
    long n = 0;
    in >> verb >> n;
    code.errorCode = 0;
    if (verb == "ping")
      return d ? "ok" : "open failed: " + code.errorText;
    if (verb == "lock")
      return std::to_string(d4lock(d, n));
    if (verb == "read") {
      d4go(d, n);
      return std::to_string(f4long(d4field(d, "ID"))) + "|" + f4memoStr(d4field(d, "NOTE"));
    }
    if (verb == "unlock")
      return std::to_string(d4unlock(d));
    if (verb == "hold")
      return std::to_string(d4lockAll(d));
    if (verb == "pack")
      return std::to_string(d4pack(d));
    if (verb == "update") {
      d4go(d, n);
      f4assign(d4field(d, "NAME"), "LOCKED");
      const int rc = d4flush(d);
      return std::to_string(rc) + " " + std::to_string(f4long(d4field(d, "ID")));
    }
    if (verb == "append") {
      std::mt19937 rng{uint32_t(n)};
      d4appendStart(d, 0);
      d4blank(d);
      f4assignLong(d4field(d, "ID"), n);
      f4assign(d4field(d, "K"), RandomKey(rng));
      f4assign(d4field(d, "NAME"), "PEER");
      f4memoAssign(d4field(d, "NOTE"), MemoOf(n));
      int rc = d4append(d);
      return std::to_string(rc) + (rc < 0 ? " " + code.errorText : "");
    }
    if (verb == "walk") {
      for (Tag4 *t = d4tagNext(d, nullptr); t; t = d4tagNext(d, t)) {
        std::vector<long> want;
        for (auto &e : ScanTag(d, t))
          want.push_back(e.second);
        if (WalkTag(d, t, 1) != want)
          return "stale " + t4alias(t) + (code.errorCode < 0 ? ": " + code.errorText : "");
      }
      return "ok";
    }
    return "unknown " + verb;
  }

  static void Serve(const std::string &path, int in, int out) {
    Code4 code;
    code.LockAttempts = 3;
    code.LockDelay = 1;
    CrashHandle d(d4open(&code, path));
    for (;;) {
      std::string line = ReadLine(in);
      std::string reply = line.empty() || line == "quit" ? "bye" : Answer(code, d.get(), line);
      reply += "\n";
      if (write(out, reply.data(), reply.size()) < 0 || line.empty() || line == "quit")
        break;
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

// Runs op in a child that stops before its nth change; look runs while it
// stands there, then the child is killed from outside. False when op ended
// before its nth change.
bool RunStopped(const std::function<void()> &op, long n, const std::function<void()> &look) {
  int signal[2];
  if (pipe(signal) != 0)
    return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(signal[0]);
    io::stopSignalFd = signal[1];
    io::stopBeforeChange = n;
    op();
    _exit(0);
  }
  close(signal[1]);
  char c;
  bool stopped = read(signal[0], &c, 1) == 1;
  if (stopped)
    look();
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(signal[0]);
  return stopped;
}

// The child's change: the table opened as another clerk would, locks tried
// briefly (the peers may hold one).
std::function<void()> SharedCrashChild(const std::string &path,
                                       const std::function<void(Data4 *)> &change) {
  return [path, change] {
    Code4 code;
    code.LockAttempts = 2;
    code.LockDelay = 1;
    CrashHandle d(d4open(&code, path));
    if (d)
      change(d.get());
  };
}

// Each rewrite a peer may find stopped, run on a fresh table of 60 records:
// `kills` gets its name, the table, the table's snapshot, the child's run
// and the number of its changes.
using RewriteKills =
    std::function<void(const std::string &, const CrashTable &, const CrashSnapshot &,
                       const std::function<void()> &, long)>;
void ForEachRewrite(const RewriteKills &kills) {
  const std::pair<const char *, std::function<void(Data4 *)>> rewrites[] = {
      {"pack", [](Data4 *d) { d4pack(d); }}, {"reindex", [](Data4 *d) { d4reindex(d); }}};
  for (const auto &[name, run] : rewrites) {
    CrashTable t(60);
    CrashSnapshot snap(t.path);
    auto op = SharedCrashChild(t.path, run);
    kills(name, t, snap, op, CountChanges(snap, op));
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

} // namespace

TEST(XbaseSharedCrashTest, ARewriteKilledAfterItsJournalLosesNothingOthersWrite) {
  ForEachRewrite([](const std::string &name, const CrashTable &t, const CrashSnapshot &snap,
                    const std::function<void()> &op, long total) {
    int journals = 0;
    for (long n = std::max(1L, total - 14); n <= total; ++n) {
      snap.Restore();
      std::string when = std::string(name) + " killed before change " + std::to_string(n);
      SharedCrashPeer appender(t.path), locker(t.path);
      ASSERT_EQ(appender.Ask("walk"), "ok") << when;
      ASSERT_TRUE(RunKilled(op, n)) << when;
      if (!std::filesystem::exists(t.path + ".swap"))
        continue; // the journal is what this test is about
      ++journals;
      // Both peers opened before the rewrite died: whichever writes first
      // finishes its journal, and the other's write lands on the new files.
      if (n % 2 == 0) {
        ASSERT_EQ(locker.Ask("lock 3"), "0") << when;
      }
      ASSERT_EQ(appender.Ask("append 1001"), "0") << when;
      if (n % 2 != 0) {
        ASSERT_EQ(locker.Ask("lock 3"), "0") << when;
      }
      ASSERT_EQ(appender.Ask("append 1002"), "0") << when;
      EXPECT_EQ(appender.Ask("walk"), "ok") << when;
      std::string now = Contents(t.path);
      EXPECT_NE(now.find(" 1001 "), std::string::npos) << when << ": " << now;
      EXPECT_NE(now.find(" 1002 "), std::string::npos) << when << ": " << now;
      ExpectAgreement(t.path, when);
      ExpectNoRewriteLeftovers(t.path, when);
      if (HasFatalFailure())
        return;
    }
    EXPECT_GT(journals, 0) << name;
  });
}

TEST(XbaseSharedCrashTest, ARecordWrittenUnderItsLockAfterAKilledRewriteStays) {
  ForEachRewrite([](const std::string &name, const CrashTable &t, const CrashSnapshot &snap,
                    const std::function<void()> &op, long total) {
    int journals = 0;
    for (long n = 1; n <= total; ++n) {
      snap.Restore();
      std::string when = std::string(name) + " killed before change " + std::to_string(n);
      SharedCrashPeer writer(t.path);
      ASSERT_TRUE(RunKilled(op, n)) << when;
      journals += std::filesystem::exists(t.path + ".swap");
      // The lock finishes a left journal; the write under it lands on the
      // files the next opener reads.
      ASSERT_EQ(writer.Ask("lock 5"), "0") << when;
      const std::string updated = writer.Ask("update 5");
      ASSERT_EQ(updated.substr(0, 2), "0 ") << when << ": " << updated;
      const long id = std::stol(updated.substr(2));
      ASSERT_EQ(writer.Ask("unlock"), "0") << when;
      Code4 code;
      CrashHandle d(d4open(&code, t.path));
      ASSERT_TRUE(d) << when << ": " << code.errorText;
      int named = 0;
      for (long r = 1; r <= d4recCount(d.get()); ++r) {
        d4go(d.get(), r);
        if (f4long(d4field(d.get(), "ID")) == id)
          named += f4str(d4field(d.get(), "NAME")).starts_with("LOCKED");
      }
      d.reset();
      EXPECT_EQ(named, 1) << when << ": record " << id;
      ExpectAgreement(t.path, when);
      ExpectNoRewriteLeftovers(t.path, when);
      if (HasFatalFailure())
        return;
    }
    EXPECT_GT(journals, 0) << name;
  });
}

// A rewrite killed after its journal but before its copy began leaves the
// table's generation as it was. A peer that had the table open and then
// takes it whole, or packs it, must finish that journal before it writes:
// else the next opener's finish copies the stopped rewrite's files over
// what the peer wrote (a pack's), or over the rollback a kept batch owed.
TEST(XbaseSharedCrashTest, APeerTakingTheTableWholeFinishesAJournalLeftBeforeItsCopy) {
  const std::pair<const char *, std::function<void(Data4 *, const std::string &)>> killed[] = {
      {"pack", [](Data4 *d, const std::string &) { d4pack(d); }},
      // Its records named "BATCH" reach the files and must be rolled back.
      {"kept batch rolled back", [](Data4 *d, const std::string &folder) {
         std::filesystem::create_directories(folder);
         if (d4lockAll(d) != 0 || d->KeepCopy(folder) != 0)
           return;
         for (long r = 1; r <= 6; ++r) {
           d4go(d, r);
           f4assign(d4field(d, "NAME"), "BATCH");
         }
         d4flush(d);
         d->RestoreCopy();
         d4unlock(d);
       }}};
  const std::pair<const char *, std::vector<std::string>> peerWrites[] = {
      {"held", {"hold", "update 5", "append 1001", "unlock"}}, {"packed", {"pack", "append 1001"}}};
  for (const auto &[name, run] : killed) {
    CrashTable t(60);
    const CrashSnapshot snap(t.path);
    const std::string folder = t.dir.file("kept");
    auto op = SharedCrashChild(t.path, [&run = run, folder](Data4 *d) { run(d, folder); });
    const long total = CountChanges(snap, op);
    for (const auto &[peerName, commands] : peerWrites) {
      int beforeCopy = 0, journals = 0;
      // From the end back: past the last kill point that leaves the journal,
      // none before it leaves one either.
      for (long n = total; n >= 1; --n) {
        snap.Restore();
        const std::string when =
            std::string(name) + " killed before change " + std::to_string(n) + ", peer " + peerName;
        SharedCrashPeer peer(t.path);
        ASSERT_TRUE(RunKilled(op, n)) << when;
        if (!std::filesystem::exists(t.path + ".swap")) {
          if (journals > 0)
            break;
          continue;
        }
        ++journals;
        uint32_t generation = 1;
        {
          const int fd = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
          ASSERT_GE(fd, 0);
          TFileSwap::ReadRewriteGeneration(fd, generation);
          close(fd);
        }
        beforeCopy += (generation & 1u) == 0;
        long updated = 0;
        for (const std::string &command : commands) {
          const std::string answer = peer.Ask(command);
          ASSERT_EQ(answer.substr(0, 1), "0") << when << ": " << command << ": " << answer;
          if (command.starts_with("update"))
            updated = std::stol(answer.substr(2));
        }
        // The next program: the engine opens first (finishing what is left),
        // then the other readers look at the files it leaves.
        ExpectAgreement(t.path, when);
        ExpectNoRewriteLeftovers(t.path, when);
        std::vector<std::pair<std::string, long>> keys;
        int appended = 0, locked = 0;
        long recNo = 0;
        std::istringstream lines(testsupport::DbfPeerOutput("dbf", t.path));
        for (std::string line; std::getline(lines, line);) {
          const bool deleted = line.starts_with("*");
          std::vector<std::string> f;
          std::istringstream cells(line.substr(deleted ? 1 : 0));
          for (std::string cell; std::getline(cells, cell, '|');)
            f.push_back(cell);
          ASSERT_GE(f.size(), 4u) << when << ": " << line;
          const long id = std::lround(std::stod(f[0]));
          keys.emplace_back(f[1], ++recNo);
          EXPECT_EQ(f[3], MemoOf(id)) << when << ": record " << recNo;
          EXPECT_NE(f[2], "BATCH") << when << ": record " << recNo;
          appended += id == 1001 && !deleted;
          locked += f[2] == "LOCKED" && !deleted && id == updated;
        }
        EXPECT_EQ(appended, 1) << when;
        EXPECT_EQ(locked, updated != 0 ? 1 : 0) << when;
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(CdxPeerKeys(t.path.substr(0, t.path.size() - 4) + ".cdx", "KEY", "C"), keys)
            << when;
        if (HasFailure())
          return;
      }
      EXPECT_GT(beforeCopy, 0) << name << ", peer " << peerName;
    }
  }
}

TEST(XbaseSharedCrashTest, AWriterKilledBesideOpenTablesLeavesNoStaleIndex) {
  const std::pair<const char *, std::function<void(Data4 *)>> changes[] = {
      {"appends", AppendEight},
      {"value updates", UpdateValues},
      {"key updates", [](Data4 *d) {
         std::mt19937 rng(21);
         for (long r : {2, 9, 14, 21, 33, 40}) { // record 5 stays locked by a peer
           d4go(d, r);
           f4assign(d4field(d, "K"), RandomKey(rng));
           d4flush(d);
         }
       }}};
  for (const auto &[name, run] : changes) {
    CrashTable t(60);
    CrashSnapshot snap(t.path);
    auto op = SharedCrashChild(t.path, run);
    long total = CountChanges(snap, op);
    for (long n : KillPoints(total, 5)) {
      snap.Restore();
      std::string when = std::string(name) + " killed before change " + std::to_string(n);
      SharedCrashPeer reader(t.path), locker(t.path);
      ASSERT_EQ(reader.Ask("walk"), "ok") << when;
      ASSERT_EQ(locker.Ask("lock 5"), "0") << when;
      ASSERT_TRUE(RunKilled(op, n)) << when;
      // The peer that had the table open all along must not trust the
      // index, nor clear the dead writer's mark with its own write; a new
      // opener, even one that waits for locks for ever, repairs it though a
      // record lock is held elsewhere.
      if (n % 2 == 0)
        ExpectAgreement(t.path, when + ", a new opener first", -1);
      EXPECT_EQ(reader.Ask("walk"), "ok") << when;
      EXPECT_EQ(reader.Ask("append 3001"), "0") << when;
      EXPECT_EQ(reader.Ask("walk"), "ok") << when;
      ExpectAgreement(t.path, when);
      if (HasFatalFailure())
        return;
    }
  }
}

TEST(XbaseSharedCrashTest, AStoppedUpdateNeverPairsAMemoWithAnotherRecordsFields) {
  CrashTable t(20);
  CrashSnapshot snap(t.path);
  auto op = SharedCrashChild(t.path, [](Data4 *d) {
    d4go(d, 7);
    f4assignLong(d4field(d, "ID"), 107);
    f4memoAssign(d4field(d, "NOTE"), MemoOf(107));
    d4flush(d);
  });
  long total = CountChanges(snap, op);
  ASSERT_GT(total, 2);
  for (long n = 1; n <= total; ++n) {
    snap.Restore();
    std::string when = "stopped before change " + std::to_string(n);
    SharedCrashPeer reader(t.path);
    // Others read the old record and its memo, or the new ones, never a mix.
    ASSERT_TRUE(RunStopped(op, n, [&] {
      std::string seen = reader.Ask("read 7");
      EXPECT_TRUE(seen == "7|" + MemoOf(7) || seen == "107|" + MemoOf(107)) << when << ": " << seen;
    })) << when;
    ExpectAgreement(t.path, when + ", killed there");
    if (HasFatalFailure())
      return;
  }
}

TEST(XbaseSharedCrashTest, AFullDiskLeavesNoNewFilesAndNoHalfAppends) {
  CrashTable t(60);
  const std::string base = t.path.substr(0, t.path.size() - 4);
  const std::string before = Contents(t.path);
  auto sizeOf = [](const std::string &p) { return long(std::filesystem::file_size(p)); };
  {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    ASSERT_TRUE(d);
    // Room for the packed table and memo file, not for the new index (its
    // headers alone take 1536 bytes and 1024 a tag).
    long room = std::max(sizeOf(t.path), sizeOf(base + ".fpt")) + 600;
    ASSERT_LT(room, 1536 + 3 * (1024 + 512));
    testsupport::FileSizeLimit limit{rlim_t(room)};
    ASSERT_TRUE(limit.ok());
    EXPECT_LT(d4pack(d.get()), 0);
  }
  ExpectNoRewriteLeftovers(t.path, "after the failed pack");
  EXPECT_EQ(Contents(t.path), before);
  // Appends while the index cannot grow: each either holds or fails with an
  // error and leaves no record behind.
  SharedCrashPeer other(t.path);
  long failedId = 0;
  {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    ASSERT_TRUE(d);
    testsupport::FileSizeLimit limit{rlim_t(sizeOf(base + ".cdx"))};
    std::mt19937 rng(77);
    for (int i = 0; i < 40 && !failedId; ++i) {
      long count = d4recCount(d.get());
      AppendRecord(d.get(), rng);
      if (code.errorCode < 0) {
        failedId = count + 1;
        EXPECT_EQ(d4recCount(d.get()), count);
      }
    }
  }
  ASSERT_NE(failedId, 0) << "the index never ran out of room";
  EXPECT_EQ(Contents(t.path).find(" " + std::to_string(failedId) + " "), std::string::npos);
  EXPECT_EQ(other.Ask("walk"), "ok");
  ExpectAgreement(t.path, "after the failed append");
}

TEST(XbaseSharedCrashTest, ATableAheadOfItsIndexAfterAPowerLossIsRebuilt) {
  CrashTable t(30);
  const std::string cdx = t.path.substr(0, t.path.size() - 4) + ".cdx";
  const std::pair<const char *, std::function<void(Data4 *)>> changes[] = {
      {"append",
       [](Data4 *d) {
         std::mt19937 rng(4);
         AppendRecord(d, rng);
       }},
      {"key update",
       [](Data4 *d) {
         d4go(d, 4);
         f4assign(d4field(d, "K"), std::string(40, 'Q'));
         d4flush(d);
       }},
      {"value update", UpdateValues}};
  for (const auto &[name, change] : changes) {
    // The index's writes (its mark included) never reached the disk; the
    // table's did.
    const std::string lost = testsupport::ReadFileBytes(cdx);
    {
      Code4 code;
      CrashHandle d(d4open(&code, t.path));
      ASSERT_TRUE(d);
      change(d.get());
    }
    testsupport::WriteFileBytes(cdx, lost);
    ExpectAgreement(t.path, name);
  }
  // The other programs read the table and the index with what they carry.
  Code4 code;
  CrashHandle d(d4open(&code, t.path));
  const long count = d4recCount(d.get());
  d.reset();
  for (const char *reader : {"dbf", "dbfread"}) {
    std::string lines = testsupport::DbfPeerOutput(reader, t.path);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), count)
        << reader << lines.substr(0, 300);
  }
  auto keys = xbasetest::CdxPeerKeys(cdx, "KEY", "C");
  EXPECT_EQ(long(keys.size()), count);
}

TEST(XbaseSharedCrashTest, ARepairKilledWhileItCopiesIsFinishedByTheOthers) {
  CrashTable t(60);
  const std::string cdx = t.path.substr(0, t.path.size() - 4) + ".cdx";
  CrashSnapshot snap(t.path);
  // A writer died with the index marked; the peers had the table open.
  auto markDead = [&] {
    std::string bytes = testsupport::ReadFileBytes(cdx);
    bytes[kCdxHdrChanging] = '\1';
    testsupport::WriteFileBytes(cdx, bytes);
  };
  // The opener that repairs it, killed while it writes the index.
  auto op = SharedCrashChild(t.path, [](Data4 *) {});
  snap.Restore();
  markDead();
  io::killBeforeChange = LONG_MAX;
  op();
  const long total = LONG_MAX - io::killBeforeChange;
  io::killBeforeChange = 0;
  ASSERT_GT(total, 4);
  for (long n = 1; n <= total; ++n) {
    snap.Restore();
    std::string when = "repair killed before change " + std::to_string(n);
    SharedCrashPeer reader(t.path);
    ASSERT_EQ(reader.Ask("walk"), "ok") << when;
    markDead();
    ASSERT_TRUE(RunKilled(op, n)) << when;
    EXPECT_EQ(reader.Ask("walk"), "ok") << when;
    EXPECT_EQ(reader.Ask("append 4001"), "0") << when;
    ExpectAgreement(t.path, when);
    ExpectNoRewriteLeftovers(t.path, when);
    if (HasFatalFailure())
      return;
  }
}
