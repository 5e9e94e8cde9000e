// Generated sheets: the fresh grid of framed numeric cells, merging and
// its refusals, range texts, fitted widths and titles measured with fixed
// metrics, slanted headers, and a picture of a generated sheet.
#include "analysis/sheets/rpf_factory.h"

#include <gtest/gtest.h>

#include "analysis/sheets/factory_cells.h"
#include "calc/compiler/formula_compiler.h"
#include "samples/builder/task_builder.h"
#include "sheet/model/sheet/sheet_paint.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/reports/report_labels.h"
#include "tests/analysis/report_picture.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_dir.h"

namespace {

using samples::builder::BuiltReport;
using samples::builder::BuiltTask;

// Every byte 6 units wide, every line 14 high.
class FactoryFixedMeasure : public taskmodel::ITextMeasure {
public:
  // Counts bytes and ignores the font, so a ten-byte text is 60 wide and a Chinese character
  // weighs more than a Latin letter.
  int TextWidth(const taskmodel::TCellFont &, std::string_view text) const override {
    return 6 * static_cast<int>(text.size());
  }
  int TextHeight(const taskmodel::TCellFont &, std::string_view) const override { return 14; }
};

// A small comparison sheet: a header row, three items, two periods and
// their change.
class FactoryTestBuilder : public analysis::TRpfFactory {
public:
  using TRpfFactory::TRpfFactory;
  // Runs during Build, after Report has been created, since it writes straight through that
  // pointer; the check of Kind on the 3 by 4 sheet depends on it.
  void SetReportProperties() override {
    Report->Kind = taskmodel::rkFormatCalc;
    Report->viewRate = 5;
    Report->IsVisible = true;
    Report->Name = "生成表";
  }
};

BuiltTask FactoryTask() {
  BuiltTask task;
  task.name = "FACTORY";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  task.reports = {units};
  task.units = {{"A1", "企业A1", "", "0"}};
  task.periods = {"202401--"};
  return task;
}

class RpfFactoryTest : public ::testing::Test {
protected:
  // The folder has to be written before the host opens it, and the builder borrows the host's task
  // and calculator. Measure is a plain pointer to a fixture member.
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), FactoryTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    builder = std::make_unique<FactoryTestBuilder>(*host->task, host->calc.get());
    builder->Measure = &measure;
  }
  // The calculator forgets the sheet while both still exist, because the members are destroyed
  // after TearDown. The check covers a test that built no sheet.
  void TearDown() override {
    if (builder->Report)
      host->calc->ForgetReport(*builder->Report);
  }
  // The size is set before NewReport and BuildCells. A second call starts over with a new sheet,
  // as the first test does.
  void Build(int rows, int cols) {
    builder->SetRowCount(rows);
    builder->SetColCount(cols);
    builder->NewReport();
    builder->BuildCells();
  }
  // Row first, then column, both from zero: At(1, 2) is C2. The position must lie in the grid, as
  // the pointer is not checked.
  taskmodel::TCell &At(int row, int col) { return *builder->Report->CellAt(row, col); }
  // A snapshot, row by row, to compare before and after a refused merge. It covers the flags, not
  // texts or borders.
  std::vector<std::uint8_t> Flags() {
    std::vector<std::uint8_t> flags;
    for (int r = 0; r < builder->Report->RowCount; ++r)
      for (int c = 0; c < builder->Report->ColCount; ++c)
        flags.push_back(At(r, c).Flags);
    return flags;
  }

  // Members are destroyed from the bottom up, so the builder goes before the measure and the host
  // it points into, and the temporary directory goes last.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  FactoryFixedMeasure measure;
  std::unique_ptr<FactoryTestBuilder> builder;
};

// The one cell of a 1 by 1 sheet lies on all four edges, so all eight flag bits are set and its
// borders have the outer width 2. Cell (1, 1) of the 3 by 4 sheet has neighbours on every side and
// shows the inner width 1.
TEST_F(RpfFactoryTest, AFreshSheetIsFramedNumericCells) {
  Build(1, 1);
  EXPECT_EQ(At(0, 0).Flags, 0xFF);
  for (const taskmodel::TLineRecord &border : At(0, 0).MainCell()->Borders) {
    EXPECT_EQ(border.Width, 2);
    EXPECT_EQ(border.Style, 0);
  }
  Build(3, 4);
  EXPECT_EQ(builder->Report->Kind, taskmodel::rkFormatCalc);
  taskmodel::TMainCell &inner = *At(1, 1).MainCell();
  EXPECT_EQ(inner.DataCell()->DataType, taskmodel::dtNumeric);
  EXPECT_EQ(inner.DataCell()->Len, 12);
  EXPECT_EQ(inner.DataCell()->Dec, 2);
  EXPECT_TRUE(inner.DataCell()->AutoSum);
  EXPECT_EQ(inner.Borders[taskmodel::bdLeft].Width, 1);
  EXPECT_EQ(inner.Borders[taskmodel::bdRight].Style, 5); // the neighbour draws it
  EXPECT_EQ(At(2, 3).MainCell()->Borders[taskmodel::bdBottom].Width, 2);

  // The decimals come before the length: 4, 16 gives Dec 4 and Len 16.
  analysis::PutDataCell(*builder, At(1, 2), 'N', 4, 16);
  EXPECT_EQ(At(1, 2).MainCell()->DataCell()->Len, 16);
  EXPECT_EQ(At(1, 2).MainCell()->DataCell()->Dec, 4);
  analysis::PutTitleCell(*builder, &At(0, 0), "项目", 0);
  EXPECT_EQ(At(0, 0).MainCell()->Kind, taskmodel::ckText);
  EXPECT_EQ(At(0, 0).MainCell()->Flags & 3, 1);
  // The cell is already a text cell, so the call leaves its title alone.
  analysis::MakeTextCell(At(0, 0), "别的");
  EXPECT_EQ(At(0, 0).MainCell()->Text, "项目");
}

TEST_F(RpfFactoryTest, MergingRefusesCutBlocksAndSingleCells) {
  Build(4, 5);
  // The rectangle is left, top, right, bottom, inclusive and from zero: {1, 1, 2, 2} is B2:C3,
  // with B2 as its main cell.
  ASSERT_TRUE(builder->MergeCells({1, 1, 2, 2}));
  EXPECT_TRUE(At(1, 1).IsMaincell());
  EXPECT_FALSE(At(2, 2).IsMaincell());
  // Taken after the good merge. Of the refused blocks, {0, 1, 1, 1} is A2:B2, which would tear B2
  // out of B2:C3, and {3, 3, 5, 3} reaches column 5 where the last is 4.
  const std::vector<std::uint8_t> before = Flags();
  // The same block again, a block cutting it, one cell, and outside.
  for (analysis::TGridRect rect :
       {analysis::TGridRect{1, 1, 2, 2}, analysis::TGridRect{0, 1, 1, 1},
        analysis::TGridRect{3, 3, 3, 3}, analysis::TGridRect{3, 3, 5, 3}})
    EXPECT_FALSE(builder->MergeCells(rect)) << rect.Left << rect.Top;
  EXPECT_EQ(Flags(), before);

  // The corner at row 2, column 2 is C3, covered by the block merged from B2, so the range ends in
  // the name B2.
  EXPECT_EQ(builder->RangeText({0, 0, 2, 2}), "A1:B2");
  EXPECT_EQ(builder->RangeText({0, 0, 9, 0}), "");
  // True keeps a cell. Without B4 and D4 the rest of the row no longer joins up, so the names are
  // listed one by one; with no condition the run shrinks to A4:E4.
  auto notBOrD = [](taskmodel::TMainCell &cell) {
    return cell.GetName() != "B4" && cell.GetName() != "D4";
  };
  EXPECT_EQ(builder->CellListText({0, 3, 4, 3}, notBOrD), "A4,C4,E4");
  EXPECT_EQ(builder->CellListText({0, 3, 4, 3}), "A4:E4");
  EXPECT_EQ(builder->CellListText({4, 0, 4, 3}), "E1:E4");
}

TEST_F(RpfFactoryTest, WidthsFormulasHeadersAndTitles) {
  Build(3, 3);
  analysis::PutTitleCell(*builder, &At(0, 0), "", 2);
  const int before = builder->Report->ColWidths[0];
  builder->FitColumnWidth(At(0, 0));
  EXPECT_EQ(builder->Report->ColWidths[0], before);
  // One character measures far less than 100, yet the column comes out at 100 and not at the
  // text's own width.
  At(0, 1).MainCell()->SetLabelText("甲");
  builder->FitColumnWidth(At(0, 1));
  EXPECT_EQ(builder->Report->ColWidths[1], 100);
  At(0, 2).MainCell()->SetLabelText("一个相当长的项目名称写在这里");
  builder->FitColumnWidth(At(0, 2));
  EXPECT_EQ(builder->Report->ColWidths[2], 240);

  builder->SetCellFormula("C2", "A2+B2");
  EXPECT_FALSE(calc::IsFailedCompile(At(1, 2).MainCell()->DataCell()->FormulaHz));
  // A formula that does not compile keeps its source in FormulaZz and leaves FormulaHz empty, so
  // the typed text is not lost.
  builder->SetCellFormula("C3", "A2+");
  EXPECT_EQ(At(2, 2).MainCell()->DataCell()->FormulaZz, "A2+");
  EXPECT_EQ(At(2, 2).MainCell()->DataCell()->FormulaHz, "");
  // There is no Z99 in a 3 by 3 sheet; the call has to return without throwing.
  builder->SetCellFormula("Z99", "1");

  // Byte 2 separates the labels, and three labels give two slanted lines. A hex escape swallows
  // any hex digits after it, so a label starting with 0-9 or a-f would need its literal split.
  builder->MakeSlantHeader(At(0, 0), "项目\x02期间\x02本期", true, 2);
  taskmodel::TMainCell &slant = *At(0, 0).MainCell();
  EXPECT_EQ(slant.Kind, taskmodel::ckSlant);
  ASSERT_EQ(slant.SlantLines.size(), 2u);
  EXPECT_EQ(slant.SlantLines[1].Position, 4130);
  ASSERT_EQ(slant.SlantLabels.size(), 3u);
  EXPECT_EQ(slant.SlantLabels[2].Text, "本期");
  EXPECT_DOUBLE_EQ(slant.SlantLabels[0].XRate, 0.122448979591837);

  analysis::AddAnalysisTitles(*host->task, *builder->Report, "收入对比", "2024年1月", measure);
  taskmodel::TReportLabels &labels = builder->Report->Labels();
  ASSERT_EQ(labels.HeadCellCount(), 2);
  const taskmodel::THeadMainCell &title = *labels.HeadCellAt(0)->HeadMainCell();
  EXPECT_EQ(title.Font.Size, 24);
  EXPECT_EQ(title.HoriAlignOption, 3);
  const taskmodel::THeadMainCell &period = *labels.HeadCellAt(1)->HeadMainCell();
  EXPECT_EQ(period.Font.Size, 13);
  // The fixed line height of 14 plus 3.
  EXPECT_EQ(period.Rect.Bottom - period.Rect.Top, 17);
}

TEST_F(RpfFactoryTest, AGeneratedSheetIsPainted) {
  // Qt needs an application object before fonts can be measured or anything painted.
  testsupport::EnsureApplication("analysis_tests");
  Build(5, 4);
  // This is B1:D1, so the title goes into its main cell B1 and A1 stays free for the slanted
  // header.
  builder->MergeCells({1, 0, 3, 0});
  analysis::PutTitleCell(*builder, &At(0, 1), "收入对比", 2);
  builder->MakeSlantHeader(At(0, 0), "项目\x02期间", false, 1);
  const char *items[] = {"营业收入", "营业成本", "利润总额"};
  // Row 0 is the header, hence items[r - 1]. The values run 100.00 to 300.00 and 90.50 to 270.50;
  // column 3 keeps its fresh cells.
  for (int r = 1; r <= 3; ++r) {
    analysis::PutTitleCell(*builder, &At(r, 0), items[r - 1], 0);
    At(r, 1).MainCell()->DataCell()->SetValue(std::to_string(100 * r) + ".00");
    At(r, 2).MainCell()->DataCell()->SetValue(std::to_string(90 * r) + ".50");
  }
  analysis::PutTitleCell(*builder, &At(4, 0), "合计", 2);
  builder->Report->AfterLoad();
  // The picture measures with the sheet's own fonts.
  sheet::model::TSheetTextMeasure fonts;
  analysis::AddAnalysisTitles(*host->task, *builder->Report, "收入对比表", "2024年1月", fonts);

  // Checks that the picture could be saved; how it looks is left to the eye.
  EXPECT_TRUE(
      analysistest::SaveReportPicture(*builder->Report, "analysis_generated_sheet", 460, 260));
}

} // namespace
