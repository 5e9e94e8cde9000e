// Automatic naming of data cells from their row and column titles, by the
// task's rule files as the rules dialog writes them.
#include "designer/surface/auto_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/undo/undo_framework.h"
#include "tests/support/temp_dir.h"

namespace designer::surface {
namespace {

// Rule lines of the four lists, each joined by "|".
struct Rules {
  // The order is prefix, suffix, equal, left, so a case may give just the first lists. The
  // defaults are empty strings because WriteRules builds a std::string from each pointer, which
  // must not be null.
  const char *prefix = "", *suffix = "", *equal = "", *left = "";
};

class AutoNaming : public ::testing::Test {
protected:
  void SetUp() override { task.TaskFolder = fs::FromNative(dir.path().string()) + "\\"; }

  void WriteRules(const Rules &rules) {
    const char *lists[] = {rules.prefix, rules.suffix, rules.equal, rules.left};
    const char *words[] = {"_Prefix", "_sufix", "_equal", "_left"};
    // The four files are rewritten on each call, empty lists included, so rules of an earlier case
    // cannot linger in the task's folder.
    for (int i = 0; i < 4; ++i) {
      std::string text = lists[i];
      std::string bytes;
      // "a|b" gives "a" and "b", each ended by CR LF: from goes 0, 2, 4 and stops beyond the size
      // 3. A trailing bar adds one empty line, since from may equal the size; an empty list writes
      // no line at all.
      for (std::size_t from = 0; !text.empty() && from <= text.size();) {
        std::size_t bar = text.find('|', from);
        if (bar == std::string::npos)
          bar = text.size();
        bytes += text.substr(from, bar - from) + "\r\n";
        from = bar + 1;
      }
      testsupport::WriteFileBytes(
          dir.path() / "_Resource" / (std::string(words[i]) + "_filter.sys"), bytes);
    }
  }
  // One row per text list: "#" a data cell, "=" the fixed cell left of it
  // merged into it, any other text a fixed cell.
  model::TRPForm &Sheet(const std::vector<std::vector<std::string>> &rows) {
    // The column count comes from the first row, so the rows must be equally long. Numbering by
    // the sheet count keeps names distinct while a test adds sheet after sheet to one task.
    auto made = task.NewSheet("B" + std::to_string(task.SheetCount() + 1), model::skBasic,
                              static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    model::TRPForm &sheet = *made;
    // The task takes over ownership here; the reference stays good because the sheet itself does
    // not move.
    task.AddSheet(std::move(made));
    model::TRPdatagrid &grid = sheet.Grid();
    // Cells are filled from left to right because "=" merges with its left neighbour, which must
    // have its text by then. For the same reason "=" cannot stand in the first column.
    for (int r = 1; r <= grid.Rows(); ++r)
      for (int c = 1; c <= grid.Cols(); ++c) {
        const std::string &text = rows[r - 1][c - 1];
        if (text == "#")
          grid.Cell(r, c)->MakeDataCell();
        else if (text == "=")
          grid.CombineRect(c - 1, r, c, r);
        else
          grid.Cell(r, c)->MakeFixed(text, false);
      }
    return sheet;
  }
  static std::string NameAt(model::TRPForm &sheet, int row, int col) {
    return sheet.Grid().Cell(row, col)->Data().Def()->DetailName;
  }

  testsupport::TempDir dir;
  model::TRpProject task;
};

TEST_F(AutoNaming, NumbersAndNumeralsOfTheTables) {
  const std::pair<int, const char *> numerals[] = {
      {0, "零"},     {9, "九"},         {10, "十"},        {15, "十五"},       {20, "二十"},
      {100, "一百"}, {101, "一百零一"}, {110, "一百一十"}, {511, "五百一十一"}};
  // The index is the number itself, so the table starts at zero. Ten is written without a leading
  // 一, while 110 needs it in 一百一十, and 101 needs 零 for the empty tens.
  for (const auto &[n, text] : numerals)
    EXPECT_EQ(ChineseNumerals().at(n), text) << n;
  EXPECT_EQ(DecimalNumbers().size(), 512u);
  EXPECT_EQ(DecimalNumbers().back(), "511");
  // Ten heavenly stems and twelve earthly branches.
  EXPECT_EQ(StemsAndBranches().size(), 22u);
  EXPECT_EQ(UnitsOfMeasure().size(), 127u);
  EXPECT_EQ(UnitsOfMeasure().back(), "吨位");
}

// Each case: the rules, the sheet, the data cell named and its name.
TEST_F(AutoNaming, DataCellsAreNamedFromTheirTitles) {
  // In the first case the left rule "、" cuts "一、" off the row title and the suffix rule cuts ":"
  // off the column title; the row title then comes first, giving 资产总计本年累计. Equal row and column
  // titles are written once. With two matching prefix rules just one is applied: "(3)" goes and
  // "其中：" stays. In the row 项目, #, 金额, # the walk left from column 4 takes 金额 and stops at the
  // data cell, so 项目 is not reached; a data cell met before the first title is passed over.
  struct Case {
    const char *what;
    Rules rules;
    std::vector<std::vector<std::string>> rows;
    int row, col;
    const char *name;
  } cases[] = {
      {"left and suffix rules",
       {"", ":", "", "、"},
       {{"", "本年累计:"}, {"一、资产总计", "#"}},
       2,
       2,
       "资产总计本年累计"},
      {"doubled totals", {}, {{"", "合计"}, {"合计", "#"}}, 2, 2, "合计"},
      {"one prefix rule at most",
       {"(数字 1、2、3...)|其中："},
       {{"(3)其中：流动资产", "#"}},
       1,
       2,
       "其中：流动资产"},
      {"longest number", {"数字1、2、3."}, {{"123产值", "#"}}, 1, 2, "产值"},
      {"numeral in brackets", {"(中文数字 一、二、三...)"}, {{"(十二)收入", "#"}}, 1, 2, "收入"},
      {"numeral and comma", {"中文数字 一、二、三."}, {{"二十、支出", "#"}}, 1, 2, "支出"},
      {"full-width stems", {"（甲、乙、丙...）"}, {{"（丙）利润", "#"}}, 1, 2, "利润"},
      {"unit of measure dropped", {"", "", "计量单位"}, {{"产量", "吨", "#"}}, 1, 3, "产量"},
      {"an equal line that is no rule", {"", "", "项目"}, {{"项目", "金额", "#"}}, 1, 3, "金额"},
      {"nothing to the left or above", {}, {{"#", "#"}}, 1, 2, ""},
      {"two titles in a row", {}, {{"项目", "金额", "#"}}, 1, 3, "项目金额"},
      {"a data cell passed before a title", {}, {{"项目", "#", "#"}}, 1, 3, "项目"},
      {"a data cell ends the titles", {}, {{"项目", "#", "金额", "#"}}, 1, 4, "金额"},
      {"a merged title once", {}, {{"资产", "=", "#"}}, 1, 3, "资产"},
      {"blanks and controls removed", {}, {{" 资 产\t", "#"}}, 1, 2, "资产"},
  };
  for (const Case &c : cases) {
    // The rules must be on disk before NameSheet runs, as the naming goes by the files in the
    // task's folder.
    WriteRules(c.rules);
    model::TRPForm &sheet = Sheet(c.rows);
    NameSheet(sheet);
    EXPECT_EQ(NameAt(sheet, c.row, c.col), c.name) << c.what;
  }
}

// A block's left column and top row bound the titles; clearing a block
// clears only its cells; each change is one undo step.
TEST_F(AutoNaming, BlocksBoundTheTitlesAndNamesAreUndone) {
  WriteRules({});
  model::TRPForm &sheet = Sheet({{"", "本年", "上年"}, {"项目", "#", "#"}, {"收入", "#", "#"}});
  // This block holds data cells alone. The titles lie outside its left column and top row, so the
  // names stay empty although the sheet has titles.
  NameCellsInRect(sheet, {2, 2, 3, 3});
  EXPECT_EQ(NameAt(sheet, 3, 2), "");
  EXPECT_EQ(NameAt(sheet, 3, 3), "");
  NameCellsInRect(sheet, {1, 1, 3, 3});
  EXPECT_EQ(NameAt(sheet, 3, 3), "收入上年");

  taskmodel::BeginUndoOperation("清除块内表元命名");
  // The rectangle is Left, Top, Right, Bottom: column C, rows 1 to 3. B3 therefore keeps its name.
  ClearNamesInRect(sheet, {3, 1, 3, 3});
  taskmodel::EndUndoOperation(true);
  EXPECT_EQ(NameAt(sheet, 3, 3), "");
  EXPECT_EQ(NameAt(sheet, 3, 2), "收入本年");
  taskmodel::GetUndoFactory().Undo();
  EXPECT_EQ(NameAt(sheet, 3, 3), "收入上年");
}

// The task's sheets are named in one go, analysis sheets left out; a rule
// file that cannot be read stops the naming with its name.
TEST_F(AutoNaming, EveryDataSheetOfTheTaskAndUnreadableRules) {
  WriteRules({});
  model::TRPForm &basic = Sheet({{"收入", "#"}});
  // The analysis sheet gets the same title and data cell as the basic one, so its kind alone
  // explains why its cell stays unnamed.
  auto made = task.NewSheet("FX", model::skAnalysis, 1, 2);
  model::TRPForm &analysis = *made;
  task.AddSheet(std::move(made));
  analysis.Grid().Cell(1, 1)->MakeFixed("收入", false);
  analysis.Grid().Cell(1, 2)->MakeDataCell();
  NameAllDataSheets(task, true);
  EXPECT_EQ(NameAt(basic, 1, 2), "收入");
  EXPECT_TRUE(basic.Modified());
  EXPECT_EQ(NameAt(analysis, 1, 2), "");
  ClearTaskNames(task);
  EXPECT_EQ(NameAt(basic, 1, 2), "");

  std::filesystem::remove(dir.path() / "_Resource" / "_left_filter.sys");
  // A directory under the file's name exists but cannot be read as a file, which forces a read
  // error without touching permissions. The file has to be removed first, because create_directory
  // does not replace it.
  std::filesystem::create_directory(dir.path() / "_Resource" / "_left_filter.sys");
  EXPECT_THROW(NameAllDataSheets(task, true), rtl::Exception);
}

} // namespace
} // namespace designer::surface
