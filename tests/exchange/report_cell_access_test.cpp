// Reports and cells through the access interfaces: geometry, scales,
// display conditions, and what a cell tells of its layout, lines, code
// binding and printed text.
#include "exchange/access/report_access.h"

#include <gtest/gtest.h>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/calc_task_host.h"

namespace exchangetest {
namespace {

using exchange::ICell;
using exchange::IRpReport;
using taskmodel::TMainCell;

// Walks from the access interface to the model's main cell behind a named cell. The pointers are
// followed unchecked, so the name must be a cell the report has. What a test writes through the
// reference changes the model that the access cells describe.
TMainCell &MainOf(IRpReport &report, const char *name) {
  return *report.GetReportObject()->CellByRef(name)->LinkedMaincell();
}

TEST(ReportCellAccess, GeometryFollowsTheReportsScales) {
  AccessSession session(AccessTask());
  IRpReport &zb = *session.Access().GetReportByName("ZB");
  // The getters run while this table is being filled, so its sizes are taken before the scales are
  // set further down. An index just outside the grid, on either side, gives 0 and does not raise.
  struct Case {
    const char *what;
    int got, want;
  } unscaled[] = {
      {"column", zb.GetColWidth(0), 160},     {"row", zb.GetRowHeight(3), 24},
      {"column after", zb.GetColWidth(2), 0}, {"column before", zb.GetColWidth(-1), 0},
      {"row after", zb.GetRowHeight(4), 0},
  };
  for (const Case &c : unscaled)
    EXPECT_EQ(c.got, c.want) << c.what;
  zb.SetScaleX(1.5f);
  zb.SetScaleY(2.0f);
  // Both factors are exact in binary, so comparing floats for equality holds here.
  EXPECT_EQ(zb.GetScaleX(), 1.5f);
  EXPECT_EQ(zb.GetScaleY(), 2.0f);
  // 160 * 1.5 = 240, and the row below gives 24 * 2.0 = 48.
  EXPECT_EQ(zb.GetColWidth(0), 240);
  EXPECT_EQ(zb.GetRowHeight(0), 48);
  EXPECT_EQ(session.Access().GetReportByName("MX")->GetDataRowHeight(), 30);
  EXPECT_FALSE(zb.GetBoolProperty("isAuditNote"));
  EXPECT_TRUE(zb.GetBoolProperty("canDisplay")) << "a report without a display condition";
  EXPECT_FALSE(zb.GetBoolProperty("noSuchFlag"));
}

TEST(ReportCellAccess, TheDisplayConditionIsEvaluatedOnTheUnitsValues) {
  // Declared before the host, so it is destroyed after it: the task built under this path is gone
  // before the folder object is.
  testsupport::TempDir dir;
  testsupport::CalcTaskHost host(samples::builder::BuildTask(dir.path(), AccessTask()), nullptr);
  exchange::ITask &task = exchange::TaskAccessOf(*host.task);
  IRpReport &zb = *task.GetReportByName("ZB");
  taskmodel::TTaskContext &context = host.task->Context();
  context.ValuesInCells = true;
  // ZB's condition reads a cell of another report, so changing DWXX alone must change what ZB
  // answers.
  zb.GetReportObject()->dispcondition = "DWXX->B3=\"张三\"";
  host.Report("DWXX").DataCellByRef("B3")->SetValue("张三");
  // Set to true beforehand, because from false a flag merely cleared by the evaluation would look
  // the same as one restored.
  context.AdjustedValueView = true;
  EXPECT_TRUE(zb.GetBoolProperty("canDisplay"));
  EXPECT_TRUE(context.AdjustedValueView) << "the balanced view comes back after the evaluation";
  host.Report("DWXX").DataCellByRef("B3")->SetValue("李四");
  // The condition is unchanged and only the value differs, so the answer is worked out anew on
  // this call. The upper-case name reaches the same property.
  EXPECT_FALSE(zb.GetBoolProperty("CANDISPLAY"));
  // A broken condition hides the report without raising, whereas a report with no condition at all
  // is displayed.
  zb.GetReportObject()->dispcondition = "DWXX->(";
  EXPECT_FALSE(zb.GetBoolProperty("canDisplay")) << "a condition that does not compile";
}

TEST(ReportCellAccess, CellsTellTheirLayoutBordersAndCodeBinding) {
  AccessSession session(AccessTask());
  IRpReport &zb = *session.Access().GetReportByName("ZB");
  TMainCell &note = MainOf(zb, "B3");
  taskmodel::TLayout layout;
  layout.SetWordWrap(true);
  layout.HAlign = taskmodel::TLayout::haCenter;
  layout.VAlign = taskmodel::TLayout::vaBottom;
  // The layout is a separate value; nothing set on it reaches the cell until its packed flags are
  // stored here.
  note.Flags = layout.GetFlags();
  note.Borders[taskmodel::bdRight] = {0x0000FF, 2, 0};
  taskmodel::TDataCell &data = *note.DataCell();
  data.EditExtras().Prefix = "约";
  data.EditExtras().Suffix = "元";
  data.CodeBound = true;
  data.CodeName = "HY";
  data.CodeIndex = 2;
  data.CodeDisplayFormat = 4;
  data.OnlyAcceptLeaf = true;
  data.Havesprt = true;

  std::unique_ptr<ICell> cell = zb.GetCellByName("B3");
  exchange::TRpCellLayout got = cell->GetLayout();
  // Word wrap gives the first 1. The last two are the interface's alignment numbers: vaBottom
  // arrives as 1 and haCenter as 2.
  EXPECT_EQ((std::array<int, 5>{got.WordWrap, got.ShrinkToFit, got.Horizontal, got.VertAlign,
                                got.HorzAlign}),
            (std::array<int, 5>{1, 0, 1, 1, 2}));
  // Side 2 of the interface is the model's bdRight, which was given this colour and width above.
  EXPECT_EQ(cell->GetBorder(2).Color, 0x0000FF);
  EXPECT_EQ(cell->GetBorders()[2].Width, 2);
  EXPECT_EQ(cell->GetBorder(7).Width, 0) << "no side 7";
  // Addresses are compared: the cell hands out the model's own font, not a copy of it.
  EXPECT_EQ(cell->GetFont(), &note.Font);
  // The variant's alternative depends on the cell: a data cell gives TDataCell, the label below
  // gives TCell. std::get throws if the other one is held.
  EXPECT_EQ(std::get<taskmodel::TDataCell *>(cell->GetCellObject()), &data);

  std::unique_ptr<ICell> label = zb.GetCellByName("A3");
  // Getter and property are joined into one string, so 约约 means that both gave 约. The flags row
  // strings four booleans together, and its last 0 is the unknown name "other". B3's text is the
  // label 备注 in its row, not its stored value.
  struct Case {
    const char *what;
    std::string got, want;
  } cases[] = {
      {"text of a data cell", cell->GetText(), "备注"},
      {"prefix", cell->GetPrefix() + cell->GetProperty("prefix"), "约约"},
      {"suffix", cell->GetSuffix() + cell->GetProperty("Suffix"), "元元"},
      {"code group", cell->GetProperty("CODE"), "HY"},
      {"bound to a code group", cell->GetProperty("type"), "code"},
      {"type letter", cell->GetProperty("datatype"), "C"},
      {"code text number", std::to_string(cell->GetIntProperty("CodeStrNo")), "2"},
      {"code display", std::to_string(cell->GetIntProperty("codedisplayfmt")), "4"},
      {"flags",
       std::to_string(cell->GetBoolProperty("allowkey")) +
           std::to_string(cell->GetBoolProperty("onlyleaf")) +
           std::to_string(cell->GetBoolProperty("kiloseparator")) +
           std::to_string(cell->GetBoolProperty("other")),
       "1110"},
      {"text of a label", label->GetText(), "备注"},
      {"a label has no prefix", label->GetPrefix() + label->GetProperty("Prefix"), ""},
      {"nor a code", label->GetProperty("code") + label->GetProperty("type"), ""},
      {"nor code settings", std::to_string(label->GetIntProperty("CodeStrNo")), "0"},
      {"nor flags", std::to_string(label->GetBoolProperty("kiloseparator")), "0"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(std::get<taskmodel::TCell *>(label->GetCellObject()),
            zb.GetReportObject()->CellByRef("A3"));
  // CodeBound stays true, so the cell now has both bindings and the type shows which one wins.
  data.EnumInput = true;
  EXPECT_EQ(zb.GetCellByName("B3")->GetProperty("type"), "enum") << "the list goes first";
}

TEST(ReportCellAccess, DiagonalLinesAndHeadCellsAreDescribed) {
  AccessSession session(AccessTask());
  IRpReport &zb = *session.Access().GetReportByName("ZB");
  taskmodel::TReport &model = *zb.GetReportObject();
  TMainCell &corner = MainOf(zb, "A1");
  // The 3 is the line's end point; the braces after it hold colour, width and the reserved number.
  corner.SlantLines = {{3, {0x00FF00, 1, 0}}};
  corner.SlantLabels = {{"项目", 0.1, 0.2}};
  // B1 gets a label but no line, which is the case behind the count of 0 expected further down.
  MainOf(zb, "B1").SlantLabels = {{"无线", 0.5, 0.5}};

  std::unique_ptr<ICell> slanted = zb.GetCellByName("A1");
  ASSERT_TRUE(slanted->HasBiasLines());
  ASSERT_EQ(slanted->GetBiasLineCount(), 1);
  exchange::TRpBiasLine line = slanted->GetBiasLine(0);
  EXPECT_EQ(line.Color, 0x00FF00);
  EXPECT_EQ(line.EndPoint, 3);
  EXPECT_EQ(line.Reserved, 0);
  exchange::TRpBiasLine outside = slanted->GetBiasLine(1);
  EXPECT_EQ(outside.Color + outside.Width + outside.EndPoint, 0) << "zero-filled";
  ASSERT_EQ(slanted->GetBiasLabelCount(), 1);
  EXPECT_EQ(slanted->GetBiasLabel(0).Text, "项目");
  EXPECT_EQ(slanted->GetBiasLabel(1).Text, "");
  std::unique_ptr<ICell> plain = zb.GetCellByName("B1");
  EXPECT_FALSE(plain->HasBiasLines());
  EXPECT_EQ(plain->GetBiasLabelCount(), 0) << "labels count only beside lines";

  // With the grid starting at 40, HH1 spans 5 to 25 and lies above it, while HH2 spans 200 to 220
  // and lies below the grid's top.
  model.GridOriginY = 40;
  for (auto [name, top, align] : {std::tuple{"HH1", 5, 2}, std::tuple{"HH2", 200, 0}}) {
    auto head = std::make_unique<taskmodel::THeadCell>(&model);
    // A plain pointer into the head cell, used only until AddHeadCell takes ownership at the end
    // of the loop body.
    taskmodel::THeadMainCell *main = head->HeadMainCell();
    main->Kind = taskmodel::ckText;
    main->Name = name;
    main->Text = std::string("标题") + name;
    main->Rect = {10, top, 100, top + 20};
    main->HoriAlignOption = static_cast<std::uint8_t>(align);
    model.Labels().AddHeadCell(std::move(head));
  }
  std::unique_ptr<ICell> above = zb.GetHeadCell(0);
  // The name is matched without regard to case, while GetHeadCell above counts in the order the
  // cells were added.
  std::unique_ptr<ICell> below = zb.GetCellByName("hh2");
  ASSERT_TRUE(above && below);
  EXPECT_TRUE(above->IsHeadCell());
  EXPECT_TRUE(above->IsHeadAboveGrid());
  EXPECT_FALSE(above->IsHeadBelowGridTop());
  EXPECT_EQ(above->GetHeadAlign(), 2);
  EXPECT_EQ(above->GetText(), "标题HH1");
  EXPECT_EQ(above->GetPixelRect().Top, 5);
  EXPECT_TRUE(below->IsHeadBelowGridTop());
  EXPECT_FALSE(below->IsHeadAboveGrid());
  EXPECT_EQ(below->GetHeadAlign(), 0);
  // The two questions are not opposites: a grid cell answers no to both.
  EXPECT_FALSE(plain->IsHeadAboveGrid() || plain->IsHeadBelowGridTop()) << "a grid cell";
  EXPECT_EQ(plain->GetHeadAlign(), 0);
}

TEST(ReportCellAccess, ValueTextsAreWhatAPackerPrintsForTheCurrentUnit) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  IRpReport &zb = *task.GetReportByName("ZB");
  IRpReport &mx = *task.GetReportByName("MX");
  exchange::IRpReportData2 &rows = *mx.GetData2();
  // ZB and MX are positioned separately, and MX also needs FirstRow to stand on a row before its
  // cells have a text.
  ASSERT_TRUE(zb.GetData()->Locate(AccessPeriod1, "0001", "0"));
  ASSERT_TRUE(rows.LocateEx(AccessPeriod1, "0001", "0", true));
  ASSERT_TRUE(rows.FirstRow());
  auto text = [](IRpReport &report, const char *cell) {
    return report.GetCellByName(cell)->GetValueText();
  };
  // Printed numbers are padded to the cell's decimals: the record's 100.5 becomes 100.50. The
  // texts are taken here, before NextRow moves the table.
  struct Case {
    const char *what;
    std::string got, want;
  } first[] = {
      {"number", text(zb, "B2"), "100.50"},    {"text", text(zb, "B3"), "甲的备注"},
      {"label", text(zb, "A2"), "收入"},       {"row text", text(mx, "A3"), "纳税人甲"},
      {"row number", text(mx, "B3"), "10.00"}, {"table label", text(mx, "B2"), "税额"},
  };
  for (const Case &c : first)
    EXPECT_EQ(c.got, c.want) << c.what;
  ASSERT_TRUE(rows.NextRow());
  EXPECT_EQ(text(mx, "B3"), "20.00") << "the row the table stands on";
  MainOf(zb, "B2").DataCell()->EditExtras().Prefix = "约";
  EXPECT_EQ(text(zb, "B2"), "约100.50");
  ASSERT_TRUE(zb.GetData()->Locate(AccessPeriod1, "0002", "0"));
  // B2 still has its prefix, so the empty text shows that a null drops the prefix as well.
  EXPECT_EQ(text(zb, "B2"), "") << "a null prints nothing";

  // While the figures are balanced the sheet's own values are printed.
  MainOf(zb, "B2").DataCell()->SetValue("5");
  session.task->Context().BalanceState = 1;
  // The record still stands on 0002, where B2 is null, so the 5 can only come from the sheet. It
  // takes the prefix but is not padded to 5.00.
  EXPECT_EQ(text(zb, "B2"), "约5");
}

TEST(ReportCellAccess, ATotalRowPrintsTheTotalRowsValueOnlyOnATotalOfTheUnit) {
  AccessSession session(AccessTask());
  // The table gets a total row below its data row, before the access
  // objects describe it: its amount cell sums by itself.
  taskmodel::TReport &model = *taskmodel::FileReportOf(*session.task, "MX");
  // Four rows by two columns: title, headings, the data row and the total row, so B4 is the
  // amount's cell in the total row.
  model.SetGridSize(4, 2, 24, 96);
  const char *labels[] = {"纳税人", "税额"};
  const std::uint8_t types[] = {taskmodel::dtChar, taskmodel::dtNumeric};
  for (int c = 0; c < 2; ++c) {
    model.CellAt(0, c)->MainCell()->SetLabelText(c == 0 ? "纳税明细" : "");
    model.CellAt(1, c)->MainCell()->SetLabelText(labels[c]);
    taskmodel::TDataCell *data = model.CellAt(2, c)->MainCell()->DataCell();
    data->Id = c + 1;
    data->DataType = types[c];
    data->Len = c == 0 ? 20 : 14;
    data->Dec = c == 0 ? 0 : 2;
    data->AutoSum = c == 1;
    model.CellAt(3, c)->MainCell()->SetLabelText(c == 0 ? "合计" : "");
  }
  // Called once the cells are filled in and before session.Access(), so that the report is
  // described with its total row.
  model.AfterLoad();

  exchange::ITask &task = session.Access();
  IRpReport &mx = *task.GetReportByName("MX");
  ASSERT_TRUE(mx.HasTotalRow());
  exchange::IRpReportData2 &rows = *mx.GetData2();
  // The task's current unit is set apart from the row position below, since the total depends on
  // both agreeing.
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  ASSERT_TRUE(rows.LocateEx(AccessPeriod1, "0001", "0", true));
  ASSERT_TRUE(rows.FirstRow());
  auto total = [&] { return mx.GetCellByName("B4")->GetValueText(); };
  EXPECT_EQ(total(), "0.00") << "the row is no total row";
  EXPECT_EQ(mx.GetCellByName("A4")->GetValueText(), "合计") << "a label of the total row";
  // Marks the first row, whose amount is 10.00, as a total row. B4 then prints that row's stored
  // amount; the unit's other rows are not added up.
  rows.SetIshj("1");
  EXPECT_EQ(total(), "10.00");
  // Only the task's unit is moved here; rows is not located again, so its marked row still belongs
  // to 0001 and no longer counts.
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(total(), "0.00") << "a total row of another unit";
}

} // namespace
} // namespace exchangetest
