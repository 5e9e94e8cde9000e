/*
 * Exercises the two unit logs on real tables in a temporary directory. The submit log is created
 * by its first opening, filled through its table, queried by period, unit and type, then reopened
 * and confronted with a damaged file. The change log starts as a hand-built table of an earlier
 * layout, which is closed before the log class opens and migrates it.
 */
#include "units/logs/unit_logs.h"

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/code4.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace units {
namespace {

class UnitLogs : public ::testing::Test {
protected:
  std::string Path(const std::string &name) const {
    return fs::FromNative((dir.path() / name).string());
  }
  // Members are destroyed in reverse order, so the engine goes before the directory its files lie
  // in.
  testsupport::TempDir dir;
  xbase::Code4 engine;
};

TEST_F(UnitLogs, SubmitDatesAreFoundByPeriodUnitAndType) {
  // The period is filled with dashes to eight characters and the unit code with spaces to the
  // width given, here A1 to four.
  EXPECT_EQ(SubmitLogKey("2008", "A1", "", 4), "2008----A1  0");
  TSubmitLog log(&engine);
  log.CodeWidth = 6;
  EXPECT_EQ(log.SubmitDate("2008", "A1", "0"), "") << "nothing open";
  const std::string file = Path("_Resource/submitLog.dbf");
  log.Open(file);
  ASSERT_TRUE(fs::FileExists(file));
  taskmodel::TRpDataset &t = log.Table();
  for (const char *bbq : {"2008----", "200801--"}) {
    t.BeginAppend();
    t.SetFieldText("BBQ", bbq);
    t.SetFieldText("USERID", "A1");
    t.SetFieldText("BTYPE", "0");
    // Character 5 of the period makes the dates differ: 2008---- gives 2008-0--01 and 200801--
    // gives 2008-01-01. The outer spaces check that the lookup trims.
    t.SetFieldText("DATE", std::string(" 2008-0") + bbq[5] + "-01 ");
    t.Post();
  }
  // The key is unique: a second row of a key is refused.
  t.BeginAppend();
  t.SetFieldText("BBQ", "2008----");
  t.SetFieldText("USERID", "A1");
  t.SetFieldText("BTYPE", "0");
  EXPECT_THROW(t.Post(), rtl::Exception);
  EXPECT_EQ(log.SubmitDate("2008", "A1", ""), "2008-0--01");
  EXPECT_EQ(log.SubmitDate("200801", "A1", "0"), "2008-01-01");
  EXPECT_EQ(log.SubmitDate("2008", "A1", "9"), "");

  // Reopened, the rows are there; a damaged file says so.
  log.Open(file);
  EXPECT_EQ(log.SubmitDate("2008", "A1", "0"), "2008-0--01");
  const std::string bad = Path("bad.dbf");
  // The temporary stream closes at the end of the statement, so the bytes are written before Open
  // reads them.
  std::ofstream(dir.path() / "bad.dbf") << "not a table";
  try {
    log.Open(bad);
    ADD_FAILURE() << "opened a damaged log";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, OpenDatabaseFailedText);
  }
  EXPECT_FALSE(log.IsOpen());
}

// A change log of the older layout keeps its rows when it gets the
// current one.
TEST_F(UnitLogs, AnOlderChangeLogIsMigratedWithItsRows) {
  // Asking for the name also makes the _LOG folder, in which the old table is created below.
  EXPECT_EQ(ChangeLogFileName(Path("task")), Path("task") + "\\_LOG\\ChangeLOG.DBF");
  EXPECT_TRUE(fs::DirectoryExists(Path("task") + "\\_LOG"));
  const std::string file = ChangeLogFileName(Path("task"));
  {
    taskmodel::TRpDataset old(engine);
    old.TableName = file;
    old.FieldDefs = {{"BBQ", 'C', 8, 0, 0},    {"USERID", 'C', 10, 0, 0},
                     {"BTYPE", 'C', 1, 0, 0},  {"CELLNAME", 'C', 20, 0, 0},
                     {"VALUE", 'C', 15, 0, 0}, {"OLDVALUE", 'C', 15, 0, 0}};
    old.TagDefs = {{ChangeLogMainTag, "BBQ+USERID+BTYPE", ".NOT. DELETED()", 0}};
    old.CreateTable();
    for (const char *value : {"1", "2"}) {
      old.BeginAppend();
      old.SetFieldText("BBQ", "200801--");
      old.SetFieldText("USERID", "A1");
      old.SetFieldText("CELLNAME", "R1->B2");
      old.SetFieldText("VALUE", value);
      old.Post();
    }
    old.Close();
  }
  TUpdatelogTable log(engine);
  log.CodeWidth = 10;
  log.TableName = file;
  log.Open();
  // The old layout has no USERNAME, so finding it shows that the migration ran.
  ASSERT_NE(log.FieldByName("USERNAME"), nullptr);
  EXPECT_EQ(log.TagName(), ChangeLogMainTag);
  EXPECT_EQ(log.RecordCount(), 2);
  log.SetTag("");
  log.First();
  EXPECT_EQ(log.GetFieldText("CELLNAME"), "R1->B2");
  log.Next();
  EXPECT_EQ(log.GetFieldText("VALUE"), "2");

  // New rows are cut to the fields' widths.
  log.BeginAppend();
  log.SetChangeLogValue("12345678901234567890");
  log.SetChangeLogUserName(std::string(30, ' ') + "单位名称");
  log.SetChangeLogUpdateTime(rtl::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  log.Post();
  // VALUE is 15 wide, so the last five of the 20 digits are dropped.
  EXPECT_EQ(log.GetFieldText("VALUE"), "123456789012345");
}

} // namespace
} // namespace units
