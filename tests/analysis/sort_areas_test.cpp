// Sort areas of fixed statistics tables: stored with the analysis object,
// sorted into the cells' sort texts (numbers as numbers only when every key
// cell is numeric), with the report's words for bad areas.
#include "analysis/sort_areas.h"

#include <gtest/gtest.h>

#include "analysis/rpf_factory.h"
#include "calc/task/task_calc.h"
#include "platform/rtl/exception.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/task/task.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/temp_dir.h"

namespace {

// Rows 1..4 of three columns: a name (text), an amount (numeric data
// cell, one left empty) and a number typed as text; a header row above.
class SortSheet : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkFormatCalc;
    Report->Name = "PX";
  }
  void Fill() {
    SetRowCount(5);
    SetColCount(3);
    NewReport();
    BuildCells();
    const char *names[] = {"甲", "乙", "丙", "丁"};
    const char *amounts[] = {"10", "9", "", "10"};
    const char *texts[] = {"10", "9", "2", "1"};
    for (int r = 1; r <= 4; ++r) {
      analysis::PutTitleCell(*this, Report->CellAt(r, 0), names[r - 1], 0);
      analysis::PutDataCell(*this, *Report->CellAt(r, 1), 'N', 2, 14);
      analysis::PutTitleCell(*this, Report->CellAt(r, 2), texts[r - 1], 0);
    }
    Report->AfterLoad();
    for (int r = 1; r <= 4; ++r)
      Report->CellAt(r, 1)->MainCell()->DataCell()->SetValue(amounts[r - 1]);
  }
};

class SortAreaTest : public ::testing::Test {
protected:
  void SetUp() override {
    task = std::make_unique<taskmodel::TTask>(nullptr);
    SortSheet sheet(*task, nullptr);
    sheet.Fill();
    report = sheet.TakeReport();
    report->AnalyseObj = std::make_unique<taskmodel::TFormatCal>(report.get(), task.get());
  }
  taskmodel::TFormatCal &Object() {
    return dynamic_cast<taskmodel::TFormatCal &>(*report->AnalyseObj);
  }
  std::vector<std::string> Column(int col) {
    std::vector<std::string> texts;
    for (int r = 1; r <= 4; ++r)
      texts.push_back(report->CellAt(r, col)->MainCell()->SortText);
    return texts;
  }
  std::unique_ptr<taskmodel::TTask> task;
  std::unique_ptr<calc::TCalcReport> report;
};

TEST_F(SortAreaTest, AreasSortTheirRowsByTheKeysInOrder) {
  struct Case {
    std::vector<taskmodel::TSortKeyItem> keys;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Text "10" before "9"; an empty amount counts as 0; the second key
      // orders the rows equal on the first.
      {{{2, false}}, {"丁", "甲", "丙", "乙"}},
      {{{1, false}, {0, true}}, {"丙", "乙", "甲", "丁"}},
      {{{1, true}, {2, false}}, {"丁", "甲", "乙", "丙"}},
  };
  for (const Case &c : cases) {
    Object().SortItems = {{{0, 1, 2, 4}, c.keys, false}};
    analysis::SortAnalyseTable(*report);
    EXPECT_TRUE(report->SortDisplay);
    EXPECT_EQ(Column(0), c.names);
  }
  // Values stay where they are; each row moved whole.
  EXPECT_EQ(report->CellAt(1, 0)->MainCell()->Text, "甲");
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "10", "9", "2"}));
  EXPECT_EQ(analysis::SortAreaOfCell(*report, 4, 2), &Object().SortItems[0]);
  EXPECT_EQ(analysis::SortAreaOfCell(*report, 0, 2), nullptr);

  // The areas are kept in the analysis object's text.
  std::string text;
  Object().WriteFilterOption(text);
  taskmodel::TFormatCal read(report.get(), task.get());
  read.ReadFilterOption(text);
  ASSERT_EQ(read.SortItems.size(), 1u);
  EXPECT_EQ(read.SortItems[0].CellRect.Bottom, 4);
  ASSERT_EQ(read.SortItems[0].Keys.size(), 2u);
  EXPECT_TRUE(read.SortItems[0].Keys[0].descending);
  EXPECT_EQ(read.SortItems[0].Keys[1].Col, 2);
}

TEST_F(SortAreaTest, BadAreasAreRefusedInTheReportsWords) {
  const std::string head = "在对报表PX排序时出现以下错误:";
  struct Case {
    taskmodel::TSortinforItem area;
    std::string message;
  } cases[] = {
      {{{0, 1, 2, 9}, {{0, false}}, false}, head + analysis::BadSortAreaText},
      {{{0, 1, 1, 4}, {{2, false}}, false}, head + analysis::BadSortColText},
      {{{0, 1, 2, 4}, {{7, false}}, true}, head + analysis::BadSortRowText},
  };
  for (const Case &c : cases) {
    Object().SortItems = {c.area};
    try {
      analysis::SortAnalyseTable(*report);
      ADD_FAILURE() << c.message;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
  report->AnalyseObj = std::make_unique<taskmodel::TViewanalyse>(report.get(), task.get());
  try {
    analysis::SortAnalyseTable(*report);
    ADD_FAILURE();
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, head + analysis::SortOnlyFixedText);
  }
  EXPECT_FALSE(report->SortDisplay);
}

} // namespace
