#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/head_object_commands.h"
#include "designer/surface/sheet_surface.h"
#include "lib/class/message_box_kinds.h"
#include "tests/support/qt_application.h"

namespace designer::surface {
namespace {

class HeadObjectCommands : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.emplace_back(text);
          return int(lib::IDOK);
        });
    sheet = BuildNewSheet(nullptr, "B9", model::skBasic, 2, 2, 22, 72);
  }
  void TearDown() override { designer::common::SetDesignerBoxFunction(nullptr); }

  TStackedObject &Item(const char *name, std::uint8_t kind, taskmodel::TRect rect) {
    auto object = std::make_unique<TStackedObject>();
    object->Name = name;
    object->Item = model::TRPDataHead::Create(name, kind, rect, *sheet);
    return objects.Add(std::move(object));
  }
  TStackedObject &Line(int x1, int y1, int x2, int y2) {
    auto object = std::make_unique<TStackedObject>();
    object->Name = "LL";
    object->Line = std::make_unique<model::TRPLine>(x1, y1, x2, y2);
    return objects.Add(std::move(object));
  }
  TStackedObject &Frame(taskmodel::TRect rect) {
    auto object = std::make_unique<TStackedObject>();
    object->Name = "RR";
    object->Frame = std::make_unique<model::TRPRectFrame>(rect);
    return objects.Add(std::move(object));
  }
  std::vector<std::string> Order() const {
    std::vector<std::string> names;
    for (const auto &object : objects.Items)
      names.push_back(object->Name);
    return names;
  }

  std::unique_ptr<model::TRPForm> sheet;
  model::TPictureList pictures;
  TObjectStack objects{pictures};
  std::vector<std::string> boxes;
};

TEST_F(HeadObjectCommands, StackingOrderOfThreeObjects) {
  TStackedObject &text = Item("HH1", model::hkText, {10, 10, 60, 30});
  Line(0, 40, 100, 40);
  Frame({5, 5, 80, 50});
  taskmodel::TRect rect;
  EXPECT_TRUE(objects.SendObjectToBack(&text, rect));
  EXPECT_EQ(Order(), (std::vector<std::string>{"LL", "RR", "HH1"}));
  EXPECT_EQ(rect, (taskmodel::TRect{10, 10, 60, 30}));
  EXPECT_TRUE(objects.BringObjectToFront(objects.Items[1].get(), rect));
  EXPECT_EQ(Order(), (std::vector<std::string>{"RR", "LL", "HH1"}));
  TStackedObject stranger;
  EXPECT_FALSE(objects.BringObjectToFront(&stranger, rect));
}

TEST_F(HeadObjectCommands, DeletingOneOrTheGroupAndTheStructureLock) {
  TStackedObject &text = Item("HH1", model::hkText, {10, 10, 60, 30});
  TStackedObject &data = Item("HH2", model::hkDataItem, {100, 10, 160, 30});
  TStackedObject &line = Line(0, 40, 100, 40);
  Frame({5, 5, 80, 50});
  // A locked data item stays, even when another object is the selected one.
  objects.StructureLock = 2;
  objects.SelectedObject = &text;
  taskmodel::TRect rect;
  EXPECT_FALSE(objects.DeleteObject(&data, rect));
  EXPECT_EQ(boxes, std::vector<std::string>{model::DbStructureBreakText});
  EXPECT_EQ(objects.Items.size(), 4u);
  // The group: the marked text and line go, the marked locked item stays.
  text.Item->MultiSelected = 1;
  data.Item->MultiSelected = 1;
  line.Line->MultiSelected = 1;
  boxes.clear();
  EXPECT_TRUE(objects.DeleteSelectedObjects(rect));
  EXPECT_EQ(Order(), (std::vector<std::string>{"HH2", "RR"}));
  EXPECT_EQ(rect.Left, 0);
  EXPECT_EQ(rect.Right, 100);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(objects.SelectedObject, nullptr);
  // Unlocked, the item goes and its head cell leaves the report.
  objects.StructureLock = 0;
  const std::size_t heads = sheet->Report().HeadCells.size();
  EXPECT_TRUE(objects.DeleteObject(objects.Items[0].get(), rect));
  EXPECT_EQ(rect, (taskmodel::TRect{100, 10, 160, 30}));
  EXPECT_EQ(sheet->Report().HeadCells.size(), heads - 1);
  EXPECT_EQ(Order(), std::vector<std::string>{"RR"});
}

TEST_F(HeadObjectCommands, TheLastPictureObjectTakesItsPictureAlong) {
  model::TRPpicture &picture = pictures.Add(taskmodel::TRPpicture{}, "a.bmp");
  TStackedObject &first = Item("HH1", model::hkPicture, {0, 0, 20, 20});
  TStackedObject &second = Item("HH2", model::hkPicture, {30, 0, 50, 20});
  first.Item->SetPicture(&picture, pictures);
  second.Item->SetPicture(&picture, pictures);
  pictures.Release(picture); // the loader's own reference
  taskmodel::TRect rect;
  ASSERT_TRUE(objects.DeleteObject(&first, rect));
  EXPECT_EQ(pictures.Count(), 1);
  ASSERT_TRUE(objects.DeleteObject(&second, rect));
  EXPECT_EQ(pictures.Count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HeadObjectCommands, KeyboardStepsMoveAndResize) {
  TStackedObject &text = Item("HH1", model::hkText, {10, 10, 60, 30});
  TStackedObject &vertical = Line(5, 0, 5, 50);
  TStackedObject &frame = Frame({0, 0, 40, 40});
  taskmodel::TRect repaint;
  EXPECT_FALSE(objects.MoveObjectBy(text, 0, 0, repaint));
  EXPECT_TRUE(objects.MoveObjectBy(text, 1, -2, repaint));
  EXPECT_EQ(text.Item->Rect(), (taskmodel::TRect{11, 8, 61, 28}));
  EXPECT_EQ(repaint, (taskmodel::TRect{10, 8, 61, 30}));
  EXPECT_TRUE(objects.MoveObjectBy(vertical, 2, 3, repaint));
  EXPECT_EQ(std::vector<int>(
                {vertical.Line->X1, vertical.Line->Y1, vertical.Line->X2, vertical.Line->Y2}),
            std::vector<int>({7, 3, 7, 53}));
  // A right edge moved past the left becomes the left.
  EXPECT_TRUE(objects.ResizeObjectBy(frame, -50, 5, repaint));
  EXPECT_EQ(frame.Frame->Rect, (taskmodel::TRect{-10, 0, 0, 45}));
  EXPECT_TRUE(objects.ResizeObjectBy(vertical, 9, -60, repaint));
  EXPECT_EQ(std::vector<int>(
                {vertical.Line->X1, vertical.Line->Y1, vertical.Line->X2, vertical.Line->Y2}),
            std::vector<int>({7, -7, 7, 3}));
}

TEST_F(HeadObjectCommands, ObjectsKeepTheirPlaceBesideTheGrid) {
  TStackedObject &header = Item("HH1", model::hkText, {10, 40, 60, 60});
  TStackedObject &footer = Item("HH2", model::hkText, {10, 220, 60, 240});
  TStackedObject &inside = Item("HH3", model::hkText, {10, 150, 60, 160});
  TStackedObject &rule = Line(0, 210, 300, 210);
  TStackedObject &post = Line(5, 20, 5, 90);
  // Two rows of 22 pixels added at the top: the grid grows downwards.
  EXPECT_FALSE(objects.KeepHeadItemsBesideGrid({0, 100, 300, 200}, {0, 100, 300, 244}));
  EXPECT_EQ(header.Item->Rect(), (taskmodel::TRect{10, 40, 60, 60}));
  EXPECT_EQ(footer.Item->Rect(), (taskmodel::TRect{10, 264, 60, 284}));
  EXPECT_EQ(inside.Item->Rect(), (taskmodel::TRect{10, 150, 60, 160}));
  EXPECT_EQ(rule.Line->Y1, 254);
  EXPECT_EQ(post.Line->Y1, 20);
  // The grid moved down by 20: the header and the post keep their
  // distance to its top.
  EXPECT_FALSE(objects.KeepHeadItemsBesideGrid({0, 100, 300, 244}, {0, 120, 300, 264}));
  EXPECT_EQ(header.Item->Rect(), (taskmodel::TRect{10, 60, 60, 80}));
  EXPECT_EQ(std::make_pair(post.Line->Y1, post.Line->Y2), std::make_pair(40, 110));
  EXPECT_TRUE(objects.KeepHeadItemsBesideGrid({0, 120, 300, 264}, {0, 120, 300, 264}));
}

TEST_F(HeadObjectCommands, PlacementOnTheGridRoundsHalvesToEven) {
  const struct {
    int placement, width, gridLeft, gridRight, wantLeft;
  } cases[] = {
      {0, 50, 7, 300, 7},    {2, 50, 7, 300, 250}, {1, 51, 0, 301, 124}, // 150.5 -> 150, 25.5 -> 26
      {1, 53, 0, 303, 126},                                              // 151.5 -> 152, 26.5 -> 26
      {1, 50, 10, 310, 135},
  };
  constexpr std::uint8_t kOptions[] = {1, 3, 2};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.wantLeft);
    TStackedObject &item = Item("HH1", model::hkText, {0, 0, c.width, 20});
    objects.PlaceHeadItem(item, c.placement, c.gridLeft, c.gridRight);
    EXPECT_EQ(item.Item->Rect().Left, c.wantLeft);
    EXPECT_EQ(item.Item->Rect().Right - item.Item->Rect().Left, c.width);
    EXPECT_EQ(item.Item->Layout().Horizontal(), c.placement);
    EXPECT_EQ(item.Item->HoriAlignOption(), kOptions[c.placement]);
  }
  // The alignment option places the items; a manual one stays.
  objects.Items.clear();
  TStackedObject &right = Item("HH1", model::hkText, {0, 0, 40, 20});
  right.Item->Head().HoriAlignOption = 2;
  TStackedObject &manual = Item("HH2", model::hkText, {5, 0, 45, 20});
  TStackedObject &line = Line(0, 5, 10, 5);
  objects.AlignHeadItems(0, 100);
  EXPECT_EQ(right.Item->Rect().Left, 60);
  EXPECT_EQ(manual.Item->Rect().Left, 5);
  EXPECT_EQ(line.Line->X1, 0);
}

} // namespace
} // namespace designer::surface
