// Another process that has the table open and keeps reading while a pack,
// a zap or a reindex swaps the table's files in: every seek it makes must
// land on a record of one table (old or new) through that table's own
// index, and every memo it reads must be the record's own.
#include "tests/platform/xbase/crash_support.h"

#include <fcntl.h>
#include <poll.h>

using namespace xbasetest;

namespace {

struct SwapReaderCounts {
  long seeks = 0, wrong = 0;
  std::string firstWrong;
};

// The reader: seeks every key of the table in turn (in the KEY tag), checks
// what it lands on and the step after it, until told to stop.
SwapReaderCounts SwapReaderLoop(const std::string &path, int stopFd) {
  SwapReaderCounts counts;
  Code4 code;
  CrashHandle d(d4open(&code, path));
  if (!d) {
    counts.firstWrong = "open failed: " + code.errorText;
    ++counts.wrong;
    return counts;
  }
  std::vector<std::string> keys;
  for (long r = 1; r <= d4recCount(d.get()); ++r) {
    d4go(d.get(), r);
    keys.push_back(f4str(d4field(d.get(), "K")));
  }
  d4tagSelect(d.get(), d4tag(d.get(), "KEY"));
  const auto wrong = [&](const std::string &what) {
    if (counts.wrong++ == 0)
      counts.firstWrong = what;
  };
  for (size_t i = 0;; i = (i + 1) % keys.size()) {
    if (i % 32 == 0) {
      pollfd p{stopFd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0)
        break;
    }
    code.errorCode = 0;
    ++counts.seeks;
    const int rc = d4seek(d.get(), keys[i]);
    if (rc != r4success)
      continue; // packed away meanwhile, or refused with an error: never wrong
    const std::string found = f4str(d4field(d.get(), "K"));
    if (found != keys[i]) {
      wrong("seek " + keys[i] + " landed on " + found);
      continue;
    }
    const std::string memo = f4memoStr(d4field(d.get(), "NOTE"));
    if (code.errorCode == 0 && memo != MemoOf(f4long(d4field(d.get(), "ID"))))
      wrong("record " + std::to_string(d4recNo(d.get())) + " read memo " + memo);
    code.errorCode = 0;
    if (d4skip(d.get(), 1) == 0 && code.errorCode == 0 && f4str(d4field(d.get(), "K")) < keys[i])
      wrong("step after " + keys[i] + " went back to " + f4str(d4field(d.get(), "K")));
  }
  return counts;
}

// Runs the reader in a child while rewrite runs rounds times here.
SwapReaderCounts ReadBesideRewrites(const std::string &path, int rounds,
                                    const std::function<void(Data4 *, int)> &rewrite) {
  int stop[2], result[2];
  if (pipe(stop) != 0 || pipe(result) != 0)
    return {0, 1, "no pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    close(stop[1]);
    close(result[0]);
    SwapReaderCounts c = SwapReaderLoop(path, stop[0]);
    std::string line =
        std::to_string(c.seeks) + " " + std::to_string(c.wrong) + " " + c.firstWrong + "\n";
    (void)!write(result[1], line.data(), line.size());
    _exit(0);
  }
  close(stop[0]);
  close(result[1]);
  {
    Code4 code;
    CrashHandle d(d4open(&code, path));
    EXPECT_TRUE(d) << code.errorText;
    usleep(50000); // the reader has its keys and seeks
    for (int round = 0; d && round < rounds; ++round)
      rewrite(d.get(), round);
  }
  (void)!write(stop[1], "s", 1);
  std::string line;
  char c;
  while (read(result[0], &c, 1) == 1 && c != '\n')
    line.push_back(c);
  close(stop[1]);
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  SwapReaderCounts counts;
  size_t a = line.find(' '), b = line.find(' ', a + 1);
  if (a == std::string::npos || b == std::string::npos)
    return {0, 1, "reader gave no counts: " + line};
  counts.seeks = std::stol(line.substr(0, a));
  counts.wrong = std::stol(line.substr(a + 1, b - a - 1));
  counts.firstWrong = line.substr(b + 1);
  return counts;
}

} // namespace

TEST(XbaseSwapReaderCrashTest, AReaderBesideARewriteSeesTheOldTableOrTheNewNeverAMix) {
  constexpr int kRows = 3000;
  const std::pair<const char *, std::function<void(Data4 *, int)>> rewrites[] = {
      // The first records go: every record after them moves up.
      {"pack",
       [](Data4 *d, int round) {
         ASSERT_EQ(d4lockAll(d), 0);
         for (long r = 1; r <= 40; ++r) {
           d4go(d, r);
           d4delete(d);
         }
         d4unlock(d);
         ASSERT_EQ(d4pack(d), 0);
         std::mt19937 rng{uint32_t(100 + round)};
         for (int i = 0; i < 40; ++i)
           AppendRecord(d, rng);
       }},
      // The same keys come back in another order of records.
      {"zap",
       [](Data4 *d, int round) {
         std::vector<std::string> keys;
         for (long r = 1; r <= d4recCount(d); ++r) {
           d4go(d, r);
           keys.push_back(f4str(d4field(d, "K")));
         }
         ASSERT_EQ(d4zap(d, 1, 1000000), 0);
         std::mt19937 rng{uint32_t(round)};
         std::shuffle(keys.begin(), keys.end(), rng);
         ASSERT_EQ(d4lockAll(d), 0);
         for (size_t i = 0; i < keys.size(); ++i) {
           d4appendStart(d, 0);
           d4blank(d);
           f4assignLong(d4field(d, "ID"), long(i + 1));
           f4assign(d4field(d, "K"), keys[i]);
           f4assign(d4field(d, "NAME"), "ZAPPED");
           f4memoAssign(d4field(d, "NOTE"), MemoOf(long(i + 1)));
           d4append(d);
         }
         d4unlock(d);
       }},
      {"reindex", [](Data4 *d, int) { ASSERT_EQ(d4reindex(d), 0); }},
  };
  CrashTable t(kRows);
  const CrashSnapshot snap(t.path);
  for (const auto &[name, rewrite] : rewrites) {
    SCOPED_TRACE(name);
    snap.Restore();
    SwapReaderCounts counts = ReadBesideRewrites(t.path, 4, rewrite);
    EXPECT_GT(counts.seeks, 0);
    EXPECT_EQ(counts.wrong, 0) << counts.seeks << " seeks; first: " << counts.firstWrong;
    ExpectAgreement(t.path, name);
  }
}

// A pack killed anywhere after its journal, while readers (one that may
// write, one read-only) had the table open: their seeks find what they
// sought or nothing, never another record.
TEST(XbaseSwapReaderCrashTest, AReaderBesideAPackKilledWhileCopyingNeverLandsOnAnotherRecord) {
  CrashTable t(300);
  const CrashSnapshot snap(t.path);
  const auto pack = [&] {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    if (!d)
      return;
    d4lockAll(d.get());
    for (long r = 1; r <= 30; ++r) {
      d4go(d.get(), r);
      d4delete(d.get());
    }
    d4unlock(d.get());
    d4pack(d.get());
  };
  const long total = CountChanges(snap, pack);
  long packed = 0;
  {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    packed = d4recCount(d.get());
  }
  std::vector<std::string> keys;
  {
    snap.Restore();
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    for (long r = 1; r <= d4recCount(d.get()); ++r) {
      d4go(d.get(), r);
      keys.push_back(f4str(d4field(d.get(), "K")));
    }
  }
  int journals = 0;
  for (long n = std::max(1L, total - 16); n <= total; ++n) {
    snap.Restore();
    const std::string when = "killed before change " + std::to_string(n);
    Code4 writable, readOnly;
    readOnly.ReadOnly = true;
    CrashHandle w(d4open(&writable, t.path)), r(d4open(&readOnly, t.path));
    ASSERT_TRUE(w && r) << when;
    for (Data4 *d : {w.get(), r.get()}) {
      d4tagSelect(d, d4tag(d, "KEY"));
      d4top(d);
    }
    ASSERT_TRUE(RunKilled(pack, n)) << when;
    journals += std::filesystem::exists(t.path + ".swap");
    for (Data4 *d : {r.get(), w.get()}) {
      Code4 &code = d == w.get() ? writable : readOnly;
      long found = 0;
      for (const std::string &key : keys) {
        code.errorCode = 0;
        if (d4seek(d, key) != r4success)
          continue;
        ++found;
        ASSERT_EQ(f4str(d4field(d, "K")), key) << when << (d == r.get() ? " read-only" : "");
        const std::string memo = f4memoStr(d4field(d, "NOTE"));
        ASSERT_EQ(memo, MemoOf(f4long(d4field(d, "ID")))) << when;
      }
      // The one that may write finishes a copy begun and finds the packed
      // table; before the copy began it finds the old one.
      if (d == w.get()) {
        EXPECT_TRUE(found == packed || found == long(keys.size())) << when << ": " << found;
      }
    }
    w.reset();
    r.reset();
    ExpectAgreement(t.path, when);
    ExpectNoRewriteLeftovers(t.path, when);
    if (HasFatalFailure())
      return;
  }
  EXPECT_GT(journals, 0);
}

// A reader standing on a record when a pack stopped half-way through its
// copy finishes the copy at its next step. The step goes on from the key it
// stood on, in the new files: the record number it held belongs to another
// record once the first records are packed away.
TEST(XbaseSwapReaderCrashTest, AStepThatFinishesAStoppedPackGoesOnFromTheKeyInHand) {
  constexpr long kRows = 300, kGone = 30;
  CrashTable t(kRows);
  const CrashSnapshot snap(t.path);
  const auto pack = [&] {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    if (!d)
      return;
    d4lockAll(d.get());
    for (long r = 1; r <= kGone; ++r) {
      d4go(d.get(), r);
      d4delete(d.get());
    }
    d4unlock(d.get());
    d4pack(d.get());
  };
  const long total = CountChanges(snap, pack);
  snap.Restore();
  std::vector<std::string> keys;
  {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    for (long r = 1; r <= d4recCount(d.get()); ++r) {
      d4go(d.get(), r);
      keys.push_back(f4str(d4field(d.get(), "K")));
    }
  }
  // The key after k among the records r with from <= r (old numbering).
  const auto after = [&](const std::string &k, long from) {
    std::string next;
    for (long r = from; r <= long(keys.size()); ++r)
      if (keys[size_t(r - 1)] > k && (next.empty() || keys[size_t(r - 1)] < next))
        next = keys[size_t(r - 1)];
    return next;
  };
  // A record whose number, once packed, holds a record whose key is
  // followed by a key below the one the reader stands on.
  long stand = 0;
  for (long r = kGone + 1; r + kGone <= kRows && stand == 0; ++r) {
    const std::string moved = after(keys[size_t(r + kGone - 1)], kGone + 1);
    if (!moved.empty() && moved < keys[size_t(r - 1)])
      stand = r;
  }
  ASSERT_GT(stand, 0);
  const std::string held = keys[size_t(stand - 1)];
  const std::string oldNext = after(held, 1), newNext = after(held, kGone + 1);
  int halfCopied = 0;
  for (long n = std::max(1L, total - 16); n <= total; ++n) {
    snap.Restore();
    const std::string when = "killed before change " + std::to_string(n);
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    ASSERT_TRUE(d) << when;
    d4tagSelect(d.get(), d4tag(d.get(), "KEY"));
    ASSERT_EQ(d4seek(d.get(), held), r4success) << when;
    ASSERT_TRUE(RunKilled(pack, n)) << when;
    uint32_t generation = 0;
    {
      const int fd = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      TFileSwap::ReadRewriteGeneration(fd, generation);
      close(fd);
    }
    halfCopied += (generation & 1u) != 0 && std::filesystem::exists(t.path + ".swap");
    code.errorCode = 0;
    ASSERT_EQ(d4skip(d.get(), 1), 0) << when << ": " << code.errorText;
    const std::string next = f4str(d4field(d.get(), "K"));
    EXPECT_TRUE(next == oldNext || next == newNext)
        << when << ": step after " << held << " went to " << next;
    d.reset();
    ExpectAgreement(t.path, when);
    if (HasFatalFailure())
      return;
  }
  EXPECT_GT(halfCopied, 0);
}

// A reader walking a tag while a reindex stopped half-way through copying
// the new index over the old: the rest of its walk comes from one index,
// never from nodes of both.
TEST(XbaseSwapReaderCrashTest, AWalkBesideAReindexStoppedWhileCopyingSeesOneIndex) {
  CrashTable t(300);
  const CrashSnapshot snap(t.path);
  const auto reindex = [&] {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    if (d)
      d4reindex(d.get());
  };
  const long total = CountChanges(snap, reindex);
  for (long n = std::max(1L, total - 12); n <= total; ++n) {
    snap.Restore();
    const std::string when = "killed before change " + std::to_string(n);
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    ASSERT_TRUE(d) << when;
    d4tagSelect(d.get(), d4tag(d.get(), "KEY"));
    std::vector<std::string> walked;
    int rc = d4top(d.get());
    for (int i = 0; rc == 0 && !d4eof(d.get()) && i < 40; ++i, rc = d4skip(d.get(), 1))
      walked.push_back(f4str(d4field(d.get(), "K")));
    ASSERT_TRUE(RunKilled(reindex, n)) << when;
    code.errorCode = 0;
    for (; rc == 0 && !d4eof(d.get()) && code.errorCode == 0; rc = d4skip(d.get(), 1))
      walked.push_back(f4str(d4field(d.get(), "K")));
    EXPECT_EQ(code.errorCode, 0) << when << ": " << code.errorText;
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end())) << when;
    EXPECT_EQ(walked.size(), size_t(300)) << when;
    d.reset();
    ExpectAgreement(t.path, when);
    if (HasFatalFailure())
      return;
  }
}

namespace {
std::function<void()> swapReaderWriteNow;
void SwapReaderWriteOnce() {
  std::function<void()> write;
  write.swap(swapReaderWriteNow);
  io::beforeUnlockedIndexRead = nullptr;
  if (write)
    write();
}
} // namespace

// A step that catches up with a pack and then meets another writer's
// change of the index is made again: from the key it stood on, not from its
// old record number, which the pack gave to another record.
TEST(XbaseSwapReaderTest, AStepMadeAgainAfterAPackGoesOnFromTheKeyInHand) {
  constexpr long kRows = 300, kGone = 30;
  CrashTable t(kRows);
  std::vector<std::string> keys;
  Code4 readerCode, writerCode;
  CrashHandle reader(d4open(&readerCode, t.path)), writer(d4open(&writerCode, t.path));
  ASSERT_TRUE(reader && writer);
  for (long r = 1; r <= kRows; ++r) {
    d4go(reader.get(), r);
    keys.push_back(f4str(d4field(reader.get(), "K")));
  }
  const auto after = [&](const std::string &k) {
    std::string next;
    for (long r = kGone + 1; r <= kRows; ++r)
      if (keys[size_t(r - 1)] > k && (next.empty() || keys[size_t(r - 1)] < next))
        next = keys[size_t(r - 1)];
    return next;
  };
  // A record whose number, once packed, holds a record whose key is
  // followed by a key below the one the reader stands on.
  long stand = 0;
  for (long r = kGone + 1; r + kGone <= kRows && stand == 0; ++r)
    if (const std::string moved = after(keys[size_t(r + kGone - 1)]);
        !moved.empty() && moved < keys[size_t(r - 1)])
      stand = r;
  ASSERT_GT(stand, 0);
  const std::string held = keys[size_t(stand - 1)];
  d4tagSelect(reader.get(), d4tag(reader.get(), "KEY"));
  ASSERT_EQ(d4seek(reader.get(), held), r4success);

  ASSERT_EQ(d4lockAll(writer.get()), 0);
  for (long r = 1; r <= kGone; ++r) {
    d4go(writer.get(), r);
    d4delete(writer.get());
  }
  d4unlock(writer.get());
  ASSERT_EQ(d4pack(writer.get()), 0);
  // The record appended keys below every other: it is never the next one.
  swapReaderWriteNow = [&] {
    d4appendStart(writer.get(), 0);
    d4blank(writer.get());
    f4assign(d4field(writer.get(), "K"), std::string(40, 'A'));
    d4append(writer.get());
  };
  io::beforeUnlockedIndexRead = &SwapReaderWriteOnce;
  readerCode.errorCode = 0;
  const int rc = d4skip(reader.get(), 1);
  const bool wrote = !swapReaderWriteNow;
  io::beforeUnlockedIndexRead = nullptr;
  swapReaderWriteNow = nullptr;
  EXPECT_TRUE(wrote) << "the step read no index node unlocked";
  ASSERT_EQ(rc, 0) << readerCode.errorText;
  EXPECT_EQ(f4str(d4field(reader.get(), "K")), after(held));
}

// An opener holding the table whole when it finds a pack stopped half-way
// through its copy finishes the copy before it reads: it neither waits for
// ever nor reads the files half copied.
TEST(XbaseSwapReaderCrashTest, AReaderHoldingTheTableFinishesAStoppedCopyBeforeItReads) {
  CrashTable t(300);
  const CrashSnapshot snap(t.path);
  const auto pack = [&] {
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    if (!d)
      return;
    d4lockAll(d.get());
    for (long r = 1; r <= 30; ++r) {
      d4go(d.get(), r);
      d4delete(d.get());
    }
    d4unlock(d.get());
    d4pack(d.get());
  };
  const long total = CountChanges(snap, pack);
  int halfCopied = 0;
  for (long n = std::max(1L, total - 16); n <= total; ++n) {
    snap.Restore();
    const std::string when = "killed before change " + std::to_string(n);
    Code4 code;
    CrashHandle d(d4open(&code, t.path));
    ASSERT_TRUE(d) << when;
    if (!RunKilled(pack, n))
      continue; // the pack ran to its end
    uint32_t generation = 0;
    {
      const int fd = open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      TFileSwap::ReadRewriteGeneration(fd, generation);
      close(fd);
    }
    if ((generation & 1u) == 0 || !std::filesystem::exists(t.path + ".swap"))
      continue;
    ++halfCopied;
    ASSERT_EQ(d4lockAll(d.get()), 0) << when << ": " << code.errorText;
    d4tagSelect(d.get(), d4tag(d.get(), "KEY"));
    long walked = 0;
    for (int rc = d4top(d.get()); rc == 0 && !d4eof(d.get()); rc = d4skip(d.get(), 1))
      ++walked;
    EXPECT_EQ(code.errorCode, 0) << when << ": " << code.errorText;
    EXPECT_EQ(walked, d4recCount(d.get())) << when;
    d4unlock(d.get());
    d.reset();
    ExpectAgreement(t.path, when);
    ExpectNoRewriteLeftovers(t.path, when);
    if (HasFatalFailure())
      return;
  }
  EXPECT_GT(halfCopied, 0);
}
