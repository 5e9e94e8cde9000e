/*
 * Drives a sheet surface through building, naming, checking, bordering, saving, loading and
 * painting, without the designer's window. CheckValidity tests the sheet's own limits before it
 * runs the steps handed to it, and stops at the first failure; a save whose check fails asks
 * whether to go on. The boxes of these paths go through the designer's box function, which the
 * fixture replaces, so a test queues its answers before the call and reads the recorded boxes
 * after it. Tests that need files work in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/model/model_cell.h"
#include "designer/surface/cell_border_edges.h"
#include "designer/surface/sheet_save.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/surface_paint.h"
#include "designer/surface/validity_check.h"
#include "lib/class/message_box_kinds.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace designer::surface {
namespace {

namespace builder = samples::builder;

// Boxes answered from a queue (0 yes, 1 no), each recorded as
// "caption|text".
class SurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view caption, unsigned kind, QWidget *) {
          boxes.push_back(std::string(caption) + "|" + std::string(text));
          // The low four bits of the kind hold the button set, as in the Win32 MessageBox. A box
          // with only OK uses up no answer.
          if ((kind & 0xF) == lib::MB_OK)
            return int(lib::IDOK);
          // A true in the queue means Yes, and an answer serves one question. With the queue empty
          // the reply is No, so a question the test did not foresee is declined.
          const bool yes = !answers.empty() && answers.front();
          if (!answers.empty())
            answers.erase(answers.begin());
          return int(yes ? lib::IDYES : lib::IDNO);
        });
  }
  // The function set above captures this, so it has to go before the fixture does, or a later box
  // would write into a destroyed object.
  void TearDown() override { designer::common::SetDesignerBoxFunction(nullptr); }

  // A builder-made task opened into the model: its unit list and B1, B3.
  std::unique_ptr<model::TRpProject> OpenTask() {
    builder::BuiltTask built;
    built.name = "SURF";
    built.caption = "设计面";
    // The list leaves a gap at B2, which the naming test expects to be filled and the saving test
    // uses for its own sheet.
    for (const char *name : {"XXB", "B1", "B3"}) {
      builder::BuiltReport report;
      report.name = name;
      report.caption = name;
      report.rows.push_back({"项目"});
      built.reports.push_back(report);
    }
    const std::filesystem::path folder = builder::BuildTask(dir.path(), built);
    auto task = std::make_unique<model::TRpProject>();
    // An ASSERT cannot stand here because it returns without a value, so after a failed opening
    // the task is still handed back.
    EXPECT_TRUE(task->OpenTask(0, fs::FromNative(folder.string()) + "\\"));
    return task;
  }

  // A new basic sheet listed in the task, with a surface over it.
  static std::unique_ptr<TSheetSurface> Listed(model::TRpProject &task, const std::string &code,
                                               int rows) {
    auto sheet = task.NewSheet(code, model::skBasic, rows, 1);
    // The pointer is taken before the move empties the unique_ptr. The surface only refers to the
    // listed sheet, so the task has to outlive it; the tests declare the task first.
    model::TRPForm *listed = sheet.get();
    task.AddSheet(std::move(sheet));
    return std::make_unique<TSheetSurface>(*listed, "");
  }

  // Rows and columns count from 0 here, while Grid().Cell counts from 1: Data(sheet, 0, 1) is cell
  // B1.
  static taskmodel::TDataCell &Data(model::TRPForm &sheet, int row, int col) {
    return *sheet.Report().CoveringMainCellAt(row, col)->DataCell();
  }

  testsupport::TempDir dir;
  std::vector<std::string> boxes;
  std::vector<bool> answers;
};

TEST_F(SurfaceTest, TableLimitsAndKeyCellsFollowTheirBounds) {
  // The bounds themselves pass: 2046 cells with a length of 65500 give no error, and one more of
  // either does.
  struct LimitCase {
    int cells, length;
    const char *error;
  } limits[] = {{2046, 65500, ""},
                {2047, 100, "B9表的数据表元个数不能超过2046个!"},
                {10, 65501, "B9表的数据表元总长度不能超过65500!"}};
  for (const LimitCase &c : limits)
    EXPECT_EQ(CheckTableLimits("B9", c.cells, c.length), c.error) << c.cells << " " << c.length;

  // A1 and B1 character cells, C1 numeric.
  auto sheet = BuildNewSheet(nullptr, "B9", model::skVarLength, 2, 3, 22, 72);
  Data(*sheet, 0, 0).DataType = taskmodel::dtChar;
  Data(*sheet, 0, 1).DataType = taskmodel::dtChar;
  // The list is split at commas; blanks around a name and an empty entry, as in the last row, are
  // passed over. A name with a sheet in front and a name that fits no cell give the same error,
  // while C1 is found and refused for its type.
  struct KeyCase {
    int widthB;
    const char *list;
    const char *error;
  } keys[] = {
      {100, "A1, B1", ""},
      {101, "A1,B1", "P变长表关键字表元长度超长，最大为240!"},
      {100, "B9->A1", "P变长表关键字表元B9->A1定义非法!"},
      {100, "ZZZ1", "P变长表关键字表元ZZZ1定义非法!"},
      {100, "C1", "P变长表关键字表元C1必须为字符表元!"},
      {100, " , A1", ""},
  };
  // The key widths are added up: with 139 here, 100 for B1 makes 239 and passes, and 101 makes 240
  // and is refused.
  Data(*sheet, 0, 0).Len = 139;
  for (const KeyCase &c : keys) {
    Data(*sheet, 0, 1).Len = c.widthB;
    EXPECT_EQ(CheckKeyCellList(sheet->Report(), "P", c.list), c.error) << c.list;
  }

  // Three numeric cells 12 wide with 2 decimals and a unit code of 6.
  auto basic = BuildNewSheet(nullptr, "B8", model::skBasic, 1, 3, 22, 72);
  for (int col = 0; col < 3; ++col) {
    Data(*basic, 0, col).DataType = taskmodel::dtNumeric;
    Data(*basic, 0, col).Len = 12;
    Data(*basic, 0, col).Dec = 2;
  }
  // The three cells count 15 each, 45 in both kinds. The basic sheet comes to 45 + 6 + 23 = 74 and
  // the other to 45 + 12 + 22 = 79, so the kind changes what is added to the cells.
  EXPECT_EQ(RecordLength(basic->Report(), model::skBasic, 6), 3 * 15 + 6 + 23);
  EXPECT_EQ(RecordLength(basic->Report(), model::skStandardStat, 6), 3 * 15 + 12 + 22);
}

TEST_F(SurfaceTest, TheCheckStopsAtTheFirstFailureWithItsBox) {
  // With one column a row is one data cell, so the two row counts stand on either side of the
  // limit.
  for (const int rows : {2046, 2047}) {
    boxes.clear();
    TSheetSurface surface(BuildNewSheet(nullptr, "B5", model::skBasic, rows, 1, 22, 72), "");
    // Starts false, so that a true afterwards can only come from the check.
    surface.ValidFlag = false;
    int laterSteps = 0;
    TValiditySteps steps;
    // Counts its runs and passes, as the count is then above 0. It stays at 0 when the limit has
    // already stopped the check.
    steps.Formulas = [&](TSheetSurface &) { return ++laterSteps > 0; };
    const bool valid = CheckValidity(surface, steps);
    EXPECT_EQ(valid, rows == 2046);
    EXPECT_EQ(surface.ValidFlag, rows == 2046);
    EXPECT_EQ(laterSteps, rows == 2046 ? 1 : 0);
    EXPECT_EQ(boxes, rows == 2046
                         ? std::vector<std::string>{}
                         : std::vector<std::string>{"错误|B5表的数据表元个数不能超过2046个!"});
  }
  // A variable-length sheet with a header variable is refused.
  TSheetSurface planar(BuildNewSheet(nullptr, "B6", model::skVarLength, 2, 2, 22, 72), "");
  auto head = std::make_unique<taskmodel::THeadCell>(&planar.Report());
  head->HeadMainCell()->Name = "HH1";
  planar.Report().Labels().AddHeadCell(std::move(head));
  boxes.clear();
  // No steps are handed over, so the refusal comes from the check itself.
  EXPECT_FALSE(CheckValidity(planar));
  EXPECT_EQ(boxes, std::vector<std::string>{"错误|变长表不能有变量表头!"});
}

// The wait window names the stage the check is at and goes when the check
// ends, also at a failure.
TEST_F(SurfaceTest, TheWaitWindowNamesEachStageAndGoesWhenTheCheckEnds) {
  const std::string at = ValidityCheckText + std::string("B9");
  struct Case {
    const char *what;
    bool area, namesPass, formulasPass;
    std::vector<std::string> texts;
  };
  // A stage's text comes before its step runs, so failing formulas still show theirs, while
  // failing field names keep the later texts away. The text for areas needs an area on the sheet.
  const Case cases[] = {
      {"passes", false, true, true, {at, at + "检查公式"}},
      {"with an area", true, true, true, {at, at + "检查分析区!", at + "检查公式"}},
      {"field names fail", false, false, true, {at}},
      {"formulas fail", false, true, false, {at, at + "检查公式"}},
  };
  for (const Case &c : cases) {
    TSheetSurface surface(BuildNewSheet(nullptr, "B9", model::skBasic, 2, 2, 22, 72), "");
    if (c.area) {
      auto area = std::make_unique<taskmodel::TFXQ>(&surface.Report(), nullptr);
      area->FxqRect = {1, 1, 2, 2};
      surface.Report().AnalysisAreas.push_back(std::move(area));
    }
    std::vector<std::string> texts;
    int hidden = 0;
    TValiditySteps steps;
    steps.FieldNames = [&](TSheetSurface &) { return c.namesPass; };
    steps.Analysis = [](TSheetSurface &) { return true; };
    steps.Formulas = [&](TSheetSurface &) { return c.formulasPass; };
    steps.ShowText = [&](const std::string &text) { texts.push_back(text); };
    // Counted rather than flagged, so that a second hiding would be noticed as well as a missing
    // one.
    steps.HideText = [&] { ++hidden; };
    EXPECT_EQ(CheckValidity(surface, steps), c.namesPass && c.formulasPass) << c.what;
    EXPECT_EQ(texts, c.texts) << c.what;
    EXPECT_EQ(hidden, 1) << c.what;
  }
}

// The six edges of a block holding a merged block and cutting another:
// outer lines on the block's sides and their neighbours, inner lines only
// between different blocks, each written in position order.
TEST(BlockBorders, InnerLinesPassOverMergedBlocksAndMeetTheCutOne) {
  auto sheet = BuildNewSheet(nullptr, "B8", model::skBasic, 5, 5, 20, 60);
  model::TRPdatagrid &grid = sheet->Grid();
  ASSERT_TRUE(grid.CombineRect(2, 2, 3, 3));
  // The numbers run column, row, column, row: this joins rows 4 and 5 of column 1.
  ASSERT_TRUE(grid.CombineRect(1, 4, 1, 5));
  // An edge's number serves as the colour of its line, so the colour found on a cell's side tells
  // which edge wrote it.
  const auto line = [](std::int32_t colour) { return taskmodel::TLineRecord{colour, 1, 0}; };
  TBordersdef def;
  def.Block = true;
  for (int edge = beLeft; edge <= beInnerV; ++edge)
    def.SetLine(edge, line(edge)); // 1 left … 6 inner vertical
  std::set<const model::TRPCell *> recorded;
  // This rectangle gives its rows first, 1 to 4, then its columns, 1 to 3. The merged block at (2,
  // 2) lies wholly inside, and the one at (4, 1) is cut, as its row 5 lies outside.
  ApplyBorders(grid, {1, 4, 1, 3}, def, recorded);
  // A line between two cells is kept on both, so (1, 3) right and (1, 4) left both hold beRight.
  // The merged block reaches column 3, which makes its right side an outer one, and the cut block
  // gets beBottom although it goes on into row 5.
  const struct {
    int row, col;
    char side; // l r t b
    std::int32_t colour;
  } cases[] = {
      {1, 1, 't', beTop},    {1, 1, 'l', beLeft},   {1, 1, 'r', beInnerV}, {1, 1, 'b', beInnerH},
      {1, 2, 'l', beInnerV}, {1, 3, 'r', beRight},  {1, 4, 'l', beRight},  {2, 1, 't', beInnerH},
      {2, 2, 't', beInnerH}, {2, 2, 'l', beInnerV}, {2, 2, 'r', beRight},  {2, 2, 'b', beInnerH},
      {2, 4, 'l', beRight},  {3, 1, 'r', beInnerV}, {3, 1, 'b', beInnerH}, {4, 1, 't', beInnerH},
      {4, 1, 'l', beLeft},   {4, 1, 'r', beInnerV}, {4, 1, 'b', beBottom}, {4, 2, 't', beInnerH},
      {4, 2, 'l', beInnerV}, {4, 2, 'b', beBottom}, {5, 2, 't', beBottom}, {4, 3, 'r', beRight},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + c.side);
    model::TRPCell &cell = *grid.Cell(c.row, c.col);
    const taskmodel::TLineRecord &side = c.side == 'l'   ? cell.LeftLine()
                                         : c.side == 'r' ? cell.RightLine()
                                         : c.side == 't' ? cell.TopLine()
                                                         : cell.BottomLine();
    EXPECT_EQ(side, line(c.colour));
  }
  EXPECT_EQ(grid.Cell(5, 1)->MainCell(), grid.Cell(4, 1)) << "the cut block stays one";
}

TEST_F(SurfaceTest, NewSheetsAreNamedAndFlaggedByKind) {
  std::unique_ptr<model::TRpProject> task = OpenTask();
  // Without a task the counter numbers the sheets, B1 and then B2; the two calls with a task leave
  // it where the numbering still starts at 1. In the task the gap B2 is taken, and the information
  // table is XXB even though one is listed.
  int counter = 0;
  EXPECT_EQ(NewSheetCode(task.get(), model::skBasic, counter), "B2");
  EXPECT_EQ(NewSheetCode(task.get(), model::skInfoTable, counter), "XXB");
  EXPECT_EQ(NewSheetCode(nullptr, model::skBasic, counter), "B1");
  EXPECT_EQ(NewSheetCode(nullptr, model::skBasic, counter), "B2");

  struct FlagCase {
    int kind;
    bool submit, round;
  } flags[] = {{model::skBasic, true, true},        {model::skVarLength, true, true},
               {model::skInfoTable, true, true},    {model::skStandardStat, false, true},
               {model::skFloatStat, false, true},   {model::skListQuery, false, false},
               {model::skGeneralStat, false, false}};
  for (const FlagCase &c : flags) {
    // A new report for each kind, so that no flag is left over from the row before.
    taskmodel::TReport report(nullptr);
    SetKindFlags(report, c.kind);
    EXPECT_EQ(report.NeedSubmit, c.submit) << c.kind;
    EXPECT_EQ(report.NeedHandRound, c.round) << c.kind;
  }
}

TEST_F(SurfaceTest, SavingAsksBeforeOverwritingAndKeepsSheetsInTheirFolder) {
  std::unique_ptr<model::TRpProject> task = OpenTask();
  std::unique_ptr<TSheetSurface> listed = Listed(*task, "B2", 3);
  TSheetSurface &surface = *listed;
  const std::string target = task->TaskFolder + "_Reports\\B2.RPF";
  // The file is there before the sheet was ever saved, so the first save meets contents that are
  // not its own and has to ask.
  testsupport::WriteFileBytes(fs::ToNative(target), "old");

  int renamed = 0;
  TSaveContext context;
  context.Renamed = [&](TSheetSurface &) { ++renamed; };
  answers = {false};
  EXPECT_FALSE(SaveSheet(surface, false, context));
  EXPECT_EQ(boxes.back(), "请换文件名|文件已存在！要覆盖吗？");
  EXPECT_EQ(fs::ReadFile(target).value_or(""), "old");
  // The surface takes on the file only through a save that went through, not through the declined
  // one.
  EXPECT_TRUE(surface.SheetFile.empty());

  answers = {true};
  ASSERT_TRUE(SaveSheet(surface, false, context));
  EXPECT_EQ(surface.SheetFile, target);
  EXPECT_EQ(renamed, 1);
  EXPECT_FALSE(surface.Modified());
  EXPECT_TRUE(LoadSheetFile(task.get(), target));

  // Codes that would leave "_Reports" are refused and write nothing.
  for (const char *code : {"..\\X", "../X", "A/B"}) {
    boxes.clear();
    EXPECT_FALSE(SaveSheet(*Listed(*task, code, 1), false)) << code;
    EXPECT_EQ(boxes, std::vector<std::string>{std::string("错误|") + BadSheetCodeText + code});
  }
  // These are the places "..\X" and "A/B" would have reached had the code simply been joined to
  // the folder.
  EXPECT_FALSE(fs::FileExists(task->TaskFolder + "X.RPF"));
  EXPECT_FALSE(fs::FileExists(task->TaskFolder + "_Reports\\A\\B.RPF"));
}

TEST_F(SurfaceTest, AForcedSaveMarksTheTaskInvalidAndADeclinedOneWritesNothing) {
  std::unique_ptr<model::TRpProject> task = OpenTask();
  // One row more than the 2046 cells allowed, so the validity check fails and the save has to ask.
  std::unique_ptr<TSheetSurface> listed = Listed(*task, "B7", 2047);
  TSheetSurface &surface = *listed;
  const std::string target = task->TaskFolder + "_Reports\\B7.RPF";
  // Kept to show that a declined save leaves the task file as it was, byte for byte.
  const std::string taskFile = fs::ReadFile(task->TaskFilePath()).value_or("");

  answers = {false};
  EXPECT_FALSE(SaveSheet(surface, true));
  EXPECT_EQ(boxes.back(), "保存|报表合法性检查未通过，要强行保存吗？");
  EXPECT_FALSE(fs::FileExists(target));
  EXPECT_EQ(fs::ReadFile(task->TaskFilePath()).value_or(""), taskFile);

  answers = {true};
  EXPECT_TRUE(SaveSheet(surface, true));
  EXPECT_TRUE(fs::FileExists(target));
  EXPECT_FALSE(task->IsValid());
  // Read into a second project, which shows that the mark reached the file and is not only held in
  // memory.
  model::TRpProject reread;
  reread.ReadTaskFile(task->TaskFilePath());
  EXPECT_FALSE(reread.IsValid());
}

TEST_F(SurfaceTest, ADamagedSheetFileLeavesNoSheet) {
  const std::string damaged = fs::FromNative(dir.file("B1.RPF"));
  // The 9 counts two control bytes and seven letters. The g is no hex digit, so it ends the escape
  // before it.
  testsupport::WriteFileBytes(fs::ToNative(damaged), std::string("\x01\x02garbage", 9));
  EXPECT_FALSE(LoadSheetFile(nullptr, damaged));
  EXPECT_EQ(boxes, std::vector<std::string>{"文件错误|文件装入失败"});
  boxes.clear();
  // A file that is not there gives no sheet either, but shows no box, unlike the damaged one.
  EXPECT_FALSE(LoadSheetFile(nullptr, fs::FromNative(dir.file("none.RPF"))));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SurfaceTest, PaintingFollowsTheLoadingRuleAndTheExtentSkipsSelfNamedItems) {
  TSheetSurface surface(BuildNewSheet(nullptr, "B1", model::skBasic, 3, 3, 22, 72), "");
  const taskmodel::TRect grid = surface.Sheet().Grid().GridRect();
  // Name and rectangle are set before the move, since head is empty once the cell has been added.
  const auto addHead = [&](const char *name, taskmodel::TRect rect) {
    auto head = std::make_unique<taskmodel::THeadCell>(&surface.Report());
    head->HeadMainCell()->Name = name;
    head->HeadMainCell()->Rect = rect;
    surface.Report().Labels().AddHeadCell(std::move(head));
  };
  // Far larger than the grid, yet the extent stays at the grid's edges. HH1, added below, does
  // count: its bottom of 700 plus 3 gives 703.
  addHead("HH100", {0, 0, 5000, 4000});
  taskmodel::TRect extent = SheetExtent(surface);
  EXPECT_EQ(extent.Right, grid.Right + surface.Sheet().Grid().Origin().X);
  EXPECT_EQ(extent.Bottom, grid.Bottom + 3);
  addHead("HH1", {0, 0, 900, 700});
  extent = SheetExtent(surface);
  EXPECT_EQ(extent.Bottom, 703);
  const TScrollRanges ranges = ScrollRangesFor(extent, 400, 300, 420, 320);
  // The 150 here and the 200 below match half of the 300 and 400 passed in, so the sheet can be
  // scrolled past its end.
  EXPECT_EQ(ranges.Vertical, 703 + 150);
  EXPECT_EQ(ranges.Horizontal, std::max(extent.Right + 200, 470));

  QImage image(300, 200, QImage::Format_RGB32);
  for (const int kind : {model::skBasic, model::skInfoTable}) {
    surface.Report().StoredKindCode = kind;
    image.fill(Qt::white);
    QPainter painter(&image);
    surface.PendingRepaint = {1, 1, 2, 2};
    // The last argument says that the sheet is loading; then the information table is painted and
    // the basic sheet is not.
    EXPECT_EQ(PaintSurface(painter, surface, PaintRectOf(surface, 300, 200), true),
              kind == model::skInfoTable);
  }
  surface.Report().StoredKindCode = model::skBasic;
  image.fill(Qt::white);
  {
    // The inner braces end the painter before the pixels are read.
    QPainter painter(&image);
    surface.EditState = esBandGrid;
    surface.DragOrigin = {10, 10};
    surface.DragPoint = {120, 80};
    EXPECT_TRUE(PaintSurface(painter, surface, PaintRectOf(surface, 300, 200), false));
  }
  // The rectangle left pending by the loop above has been used up by the painting that went
  // through.
  EXPECT_TRUE(IsEmptyRect(surface.PendingRepaint));
  // Row 10 is where the drag starts, and the band runs along it from 10 to 120. Asking for more
  // than 50 of these 110 pixels lets a broken line pass too.
  int coloured = 0;
  for (int x = 0; x < image.width(); ++x)
    coloured += image.pixel(x, 10) != qRgb(255, 255, 255);
  EXPECT_GT(coloured, 50);
}

} // namespace
} // namespace designer::surface
