/*
 * Tests copying a sheet selection into an exchange buffer and pasting it elsewhere, along with the
 * parts this relies on: matching merged blocks, the copy mask, the colour scheme record and
 * clipboard text. Layouts are drawn as short strings; PictureEdges turns them into edge bits,
 * which go either straight to the matcher through PictureMarks or onto a real sheet through the
 * fixture. The fixture gathers message box texts in boxes and empties the shared undo factory
 * around each test, so a refusal shows as a text and a paste as a count of undo steps.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/model/model_cell_services.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/model/model_shell_seams.h"
#include "designer/surface/cell_color_scheme.h"
#include "designer/surface/exchange_buffer.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/structure_match.h"
#include "designer/surface/undo_kinds.h"
#include "lib/class/message_box_kinds.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/qt_application.h"

namespace designer::surface {
namespace {

// A rectangle of blocks as rows joined by "/": "N" a block's main
// position, "<" a position joined to its left, "^" one joined to the one
// above.
std::vector<std::string> PictureRows(const std::string &picture) {
  std::vector<std::string> rows;
  // After the last slash find gives npos, and substr then runs to the end of the string, so the
  // last row needs no slash behind it. A picture without a slash is one row.
  for (std::size_t start = 0;;) {
    const std::size_t slash = picture.find('/', start);
    rows.push_back(picture.substr(start, slash - start));
    if (slash == std::string::npos)
      return rows;
    start = slash + 1;
  }
}

// Edge bits of each position, [row][col] from 0.
std::vector<std::vector<std::uint8_t>> PictureEdges(const std::string &picture) {
  const std::vector<std::string> rows = PictureRows(picture);
  // The width comes from the first row, so the other rows must be drawn just as long.
  const int height = static_cast<int>(rows.size()), width = static_cast<int>(rows[0].size());
  // Maps each position to the main position of its block. Filling row by row from the left means
  // the neighbour looked up is already resolved, so in "N<<" the third position gets the first one
  // through the second. For that reason "<" must not stand in the first column nor "^" in the
  // first row.
  std::map<std::pair<int, int>, std::pair<int, int>> mainOf;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const char me = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      mainOf[{r, c}] = me == '<'   ? mainOf[{r, c - 1}]
                       : me == '^' ? mainOf[{r - 1, c}]
                                   : std::pair{r, c};
    }
  // A place outside the picture belongs to no block, so positions on the rim get their outer
  // edges.
  const auto same = [&](int r, int c, int r2, int c2) {
    return r2 >= 0 && c2 >= 0 && r2 < height && c2 < width && mainOf[{r, c}] == mainOf[{r2, c2}];
  };
  // A bit is set where the neighbour is in another block: 8 left, 4 right, 2 above, 1 below. For
  // the picture "N<" the left position gets 8+2+1 = 11 and the right one 4+2+1 = 7; a single cell
  // has 15.
  std::vector<std::vector<std::uint8_t>> edges(static_cast<std::size_t>(height));
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      edges[static_cast<std::size_t>(r)].push_back(static_cast<std::uint8_t>(
          (same(r, c, r, c - 1) ? 0 : 8) | (same(r, c, r, c + 1) ? 0 : 4) |
          (same(r, c, r - 1, c) ? 0 : 2) | (same(r, c, r + 1, c) ? 0 : 1)));
  return edges;
}

// Swaps the axes: the edges are indexed by row and then column, the marks by column and then row.
TInputCellsPro PictureMarks(const std::string &picture) {
  const auto edges = PictureEdges(picture);
  TInputCellsPro marks;
  for (std::size_t c = 0; c < edges[0].size(); ++c) {
    marks.Marks.emplace_back();
    for (const auto &row : edges)
      marks.Marks.back().push_back(row[c]);
  }
  return marks;
}

constexpr const char *kFiveByThree = "NNN/N<N/^^N/NN^/NN^"; // A2:B3 and C3:C5 merged

TEST(StructureMatch, WalksOfBothSidesAsOneTable) {
  struct Case {
    const char *source, *target;
    bool alike;
    int lost, pairs;
  };
  const Case cases[] = {
      {"NN/NN", "NN/NN", true, 0, 4},
      {"N</NN", "NN/NN", false, 0, 0}, // merged top row onto single cells
      {"N</NN", "N</NN", true, 0, 3},
      {"N</NN", "NN/N<", false, 0, 0}, // as many blocks, other places
      {"NN/N<", "N<N/NNN", false, 0, 0},
      {"N<N/NNN", "NN<N/NNNN", false, 0, 0},
      {kFiveByThree, kFiveByThree, true, 2, 10},
  };
  // A match gives one pair per source block: "N</NN" has three blocks and so three pairs. The
  // five-by-three picture has ten: A1, B1, C1, A2, C2, C3, A4, B4, A5 and B5. The sides that are
  // not alike give neither pairs nor losses.
  for (const Case &c : cases) {
    const TDoWithCellsPro match(PictureMarks(c.source), PictureMarks(c.target));
    EXPECT_EQ(match.Alike, c.alike) << c.source << " -> " << c.target;
    EXPECT_EQ(match.Lost, c.lost) << c.source << " -> " << c.target;
    EXPECT_EQ(static_cast<int>(match.Pairs.size()), c.pairs) << c.source << " -> " << c.target;
  }
  // The five-by-three block loses B5 in each walk: B4 goes to B4 twice and
  // nothing to B5.
  const TDoWithCellsPro match(PictureMarks(kFiveByThree), PictureMarks(kFiveByThree));
  int toB4 = 0, toB5 = 0;
  // Pairs count from 0, so column 1 with row 3 is B4 and with row 4 is B5. Anything outside these
  // two must go to its own place.
  for (const TCellPair &pair : match.Pairs) {
    toB4 += pair.TargetCol == 1 && pair.TargetRow == 3 ? 1 : 0;
    toB5 += pair.TargetCol == 1 && pair.TargetRow == 4 ? 1 : 0;
    if (pair.TargetCol != 1 || pair.TargetRow < 3) {
      EXPECT_TRUE(pair.SourceCol == pair.TargetCol && pair.SourceRow == pair.TargetRow);
    }
  }
  EXPECT_EQ(toB4, 2);
  EXPECT_EQ(toB5, 0);
}

TEST(CopyTemplateBoxes, MaskAndTheThreeStateBox) {
  // The box above the others has three states: 2 when they are all ticked, 1 when mixed, 0 when
  // none is ticked.
  TCopyMaskBoxes boxes = TCopyMaskBoxes::Of(DefaultCopyMask);
  EXPECT_EQ(boxes.All, 2);
  EXPECT_EQ(boxes.Mask(), DefaultCopyMask);
  // This box works the other way round: clearing it adds cmByStructure to the mask, where a ticked
  // box leaves that bit out.
  boxes.Boxes[4] = false; // "复制报表结构" off: paste by structure
  boxes.UpdateAll();
  EXPECT_EQ(boxes.All, 1);
  EXPECT_EQ(boxes.Mask(), DefaultCopyMask | cmByStructure);
  // Setting the middle state leaves the single boxes as they are, so the mask does not change.
  boxes.SetAll(1);
  EXPECT_EQ(boxes.Mask(), DefaultCopyMask | cmByStructure);
  // With no box ticked the mask is not zero, since the cleared structure box contributes its bit.
  // Reading that mask back gives state 0 again.
  boxes.SetAll(0);
  EXPECT_EQ(boxes.Mask(), cmByStructure);
  EXPECT_EQ(TCopyMaskBoxes::Of(cmByStructure).All, 0);
  boxes.SetAll(2);
  EXPECT_EQ(boxes.Mask(), DefaultCopyMask);
}

TEST(ColorScheme, TheRecordOf22BytesAndTheLineColor) {
  TRPIniCellColor scheme;
  scheme.FixedMode = 2;
  scheme.DateColor = -5;
  scheme.LineColor = 0x0000FF;
  rtl::TMemoryStream stream;
  scheme.WriteTo(stream);
  const std::string bytes = stream.DataString();
  ASSERT_EQ(static_cast<int>(bytes.size()), ColorSchemeRecordBytes);
  // The length is given explicitly because the literal contains zero bytes, at the first of which
  // a plain conversion would stop.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x03\x02\x0F\x00\x00\x80", 6));
  std::string settings = "a=1";
  // The line colour is appended to the settings as a decimal number, 0x0000FF becoming 255, and
  // the text already there is kept.
  scheme.WriteLineColor(settings);
  EXPECT_EQ(settings, "a=1;colorplan.LineColor=255");

  TRPIniCellColor read;
  rtl::TMemoryStream in(bytes);
  read.ReadFrom(in);
  // LineColor is written through the settings text, so both the record and the settings are read
  // before the schemes are compared.
  read.ReadLineColor(settings);
  EXPECT_EQ(read, scheme);
  // Text that is no number sets the colour to 0 and does not keep the 255 read before.
  read.ReadLineColor("colorplan.LineColor=red");
  EXPECT_EQ(read.LineColor, 0);
  // A cut record leaves the scheme as it was; a nil source copies nothing.
  TRPIniCellColor kept;
  // One byte short of the 22 the record needs.
  rtl::TMemoryStream cut(bytes.substr(0, 21));
  EXPECT_THROW(kept.ReadFrom(cut), rtl::Exception);
  EXPECT_EQ(kept, TRPIniCellColor());
  EXPECT_FALSE(kept.Assign(nullptr));
  EXPECT_TRUE(kept.Assign(&scheme));
  EXPECT_EQ(kept, scheme);
}

class ExchangeBufferTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    // Texts from this box function and from the seam below land in the same list as
    // "caption|text", in the order shown. Answering IDOK lets the tested code go on without a
    // window.
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          return int(lib::IDOK);
        });
    model::TShellSeams seams;
    seams.ShowErrorBox = [this](const std::string &text, const std::string &caption) {
      boxes.push_back(caption + "|" + text);
    };
    model::SetShellSeams(seams);
    RegisterDesignUndoKinds();
    // The undo factory is shared between tests, so it is emptied here and again in TearDown; the
    // step counts below rely on starting from zero.
    taskmodel::GetUndoFactory().Clear();
  }
  void TearDown() override {
    // Both hooks capture this fixture and must be taken out before it is destroyed.
    model::SetShellSeams({});
    buffer.Clear();
    taskmodel::GetUndoFactory().Clear();
    designer::common::SetDesignerBoxFunction(nullptr);
  }

  // A sheet of fixed cells named by their place ("B4"), merged as drawn
  // from A1, the rest single; the current cell A1, marked.
  std::unique_ptr<model::TRPForm> Sheet(const std::string &picture, int rows, int cols,
                                        int kind = model::skBasic) {
    // The counter gives each sheet of a test its own name: B1, B2 and so on.
    auto sheet = BuildNewSheet(nullptr, "B" + std::to_string(++sheets), kind, rows, cols, 20, 60);
    model::TRPdatagrid &grid = sheet->Grid();
    // The picture may be smaller than the sheet but must fit into it, as its positions are used
    // directly as cell places.
    const auto edges = PictureEdges(picture);
    for (std::size_t r = 0; r < edges.size(); ++r)
      for (std::size_t c = 0; c < edges[r].size(); ++c)
        grid.Cell(static_cast<int>(r) + 1, static_cast<int>(c) + 1)->SetEdges(edges[r][c]);
    sheet->Report().AfterLoad();
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= cols; ++c)
        if (grid.IsMainCell(r, c))
          grid.Cell(r, c)->MakeFixed(model::CellNameOf(r, c), false);
    Mark(*sheet, 1, 1);
    return sheet;
  }
  // The mark sits on the main cell of a block, even when the current place is one of its covered
  // cells. It is taken off the old current cell first, because after SetCurrent that place can no
  // longer be asked for.
  static void Mark(model::TRPForm &sheet, int row, int col) {
    model::TRPdatagrid &grid = sheet.Grid();
    grid.Cell(grid.CurRow(), grid.CurCol())->MainCell()->Focused = 0;
    grid.SetCurrent(row, col);
    grid.Cell(row, col)->MainCell()->Focused = 1;
  }
  static std::string Text(model::TRPForm &sheet, int row, int col) {
    return sheet.Grid().Cell(row, col)->MainCell()->Text();
  }
  // The head objects are read anew from the sheet, and nothing in them is selected here. The
  // repaint area is not checked.
  bool Paste(model::TRPForm &sheet) {
    THeadObjects objects(sheet);
    taskmodel::TRect repaint = NoRect;
    return PasteSheetSelection(buffer, sheet, objects, false, false, repaint);
  }
  std::uint8_t Copy(model::TRPForm &sheet) {
    THeadObjects objects(sheet);
    return CopySheetSelection(buffer, sheet, objects, false);
  }

  TDataExChangeBuf buffer;
  std::vector<std::string> boxes;
  int sheets = 0;
};

TEST_F(ExchangeBufferTest, PasteByStructureOfTheFiveByThreeBlock) {
  auto from = Sheet(kFiveByThree, 6, 4);
  // The arguments are first and last row, then first and last column: A1:C5.
  from->Grid().SetSelection(1, 5, 1, 3);
  ASSERT_EQ(Copy(*from), xsCells);
  int wide = 0, high = 0;
  // The counts are in blocks, not positions: row 1 has three, and column A has four over its five
  // rows, namely A1, A2, A4 and A5.
  buffer.BlockCounts(wide, high);
  EXPECT_EQ((std::pair{wide, high}), (std::pair{3, 4}));
  from.reset(); // the held cells outlive their sheet

  // Another sheet built alike one row lower, its texts told apart.
  auto to = Sheet("NNN/NNN/N<N/^^N/NN^/NN^", 7, 3);
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 3; ++c)
      if (to->Grid().IsMainCell(r, c))
        to->Grid().Cell(r, c)->MakeFixed("old", false);
  // The bit is added after copying, so it takes effect on the paste of cells that are already
  // held.
  buffer.CopyMask |= cmByStructure;
  // A2 alone is marked; the area to paste into is worked out from there by the block counts. Each
  // text is therefore expected one row lower than it was.
  Mark(*to, 2, 1);
  ASSERT_TRUE(Paste(*to));
  // The two places are the losses the matcher counts for this picture. They are reported, but the
  // paste still succeeds.
  EXPECT_EQ(boxes, (std::vector<std::string>{"复制|共有2处无法复制！"}));
  EXPECT_EQ(Text(*to, 1, 1), "old");
  EXPECT_EQ(Text(*to, 2, 1), "A1");
  EXPECT_EQ(Text(*to, 3, 1), "A2");
  EXPECT_EQ(Text(*to, 4, 3), "C3");
  EXPECT_EQ(Text(*to, 5, 2), "B4");
  EXPECT_EQ(Text(*to, 6, 2), "old"); // B5's place is lost
  EXPECT_EQ(Text(*to, 6, 1), "A5");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);

  // Onto blocks built otherwise, or too few of them: nothing changes.
  boxes.clear();
  const std::string before = to->FileBytes();
  // Rows 1 and 2 hold six single cells, which do not match the merged source.
  to->Grid().SetSelection(1, 2, 1, 3);
  EXPECT_FALSE(Paste(*to));
  // C6 lies in the last column, so there are not three blocks to the right of it.
  Mark(*to, 6, 3);
  EXPECT_FALSE(Paste(*to));
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"粘贴|您选择的区域与源区域不同构,无法粘贴!",
                                      "粘贴越界错误|" + std::string(model::PasteTooSmallText)}));
  EXPECT_EQ(to->FileBytes(), before);
}

TEST_F(ExchangeBufferTest, PasteWithStructureMakesTheBlocksAnew) {
  auto from = Sheet("N</^^", 2, 2);
  Mark(*from, 2, 2); // a cell inside the block copies the whole block
  ASSERT_EQ(Copy(*from), xsCells);
  EXPECT_EQ((std::pair{buffer.Rows(), buffer.Cols()}), (std::pair{2, 2}));

  auto to = Sheet("NNNN/N<<N/NNNN", 3, 4);
  // The mark goes to the main cell A2 while the current place stays C2, and the paste starts from
  // the current place.
  Mark(*to, 2, 3); // A2:C2 is split whole, C2:D3 becomes the copied block
  ASSERT_TRUE(Paste(*to));
  int mr, mc, fr, fc;
  // The results are the row and column of the main position, then the last row and column: C2 to
  // D3.
  to->Grid().MergedBounds(3, 4, mr, mc, fr, fc);
  EXPECT_EQ((std::vector{mr, mc, fr, fc}), (std::vector{2, 3, 3, 4}));
  EXPECT_EQ(Text(*to, 2, 3), "A1");
  EXPECT_EQ(Text(*to, 2, 1), "A2");
  // A covered cell left outside the paste is a new data cell.
  EXPECT_TRUE(to->Grid().Cell(2, 2)->IsSingle());
  EXPECT_EQ(to->Grid().Cell(2, 2)->Kind(), model::ckDataCell);
  std::string where;
  EXPECT_TRUE(to->Grid().EdgesValid(where)) << where;
  // Splitting the old block and making the new one undo together.
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);

  // Near the right edge, or onto a block selection: refused, nothing changes.
  const std::string before = to->FileBytes();
  // The copied block is two columns wide and only column D is left.
  Mark(*to, 1, 4);
  EXPECT_FALSE(Paste(*to));
  // With structure, one current cell says where to paste; a selection of several cells is refused.
  to->Grid().SetSelection(1, 1, 1, 2);
  EXPECT_FALSE(Paste(*to));
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("粘贴越界错误|") + PasteBoundText,
                                             std::string("复制|") + BlockStructurePasteText}));
  EXPECT_EQ(to->FileBytes(), before);
}

TEST_F(ExchangeBufferTest, TheCopyMaskChoosesWhatTravels) {
  struct Case {
    std::int32_t mask;
    bool text, border, colour;
  };
  for (const Case &c :
       {Case{cmText, true, false, false}, Case{cmBorders, false, true, false},
        Case{cmLayout, false, false, true}, Case{DefaultCopyMask, true, true, true}}) {
    // A new sheet for each mask, so nothing pasted by the case before can satisfy a check.
    auto sheet = Sheet("NN", 1, 2);
    model::TRPCell &source = *sheet->Grid().Cell(1, 1);
    source.RightLine() = {0, 3, 0};
    source.Layout().SetBkColor(0x123456);
    source.Main()->Props = "hy=01";
    // The mask is set before copying and stays set for the paste, so a case covers both halves.
    buffer.CopyMask = c.mask;
    ASSERT_EQ(Copy(*sheet), xsCells);
    Mark(*sheet, 1, 2);
    ASSERT_TRUE(Paste(*sheet));
    model::TRPCell &target = *sheet->Grid().Cell(1, 2);
    // Comparing two truth values checks both directions: a part named by the mask must arrive, and
    // one not named must stay behind.
    EXPECT_EQ(target.Text() == "A1", c.text) << c.mask;
    EXPECT_EQ(target.RightLine().Width == 3, c.border) << c.mask;
    EXPECT_EQ(target.Layout().BkColor() == 0x123456, c.colour) << c.mask;
    EXPECT_EQ(target.Main()->Props.str(), "hy=01") << c.mask; // always
  }
}

TEST_F(ExchangeBufferTest, ClipboardTextIntoFixedCells) {
  auto sheet = Sheet("N", 5, 5, model::skFloatStat);
  model::TRPdatagrid &grid = sheet->Grid();
  // C4 becomes a data cell with a floating definition, right in the way of the text pasted from
  // C3.
  grid.Cell(4, 3)->SetKind(model::ckDataCell);
  grid.Cell(4, 3)->Data().Def()->LinkedObject =
      std::make_unique<taskmodel::TLinkObj>(taskmodel::lkFloatZb);
  Mark(*sheet, 3, 3);
  taskmodel::TRect repaint = NoRect;
  // Blanks and line ends alone count as nothing to paste.
  EXPECT_FALSE(PasteClipboardText(*sheet, " \r\n", repaint));
  // CR LF ends a row and a tab ends a cell, while a bare LF stays inside its cell and is stored as
  // CR LF. Row 3 gets a, x and a lone quote; in row 4 the b is meant for C4 and is refused, and D4
  // takes c and d on two lines. In the last row, far would fall in column 3+4 = 7 of a five-column
  // sheet and is dropped without a message.
  EXPECT_TRUE(PasteClipboardText(*sheet, "a\t\"x\"\t\"\r\nb\tc\nd\r\n\t\t\t\tfar", repaint));
  EXPECT_EQ(Text(*sheet, 3, 3), "a");
  EXPECT_EQ(Text(*sheet, 3, 4), "x");
  EXPECT_EQ(Text(*sheet, 3, 5), "\"");                       // one quote alone stays
  EXPECT_TRUE(grid.Cell(4, 3)->Kind() == model::ckDataCell); // floating: left alone
  EXPECT_EQ(Text(*sheet, 4, 4), "c\r\nd");
  EXPECT_EQ(boxes, (std::vector<std::string>{"错误|浮动表元不能设为固定表元!"}));
  // What was stored is one step, and undoing it gives the cells back.
  ASSERT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  EXPECT_EQ(UndoSteps(1, nullptr), 1);
  EXPECT_EQ(Text(*sheet, 3, 3), "C3");
  EXPECT_EQ(Text(*sheet, 4, 4), "D4");

  // Without the current cell's mark nothing is pasted.
  grid.Cell(3, 3)->Focused = 0;
  EXPECT_FALSE(PasteClipboardText(*sheet, "z", repaint));
  EXPECT_EQ(Text(*sheet, 3, 3), "C3");
}

TEST_F(ExchangeBufferTest, CellsOfTheParentTaskAreLeftAlone) {
  // Declared before the sheet that is built on it, so the task is destroyed after the sheet.
  model::TRpProject task;
  auto sheet = BuildNewSheet(&task, "B1", model::skBasic, 2, 3, 20, 60);
  model::TRPdatagrid &grid = sheet->Grid();
  grid.Cell(1, 1)->MakeFixed("A1", false);
  grid.Cell(1, 3)->MakeFixed("C1", false);
  task.RegInfo.IsInherited = true;
  // The limit is set far above the ids in use, so B1, the one data cell in row 1, counts as
  // inherited.
  sheet->InheritedCellIdLimit = 1 << 30; // every data cell is the parent task's
  Mark(*sheet, 1, 1);
  taskmodel::TRect repaint = NoRect;
  // Clipboard text skips the inherited cell with a message and still fills the cells on either
  // side, so the result is true.
  EXPECT_TRUE(PasteClipboardText(*sheet, "a\tb\tc", repaint));
  EXPECT_EQ(Text(*sheet, 1, 1), "a");
  EXPECT_EQ(grid.Cell(1, 2)->Kind(), model::ckDataCell);
  EXPECT_EQ(Text(*sheet, 1, 3), "c");
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
  // Held cells pasted over a parent-task cell: refused before any change.
  ASSERT_EQ(Copy(*sheet), xsCells);
  // Unlike the clipboard text, held cells are refused outright, and the undo count stays at the
  // one step from before.
  Mark(*sheet, 1, 2);
  EXPECT_FALSE(Paste(*sheet));
  EXPECT_EQ(boxes, (std::vector<std::string>{std::string("错误|") + ParentCellsFixedText,
                                             "错误|不能删除或破坏父任务的变量表元！"}));
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
}

TEST_F(ExchangeBufferTest, ObjectsPastedThreeTimesCascade) {
  auto from = Sheet("N", 2, 2);
  THeadObjects source(*from);
  source.Insert(THeadObject(
      "HH1", model::TRPDataHead::Create("HH1", model::hkText, {40, 20, 140, 60}, *from)));
  source.At(0).Data()->Head().Text = "标题";
  source.SelectObject(0);
  Mark(*from, 1, 1);
  // With the mark of A1 removed and one object selected, the copy takes the object and not a cell.
  from->Grid().Cell(1, 1)->Focused = 0;
  ASSERT_EQ(CopySheetSelection(buffer, *from, source, true), xsObjects);

  auto to = Sheet("N", 2, 2);
  THeadObjects target(*to);
  // The same buffer is pasted three times, so the shift of each paste has to build on the one
  // before.
  for (int i = 0; i < 3; ++i) {
    taskmodel::TRect repaint = NoRect;
    ASSERT_TRUE(PasteSheetSelection(buffer, *to, target, false, false, repaint));
  }
  ASSERT_EQ(target.Count(), 3);
  std::vector<int> lefts;
  for (int i = 0; i < 3; ++i) {
    lefts.push_back(target.At(i).Bounds().Left);
    EXPECT_EQ(target.At(i).Data()->Head().Text, "标题");
  }
  // The source stands at 40 and each paste moves 5 further: 45, 50, 55. The list comes out in the
  // opposite order because the newest object is put at the front.
  EXPECT_EQ(lefts, (std::vector<int>{55, 50, 45}));
  EXPECT_TRUE(target.At(0).Grouped());
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 3);
}

} // namespace
} // namespace designer::surface
