/*
 * Checks how a cell that holds a document takes in a file, turns it into deflated memo bytes and
 * gets it back, both directly and through a table's memo field. Loading a memo raises on damage,
 * while the safe load from a table swallows the error and leaves the cell empty and marked broken.
 * The tests share a small report with one cell made a document cell.
 */
#include "sheet/model/sheet/document_cell.h"

#include <gtest/gtest.h>

#include "common/archive/zlib_stream.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/sheet/model/sheet_fixture.h"
#include "tests/support/temp_dir.h"

namespace sheet::model {
namespace {

using namespace sheettest;

// B2 of a small report made a document cell.
struct DocumentFixture {
  testsupport::TempDir dir;
  SheetReport r;
  // The order of the members matters: data refers into the report, and the cell is built on data.
  TDataCell &data = *r["B2"]->DataCell();
  TDocumentCell cell{data};
  DocumentFixture() { data.DataType = dtDocument; }
  void InsertFile(const std::string &bytes) {
    testsupport::WriteFileBytes(dir.path() / "note.txt", bytes);
    cell.Document().InsertFromFile(fs::FromNative(dir.file("note.txt")));
  }
};

// Packs bytes as a plain zlib stream, so a test can pass content that inflates well but is no
// document. Finish must come before the target is read, or the end of the stream is lacking.
std::string Deflated(const std::string &bytes) {
  rtl::TMemoryStream target;
  common::TCompressionStream deflate(target);
  deflate.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  deflate.Finish();
  return target.DataString();
}

TEST(DocumentCell, DocumentsGoDeflatedIntoTheMemoAndComeBackWhole) {
  DocumentFixture f;
  EXPECT_EQ(f.cell.MemoBytes(), ""); // an empty cell stores an empty memo
  f.InsertFile("税务文书");
  const std::string memo = f.cell.MemoBytes();
  ASSERT_FALSE(memo.empty());

  // A second cell on the same data cell has only the memo to get the document from.
  TDocumentCell again(f.data);
  again.LoadFromMemo(memo);
  EXPECT_FALSE(again.IsEmpty());
  EXPECT_EQ(again.Document().FileName(), "note.txt");
  EXPECT_EQ(again.MemoBytes(), memo);
}

TEST(DocumentCell, InflationIsBoundedAndDamageLeavesABrokenEmptyCell) {
  DocumentFixture f;
  // One byte over the limit once inflated, yet under 200000 bytes packed, so a check of the memo's
  // own size would not stop it.
  const std::string bomb = Deflated(std::string(MaxDocumentBytes + 1, '\0'));
  EXPECT_LT(bomb.size(), 200000u);
  EXPECT_THROW(f.cell.LoadFromMemo(bomb), rtl::Exception);
  EXPECT_TRUE(f.cell.IsEmpty());
  EXPECT_THROW(f.cell.LoadFromMemo("not a zlib stream"), rtl::Exception);
  // This stream inflates without error; only its content is wrong.
  EXPECT_THROW(f.cell.LoadFromMemo(Deflated("XXXX")), rtl::Exception);
  EXPECT_TRUE(f.cell.IsEmpty());
}

TEST(DocumentCell, TheTableNeedsTheMemoFieldAndTheSafeLoadNeverRaises) {
  DocumentFixture f;
  xbase::Code4 engine;
  taskmodel::TRpDataset table(engine);
  table.TableName = f.dir.file("t.dbf");
  table.FieldDefs = {{"NAME", 'C', 10, 0}, {f.data.FieldName(), 'M', 10, 0}};
  table.CreateTable();
  table.BeginAppend();
  // Plain text in the memo field is not deflated, which makes the record a damaged one.
  table.SetFieldText(f.data.FieldName(), "damaged");
  table.Post();
  table.First();
  f.cell.LoadSafely(table);
  EXPECT_TRUE(f.cell.IsEmpty());
  EXPECT_TRUE(f.cell.Broken());

  f.InsertFile("abc");
  f.cell.SaveToTable(table);
  table.Flush();
  TDocumentCell loaded(f.data);
  loaded.LoadFromTable(table);
  EXPECT_EQ(loaded.Document().FileName(), "note.txt");

  taskmodel::TRpDataset other(engine);
  other.TableName = f.dir.file("o.dbf");
  other.FieldDefs = {{"NAME", 'C', 10, 0}};
  other.CreateTable();
  try {
    f.cell.SaveToTable(other);
    ADD_FAILURE() << "saved without a field";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, InvalidOleFieldText + f.data.FieldName());
  }
}

TEST(DocumentCell, ClearingMarksTheRecordChangedOnlyWhenADocumentWentAway) {
  DocumentFixture f;
  f.cell.Clear();
  // Clearing a cell that was already empty must not make the record look edited.
  EXPECT_FALSE(f.r.report.RecordChanged);
  f.InsertFile("x");
  f.cell.Clear();
  EXPECT_TRUE(f.cell.IsEmpty());
  EXPECT_TRUE(f.r.report.RecordChanged);
  // The icon keeps 2 from the left, top and bottom edges (20 - 2 = 18) and is 24 wide, from 12 to
  // 36.
  EXPECT_EQ(DocumentIconRect({10, 10, 100, 20}), (taskmodel::TRect{12, 12, 36, 18}));
}

} // namespace
} // namespace sheet::model
