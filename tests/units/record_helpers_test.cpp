/*
 * Checks the helpers that build record keys and that seek, append, delete, copy and read report
 * records, on real table files in a temporary folder. A key is the period, unit code and type laid
 * end to end at fixed widths, and the lookup, delete and copy helpers find their rows by it. Seeks
 * and appends leave the table on the row concerned and the field readers work on the current row,
 * so the order of calls matters. One test forks a second process to see deletions from outside.
 */
#include "units/record_helpers.h"

#include "platform/fs/path.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/code4.h"
#include "platform/xbase/d4api.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace units {
namespace {

// A unit list, a fixed report R1 and a variable-length report V1 in which
// the district office B has three rows of each period.
samples::builder::BuiltTask RecordsTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "RECORDS";
  task.caption = "记录";
  task.reports = {
      BuiltReport{"UNITS", "单位", taskmodel::rkFixed, {{"名称", taskmodel::dtChar, 20, 0}}, {}},
      BuiltReport{"R1", "表一", taskmodel::rkFixed, {{"收入"}, {"支出"}}, {}},
      BuiltReport{"V1", "明细", taskmodel::rkPlanar, {{"金额"}}, {}}};
  task.units = {{"A", "总局", "", "9"}, {"B", "分局", "A", "0"}, {"C", "三局", "A", "0"}};
  task.periods = {"202401--", "202402--"};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UNITS")
      return {unit.name};
    return {"1", "2"};
  };
  // Each period gets one V1 row for A, three for B and one for C, so the table starts with 5 x 2 =
  // 10 rows; the totals expected after the deletion rest on this.
  task.planarRows = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.code == "B")
      return {{"10"}, {"20"}, {"30"}};
    return {{"5"}};
  };
  return task;
}

// The engine is declared before v1 because v1 is constructed from it; members are destroyed in
// reverse, so the table goes first, then the engine, and dir last.
class RecordHelpers : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), RecordsTask());
    Open(v1, "V1");
  }
  std::filesystem::path TableFile(const std::string &name) const {
    return folder / "data" / "main" / (name + ".dbf");
  }
  void Open(TRpDataset &table, const std::string &name) {
    table.OpenFile(fs::FromNative(TableFile(name).string()));
    table.SetTag(taskmodel::MainIndexTag);
  }
  // Reads the open V1 table, so this and Key can be used only after SetUp has opened it.
  int Width() const { return v1.FieldByName("USERID")->len; }
  std::string Key(const std::string &bbq, const std::string &unit, const std::string &type) {
    return MakeUnitKey(bbq, unit, type, Width());
  }

  testsupport::TempDir dir;
  std::filesystem::path folder;
  xbase::Code4 engine;
  TRpDataset v1{engine};
};

TEST(RecordKeys, AreCutAndPaddedInBytesWithoutSplittingACharacter) {
  // The period is padded to 8 bytes, the unit code to the given 6 and the type to 1, 15 in total;
  // the next case cuts 1100000 to 110000 to keep that length.
  EXPECT_EQ(MakeUnitKey("2008", "110", "9", 6), "2008    110   9");
  EXPECT_EQ(MakeUnitKey("2008", "1100000", "9", 6), "2008    110000"
                                                    "9");
  // Width counts bytes, with two to each of these characters: the second would need bytes 3 and 4,
  // so it is dropped whole and a space fills byte 3.
  EXPECT_EQ(PadToWidth("中国", 3), "中 ");
  EXPECT_EQ(PadBbqKey("202401--x"), "202401--");
  EXPECT_EQ(PadBtypeKey(""), " ");
  EXPECT_EQ(PadUserIdKey("ab", 3) + PadUnitCodeKey("ab", 3), "ab ab ");
}

TEST_F(RecordHelpers, SeeksFindAUnitsRowsAndKeepThePositionWhereTheySaySo) {
  ASSERT_TRUE(SeekUnitRecord(v1, "202402--", "B", "0", Width()));
  EXPECT_EQ(GetRecordUserId(v1), "B");
  EXPECT_EQ(GetRecordBbq(v1), "202402--");
  const long first = v1.RecNo();

  // Moves off the found row, so that the later checks for record 1 show that collecting and
  // testing keys put the table back where it was.
  v1.GotoBookmark(1);
  std::vector<long> rows;
  CollectKeyRecordNumbers(v1, Key("202402--", "B", "0"), rows);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.front(), first);
  EXPECT_EQ(v1.RecNo(), 1);
  EXPECT_TRUE(HasKeyRecord(v1, Key("202401--", "C", "0")));
  EXPECT_FALSE(HasKeyRecord(v1, Key("202401--", "C", "9")));
  EXPECT_TRUE(HasKeyRecord(v1, "202401--")); // a shorter key
  EXPECT_EQ(v1.RecNo(), 1);
  EXPECT_FALSE(IsTableEmpty(v1));

  EXPECT_EQ(GotoRecordOrEof(v1, 2), 0);
  EXPECT_EQ(v1.RecNo(), 2);
  // Record numbers run from 1 to RecordCount, so 0 and RecordCount + 1 are the nearest values
  // outside the range, and both give -1.
  EXPECT_EQ(GotoRecordOrEof(v1, 0), -1);
  EXPECT_TRUE(v1.Eof());
  EXPECT_EQ(GotoRecordOrEof(v1, v1.RecordCount() + 1), -1);
}

// Another clerk's program has the table open while the unit's rows go; it
// sees them deleted and the other units' rows kept.
TEST_F(RecordHelpers, DeletingAUnitsRowsShowsEachRowFirstAndReachesAnotherProcess) {
  // One pipe tells the parent that the child has the table open, the other tells the child that
  // the deletion is done. The blocking reads force that order, so the child's view of the table
  // dates from before the deletion.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, fs::FromNative(TableFile("V1").string()));
    char byte = d ? 1 : 0;
    // The byte goes out before d is tested, so the parent hears of a failed open instead of
    // waiting. _exit leaves without running destructors of the fixture copied by fork; status 2
    // means the handshake failed, 1 that the rows were wrong.
    if (write(ready[1], &byte, 1) != 1 || !d || read(go[0], &byte, 1) != 1)
      _exit(2);
    int kept = 0, goneB = 0;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1)) {
      const bool b = rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == "B" &&
                     xbase::f4str(xbase::d4field(d, "BBQ")) == "202401--";
      // An expected row adds 1 and a wrong one 100, so a single mistake cannot cancel out: 3
      // deleted rows of B in 202401-- and 10 - 3 = 7 kept are the only passing sums.
      if (xbase::d4deleted(d))
        goneB += b ? 1 : 100;
      else
        kept += b ? 100 : 1;
    }
    xbase::d4close(d);
    _exit(goneB == 3 && kept == 7 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1) << "the other process could not open the table";

  std::vector<std::string> seen;
  // The three rows read the same in seen, so distinct record numbers are needed to show that the
  // callback got three different rows.
  std::set<long> records;
  EXPECT_EQ(DeleteUnitRecords(v1, "202401--", "B", "0", Width(),
                              [&](TRpDataset &t) {
                                seen.push_back(GetRecordUserId(t) + GetRecordBbq(t));
                                records.insert(t.RecNo());
                              }),
            3);
  EXPECT_EQ(seen, std::vector<std::string>(3, "B202401--"));
  EXPECT_EQ(records.size(), 3u);
  EXPECT_FALSE(HasKeyRecord(v1, Key("202401--", "B", "0")));
  EXPECT_TRUE(HasKeyRecord(v1, Key("202402--", "B", "0")));

  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process did not see the rows deleted";
  for (int fd : {ready[0], ready[1], go[0], go[1]})
    close(fd);

  // By key from a seek; a seek-next goes on after the current match.
  DeleteRecordsByKey(v1, Key("202402--", "B", "0"), true);
  EXPECT_FALSE(HasKeyRecord(v1, Key("202402--", "B", "0")));
  DeleteAllRecords(v1);
  EXPECT_TRUE(IsTableEmpty(v1));
}

TEST_F(RecordHelpers, AppendedRecordsCarryTheKeyAndNullElsewhere) {
  TRpDataset r1(engine);
  Open(r1, "R1");
  EXPECT_EQ(AppendUnitRecord(nullptr, "202403--", "D", "0", "", ""), -1);
  const long recNo = AppendUnitRecord(&r1, "202403--", "D", "0", "四局", "");
  EXPECT_EQ(recNo, r1.RecordCount());
  ASSERT_TRUE(SeekUnitRecord(r1, "202403--", "D", "0", Width()));
  EXPECT_EQ(r1.RecNo(), recNo);
  // Fields are numbered from 1, so FieldCount is the index of the last one, a data column that the
  // append was given no value for; it must be null, not zero.
  const xbase::Field4 &value = *r1.FieldAt(r1.FieldCount());
  EXPECT_TRUE(r1.Handle()->IsNull(value)) << value.name;
  EXPECT_EQ(GetRecordOption(r1), "");

  TRpDataset units(engine);
  Open(units, "UNITS");
  AppendUnitRecord(&units, "202403--", "D", "0", "四局", "");
  EXPECT_EQ(GetRecordUpid(units), "");
  EXPECT_EQ(GetRecordUserName(units), "四局");
  AppendUnitRecord(&units, "202403--", "E", "9", "五局", "A");
  EXPECT_EQ(GetRecordUpid(units), "A");
  EXPECT_TRUE(IsSummaryUnitRecord(units));

  AppendUnitRecord(&v1, "202403--", "D", "0", "四局", "A");
  EXPECT_EQ(GetRecordIshj(v1), "0");
  EXPECT_FALSE(IsTotalRow(v1));
}

TEST_F(RecordHelpers, TheFixedColumnsReadAsTheirRulesSay) {
  ASSERT_TRUE(SeekUnitRecord(v1, "202401--", "C", "0", Width()));
  v1.RecordLock();
  // A leading space counts: \" 1\" is not on, although the same text trimmed would be.
  struct Case {
    const char *option;
    bool on, a;
  } cases[] = {{"", false, false}, {"1", true, false}, {"A1", false, true}, {" 1", false, false}};
  for (const Case &c : cases) {
    SetRecordOption(v1, c.option);
    EXPECT_EQ(IsRecordOptionOn(v1), c.on) << c.option;
    EXPECT_EQ(IsRowOptionA(v1, 0), c.a) << c.option;
  }
  SetRecordBtype(v1, "");
  // A blank type reads as -1, which keeps it apart from type 0.
  EXPECT_EQ(GetRecordBtypeNumber(v1), -1);
  EXPECT_FALSE(IsSummaryUnitRecord(v1));
  SetRecordIshj(v1, "1");
  EXPECT_TRUE(IsTotalRow(v1));
  SetRecordField(v1, "SHTAG", "2");
  EXPECT_EQ(GetRecordField(v1, "SHTAG"), "2");
  EXPECT_THROW(SetRecordColorIndex(v1, 3), rtl::Exception); // V1 has no such column
  v1.RefreshRecord();
  v1.Unlock();
}

TEST_F(RecordHelpers, RecordsOfAKeyAreCopiedIntoAnotherTable) {
  std::filesystem::copy(folder / "data" / "main", folder / "data" / "DS2");
  TRpDataset target(engine);
  target.OpenFile(fs::FromNative((folder / "data" / "DS2" / "V1.dbf").string()));
  target.SetTag(taskmodel::MainIndexTag);
  // The copied folder already holds B's three rows, so the target is emptied first; otherwise the
  // count of 3 would not prove that anything was copied.
  DeleteAllRecords(target);
  ASSERT_TRUE(IsTableEmpty(target));
  CopyKeyRecordsTo(Key("202402--", "B", "0"), target, v1);
  std::vector<long> rows;
  CollectKeyRecordNumbers(target, Key("202402--", "B", "0"), rows);
  ASSERT_EQ(rows.size(), 3u);
  std::vector<std::string> values;
  for (long n : rows) {
    target.GotoBookmark(n);
    values.push_back(GetRecordField(target, target.FieldAt(target.FieldCount())->name));
  }
  // The order of the copied rows is not part of the check, so the values are sorted before the
  // ends are compared.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values.front().substr(0, 2), "10");
  EXPECT_EQ(values.back().substr(0, 2), "30");
}

} // namespace
} // namespace units
