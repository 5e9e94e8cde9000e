/*
 * Checks how analysis areas are found, placed and deleted on a 6 x 6 sheet. The fixture puts four
 * areas into the sheet's report and replaces the designer's message box with one that records the
 * text and answers from a flag. The tests move the grid's current cell, which serves as the
 * selection, and then compare area pointers, box texts and what remains in the report's list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/common/design_boxes.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/area_commands.h"
#include "designer/surface/sheet_surface.h"
#include "lib/class/message_box_kinds.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/reports/report.h"
#include "tests/support/qt_application.h"

namespace designer::surface {
namespace {

class AreaCommands : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_surface_tests");
    designer::common::SetDesignerBoxFunction(
        [this](std::string_view text, std::string_view, unsigned kind, QWidget *) {
          boxes.emplace_back(text);
          // The low four bits of the kind hold the button set and the icon bits lie above them, so
          // they are masked off before the comparison. Questions are answered from the flag.
          if ((kind & 0xF) == lib::MB_OK)
            return int(lib::IDOK);
          return int(yes ? lib::IDYES : lib::IDNO);
        });
    sheet = BuildNewSheet(nullptr, "B9", model::skBasic, 6, 6, 22, 72);
    // Three areas crossing at C3, one apart at F6.
    for (const taskmodel::TRect r : {taskmodel::TRect{1, 1, 3, 3}, taskmodel::TRect{3, 3, 4, 4},
                                     taskmodel::TRect{3, 2, 5, 3}, taskmodel::TRect{6, 6, 6, 6}})
      sheet->Report()
          .AnalysisAreas.emplace_back(std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr))
          ->FxqRect = r;
  }
  // The box function captures the fixture, so it must be gone before the fixture is.
  void TearDown() override { designer::common::SetDesignerBoxFunction(nullptr); }
  const taskmodel::TFXQ *Area(int index) const {
    return sheet->Report().AnalysisAreas[static_cast<std::size_t>(index)].get();
  }

  std::unique_ptr<model::TRPForm> sheet;
  std::vector<std::string> boxes;
  bool yes = true;
};

TEST_F(AreaCommands, AreasUnderCellsAndRectangles) {
  EXPECT_EQ(FxqAt(sheet->Report(), 3, 3), Area(0)); // the first in list order
  EXPECT_EQ(FxqAt(sheet->Report(), 4, 4), Area(1));
  EXPECT_EQ(FxqAt(sheet->Report(), 6, 1), nullptr);
  EXPECT_EQ(AreaCovering(*sheet, {1, 2, 1, 2}), Area(0));
  EXPECT_EQ(AreaCovering(*sheet, {6, 6, 6, 6}), Area(3));
  EXPECT_EQ(AreaCovering(*sheet, {3, 3, 1, 4}), nullptr) << "two areas";
  EXPECT_EQ(AreaCovering(*sheet, {5, 6, 6, 6}), nullptr) << "a cell outside";
  // The four numbers are two bounds for one axis, then two for the other: {5, 6, 5, 6} is a 2 x 2
  // block that includes F6. Passing area 3 leaves it out of the overlap test, as when an area is
  // resized; with null the same block collides with it.
  EXPECT_TRUE(CanPlaceFxq(*sheet, Area(3), {5, 6, 5, 6}));
  EXPECT_FALSE(CanPlaceFxq(*sheet, nullptr, {5, 6, 5, 6}));
  EXPECT_FALSE(CanPlaceFxq(*sheet, nullptr, {6, 7, 1, 1})) << "beyond the grid";
  sheet->Grid().SetCurrent(6, 1);
  EXPECT_TRUE(SelectionFreeOfAreas(*sheet));
  EXPECT_FALSE(SelectionHasAreas(*sheet));
  sheet->Grid().SetCurrent(2, 4);
  EXPECT_TRUE(SelectionHasAreas(*sheet));
}

TEST_F(AreaCommands, DeletingAsksOnceForEveryAreaTheSelectionMeets) {
  // C3 lies in the first three areas, so one question stands for three deletions.
  sheet->Grid().SetCurrent(3, 3);
  yes = false;
  EXPECT_FALSE(DeleteAreasInSelection(*sheet));
  EXPECT_EQ(sheet->Report().AnalysisAreas.size(), 4u);
  yes = true;
  boxes.clear();
  EXPECT_TRUE(DeleteAreasInSelection(*sheet));
  EXPECT_EQ(boxes, std::vector<std::string>{DeleteAreasQuestion});
  ASSERT_EQ(sheet->Report().AnalysisAreas.size(), 1u);
  EXPECT_EQ(Area(0)->FxqRect.Left, 6);
  // Nothing under the selection, then no areas left.
  boxes.clear();
  // The current cell is still C3, while the one area left is at F6.
  EXPECT_FALSE(DeleteAreasInSelection(*sheet));
  EXPECT_EQ(boxes, std::vector<std::string>{NoAreaSelectedText});
  sheet->Report().AnalysisAreas.clear();
  boxes.clear();
  EXPECT_FALSE(DeleteAreasInSelection(*sheet));
  EXPECT_EQ(boxes, std::vector<std::string>{NoAreasOnSheetText});
}

} // namespace
} // namespace designer::surface
