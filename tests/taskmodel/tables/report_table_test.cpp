/*
 * Tests run report tables against real DBF and CDX files in a temporary directory. The report
 * tests build a report in memory, derive its fields and index tags or open a table on the
 * fixture's path, then fill the report's cells and save or load them by unit key. Results are
 * checked through the report's cells, through the dataset below the table, and through separate
 * reader programs, so an error shared by this library's writer and reader would still show. Second
 * engines and a forked process play other openers of the same file. The closing tests use the
 * dataset and the stored-field copying directly, without a report.
 */
#include "taskmodel/tables/report_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/gbk/gbk.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "taskmodel/model/report_table_fields.h"
#include "tests/platform/xbase/cdx_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/taskmodel/tables/report_table_fixture.h"

namespace taskmodel {
namespace {

using namespace tabletest;

// Members are destroyed in reverse order, so the directory outlives the engine and the task. dir
// must also stay ahead of path, whose initializer uses it.
struct TableFixture : ::testing::Test {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  TableTask task;
  // The file name comes from this path and not from the report, so tests with reports such as R2
  // or UNITS still write R1.Dbf and R1.cdx.
  std::string path = dir.file("R1.Dbf");

  // Loading comes before filling because a load sets the report's cells and would overwrite the
  // new values. For a unit not stored yet, the load makes a blank record, which the save then
  // rewrites.
  void SaveUnit(TReportTable &table, const std::string &id, const std::vector<std::string> &v) {
    table.LoadRecord(Unit(id));
    Fill(table.Report(), v);
    table.SaveRecord(Unit(id));
  }
};

TEST_F(TableFixture, LayoutFollowsTheKindOfReport) {
  struct Case {
    std::uint8_t kind;
    std::string name;
    int dbVersion;
    // Each field is written as name, type letter and length, so decimals are not compared here.
    std::string fields;
    // Tags are name=expression joined by semicolons, with a trailing u for a unique one. In the
    // planar keys a number becomes text that sorts by value: the letter A puts negatives before B,
    // and -1000/B1 turns their order round, so -10 gives 100.00 and sorts before -2, which gives
    // 500.00.
    std::string tags;
  } cases[] = {
      {rkFixed, "R1", 1, "BBQ C8,USERID C10,BTYPE C1,OPTION C12,SHTAG C1,A1 C20,B1 N12,C1 I4",
       "MainIndex=BBQ+USERID+BTYPE u"},
      {rkFixed, "UNITS", 2,
       "BBQ C8,USERID C10,BTYPE C1,OPTION C12,SHTAG C1,UPID C10,A1 C20,B1 B8,C1 I4",
       "MainIndex=BBQ+USERID+BTYPE u;TreeIndex=BBQ+UPID+USERID"},
      {rkPlanar, "R2", 1,
       "BBQ C8,USERID C10,BTYPE C1,OPTION C12,SHTAG C1,ISHJ C1,A1 C20,B1 N12,C1 I4",
       "MainIndex=BBQ+USERID+BTYPE+ISHJ+A1+IIF(B1>=0, \"B\" + STR(B1,12,2),\"A\" + "
       "STR(-1000/B1,12,2));AuxIndex=BBQ+USERID+BTYPE+ISHJ+IIF(C1>=0, \"B\" + STR(C1),\"A\" + "
       "STR(-1000/C1));HZINDEX=BBQ+USERID+BTYPE+ISHJ"},
      {rkList, "R3", 1,
       "BBQ C8,USERID C10,BTYPE C1,OPTION C12,SHTAG C1,ISHJ C1,COLORINDEX C10,A1 C20,B1 "
       "N12,C1 I4",
       "MainIndex=BBQ+USERID+BTYPE+ISHJ+A1+ASCEND(B1);AuxIndex=BBQ+USERID+BTYPE+ISHJ+ASCEND(C1)"},
  };
  for (const Case &c : cases) {
    auto report =
        MakeReport(task, c.name, c.kind, {{dtChar, 20, 0}, {dtNumeric, 12, 2}, {dtInteger, 9, 0}});
    // The key cells are set alike for every kind. The fixed reports are expected to ignore them,
    // while the planar and list reports append them to their tags.
    report->MainKeyCells = "A1;B1";
    report->AuxKeyCells = "C1";
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    BuildReportStructure(*report, {10, c.dbVersion}, fields, tags);
    std::string gotFields, gotTags;
    for (const auto &f : fields)
      gotFields += (gotFields.empty() ? "" : ",") + f.name + " " + f.type + std::to_string(f.len);
    for (const auto &t : tags) {
      gotTags += (gotTags.empty() ? "" : ";") + t.name + "=" + t.expression;
      if (t.unique)
        gotTags += " u";
      // Every tag carries this filter, so a walk along an index does not meet deleted records.
      EXPECT_EQ(t.filter, ".NOT. DELETED()");
    }
    EXPECT_EQ(gotFields, c.fields) << c.name;
    EXPECT_EQ(gotTags, c.tags) << c.name;
  }
}

// A registered callback supplies the keys of an analysis report, and they shape both the extra
// fields and the main tag. In the last case the callback's B1 replaces the report's own key cell
// A1, while in the first A1 stays and C1 follows it.
TEST_F(TableFixture, AnalysisReportsTakeTheirKeysFromTheAnalysisSide) {
  const std::string base = "BBQ C8,USERID C10,BTYPE C1,OPTION C12,SHTAG C1,ISHJ C1,";
  const std::string cells = "A1 C20,B1 N12,C1 I4";
  struct Case {
    std::uint8_t kind;
    // These are filled by position and left-out members take their defaults, so a member inserted
    // in the middle of the type would shift the values in the cases.
    TAnalysisTableKeys keys;
    std::string fields;
    std::string mainTag;
  } cases[] = {
      {rkList,
       {"", "", true, false, "", false, "C1", true},
       base + "ADDTION C18,ADDTIONTAG C1,CODETAG C18,COLORINDEX C10," + cells,
       "BBQ+USERID+BTYPE+ISHJ+ADDTION+ADDTIONTAG+CODETAG+A1+ASCEND(C1) d"},
      {rkHoriList, {"A1"}, base + cells, "BBQ+USERID+BTYPE+ISHJ+A1+A1 u"},
      // A dirty-unit cell makes the key lose its uniqueness again.
      {rkHoriList, {"A1", "B1"}, base + cells, "BBQ+USERID+BTYPE+ISHJ+A1+ASCEND(B1)+A1"},
      {rkList,
       {"", "", false, true, "B1", true},
       base + "COLORINDEX C10," + cells,
       "BBQ+USERID+BTYPE+ISHJ+ASCEND(B1) d"},
  };
  for (const Case &c : cases) {
    // The lambda refers to the loop's current case, so it may only be called during this pass.
    // Returning true tells the builder that keys were supplied.
    RegisterAnalysisTableKeys([&](const TReport &, TAnalysisTableKeys &keys) {
      keys = c.keys;
      return true;
    });
    auto report =
        MakeReport(task, "R4", c.kind, {{dtChar, 20, 0}, {dtNumeric, 12, 2}, {dtInteger, 9, 0}});
    report->MainKeyCells = "A1";
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    BuildReportStructure(*report, {10, 1}, fields, tags);
    std::string gotFields;
    for (const auto &f : fields)
      gotFields += (gotFields.empty() ? "" : ",") + f.name + " " + f.type + std::to_string(f.len);
    // All cases share the report name R4, so the expected main tag is printed to tell which one
    // failed.
    EXPECT_EQ(gotFields, c.fields) << c.mainTag;
    ASSERT_FALSE(tags.empty());
    // Only the first tag is compared; the assertion before it keeps the index valid.
    EXPECT_EQ(tags[0].expression + (tags[0].unique ? " u" : "") + (tags[0].descending ? " d" : ""),
              c.mainTag);
  }
  // The registration is not tied to the fixture, so it is emptied here; otherwise a later test
  // could call a lambda that refers to a case that is gone.
  RegisterAnalysisTableKeys({});
}

// The limit is tested on both sides: 2000 cells build, 2001 throw, and the message names both
// numbers.
TEST_F(TableFixture, AReportHasAtMostTwoThousandDataCells) {
  for (int count : {2000, 2001}) {
    auto report = MakeReport(task, "BIG", rkFixed, std::vector<CellSpec>(count, {dtInteger, 4, 0}));
    std::vector<xbase::FieldDef> fields;
    std::vector<xbase::TagDef> tags;
    if (count == 2000) {
      EXPECT_NO_THROW(BuildReportStructure(*report, {}, fields, tags));
      continue;
    }
    // Caught by hand because the message text is checked as well as the throw.
    try {
      BuildReportStructure(*report, {}, fields, tags);
      ADD_FAILURE() << "built";
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, "数据表元过多无法创建数据库!，目前表元数:2001超过允许的最大表元数:2000");
    }
  }
}

TEST_F(TableFixture, SavedRecordsAreFoundAgainAndReadByOtherPrograms) {
  auto report = MakeReport(task, "R1", rkFixed, SampleCells());
  // The first number sets the width of USERID: the layout tests pass 10 and expect C10, while 6
  // here gives the six-character unit codes seen in the index keys below.
  TReportTable table(*report, engine, {6, 1});
  table.Open(path);
  // B2 is saved before A1 on purpose, so that record order and index order differ and the key
  // check below can tell them apart.
  SaveUnit(table, "B2", {"乙单位", "-3.5", "7", "20240131", "备注"});
  SaveUnit(table, "A1", {"甲", "1234.56", "-2", "", ""});
  // A unit opened without a record gets a blank one; the cells are empty.
  EXPECT_TRUE(table.LoadRecord(Unit("C3")));
  EXPECT_EQ(Values(*report), (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_FALSE(report->RecordChanged);

  ASSERT_TRUE(table.LoadRecord(Unit("B2")));
  // Cells show numbers without trailing zeros, although the file stores four decimals: -3.5000
  // reads back as -3.5.
  EXPECT_EQ(Values(*report), (std::vector<std::string>{"乙单位", "-3.5", "7", "20240131", "备注"}));
  // Closed first, so the other programs read a finished file that this table no longer holds.
  table.Close();

  // dbfread does not read null flags; both read an empty memo as empty.
  EXPECT_EQ(PeerRecords("dbf", path),
            "202401--|B2|0|NULL|NULL|乙单位|-3.5000|7.0000|20240131|备注\n"
            "202401--|A1|0|NULL|NULL|甲|1234.5600|-2.0000|NULL|\n"
            "202401--|C3|0|NULL|NULL|NULL|NULL|NULL|NULL|NULL\n");
  EXPECT_EQ(PeerRecords("dbfread", path), "202401--|B2|0|||乙单位|-3.5000|7.0000|20240131|备注\n"
                                          "202401--|A1|0|||甲|1234.5600|-2.0000|NULL|NULL\n"
                                          "202401--|C3|0||||NULL|0.0000|NULL|NULL\n");
  // The tag is defined as MainIndex but its name stands in the index file in capitals.
  EXPECT_EQ(xbasetest::RunCdxPeer(dir.file("R1.cdx"), "", "tags"), "MAININDEX\n");
  auto keys = xbasetest::CdxPeerKeys(dir.file("R1.cdx"), "MAININDEX", "C");
  ASSERT_EQ(keys.size(), 3u);
  // The key is BBQ in 8 characters, the unit code padded to 6 and BTYPE in 1, so 15 in all. The
  // number beside it is the record: A1 was saved second and is record 2, yet comes first by key.
  EXPECT_EQ(keys[0], (std::pair<std::string, long>{"202401--A1    0", 2}));
  EXPECT_EQ(keys[1], (std::pair<std::string, long>{"202401--B2    0", 1}));
  EXPECT_EQ(keys[2], (std::pair<std::string, long>{"202401--C3    0", 3}));
}

// Flattens each change to one line of unit, report, cell, old value and new value, in the order
// reported, so that a whole save can be compared as a list of strings.
class TableFakeChangeLog : public IChangeLog {
public:
  std::vector<std::string> Lines;
  void Append(const TReportRecordKey &key, const std::string &reportName,
              const std::vector<TCellChange> &changes) override {
    for (const TCellChange &change : changes)
      Lines.push_back(key.UnitId + " " + reportName + " " + change.CellName + ":" +
                      change.OldValue + ">" + change.NewValue);
  }
};

TEST_F(TableFixture, SavesLogTheValuesTheyChangeByTheLogRule) {
  auto report = MakeReport(task, "R1", rkFixed, SampleCells());
  TReportTable table(*report, engine, {6, 1});
  TableFakeChangeLog log;
  table.SetChangeLog(&log);
  table.Open(path);
  // The old values are those of the blank record made by the load, so only the three filled cells
  // are logged; the empty date and memo did not change.
  SaveUnit(table, "A1", {"Abc", "1", "7", "", ""});
  EXPECT_EQ(log.Lines,
            (std::vector<std::string>{"A1 R1 R1->A1:>Abc", "A1 R1 R1->B1:>1", "A1 R1 R1->C1:>7"}));
  // The cases build on each other, since each save is compared with what the one before it stored.
  // The first logs nothing but still stores ABC, which is why the second logs ABC and not Abc as
  // the old value. Reordering them changes the expected lines.
  struct Case {
    std::vector<std::string> values;
    std::vector<std::string> logged;
  } cases[] = {
      // Letter case and the form of a number are no change.
      {{"ABC", "1.00", "7", "", ""}, {}},
      // The old value is logged as it was stored.
      {{"xyz", "1", "7", "20240101", ""}, {"A1 R1 R1->A1:ABC>xyz", "A1 R1 R1->D1:>20240101"}},
      // A blank number counts as 0.
      {{"xyz", "", "7", "20240101", ""}, {"A1 R1 R1->B1:1>"}},
      {{"xyz", "0", "7", "20240101", ""}, {}},
  };
  for (const Case &c : cases) {
    // Cleared before each save, so the comparison sees the lines of that save alone.
    log.Lines.clear();
    SaveUnit(table, "A1", c.values);
    EXPECT_EQ(log.Lines, c.logged) << c.values[0] << c.values[1];
  }
}

// Without a separator the parts keep their full field width, 4 for A1 and 3 for B1, so 0201 and yz
// give "0201yz " with a trailing blank. With a separator each part is trimmed, and 01 and x give
// 01|x.
TEST_F(TableFixture, RowKeysJoinTheKeyCodeAndKeyCellsOfARow) {
  auto report =
      MakeReport(task, "P1", rkPlanar, {{dtChar, 4, 0}, {dtChar, 3, 0}, {dtNumeric, 8, 2}});
  report->D2HZCodeCellName = "A1";
  report->MainKeyCells = "B1";
  report->AfterLoad();
  TReportTable table(*report, engine, {6, 1});
  table.Open(path);
  // The two rows belong to one unit and are written straight through the dataset, without going
  // through the report's cells.
  for (const auto &[code, key] : {std::pair{"01", "x"}, {"0201", "yz"}}) {
    table.Table().BeginAppend();
    table.Table().SetFieldText("BBQ", "202401--");
    table.Table().SetFieldText("USERID", "A");
    table.Table().SetFieldText("A1", code);
    table.Table().SetFieldText("B1", key);
    table.Table().Post();
  }
  // The position is fixed at record 1 so that the last check can show that reading the key of
  // record 2 puts it back.
  table.Table().GotoRecNo(1);
  EXPECT_EQ(table.RowKeyAtRecord(2, "", false), "0201yz ");
  EXPECT_EQ(table.RowKeyAtRecord(1, "", false), "01  x  ");
  EXPECT_EQ(table.RowKeyAtRecord(1, "|", false), "01|x");
  EXPECT_EQ(table.RowKeyAtRecord(1, "|", true), "01|x");
  // Zero is no record number; the result is an empty key, not an exception.
  EXPECT_EQ(table.RowKeyAtRecord(0, "|", false), "");
  EXPECT_EQ(table.Table().RecordNumber(), 1);
}

TEST_F(TableFixture, TheUnitListGetsNoBlankRecordAndABlankUnitCodeIsRefused) {
  auto units = MakeReport(task, "UNITS", rkFixed, {{dtChar, 20, 0}});
  TReportTable table(*units, engine, {});
  table.Open(path);
  Fill(*units, {"x"});
  // For other reports a load of an unknown unit makes a blank record and returns true. For UNITS
  // it returns false and the table stays empty.
  EXPECT_FALSE(table.LoadRecord(Unit("A1")));
  EXPECT_TRUE(table.Table().IsEmpty());

  // Filled again so that the cells hold x whatever the load before did to them; the checks after
  // the refused save depend on it.
  Fill(*units, {"x"});
  // A unit code of blanks alone is refused before anything is stored. The report keeps its value
  // and its changed mark, so the entry can be saved again under a proper code.
  EXPECT_THROW(table.SaveRecord(Unit("  ")), rtl::Exception);
  EXPECT_TRUE(table.Table().IsEmpty());
  EXPECT_TRUE(units->RecordChanged);
  EXPECT_EQ(units->DataCells[0]->Value(), "x");

  TReportRecordKey key = Unit("A1");
  key.Upid = "TOP";
  // No load goes before this save and the table is still empty, so the save itself has to append
  // the record.
  table.SaveRecord(key);
  EXPECT_EQ(table.TableFieldText("UPID"), "TOP");
  // An unknown field gives empty text here, whereas the dataset's GetFieldText throws for one.
  EXPECT_EQ(table.TableFieldText("NOSUCH"), "");
}

TEST_F(TableFixture, AChangedLayoutIsRebuiltKeepingTheValuesOfRemainingFields) {
  {
    // The enclosing block ends this table before version 2 opens the same path. A rebuild needs
    // the file to itself, as the next test shows.
    auto v1 = MakeReport(task, "R1", rkFixed,
                         {{dtChar, 10, 0}, {dtNumeric, 10, 2}, {dtInteger, 4, 0}, {dtMemo, 4, 0}});
    TReportTable table(*v1, engine, {});
    table.Open(path);
    for (int i = 0; i < 30; ++i)
      SaveUnit(table, "U" + std::to_string(i),
               {"a名" + std::to_string(i), std::to_string(i) + ".25", std::to_string(i), "m"});
  }
  // Version 2: A1 narrower (cut at a character boundary), B1 wider with
  // more decimals, C1 gone (a label), the memo D1 now a text.
  auto v2 = MakeReport(task, "R1", rkFixed,
                       {{dtChar, 2, 0}, {dtNumeric, 14, 3}, {dtInteger, 4, 0}, {dtChar, 4, 0}});
  // Turning C1's main cell into a label takes away its data, and with it its field. AfterLoad runs
  // once the cell has changed, before the table is built from the report.
  v2->CellAt(0, 2)->MainCell()->SetLabelText("x");
  v2->AfterLoad();
  TReportTable table(*v2, engine, {});
  table.Open(path);
  // Five fields common to the reports, BBQ, USERID, BTYPE, OPTION and SHTAG, and then A1, B1 and
  // D1.
  ASSERT_EQ(table.Table().FieldCount(), 5 + 3);
  EXPECT_EQ(table.Table().CountRecords(), 30);
  ASSERT_TRUE(table.LoadRecord(Unit("U7")));
  // U7 was stored with a名7, where 名 takes two bytes in GBK. The new width of 2 would end inside
  // that character, so only the a is kept. The 7 of C1 is gone with its field, and the memo's m is
  // now plain text.
  EXPECT_EQ(Values(*v2), (std::vector<std::string>{"a", "7.25", "m"}));
  table.Close();

  // Nothing of the rebuild is left beside the table, and other programs
  // read the new layout.
  std::set<std::string> files;
  // Directory entries come in no fixed order; the set sorts them so that the names can be compared
  // as one string.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
    files.insert(entry.path().filename().string());
  std::string names;
  for (const std::string &name : files)
    names += name + " ";
  // The old layout had a memo field and the new one has none, so no memo file may remain either.
  EXPECT_EQ(names, "R1.Dbf R1.cdx ");
  std::string peer = PeerRecords("dbf", path);
  EXPECT_NE(peer.find("202401--|U29|0|NULL|NULL|a|29.2500|m\n"), std::string::npos) << peer;
}

TEST_F(TableFixture, ATableInUseElsewhereIsNotRebuilt) {
  auto v1 = MakeReport(task, "R1", rkFixed, {{dtChar, 10, 0}});
  TReportTable first(*v1, engine, {});
  first.Open(path);
  SaveUnit(first, "A", {"kept"});
  // Taken after the save, so that any byte the refused open writes to the table would show.
  std::string before = testsupport::ReadFileBytes(path);

  auto v2 = MakeReport(task, "R1", rkFixed, {{dtChar, 10, 0}, {dtChar, 3, 0}});
  xbase::Code4 other;
  // One attempt makes the second opener give up at once while the first holds the file.
  other.LockAttempts = 1;
  TReportTable second(*v2, other, {});
  try {
    second.Open(path);
    ADD_FAILURE() << "opened";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, path + " 数据库结构不符！");
  }
  // A refused open must leave three things as they were: the second table closed, the file's bytes
  // unchanged, and the first opener able to go on reading.
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  ASSERT_TRUE(first.LoadRecord(Unit("A")));
  EXPECT_EQ(v1->DataCells[0]->Value(), "kept");
}

TEST_F(TableFixture, AVariableTableWithoutItsTotalsTagGetsIt) {
  auto report = MakeReport(task, "R2", rkPlanar, {{dtChar, 10, 0}});
  std::vector<xbase::FieldDef> fields;
  std::vector<xbase::TagDef> tags;
  BuildReportStructure(*report, {}, fields, tags);
  // Makes sure that the tag dropped by pop_back is the totals tag; if the order of tags changed,
  // the test would otherwise remove a different one.
  ASSERT_EQ(tags.back().name, "HZINDEX");
  tags.pop_back();
  // Built below the report table, since opening through TReportTable would create the full set of
  // tags.
  xbase::Data4 *d = xbase::d4createIndexed(&engine, path, fields, tags);
  ASSERT_NE(d, nullptr);
  xbase::d4appendStart(d, 0);
  xbase::d4blank(d);
  xbase::f4assign(xbase::d4field(d, "USERID"), "A");
  xbase::f4assign(xbase::d4field(d, "A1"), "row");
  ASSERT_EQ(xbase::d4append(d), 0);
  // The handle is closed before the report table opens the file, so nothing else holds it while
  // the tag is added.
  xbase::d4close(d);

  TReportTable table(*report, engine, {});
  table.Open(path);
  // Adding the missing tag must not leave it selected; the main index is still the current order.
  EXPECT_EQ(table.Table().TagName(), "MAININDEX");
  EXPECT_NO_THROW(table.Table().SetTag("HZINDEX"));
  // Going to the top under HZINDEX finds the row written before the tag existed, so the new tag
  // covers the old records too.
  table.Table().GoTop();
  EXPECT_EQ(table.Table().GetFieldText("A1"), "row");
  EXPECT_EQ(xbasetest::RunCdxPeer(dir.file("R1.cdx"), "", "tags"), "HZINDEX,MAININDEX\n");
}

TEST_F(TableFixture, TwoProcessesSavingDifferentUnitsBothKeepTheirRecords) {
  auto report = MakeReport(task, "R1", rkFixed, {{dtChar, 10, 0}, {dtNumeric, 10, 2}});
  {
    // Creates the file and closes it before the fork, so the two processes do not race to create
    // it and share no open handle.
    TReportTable table(*report, engine, {});
    table.Open(path);
  }
  auto saveMany = [&](xbase::Code4 &code, const std::string &who) {
    // A negative count puts no limit on the attempts, so a save waits for the other process where
    // the single attempt used in other tests would throw.
    code.LockAttempts = -1;
    code.LockDelay = 1;
    TReportTable table(*report, code, {});
    table.Open(path);
    // The first round appends a record for each unit and the second rewrites it. Unit C5, for
    // instance, gets 5 and then 6, so both appending and updating run against the other process.
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < 40; ++i)
        SaveUnit(table, who + std::to_string(i), {who, std::to_string(i + round)});
  };
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int rc = 0;
    // An exception must not leave the child's branch, or the child would carry on in the test
    // runner as a second copy of it.
    try {
      xbase::Code4 child;
      saveMany(child, "C");
    } catch (const rtl::Exception &e) {
      fprintf(stderr, "child: %s\n", e.Message.c_str());
      rc = 1;
    }
    // Ends the child without returning to the runner, without the fixture's destructors, which own
    // the directory the parent still uses, and without flushing output buffers inherited from the
    // parent.
    _exit(rc);
  }
  xbase::Code4 parent;
  // A non-fatal check, so that the parent goes on to wait for the child even if its own saves
  // throw.
  EXPECT_NO_THROW(saveMany(parent, "P"));
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has a meaning only if the child ended normally and was not killed by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  TReportTable table(*report, engine, {});
  table.Open(path);
  // Two writers with 40 units each. A lost append would give fewer than 80, and a second round
  // that appended instead of rewriting would give more.
  EXPECT_EQ(table.Table().CountRecords(), 80);
  for (const char *who : {"C", "P"})
    for (int i = 0; i < 40; ++i) {
      // LocateRecord is used because LoadRecord would make a blank record for a missing unit and
      // hide the loss.
      ASSERT_TRUE(table.LocateRecord(Unit(who + std::to_string(i))));
      table.LoadFromTable();
      EXPECT_EQ(Values(*report), (std::vector<std::string>{who, std::to_string(i + 1)}));
    }
}

TEST_F(TableFixture, ASaveThatCannotLockTheRecordLosesNothing) {
  auto report = MakeReport(task, "R1", rkFixed, {{dtChar, 10, 0}});
  TReportTable table(*report, engine, {});
  // One attempt makes the blocked save fail at once instead of waiting for the holder.
  engine.LockAttempts = 1;
  table.Open(path);
  SaveUnit(table, "A", {"old"});

  // Another program holds the record.
  xbase::Code4 other;
  // A separate engine with its own dataset stands for the other program, so its record lock stands
  // against the table under test.
  TRpDataset holder(other);
  holder.OpenFile(path);
  holder.First();
  holder.RecordLock();

  table.LoadRecord(Unit("A"));
  Fill(*report, {"new"});
  // The failed save must leave the cells and the changed mark as they were; the same entry is
  // saved further down without being filled in again.
  EXPECT_THROW(table.SaveRecord(Unit("A")), rtl::Exception);
  EXPECT_TRUE(report->RecordChanged);
  EXPECT_EQ(report->DataCells[0]->Value(), "new");
  // Rereads the record from the file, so the check sees what is stored and not the holder's
  // earlier copy.
  holder.Refresh();
  EXPECT_EQ(holder.GetFieldText("A1"), "old");

  holder.Unlock();
  table.SaveRecord(Unit("A"));
  EXPECT_FALSE(report->RecordChanged);
  holder.Refresh();
  EXPECT_EQ(holder.GetFieldText("A1"), "new");
}

} // namespace
} // namespace taskmodel

namespace taskmodel {
namespace {

// Another opener appends while this one walks and keeps positions: a
// record past the count this opener last saw is still reached, and a
// position kept at the end goes back to the end, not onto the new record.
TEST(RpDataset, RecordsAppendedElsewhereAreReachedAndAKeptEndStaysTheEnd) {
  testsupport::TempDir dir;
  xbase::Code4 engine, otherEngine;
  const std::string path = dir.file("T.dbf");
  xbase::d4close(xbase::d4create(&engine, path, {{"K", 'C', 4, 0}}));
  // Each dataset has its own engine, so neither learns of the other's appends through shared
  // state.
  TRpDataset table(engine), other(otherEngine);
  table.OpenFile(path);
  other.OpenFile(path);
  auto append = [](TRpDataset &t, const char *k) {
    t.BeginAppend();
    t.SetFieldText("K", k);
    t.Post();
  };
  append(table, "a");
  append(other, "b");
  // Record 2 was appended by the other opener after this one last counted, so the count has to be
  // read anew before the number is refused.
  ASSERT_TRUE(table.GotoRecNo(2));
  EXPECT_EQ(table.GetFieldText("K"), "b");
  EXPECT_FALSE(table.GotoRecNo(3));

  table.GoEof();
  {
    // The scope notes the position, here the end, and returns to it when the block closes, after
    // record c has been appended.
    TRpPositionScope keep(table);
    ASSERT_TRUE(table.GotoRecNo(1));
    append(other, "c");
  }
  // With two records the end stands just past record 2, at the very number that c receives. A
  // position kept as a bare number would therefore come back on c and not at the end.
  EXPECT_TRUE(table.AtEnd());
  ASSERT_TRUE(table.GotoRecNo(3));
  EXPECT_EQ(table.GetFieldText("K"), "c");
}

TEST(RpDataset, StepsReportHowFarTheyMovedAndKeepThePosition) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  const std::string path = dir.file("T.dbf");
  xbase::d4close(xbase::d4create(&engine, path, {{"K", 'C', 4, 0}, {"N", 'B', 8, 2}}));
  TRpDataset table(engine);
  table.OpenFile(path);
  EXPECT_TRUE(table.IsEmpty());
  EXPECT_EQ(table.CountRecords(), 0);
  for (const char *k : {"a", "b", "c", "d"}) {
    table.BeginAppend();
    table.SetFieldText("K", k);
    // The positions of SetFieldTextAt and GetFieldTextAt start at 1, so 2 is N; FieldAt below
    // starts at 0, where N is 1.
    table.SetFieldTextAt(2, "1.5");
    table.Post();
  }
  ASSERT_EQ(table.Fields().Count(), 2);
  EXPECT_NE(table.Fields().FieldByName("K"), nullptr);
  // Lookup in the field collection tells capitals from small letters and gives null for no match.
  EXPECT_EQ(table.Fields().FieldByName("k"), nullptr);
  EXPECT_EQ(table.Fields().FieldAt(1)->AsFloat(), 1.5);
  try {
    table.GetFieldText("NOPE");
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "严重数据库错误(非法字段:NOPE)!");
  }

  table.GoTop();
  EXPECT_EQ(table.SkipBy(1), 1);
  EXPECT_FALSE(table.IsEmpty());
  EXPECT_EQ(table.CountRecords(), 4);
  EXPECT_EQ(table.RecordNumber(), 2); // kept by both walks
  // The result counts the records really moved over. From record 2 only one step back is possible,
  // so a request for -5 gives -1.
  EXPECT_EQ(table.SkipBy(-5), -1);
  EXPECT_TRUE(table.AtBeginning());
  EXPECT_EQ(table.GetFieldTextAt(1), "a");
  EXPECT_TRUE(table.GotoRecNo(3));
  // From record 3 there is one more record, so the result is 1: the step from record 4 onto the
  // end is not counted.
  EXPECT_EQ(table.SkipBy(3), 1);
  EXPECT_TRUE(table.AtEnd());
  EXPECT_FALSE(table.GotoRecNo(0));
  EXPECT_FALSE(table.GotoRecNo(5));
  // The two refused jumps, to 0 and past the last record, did not move the position.
  EXPECT_TRUE(table.AtEnd());

  // A deleted record is stepped over.
  table.GotoRecNo(2);
  table.DeleteRecord();
  table.GoTop();
  // Record 2 is deleted, so a single step from record 1 lands on record 3 and counts as 1.
  EXPECT_EQ(table.SkipBy(1), 1);
  EXPECT_EQ(table.GetFieldText("K"), "c");
}

// A value copied between fields stored alike keeps its bytes: a number
// of more digits than a double holds keeps every one, and a blank number
// stays empty rather than becoming 0.
TEST(RpDataset, ValuesStoredAlikeAreCopiedAsStored) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  const std::vector<xbase::FieldDef> fields = {
      {"N", 'N', 20, 2}, {"C", 'C', 10, 0}, {"D", 'D', 8, 0}, {"I", 'I', 4, 0}};
  xbase::d4close(xbase::d4create(&engine, dir.file("S.dbf"), fields));
  xbase::d4close(xbase::d4create(&engine, dir.file("T.dbf"), fields));
  TRpDataset from(engine), to(engine);
  from.OpenFile(dir.file("S.dbf"));
  to.OpenFile(dir.file("T.dbf"));
  struct Case {
    const char *field;
    std::string raw;    // as stored in the source
    // An empty string here means that the target must read as empty; its raw bytes are then not
    // compared.
    std::string copied; // as stored in the target
  };
  const Case cases[] = {
      {"N", " 1234567890123456.25", " 1234567890123456.25"},
      {"N", std::string(20, ' '), ""},
      {"C", "\xbc\xd7\xd2\xd2      ", "\xbc\xd7\xd2\xd2      "},
      {"D", "20240131", "20240131"},
      {"I", std::string("\0\0\0\0", 4), std::string("\0\0\0\0", 4)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.field);
    xbase::Field4 &source = from.RequireField(c.field), &target = to.RequireField(c.field);
    ASSERT_TRUE(StoredAlike(target, source));
    from.BeginAppend();
    // Writes the bytes directly, without the conversion from text that could already round or
    // normalise them.
    ASSERT_EQ(from.Handle()->AssignBytes(source, c.raw), 0);
    from.Post();
    to.BeginAppend();
    // The target first gets a different value, so a copy that did nothing would be noticed.
    WriteFieldText(target, c.field == std::string("C") ? "x" : "1");
    CopyStoredField(target, source);
    to.Post();
    if (c.copied.empty())
      EXPECT_EQ(to.GetFieldText(c.field), "");
    else
      EXPECT_EQ(std::string(to.Handle()->Raw(target)), c.copied);
  }
  // Fields stored otherwise take the value's text.
  const std::vector<xbase::FieldDef> other = {
      {"N", 'N', 20, 3}, {"C", 'C', 12, 0}, {"D", 'C', 8, 0}, {"I", 'N', 4, 0}};
  xbase::d4close(xbase::d4create(&engine, dir.file("O.dbf"), other));
  TRpDataset unlike(engine);
  unlike.OpenFile(dir.file("O.dbf"));
  for (const auto &field : fields)
    EXPECT_FALSE(StoredAlike(unlike.RequireField(field.name), from.RequireField(field.name)))
        << field.name;
}

// Copies the values of the source's current record into the destination's
// by the run or field by field; gives the record made.
std::string CopiedRecord(bool byRun, const TStoredFieldRun &run, TRpDataset &from, TRpDataset &to,
                         const std::vector<xbase::FieldDef> &fields) {
  // The run already holds its pairs of fields, so the other arguments serve only the
  // field-by-field way. Both datasets must stand on the records meant before the call.
  if (byRun)
    run.Copy();
  else
    for (const auto &field : fields)
      CopyStoredField(to.RequireField(field.name), from.RequireField(field.name));
  // Returned by value and taken before the caller posts, so later writes to the target do not
  // change it.
  return to.Handle()->Record();
}

// Fields stored alike that follow each other in both tables go over as one
// run, and the record they make is the one copies field by field make:
// a null value and a blank number or date (blanks or zero bytes) store an
// empty value, everything else its bytes, whether the record is appended or
// rewritten over nulls. A gap or another table begins another run.
TEST(RpDataset, ARunOfFieldsStoredAlikeMakesTheRecordFieldCopiesMake) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  const std::vector<xbase::FieldDef> fields = {{"A", 'N', 20, 2}, {"B", 'N', 8, 0},
                                               {"D", 'D', 8, 0},  {"C", 'C', 6, 0},
                                               {"I", 'I', 4, 0},  {"F", 'F', 10, 3}};
  xbase::d4close(xbase::d4create(&engine, dir.file("S.dbf"), fields));
  xbase::d4close(xbase::d4create(&engine, dir.file("T.dbf"), fields));
  TRpDataset from(engine), to(engine);
  from.OpenFile(dir.file("S.dbf"));
  to.OpenFile(dir.file("T.dbf"));
  // The rows with nulls depend on this; in fields that take no null they would test nothing.
  ASSERT_TRUE(from.RequireField("A").Nullable());
  TStoredFieldRun run;
  for (const auto &field : fields)
    ASSERT_TRUE(run.Extend(to.RequireField(field.name), from.RequireField(field.name)));
  ASSERT_EQ(run.Count(), fields.size());
  const std::string zeros(8, '\0');
  // A marker for this table of rows; it is never stored, but chooses AssignNull over AssignBytes
  // below.
  const std::string null = "<null>";
  const std::vector<std::vector<std::string>> rows = {
      {" 1234567890123456.25", "      42", "20240131", "\xbc\xd7\xd2\xd2  ",
       std::string("\x01\0\0\0", 4), "    -1.500"},
      {std::string(20, ' '), zeros, zeros, "      ", std::string(4, '\0'), std::string(10, ' ')},
      {null, "       7", null, null, null, "     2.250"},
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    from.BeginAppend();
    for (std::size_t k = 0; k < fields.size(); ++k) {
      xbase::Field4 &field = from.RequireField(fields[k].name);
      ASSERT_EQ(rows[r][k] == null ? from.Handle()->AssignNull(field)
                                   : from.Handle()->AssignBytes(field, rows[r][k]),
                0);
    }
    from.Post();
    for (const bool append : {true, false}) {
      SCOPED_TRACE(append ? "appended" : "rewritten");
      std::string made[2];
      // Way 0 copies by the run and way 1 field by field, each into a record of its own, and the
      // two records are then compared whole.
      for (int way = 0; way < 2; ++way) {
        const auto copy = [&] { made[way] = CopiedRecord(way == 0, run, from, to, fields); };
        to.BeginAppend();
        if (append) {
          copy();
          to.Post();
          continue;
        }
        // Every field is made null beforehand, so the rewrite must also clear the null marks of
        // fields that receive a value.
        for (const auto &field : fields)
          ASSERT_EQ(to.Handle()->AssignNull(to.RequireField(field.name)), 0);
        to.Post();
        RewriteCurrentRecord(to, copy);
      }
      EXPECT_EQ(made[0], made[1]);
      // The three rows hold a plain 42, eight zero bytes, which read as empty, and a 7.
      EXPECT_EQ(to.GetFieldText("B"), std::vector<std::string>({"42", "", "7"})[r]);
      EXPECT_EQ(to.GetFieldText("C"), r == 0 ? "\xbc\xd7\xd2\xd2" : "");
    }
  }
  // A gap, another table: the pair does not continue the run.
  TStoredFieldRun gap;
  ASSERT_TRUE(gap.Extend(to.RequireField("A"), from.RequireField("A")));
  // D does not follow A directly, since B stands between them, so copying one stretch of bytes
  // would take in B as well.
  EXPECT_FALSE(gap.Extend(to.RequireField("D"), from.RequireField("D")));
  TRpDataset other(engine);
  other.OpenFile(dir.file("T.dbf"));
  // B does follow A in the layout, but this target belongs to another dataset, even though it is
  // open on the same file.
  EXPECT_FALSE(gap.Extend(other.RequireField("B"), from.RequireField("B")));
  // A refused pair leaves the run as it was, with A alone.
  EXPECT_EQ(gap.Count(), 1U);
}

// One empty value among many (a null, a blank number, a blank date),
// wherever it stands in the run and in the null flags (more than eight
// nullable fields): the run stores it empty as the field copy does, and
// every other value as stored.
TEST(RpDataset, ARunStoresEachEmptyValueWhereverItStands) {
  testsupport::TempDir dir;
  xbase::Code4 engine;
  std::vector<xbase::FieldDef> fields;
  // Eleven numbers and three further fields make 14, so their null flags need more than one byte.
  for (int k = 0; k < 11; ++k)
    fields.push_back({"N" + std::to_string(k), 'N', 8, 2});
  fields.push_back({"D", 'D', 8, 0});
  fields.push_back({"I", 'I', 4, 0});
  fields.push_back({"C", 'C', 4, 0});
  xbase::d4close(xbase::d4create(&engine, dir.file("S.dbf"), fields));
  xbase::d4close(xbase::d4create(&engine, dir.file("T.dbf"), fields));
  TRpDataset from(engine), to(engine);
  from.OpenFile(dir.file("S.dbf"));
  to.OpenFile(dir.file("T.dbf"));
  TStoredFieldRun run;
  for (const auto &field : fields)
    ASSERT_TRUE(run.Extend(to.RequireField(field.name), from.RequireField(field.name)));
  // Each value fills its field exactly, 8 bytes for numbers and dates and 4 for the others, and
  // none of them reads as empty.
  const auto valued = [&](const xbase::FieldDef &f) {
    return f.type == 'D'   ? std::string("20240131")
           : f.type == 'I' ? std::string("\x01\0\0\0", 4)
           : f.type == 'C' ? std::string("ab  ")
                           : std::string("    1.25");
  };
  // Each of the 14 fields is made null in turn, and the 11 numbers and the date are also left
  // blank, which makes 26 records to copy both ways.
  for (std::size_t empty = 0; empty < fields.size(); ++empty)
    for (const bool null : {true, false}) {
      if (!null && (fields[empty].type == 'C' || fields[empty].type == 'I'))
        continue; // blank characters and zero bytes are values
      SCOPED_TRACE(fields[empty].name + (null ? " null" : " blank"));
      from.BeginAppend();
      for (std::size_t k = 0; k < fields.size(); ++k) {
        xbase::Field4 &field = from.RequireField(fields[k].name);
        // Eight blanks fit the number and date fields exactly; the four-byte types were skipped
        // above when not null.
        ASSERT_EQ(k == empty && null
                      ? from.Handle()->AssignNull(field)
                      : from.Handle()->AssignBytes(field, k == empty ? std::string(8, ' ')
                                                                     : valued(fields[k])),
                  0);
      }
      from.Post();
      std::string made[2];
      for (int way = 0; way < 2; ++way) {
        to.BeginAppend();
        made[way] = CopiedRecord(way == 0, run, from, to, fields);
        to.Post();
      }
      EXPECT_EQ(made[0], made[1]);
      // Checks both directions: the emptied field reads empty and no other field does, so a null
      // flag set for the wrong field would show.
      for (std::size_t k = 0; k < fields.size(); ++k)
        EXPECT_EQ(to.GetFieldText(fields[k].name).empty(), k == empty) << fields[k].name;
    }
}

} // namespace
} // namespace taskmodel
