#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/model_grid_paint.h"
#include "designer/model/model_head_objects.h"
#include "designer/model/model_head_paint.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gui/font_service.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/model/model_fixture.h"
#include "tests/support/pixels.h"
#include "tests/support/qt_application.h"
#include "tests/support/run_command.h"

namespace designer::model::testing {
namespace {

constexpr std::uint32_t kCanvas = 0xFF00FF; // magenta: never painted by a sheet
constexpr std::uint32_t kNumberColor = 0xF0FFF0;
constexpr std::uint32_t kFixedColor = 0xFFE0C0;

taskmodel::TDataCell &Def(TRPdatagrid &grid, int row, int col) {
  return *grid.Cell(row, col)->Data().Def();
}

// Whether any pixel of the rectangle differs from the background (silver
// lines of calculated cells aside).
bool InkIn(const QImage &image, const taskmodel::TRect &r, std::uint32_t back) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const std::uint32_t p = testsupport::PixelValue(image, x, y);
      if (p != back && p != 0xC0C0C0)
        return true;
    }
  return false;
}

void SavePainted(const QImage &image, const std::string &name) {
  const QString folder = QString::fromUtf8(SYS_BINARY_DIR) + QStringLiteral("/pictures");
  QDir().mkpath(folder);
  image.save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

class GridPaintTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    testsupport::EnsureApplication("designer_model_tests");
  }

  // A balance-sheet-like sheet of 6 rows by 5 columns of 24 by 70 pixels:
  // a title over the first row, heads in row 2, a two-row fixed block,
  // a calculated cell without formula (C3), one with a tagged formula
  // (D3), a code input cell (B4), a diagonal head (A2), data cells in
  // their scheme colours, and objects above the grid.
  TRPForm *BuildSheet() {
    built = task.NewSheet("B1", skBasic, 6, 5, 24, 70);
    TRPForm *sheet = built.get();
    TRPdatagrid &g = sheet->Grid();
    taskmodel::TReport &report = sheet->Report();
    report.DataColorMode = 0;
    report.LabelColorMode = 2;
    report.ColorPlan[8] = static_cast<std::int32_t>(kFixedColor);
    report.ColorPlan[taskmodel::dtNumeric] = static_cast<std::int32_t>(kNumberColor);
    MergeCells(g, 1, 1, 1, 5);
    MergeCells(g, 3, 4, 1, 1);
    g.Cell(1, 1)->MakeFixed("资产负债表", false);
    for (int c = 2; c <= 5; ++c)
      g.Cell(2, c)->MakeFixed("栏目" + std::to_string(c), false);
    g.Cell(3, 1)->MakeFixed("流动资产", true);
    g.Cell(2, 1)->SetBias(skBasic, {{"项目", 0.1, 0.5}}, {taskmodel::TSlantLine{0x1032, SolidLine}},
                          1.0);
    g.Cell(3, 3)->Data().SetIsCalc(true);
    g.Cell(3, 4)->Data().SetFormula({"C3\x06"
                                     "12+B3",
                                     ""});
    Def(g, 4, 2).CodeBound = true;
    Def(g, 4, 2).CodeName = "HY";
    Def(g, 5, 3).IsUnitAdjust = false;
    g.ApplySchemeAll();
    for (int r = 1; r <= g.Rows(); ++r)
      for (int c = 1; c <= g.Cols(); ++c)
        g.Cell(r, c)->Focused = 0;
    auto text = TRPDataHead::Create("HH1", hkText, {10, 10, 60, 30}, *sheet);
    text->TextActive = 0;
    auto item = TRPDataHead::Create("HH2", hkDataItem, {200, 10, 330, 40}, *sheet);
    item->TextActive = 0;
    objects.push_back(std::move(text));
    objects.push_back(std::move(item));
    return sheet;
  }

  QImage Paint(TRPForm &sheet, const taskmodel::TRect &clip) {
    return testsupport::Painted(
        420, 250, kCanvas, [&](QPainter &p) { PaintGrid(p, sheet.Grid(), clip, Options(sheet)); });
  }

  TGridPaintOptions Options(TRPForm &) {
    TGridPaintOptions options;
    for (auto &o : objects)
      options.Objects.push_back(o.get());
    return options;
  }

  // Destroyed in reverse: the objects before their sheet, the sheet
  // before its task.
  TRpProject task;
  std::unique_ptr<TRPForm> built;
  std::vector<std::unique_ptr<TRPDataHead>> objects;
};

constexpr taskmodel::TRect kAll{0, 0, 420, 250};

TEST_F(GridPaintTest, EachDisplayModeShowsItsTextOfADataCell) {
  TRPForm *sheet = BuildSheet();
  TRPdatagrid &g = sheet->Grid();
  Def(g, 3, 2).DetailName = "货币资金";
  Def(g, 3, 2).AllowNull = false;
  Def(g, 3, 5).AllowNull = true;
  Def(g, 3, 2).AutoSum = true;
  Def(g, 3, 2).EditExtras().Note.Add("按期末余额填列");
  Def(g, 3, 2).Id = 41;
  auto area = std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr);
  area->FxqRect = {2, 5, 3, 6}; // B5:C6, conditions by row
  area->CalcConditions.Add("HY='01'");
  area->AddIndicator("SUM(B3)", taskmodel::cmSum);
  sheet->Report().AnalysisAreas.push_back(std::move(area));
  struct {
    int row, col, mode;
    const char *text;
  } cases[] = {
      {3, 2, dmType, "浮点数(12)(2)"},
      {3, 2, dmName, "货币资金"},
      {3, 5, dmName, "未命名"},
      {3, 2, dmNullable, "非空"},
      {3, 5, dmNullable, "可空"},
      {3, 2, dmAutoSum, "汇总"},
      {3, 2, dmUnitAdjust, "调整"},
      {5, 3, dmUnitAdjust, ""}, // an N cell that is not adjusted shows nothing
      {3, 2, dmCellId, "41"},
      {3, 2, dmFieldName, "B3"},
      {3, 3, dmFormula, "未设置"}, // calculated, formula still empty
      {3, 2, dmFormula, "未设置"}, // not calculated
      {3, 4, dmFormula, "C3+B3"},  // tags left out
      {3, 2, dmDefaultValue, "未设置"},
      {3, 2, dmNote, "按期末余额填列"},
      {3, 3, dmCondition, "未设置"},
      {3, 2, dmCondition, ""},
      {5, 2, dmAreaCondition, "HY='01'"},
      {6, 2, dmAreaCondition, "未设置"}, // past the end of the conditions
      {5, 3, dmAreaIndicator, "未设置"},
      {5, 2, dmAreaIndicator, "SUM(B3)"},
      {3, 2, dmAreaCondition, ""}, // outside every area
      {3, 2, dmNormal, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DataCellModeText(*g.Cell(c.row, c.col), c.mode), c.text)
        << CellNameOf(c.row, c.col) << " mode " << c.mode;
}

// The sheet in several modes and states, each left as a picture and
// compared with its reference, with the pixels that tell each state apart
// checked.
TEST_F(GridPaintTest, SheetsPaintTheirModesStatesAndMarks) {
  TRPForm *sheet = BuildSheet();
  TRPdatagrid &g = sheet->Grid();
  const taskmodel::TRect c3 = g.TextRect(3, 3), b3 = g.TextRect(3, 2), c5 = g.TextRect(5, 3);
  const taskmodel::TRect b3Cell = g.CellRect(3, 2);
  struct TCase {
    const char *name;
    int mode;
    bool printColors;
    std::vector<std::string> marked;
    std::string pointed;
  };
  const TCase cases[] = {
      {"TRPdatagrid_normal", dmNormal, false, {}, ""},
      {"TRPdatagrid_formulas", dmFormula, false, {}, ""},
      {"TRPdatagrid_adjust", dmUnitAdjust, false, {}, ""},
      {"TRPdatagrid_print_colors", dmFormula, true, {}, ""},
      {"TRPdatagrid_formula_marks", dmNormal, false, {"B3", "B1->E6", "B9->B4"}, "B3"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.name);
    sheet->DisplayMode = static_cast<std::uint8_t>(c.mode);
    task.Options().PrintColorState = c.printColors;
    task.MarkedCells = c.marked;
    task.PointedCell = c.pointed;
    g.Cell(3, 2)->Main()->PrintColor = 0x00FF00;
    const QImage image = Paint(*sheet, kAll);
    SavePainted(image, c.name);
    // The reference was made once and checked by eye.
    const std::string reference = std::string(SYS_SOURCE_DIR) +
                                  "/tests/designer/model/fixtures/sheet_" +
                                  (c.name + std::string("TRPdatagrid_").size()) + ".png";
    const QImage expected(QString::fromStdString(reference));
    ASSERT_FALSE(expected.isNull()) << reference;
    EXPECT_TRUE(expected.convertToFormat(QImage::Format_RGB32) == image) << reference;
    const std::uint32_t b3Inside = testsupport::PixelValue(image, b3Cell.Left + 3, b3Cell.Top + 3);
    if (c.printColors) {
      EXPECT_EQ(b3Inside, 0x00FF00u); // its print colour
      EXPECT_TRUE(InkIn(image, b3, 0x00FF00));
      continue;
    }
    if (!c.marked.empty()) {
      EXPECT_EQ(b3Inside, MarkedCellColor);
      const taskmodel::TRect e6 = g.CellRect(6, 5), b4 = g.CellRect(4, 2);
      EXPECT_EQ(testsupport::PixelValue(image, e6.Left + 3, e6.Top + 3), MarkedCellColor);
      EXPECT_EQ(testsupport::PixelValue(image, b4.Left + 3, b4.Top + 3), kNumberColor);
      // The pick image at the pointed cell's centre.
      EXPECT_NE(testsupport::PixelValue(image, (b3Cell.Left + b3Cell.Right) / 2,
                                        (b3Cell.Top + b3Cell.Bottom) / 2),
                MarkedCellColor);
      continue;
    }
    EXPECT_EQ(b3Inside, kNumberColor);
    // C3 is calculated, C5 an N cell not adjusted.
    EXPECT_EQ(InkIn(image, c3, kNumberColor), c.mode != dmNormal);
    EXPECT_EQ(InkIn(image, b3, kNumberColor), c.mode != dmNormal);
    EXPECT_EQ(InkIn(image, c5, kNumberColor), c.mode == dmFormula);
    // The fixed cells in the scheme's colour, the code cell's drop-down
    // mark at its right.
    const taskmodel::TRect d2 = g.CellRect(2, 4), b4 = g.CellRect(4, 2);
    EXPECT_EQ(testsupport::PixelValue(image, d2.Left + 2, d2.Bottom - 2), kFixedColor);
    EXPECT_EQ(testsupport::PixelValue(image, b4.Right - 9, (b4.Top + b4.Bottom) / 2 - 1), 0u);
  }
}

TEST_F(GridPaintTest, RaisedFixedCellsAndCalculatedCellLines) {
  TRPForm *sheet = BuildSheet();
  sheet->Report().LabelColorMode = 0;
  const QImage image = Paint(*sheet, kAll);
  const taskmodel::TRect d2 = sheet->Grid().CellRect(2, 4), c3 = sheet->Grid().CellRect(3, 3);
  testsupport::ExpectPixels(
      image, {{d2.Left + 5, d2.Bottom - 2, ButtonFaceColor}, {d2.Left + 5, d2.Top + 1, 0xFFFFFF}});
  // Silver lines at every y that is a multiple of five.
  const int y = (c3.Top + 4) / 5 * 5;
  testsupport::ExpectPixels(image,
                            {{c3.Left + 40, y, 0xC0C0C0}, {c3.Left + 40, y + 1, kNumberColor}});
}

// The marks over the cells: the current cell's frame, the block selection
// inverted, the highlight and the analysis areas' frames.
TEST_F(GridPaintTest, MarksAreDrawnOverTheCells) {
  TRPForm *sheet = BuildSheet();
  TRPdatagrid &g = sheet->Grid();
  const QImage plain = Paint(*sheet, kAll);
  const taskmodel::TRect c4 = g.CellRect(4, 3), e5 = g.CellRect(5, 5);
  const auto at = [](const QImage &image, int x, int y) {
    return testsupport::PixelValue(image, x, y);
  };
  g.SetCurrent(4, 3);
  EXPECT_TRUE(g.Cell(4, 3)->Focused);
  const QImage focused = Paint(*sheet, kAll);
  EXPECT_NE(at(focused, c4.Left + 1, c4.Top + 10), at(plain, c4.Left + 1, c4.Top + 10));
  EXPECT_EQ(at(focused, c4.Left + 10, c4.Top + 10), at(plain, c4.Left + 10, c4.Top + 10));
  g.SetCurrent(5, 5); // the frame moves with the current cell
  EXPECT_FALSE(g.Cell(4, 3)->Focused);
  g.SetSelection(3, 4, 2, 3);
  const QImage selected = Paint(*sheet, kAll);
  EXPECT_EQ(at(selected, c4.Left + 10, c4.Top + 10),
            at(plain, c4.Left + 10, c4.Top + 10) ^ 0xFFFFFF);
  g.ClampCurrent();
  g.Cell(g.CurRow(), g.CurCol())->Focused = 0;
  g.Highlight = 1;
  auto area = std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr);
  area->FxqRect = {5, 5, 5, 6};
  sheet->Report().AnalysisAreas.push_back(std::move(area));
  const QImage marked = Paint(*sheet, kAll);
  SavePainted(marked, "TRPdatagrid_marks");
  EXPECT_NE(at(marked, e5.Left + 1, e5.Top + 10), at(plain, e5.Left + 1, e5.Top + 10));
}

// The clip chooses the rows: a block whose main cell lies above it is
// still painted through its visible part; rows wholly above stay as they
// were.
TEST_F(GridPaintTest, OnlyTheRowsMeetingTheClipArePainted) {
  TRPForm *sheet = BuildSheet();
  TRPdatagrid &g = sheet->Grid();
  const taskmodel::TRect a4 = g.UnitRect(4, 1), b1 = g.CellRect(1, 2), b4 = g.CellRect(4, 2);
  const QImage image = Paint(*sheet, {0, a4.Top + 2, 420, 250});
  EXPECT_EQ(testsupport::PixelValue(image, b1.Left + 5, b1.Top + 5), kCanvas);
  EXPECT_EQ(testsupport::PixelValue(image, a4.Left + 5, a4.Top + 5), kFixedColor);
  EXPECT_EQ(testsupport::PixelValue(image, b4.Left + 5, b4.Top + 5), kNumberColor);
}

// The painter the runtime and the design program share visits each cell
// meeting the clip once, a merged block once however many of its
// positions show, and nothing outside.
TEST_F(GridPaintTest, TheSharedPainterVisitsEachBlockMeetingTheClipOnce) {
  TRPForm *sheet = BuildSheet();
  std::map<const taskmodel::TMainCell *, int> visits;
  sheet::model::TSheetMarks marks;
  marks.CellFace = [&](QPainter &, taskmodel::TMainCell &cell, const taskmodel::TRect &) {
    ++visits[&cell];
    return true;
  };
  marks.HeadCell = [](QPainter &, taskmodel::THeadMainCell &) {};
  const taskmodel::TRect clip = sheet->Grid().AreaPixelRect(3, 4, 1, 2);
  testsupport::Painted(420, 250, kCanvas, [&](QPainter &p) {
    sheet::model::PaintReport(p, sheet->Report(), clip, marks);
  });
  // A3:A4, B3, B4 (and the cells whose edges touch the clip).
  EXPECT_EQ(visits[sheet->Grid().Cell(3, 1)->Main()], 1);
  EXPECT_EQ(visits[sheet->Grid().Cell(3, 2)->Main()], 1);
  EXPECT_EQ(visits[sheet->Grid().Cell(4, 2)->Main()], 1);
  EXPECT_EQ(visits.count(sheet->Grid().Cell(1, 1)->Main()), 0u);
  EXPECT_EQ(visits.count(sheet->Grid().Cell(6, 5)->Main()), 0u);
  for (const auto &[cell, count] : visits)
    EXPECT_EQ(count, 1);
}

// In the runtime's mode (every cell in its own colours, the normal view,
// no marks) the design program paints the runtime's pixels: backgrounds,
// lines of every width, merged blocks, a diagonal head, bottom-aligned
// fixed texts (the designer's text area starts a pixel lower at the top,
// so only there the two meet) and empty data cells.
TEST_F(GridPaintTest, TheRuntimesModeGivesTheRuntimesPixels) {
  auto sheet = task.NewSheet("B2", skBasic, 5, 4, 26, 80);
  TRPdatagrid &g = sheet->Grid();
  sheet->Report().DataColorMode = 3;
  sheet->Report().LabelColorMode = 3;
  sheet->Report().LabelsButtonFace = false; // as reading the file sets it
  MergeCells(g, 1, 1, 1, 4);
  MergeCells(g, 2, 3, 2, 3);
  g.Cell(1, 1)->MakeFixed("收入明细表", false);
  g.Cell(2, 2)->MakeFixed("合并的栏目", false);
  g.Cell(4, 1)->MakeFixed("营业收入", false);
  for (const auto &[row, col] : {std::pair{1, 1}, {2, 2}, {4, 1}}) {
    g.Cell(row, col)->Layout().SetVertical(6);
    g.Cell(row, col)->Layout().SetBkColor(0xE0F0FF);
  }
  g.Cell(2, 1)->SetBias(skBasic, {}, {taskmodel::TSlantLine{0x1032, SolidLine}}, 1.0);
  g.Cell(2, 1)->Layout().SetBkColor(0xFFFFFF);
  g.Cell(5, 4)->Layout().SetBkColor(0xD0FFD0);
  g.Cell(5, 4)->BottomLine().Width = 2;
  g.Cell(4, 3)->RightLine().Width = 2;
  g.Cell(4, 1)->LeftLine().Width = 2;
  g.Cell(g.CurRow(), g.CurCol())->Focused = 0;
  const taskmodel::TRect clip{0, 0, 400, 260};
  const QImage runtime = testsupport::Painted(400, 260, kCanvas, [&](QPainter &p) {
    sheet::model::PaintReport(p, sheet->Report(), clip, {});
  });
  const QImage designer =
      testsupport::Painted(400, 260, kCanvas, [&](QPainter &p) { PaintGrid(p, g, clip); });
  SavePainted(runtime, "TRPdatagrid_runtime_mode_runtime");
  SavePainted(designer, "TRPdatagrid_runtime_mode_designer");
  int differing = 0;
  for (int y = 0; y < runtime.height(); ++y)
    for (int x = 0; x < runtime.width(); ++x)
      if (runtime.pixel(x, y) != designer.pixel(x, y) && differing++ < 5)
        ADD_FAILURE() << "differs at " << x << "," << y;
  EXPECT_EQ(differing, 0);
}

// Objects: an empty text shows the prompt on the screen only and grows to
// the width of "但是", not to the prompt; a data item without a frame
// shows a grey box on the screen and none on paper; a self-named variable
// prints nothing.
TEST_F(GridPaintTest, ObjectsShowPromptsAndBoxesOnTheScreenOnly) {
  auto sheet = task.NewSheet("B3", skBasic, 2, 2, 24, 70);
  auto text = TRPDataHead::Create("HH1", hkText, {10, 10, 14, 30}, *sheet);
  text->TextActive = 0;
  const QImage screen = testsupport::Painted(
      300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *text, false); });
  const QFont font = sheet::model::CellFont(text->Head());
  EXPECT_EQ(text->Rect().Right - text->Rect().Left, gui::TextWidth(font, ObjectWidthReserve));
  EXPECT_LT(text->Rect().Right - text->Rect().Left, gui::TextWidth(font, EmptyTextPrompt));
  EXPECT_TRUE(InkIn(screen, text->FrameRect(), 0xFFFFFF));
  const QImage paper = testsupport::Painted(300, 120, 0xFFFFFF,
                                            [&](QPainter &p) { PaintHeadObject(p, *text, true); });
  EXPECT_FALSE(InkIn(paper, {0, 0, 300, 120}, 0xFFFFFF));

  // A unit heading shows the sheet's amount unit.
  text->Head().Text = "单位：元";
  sheet->AmountUnitOn = true;
  sheet->AmountUnitText = "10000";
  testsupport::Painted(300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *text, false); });
  EXPECT_EQ(text->Rect().Right - text->Rect().Left,
            gui::TextWidth(font, std::string("单位：万元") + ObjectWidthReserve));
  text->Head().Text.clear();

  auto item = TRPDataHead::Create("HH2", hkDataItem, {20, 50, 200, 80}, *sheet);
  item->TextActive = 0;
  const QImage itemScreen = testsupport::Painted(
      300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *item, false); });
  const QImage itemPaper = testsupport::Painted(
      300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *item, true); });
  EXPECT_TRUE(InkIn(itemScreen, item->Rect(), 0xFFFFFF));
  EXPECT_FALSE(InkIn(itemPaper, {0, 0, 300, 120}, 0xFFFFFF));
  // Framed, it has its box on paper too.
  item->SetEdges(edSingle);
  const QImage framed = testsupport::Painted(300, 120, 0xFFFFFF,
                                             [&](QPainter &p) { PaintHeadObject(p, *item, true); });
  EXPECT_TRUE(InkIn(framed, item->Rect(), 0xFFFFFF));

  auto self = TRPDataHead::Create("HH100", hkDataItem, {20, 90, 200, 110}, *sheet);
  self->SetEdges(edSingle);
  const QImage selfPaper = testsupport::Painted(
      300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *self, true); });
  EXPECT_FALSE(InkIn(selfPaper, {0, 0, 300, 120}, 0xFFFFFF));
  // Selected objects show their handles.
  text->Focused = 1;
  const QImage selected = testsupport::Painted(
      300, 120, 0xFFFFFF, [&](QPainter &p) { PaintHeadObject(p, *text, false); });
  EXPECT_EQ(testsupport::PixelValue(selected, text->Rect().Left, text->Rect().Top), 0u);
  SavePainted(selected, "TRPDataHead_selected_text");
}

// Lines and frames: their pen and fill, handles on the screen only (black
// when selected, grey in a group).
TEST_F(GridPaintTest, LinesAndFramesShowHandlesOnTheScreenOnly) {
  TRPLine line(20, 10, 20, 80);
  line.Line = {0x0000FF, 2, 0};
  TRPRectFrame frame({60, 10, 160, 80});
  frame.FillColor = 0x00FF00;
  frame.Selected = 0;
  frame.MultiSelected = 1;
  const auto painted = [&](bool printing) {
    return testsupport::Painted(200, 100, 0xFFFFFF, [&](QPainter &p) {
      PaintLineObject(p, line, printing);
      PaintRectFrame(p, frame, printing);
    });
  };
  const QImage screen = painted(false), paper = painted(true);
  SavePainted(screen, "TRPLine_TRPRectFrame");
  testsupport::ExpectPixels(
      screen, {{20, 40, 0x0000FF}, {100, 40, 0x00FF00}, {60, 10, 0x808080}, {22, 10, 0x000000}});
  testsupport::ExpectPixels(
      paper, {{20, 40, 0x0000FF}, {100, 40, 0x00FF00}, {59, 9, 0xFFFFFF}, {22, 9, 0xFFFFFF}});
}

// The paper form: the whole sheet at the printer's scale in a PDF, read
// back by pdftotext and rasterised by pdftoppm; what the screen alone
// shows (the prompt of an empty text) is not on paper.
TEST_F(GridPaintTest, ThePaperFormPrintsToPdf) {
  TRPForm *sheet = BuildSheet();
  sheet->DisplayMode = dmFormula;
  const std::string pdf = (dir.path() / "sheet.pdf").string();
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    PrintPaintGrid(painter, sheet->Grid(), 300.0 / 96, 300.0 / 96, Options(*sheet));
  }
  const std::string text =
      gbk::FromUtf8(testsupport::RunCommandOutput("pdftotext '" + pdf + "' -"));
  EXPECT_NE(text.find("资产负债表"), std::string::npos) << text;
  EXPECT_NE(text.find("未设置"), std::string::npos);
  EXPECT_EQ(text.find("单击此处添加文本"), std::string::npos);
  const std::string prefix = (dir.path() / "page").string();
  testsupport::RunCommandOutput("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + prefix + "'");
  QImage page(QString::fromStdString(prefix + ".png"));
  ASSERT_FALSE(page.isNull());
  SavePainted(page, "TRPdatagrid_paper");
  // Black borders of the grid at its origin, white paper around.
  const taskmodel::TRect a1 = sheet->Grid().CellRect(1, 1);
  EXPECT_EQ(testsupport::PixelValue(page, 2, 2), 0xFFFFFFu);
  EXPECT_TRUE(InkIn(page, {a1.Left - 1, a1.Top - 1, a1.Left + 30, a1.Top + 2}, 0xFFFFFF));
}

} // namespace
} // namespace designer::model::testing
