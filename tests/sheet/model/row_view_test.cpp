/*
 * Exercises a view that shows a few records of a dBase table at a time, over a real table in a
 * temporary directory. Rows are changed in the view's memory, PostRow carries them to the table,
 * and the names are then reread from the table to see what was stored. The tests cover moving the
 * window, writing, appending and deleting rows, and posting a row whose record is gone.
 */
#include "sheet/model/grids/rp_dataview.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

// A table of five records NAME "n1".."n5", AMT 1..5, shown three at a time.
struct RowFixture {
  // The order matters: table is built from engine, and destruction runs backwards, so the view
  // goes before its dataset and the directory goes last.
  testsupport::TempDir dir;
  xbase::Code4 engine;
  taskmodel::TRpDataset table{engine};
  TRpDataview view;
  RowFixture() {
    table.TableName = dir.file("rows.dbf");
    table.FieldDefs = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 10, 2}};
    table.CreateTable();
    for (int i = 1; i <= 5; ++i) {
      table.BeginAppend();
      table.SetFieldText("NAME", "n" + std::to_string(i));
      table.SetFieldText("AMT", std::to_string(i));
      table.Post();
    }
    view.SetDataset(&table);
    view.SetCapacity(3);
    view.First();
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < view.Count(); ++i)
      names.push_back(view.Record(i).Texts[0]);
    return names;
  }
  // Reads past the view and leaves the table's own cursor moved, so a later PostRow cannot count
  // on the cursor standing at its row.
  std::vector<std::string> TableNames() {
    std::vector<std::string> names;
    table.First();
    while (!table.Eof()) {
      names.push_back(table.GetFieldText("NAME"));
      if (!table.Next())
        break;
    }
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(RowView, TheWindowMovesThroughTheTable) {
  RowFixture f;
  EXPECT_EQ(f.Names(), (Names{"n1", "n2", "n3"}));
  EXPECT_EQ(f.view.Scroll(1), 1);
  EXPECT_EQ(f.Names(), (Names{"n2", "n3", "n4"}));
  // Only n5 is left below, so the window moves one row and stays full.
  f.view.PageDown();
  EXPECT_EQ(f.Names(), (Names{"n3", "n4", "n5"}));
  f.view.PageUp();
  EXPECT_EQ(f.Names(), (Names{"n1", "n2", "n3"}));
  f.view.Last();
  EXPECT_EQ(f.Names(), (Names{"n3", "n4", "n5"}));
  EXPECT_EQ(f.view.IndexOfRecNo(4), 1);
  f.view.SetCapacity(10);
  EXPECT_EQ(f.view.Count(), 5);
  EXPECT_EQ(f.view.Scroll(1), 0); // the whole table is in view
}

TEST(RowView, RowsAreWrittenToTheirOwnRecordsAppendedAndDropped) {
  RowFixture f;
  f.view.Record(1).Texts[0] = "改";
  EXPECT_EQ(f.view.PostRow(1), 1);
  EXPECT_EQ(f.TableNames(), (Names{"n1", "改", "n3", "n4", "n5"}));

  f.view.AppendBlank(); // the window scrolls to make room at its end
  const int last = f.view.Count() - 1;
  EXPECT_TRUE(f.view.Record(last).IsNew());
  f.view.Record(last).Texts = {"新", "9"};
  EXPECT_GE(f.view.PostRow(last), 0);
  EXPECT_EQ(f.TableNames(), (Names{"n1", "改", "n3", "n4", "n5", "新"}));

  // An emptied row is deleted instead of written.
  f.view.First();
  f.view.Record(0).Texts = {"", ""};
  // The result is -1 for a deleted row, where a written one gave a row number; the window then
  // refills from the records below.
  EXPECT_EQ(f.view.PostRow(0), -1);
  EXPECT_EQ(f.TableNames(), (Names{"改", "n3", "n4", "n5", "新"}));
  EXPECT_EQ(f.Names(), (Names{"改", "n3", "n4"}));
}

TEST(RowView, ARowWhoseRecordVanishedIsNeverWrittenOverAnother) {
  RowFixture f;
  f.view.Scroll(1); // n2, n3, n4
  // Another user deletes n3 behind the grid's back.
  ASSERT_TRUE(f.table.GotoRecNo(3));
  f.table.Delete();
  // Row 1 of the window n2..n4 still stands for record 3.
  f.view.Record(1).Texts[0] = "stale";
  try {
    f.view.PostRow(1);
    ADD_FAILURE() << "the stale row was written";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, RecordVanishedText);
  }
  EXPECT_EQ(f.TableNames(), (Names{"n1", "n2", "n4", "n5"}));
}

} // namespace
} // namespace sheet::model
