/*
 * Runs the services of TTaskContext on a real .dbf file instead of a fake table. The fixture
 * creates the table with its index, appends four records and hands it to the context as the unit
 * report of a fake host. The test then reads lists through the context, changes flags and texts,
 * and closes and reopens the file to see that the changes were stored.
 */
#include "taskmodel/context/task_context_table.h"

#include <gtest/gtest.h>

#include "platform/xbase/d4api.h"
#include "taskmodel/context/task_context.h"
#include "tests/taskmodel/context/task_context_fakes.h"
#include "tests/support/temp_dir.h"

namespace taskmodel {
namespace {

using testing::ContextFakeReport;
using testing::FakeHost;

// A unit table in a .dbf file with the main index on BBQ + USERID + BTYPE.
class TaskContextTableTest : public ::testing::Test {
protected:
  TaskContextTableTest() {
    dbf.TableName = dir.file("dwxx.dbf");
    dbf.FieldDefs = {{"BBQ", 'C', 8, 0},   {"USERID", 'C', 4, 0},  {"UPID", 'C', 4, 0},
                     {"BTYPE", 'C', 1, 0}, {"OPTION", 'C', 12, 0}, {"USERNAME", 'C', 6, 0},
                     {"YSQY", 'C', 2, 0},  {"XCQY", 'L', 1, 0}};
    dbf.TagDefs = {{"MainIndex", "BBQ+USERID+BTYPE", ".NOT. DELETED()", 0, false}};
    dbf.CreateTable();
    // The columns are BBQ, USERID, BTYPE, YSQY and XCQY. Record numbers follow the order of
    // appending, 1 to 4, which differs on purpose from the index order.
    const char *rows[][5] = {{"202403--", "B2", "0", "01", "T"},
                             {"202401--", "A1", "0", "", "F"},
                             {"202403--", "A1", "0", "", "F"},
                             {"202403--", "C3", "0", "01", "T"}};
    for (auto &r : rows) {
      dbf.AppendStart();
      xbase::f4assign(dbf.FieldByName("BBQ"), r[0]);
      xbase::f4assign(dbf.FieldByName("USERID"), r[1]);
      xbase::f4assign(dbf.FieldByName("BTYPE"), r[2]);
      xbase::f4assign(dbf.FieldByName("YSQY"), r[3]);
      xbase::f4assign(dbf.FieldByName("XCQY"), r[4]);
      dbf.Post();
    }
    report.AddCell("YSQY", "疑似填报有误企业");
    report.AddCell("XCQY", "ISXCQY", 'L');
    host.Unit = &report;
  }

  // Each member refers to one declared before it, so this order must stay: the table needs the
  // engine, the report needs the table and the context needs the host.
  testsupport::TempDir dir;
  xbase::Code4 engine;
  xbase::TCBTable dbf{engine};
  TCBUnitTable table{dbf};
  ContextFakeReport report{"DWXX", 0, &table};
  FakeHost host;
  TTaskContext context{host};
};

TEST_F(TaskContextTableTest, ServicesWorkOnARealTable) {
  context.SetBbq("202403--");
  EXPECT_EQ(context.SuspectUnits.CommaText(), "B2,C3");
  EXPECT_EQ(context.NewUnitIds.CommaText(), "B2,C3");
  // The records come in index order, A1, B2, C3, and not by number. Record 2 belongs to another
  // period and is left out.
  EXPECT_EQ(context.FindUnitRecords("202403--"), (std::vector<long>{3, 1, 4}));
  EXPECT_EQ(context.FindUnitRecords("202402--"), std::vector<long>{});
  context.LoadBbqListFromUnitTable();
  // Three records share 202403--, yet each period is listed once, in ascending order.
  EXPECT_EQ(context.BbqList().CommaText(), "202401--,202403--");

  ASSERT_TRUE(table.GotoRecNo(2));
  // There are only four records, and a failed move leaves the table on record 2.
  EXPECT_FALSE(table.GotoRecNo(9));
  EXPECT_EQ(table.RecNo(), 2);
  // Both flags go into OPTION of the current record, the first as its first character and the
  // second as the next, which gives "10".
  context.SetUnitFirstFlag(true);
  context.SetUnitSecondFlag(false);
  // USERNAME is 6 bytes wide and each of these characters takes two, so the fourth is cut off.
  table.SetFieldText("USERNAME", "甲乙丙丁");
  table.Post();
  // Record 3 adds A1 and record 1 takes B2 away, which turns B2,C3 into A1,C3. The current record
  // must still be 2 afterwards.
  context.SetSuspectForRecords(true, {3});
  context.SetSuspectForRecords(false, {1});
  EXPECT_EQ(table.RecNo(), 2);
  EXPECT_EQ(context.SuspectUnits.CommaText(), "A1,C3");

  // What was written is in the file.
  dbf.Close();
  dbf.Open();
  ASSERT_TRUE(table.GotoRecNo(2));
  EXPECT_EQ(table.FieldText("OPTION"), "10");
  EXPECT_EQ(table.FieldText("USERNAME"), "甲乙丙");
  ASSERT_TRUE(table.GotoRecNo(3));
  EXPECT_EQ(table.FieldText("YSQY"), "01");
  ASSERT_TRUE(table.GotoRecNo(1));
  EXPECT_EQ(table.FieldText("YSQY"), "");
  // An unknown field reads as empty text and raises nothing.
  EXPECT_EQ(table.FieldText("NOFIELD"), "");
  EXPECT_FALSE(table.HasField("NOFIELD"));
}

} // namespace
} // namespace taskmodel
