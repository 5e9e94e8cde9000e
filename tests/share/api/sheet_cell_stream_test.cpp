/*
 * Writes single cells to their binary record and reads them back to see what is kept, dropped or
 * changed on the way. StreamFixture saves one position, rewinds, loads it into another and demands
 * that the reader stops exactly at the end, so writer and reader must agree on every field. A
 * record begins with the position's flags, and a main cell's content follows only for a main
 * position. Data cells also need a block form installed through SetDataCellBlockIO; that setting
 * is shared by the whole program, so ScopedBlockIO installs it for one scope.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/key_value_text.h"

namespace taskmodel {
namespace {

class NoTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

std::string Bytes(rtl::TMemoryStream &stream) {
  return stream.DataString();
}

// A stand-in block form: the id and the type.
struct ScopedBlockIO {
  ScopedBlockIO() {
    SetDataCellBlockIO({[](rtl::TStream &s, TReport &, TDataCell &cell) {
                          // Writer and reader must take the fields in the same order and size, the
                          // id as an integer and then the type as one byte, or the round trip's
                          // end check fails.
                          WriteStreamInt(s, cell.Id);
                          WriteStreamByte(s, cell.DataType);
                        },
                        [](rtl::TStream &s, TReport &, TDataCell &cell) {
                          cell.Id = ReadStreamInt(s);
                          cell.DataType = ReadStreamByte(s);
                        }});
  }
  // Putting back an empty form matters to the test that expects saving a data cell to throw while
  // none is installed.
  ~ScopedBlockIO() { SetDataCellBlockIO({}); }
};

struct StreamFixture {
  // Declared before the report, which keeps its address and has to be destroyed first.
  NoTask task;
  TReport report{&task};
  StreamFixture() {
    report.Name = "R1";
    report.SetGridSize(2, 2);
  }
  // Writes the position and reads it into the other grid position.
  TMainCell *RoundTrip(TCell &from, TCell &to, std::string *bytes = nullptr) {
    // A stream of its own for each trip means the bytes handed back hold this one record and
    // nothing of an earlier or failed write.
    rtl::TMemoryStream stream;
    from.SaveToStream(stream);
    if (bytes)
      *bytes = Bytes(stream);
    stream.SetPosition(0);
    to.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    return to.MainCell();
  }
};

TEST(MainCellRecord, AnEmptyLabelIsTheShortestRecord) {
  StreamFixture f;
  TMainCell *cell = f.report.CellAt(0, 0)->MainCell();
  cell->Kind = ckText;
  rtl::TMemoryStream stream;
  cell->SaveToStream(stream);
  const std::string bytes = Bytes(stream);
  // kind with bit 7, property text, layout bits, text, font 宋体 12 black,
  // left and top border (no line), nothing else.
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x81);
  // The explicit length is needed because the bytes contain zeros; built from the literal alone,
  // the string would end at the first of them.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string("\x0F\x00\x0C\x30\x25\x00\x25\x00", 8));
}

TEST(MainCellRecord, LabelsSlantsAndPicturesComeBackWhole) {
  StreamFixture f;
  TCell &from = *f.report.CellAt(0, 0);
  TCell &to = *f.report.CellAt(1, 1);
  // The low four bits are all set, and the two border flags are added so that the right and bottom
  // borders enter the record.
  from.Flags = 15 | cfHasBottomBorder | cfHasRightBorder;
  TMainCell *cell = from.MainCell();
  cell->Kind = ckSlant;
  cell->Flags = 0x43;
  cell->Font = {300, fsBold, 0x0000FF, "黑体"};
  f.report.FontNames.Add("黑体");
  cell->Borders[bdLeft] = {0, 1, 0};
  cell->Borders[bdRight] = {0x0000FF, 2, 2};
  cell->Borders[bdBottom] = {0, 3, 1};
  cell->SlantLines = {{0x1032, {0, 1, 0}}, {0x2301, {0xFF, 2, 3}}};
  cell->SlantLabels = {{"项目", 0.25, 0.5}};
  cell->EditExpressions().FontColorHzExp = "x";

  TMainCell *back = f.RoundTrip(from, to);
  EXPECT_EQ(to.Flags, from.Flags);
  EXPECT_EQ(back->Kind, ckSlant);
  EXPECT_EQ(back->Flags, 0x43);
  EXPECT_EQ(back->Font.Size, 20); // sizes above 255 are stored as 20
  EXPECT_EQ(back->Font.Name, "黑体");
  EXPECT_EQ(back->Font.Color, 0x0000FF);
  EXPECT_EQ(back->Borders, cell->Borders);
  EXPECT_EQ(back->SlantLines, cell->SlantLines);
  EXPECT_EQ(back->SlantLabels, cell->SlantLabels);
  EXPECT_EQ(back->Expressions().FontColorHzExp, "x");

  // Without the border flags the right and bottom borders are neither
  // written nor read.
  from.Flags = 15;
  cell->Kind = ckPicture;
  cell->PictureName = "logo";
  back = f.RoundTrip(from, to);
  EXPECT_EQ(back->PictureName, "logo");
  // The target still held the coloured borders of the first trip, so finding default lines here
  // shows that reading resets them instead of leaving the old ones.
  EXPECT_EQ(back->Borders[bdRight], TLineRecord());
  EXPECT_EQ(back->Borders[bdBottom], TLineRecord());

  cell->Kind = ckBlank;
  // The text is set on purpose on a blank cell, whose record has no place for it, so the target
  // ends up with an empty one.
  cell->Text = "never stored";
  back = f.RoundTrip(from, to);
  EXPECT_EQ(back->Text, "");

  from.Flags = cfTopRow; // not a main position: the flags byte only
  std::string bytes;
  f.RoundTrip(from, to, &bytes);
  // The record is the flags byte alone, 2 for cfTopRow, and loading it also takes away the main
  // cell the target had.
  EXPECT_EQ(bytes, std::string("\x02", 1));
  EXPECT_EQ(to.OwnMainCell, nullptr);
}

TEST(MainCellRecord, DataCellsGoThroughTheInstalledBlockForm) {
  StreamFixture f;
  TCell &from = *f.report.CellAt(0, 0);
  TCell &to = *f.report.CellAt(0, 1);
  from.MainCell()->DataCell()->Id = 42;
  rtl::TMemoryStream stream;
  // No block form is installed at this point, so a data cell cannot be written and saving raises.
  EXPECT_THROW(from.SaveToStream(stream), rtl::Exception);

  ScopedBlockIO io;
  from.MainCell()->DataCell()->DataType = dtDate;
  TMainCell *back = f.RoundTrip(from, to);
  ASSERT_NE(back->Data, nullptr);
  EXPECT_EQ(back->Data->Id, 42);
  EXPECT_EQ(back->Data->DataType, dtDate);
  EXPECT_NE(back->Props.str().find("autoGetPre=true"), std::string::npos);

  // A label read over a data cell drops it from the report's lists.
  f.report.AfterLoad();
  // AfterLoad collects the data cells, and a new 2 x 2 grid has one in each position, which makes
  // 4. Turning the source into a label removes one and reading that label over the target removes
  // another, leaving 2.
  ASSERT_EQ(f.report.DataCells.size(), 4u);
  from.MainCell()->SetLabelText("x");
  f.RoundTrip(from, to);
  EXPECT_EQ(to.MainCell()->Data, nullptr);
  EXPECT_EQ(f.report.DataCells.size(), 2u);
}

TEST(MainCellRecord, CellsReadWithOneTextChangeOnlyTheirOwn) {
  // Cells read with equal property texts share them; a change to one
  // cell's text (its value, its keys on writing) leaves the others'.
  StreamFixture f;
  ScopedBlockIO io;
  TCell &from = *f.report.CellAt(0, 0);
  from.MainCell()->DataCell()->Id = 7;
  from.MainCell()->Props = "Value=1;Other=kept";
  TMainCell *a = f.RoundTrip(from, *f.report.CellAt(0, 1));
  TMainCell *b = f.RoundTrip(from, *f.report.CellAt(1, 1));
  // The two cells were read from separate streams, so the sharing comes from their equal texts and
  // not from one being copied from the other.
  EXPECT_TRUE(a->Props.SharesBuffer(b->Props));
  const std::string before = b->Props.str();

  a->WriteProperties(); // the same keys: still shared
  EXPECT_TRUE(a->Props.SharesBuffer(b->Props));

  a->DataCell()->ValueText = "2";
  // Setting ValueText leaves the property text alone; this call writes it there, and at that
  // moment the cell must stop sharing its buffer.
  a->DataCell()->StoreValueProperty();
  EXPECT_EQ(GetKeyValue(a->Props.str(), "Value"), "2");
  EXPECT_EQ(b->Props.str(), before);
  a->BkColor = 255;
  a->WriteProperties();
  EXPECT_EQ(GetKeyValue(a->Props.str(), "bkColor"), "255");
  EXPECT_EQ(b->Props.str(), before);
  // The source cell is checked as well, since its text could have been tied to the same buffer.
  EXPECT_EQ(from.MainCell()->Props.str().find("bkColor=255"), std::string::npos);
}

TEST(HeadCellRecord, ReadingClearsWrapAndTailCellsKeepTheirPlace) {
  StreamFixture f;
  auto from = std::make_unique<THeadCell>(&f.report);
  THeadMainCell *cell = from->HeadMainCell();
  cell->Kind = ckText;
  cell->Name = "HH1";
  cell->Text = "合计";
  cell->Flags = 0x4F;
  cell->Rect = {1, 200, 50, 220};
  cell->SavedRect = {1, 100, 50, 120};
  cell->Visible = false;

  THeadCell to(&f.report);
  TMainCell *back = f.RoundTrip(*from, to);
  auto *head = static_cast<THeadMainCell *>(back);
  EXPECT_EQ(head->Name, "HH1");
  EXPECT_EQ(head->Text, "合计");
  EXPECT_FALSE(head->Visible);
  // Reading clears bit 0x40, so 0x4F comes back as 0x0F. An ordinary main cell keeps that bit, as
  // the 0x43 in the slant test shows.
  EXPECT_EQ(head->Flags, 0x0F);
  EXPECT_EQ(head->Rect, cell->Rect);
  // The saved place is not restored from the source's own SavedRect: after reading it equals Rect,
  // 200 to 220 and not 100 to 120.
  EXPECT_EQ(head->SavedRect, cell->Rect);

  f.report.Kind = rkPlanar; // the tail cell lies below the grid's end
  f.RoundTrip(*from, to);
  // In a planar report the cell comes back at its saved place, 100 to 120, instead of 200 to 220.
  // The check goes through the pointer from the first trip, so loading has to refill the existing
  // main cell.
  EXPECT_EQ(head->Rect, (TRect{1, 100, 50, 120}));
}

} // namespace
} // namespace taskmodel
