// Copying cells, a cell's analysis-area texts and its display expressions,
// each judged by what the runtime reads back from the sheet's file.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/text/name_value_text.h"
#include "designer/model/cell_style_exps.h"
#include "designer/model/model_cell.h"
#include "designer/model/model_grid.h"
#include "designer/model/model_project.h"
#include "designer/model/model_sheet.h"
#include "platform/rtl/streams.h"
#include "taskmodel/analysis/analysis_areas.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/reports/report.h"
#include "tests/designer/model/model_fixture.h"

namespace designer::model::testing {
namespace {

using DesignerCellCopy = ModelTest;

// The sheet as the runtime reads its file.
std::unique_ptr<taskmodel::TReport> ReadBack(TRPForm &sheet) {
  // The bytes are made at the moment of the call, so later changes to the sheet are missing from
  // the result; the tests call this after the last edit they want to see in the file.
  rtl::TMemoryStream stream(sheet.FileBytes());
  auto read = std::make_unique<taskmodel::TReport>(nullptr);
  taskmodel::ReadReportFromStream(*read, stream);
  return read;
}

// The reference points into report, which must outlive it. Nothing is checked on the way, so name
// has to be a cell on the sheet.
taskmodel::TMainCell &RuntimeCell(taskmodel::TReport &report, const char *name) {
  return *report.CellByRef(name)->LinkedMaincell();
}

// Each case copies from a source in row 1 to a cell of column A, one row further down each time,
// so the cases end up in A2 to A7 in table order; the checks on A2, A6 and A7 after reading back
// rely on that.
TEST_F(DesignerCellCopy, PartsOfTheSourceBlockReachTheTarget) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 8, 4);
  TRPdatagrid &g = sheet->Grid();
  // A1: a character cell of width 30, bold, thick left line, a user
  // property; B1: a fixed title; C1: a bias cell with one label.
  TRPCell &data = *g.Cell(1, 1);
  data.SetDataKind('C', true);
  data.Data().Def()->Len = 30;
  data.Data().Def()->DetailName = "纳税人名称";
  data.Layout().Font().Style = 1;
  data.LeftLine().Width = 3;
  ::common::SetParamValue(data.Main()->EditPropertyText(), "colour", "red");
  g.Cell(1, 2)->MakeFixed("标题", true);
  g.Cell(1, 3)->SetBias(skBasic, {taskmodel::TBiasLabelInfo{}}, {}, 1.0);

  // With all set, everything is copied although parts is 0. Where a part is not copied, the
  // target's own state is expected: 'N' with 12 is the data kind and length of a new cell, against
  // 'C' with 30 in A1.
  struct {
    int fromCol;
    std::uint8_t parts;
    bool all;
    std::uint8_t kind;
    char letter; // 0: no data definition
    int len;
    const char *text;
    bool borders;
    bool bold;
  } cases[] = {
      {1, 0, true, ckDataCell, 'C', 30, "", true, true},
      {1, cpData, false, ckDataCell, 'C', 30, "", false, false},
      {1, cpLayout, false, ckDataCell, 'N', 12, "", false, true},
      {1, cpBorders, false, ckDataCell, 'N', 12, "", true, false},
      {2, cpText, false, ckFixed, 0, 0, "标题", false, false}, // the kind follows in any case
      {3, 0, false, ckBias, 0, 0, "", false, false},           // labels make a bias cell
  };
  int row = 2;
  for (const auto &c : cases) {
    TRPCell &target = *g.Cell(row, 1);
    ::common::SetParamValue(target.Main()->EditPropertyText(), "mine", "1");
    // Taken before the copy: the id must not follow the source, and the width is what the left
    // line must still have when borders are not copied.
    const int id = target.Data().CellId();
    const int width = target.LeftLine().Width;
    ASSERT_TRUE(target.CopyFrom(*g.Cell(1, c.fromCol), c.parts, false, c.all)) << row;
    EXPECT_EQ(target.Kind(), c.kind) << row;
    EXPECT_EQ(target.Text(), c.text) << row;
    EXPECT_EQ(target.LeftLine().Width, c.borders ? 3 : width) << row;
    EXPECT_EQ(target.Layout().Font().Style == 1, c.bold) << row;
    // User properties are merged in whichever parts are chosen: "colour" arrives even in the
    // cpBorders case, and "mine" stays beside it.
    const std::string props = target.Main()->PropertyText();
    EXPECT_EQ(::common::FetchParamValue(props, "mine"), "1") << row << " keeps its own";
    EXPECT_EQ(::common::FetchParamValue(props, "colour"), c.fromCol == 1 ? "red" : "") << row;
    if (c.letter != 0) {
      EXPECT_EQ(target.Data().DataKind(), c.letter) << row;
      EXPECT_EQ(target.Data().Size(), c.len) << row;
      EXPECT_EQ(target.Data().CellId(), id) << row << ": the id stays the cell's";
    }
    ++row;
  }
  EXPECT_EQ(g.Cell(2, 1)->Data().Def()->DetailName, "纳税人名称");
  EXPECT_FALSE(g.Cell(1, 1)->CopyFrom(*g.Cell(1, 1), cpData, false, true)) << "its own block";
  EXPECT_FALSE(g.Cell(1, 4)->CopyFrom(*g.Cell(1, 4), cpData, true, false));

  // With the edges: a lone cell copied from a block's left column takes
  // that column's edge bits.
  MergeCells(g, 1, 1, 3, 4);
  // The merge above covers row 1, columns 3 to 4, so C1 is a left column: D2 gets left, top and
  // bottom but not edRight.
  g.Cell(2, 4)->CopyFrom(*g.Cell(1, 3), cpText, true, false);
  EXPECT_EQ(g.Cell(2, 4)->Edges(), edLeft | edTop | edBottom);
  MergeCells(g, 2, 2, 4, 4);

  std::unique_ptr<taskmodel::TReport> read = ReadBack(*sheet);
  taskmodel::TMainCell &a2 = RuntimeCell(*read, "A2");
  ASSERT_TRUE(a2.Data);
  EXPECT_EQ(a2.Data->Len, 30);
  EXPECT_EQ(a2.Borders[taskmodel::bdLeft].Width, 3);
  EXPECT_EQ(RuntimeCell(*read, "A6").Text, "标题");
  // The designer's ckBias cell reads back at runtime as ckSlant.
  EXPECT_EQ(RuntimeCell(*read, "A7").Kind, taskmodel::ckSlant);
}

TEST_F(DesignerCellCopy, AreaTextsAreReadAndSetOnlyWhereTheAreaHasThem) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 6, 4);
  TRPdatagrid &g = sheet->Grid();
  auto area = std::make_unique<taskmodel::TFXQ>(&sheet->Report(), nullptr);
  area->FxqRect = {2, 5, 3, 6}; // B5:C6, a condition for each row
  // The literal is split because "\x0612" would be read as one hex escape; DescribeKind below
  // shows the part before the \x06.
  area->CalcConditions.Add(std::string("HY='01'\x06") + "12");
  area->AddIndicator("SUM(B3)", taskmodel::cmSum);
  // The raw pointer is taken before the move, which leaves area null; it stays valid because the
  // sheet's list then owns the same object.
  taskmodel::TFXQ *kept = area.get();
  sheet->Report().AnalysisAreas.push_back(std::move(area));

  EXPECT_EQ(g.Cell(5, 2)->AnalysisArea(), kept);
  EXPECT_FALSE(g.Cell(4, 2)->InAnalysisArea());
  EXPECT_EQ(g.Cell(5, 2)->DescribeKind(), "浮点型[12,2] 条件:HY='01' 指标:SUM(B3)");
  EXPECT_EQ(g.Cell(6, 2)->DescribeKind(), "浮点型[12,2] 条件:无 指标:SUM(B3)");
  EXPECT_EQ(g.Cell(4, 2)->DescribeKind(), "浮点型[12,2]");

  // Indexes count from the area's corner: row 5 minus 5 is condition 0, while column 3 minus 2 is
  // indicator 1, which does not exist, so that set is refused.
  struct {
    int row, col;
    bool condition;
    bool set;
  } cases[] = {
      {5, 3, true, true},   // row 0's condition
      {6, 2, true, false},  // no condition for row 1
      {6, 2, false, true},  // column 0's indicator
      {5, 3, false, false}, // no indicator for column 1
      {4, 2, true, false},  // outside the area
  };
  for (const auto &c : cases) {
    TRPCell &cell = *g.Cell(c.row, c.col);
    const bool set = c.condition ? cell.SetAreaCondition("HY='02'") : cell.SetAreaIndicator("B4");
    EXPECT_EQ(set, c.set) << c.row << "," << c.col << (c.condition ? " condition" : " indicator");
  }
  // Refused sets add nothing, and the accepted one replaces the whole stored text, the part from
  // \x06 on included.
  EXPECT_EQ(kept->CalcConditions.Count(), 1);
  EXPECT_EQ(kept->CalcConditions[0], "HY='02'");
  ASSERT_EQ(kept->Zbs.size(), 1u);
  EXPECT_EQ(kept->Zbs[0]->zbname, "B4");
}

// Tokens of a plain formula: names, numbers and one-character operators.
bool PlainTokens(TRPCell &, const std::string &text, std::vector<std::string> &tokens) {
  // j starts one past i, so an operator forms a token of its own and the loop moves on in every
  // pass: "B1:C2" gives "B1", ":" and "C2".
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = i + 1;
    if (std::isalnum(static_cast<unsigned char>(text[i])))
      while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j])))
        ++j;
    tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  return true;
}

TEST_F(DesignerCellCopy, DisplayExpressionsListTheCellsTheyRead) {
  TRpProject task;
  std::unique_ptr<TRPForm> sheet = task.NewSheet("B1", skBasic, 4, 4);
  TRPdatagrid &g = sheet->Grid();
  TFormulaHooks hooks;
  // The "#" mark lets the checks tell compiled text from the text as typed.
  hooks.Compile = [](TRPCell &, const std::string &text) { return "#" + text; };
  hooks.Tokens = PlainTokens;
  TRPCell &d4 = *g.Cell(4, 4);
  SetStyleExp(d4, TStyleExp::BkColor, "IF(A1>0,255,0)+B1:C2", hooks);
  SetStyleExp(d4, TStyleExp::NonVisible, "A3=0", hooks);
  SetStyleExp(*g.Cell(4, 3), TStyleExp::BkColor, "A3", hooks);
  EXPECT_EQ(StyleExpText(d4, TStyleExp::BkColor), "IF(A1>0,255,0)+B1:C2");
  EXPECT_EQ(d4.Main()->Expressions().BkColorHzExp, "#IF(A1>0,255,0)+B1:C2");

  std::unique_ptr<taskmodel::TReport> read = ReadBack(*sheet);
  // Entries read target=sources. The range B1:C2 is spelled out row by row as B1, C1, B2, C2,
  // while IF and the numbers, which name no cell, drop out. Index 0 holds the BkColor lists and
  // index 2 the NonVisible ones.
  EXPECT_EQ(read->StyleSequences[0].GetText(),
            "B1->D4=B1->A1,B1->B1,B1->C1,B1->B2,B1->C2;B1->C4=B1->A3");
  EXPECT_EQ(read->StyleSequences[2].GetText(), "B1->D4=B1->A3");
  EXPECT_EQ(read->StyleSequences[0].TargetsReading("B1", "C2"), std::vector<std::string>{"B1->D4"});
  EXPECT_EQ(RuntimeCell(*read, "D4").Expressions().NonVisibleHzExp, "#A3=0");

  // A changed text lists what it reads now; an empty one leaves the list.
  SetStyleExp(d4, TStyleExp::BkColor, "A2", hooks);
  SetStyleExp(d4, TStyleExp::NonVisible, "", hooks);
  // D4 keeps its place before C4 although it was set again, and its earlier sources are gone.
  EXPECT_EQ(sheet->Report().StyleSequences[0].GetText(), "B1->D4=B1->A2;B1->C4=B1->A3");
  EXPECT_EQ(sheet->Report().StyleSequences[2].Count(), 0);
  EXPECT_EQ(d4.Main()->Expressions().NonVisibleHzExp, "");
}

} // namespace
} // namespace designer::model::testing
