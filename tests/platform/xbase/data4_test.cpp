/*
 * Drives the xBase table layer through its d4 and f4 calls: tables are written in a temporary
 * folder, then values, record order, locks, error codes and stored bytes are compared with what
 * went in. A new record goes through d4appendStart, assignments to the record buffer, then
 * d4append; a changed record reaches the file on d4flush or when the handle moves to another
 * record. Settings and the last error live in a Code4, so a second Code4 with its own handle plays
 * another program. Where the file format itself matters, Peer has Python readers print the same
 * table.
 */
#include "platform/xbase/d4api.h"
#include "platform/xbase/expr4.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace xbase;

namespace {

// Runs the python peer and returns what it printed.
std::string Peer(const std::string &command, const std::string &path) {
  return testsupport::DbfPeerOutput(command, path);
}

// As the deleter of Table this closes the handle on each way out of a test, a failed ASSERT
// included. unique_ptr skips its deleter for null, so a failed open or create needs no care.
struct Closer {
  void operator()(Data4 *d) const { d4close(d); }
};
using Table = std::unique_ptr<Data4, Closer>;

// The order of these fields is the order of the columns in the Peer texts below, and the lengths
// (65 bytes in all) enter the byte image built in NullBlankRecordMatchesFieldByFieldNulls. A new
// field must be added to AppendSample and to those texts too.
std::vector<FieldDef> SampleFields() {
  return {{"NAME", 'C', 10, 0}, {"AMT", 'N', 10, 2}, {"CNT", 'I', 4, 0},  {"DBL", 'B', 8, 2},
          {"DAY", 'D', 8, 0},   {"TS", 'T', 8, 0},   {"FLAG", 'L', 1, 0}, {"NOTE", 'M', 4, 0},
          {"CUR", 'Y', 8, 4},   {"BIN", 'G', 4, 0}};
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, so the
// calling test goes on and meets a missing record.
void AppendSample(Data4 *d, const char *name, double amt, int cnt, double dbl, const char *day,
                  const char *ts, bool flag, const std::string &note, double cur,
                  const std::string &bin) {
  ASSERT_EQ(d4appendStart(d, 0), 0);
  d4blank(d);
  f4assign(d4field(d, "NAME"), name);
  f4assignDouble(d4field(d, "AMT"), amt);
  f4assignInt(d4field(d, "CNT"), cnt);
  f4assignDouble(d4field(d, "DBL"), dbl);
  f4assign(d4field(d, "DAY"), day);
  f4assignDateTime(d4field(d, "TS"), ts);
  f4assign(d4field(d, "FLAG"), flag ? "T" : "F");
  f4memoAssign(d4field(d, "NOTE"), note);
  f4assignDouble(d4field(d, "CUR"), cur);
  // The length is passed because the value may hold zero bytes, which would end a plain C string.
  f4memoAssignN(d4field(d, "BIN"), bin.data(), unsigned(bin.size()));
  ASSERT_EQ(d4append(d), 0);
}

// Reads from the source tree, not from the temporary folder, so the bytes must not be written back
// there.
std::string Fixture(const char *name) {
  return testsupport::ReadFileBytes(std::string(SYS_SOURCE_DIR) +
                                    "/tests/platform/xbase/fixtures/" + name);
}

} // namespace

// Tables are locals of the test bodies, so they are closed before the members here go away: the
// Code4 they were opened with and the folder that holds their files.
class XbaseTest : public ::testing::Test {
protected:
  void SetUp() override { code.LockDelay = 1; }
  Code4 code;
  testsupport::TempDir dir;
};

TEST_F(XbaseTest, WrittenTableReadsBackAndByOtherReaders) {
  std::string path = dir.file("t.dbf");
  {
    Table d(d4create(&code, path, SampleFields()));
    ASSERT_TRUE(d) << code.errorText;
    // The header grows by 32 bytes for each declared field: 328 + 320 = 648 for these ten.
    EXPECT_EQ(d->HeaderLength(), 328 + 32 * 10);
    AppendSample(d.get(), "abc", 12.5, 7, 3.25, "20240229", "2023050607:08:09", true, "备注 text",
                 12.3456, std::string("\x00\x01\xFF", 3));
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    // Fields are numbered from 1. The definitions in SampleFields give no null flag, and yet each
    // field must take a null here and give it back after the table is opened again.
    for (int j = 1; j <= d4numFields(d.get()); ++j)
      f4assignNull(d4fieldJ(d.get(), j));
    ASSERT_EQ(d4append(d.get()), 0);
    AppendSample(d.get(), "中文", -3.75, -2, -0.5, "19991231", "2000010100:00:00", false, "", -1.5,
                 "");
    // d4append leaves the new record current, so this marks record 3, the one that comes back as
    // deleted below.
    EXPECT_EQ(d4delete(d.get()), 0);
    EXPECT_EQ(d4recCount(d.get()), 3);
  }
  Table d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  ASSERT_EQ(d4top(d.get()), 0);
  EXPECT_EQ(f4str(d4field(d.get(), "NAME")), "abc       ");
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "AMT")), 12.5);
  // A numeric field is stored as text, right-aligned in its width with its own decimals: 12.5 in
  // N(10,2) is five blanks and "12.50".
  EXPECT_EQ(f4str(d4field(d.get(), "AMT")), "     12.50");
  EXPECT_EQ(f4long(d4field(d.get(), "CNT")), 7);
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "DBL")), 3.25);
  EXPECT_EQ(f4dateTime(d4field(d.get(), "TS")), "2023050607:08:09");
  EXPECT_TRUE(f4true(d4field(d.get(), "FLAG")));
  EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "备注 text");
  // The length counts stored bytes: two for each of the two Chinese characters and five for "
  // text", 4 + 5 = 9.
  EXPECT_EQ(f4memoLen(d4field(d.get(), "NOTE")), 9u);
  EXPECT_EQ(f4memoStr(d4field(d.get(), "BIN")), std::string("\x00\x01\xFF", 3));
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "CUR")), 12.3456);
  EXPECT_FALSE(f4null(d4field(d.get(), "NAME")));
  ASSERT_EQ(d4skip(d.get(), 1), 0);
  for (int j = 1; j <= d4numFields(d.get()); ++j)
    EXPECT_TRUE(f4null(d4fieldJ(d.get(), j))) << j;
  ASSERT_EQ(d4skip(d.get(), 1), 0);
  EXPECT_TRUE(d4deleted(d.get()));
  EXPECT_EQ(d4skip(d.get(), 1), r4eof);
  EXPECT_TRUE(d4eof(d.get()));

  // Peer prints one line per record with the fields parted by "|", a "*" before a deleted record
  // and "hex:" before the bytes of the binary memo. The table is still open in this process while
  // the peer reads it.
  EXPECT_EQ(Peer("dbf", path), "abc|12.5000|7.0000|3.2500|20240229|2023050607:08:09|T|备注 "
                               "text|12.3456|hex:0001ff\n"
                               "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n"
                               "*中文|-3.7500|-2.0000|-0.5000|19991231|2000010100:00:00|F||-1."
                               "5000|hex:\n");
  // dbfread knows no null flags (null fields read as their blank values) and
  // reads empty memos as none.
  EXPECT_EQ(Peer("dbfread", path), "abc|12.5000|7.0000|3.2500|20240229|2023050607:08:09|T|备注 "
                                   "text|12.3456|hex:0001ff\n"
                                   "|NULL|0.0000|0.0000|NULL|NULL|NULL|NULL|0.0000|NULL\n"
                                   "*中文|-3.7500|-2.0000|-0.5000|19991231|2000010100:00:00|F|"
                                   "NULL|-1.5000|NULL\n");
}

// A new record started blank with every nullable field null in one step
// holds the same bytes as one blanked and then nulled field by field, over
// a record that held values of every type.
TEST_F(XbaseTest, NullBlankRecordMatchesFieldByFieldNulls) {
  // The nullable fields first: python3-dbf takes a field's null bit from its
  // place among all fields.
  std::vector<FieldDef> fields;
  // Each sample field appears twice: a nullable one with "N" added to its name (AMT gives AMTN),
  // then, from the next loop, one that cannot be null under the plain name. The second set shows
  // that nulling leaves other fields merely blank.
  for (const FieldDef &f : SampleFields())
    fields.push_back({f.name + "N", f.type, f.len, f.dec, r4null});
  for (const FieldDef &f : SampleFields())
    fields.push_back({f.name, f.type, f.len, f.dec, 0});
  const std::string path = dir.file("nb.dbf");
  Table d(d4create(&code, path, fields));
  ASSERT_TRUE(d) << code.errorText;
  // Gives each field a value that is neither blank nor zero, so that a byte which a later blanking
  // fails to reset shows up in the comparison.
  auto fill = [&] {
    for (int j = 1; j <= d4numFields(d.get()); ++j) {
      Field4 *f = d4fieldJ(d.get(), j);
      switch (f->type) {
      case 'C':
        f4assign(f, "abc");
        break;
      case 'D':
        f4assign(f, "20240229");
        break;
      case 'T':
        f4assignDateTime(f, "2023050607:08:09");
        break;
      case 'L':
        f4assign(f, "T");
        break;
      case 'I':
        f4assignInt(f, 7);
        break;
      case 'M':
        f4memoAssign(f, "note");
        break;
      case 'G':
        f4memoAssignN(f, "\x01\x02", 2);
        break;
      // The number types N, B and Y come here. 3.25 is exact in binary and fits two decimals.
      default:
        f4assignDouble(f, 3.25);
      }
    }
  };
  auto full = [&] {
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    fill();
    ASSERT_EQ(d4append(d.get()), 0);
  };
  // Each null record is written once each way; `then` writes a few values
  // after the start.
  auto nulls = [&](bool oneStep, bool carryMemos, const std::function<void()> &then) {
    // With 1 the new record takes over the memos of the record before it. Nulling must then drop
    // them, or the two ways of writing would leave different memo pointers.
    ASSERT_EQ(d4appendStart(d.get(), carryMemos ? 1 : 0), 0);
    if (oneStep) {
      ASSERT_EQ(d->BlankNull(), 0);
    } else {
      d4blank(d.get());
      // The condition keeps the nulls off the second set of fields, which have no null flag to
      // set.
      for (int j = 1; j <= d4numFields(d.get()); ++j)
        if (d4fieldJ(d.get(), j)->Nullable())
          f4assignNull(d4fieldJ(d.get(), j));
    }
    then();
    ASSERT_EQ(d4append(d.get()), 0);
  };
  // The first entry leaves the record as started. The second writes one plain field and one
  // nullable field, so a value stored after the one-step start must clear that field's null flag
  // just as it does after the slow way.
  const std::vector<std::function<void()>> afterwards = {
      [] {},
      [&] {
        f4assign(d4field(d.get(), "NAME"), "x");
        f4assignDouble(d4field(d.get(), "AMTN"), 1.5);
      },
  };
  // Each pass adds four records: full, nulled field by field, full, nulled in one step. Two
  // afterwards times two carry settings times four gives the 16 expected below. The full record
  // before each null one leaves old values in the buffer to be wiped.
  for (const auto &then : afterwards)
    for (bool carry : {false, true}) {
      full();
      nulls(false, carry, then);
      full();
      nulls(true, carry, then);
    }
  const long count = d4recCount(d.get());
  ASSERT_EQ(count, 16);
  std::vector<std::string> records;
  for (long r = 1; r <= count; ++r) {
    ASSERT_EQ(d4go(d.get(), r), 0);
    records.push_back(d->Record());
  }
  // The blank image itself: blanks, zeros in the binary fields, and the
  // null flags' bit of each of the ten nullable fields.
  std::string expected = " ";
  // The leading blank is the mark of a live record. After it each field adds its length in blanks,
  // or in zero bytes if its type is one of I, B, Y, T, M, G. With the two flag bytes the record is
  // 1 + 2 * 65 + 2 = 133 bytes long.
  for (const FieldDef &f : fields)
    expected +=
        std::string(size_t(f.len),
                    std::string_view("IBYTMG").find(f.type) == std::string_view::npos ? ' ' : '\0');
  // One bit per nullable field, lowest bit first: fields 1 to 8 fill the first byte (FF), fields 9
  // and 10 set the low two bits of the second (03).
  expected += std::string("\xFF\x03", 2);
  EXPECT_EQ(records[1], expected);
  // Index 1 of each group of four is the field-by-field record and index 3 the one-step record, so
  // the pairs are 1 and 3, 5 and 7, 9 and 11, 13 and 15.
  for (size_t k = 1; k < records.size(); k += 4)
    EXPECT_EQ(records[k], records[k + 2]) << "record " << k + 1;
  d.reset();
  std::vector<std::string> lines;
  std::istringstream out(Peer("dbf", path));
  for (std::string line; std::getline(out, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), size_t(count)) << Peer("dbf", path);
  // Without this the pairs below could agree merely because the peer saw no nulls in either
  // record.
  EXPECT_NE(lines[1].find("NULL"), std::string::npos) << lines[1];
  for (size_t k = 1; k < lines.size(); k += 4)
    EXPECT_EQ(lines[k], lines[k + 2]) << "record " << k + 1;
}

TEST_F(XbaseTest, ReadsTableWrittenByPythonDbf) {
  std::string path = dir.file("py.dbf");
  // The peer writes the table itself and prints nothing when that works, so its output doubles as
  // the error message.
  ASSERT_EQ(Peer("write", path), "");
  Table d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  ASSERT_EQ(d4numFields(d.get()), 9);
  ASSERT_EQ(d4top(d.get()), 0);
  // The lower-case name finds the same field as "NAME", so the lookup of field names ignores case.
  EXPECT_EQ(f4str(d4field(d.get(), "name")), "abc       ");
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "AMT")), 12.5);
  EXPECT_EQ(f4long(d4field(d.get(), "CNT")), 7);
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "DBL")), 3.25);
  EXPECT_EQ(f4str(d4field(d.get(), "DAY")), "20240229");
  EXPECT_EQ(f4dateTime(d4field(d.get(), "TS")), "2023050607:08:09");
  EXPECT_TRUE(f4true(d4field(d.get(), "FLAG")));
  EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "备注 text");
  d4skip(d.get(), 1);
  // python3-dbf writes its nulls as blanks, without null flags.
  EXPECT_EQ(f4str(d4field(d.get(), "AMT")), std::string(10, ' '));
  d4skip(d.get(), 1);
  EXPECT_TRUE(d4deleted(d.get()));
  EXPECT_EQ(f4str(d4field(d.get(), "NAME")), "中文      ");
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "AMT")), -3.75);
  // A record we add is read by python3-dbf as well.
  ASSERT_EQ(d4appendStart(d.get(), 0), 0);
  d4blank(d.get());
  f4assign(d4field(d.get(), "NAME"), "ours");
  // The peer finds this text only by following the memo pointer in our new record, so the check
  // covers both files at once.
  f4memoAssign(d4field(d.get(), "NOTE"), std::string(300, 'x'));
  ASSERT_EQ(d4append(d.get()), 0);
  d.reset();
  std::string out = Peer("dbf", path);
  EXPECT_NE(out.find("ours|"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(300, 'x')), std::string::npos) << out;
}

TEST_F(XbaseTest, NavigationSkipsDeletedWhenAsked) {
  Table d(d4create(&code, dir.file("n.dbf"), {{"K", 'N', 4, 0}}));
  ASSERT_TRUE(d);
  // An empty table is at its end and at its start at the same time, and d4top reports the end.
  EXPECT_EQ(d4top(d.get()), r4eof);
  EXPECT_TRUE(d4eof(d.get()) && d4bof(d.get()));
  for (int i = 1; i <= 5; ++i) {
    d4appendStart(d.get(), 0);
    d4blank(d.get());
    f4assignInt(d4field(d.get(), "K"), i);
    ASSERT_EQ(d4append(d.get()), 0);
  }
  d4go(d.get(), 2);
  d4delete(d.get());
  d4go(d.get(), 5);
  d4delete(d.get());
  // Record 6 is one past the last, and a jump there is refused with r4entry.
  EXPECT_EQ(d4go(d.get(), 6), r4entry);
  // A step back beyond the first record stops on record 1 with the start flag set, however far it
  // asked to go.
  EXPECT_EQ(d4skip(d.get(), -10), r4bof);
  EXPECT_EQ(d4recNo(d.get()), 1);
  EXPECT_TRUE(d4bof(d.get()));
  // Deleted records still count while SkipDeleted is off: two steps from record 1 pass the deleted
  // record 2 and land on 3.
  EXPECT_EQ(d4skip(d.get(), 2), 0);
  EXPECT_EQ(d4recNo(d.get()), 3);
  // The setting works at once on a table that is already open. From here the live records are 1, 3
  // and 4, so one step from the top lands on 3 and the bottom is 4, not 5.
  code.SkipDeleted = true;
  d4top(d.get());
  EXPECT_EQ(d4skip(d.get(), 1), 0);
  EXPECT_EQ(f4long(d4field(d.get(), "K")), 3);
  EXPECT_EQ(d4bottom(d.get()), 0);
  EXPECT_EQ(d4recNo(d.get()), 4);
  // The end position is the record count plus one, 6 here, though the deleted record 5 lies in
  // between. A step back from there passes 5 and returns to 4.
  EXPECT_EQ(d4skip(d.get(), 1), r4eof);
  EXPECT_EQ(d4recNo(d.get()), 6);
  EXPECT_EQ(d4skip(d.get(), -1), 0);
  EXPECT_EQ(d4recNo(d.get()), 4);
}

// A read-only table reads ahead in blocks while it steps (here 20,000 small
// records, a few blocks); it still shows every live record in both
// directions, lands on jumps and on records forward in gaps, sees what another handle appends, and
// Refresh reads what is on disk now.
TEST_F(XbaseTest, ReadOnlyTableReadsAheadAndStaysCurrent) {
  const std::string path = dir.file("ahead.dbf");
  constexpr int kCount = 20000;
  Table w(d4create(&code, path, {{"N", 'I', 4, 0}}));
  ASSERT_TRUE(w);
  std::vector<long> live;
  for (int i = 1; i <= kCount; ++i) {
    d4appendStart(w.get(), 0);
    f4assignLong(d4field(w.get(), "N"), i);
    ASSERT_EQ(d4append(w.get()), 0);
    // Deletes each multiple of 7 and also 8001 to 8399 without a break, so a reader that skips
    // deleted records has to cross single gaps and one long run. live keeps the values that must
    // be seen, in rising order.
    if (i % 7 == 0 || (i > 8000 && i < 8400))
      d4delete(w.get());
    else
      live.push_back(i);
  }
  // The last changes have to be in the file before the second handle opens it.
  d4flush(w.get());
  Code4 roCode;
  roCode.ReadOnly = true;
  roCode.SkipDeleted = true;
  Table r(d4open(&roCode, path));
  ASSERT_TRUE(r) << roCode.errorText;
  // The field is looked up once and then used after each move: it stays valid and gives the value
  // of the record that is current.
  Field4 *n = d4field(r.get(), "N");
  std::vector<long> seen;
  for (int rc = d4top(r.get()); rc == 0; rc = d4skip(r.get(), 1))
    seen.push_back(f4long(n));
  EXPECT_EQ(seen, live);
  seen.clear();
  for (int rc = d4bottom(r.get()); rc == 0; rc = d4skip(r.get(), -1))
    seen.push_back(f4long(n));
  EXPECT_EQ(seen, std::vector<long>(live.rbegin(), live.rend()));
  // Going forward in gaps, within a block and past it.
  for (long i = 1, gap = 1; i <= kCount; i += gap, gap = gap % 97 + 2) {
    // The gap starts at 1, 3, 5 and stays between 1 and 98, so i runs 1, 2, 5, 10 and so on. As no
    // gap spans the deleted run from 8001 to 8399, some jumps land inside it: d4go reaches deleted
    // records even with SkipDeleted on.
    ASSERT_EQ(d4go(r.get(), i), 0);
    ASSERT_EQ(f4long(n), i);
  }
  ASSERT_EQ(d4go(r.get(), 12345), 0);
  EXPECT_EQ(f4long(n), 12345);
  ASSERT_EQ(d4skip(r.get(), 3), 0);
  EXPECT_EQ(f4long(n), 12349); // 12348 is deleted
  // Only live records count going back as well: from 12349 the first step passes 12348 (7 * 1764)
  // to 12347, the second reaches 12346.
  ASSERT_EQ(d4skip(r.get(), -2), 0);
  EXPECT_EQ(f4long(n), 12346);

  ASSERT_EQ(d4go(r.get(), kCount - 10), 0);
  ASSERT_EQ(d4skip(r.get(), 1), 0); // the block read now ends at the last record
  d4appendStart(w.get(), 0);
  f4assignLong(d4field(w.get(), "N"), -1);
  ASSERT_EQ(d4append(w.get()), 0);
  long lastValue = 0;
  // Starts at record 19991 and steps to the end. The last value is -1 only if the reader notices
  // record 20001, which was added after its block had been read.
  while (d4skip(r.get(), 1) == 0)
    lastValue = f4long(n);
  EXPECT_EQ(lastValue, -1);

  ASSERT_EQ(d4go(r.get(), 4999), 0);
  ASSERT_EQ(d4skip(r.get(), 1), 0);
  // The reader stands on record 5000 with the old value in its buffer when the other handle
  // changes it. d4refresh must fetch the record again, not serve it from the block read earlier.
  ASSERT_EQ(d4go(w.get(), 5000), 0);
  f4assignLong(d4field(w.get(), "N"), 55555);
  ASSERT_EQ(d4flush(w.get()), 0);
  ASSERT_EQ(d4refresh(r.get()), 0);
  EXPECT_EQ(f4long(n), 55555);
}

TEST_F(XbaseTest, PackAndZapKeepMemosOfLiveRecords) {
  std::string path = dir.file("p.dbf");
  Table d(d4create(&code, path, {{"K", 'C', 3, 0}, {"NOTE", 'M', 4, 0}}));
  ASSERT_TRUE(d);
  // The key digit fixes the memo: record i + 1 has key i and a memo of 100 + i times the letter
  // 'a' + i. A memo that ends up with the wrong record after the pack differs in both length and
  // letter.
  for (int i = 0; i < 6; ++i) {
    d4appendStart(d.get(), 0);
    d4blank(d.get());
    f4assign(d4field(d.get(), "K"), std::to_string(i));
    f4memoAssign(d4field(d.get(), "NOTE"), std::string(100 + i, char('a' + i)));
    ASSERT_EQ(d4append(d.get()), 0);
  }
  // Records 1, 4 and 6 have the keys 0, 3 and 5, so the pack leaves "124".
  for (long r : {1L, 4L, 6L}) {
    d4go(d.get(), r);
    d4delete(d.get());
  }
  // The file name is asked from d on each call, and d is captured by reference, so this keeps
  // working after the pack and after d is opened again.
  auto memoSize = [&] { return std::filesystem::file_size(d->MemoFileName()); };
  auto before = memoSize();
  ASSERT_EQ(d4pack(d.get()), 0);
  EXPECT_EQ(d4recCount(d.get()), 3);
  EXPECT_LT(memoSize(), before);
  std::string seen;
  for (int rc = d4top(d.get()); rc == 0; rc = d4skip(d.get(), 1)) {
    seen += f4str(d4field(d.get(), "K"))[0];
    std::string memo = f4memoStr(d4field(d.get(), "NOTE"));
    // The key just added to seen gives the expected memo: '4' stands for 104 times 'e', the same
    // text the peer has to find below.
    EXPECT_EQ(memo, std::string(100 + (seen.back() - '0'), char('a' + seen.back() - '0')));
  }
  EXPECT_EQ(seen, "124");
  d.reset();
  EXPECT_NE(Peer("dbfread", path).find(std::string(104, 'e')), std::string::npos);
  d.reset(d4open(&code, path));
  // The upper end of the range may lie far past the last record; the table then simply ends up
  // empty.
  ASSERT_EQ(d4zap(d.get(), 1, 1000000000L), 0);
  EXPECT_EQ(d4recCount(d.get()), 0);
  // What is left is the 512-byte header of the memo file, without a single memo.
  EXPECT_EQ(memoSize(), 512u);
  EXPECT_EQ(d4top(d.get()), r4eof);
}

TEST_F(XbaseTest, ManyFieldsAndWideCharacterFields) {
  // 300 is more than one byte can hold, so the field's length needs more than the single length
  // byte of a field descriptor.
  std::vector<FieldDef> defs{{"BBQ", 'C', 8, 0}, {"WIDE", 'C', 300, 0}};
  for (int i = 0; i < 2000; ++i) {
    std::string name = "F";
    name += std::to_string(i); // not "F" + ...: a false -Wrestrict in GCC 12 at -O3
    defs.push_back({name, 'N', 12, 2});
  }
  std::string path = dir.file("wide.dbf");
  {
    Table d(d4create(&code, path, defs));
    ASSERT_TRUE(d) << code.errorText;
    // 328 + 64064 = 64392. The header stores this length in two bytes, so it has to stay below
    // 65536; a few dozen more fields would pass that limit.
    EXPECT_EQ(d->HeaderLength(), 328 + 32 * 2002);
    d4appendStart(d.get(), 0);
    d4blank(d.get());
    // The different last character shows whether the end of the wide field is stored and read
    // back, which a row of equal letters would not.
    f4assign(d4field(d.get(), "WIDE"), std::string(299, 'w') + "z");
    f4assignDouble(d4field(d.get(), "F1999"), 1234.5);
    // Only this field is nulled. F999 next to it is checked below, so a null flag looked up one
    // place off would be noticed among the 2002 fields.
    f4assignNull(d4field(d.get(), "F1000"));
    ASSERT_EQ(d4append(d.get()), 0);
  }
  Table d(d4open(&code, path));
  ASSERT_TRUE(d) << code.errorText;
  EXPECT_EQ(d4numFields(d.get()), 2002);
  EXPECT_EQ(f4len(d4field(d.get(), "WIDE")), 300u);
  EXPECT_EQ(f4str(d4field(d.get(), "WIDE")), std::string(299, 'w') + "z");
  EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "F1999")), 1234.5);
  EXPECT_TRUE(f4null(d4field(d.get(), "F1000")));
  EXPECT_FALSE(f4null(d4field(d.get(), "F999")));
}

TEST_F(XbaseTest, DamagedFilesGiveClearErrorsAndStayUntouched) {
  std::string path = dir.file("good.dbf");
  {
    Table d(d4create(&code, path, {{"K", 'C', 4, 0}, {"NOTE", 'M', 4, 0}}));
    ASSERT_TRUE(d);
    for (int i = 0; i < 3; ++i) {
      d4appendStart(d.get(), 0);
      f4assign(d4field(d.get(), "K"), "k");
      f4memoAssign(d4field(d.get(), "NOTE"), "memo value");
      ASSERT_EQ(d4append(d.get()), 0);
    }
  }
  const std::string dbf = testsupport::ReadFileBytes(path);
  const std::string fpt = testsupport::ReadFileBytes(dir.file("good.fpt"));
  // 328 + 64 = 392, the offset of the first record. It is used below to reach the memo pointer of
  // record 1.
  const size_t header = 328 + 32 * 2;
  // Takes the contents by value and overwrites as many bytes as it is given, so the original stays
  // whole and the length and later offsets do not move.
  auto patched = [](std::string s, size_t at, std::string bytes) {
    return s.replace(at, bytes.size(), bytes);
  };
  // Each case damages one thing and names the error it must give. Offset 8 is the header length,
  // set to 32767, far past the end of this small file. Offset 32 + 96 = 128 is the end mark after
  // three 32-byte descriptors, one more than the fields declared. Offset 10 is the record width,
  // cut to 3 although the fields need more. Offset 6 of the memo file is its block size.
  struct Case {
    const char *what;
    std::string dbf, fpt;
    int code;
  } cases[] = {
      {"short header", dbf.substr(0, 20), fpt, e4data},
      // Shorter than the header: no page of it may be mapped.
      {"empty file", Fixture("empty.dbf"), fpt, e4data},
      {"two bytes", Fixture("two_bytes.dbf"), fpt, e4data},
      {"header length past the end", patched(dbf, 8, "\xFF\x7F"), fpt, e4data},
      {"truncated records", dbf.substr(0, dbf.size() - 10), fpt, e4data},
      {"no field list end", patched(dbf, 32 + 96, "X"), fpt, e4data},
      {"not a table", patched(dbf, 0, "\x7F"), fpt, e4data},
      {"fields wider than the record", patched(dbf, 10, std::string("\x03\x00", 2)), fpt, e4data},
      {"memo header short", dbf, fpt.substr(0, 100), e4memoCorrupt},
      {"memo block size 0", dbf, patched(fpt, 6, std::string(2, '\0')), e4memoCorrupt},
  };
  for (const Case &c : cases) {
    // Both files share the stem "bad" because the memo file is found by the name of its table.
    std::string p = dir.file("bad.dbf");
    testsupport::WriteFileBytes(p, c.dbf);
    testsupport::WriteFileBytes(dir.file("bad.fpt"), c.fpt);
    // Resets the code left by the case before, so that the one checked below comes from this open.
    code.ErrorCodeSet(0);
    Data4 *d = d4open(&code, p);
    EXPECT_EQ(d, nullptr) << c.what;
    if (d)
      d4close(d);
    // The message has to name the damaged file; "bad." matches the table and the memo file alike.
    EXPECT_NE(code.errorText.find("bad."), std::string::npos) << c.what;
    EXPECT_EQ(code4errorCode(&code, 0), c.code) << c.what;
    // A refused open must not repair or shorten the files, so both are compared with the bytes
    // written above.
    EXPECT_EQ(testsupport::ReadFileBytes(p), c.dbf) << c.what;
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("bad.fpt")), c.fpt) << c.what;
  }
  // A missing memo file fails the open as well.
  std::filesystem::remove(dir.file("bad.fpt"));
  // The table itself is whole here. A memo file that is absent gives e4open, while one that is
  // there but damaged gives e4memoCorrupt.
  testsupport::WriteFileBytes(dir.file("bad.dbf"), dbf);
  EXPECT_EQ(d4open(&code, dir.file("bad.dbf")), nullptr);
  EXPECT_EQ(code4errorCode(&code, 0), e4open);

  // Memo pointers that leave the file read as empty with the error pending.
  std::string far = dbf;
  // Skips the delete mark (1 byte) and K (4 bytes) to the memo pointer of record 1 at offset 397.
  // Low byte first, the new value is block 65535, well past the end of the memo file.
  far.replace(header + 1 + 4, 4, std::string("\xFF\xFF\x00\x00", 4));
  std::string overrun = fpt;
  // The first memo follows the 512-byte header, with its length in bytes 4 to 7, high byte first.
  // The new length is 0x00100000 = 1048576 bytes, more than the file holds.
  overrun.replace(512 + 4, 4, std::string("\x00\x10\x00\x00", 4));
  for (auto [d1, f1] : {std::pair{far, fpt}, std::pair{dbf, overrun}}) {
    testsupport::WriteFileBytes(dir.file("bad.dbf"), d1);
    testsupport::WriteFileBytes(dir.file("bad.fpt"), f1);
    // The open succeeds because both headers are whole; the damage is met only when the memo is
    // read.
    Table d(d4open(&code, dir.file("bad.dbf")));
    ASSERT_TRUE(d) << code.errorText;
    EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "");
    EXPECT_EQ(code4errorCode(&code, 0), e4memoCorrupt);
  }
}

TEST_F(XbaseTest, RecordLocksAreSharedBetweenHandles) {
  std::string path = dir.file("l.dbf");
  code.LockAttempts = 2;
  Table a(d4create(&code, path, {{"K", 'C', 4, 0}}));
  ASSERT_TRUE(a);
  for (int i = 0; i < 3; ++i) {
    d4appendStart(a.get(), 0);
    d4blank(a.get());
    f4assign(d4field(a.get(), "K"), "old");
    ASSERT_EQ(d4append(a.get()), 0);
  }
  // Both handles live in one process and still have to shut each other out. Plain POSIX record
  // locks belong to the process and would let the second handle through.
  Code4 other;
  other.LockAttempts = 2;
  other.LockDelay = 1;
  Table b(d4open(&other, path));
  ASSERT_TRUE(b);
  ASSERT_EQ(d4lock(a.get(), 1), 0);
  EXPECT_EQ(d4lock(b.get(), 1), r4locked);
  // A lock on the whole table fails while someone else holds even one record, but record 2 is
  // still free to lock.
  EXPECT_EQ(d4lockAll(b.get()), r4locked);
  EXPECT_EQ(d4lock(b.get(), 2), 0);

  // Enforced locking refuses the assignment itself.
  other.LockEnforce = true;
  d4go(b.get(), 3);
  f4assign(d4field(b.get(), "K"), "new");
  EXPECT_EQ(other.errorText, "Lock Required.");
  EXPECT_EQ(code4errorCode(&other, 0), e4lock);
  // The refused assignment has left the record buffer as it was, not only the file.
  EXPECT_EQ(f4str(d4field(b.get(), "K")), "old ");

  // Without enforcement the write locks by itself, and fails on a record
  // that someone else holds.
  other.LockEnforce = false;
  d4go(b.get(), 1);
  // The assignment only changes b's buffer. The lock is tried when d4flush writes, and the code
  // comes back from there.
  f4assign(d4field(b.get(), "K"), "new");
  EXPECT_EQ(d4flush(b.get()), e4lock);
  EXPECT_EQ(code4errorCode(&other, 0), e4lock);
  // Read through the other handle, to show that the failed write did not reach the file.
  d4go(a.get(), 1);
  EXPECT_EQ(f4str(d4field(a.get(), "K")), "old ");

  // Automatic unlocking releases record 1 when a lock on record 3 is placed.
  ASSERT_EQ(d4lock(a.get(), 3), 0);
  EXPECT_EQ(d4lock(b.get(), 1), 0);

  // An exclusive opener is refused while the table is open shared.
  Code4 third;
  third.Exclusive = true;
  third.LockAttempts = 1;
  EXPECT_EQ(d4open(&third, path), nullptr);
  EXPECT_EQ(third.errorCode, e4open);
}

TEST_F(XbaseTest, TwoProcessesAppendToOneTable) {
  std::string path = dir.file("shared.dbf");
  { Table d(d4create(&code, path, {{"WHO", 'C', 1, 0}, {"N", 'N', 6, 0}, {"NOTE", 'M', 4, 0}})); }
  // Opens its own handle with the Code4 it is given, so parent and child each have their own open
  // file. The table made above is closed before the fork, so no handle is shared between them.
  auto appendMany = [&](Code4 &c, const char *who) {
    Table d(d4open(&c, path));
    if (!d)
      return false;
    for (int i = 0; i < 200; ++i) {
      d4appendStart(d.get(), 0);
      d4blank(d.get());
      f4assign(d4field(d.get(), "WHO"), who);
      f4assignInt(d4field(d.get(), "N"), i);
      f4memoAssign(d4field(d.get(), "NOTE"), std::string(who) + std::to_string(i));
      if (d4append(d.get()) != 0)
        return false;
    }
    return true;
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Code4 child;
    child.LockDelay = 1;
    child.LockAttempts = -1;
    bool ok = appendMany(child, "C");
    if (!ok)
      fprintf(stderr, "child: %d %s\n", child.errorCode, child.errorText.c_str());
    // _exit runs no destructors and no test teardown in the child. A normal return would go on
    // with the test there and remove the folder the parent still works in.
    _exit(ok ? 0 : 1);
  }
  // Both sides wait for locks in the same way. With a small number of attempts an append could
  // fail just because the other process held its lock at that moment.
  code.LockAttempts = -1;
  EXPECT_TRUE(appendMany(code, "P"));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Table d(d4open(&code, path));
  ASSERT_TRUE(d);
  EXPECT_EQ(d4recCount(d.get()), 400);
  std::set<std::string> seen;
  for (int rc = d4top(d.get()); rc == 0; rc = d4skip(d.get(), 1)) {
    // The key, such as "C17", is rebuilt from two fields and has to equal the memo. This catches a
    // memo written by one process over a memo of the other.
    std::string key =
        f4str(d4field(d.get(), "WHO")) + std::to_string(f4long(d4field(d.get(), "N")));
    EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), key);
    seen.insert(key);
  }
  // The record count alone would miss a record stored twice in place of another; 400 different
  // keys rule that out.
  EXPECT_EQ(seen.size(), 400u);
}

namespace {

// Records what the table tells its indexes; refuses keys starting with "X".
class FakeIndex : public IIndexHook {
public:
  // Byte 0 of a record is its delete mark, so byte 1 is the first character of the first field. A
  // result other than 0 stops the write before the record is stored.
  int CheckWrite(Data4 &, long, std::string_view, std::string_view rec) override {
    return rec.size() > 1 && rec[1] == 'X' ? r4unique : 0;
  }
  // An empty old image means the record is new. The log keeps the first two bytes of the new
  // image, mark and first character, so a deleted "b" shows as "*b".
  int RecordWritten(Data4 &, long recNo, std::string_view old, std::string_view rec) override {
    log += (old.empty() ? "add" : "chg") + std::to_string(recNo) + ":" +
           std::string(rec.substr(0, 2)) + ";";
    return 0;
  }
  void TablePacked(Data4 &) override { log += "pack;"; }
  void TableZapped(Data4 &) override { log += "zap;"; }
  std::string log;
};

} // namespace

TEST_F(XbaseTest, IndexHooksSeeEveryWrite) {
  Table d(d4create(&code, dir.file("h.dbf"), {{"K", 'C', 1, 0}}));
  ASSERT_TRUE(d);
  FakeIndex index;
  d->AddIndexHook(&index);
  for (const char *k : {"a", "X", "b"}) {
    d4appendStart(d.get(), 0);
    f4assign(d4field(d.get(), "K"), k);
    // The refused append leaves no record behind, so "b" becomes record 2 and the count stays at
    // 2.
    EXPECT_EQ(d4append(d.get()), *k == 'X' ? r4unique : 0);
  }
  EXPECT_EQ(d4recCount(d.get()), 2);
  d4go(d.get(), 1);
  f4assign(d4field(d.get(), "K"), "c");
  // Leaving record 1 writes its pending change, which is why "chg1" is logged before the delete of
  // record 2 that d4flush writes.
  d4go(d.get(), 2);
  d4delete(d.get());
  d4flush(d.get());
  d4pack(d.get());
  d4zap(d.get(), 1, 100);
  // Pack and zap are each told as one event, with no calls for the records they move or drop, so
  // an index has to rebuild itself from that event.
  EXPECT_EQ(index.log, "add1: a;add2: b;chg1: c;chg2:*b;pack;zap;");
}

TEST_F(XbaseTest, StoringTheSameBytesWritesNothing) {
  Table d(d4create(&code, dir.file("same.dbf"), {{"K", 'C', 3, 0}, {"N", 'N', 6, 2}}));
  ASSERT_TRUE(d);
  FakeIndex index;
  d->AddIndexHook(&index);
  d4appendStart(d.get(), 0);
  f4assign(d4field(d.get(), "K"), "ab");
  f4assignDouble(d4field(d.get(), "N"), 1.5);
  ASSERT_EQ(d4append(d.get()), 0);
  d4appendStart(d.get(), 0);
  f4assignNull(d4field(d.get(), "K"));
  ASSERT_EQ(d4append(d.get()), 0);
  // Record 1 gets its own values again (trailing blanks too); record 2's
  // null field gets blanks, the bytes it holds, but is no longer null.
  d4go(d.get(), 1);
  // Each of these gives the bytes already stored: "ab" is padded to "ab ", and both 1.5 and "1.50"
  // become "  1.50" in N(6,2).
  f4assign(d4field(d.get(), "K"), "ab ");
  f4assignDouble(d4field(d.get(), "N"), 1.5);
  f4assign(d4field(d.get(), "N"), "1.50");
  EXPECT_FALSE(d->Changed());
  d4go(d.get(), 2);
  // Moving from record 1 to record 2 has logged nothing more, so the repeated values caused no
  // write.
  EXPECT_EQ(index.log, "add1: a;add2:  ;");
  // The field's bytes are blank before and after. What changes is its null flag, and that alone
  // must count as a change to the record.
  f4assign(d4field(d.get(), "K"), "");
  EXPECT_TRUE(d->Changed());
  d4go(d.get(), 1);
  f4assign(d4field(d.get(), "K"), "ac");
  d4flush(d.get());
  EXPECT_EQ(index.log, "add1: a;add2:  ;chg2:  ;chg1: a;");
  EXPECT_FALSE(f4null(d4field(d.get(), "K")));
}

TEST_F(XbaseTest, NumericTextIsStoredRightAlignedInItsFieldsWidth) {
  Table d(d4create(&code, dir.file("wide.dbf"), {{"S", 'N', 6, 2}, {"W", 'N', 20, 2}}));
  ASSERT_TRUE(d);
  d4appendStart(d.get(), 0);
  f4assign(d4field(d.get(), "S"), " 12.50");
  // The trailing blank is dropped before aligning: 15 blanks and five characters fill the width of
  // 20.
  f4assign(d4field(d.get(), "W"), "-3.25 ");
  ASSERT_EQ(d4append(d.get()), 0);
  EXPECT_EQ(f4str(d4field(d.get(), "S")), " 12.50");
  EXPECT_EQ(f4str(d4field(d.get(), "W")), std::string(15, ' ') + "-3.25");
  // "1234.50" needs seven characters and the field has six. The field is filled with stars, so a
  // number that does not fit never appears with digits missing.
  f4assign(d4field(d.get(), "S"), "1234.50");
  EXPECT_EQ(f4str(d4field(d.get(), "S")), "******");
}

TEST_F(XbaseTest, NumericTextMatchesTheCLibrary) {
  Table d(d4create(&code, dir.file("num.dbf"),
                   {{"N0", 'N', 20, 0}, {"N2", 'N', 20, 2}, {"N5", 'N', 20, 5}, {"S", 'N', 6, 2}}));
  ASSERT_TRUE(d);
  d4appendStart(d.get(), 0);
  // A fixed seed gives the same 3000 numbers on each run, so a failure can be repeated.
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Drops the low bits, which repeat in short cycles in a generator of this kind and would spoil
    // the remainders taken below.
    return seed >> 11;
  };
  for (int i = 0; i < 3000; ++i) {
    // The result lies between about -1e9 and 1e9, so the longest text, a sign, ten digits, the
    // point and five decimals, still fits the width of 20.
    double v = (double(next() % 2000000000) - 1e9) / double(1 + next() % 100000);
    if (i % 7 == 0)
      v = double(int64_t(next() % 200000) - 100000) / 8; // exact halves and quarters
    for (auto [name, dec] : {std::pair{"N0", 0}, std::pair{"N2", 2}, std::pair{"N5", 5}}) {
      Field4 *f = d4field(d.get(), name);
      f4assignDouble(f, v);
      // The C library rounds exact halves to even; the xBase rule (and
      // STR()) rounds them away from zero.
      double scaled = std::fabs(v) * std::pow(10.0, dec);
      double shown = v;
      // For 0.125 with two decimals, scaled is 12.5, so shown becomes 13 / 100 and prints as 0.13,
      // where the C library alone would give 0.12.
      if (scaled - std::floor(scaled) == 0.5)
        shown = std::copysign((std::floor(scaled) + 1) / std::pow(10.0, dec), v);
      char expected[64];
      std::snprintf(expected, sizeof expected, "%20.*f", dec, shown);
      std::string got = f4str(f);
      if (std::string_view(expected).find("-0.") != std::string_view::npos &&
          got.find('-') == std::string::npos) // negative zero is written without its sign
        continue;
      ASSERT_EQ(got, expected) << v;
      // Compared exactly, not within a tolerance: reading the field must give the same double that
      // strtod makes of the same text.
      ASSERT_EQ(f4double(f), std::strtod(expected, nullptr)) << expected;
    }
  }
  Field4 *small = d4field(d.get(), "S");
  // Halves away from zero, as STR() gives them.
  for (auto [v, text] : {std::pair{0.125, "  0.13"}, std::pair{2.5, "  2.50"},
                         std::pair{-0.125, " -0.13"}, std::pair{0.375, "  0.38"}}) {
    f4assignDouble(small, v);
    EXPECT_EQ(f4str(small), text) << v;
    // The field and the expression evaluator must give the same text for the same number, width
    // and decimals.
    EXPECT_EQ(f4str(small), expr4::NumberText(v, 6, 2)) << v;
  }
  f4assignDouble(d4field(d.get(), "N0"), 2.5);
  EXPECT_EQ(f4str(d4field(d.get(), "N0")), std::string(19, ' ') + "3");
  f4assignDouble(d4field(d.get(), "N0"), -2.5);
  EXPECT_EQ(f4str(d4field(d.get(), "N0")), std::string(18, ' ') + "-3");
  f4assignDouble(small, 1234.5);
  EXPECT_EQ(f4str(small), "******");
  // Text with an exponent and blanks around it is still read as a number: -1e2 is -100.
  f4assign(small, " -1e2 ");
  EXPECT_EQ(f4double(small), -100);
}

TEST_F(XbaseTest, AppendStartCarriesMemosAsOwnCopies) {
  Table d(d4create(&code, dir.file("carry.dbf"), {{"K", 'C', 2, 0}, {"NOTE", 'M', 4, 0}}));
  ASSERT_TRUE(d);
  d4appendStart(d.get(), 0);
  d4blank(d.get());
  f4assign(d4field(d.get(), "K"), "a");
  f4memoAssign(d4field(d.get(), "NOTE"), "first memo");
  ASSERT_EQ(d4append(d.get()), 0);
  // Carried: the record buffer and the memo come along.
  ASSERT_EQ(d4appendStart(d.get(), 1), 0);
  f4assign(d4field(d.get(), "K"), "b");
  ASSERT_EQ(d4append(d.get()), 0);
  // Record 2 is still current after the append. If it shared its memo with record 1 and had no
  // copy of its own, this would change the text of record 1 too.
  f4memoAssign(d4field(d.get(), "NOTE"), "changed");
  d4go(d.get(), 1);
  EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "first memo");
  d4go(d.get(), 2);
  EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "changed");
  // Not carried: the memo starts empty though the buffer is not blanked.
  ASSERT_EQ(d4appendStart(d.get(), 0), 0);
  ASSERT_EQ(d4append(d.get()), 0);
  // K still holds the value of record 2 because d4appendStart leaves the buffer alone; a caller
  // that wants an empty record has to call d4blank.
  EXPECT_EQ(f4str(d4field(d.get(), "K")), "b ");
  EXPECT_EQ(f4memoLen(d4field(d.get(), "NOTE")), 0u);
  EXPECT_EQ(d4recCount(d.get()), 3);
}

TEST_F(XbaseTest, ReadsAndExtendsFoxPro2Tables) {
  std::string path = dir.file("fp.dbf");
  ASSERT_EQ(Peer("write-fp", path), "");
  {
    Table d(d4open(&code, path));
    ASSERT_TRUE(d) << code.errorText;
    ASSERT_EQ(d4top(d.get()), 0);
    EXPECT_EQ(f4memoStr(d4field(d.get(), "NOTE")), "memo here");
    EXPECT_FALSE(f4nullable(d4field(d.get(), "NAME")));
    d4skip(d.get(), 1);
    EXPECT_DOUBLE_EQ(f4double(d4field(d.get(), "AMT")), -2.25);
    EXPECT_EQ(f4memoLen(d4field(d.get(), "NOTE")), 0u);
    // Record 2 had no memo before. The text is still pending when d4appendStart begins the next
    // record, so it must be written to record 2 first; the peer's second line shows that.
    f4memoAssign(d4field(d.get(), "NOTE"), "second memo");
    ASSERT_EQ(d4appendStart(d.get(), 0), 0);
    d4blank(d.get());
    f4assign(d4field(d.get(), "NAME"), "ghi");
    f4memoAssign(d4field(d.get(), "NOTE"), "third memo");
    ASSERT_EQ(d4append(d.get()), 0);
  }
  EXPECT_EQ(Peer("dbfread", path), "abc|1.5000|memo here\ndef|-2.2500|second memo\n"
                                   "ghi|NULL|third memo\n");
}

TEST_F(XbaseTest, CreatesFoxPro26Tables) {
  // Has to be set before d4create, as it decides the format of the new file.
  code.Compatibility = 26;
  const std::string path = dir.file("fp26.dbf");
  {
    Table d(d4create(&code, path,
                     {{"NAME", 'C', 10}, {"AMT", 'N', 8, 2}, {"DAY", 'D'}, {"NOTE", 'M'}}));
    ASSERT_TRUE(d) << code.errorText;
    EXPECT_FALSE(f4nullable(d4field(d.get(), "NAME")));
    // In this format a memo field is 10 bytes wide, not 4 as in the other tables here. The
    // definitions give no length for DAY and NOTE, so d4create fills in 8 and 10.
    EXPECT_EQ(f4len(d4field(d.get(), "NOTE")), 10u);
    // One byte for the delete mark and then the fields, 37 in all, with no bytes for null flags.
    EXPECT_EQ(d4recWidth(d.get()), 1u + 10 + 8 + 8 + 10);
    for (const char *name : {"abc", "def"}) {
      ASSERT_EQ(d4appendStart(d.get(), 0), 0);
      d4blank(d.get());
      f4assign(d4field(d.get(), "NAME"), name);
      if (name[0] == 'a') {
        f4assignDouble(d4field(d.get(), "AMT"), 1.5);
        f4memoAssign(d4field(d.get(), "NOTE"), "memo here");
      }
      ASSERT_EQ(d4append(d.get()), 0);
    }
    // Record "def" is current and its AMT was never set. In this format such a field is blank, not
    // null, though the peers print it as NULL.
    EXPECT_EQ(f4null(d4field(d.get(), "AMT")), 0);
  }
  const std::string bytes = testsupport::ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xF5); // FoxPro 2 with memos
  // Two bytes, low one first; the shift binds before the "or". The length is 32 for the file
  // header, 32 for each of the four fields and 1 for the end mark, 161 in all.
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8,
            33 + 32 * 4);
  // python3-dbf opens version 0xF5 only as a FoxPro 2 table.
  EXPECT_EQ(Peer("dbf", path), "abc|1.5000|NULL|memo here\ndef|NULL|NULL|\n");
  // dbfread gives no memo block as null.
  EXPECT_EQ(Peer("dbfread", path), "abc|1.5000|NULL|memo here\ndef|NULL|NULL|NULL\n");

  Table plain(d4create(&code, dir.file("plain.dbf"), {{"NAME", 'C', 10}}));
  ASSERT_TRUE(plain);
  // Closes the table before its bytes are read; release keeps the smart pointer from closing it a
  // second time.
  d4close(plain.release());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("plain.dbf"))[0], '\x03');
  // The FoxPro 2 format has no integer field, so the create is refused and no table is made.
  EXPECT_FALSE(d4create(&code, dir.file("int.dbf"), {{"CNT", 'I'}}));
  EXPECT_EQ(code.errorCode, e4fieldType);
}

TEST_F(XbaseTest, RandomDamageNeverReadsBeyondTheFiles) {
  std::string path = dir.file("src.dbf");
  {
    Table d(d4create(&code, path,
                     {{"K", 'C', 5, 0}, {"N", 'N', 8, 2}, {"T", 'T', 8, 0}, {"NOTE", 'M', 4, 0}}));
    ASSERT_TRUE(d);
    for (int i = 0; i < 5; ++i) {
      d4appendStart(d.get(), 0);
      d4blank(d.get());
      f4assignDouble(d4field(d.get(), "N"), i * 1.5);
      // The memos are 0, 70, 140, 210 and 280 bytes long, so the damage meets an empty memo as
      // well as longer ones.
      f4memoAssign(d4field(d.get(), "NOTE"), std::string(size_t(70 * i), 'm'));
      ASSERT_EQ(d4append(d.get()), 0);
    }
  }
  const std::string dbf = testsupport::ReadFileBytes(path);
  const std::string fpt = testsupport::ReadFileBytes(dir.file("src.fpt"));
  uint64_t seed = 99;
  auto next = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 17;
  };
  for (int round = 0; round < 300; ++round) {
    std::string d = dbf, f = fpt;
    // Odd rounds damage the table and even rounds the memo file, with the other one left whole.
    std::string &target = round % 2 ? d : f;
    // The limit is drawn again before each pass, so a round overwrites at least one byte and at
    // most four.
    for (int k = 0; k < 1 + int(next() % 4); ++k)
      target[next() % target.size()] = char(next());
    // Each fifth round also cuts the file, possibly down to nothing. As 5 is odd, this falls on
    // the memo file and on the table in turn.
    if (round % 5 == 0)
      target.resize(next() % target.size());
    testsupport::WriteFileBytes(dir.file("r.dbf"), d);
    testsupport::WriteFileBytes(dir.file("r.fpt"), f);
    // Either outcome is fine, a refused open or a table with wrong values. The test fails only if
    // the process does not survive, or if a memory checker reports a read out of bounds.
    Table t(d4open(&code, dir.file("r.dbf")));
    if (t) {
      for (int rc = d4top(t.get()); rc == 0; rc = d4skip(t.get(), 1))
        for (int j = 1; j <= d4numFields(t.get()); ++j) {
          Field4 *field = d4fieldJ(t.get(), j);
          // The results are not looked at. Each reader is called on each field whatever its type,
          // so a memo read on a number or a date read on a text must also stay within the record.
          f4str(field);
          f4double(field);
          f4memoStr(field);
          f4dateTime(field);
        }
    }
    // Sets the error code back to 0 so that it does not carry over to the next round.
    code4errorCode(&code, 0);
  }
}

TEST_F(XbaseTest, AssignFieldConvertsWhenTheLayoutsDiffer) {
  Table from(d4create(&code, dir.file("from.dbf"),
                      {{"A", 'N', 10, 2},
                       {"B", 'N', 10, 0},
                       {"C", 'F', 8, 3},
                       {"D", 'B', 8, 2},
                       {"E", 'C', 6, 0},
                       {"F", 'N', 6, 0}}));
  // Field by field the copy drops decimals, adds decimals, rounds, keeps a binary double, turns
  // text into a number and a number into text.
  Table to(d4create(&code, dir.file("to.dbf"),
                    {{"A", 'N', 10, 0},
                     {"B", 'N', 10, 2},
                     {"C", 'F', 8, 1},
                     {"D", 'B', 8, 0},
                     {"E", 'N', 6, 1},
                     {"F", 'C', 6, 0}}));
  ASSERT_TRUE(from && to);
  d4appendStart(from.get(), 0);
  f4assignDouble(d4field(from.get(), "A"), 10.6);
  f4assignDouble(d4field(from.get(), "B"), -7);
  f4assignDouble(d4field(from.get(), "C"), 1.375);
  f4assignDouble(d4field(from.get(), "D"), 2.5);
  f4assign(d4field(from.get(), "E"), "3.26");
  f4assignDouble(d4field(from.get(), "F"), 42);
  ASSERT_EQ(d4append(from.get()), 0);
  d4appendStart(to.get(), 0);
  // Fields are paired by number, not by name, so both tables must list them in the same order.
  for (int j = 1; j <= 6; ++j)
    f4assignField(d4fieldJ(to.get(), j), d4fieldJ(from.get(), j));
  ASSERT_EQ(d4append(to.get()), 0);
  d4go(to.get(), 1);
  // A null text skips the text check for D, which is stored as a binary double. Its 0 decimals do
  // not round the value, so 2.5 stays 2.5, while 10.6 in the text field A becomes 11.
  const struct {
    const char *name, *text;
    double value;
  } cases[] = {{"A", "        11", 11}, {"B", "     -7.00", -7}, {"C", "     1.4", 1.4},
               {"D", nullptr, 2.5},     {"E", "   3.3", 3.3},    {"F", "42    ", 42}};
  for (const auto &c : cases) {
    Field4 *f = d4field(to.get(), c.name);
    if (c.text) {
      EXPECT_EQ(f4str(f), c.text) << c.name;
    }
    EXPECT_DOUBLE_EQ(f4double(f), c.value) << c.name;
  }
  // Other readers see the converted numbers.
  EXPECT_EQ(Peer("dbf", dir.file("to.dbf")), "11.0000|-7.0000|1.4000|2.5000|3.3000|42\n");
}

// A text longer than its character field is cut at a character boundary
// and padded, whichever way it is stored, so other readers can decode it.
TEST_F(XbaseTest, TextsAreCutAtCharacterBoundaries) {
  Table from(d4create(&code, dir.file("from.dbf"), {{"WIDE", 'C', 8, 0}}));
  Table to(d4create(
      &code, dir.file("cut.dbf"),
      {{"A", 'C', 5, 0}, {"B", 'C', 5, 0}, {"C", 'C', 5, 0}, {"D", 'C', 4, 0}, {"E", 'C', 5, 0}}));
  ASSERT_TRUE(from && to);
  d4appendStart(from.get(), 0);
  f4assign(d4field(from.get(), "WIDE"), "ab数据");
  ASSERT_EQ(d4append(from.get()), 0);
  d4appendStart(to.get(), 0);
  // Each Chinese character takes two bytes in the field. "ab" and the first one fill four of the
  // five bytes, the second no longer fits, and its place is taken by a blank.
  f4assign(d4field(to.get(), "A"), "ab数据");
  const std::string raw = "xy数据";
  f4assignN(d4field(to.get(), "B"), raw.data(), unsigned(raw.size()));
  f4assignField(d4field(to.get(), "C"), d4field(from.get(), "WIDE"));
  // Here the cut falls exactly on a character boundary, so no blank is added.
  f4assign(d4field(to.get(), "D"), "ab数据");
  f4assign(d4field(to.get(), "E"), "abcdefg");
  ASSERT_EQ(d4append(to.get()), 0);
  d4go(to.get(), 1);
  const char *want[] = {"ab数 ", "xy数 ", "ab数 ", "ab数", "abcde"};
  for (int j = 1; j <= 5; ++j)
    EXPECT_EQ(f4str(d4fieldJ(to.get(), j)), want[j - 1]) << j;
  EXPECT_EQ(Peer("dbf", dir.file("cut.dbf")), "ab数|xy数|ab数|ab数|abcde\n");
  EXPECT_EQ(Peer("dbfread", dir.file("cut.dbf")), "ab数|xy数|ab数|ab数|abcde\n");
}

TEST_F(XbaseTest, StoredBytesOfDateTimeAndCurrencyAssignAsThemselves) {
  std::vector<FieldDef> defs{{"TS", 'T', 8, 0}, {"CUR", 'Y', 8, 4}};
  Table from(d4create(&code, dir.file("raw_from.dbf"), defs));
  Table to(d4create(&code, dir.file("raw_to.dbf"), defs));
  ASSERT_TRUE(from && to);
  // The rows hold early and late dates and a positive, a negative and a zero amount, so the eight
  // stored bytes differ widely, zero bytes included.
  const struct {
    const char *ts;
    double cur;
  } rows[] = {{"2024022912:30:45", 12.5}, {"1915010100:00:00", -1}, {"2099123123:59:59", 0}};
  for (const auto &r : rows) {
    d4appendStart(from.get(), 0);
    f4assignDateTime(d4field(from.get(), "TS"), r.ts);
    f4assignDouble(d4field(from.get(), "CUR"), r.cur);
    ASSERT_EQ(d4append(from.get()), 0);
    // What a raw copier does: the field's stored bytes through f4assign.
    d4appendStart(to.get(), 0);
    // f4assign gets eight raw bytes here and readable text further down, through the same call. It
    // must store the first as they are and convert the second.
    for (const char *name : {"TS", "CUR"})
      f4assign(d4field(to.get(), name), from->Raw(*d4field(from.get(), name)));
    ASSERT_EQ(d4append(to.get()), 0);
    EXPECT_EQ(f4dateTime(d4field(to.get(), "TS")), r.ts);
    EXPECT_DOUBLE_EQ(f4double(d4field(to.get(), "CUR")), r.cur);
  }
  // Texts keep their meaning.
  f4assign(d4field(to.get(), "TS"), "2001020304:05:06");
  f4assign(d4field(to.get(), "CUR"), "-3.25");
  EXPECT_EQ(f4dateTime(d4field(to.get(), "TS")), "2001020304:05:06");
  EXPECT_DOUBLE_EQ(f4double(d4field(to.get(), "CUR")), -3.25);
}

// Held record images come back by number and in rising numbers, whatever
// order they were put in; a record put again keeps only its last bytes.
TEST(HeldRecords, KeepTheLastImageOfEachRecordInRisingNumbers) {
  xbase::THeldRecords held;
  const std::pair<long, const char *> puts[] = {{5, "e1"}, {3, "c1"},  {9, "i1"}, {3, "c2"},
                                                {4, "d1"}, {10, "j1"}, {9, "i2"}};
  // Put returns how much the held bytes grew: 2 for a new record, 0 when an image of the same size
  // replaces an older one. Seven puts on five records therefore add up to 10.
  size_t bytes = 0;
  for (const auto &[recNo, image] : puts)
    bytes += held.Put(recNo, image);
  EXPECT_EQ(bytes, 10u) << "five records of two bytes";
  std::string walked;
  held.ForEach([&](long recNo, std::string_view image) {
    walked += std::to_string(recNo) + "=" + std::string(image) + " ";
  });
  EXPECT_EQ(walked, "3=c2 4=d1 5=e1 9=i2 10=j1 ");
  ASSERT_NE(held.Find(4), nullptr);
  // Find gives a bare pointer without a length or an end mark, so the caller has to know the
  // record width, 2 here.
  EXPECT_EQ(std::string(held.Find(4), 2), "d1");
  // 6 falls between held numbers and 11 lies past the last one; both must give null and not a
  // neighbour.
  EXPECT_EQ(held.Find(6), nullptr);
  EXPECT_EQ(held.Find(11), nullptr);
  // Erase returns the number of bytes it dropped, and 0 for a record that is not held, so a
  // caller's running total stays right even if it erases twice.
  EXPECT_EQ(held.Erase(9), 2u);
  EXPECT_EQ(held.Erase(9), 0u);
  EXPECT_EQ(held.Find(9), nullptr);
  // Taking out record 9 must not disturb the image of the record that follows it.
  EXPECT_EQ(std::string(held.Find(10), 2), "j1");
  held.Clear();
  EXPECT_TRUE(held.empty());
}
