// Area templates kept in the user's copy of their files, areas moved on
// their sheet, and areas copied and pasted.
#include "designer/formula/area_templates.h"

#include <gtest/gtest.h>

#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "tests/designer/formula/analysis_fixture.h"
#include "tests/support/temp_dir.h"

namespace designer::formula {
namespace {

TEST(AreaTemplateStore, InstalledCopyReadUsersWritten) {
  testsupport::TempDir dir;
  const std::string installed = fs::FromNative(dir.file("inst")) + "\\";
  const std::string user = fs::FromNative(dir.file("user")) + "\\";
  // Only the installed folder is created; the user's has no file yet, so loading falls back to the
  // installed one.
  std::filesystem::create_directories(dir.file("inst"));
  // The second line has no name and is shown by its formula. The third has a name but no formula
  // and is skipped, which leaves two templates.
  const std::string shipped = "A1+B1\t合计\r\n$$/@@\r\n\t没有内容\r\n";
  testsupport::WriteFileBytes(dir.file("inst") + "/zbmodel.sys", shipped);

  TFxqmodelfactory store(installed, user);
  store.LoadAll();
  ASSERT_EQ(store.Count(0), 2u);
  EXPECT_EQ(store.At(0, 0).DisplayName(), "合计");
  EXPECT_EQ(store.At(1, 0).Value, "$$/@@");
  EXPECT_EQ(store.At(1, 0).DisplayName(), "$$/@@");
  EXPECT_EQ(store.Count(1), 0u);
  // Two templates plus four make six, one over the limit, so the oldest drops out and "$$/@@"
  // moves to the front.
  for (int i = 0; i < 4; ++i)
    store.Add(0, "X" + std::to_string(i), "");
  ASSERT_EQ(store.Count(0), TemplatesPerList);
  EXPECT_EQ(store.At(0, 0).Value, "$$/@@");
  store.SaveAll();

  // Saving writes only the user's copy; the installed file keeps its bytes.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("inst") + "/zbmodel.sys"), shipped);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("user") + "/zbmodel.sys"),
            "$$/@@\t\r\nX0\t\r\nX1\t\r\nX2\t\r\nX3\t\r\n");
  // A new store now prefers the user's copy, so X3 is found at the last place.
  TFxqmodelfactory again(installed, user);
  again.LoadAll();
  EXPECT_EQ(again.Count(0), TemplatesPerList);
  EXPECT_EQ(again.At(4, 0).Value, "X3");
}

class AreaPlacesTest : public designertest::DesignerAnalysisFixture {
protected:
  void SetUp() override {
    DesignerAnalysisFixture::SetUp();
    sheet = StatSheet("AN", taskmodel::rkFormatCalc, 12, 6);
  }
  // The returned reference outlives later calls: the list holds pointers, so growing it moves them
  // and not the areas.
  taskmodel::TFXQ &AddArea(taskmodel::TRect rect) {
    auto area = std::make_unique<taskmodel::TFXQ>(sheet.get(), host->task.get());
    area->FxqRect = rect;
    sheet->AnalysisAreas.push_back(std::move(area));
    return *sheet->AnalysisAreas.back();
  }
  std::unique_ptr<taskmodel::TReport> sheet;
};

TEST_F(AreaPlacesTest, Relocation) {
  taskmodel::TFXQ &area = AddArea({1, 1, 3, 2});
  AddArea({3, 9, 4, 10});
  // The target is given as row then column, while TRect starts with the left column. The area
  // stays three wide and two high, so C5 leads to E6.
  ASSERT_TRUE(RelocateArea(*sheet, area, 5, 3));
  EXPECT_EQ(area.FxqRect, (taskmodel::TRect{3, 5, 5, 6}));
  // Onto the other area, past the grid, or onto labels only: it stays.
  for (const auto &[row, col] : std::vector<std::pair<int, int>>{{8, 2}, {12, 1}, {1, 5}}) {
    // From (8,2) it would cover C9 of the other area, from (12,1) it needs row 13, and from (1,5)
    // it needs column 7. The rectangle must stay as it was after each refusal.
    EXPECT_FALSE(RelocateArea(*sheet, area, row, col)) << row << "," << col;
    EXPECT_EQ(area.FxqRect, (taskmodel::TRect{3, 5, 5, 6}));
  }
  // Turns A1:C2, exactly the size of the area, into labels, so the target holds no numeric cell.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      sheet->CellAt(r, c)->MainCell()->Kind = taskmodel::ckText;
  sheet->AfterLoad();
  EXPECT_FALSE(RelocateArea(*sheet, area, 1, 1));
}

TEST_F(AreaPlacesTest, CopyAndPaste) {
  TFxqCopyInfor clip;
  // An empty clipboard cannot be pasted, even onto free cells.
  EXPECT_FALSE(clip.CanPaste(*sheet, model::skStandardStat, 10, 2));
  clip.Add(AddArea({1, 1, 2, 2}));
  // Returns the number of areas pasted. The 2 by 2 area lands with its corner at B10 and so fills
  // B10:C11, which the next check runs into at C11.
  ASSERT_EQ(clip.PasteTo(*sheet, model::skStandardStat, 10, 2), 1u);
  EXPECT_EQ(sheet->AnalysisAreas.back()->FxqRect, (taskmodel::TRect{2, 10, 3, 11}));
  // Over an area or past the grid: refused.
  EXPECT_FALSE(clip.CanPaste(*sheet, model::skStandardStat, 11, 3));
  EXPECT_FALSE(clip.CanPaste(*sheet, model::skStandardStat, 12, 1));
  // A floating statistics sheet takes one area only.
  EXPECT_FALSE(clip.CanPaste(*sheet, model::skFloatStat, 5, 5));

  // Upper right and lower left share no top-left corner: nothing pasted.
  clip.Clear();
  // These two are never added to the sheet; the clipboard takes them directly.
  taskmodel::TFXQ upper(sheet.get(), host->task.get()), lower(sheet.get(), host->task.get());
  upper.FxqRect = {4, 1, 4, 1};
  lower.FxqRect = {1, 3, 1, 3};
  clip.Add(upper);
  clip.Add(lower);
  // D1 and A3 span A1:D3, whose corner A1 belongs to neither area.
  EXPECT_EQ(clip.Bounds(), (taskmodel::TRect{1, 1, 4, 3}));
  const std::size_t before = sheet->AnalysisAreas.size();
  EXPECT_EQ(clip.PasteTo(*sheet, model::skStandardStat, 5, 2), 0u);
  EXPECT_EQ(sheet->AnalysisAreas.size(), before);
}

} // namespace
} // namespace designer::formula
