#include "sheet/model/sheet/sheet_model.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "tests/sheet/model/sheet_fixture.h"

namespace sheet::model {
namespace {

using namespace sheettest;

struct ClipFixture {
  SheetReport r;
  SheetFakeHost host;
  TSheetModel model{host};
  ClipFixture() : r(5, 4) {
    // Column B stays numeric; C and D take text.
    for (int row = 1; row < 5; ++row)
      for (int c = 2; c < 4; ++c) {
        TDataCell *data = r.report.CellAt(row, c)->MainCell()->DataCell();
        data->DataType = dtChar;
        data->Len = 40;
        data->Dec = 0;
      }
    model.SetReport(&r.report);
  }
  std::string Value(const char *name) { return r[name]->DataCell()->Value(); }
};

TEST(SheetClipboardText, FieldsQuoteWhatWouldNotComeBackAsItWas) {
  struct Case {
    std::string text, field;
  } cases[] = {
      {"12.5", "12.5"},       {"", "\"\""}, {"a\r\nb", "\"a\nb\""},
      {"\"q\"", "\"\"q\"\""}, {"\"", "\""}, {"增值税", "增值税"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ClipboardField(c.text), c.field) << c.text;
    if (c.text.size() != 1) {
      EXPECT_EQ(PastedField(c.field), c.text) << c.field;
    }
  }
}

TEST(SheetClipboardText, CopyGivesTabsAndLinesWithEmptyFieldsForMergedPositions) {
  ClipFixture f;
  f.r["C2"]->DataCell()->SetValue("甲\r\n乙");
  f.r["D2"]->DataCell()->SetValue("x");
  MergeCells(f.r.report, 2, 2, 1, 2); // C3:D3
  f.r.Rebind();
  f.r["C3"]->DataCell()->SetValue("合并");
  f.model.SelectRange({2, 1, 2, 2}, false);
  EXPECT_EQ(f.model.CopyText(), "\"甲\n乙\"\tx\r\n合并\t\r\n");
  // One cell alone: its field without a line end.
  f.model.SetCurrentCell(f.r["D2"]);
  EXPECT_EQ(f.model.CopyText(), "x");
  f.model.SetCurrentCell(f.r["A1"]);
  EXPECT_EQ(f.model.CopyText(), "r0c0");
}

TEST(SheetClipboardText, PasteSpreadsLinesAndFieldsFromTheSelection) {
  ClipFixture f;
  f.model.SetCurrentCell(f.r["B2"]);
  // Tabs, a quoted field with a line break as copying writes it, Chinese;
  // a bad number empties its cell.
  f.model.PasteText(" 1.5 \t\"税\n费\"\t中文\r\nabc\t\"\"\r\n7\r\n");
  EXPECT_EQ(f.Value("B2"), "1.50");
  EXPECT_EQ(f.Value("C2"), "税\r\n费");
  EXPECT_EQ(f.Value("D2"), "中文");
  EXPECT_EQ(f.Value("B3"), "");
  EXPECT_EQ(f.Value("C3"), "");
  EXPECT_EQ(f.Value("B4"), "7.00");

  // Copied and pasted back elsewhere, the block reads the same.
  f.model.SelectRange({1, 1, 1, 3}, false);
  const std::string copied = f.model.CopyText();
  f.model.SetCurrentCell(f.r["B5"]);
  f.model.PasteText(copied);
  EXPECT_EQ(f.Value("B5"), "1.50");
  EXPECT_EQ(f.Value("C5"), "税\r\n费");
  EXPECT_EQ(f.Value("D5"), "中文");
}

TEST(SheetClipboardText, PasteObeysTheEditRulesAndHiddenRowsTakeEmptyLines) {
  ClipFixture f;
  f.model.SetCurrentCell(f.r["C2"]);
  f.host.State.ReadonlyLogin = true;
  EXPECT_THROW(f.model.PasteText("a\r\nb"), rtl::Exception);
  EXPECT_EQ(f.Value("C2"), "");
  f.host.State.ReadonlyLogin = false;

  f.r.report.RowHidden = {"", "", "", "T"}; // row 3 hidden
  f.r["C3"]->DataCell()->SetValue("kept");
  f.model.PasteText("a\r\nb\r\n");
  EXPECT_EQ(f.Value("C2"), "a");
  EXPECT_EQ(f.Value("C3"), "kept"); // the hidden row takes an empty line; its cell is not editable
  EXPECT_EQ(f.Value("C4"), "b");

  // Document cells refuse copying.
  f.r["D2"]->DataCell()->DataType = dtDocument;
  f.model.SetCurrentCell(f.r["D2"]);
  EXPECT_THROW(f.model.CopyText(), rtl::Exception);
}

} // namespace
} // namespace sheet::model
