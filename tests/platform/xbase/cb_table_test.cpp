/*
 * Exercises TCBTable on real table files in a temporary directory, and the helpers that turn
 * engine return codes into exceptions. The table tests append records with AppendStart, a field
 * assignment and Post, delete some, then check which ones First, Last and GotoBookmark still
 * reach. The error tests expect an rtl::Exception with the engine's text and the code in Code4
 * back at 0.
 */
#include "platform/rtl/exception.h"
#include "platform/xbase/cb_table.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/engine_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace xbase;

namespace {

// A derived table as the report table builds it.
class TSampleTable : public TCBTable {
public:
  using TCBTable::TCBTable;
  void Open() override {
    TCBTable::Open();
    ++opened;
  }
  int opened = 0;
};

std::string KeyOf(TCBTable &t) {
  return f4str(t.FieldByName("K"));
}

} // namespace

TEST(CBTableTest, MovesOverValidRecordsOnly) {
  testsupport::TempDir dir;
  Code4 code;
  TSampleTable t(code);
  t.TableName = dir.file("c.dbf");
  t.FieldDefs = {{"K", 'C', 2, 0}};
  t.CreateTable();
  // CreateTable leaves the table open by way of the virtual Open, so the override has counted one
  // call.
  EXPECT_EQ(t.opened, 1);
  EXPECT_TRUE(t.Eof());
  for (const char *k : {"a", "b", "c", "d"}) {
    t.AppendStart();
    f4assign(t.FieldByName("K"), k);
    t.Post();
  }
  EXPECT_EQ(t.RecordCount(), 4);
  ASSERT_TRUE(t.GotoBookmark(1));
  t.Delete();
  EXPECT_TRUE(t.Handle()->IsRecordLocked(1));
  ASSERT_TRUE(t.GotoBookmark(4));
  t.Delete();
  t.Unlock();
  // Records 1 and 4 are deleted and the filter drops "c ", so First and Last must both land on
  // record 2. K is two characters wide, hence the trailing blank in each comparison.
  t.OnFilterRecord = [](TCBTable &table) { return KeyOf(table) != "c "; };
  t.First();
  EXPECT_EQ(KeyOf(t), "b ");
  t.Last();
  EXPECT_EQ(KeyOf(t), "b ");
  EXPECT_FALSE(t.GotoBookmark(9));
  t.OnFilterRecord = [](TCBTable &) { return false; };
  t.Last();
  EXPECT_TRUE(t.Eof());
  t.First();
  EXPECT_TRUE(t.Eof());
}

// A record appended from the current one keeps its values but never its
// deletion mark: copying from a deleted record must not give an invisible one.
TEST(CBTableTest, ARecordAppendedFromADeletedOneIsNotDeleted) {
  testsupport::TempDir dir;
  Code4 code;
  TSampleTable t(code);
  t.TableName = dir.file("c.dbf");
  t.FieldDefs = {{"K", 'C', 2, 0}};
  t.CreateTable();
  t.AppendStart();
  f4assign(t.FieldByName("K"), "a");
  t.Post();
  ASSERT_TRUE(t.GotoBookmark(1));
  t.Delete();
  t.Unlock();
  // Going through the handle makes the deleted record current, as the source for the append below.
  ASSERT_EQ(t.Handle()->Go(1), 0);
  ASSERT_TRUE(t.Handle()->Deleted());
  t.AppendStart(false, true);
  f4assign(t.FieldByName("K"), "b");
  t.Post();
  // Record 1 is deleted, so First finds a record only if the new one did not inherit the mark.
  t.First();
  ASSERT_FALSE(t.Eof());
  EXPECT_EQ(KeyOf(t), "b ");
}

TEST(CBTableTest, FailuresRaiseTheEngineTextAndClearTheCode) {
  testsupport::TempDir dir;
  Code4 code;
  TCBTable t(code);
  t.TableName = dir.file("missing.dbf");
  try {
    t.Open();
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_NE(e.Message.find("missing.dbf"), std::string::npos);
  }
  EXPECT_EQ(code.errorCode, 0);
  EXPECT_FALSE(t.Active());
  EXPECT_THROW(t.First(), rtl::Exception);
}

TEST(CBTableTest, EngineErrorsBecomeOneExceptionText) {
  // A pending text wins over rc: e4read's text is kept though rc is e4open. With nothing pending,
  // the message is built from rc, as in -120 for e4write.
  struct Case {
    int pending;
    std::string text;
    int rc;
    std::string message;
  } cases[] = {
      {e4lock, "Lock Required.", e4lock, "Lock Required."},
      {0, "", e4write, "xBase error -120"},
      {e4read, "Reading file: t.dbf", e4open, "Reading file: t.dbf"},
  };
  for (const Case &c : cases) {
    Code4 code;
    code.errorCode = c.pending;
    code.errorText = c.text;
    try {
      RaiseEngineError(code, c.rc);
      FAIL() << c.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(code.errorCode, 0) << c.message;
  }
  Code4 code;
  // Reaching the end of file is a status, not an error.
  EXPECT_NO_THROW(CheckEngineResult(code, r4eof));
  try {
    RaisePendingEngineError(code, e4create);
    FAIL();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, "xBase error -20");
  }
}
