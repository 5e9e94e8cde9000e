#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/formula/cell_pick_rules.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/head_object_list.h"
#include "designer/surface/mouse_editing.h"
#include "designer/surface/mouse_zones.h"
#include "designer/surface/sheet_surface.h"
#include "designer/surface/table_line_edits.h"
#include "designer/surface/undo_kinds.h"
#include "lib/class/message_box_kinds.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/hub/messenger.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/qt_application.h"

namespace designer::surface {
namespace {

using taskmodel::TPoint;
using taskmodel::TRect;

TEST(MouseZones, ZonesAndCursorsOfARectangle) {
  const TRect r{100, 100, 200, 150};
  const struct {
    int x, y, zone;
    TCursor cursor;
  } cases[] = {
      {100, 100, 1, TCursor::SizeNWSE}, {97, 97, 1, TCursor::SizeNWSE},
      {96, 100, 0, TCursor::Default},   {103, 100, 10, TCursor::SizeAll},
      {202, 152, 2, TCursor::SizeNWSE}, {203, 150, 0, TCursor::Default},
      {200, 100, 3, TCursor::SizeNESW}, {100, 150, 4, TCursor::SizeNESW},
      {100, 125, 5, TCursor::SizeWE},   {200, 125, 6, TCursor::SizeWE},
      {150, 100, 7, TCursor::SizeNS},   {150, 150, 8, TCursor::SizeNS},
      {150, 125, 9, TCursor::IBeam},    {120, 102, 10, TCursor::SizeAll},
      {198, 130, 10, TCursor::SizeAll}, {196, 130, 9, TCursor::IBeam},
      {300, 300, 0, TCursor::Default},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(HandleZoneAt(r, c.x, c.y), c.zone);
    EXPECT_EQ(CursorForZone(c.zone, true), c.cursor);
  }
  // Zones 9 and 10 show the text and move cursors only over a text object.
  EXPECT_EQ(CursorForZone(9, false), TCursor::Default);
  EXPECT_EQ(CursorForZone(10, false), TCursor::Default);
}

TEST(MouseZones, OnlyTheEndsOfALineAreHandles) {
  // A vertical line from (50, 10) to (50, 90), its box grown by 3 across.
  const TRect vertical{47, 10, 53, 90};
  EXPECT_EQ(LineZoneAt(vertical, true, false, 47, 10), 7);
  EXPECT_EQ(LineZoneAt(vertical, true, false, 53, 10), 7);
  EXPECT_EQ(LineZoneAt(vertical, true, false, 53, 90), 8);
  EXPECT_EQ(LineZoneAt(vertical, true, false, 50, 50), 0);
  const TRect horizontal{10, 47, 90, 53};
  EXPECT_EQ(LineZoneAt(horizontal, false, true, 10, 47), 5);
  EXPECT_EQ(LineZoneAt(horizontal, false, true, 90, 53), 6);
  EXPECT_EQ(LineZoneAt(horizontal, false, true, 50, 50), 0);
}

TEST(MouseZones, AxisScrollAndEditorLayout) {
  EXPECT_EQ(DecideAxis(10, 10), axNone);
  EXPECT_EQ(DecideAxis(11, 40), axHorizontal);
  EXPECT_EQ(DecideAxis(8, 30), axVertical);
  EXPECT_EQ(DecideAxis(-11, 0), axHorizontal);
  const struct {
    TPoint at;
    std::uint8_t axis;
    TPoint step;
  } scrolls[] = {
      {{50, 302}, axNone, {0, 60}},        {{50, 301}, axNone, {0, 0}},
      {{402, 350}, axNone, {0, 60}},       {{402, 50}, axNone, {60, 0}},
      {{50, -1}, axNone, {0, -60}},        {{-1, 50}, axNone, {-60, 0}},
      {{50, 302}, axHorizontal, {0, 0}},   {{402, 50}, axVertical, {0, 0}},
      {{402, 302}, axHorizontal, {60, 0}},
  };
  for (const auto &s : scrolls) {
    const TPoint step = AutoScrollStep(s.at, 400, 300, s.axis);
    EXPECT_EQ(step.X, s.step.X) << s.at.X << "," << s.at.Y;
    EXPECT_EQ(step.Y, s.step.Y) << s.at.X << "," << s.at.Y;
  }
  // The editor centred: halves go to the even neighbour.
  const struct {
    TRect area;
    int w, h, align;
    TRect placed;
  } layouts[] = {
      {{0, 0, 101, 21}, 50, 10, 1, {26, 6, 101, 16}},  // 25.5 -> 26, 5.5 -> 6
      {{0, 0, 103, 23}, 50, 10, 1, {26, 6, 103, 16}},  // 26.5 -> 26, 6.5 -> 6
      {{0, 0, 100, 20}, 150, 30, 1, {0, 0, 100, 20}},  // too small: at the top left
      {{10, 0, 110, 20}, 40, 10, 2, {70, 5, 110, 15}}, // right
      {{10, 0, 110, 20}, 40, 10, 0, {10, 5, 110, 15}}, // left
      {{10, 0, 110, 20}, 0, 10, 2, {109, 5, 110, 15}}, // at least one pixel wide
  };
  for (const auto &l : layouts) {
    const TRect r = LabelEditorRect(l.area, l.w, l.h, l.align);
    EXPECT_EQ(r, l.placed) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}

// Every byte 6 pixels wide, every line 12 high.
class FixedMeasure : public taskmodel::ITextMeasure {
public:
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 12; }
};

// A 4 x 4 sheet of fixed cells, rows 20 and columns 60 pixels, its grid
// from (20, 100), and a text object at (40, 20)-(140, 60) above it.
class SurfaceMouseTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.emplace_back(text);
          return int(lib::IDOK);
        });
    auto sheet = BuildNewSheet(nullptr, "B1", 0, 4, 4, 20, 60);
    sheet->Report().GridOriginX = 20;
    sheet->Report().GridOriginY = 100;
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        sheet->Grid().Cell(r, c)->MakeFixed("", true);
    surface = std::make_unique<TSheetSurface>(std::move(sheet), "");
    mouse = std::make_unique<TSurfaceMouse>(*surface);
    mouse->Measure = &measure;
    mouse->ClientWidth = 400;
    mouse->ClientHeight = 300;
    AddText("HH1", {40, 20, 140, 60});
    taskmodel::GetUndoFactory().Clear();
    surface->SetModified(false);
  }
  void TearDown() override {
    mouse.reset();
    surface.reset();
    taskmodel::GetUndoFactory().Clear();
    designer::common::SetDesignerBoxFunction(nullptr);
  }

  model::TRPForm &Sheet() { return surface->Sheet(); }
  model::TRPdatagrid &Grid() { return surface->Sheet().Grid(); }
  THeadObjects &Objects() { return mouse->Objects(); }
  int UndoCount() { return taskmodel::GetUndoFactory().UndoCount(); }

  THeadObject &AddText(const std::string &name, const TRect &rect, int at = 0) {
    auto data = model::TRPDataHead::Create(name, model::hkText, rect, Sheet());
    data->TextActive = 0;
    data->Focused = 0;
    return Objects().Insert(THeadObject(name, std::move(data)), at);
  }
  TMouseAnswer Down(int x, int y, bool shift = false) {
    TMousePress press;
    press.Client = {x, y};
    press.Shift = shift;
    return mouse->MouseDown(press);
  }
  TMouseAnswer Move(int x, int y) {
    TMousePress press;
    press.Client = {x, y};
    return mouse->MouseMove(press);
  }
  TMouseAnswer Up(int x, int y) {
    TMousePress press;
    press.Client = {x, y};
    return mouse->MouseUp(press);
  }
  TMouseAnswer Drag(TPoint from, TPoint to) {
    Down(from.X, from.Y);
    Move((from.X + to.X) / 2, (from.Y + to.Y) / 2);
    Move(to.X, to.Y);
    return Up(to.X, to.Y);
  }

  FixedMeasure measure;
  std::vector<std::string> boxes;
  std::unique_ptr<TSheetSurface> surface;
  std::unique_ptr<TSurfaceMouse> mouse;
};

TEST_F(SurfaceMouseTest, AMoveCountsAboveThreePixels) {
  const struct {
    int dx, dy;
    bool moves;
  } cases[] = {{3, 3, false}, {-3, 0, false}, {4, 0, true}, {0, -4, true}, {4, 4, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
    THeadObject &object = Objects().At(0);
    const TRect before = object.Bounds();
    const int steps = UndoCount();
    surface->SetModified(false);
    // A press on the border, 2 pixels outside the rectangle, selects it.
    Drag({38, 40}, {38 + c.dx, 40 + c.dy});
    EXPECT_EQ(surface->EditState, esIdle);
    const TRect moved{before.Left + c.dx, before.Top + c.dy, before.Right + c.dx,
                      before.Bottom + c.dy};
    EXPECT_EQ(object.Bounds(), c.moves ? moved : before);
    EXPECT_EQ(UndoCount(), steps + (c.moves ? 1 : 0));
    EXPECT_EQ(surface->Modified(), c.moves);
    if (c.moves) {
      EXPECT_EQ(UndoSteps(1, nullptr), 1);
      EXPECT_EQ(Objects().At(0).Bounds(), before);
      EXPECT_EQ(Objects().At(0).Name, "HH1");
    }
  }
}

TEST_F(SurfaceMouseTest, ResizingAndMovingALineAreSavedAndUndone) {
  // Select by the border, then pull the bottom-right handle.
  Drag({38, 40}, {38, 40});
  ASSERT_EQ(mouse->SelectedIndex(), 0);
  Move(140, 60);
  EXPECT_EQ(mouse->HandleZone(), 2);
  Drag({140, 60}, {170, 90});
  EXPECT_EQ(Objects().At(0).Bounds(), (TRect{40, 20, 170, 90}));
  EXPECT_TRUE(surface->Modified());
  ASSERT_EQ(UndoCount(), 1);
  EXPECT_EQ(UndoKindOf(UndoResizeObject), 1);
  UndoSteps(1, nullptr);
  EXPECT_EQ(Objects().At(0).Bounds(), (TRect{40, 20, 140, 60}));

  // A line moved by the mouse changes the sheet too.
  Objects().Insert(THeadObject("LL", std::make_unique<model::TRPLine>(300, 20, 380, 20)));
  Objects().ClearObjectSelection();
  surface->SetModified(false);
  Drag({320, 20}, {320, 30});
  EXPECT_EQ(Objects().At(0).Line()->Y1, 30);
  EXPECT_TRUE(surface->Modified());
  // Its right end pulled on: the outline is a line along its axis, and the
  // end follows only across.
  Move(380, 30);
  ASSERT_EQ(mouse->HandleZone(), 6);
  Down(380, 30);
  Move(400, 45);
  const std::vector<TOutline> outlines = mouse->Outlines();
  ASSERT_EQ(outlines.size(), 1U);
  EXPECT_EQ(outlines[0].Kind, TOutline::Line);
  EXPECT_EQ(outlines[0].At, (TRect{300, 30, 400, 30}));
  Up(400, 45);
  const model::TRPLine &line = *Objects().At(0).Line();
  EXPECT_EQ((TRect{line.X1, line.Y1, line.X2, line.Y2}), (TRect{300, 30, 400, 30}));
}

TEST_F(SurfaceMouseTest, ToolsPlaceTextLineAndDataItems) {
  // A band of 10 by 10 places nothing; the tool's step stays open.
  mouse->StartTool(esPlaceText, "文字");
  Drag({300, 20}, {310, 30});
  EXPECT_EQ(Objects().Count(), 1);
  EXPECT_EQ(UndoCount(), 0);
  // 11 by 2 places a text as high as its font's text and 17.
  mouse->StartTool(esPlaceText, "文字");
  const TMouseAnswer placed = Drag({300, 20}, {311, 22});
  ASSERT_EQ(Objects().Count(), 2);
  EXPECT_TRUE(Objects().At(0).IsTextObject());
  EXPECT_EQ(Objects().At(0).Bounds(), (TRect{300, 20, 311, 20 + 12 + 17}));
  EXPECT_TRUE(placed.OpenLabelEditorEmpty);
  EXPECT_EQ(UndoCount(), 1);
  EXPECT_EQ(UndoKindOf("增加表头:文字"), 2);
  mouse->LabelEditorClosed();

  // The line tool: 8 right and 30 down is a vertical line.
  mouse->StartTool(esPlaceLine, "直线");
  Drag({300, 5}, {308, 35});
  ASSERT_NE(Objects().At(0).Line(), nullptr);
  const model::TRPLine &line = *Objects().At(0).Line();
  EXPECT_TRUE(line.IsVertical());
  EXPECT_EQ(Objects().At(0).Name, LineObjectName);
  EXPECT_EQ(mouse->SelectedIndex(), 0);

  // A data item: 12 "W" wide, one line and 4 high, a character item of
  // width 20 underlined; the virtual one is "@NAME@", numeric, without a
  // border.
  for (bool isVirtual : {false, true}) {
    SCOPED_TRACE(isVirtual);
    mouse->StartTool(esPlaceDataItem, "数据项");
    mouse->Frame.VirtualDataItem = isVirtual;
    Down(200, 10);
    EXPECT_EQ(surface->EditState, esIdle);
    EXPECT_FALSE(mouse->Frame.VirtualDataItem);
    const model::TRPDataHead &item = *Objects().At(0).Data();
    EXPECT_TRUE(Objects().At(0).IsDataItem());
    EXPECT_EQ(item.Rect(), (TRect{200, 10, 200 + 72, 10 + 16}));
    const taskmodel::TDataCell &def = *item.Data().Def();
    if (isVirtual) {
      EXPECT_EQ(item.Data().DataKind(), 'N');
      EXPECT_EQ(def.Extras().Prefix, "@" + Objects().At(0).Name + "@");
      EXPECT_EQ(item.BottomLine().Width, 0);
    } else {
      EXPECT_EQ(item.Data().DataKind(), 'C');
      EXPECT_EQ(def.Len, 20);
      EXPECT_EQ(item.BottomLine().Width, 1);
      EXPECT_EQ(item.TopLine().Width, 0);
    }
    Up(200, 10);
  }
  EXPECT_TRUE(surface->Modified());
}

TEST_F(SurfaceMouseTest, ShiftClicksGroupAndBandsSelect) {
  AddText("HH2", {160, 20, 220, 60});
  // Select HH1 by its border, then Shift-click it: a group member.
  Drag({38, 40}, {38, 40});
  ASSERT_EQ(mouse->SelectedIndex(), 1);
  Down(38, 40, true);
  EXPECT_FALSE(Objects().At(1).Selected());
  EXPECT_TRUE(Objects().At(1).Grouped());
  EXPECT_EQ(mouse->SelectedObject(), nullptr);
  // Shift-click HH2 joins it, Shift-click on HH1 again takes it out.
  Down(158, 40, true);
  EXPECT_TRUE(Objects().At(0).Grouped());
  EXPECT_TRUE(mouse->MultiSelected());
  Down(38, 40, true);
  EXPECT_FALSE(Objects().At(1).Grouped());
  EXPECT_TRUE(Objects().At(0).Grouped());

  // A band from left of the grid into it selects objects, not cells.
  Objects().ClearObjectSelection();
  Objects().Insert(THeadObject("LL", std::make_unique<model::TRPLine>(10, 105, 10, 175)));
  Objects().ClearObjectSelection();
  Down(5, 120);
  EXPECT_EQ(surface->EditState, esBandObjects);
  Move(60, 140);
  Up(100, 150);
  EXPECT_EQ(surface->EditState, esIdle);
  EXPECT_TRUE(Objects().At(0).Selected());
  EXPECT_FALSE(Grid().HasBlockSelection());
  // Inside the grid the band selects cells.
  Down(30, 110);
  EXPECT_EQ(surface->EditState, esBandGrid);
  Move(100, 130);
  Up(150, 150);
  EXPECT_TRUE(Grid().HasBlockSelection());
  EXPECT_EQ(Grid().Sel(), (model::TSel{1, 3, 1, 3}));
  // Bands of 5 pixels or less are clicks: the cell becomes current.
  Drag({200, 170}, {205, 165});
  EXPECT_EQ(Grid().CurRow(), 4);
  EXPECT_EQ(Grid().CurCol(), 4);
}

TEST_F(SurfaceMouseTest, TableLinesDrawnAndErased) {
  // Erasing: 4 pixels below the top edge and 2 inside the left edge takes
  // the left line when it can go, else the top line.
  surface->EditState = esEraseTableLines;
  const TRect b2 = Grid().CellRect(2, 2);
  Move(b2.Left + 2, b2.Top + 4);
  ASSERT_EQ(mouse->Outlines().size(), 1U);
  EXPECT_EQ(mouse->Outlines()[0].Kind, TOutline::Highlight);
  Down(b2.Left + 2, b2.Top + 4);
  Up(b2.Left + 2, b2.Top + 4);
  EXPECT_FALSE(Grid().Cell(2, 2)->IsMainCell());
  EXPECT_TRUE(Grid().Cell(1, 2)->IsMainCell());
  EXPECT_TRUE(surface->Modified());
  EXPECT_EQ(UndoCount(), 1);
  const TRect a4 = Grid().CellRect(4, 1);
  Down(a4.Left + 2, a4.Top + 4);
  EXPECT_FALSE(Grid().Cell(4, 1)->IsMainCell());
  EXPECT_EQ(UndoCount(), 2);
  EXPECT_EQ(UndoKindOf(UndoEraseTableLine), 5);
  UndoSteps(2, nullptr);
  EXPECT_TRUE(Grid().Cell(2, 2)->IsMainCell());
  EXPECT_TRUE(Grid().Cell(4, 1)->IsMainCell());

  // Drawing through a block splits it along the seam.
  Grid().CombineRect(1, 2, 2, 3);
  ASSERT_FALSE(Grid().Cell(3, 1)->IsMainCell());
  surface->EditState = esDrawTableLines;
  mouse->Frame.TableLineStyle = {0xFF, 2, 0};
  const int before = UndoCount();
  // Under 11 pixels across and 10 down no axis is taken: nothing drawn.
  Drag({25, 140}, {33, 141});
  EXPECT_EQ(UndoCount(), before);
  // Along the edge between rows 2 and 3 (y 140) the block is split there;
  // the pen gives width and style, the scheme the colour.
  const TMouseAnswer drawn = Drag({25, 140}, {130, 141});
  EXPECT_TRUE(Grid().Cell(3, 1)->IsMainCell());
  EXPECT_EQ(Grid().Cell(3, 1)->TopLine().Width, 2);
  EXPECT_EQ(Grid().Cell(3, 1)->TopLine().Style, 0);
  EXPECT_EQ(Grid().Cell(2, 1)->BottomLine().Width, 2);
  EXPECT_FALSE(drawn.AdjustFormulas);
  EXPECT_EQ(Grid().Rows(), 4);
  EXPECT_EQ(UndoCount(), before + 1);
  // Inside row 3 (y 150) the row is cut in two, each part at least 15.
  const TMouseAnswer cut = Drag({25, 150}, {130, 151});
  EXPECT_TRUE(cut.AdjustFormulas);
  ASSERT_EQ(Grid().Rows(), 5);
  EXPECT_EQ(Grid().RowHeight(3), 15);
  EXPECT_EQ(Grid().RowHeight(4), 15);
  EXPECT_EQ(UndoCount(), before + 2);
  std::vector<bool> refreshed;
  UndoSteps(2, [&](bool structural) { refreshed.push_back(structural); });
  EXPECT_EQ(Grid().Rows(), 4);
  EXPECT_FALSE(Grid().Cell(3, 1)->IsMainCell());
  EXPECT_EQ(refreshed, std::vector<bool>{true});
  // The object above the grid survived the whole-sheet undo.
  ASSERT_EQ(Objects().Count(), 1);
  EXPECT_EQ(Objects().At(0).Bounds(), (TRect{40, 20, 140, 60}));
}

TEST_F(SurfaceMouseTest, UndoKindsByDescription) {
  const struct {
    const char *description;
    int kind;
  } cases[] = {
      {"增加表头:文字", 2},
      {"删除表头", 2},
      {"粘贴表头", 2},
      {"叠放次序", 2},
      {"对象排列", 2},
      {"删除分析区", 3},
      {"重定位分析区", 3},
      {"画表格线", 5},
      {"合计行", 5},
      {"恢复成浮动表", 5},
      {"清单列表设置", 5},
      {"增加行", 5},
      {"浮动设置", 0},
      {"删除浮动设置", 0},
      {"改变表头大小", 1},
      {"改变多个表头位置", 1},
      {"表头编辑文字:键入abc", 1},
      {"表元属性", 1},
      {"居中对齐", 1},
      {"字体增大字号", 1},
      {"无此操作", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(UndoKindOf(c.description), c.kind) << c.description;
  // The cell kind keeps grid cells too: a text typed into a cell goes back.
  taskmodel::BeginUndoOperation("编辑文字");
  Grid().Cell(2, 2)->RecordUndo();
  Grid().Cell(2, 2)->MakeFixed("新文字", false);
  taskmodel::EndUndoOperation(true);
  UndoSteps(1, nullptr);
  EXPECT_EQ(Grid().Cell(2, 2)->Text(), "");
  RedoSteps(1, nullptr);
  EXPECT_EQ(Grid().Cell(2, 2)->Text(), "新文字");
}

TEST_F(SurfaceMouseTest, DeletedObjectsComeBackInOrderWithTheirPicture) {
  AddText("HH2", {160, 20, 220, 60}, 1);
  auto picture = model::TRPDataHead::Create("HH3", model::hkPicture, {240, 20, 300, 60}, Sheet());
  taskmodel::TRPpicture graphic;
  graphic.Name = "7";
  graphic.Data = "bytes";
  model::TRPpicture &resource = Objects().Pictures.Add(graphic, "a.bmp");
  picture->SetPicture(&resource, Objects().Pictures);
  Objects().Pictures.Release(resource);
  Objects().Insert(THeadObject("HH3", std::move(picture)), 2);
  Objects().PictureCounter = 8;
  ASSERT_EQ(Objects().Pictures.Count(), 1);

  taskmodel::BeginUndoOperation("删除表头");
  RecordSheetObjects(Sheet());
  Objects().RemoveAll();
  Objects().PictureCounter = 0;
  taskmodel::EndUndoOperation(true);
  EXPECT_EQ(Objects().Pictures.Count(), 0);
  EXPECT_TRUE(Sheet().Report().HeadCells.empty());

  UndoSteps(1, nullptr);
  ASSERT_EQ(Objects().Count(), 3);
  EXPECT_EQ(Objects().At(0).Name, "HH1");
  EXPECT_EQ(Objects().At(1).Name, "HH2");
  EXPECT_EQ(Objects().At(2).Name, "HH3");
  EXPECT_EQ(Objects().At(1).Bounds(), (TRect{160, 20, 220, 60}));
  EXPECT_EQ(Sheet().Report().HeadCells.size(), 3U);
  ASSERT_NE(Objects().At(2).Data()->Picture(), nullptr);
  EXPECT_EQ(Objects().At(2).Data()->Picture()->Graphic, graphic);
  EXPECT_EQ(Objects().Pictures.Count(), 1);
  EXPECT_EQ(Objects().PictureCounter, 8);
  // Redo deletes them again.
  RedoSteps(1, nullptr);
  EXPECT_EQ(Objects().Count(), 0);
}

TEST_F(SurfaceMouseTest, TwentyStepsEachWayAndOneRefresh) {
  for (int i = 0; i < 25; ++i) {
    taskmodel::BeginUndoOperation("对象排列");
    RecordSheetObjects(Sheet());
    Objects().At(0).MoveBy(1, 0);
    taskmodel::EndUndoOperation(true);
  }
  EXPECT_EQ(UndoCount(), 20);
  int refreshes = 0;
  bool structural = true;
  EXPECT_EQ(UndoSteps(25,
                      [&](bool s) {
                        ++refreshes;
                        structural = s;
                      }),
            20);
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(structural);
  EXPECT_EQ(Objects().At(0).Bounds().Left, 45);
  EXPECT_EQ(taskmodel::GetUndoFactory().RedoCount(), 20);
  EXPECT_EQ(RedoSteps(3, nullptr), 3);
  EXPECT_EQ(Objects().At(0).Bounds().Left, 48);
}

TEST_F(SurfaceMouseTest, PicksGoToTheHubAndDoubleClicksAsk) {
  std::vector<taskmodel::TCellRange> picked;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  const auto saved = hub.OnCellsPicked;
  hub.SetCellPickHandler(
      [&](taskmodel::TRpSheet *, taskmodel::TCellRange range) { picked.push_back(range); });
  mouse->Frame.DialogPicking = true;
  // From B2 to C3: one block; a click on D4: that cell.
  const TRect b2 = Grid().CellRect(2, 2), c3 = Grid().CellRect(3, 3), d4 = Grid().CellRect(4, 4);
  Down(b2.Left + 10, b2.Top + 10);
  Up(c3.Left + 10, c3.Top + 10);
  Down(d4.Left + 10, d4.Top + 10);
  Up(d4.Left + 10, d4.Top + 10);
  // As another copy's picker a block needs Shift; without it the cell
  // released on is sent.
  mouse->Frame.CellPickingMode = true;
  for (bool shift : {false, true}) {
    TMousePress press;
    press.Client = {b2.Left + 10, b2.Top + 10};
    press.Shift = shift;
    mouse->MouseDown(press);
    press.Client = {c3.Left + 10, c3.Top + 10};
    mouse->MouseUp(press);
  }
  mouse->Frame.CellPickingMode = false;
  hub.SetCellPickHandler(saved);
  mouse->Frame.DialogPicking = false;
  ASSERT_EQ(picked.size(), 4U);
  EXPECT_EQ(picked[0], (taskmodel::TCellRange{1, 1, 2, 2}));
  EXPECT_EQ(picked[1], (taskmodel::TCellRange{3, 3, 1, 1}));
  EXPECT_EQ(picked[2], (taskmodel::TCellRange{2, 2, 1, 1}));
  EXPECT_EQ(picked[3], (taskmodel::TCellRange{1, 1, 2, 2}));
  EXPECT_FALSE(Grid().Cell(4, 4)->Focused);

  // A click selects the cell; a double click asks for its editor.
  Down(d4.Left + 10, d4.Top + 10);
  Up(d4.Left + 10, d4.Top + 10);
  EXPECT_TRUE(Grid().Cell(4, 4)->Focused);
  const TMouseAnswer edit = mouse->DoubleClick();
  EXPECT_TRUE(edit.CellEditRequested);
  EXPECT_EQ(edit.EditRow, 4);
  EXPECT_EQ(edit.EditCol, 4);
  // On an object the window opens that object's dialog.
  Down(38, 40);
  Up(38, 40);
  const TMouseAnswer object = mouse->DoubleClick();
  EXPECT_EQ(object.ObjectDialog, 0);
  EXPECT_FALSE(object.NewPicture);
  EXPECT_TRUE(object.MissingPart.empty());
}

// Which release picks what: a data item gives its name, to the formula
// dialogs only where no cell is; on a variable-length sheet the formula
// and check-formula dialogs take picks only from the sheet in their own
// state, and elsewhere the release is a plain click on the cell; another
// copy's picker takes no data item.
TEST_F(SurfaceMouseTest, PicksOfDataItemsAndTheDefiningStates) {
  mouse->StartTool(esPlaceDataItem, "数据项");
  Down(200, 10);
  Up(200, 10);
  ASSERT_TRUE(Objects().At(0).IsDataItem());
  const std::string item = Objects().At(0).Name;
  mouse->SetObjectSelection(-1, false);
  Objects().ClearObjectSelection();

  std::vector<std::string> picked;
  taskmodel::TMessenger &hub = taskmodel::Messenger();
  const auto saved = hub.OnCellsPicked;
  hub.SetCellPickHandler([&](taskmodel::TRpSheet *sheet, taskmodel::TCellRange block) {
    taskmodel::TReport &clicked = *formula::ReportOfHubSheet(sheet);
    picked.push_back(formula::PickedCellName(clicked, clicked, block));
  });
  const TRect c3 = Grid().CellRect(3, 3);
  enum TDialog { Pick, Formula, Check, Picker };
  const struct {
    const char *name;
    TDialog dialog;
    bool varLength;
    std::uint8_t state;
    bool onItem;
    const char *expected; // nullptr: nothing picked
  } cases[] = {
      {"pick dialog, item", Pick, false, esIdle, true, "item"},
      {"formula, item", Formula, false, esIdle, true, "item"},
      {"formula, cell", Formula, false, esIdle, false, "C3"},
      {"formula, variable-length sheet elsewhere", Formula, true, esIdle, false, nullptr},
      {"formula, variable-length sheet defined", Formula, true, esFormulaPick, false, "C3"},
      {"check, variable-length sheet elsewhere", Check, true, esIdle, true, nullptr},
      {"check, variable-length sheet defined", Check, true, esCheckFormulaPick, true, "item"},
      {"check, basic sheet", Check, false, esIdle, false, "C3"},
      {"another copy's picker, item", Picker, false, esCellPick, true, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    picked.clear();
    Sheet().Report().Kind = c.varLength ? taskmodel::rkPlanar : taskmodel::rkFixed;
    ASSERT_EQ(Sheet().SheetKind(), c.varLength ? model::skVarLength : model::skBasic);
    surface->EditState = c.state;
    mouse->Frame.DialogPicking = true;
    mouse->Frame.FormulaDefining = c.dialog == Formula;
    mouse->Frame.CheckFormulaOpen = c.dialog == Check;
    mouse->Frame.CellPickingMode = c.dialog == Picker;
    Grid().SetCurrent(1, 1);
    const TPoint at = c.onItem ? TPoint{205, 15} : TPoint{c3.Left + 10, c3.Top + 10};
    Down(at.X, at.Y);
    Up(at.X, at.Y);
    if (c.expected == nullptr) {
      EXPECT_TRUE(picked.empty());
    } else {
      ASSERT_EQ(picked.size(), 1U);
      EXPECT_EQ(picked[0], std::string(c.expected) == "item" ? item : c.expected);
    }
    // A refused pick on a cell is a click: the cell becomes current.
    if (!c.expected && !c.onItem) {
      EXPECT_EQ(Grid().CurRow() * 10 + Grid().CurCol(), 33);
    }
  }
  mouse->Frame = {};
  surface->EditState = esIdle;
  hub.SetCellPickHandler(saved);
}

} // namespace
} // namespace designer::surface
