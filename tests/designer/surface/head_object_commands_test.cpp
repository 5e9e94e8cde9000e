/*
 * Checks the commands that restack, delete, move, resize and align the objects standing around a
 * report's grid. The fixture builds a small sheet and an object list bound to it, and the tests
 * fill that list through small helpers and call the commands on it directly, without mouse or
 * window. List order is stacking order, with index 0 in front, so many checks compare names or
 * indexes. Message boxes are diverted into a vector, which lets a test see a refusal without a
 * dialog opening.
 */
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
    // The handler captures this fixture, so TearDown has to uninstall it before the fixture dies.
    // It answers IDOK at once and keeps only the text, not the caption or flags.
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned, QWidget *) {
          boxes.emplace_back(text);
          return int(lib::IDOK);
        });
    sheet = BuildNewSheet(nullptr, "B9", model::skBasic, 2, 2, 22, 72);
    objects = std::make_unique<THeadObjects>(*sheet);
  }
  void TearDown() override {
    // The list was built on a reference to the sheet, so it goes first. The member order below
    // gives the same sequence if the fixture is destroyed without this call.
    objects.reset();
    designer::common::SetDesignerBoxFunction(nullptr);
  }

  // Appends at the back of the stack. A later insertion may invalidate the returned reference, so
  // tests that add several objects fetch them again by index.
  THeadObject &Item(const char *name, std::uint8_t kind, taskmodel::TRect rect) {
    return objects->Insert(THeadObject(name, model::TRPDataHead::Create(name, kind, rect, *sheet)),
                           objects->Count());
  }
  THeadObject &Line(int x1, int y1, int x2, int y2) {
    return objects->Insert(THeadObject("LL", std::make_unique<model::TRPLine>(x1, y1, x2, y2)),
                           objects->Count());
  }
  THeadObject &Frame(taskmodel::TRect rect) {
    return objects->Insert(THeadObject("RR", std::make_unique<model::TRPRectFrame>(rect)),
                           objects->Count());
  }
  // The object's index as it stands.
  int At(const char *name) const { return objects->IndexOf(objects->Find(name)); }
  std::vector<std::string> Order() const {
    std::vector<std::string> names;
    for (int i = 0; i < objects->Count(); ++i)
      names.push_back(objects->At(i).Name);
    return names;
  }

  std::unique_ptr<model::TRPForm> sheet;
  std::unique_ptr<THeadObjects> objects;
  std::vector<std::string> boxes;
};

TEST_F(HeadObjectCommands, StackingOrderOfThreeObjects) {
  Item("HH1", model::hkText, {10, 10, 60, 30});
  Line(0, 40, 100, 40);
  Frame({5, 5, 80, 50});
  taskmodel::TRect rect;
  int index = 0;
  // The index is passed in and out: HH1 goes from 0 to the last place, 2, and the caller's index
  // follows it. The rectangle receives the bounds of the restacked object.
  EXPECT_TRUE(SendObjectToBack(*objects, index, rect));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(Order(), (std::vector<std::string>{"LL", "RR", "HH1"}));
  EXPECT_EQ(rect, (taskmodel::TRect{10, 10, 60, 30}));
  // Drawn first now, hit last: the line on top of it is hit at its place.
  EXPECT_EQ(objects->ObjectAt(30, 40), 0);
  index = 1;
  EXPECT_TRUE(BringObjectToFront(*objects, index, rect));
  EXPECT_EQ(Order(), (std::vector<std::string>{"RR", "LL", "HH1"}));
  // An index beyond the three objects is refused with false.
  index = 7;
  EXPECT_FALSE(BringObjectToFront(*objects, index, rect));
}

TEST_F(HeadObjectCommands, DeletingOneOrTheGroupAndTheStructureLock) {
  Item("HH1", model::hkText, {10, 10, 60, 30});
  Item("HH2", model::hkDataItem, {100, 10, 160, 30});
  Line(0, 40, 100, 40);
  Frame({5, 5, 80, 50});
  // References only once the list stops growing.
  THeadObject &text = objects->At(0), &data = objects->At(1), &line = objects->At(2);
  // A locked data item stays, even when another object is the selected one.
  TObjectDeleteRules rules;
  rules.StructureLock = 2;
  text.SetSelected(true);
  taskmodel::TRect rect;
  EXPECT_FALSE(DeleteObject(*objects, At("HH2"), rules, rect));
  EXPECT_EQ(boxes, std::vector<std::string>{model::DbStructureBreakText});
  EXPECT_EQ(objects->Count(), 4);
  // The group: the marked text and line go, the marked locked item stays.
  text.SetGrouped(true);
  data.SetGrouped(true);
  line.SetGrouped(true);
  boxes.clear();
  EXPECT_TRUE(DeleteSelectedObjects(*objects, rules, rect));
  EXPECT_EQ(Order(), (std::vector<std::string>{"HH2", "RR"}));
  EXPECT_EQ(rect.Left, 0);
  EXPECT_EQ(rect.Right, 100);
  EXPECT_EQ(boxes.size(), 1u);
  // Unlocked, the item goes and its head cell leaves the report.
  rules.StructureLock = 0;
  const std::size_t heads = sheet->Report().HeadCells.size();
  EXPECT_TRUE(DeleteObject(*objects, 0, rules, rect));
  EXPECT_EQ(rect, (taskmodel::TRect{100, 10, 160, 30}));
  EXPECT_EQ(sheet->Report().HeadCells.size(), heads - 1);
  EXPECT_EQ(Order(), std::vector<std::string>{"RR"});
}

TEST_F(HeadObjectCommands, TheLastPictureObjectTakesItsPictureAlong) {
  model::TPictureList &pictures = objects->Pictures;
  // Pictures are counted by reference. Add leaves one reference with the caller and each
  // SetPicture takes another, so after the Release below the two objects alone hold the picture:
  // the first deletion leaves it listed, the second drops it.
  model::TRPpicture &picture = pictures.Add(taskmodel::TRPpicture{"7"}, "a.bmp");
  Item("HH1", model::hkPicture, {0, 0, 20, 20});
  Item("HH2", model::hkPicture, {30, 0, 50, 20});
  THeadObject &first = objects->At(0), &second = objects->At(1);
  first.Data()->SetPicture(&picture, pictures);
  second.Data()->SetPicture(&picture, pictures);
  pictures.Release(picture); // the loader's own reference
  taskmodel::TRect rect;
  ASSERT_TRUE(DeleteObject(*objects, At("HH1"), {}, rect));
  EXPECT_EQ(pictures.Count(), 1);
  ASSERT_TRUE(DeleteObject(*objects, At("HH2"), {}, rect));
  EXPECT_EQ(pictures.Count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(HeadObjectCommands, KeyboardStepsMoveAndResize) {
  Item("HH1", model::hkText, {10, 10, 60, 30});
  Line(5, 0, 5, 50);
  Frame({0, 0, 40, 40});
  THeadObject &text = objects->At(0), &vertical = objects->At(1), &frame = objects->At(2);
  taskmodel::TRect repaint;
  // A zero step reports false, meaning nothing moved.
  EXPECT_FALSE(MoveObjectBy(text, 0, 0, repaint));
  EXPECT_TRUE(MoveObjectBy(text, 1, -2, repaint));
  EXPECT_EQ(text.Data()->Rect(), (taskmodel::TRect{11, 8, 61, 28}));
  // The repaint area covers the old and the new place: {10, 10, 60, 30} joined with {11, 8, 61,
  // 28}.
  EXPECT_EQ(repaint, (taskmodel::TRect{10, 8, 61, 30}));
  const model::TRPLine &line = *vertical.Line();
  EXPECT_TRUE(MoveObjectBy(vertical, 2, 3, repaint));
  EXPECT_EQ(std::vector<int>({line.X1, line.Y1, line.X2, line.Y2}),
            std::vector<int>({7, 3, 7, 53}));
  // A right edge moved past the left becomes the left.
  EXPECT_TRUE(ResizeObjectBy(frame, -50, 5, repaint));
  // The right edge lands at 40 - 50 = -10, left of 0, so the two swap; the bottom is simply 40 +
  // 5.
  EXPECT_EQ(frame.Frame()->Rect, (taskmodel::TRect{-10, 0, 0, 45}));
  // A vertical line resizes only along its length, so the 9 across is ignored. Its lower end goes
  // from 53 to -7, above the upper end at 3, and the ends swap.
  EXPECT_TRUE(ResizeObjectBy(vertical, 9, -60, repaint));
  EXPECT_EQ(std::vector<int>({line.X1, line.Y1, line.X2, line.Y2}),
            std::vector<int>({7, -7, 7, 3}));
}

TEST_F(HeadObjectCommands, ObjectsKeepTheirPlaceBesideTheGrid) {
  Item("HH1", model::hkText, {10, 40, 60, 60});
  Item("HH2", model::hkText, {10, 220, 60, 240});
  Item("HH3", model::hkText, {10, 150, 60, 160});
  Line(0, 210, 300, 210);
  Line(5, 20, 5, 90);
  THeadObject &header = objects->At(0), &footer = objects->At(1), &inside = objects->At(2);
  const model::TRPLine &rule = *objects->At(3).Line(), &post = *objects->At(4).Line();
  // Two rows of 22 pixels added at the top: the grid grows downwards.
  EXPECT_FALSE(KeepHeadItemsBesideGrid(*objects, {0, 100, 300, 200}, {0, 100, 300, 244}));
  EXPECT_EQ(header.Data()->Rect(), (taskmodel::TRect{10, 40, 60, 60}));
  // The grid's bottom went from 200 to 244, so what lies below it shifts by 44: the footer from
  // 220 to 264, the rule from 210 to 254. The item within the old grid's height stays put.
  EXPECT_EQ(footer.Data()->Rect(), (taskmodel::TRect{10, 264, 60, 284}));
  EXPECT_EQ(inside.Data()->Rect(), (taskmodel::TRect{10, 150, 60, 160}));
  EXPECT_EQ(rule.Y1, 254);
  EXPECT_EQ(post.Y1, 20);
  // The grid moved down by 20: the header and the post keep their
  // distance to its top.
  EXPECT_FALSE(KeepHeadItemsBesideGrid(*objects, {0, 100, 300, 244}, {0, 120, 300, 264}));
  EXPECT_EQ(header.Data()->Rect(), (taskmodel::TRect{10, 60, 60, 80}));
  EXPECT_EQ(std::make_pair(post.Y1, post.Y2), std::make_pair(40, 110));
  // Identical old and new grids answer true, while both changed grids above answered false.
  EXPECT_TRUE(KeepHeadItemsBesideGrid(*objects, {0, 120, 300, 264}, {0, 120, 300, 264}));
}

// Centring rounds the grid's middle and half the item's width separately, then subtracts. For
// width 51 in 0 to 301 that is 150 - 26 = 124, where rounding the difference once, (301 - 51) / 2,
// would give 125.
TEST_F(HeadObjectCommands, PlacementOnTheGridRoundsHalvesToEven) {
  const struct {
    int placement, width, gridLeft, gridRight, wantLeft;
  } cases[] = {
      {0, 50, 7, 300, 7},    {2, 50, 7, 300, 250}, {1, 51, 0, 301, 124}, // 150.5 -> 150, 25.5 -> 26
      {1, 53, 0, 303, 126},                                              // 151.5 -> 152, 26.5 -> 26
      {1, 50, 10, 310, 135},
  };
  // Indexed by placement: the stored option numbers run differently, with centre (1) kept as 3 and
  // right (2) as 2.
  constexpr std::uint8_t kOptions[] = {1, 3, 2};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.wantLeft);
    THeadObject &item = Item("HH1", model::hkText, {0, 0, c.width, 20});
    PlaceHeadItem(item, c.placement, c.gridLeft, c.gridRight);
    EXPECT_EQ(item.Data()->Rect().Left, c.wantLeft);
    EXPECT_EQ(item.Data()->Rect().Right - item.Data()->Rect().Left, c.width);
    EXPECT_EQ(item.Data()->Layout().Horizontal(), c.placement);
    EXPECT_EQ(item.Data()->HoriAlignOption(), kOptions[c.placement]);
  }
  // The alignment option places the items; a manual one stays.
  objects->RemoveAll();
  // Option 2 aligns right, so a width of 40 in a grid ending at 100 starts at 60. HH2 keeps the
  // option it was created with and stays at 5, and the line is passed over.
  Item("HH1", model::hkText, {0, 0, 40, 20}).Data()->Head().HoriAlignOption = 2;
  Item("HH2", model::hkText, {5, 0, 45, 20});
  Line(0, 5, 10, 5);
  AlignHeadItems(*objects, 0, 100);
  EXPECT_EQ(objects->At(0).Data()->Rect().Left, 60);
  EXPECT_EQ(objects->At(1).Data()->Rect().Left, 5);
  EXPECT_EQ(objects->At(2).Line()->X1, 0);
}

} // namespace
} // namespace designer::surface
