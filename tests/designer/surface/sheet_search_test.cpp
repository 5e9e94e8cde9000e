// Find and replace over the text cells of a sheet.
#include "designer/surface/sheet_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "designer/surface/undo_kinds.h"
#include "taskmodel/undo/undo_framework.h"

namespace designer::surface {
namespace {

class SheetSearch : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterDesignUndoKinds();
    taskmodel::GetUndoFactory().Clear();
    auto made = task.NewSheet("B1", model::skBasic, 3, 3);
    sheet = made.get();
    task.AddSheet(std::move(made));
  }
  void TearDown() override { taskmodel::GetUndoFactory().Clear(); }
  // Rows of texts; "#" starts a data cell's value.
  void Fill(const std::vector<std::vector<std::string>> &rows) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        model::TRPCell &cell = *sheet->Grid().Cell(r + 1, c + 1);
        const std::string &text = rows[r][c];
        if (!text.empty() && text[0] == '#')
          cell.Main()->Text = text.substr(1); // a data cell keeps its text
        else
          cell.MakeFixed(text, false);
      }
  }
  std::string Text(int row, int col) { return sheet->Grid().Cell(row, col)->Text(); }

  model::TRpProject task;
  model::TRPForm *sheet = nullptr;
};

TEST_F(SheetSearch, FindAndReplaceCases) {
  struct Case {
    const char *what;
    std::string find, replace;
    bool wholeWord, all;
    std::vector<std::string> after; // rows 1 to 3 of column 1 and (1, 2)
    int replaced;
  };
  // Column 1: "1元元", "ab Ab", "元"; (1, 2) "元旦"; (2, 2) a data cell "元".
  const std::vector<Case> cases = {
      {"every occurrence within the cell",
       "元",
       "万元",
       false,
       false,
       {"1万元万元", "ab Ab", "元", "元旦"},
       1},
      {"replace all", "元", "万元", false, true, {"1万元万元", "ab Ab", "万元", "万元旦"}, 3},
      {"whole word takes only the whole text",
       "元",
       "圆",
       true,
       true,
       {"1元元", "ab Ab", "圆", "元旦"},
       1},
      {"only what the case-sensitive match found",
       "Ab",
       "X",
       false,
       true,
       {"1元元", "ab X", "元", "元旦"},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fill({{"1元元", "元旦", ""}, {"ab Ab", "#元", ""}, {"元", "", ""}});
    TSheetSearch search(*sheet);
    search.Start();
    bool finished = false;
    EXPECT_EQ(search.Replace(c.find, c.replace, c.wholeWord, c.all, finished), c.replaced);
    EXPECT_EQ(finished, c.all);
    search.Close();
    EXPECT_EQ((std::vector<std::string>{Text(1, 1), Text(2, 1), Text(3, 1), Text(1, 2)}), c.after);
    EXPECT_EQ(Text(2, 2), "元");
    // One undo puts every replacement back.
    ASSERT_EQ(taskmodel::GetUndoFactory().UndoCount(), 1);
    UndoSteps(1, {});
    EXPECT_EQ(Text(1, 1), "1元元");
    EXPECT_EQ(Text(3, 1), "元");
    EXPECT_EQ(Text(1, 2), "元旦");
    taskmodel::GetUndoFactory().Clear();
  }
}

TEST_F(SheetSearch, FindWalksOnAndWrapsThroughTheEnd) {
  Fill({{"", "合计", ""}, {"#合计", "", ""}, {"", "", "小计"}});
  std::vector<std::pair<int, int>> moves;
  // The start (3, 1) is a corner: the match in row 1 lies before it.
  sheet->Grid().SetCurrent(3, 1);
  TSheetSearch search(*sheet);
  search.OnCurrent = [&](int row, int col) { moves.push_back({row, col}); };
  search.Start();
  EXPECT_FALSE(search.Find("合计", false));
  EXPECT_EQ(sheet->Grid().CurRow(), 1);
  EXPECT_TRUE(search.Find("合计", false));
  EXPECT_EQ(moves.back(), std::make_pair(1, 2));
  EXPECT_FALSE(search.Find("合计", false)); // the data cell is not searched
  // Whole word misses a cell that only holds the text.
  EXPECT_FALSE(search.Find("计", true));
  EXPECT_TRUE(search.Find("计", false));
  EXPECT_TRUE(search.Find("计", false));
  EXPECT_EQ(moves.back(), std::make_pair(3, 3));
  search.Close();
  EXPECT_EQ(taskmodel::GetUndoFactory().UndoCount(), 0);
  // A block collapses and the search starts at (1, 1); an inner current
  // cell starts at (1, 1) too.
  sheet->Grid().SetSelection(2, 3, 2, 3);
  TSheetSearch again(*sheet);
  again.Start();
  EXPECT_FALSE(sheet->Grid().HasBlockSelection());
  EXPECT_EQ(std::make_pair(again.SearchRow, again.SearchCol), std::make_pair(1, 1));
  again.Close();
}

TEST_F(SheetSearch, TheLastCellIsNotReplacedTwice) {
  Fill({{"", "", ""}, {"", "", ""}, {"", "", "元"}});
  TSheetSearch search(*sheet);
  search.Start();
  bool finished = false;
  EXPECT_EQ(search.Replace("元", "万元", false, false, finished), 1);
  EXPECT_EQ(search.Replace("元", "万元", false, false, finished), 0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(Text(3, 3), "万元");
  search.Close();
}

} // namespace
} // namespace designer::surface
