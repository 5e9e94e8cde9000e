#include "platform/rtl/byte_order.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/cb_table.h"
#include "platform/xbase/cdx_file.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/index4.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace xbase;

namespace {

std::vector<std::string> UnitsInOrder(TCBTable &t) {
  std::vector<std::string> out;
  for (t.First(); !t.Eof(); t.SkipRaw(1)) {
    if (!t.IsValidRecord())
      continue;
    out.push_back(f4str(t.FieldByName("BBQ")) + "/" + f4str(t.FieldByName("USERID")));
  }
  return out;
}

// A new table of one character field K holding 1, 2 ... count.
void CreateNumberedTable(TCBTable &t, const std::string &path, int width, long count) {
  t.TableName = path;
  t.FieldDefs = {{"K", 'C', width, 0}};
  t.CreateTable();
  for (long i = 1; i <= count; ++i) {
    t.AppendStart();
    f4assign(t.FieldByName("K"), std::to_string(i));
    t.Post();
  }
}

} // namespace

TEST(CBTableIndexTest, TagsSelectSeekAndScopeThroughTheComponent) {
  testsupport::TempDir dir;
  Code4 code;
  TCBTable t(code);
  t.TableName = dir.file("r.dbf");
  t.FieldDefs = {{"BBQ", 'C', 4, 0}, {"USERID", 'C', 3, 0}, {"UPID", 'C', 3, 0}};
  t.TagDefs = {{"MainIndex", "BBQ+USERID", ".NOT. DELETED()", r4uniqueContinue, false},
               {"TreeIndex", "BBQ+UPID+USERID", ".NOT. DELETED()", 0, false}};
  t.CreateTable();
  const char *rows[][3] = {{"2402", "B", "R"},
                           {"2401", "C", "R"},
                           {"2402", "A", "B"},
                           {"2401", "A", "R"},
                           {"2403", "A", "R"}};
  for (auto &r : rows) {
    t.AppendStart();
    f4assign(t.FieldByName("BBQ"), r[0]);
    f4assign(t.FieldByName("USERID"), r[1]);
    f4assign(t.FieldByName("UPID"), r[2]);
    t.Post();
  }
  EXPECT_EQ(t.SetTag("mainindex"), "");
  EXPECT_EQ(UnitsInOrder(t),
            (std::vector<std::string>{"2401/A  ", "2401/C  ", "2402/A  ", "2402/B  ", "2403/A  "}));
  EXPECT_TRUE(t.Seek("2402B"));
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_TRUE(t.Seek("2402"));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_TRUE(t.SeekNext("2402"));
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_FALSE(t.SeekNext("2402"));
  EXPECT_FALSE(t.Seek("2402Z"));

  t.SetScope("2402", "2402");
  EXPECT_EQ(UnitsInOrder(t), (std::vector<std::string>{"2402/A  ", "2402/B  "}));
  t.Last();
  EXPECT_EQ(t.RecNo(), 1);

  EXPECT_EQ(t.SetTag("TREEINDEX"), "MAININDEX");
  EXPECT_EQ(t.TagName(), "TREEINDEX");
  EXPECT_TRUE(t.Seek("2402R"));
  EXPECT_EQ(t.RecNo(), 1);
  EXPECT_THROW(t.SetTag("NoSuchTag"), rtl::Exception);
  EXPECT_EQ(t.TagName(), "TREEINDEX");
  EXPECT_EQ(t.SetTag(""), "TREEINDEX");
  t.First();
  EXPECT_EQ(t.RecNo(), 1);

  // The tags come back with the table.
  t.Close();
  t.Open();
  EXPECT_EQ(t.SetTag("MainIndex"), "");
  ASSERT_TRUE(t.Seek("2403A"));
  t.Delete();
  t.Unlock();
  EXPECT_FALSE(t.Seek("2403A"));
}

// The helpers that write records unlock and flush after each; inside a
// batch those keep the table locked and the index unwritten until its end.
TEST(CBTableIndexTest, ABatchHoldsTheTableAndWritesItsIndexOnceAtTheEnd) {
  testsupport::TempDir dir;
  Code4 code;
  code.LockAttempts = 1;
  TCBTable t(code);
  t.TableName = dir.file("b.dbf");
  t.FieldDefs = {{"K", 'C', 4, 0}};
  t.TagDefs = {{"KEY", "K", ".NOT. DELETED()", 0, false}};
  t.CreateTable();
  const auto append = [&](const char *key) {
    t.AppendStart();
    f4assign(t.FieldByName("K"), key);
    t.Post();
  };
  append("a");
  t.SetTag("KEY");
  const std::string cdx = Index4::ProductionPath(*t.Handle());

  Code4 otherCode;
  otherCode.LockAttempts = 1;
  TCBTable other(otherCode);
  other.TableName = t.TableName;
  other.Open();
  other.SetTag("KEY");
  ASSERT_TRUE(other.GotoBookmark(1));
  other.RecordLock();
  EXPECT_FALSE(t.BeginBatch()) << "another opener holds a record";
  EXPECT_FALSE(t.Handle()->IsFileLocked());
  other.Unlock();

  ASSERT_TRUE(t.BeginBatch());
  const uint32_t counter = TCdxFile::CounterOf(cdx);
  append("b");
  append("c");
  ASSERT_TRUE(t.Seek("c"));
  EXPECT_EQ(f4str(t.FieldByName("K")), "c   ") << "read back before it reaches the table";
  ASSERT_TRUE(t.Seek("a"));
  t.Delete();
  t.Flush();
  t.Unlock();
  EXPECT_TRUE(t.Handle()->IsFileLocked());
  EXPECT_EQ(TCdxFile::CounterOf(cdx), counter) << "the index waits for the batch's end";
  EXPECT_FALSE(other.GotoBookmark(2)) << "so do the new records";
  ASSERT_TRUE(other.GotoBookmark(1));
  EXPECT_THROW(other.RecordLock(), rtl::Exception);

  t.EndBatch();
  EXPECT_FALSE(t.Handle()->IsFileLocked());
  EXPECT_NE(TCdxFile::CounterOf(cdx), counter);
  EXPECT_FALSE(other.Seek("a"));
  EXPECT_TRUE(other.Seek("c"));
  EXPECT_EQ(other.RecNo(), 3);
  other.RecordLock();
  other.Unlock();
}

// The same writes made one by one and in a batch whose held records reach
// the table in many small runs leave the same table, byte for byte, and
// the same keys: appends in key order and out of it, and records changed
// while still held or after their run was written.
TEST(CBTableIndexTest, HeldWritesInManyRunsLeaveTheTableAsWritesOneByOne) {
  testsupport::TempDir dir;
  const auto fill = [&](const std::string &name, bool batch) {
    Code4 code;
    TCBTable t(code);
    t.TableName = dir.file(name);
    t.FieldDefs = {{"K", 'C', 6, 0}, {"V", 'N', 10, 2}};
    t.TagDefs = {{"KEY", "K", "", 0, false}};
    t.CreateTable();
    t.SetTag("KEY");
    const size_t limit = Data4::HeldWriteLimit;
    if (batch) {
      Data4::HeldWriteLimit = size_t(5 * t.Handle()->RecWidth());
      EXPECT_TRUE(t.BeginBatch());
    }
    for (long i = 1; i <= 300; ++i) {
      t.AppendStart();
      // Every tenth key sorts before those already written.
      f4assign(t.FieldByName("K"), (i % 10 == 0 ? "A" : "B") + std::to_string(1000 + i));
      f4assignDouble(t.FieldByName("V"), double(i) / 4);
      t.Post();
      // One record back (still held) and many back (written already).
      for (const long back : {1L, 40L})
        if (i % 7 == 0 && i > back) {
          EXPECT_TRUE(t.GotoBookmark(i - back));
          f4assignDouble(t.FieldByName("V"), -double(i));
          t.Flush();
        }
    }
    if (batch)
      t.EndBatch();
    Data4::HeldWriteLimit = limit;
    std::vector<std::string> keys;
    for (t.First(); !t.Eof(); t.Next())
      keys.push_back(f4str(t.FieldByName("K")) + "=" + f4str(t.FieldByName("V")));
    t.Close();
    return keys;
  };
  const std::vector<std::string> oneByOne = fill("one.dbf", false);
  EXPECT_EQ(fill("held.dbf", true), oneByOne);
  ASSERT_EQ(oneByOne.size(), 300u);
  const auto bytes = [&](const std::string &name) {
    std::ifstream in(dir.file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes("held.dbf"), bytes("one.dbf"));
}

// A kept batch that fails puts the table, memo and index files back as they
// were when it began, also after nested batches and a pack inside it; the
// index then carries a counter past the pack's, so no opener takes its
// cached nodes for current. Another opener's handle reads the old records,
// and the table goes on working.
TEST(CBTableIndexTest, AKeptBatchRolledBackPutsEveryFileBackAsItWas) {
  for (const bool pack : {false, true}) {
    SCOPED_TRACE(pack);
    testsupport::TempDir dir;
    Code4 code;
    TCBTable t(code);
    t.TableName = dir.file("k.dbf");
    t.FieldDefs = {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}};
    t.TagDefs = {{"KEY", "K", ".NOT. DELETED()", 0, false}};
    t.CreateTable();
    const auto append = [&](const char *key) {
      t.AppendStart();
      f4assign(t.FieldByName("K"), key);
      f4memoAssign(t.FieldByName("M"), std::string("memo of ") + key);
      t.Post();
    };
    append("a");
    append("b");
    t.SetTag("KEY");
    const std::string cdx = Index4::ProductionPath(*t.Handle());
    const std::vector<std::string> files{t.TableName, t.Handle()->MemoFileName(), cdx};
    std::vector<std::string> before;
    for (const std::string &file : files)
      before.push_back(testsupport::ReadFileBytes(file));

    Code4 otherCode;
    TCBTable other(otherCode);
    other.TableName = t.TableName;
    other.Open();
    other.SetTag("KEY");

    std::filesystem::create_directory(dir.path() / "copies");
    ASSERT_TRUE(t.BeginKeptBatch(dir.file("copies")));
    ASSERT_TRUE(t.BeginBatch());
    append("c");
    ASSERT_TRUE(t.Seek("a"));
    t.Delete();
    t.EndBatch();
    EXPECT_TRUE(t.Handle()->IsFileLocked()) << "the outer batch still holds the table";
    if (pack) {
      ASSERT_EQ(t.Handle()->Pack(), 0);
    }
    const uint32_t counter = TCdxFile::CounterOf(cdx);
    append("d");
    t.RollBackBatch();
    EXPECT_FALSE(t.Handle()->IsFileLocked());

    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string now = testsupport::ReadFileBytes(files[i]);
      if (pack && files[i] == cdx) {
        EXPECT_EQ(TCdxFile::CounterOf(cdx), counter + 1);
        now.replace(kCdxHdrCounter, 4, before[i], kCdxHdrCounter, 4);
      }
      if (files[i] == t.TableName) {
        // Putting the files back is a rewrite: openers are told by the
        // generation, which has moved on to an even number.
        const uint32_t generation =
            rtl::GetLE32(reinterpret_cast<const unsigned char *>(now.data()) + kDbfHdrRewrite);
        EXPECT_TRUE(generation > 0 && generation % 2 == 0) << generation;
        now.replace(kDbfHdrRewrite, 4, before[i], kDbfHdrRewrite, 4);
      }
      EXPECT_EQ(now, before[i]) << files[i];
    }
    EXPECT_EQ(other.RecordCount(), 2);
    EXPECT_TRUE(other.Seek("a"));
    EXPECT_EQ(f4memoStr(other.FieldByName("M")), "memo of a");
    EXPECT_FALSE(other.Seek("c"));
    append("e");
    EXPECT_TRUE(t.Seek("e"));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.Seek("d"));
  }
}

// A table held whole reads its own writes back while it steps, before and
// after they reach the table.
TEST(CBTableIndexTest, ATableHeldWholeReadsItsOwnWritesWhileItSteps) {
  testsupport::TempDir dir;
  Code4 code;
  TCBTable t(code);
  CreateNumberedTable(t, dir.file("h.dbf"), 4, 10);
  ASSERT_TRUE(t.BeginBatch());
  t.First();
  while (t.RecNo() < 5)
    t.SkipRaw(1);
  f4assign(t.FieldByName("K"), "new");
  t.SkipRaw(1);
  ASSERT_EQ(t.Handle()->Flush(), 0);
  t.SkipRaw(-1);
  EXPECT_EQ(f4str(t.FieldByName("K")), "new ") << "written";
  f4assign(t.FieldByName("K"), "two");
  t.SkipRaw(1);
  t.SkipRaw(-1);
  EXPECT_EQ(f4str(t.FieldByName("K")), "two ") << "held";
  t.EndBatch();
}

// Step reads take records a stretch at a time: a walk that holds the table
// whole reads back its own writes, held or already written (the held
// records go in runs longer than one write takes), and once the hold ends
// reads what another opener wrote meanwhile.
TEST(CBTableIndexTest, StepReadsSeeEveryWriteOfTheHolderAndOthersOnceTheHoldEnds) {
  testsupport::TempDir dir;
  Code4 code;
  TCBTable t(code);
  constexpr long kRecords = 3000;
  CreateNumberedTable(t, dir.file("s.dbf"), 6, kRecords);
  const auto rewriteAll = [&](const std::string &prefix, const std::string &was) {
    for (long i = 1; i <= kRecords; ++i) {
      ASSERT_TRUE(t.GotoBookmark(i));
      ASSERT_EQ(rtl::TrimRight(f4str(t.FieldByName("K"))), was + std::to_string(i));
      f4assign(t.FieldByName("K"), prefix + std::to_string(i));
      t.Flush();
    }
  };
  ASSERT_TRUE(t.BeginBatch());
  {
    TStepReadScope steps(t);
    rewriteAll("a", "");
    // Written at a small size, the held records reach the table while the
    // walk goes on.
    const size_t limit = Data4::HeldWriteLimit;
    Data4::HeldWriteLimit = 64;
    rewriteAll("b", "a");
    Data4::HeldWriteLimit = limit;
    rewriteAll("c", "b");
    // A record written since it was read ahead is read from the table.
    ASSERT_EQ(t.Handle()->Flush(), 0);
    for (long i : {99, 100, 101})
      ASSERT_TRUE(t.GotoBookmark(i));
    f4assign(t.FieldByName("K"), "c101d");
    t.Flush();
    ASSERT_EQ(t.Handle()->Flush(), 0);
    ASSERT_TRUE(t.GotoBookmark(102));
    ASSERT_TRUE(t.GotoBookmark(101));
    EXPECT_EQ(rtl::TrimRight(f4str(t.FieldByName("K"))), "c101d");
    f4assign(t.FieldByName("K"), "c101");
    t.Flush();
  }
  t.EndBatch();

  Code4 otherCode;
  TCBTable other(otherCode);
  other.TableName = t.TableName;
  other.Open();
  for (long i = 1; i <= kRecords; ++i) {
    ASSERT_TRUE(other.GotoBookmark(i));
    ASSERT_EQ(rtl::TrimRight(f4str(other.FieldByName("K"))), "c" + std::to_string(i));
  }
  EXPECT_EQ(std::filesystem::file_size(t.TableName),
            size_t(t.Handle()->HeaderLength()) + size_t(kRecords) * size_t(t.Handle()->RecWidth()) +
                1)
      << "the records and one end mark";

  // A hold that ends inside the scope drops what it read ahead.
  ASSERT_TRUE(t.BeginBatch());
  TStepReadScope steps(t);
  ASSERT_TRUE(t.GotoBookmark(1));
  ASSERT_TRUE(t.GotoBookmark(2));
  t.EndBatch();
  ASSERT_TRUE(other.GotoBookmark(3));
  other.RecordLock();
  f4assign(other.FieldByName("K"), "other");
  other.Flush();
  other.Unlock();
  ASSERT_TRUE(t.GotoBookmark(3));
  EXPECT_EQ(rtl::TrimRight(f4str(t.FieldByName("K"))), "other");
}

// A walk in step reads that goes back into the block it read (a unit's rows
// sought, then the first gone to) sees what another opener wrote since,
// with an index to count the change and without one.
TEST(CBTableIndexTest, StepReadsGoingBackIntoTheirBlockSeeAnotherOpenersWrite) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "no index");
    testsupport::TempDir dir;
    Code4 code;
    TCBTable t(code);
    t.TableName = dir.file("b.dbf");
    t.FieldDefs = {{"K", 'C', 6, 0}};
    if (indexed)
      t.TagDefs = {{"KTAG", "K", "", 0, false}};
    t.CreateTable();
    for (long i = 1; i <= 50; ++i) {
      t.AppendStart();
      f4assign(t.FieldByName("K"), std::to_string(i));
      t.Post();
    }
    Code4 otherCode;
    TCBTable other(otherCode);
    other.TableName = t.TableName;
    other.Open();
    TStepReadScope steps(t);
    const auto back = [&](long from, long to) {
      EXPECT_TRUE(t.GotoBookmark(from));
      EXPECT_TRUE(t.GotoBookmark(to));
      return rtl::TrimRight(f4str(t.FieldByName("K")));
    };
    for (long i = 1; i <= 3; ++i)
      ASSERT_TRUE(t.GotoBookmark(i));
    EXPECT_EQ(back(4, 2), "2");
    ASSERT_TRUE(other.GotoBookmark(2));
    other.RecordLock();
    f4assign(other.FieldByName("K"), "other");
    other.Flush();
    other.Unlock();
    EXPECT_EQ(back(6, 2), "other");
    EXPECT_EQ(back(7, 3), "3");
  }
}

// A walk in step reads whose records lie in two stretches far apart (a
// unit's first and second rows) keeps a block for each; going back to one
// still sees what another opener wrote into it since, with an index to
// count the change and without one.
TEST(CBTableIndexTest, StepReadsKeepingTwoWalksSeeAnotherOpenersWrite) {
  for (const bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "no index");
    testsupport::TempDir dir;
    Code4 code;
    TCBTable t(code);
    if (indexed)
      t.TagDefs = {{"KTAG", "K", "", 0, false}};
    constexpr long kApart = 1000; // 200 KB: far past a block
    CreateNumberedTable(t, dir.file("w.dbf"), 200, 2 * kApart);
    Code4 otherCode;
    TCBTable other(otherCode);
    other.TableName = t.TableName;
    other.Open();
    const auto write = [&](long recNo, const std::string &text) {
      ASSERT_TRUE(other.GotoBookmark(recNo));
      other.RecordLock();
      f4assign(other.FieldByName("K"), text);
      other.Flush();
      other.Unlock();
    };
    TStepReadScope steps(t);
    const auto at = [&](long recNo) {
      EXPECT_TRUE(t.GotoBookmark(recNo));
      return rtl::TrimRight(f4str(t.FieldByName("K")));
    };
    for (long i = 1; i <= 30; i += 3) {
      EXPECT_EQ(at(i), std::to_string(i));
      EXPECT_EQ(at(kApart + i), std::to_string(kApart + i));
    }
    // Ahead in the first walk's block, behind in it, and the same in the
    // second walk's block, each written while the other walk was in hand.
    write(40, "ahead");
    EXPECT_EQ(at(40), "ahead");
    write(kApart + 5, "behind");
    EXPECT_EQ(at(kApart + 5), "behind");
    write(41, "next");
    EXPECT_EQ(at(kApart + 40), std::to_string(kApart + 40));
    EXPECT_EQ(at(41), "next");
    EXPECT_EQ(at(kApart + 41), std::to_string(kApart + 41));
    // This opener's own write, then back to the other walk.
    t.RecordLock();
    f4assign(t.FieldByName("K"), "mine");
    t.Flush();
    t.Unlock();
    EXPECT_EQ(at(42), "42");
    EXPECT_EQ(at(kApart + 41), "mine");
  }
}

// Seeks in rising key order (a walk seeking its units one by one) land
// where seeks made from the root do: in the same leaf, the next or one far
// ahead, for keys held, keys between and keys past the end; and they see
// what another opener or this one changed between two seeks.
TEST(CBTableIndexTest, SeeksInRisingOrderLandWhereSeeksFromTheRootDo) {
  testsupport::TempDir dir;
  Code4 code;
  TCBTable t(code);
  t.TableName = dir.file("f.dbf");
  t.FieldDefs = {{"K", 'C', 8, 0}};
  t.TagDefs = {{"KTAG", "K", "", 0, false}};
  t.CreateTable();
  const auto key = [](long v) {
    const std::string s = std::to_string(v);
    return std::string(6 - s.size(), '0') + s;
  };
  std::vector<std::string> keys; // as stored, in record order
  for (long i = 1; i <= 3000; ++i) {
    keys.push_back(key(2 * i) + "  ");
    t.AppendStart();
    f4assign(t.FieldByName("K"), key(2 * i));
    t.Post();
  }
  Code4 otherCode;
  TCBTable other(otherCode);
  other.TableName = t.TableName;
  other.Open();
  t.SetTag("KTAG");
  other.SetTag("KTAG");
  // Where a seek lands: found, at the end, and on which record.
  struct TLanding {
    bool found, eof;
    long recNo;
    bool operator==(const TLanding &o) const {
      return found == o.found && eof == o.eof && (eof || recNo == o.recNo);
    }
  };
  const auto seek = [](TCBTable &table, const std::string &probe) {
    const bool found = table.Seek(probe);
    return TLanding{found, table.Eof(), table.RecNo()};
  };
  // Rising probes: the same key again, the next, one between, a leaf or
  // many leaves ahead, a shorter key, and past the last key.
  std::vector<std::string> probes;
  const long steps[] = {0, 2, 1, 3, 14, 90, 801};
  for (long v = 1, s = 0; v <= 6200; v += steps[s++ % std::size(steps)]) {
    probes.push_back(key(v));
    if (s % 5 == 0)
      probes.push_back(key(v + 1).substr(0, 5));
  }
  for (const std::string &probe : probes) {
    SCOPED_TRACE(probe);
    const TLanding got = seek(t, probe);
    // Seeking from a key above it first, the other opener descends.
    seek(other, "999999");
    const TLanding fromRoot = seek(other, probe);
    EXPECT_TRUE(got == fromRoot);
    const auto held = std::lower_bound(keys.begin(), keys.end(), probe);
    EXPECT_EQ(got.found, held != keys.end() && held->compare(0, probe.size(), probe) == 0);
    if (got.found) {
      EXPECT_EQ(got.recNo, long(held - keys.begin()) + 1);
    }
  }
  // Another opener adds a key between two that were sought.
  EXPECT_FALSE(seek(t, key(3001)).found);
  other.AppendStart();
  f4assign(other.FieldByName("K"), key(3001));
  other.Post();
  const TLanding added = seek(t, key(3001));
  EXPECT_TRUE(added.found);
  EXPECT_EQ(added.recNo, 3001);
  // This opener moves away the key just before the one it sought last,
  // written at once and in a batch (kept in the cache): that key is found
  // again, one entry further to the left.
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "batch" : "one by one");
    if (batch) {
      ASSERT_TRUE(t.BeginBatch());
    }
    for (long recNo = batch ? 200 : 100, end = recNo + 10; recNo < end; ++recNo) {
      EXPECT_TRUE(seek(t, key(2 * recNo + 2)).found);
      ASSERT_TRUE(t.GotoBookmark(recNo));
      t.RecordLock();
      f4assign(t.FieldByName("K"), key(900000 + recNo));
      t.Flush();
      t.Unlock();
      const TLanding again = seek(t, key(2 * recNo + 2));
      EXPECT_TRUE(again.found);
      EXPECT_EQ(again.recNo, recNo + 1);
    }
    if (batch)
      t.EndBatch();
  }
}
