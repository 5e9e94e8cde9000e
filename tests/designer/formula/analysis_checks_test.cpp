// The designer's analysis definitions as the runtime takes them: areas and
// lists defined and checked by the designer, written by the sheet writer
// and read back by the runtime's reader, computed by the runtime's
// analyses to the values of the same definitions made the runtime's way;
// the checks' refusals as tables of cases; the dialogs' text helpers.
#include "designer/formula/analysis_checks.h"
#include "designer/formula/text_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis_install.h"
#include "analysis/areas/fxq_calc.h"
#include "analysis/lists/list_calc.h"
#include "designer/formula/sheet_compilations.h"
#include "designer/model/analysis_areas.h"
#include "platform/rtl/streams.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/analysis/analysis_link_objects.h"
#include "taskmodel/analysis/analysis_objects.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/cells/task_indicators.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/report_files/report_file.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/text/key_value_text.h"
#include "tests/analysis/list_test_task.h"
#include "tests/designer/formula/analysis_fixture.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace samples::builder;
using designer::formula::TDesignCompiler;

using designertest::AnalysisSink;

// A column of a list sheet: its caption in row 1, its data cell in row 2.
struct ListColumn {
  // 'C' makes a character cell and 'I' an integer one; ListSheet treats every other letter as
  // numeric.
  char type;
  // A null indicator leaves the data cell without a linked object, which the checks see as a
  // column with no indicator.
  const char *caption, *indicator;
};

// The list analyses' task with its statistics and list sheets.
class DesignerAnalysisTest : public designertest::DesignerAnalysisFixture {
protected:
  // Builds a two-row sheet in memory, one column for each entry, with the analysis object that
  // belongs to the kind. Tests cast AnalyseObj to the concrete type afterwards, so the kind passed
  // here must match that cast.
  std::unique_ptr<taskmodel::TReport> ListSheet(const std::string &name, std::uint8_t kind,
                                                const std::vector<ListColumn> &columns) {
    auto sheet = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    sheet->Name = name;
    sheet->Kind = kind;
    sheet->SetGridSize(2, static_cast<int>(columns.size()));
    sheet->AnalyseObj = taskmodel::CreateAnalysisObject(kind, sheet.get(), host->task.get());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      taskmodel::TMainCell *label = sheet->CellAt(0, static_cast<int>(c))->MainCell();
      label->Kind = taskmodel::ckText;
      label->Text = columns[c].caption;
      taskmodel::TDataCell *data = sheet->CellAt(1, static_cast<int>(c))->MainCell()->DataCell();
      data->DataType = columns[c].type == 'C'   ? taskmodel::dtChar
                       : columns[c].type == 'I' ? taskmodel::dtInteger
                                                : taskmodel::dtNumeric;
      data->Len = columns[c].type == 'C' ? 40 : 14;
      data->Dec = columns[c].type == 'N' ? 2 : 0;
      // The row number column is recognised by its caption and marked through DetailName. The sort
      // check in ListChecksShowEveryFindingInOneBox relies on such a column.
      if (std::string(columns[c].caption) == "行次")
        data->DetailName = "行次";
      if (columns[c].indicator) {
        auto zb = std::make_unique<taskmodel::TZb>();
        zb->Name = columns[c].indicator;
        data->LinkedObject = std::move(zb);
      }
    }
    // Runs once the cells are filled in, as StatSheet does. A test that changes a cell's kind
    // later calls it again.
    sheet->AfterLoad();
    return sheet;
  }
  // Lists the values row by row, so the cell at zero-based row r and column c is at r * ColCount +
  // c.
  std::vector<std::string> Values(const taskmodel::TReport &sheet) {
    std::vector<std::string> values;
    for (int r = 0; r < sheet.RowCount; ++r)
      for (int c = 0; c < sheet.ColCount; ++c)
        values.push_back(sheet.CellAt(r, c)->MainCell()->DataCell()->ValueText);
    return values;
  }
  // The sheet as the runtime reads it from the bytes the writer gives.
  std::unique_ptr<taskmodel::TReport> WrittenAndRead(taskmodel::TReport &sheet) {
    rtl::TMemoryStream stream;
    taskmodel::WriteReportToStream(sheet, stream);
    // Writing leaves the position at the end of the stream, so reading has to start again from the
    // beginning.
    stream.Seek(0, rtl::soBeginning);
    auto read = std::make_unique<taskmodel::TReport>(host->Report("UL").Task);
    taskmodel::ReadReportFromStream(*read, stream);
    return read;
  }
};

TEST_F(DesignerAnalysisTest, AreasDefinedByTheDesignerComputeAsTheRuntimesOwn) {
  // The runtime's own definition: sum, average, percentage and maximum of
  // every unit and of the units with more than four people.
  auto own = StatSheet("OWN", taskmodel::rkFormatCalc, 4, 6);
  auto area = std::make_unique<taskmodel::TFXQ>(own.get(), host->task.get());
  area->FxqRect = {2, 2, 5, 3};
  area->CalcConditions.Add("");
  area->CalcConditions.Add("FIX->B3>4");
  area->AddIndicator("FIX->B2", taskmodel::cmSum);
  area->AddIndicator("FIX->B2", taskmodel::cmAverage);
  area->AddIndicator("FIX->B2 / FIX->B3 * 100", taskmodel::cmPercent);
  area->AddIndicator("FIX->B3", taskmodel::cmMax);
  own->AnalysisAreas.push_back(std::move(area));

  // The designer's: macros and references to the area's own indicators,
  // renamed through the placeholders as a structure edit does, copied
  // into its sheet, checked and written.
  auto sheet = StatSheet("DSN", taskmodel::rkFormatCalc, 4, 6);
  // SR and RS stand for the two source cells. One use below is written "$rs", so macro names must
  // be found whatever their case.
  dynamic_cast<taskmodel::TFormatCal &>(*sheet->AnalyseObj).Macros = {{"SR", "FIX->B2", "收入"},
                                                                      {"RS", "FIX->B3", ""}};
  // Points into the sheet's analysis object, so it is good only as long as that object stays in
  // place.
  const taskmodel::TFXQMacros *macros =
      &dynamic_cast<taskmodel::TFormatCal &>(*sheet->AnalyseObj).Macros;
  taskmodel::TFXQ draft(sheet.get(), host->task.get());
  draft.FxqRect = {2, 2, 5, 3};
  draft.CalcConditions.Add("");
  draft.CalcConditions.Add("FIX->B3>4");
  // Resolved, these are the same four indicators as above: $z1 is the area's first indicator,
  // FIX->B2, and $SR / $RS * 100 is FIX->B2 / FIX->B3 * 100.
  for (const auto &[text, method] :
       std::vector<std::pair<std::string, std::uint8_t>>{{"FIX->B2", taskmodel::cmSum},
                                                         {"$z1", taskmodel::cmAverage},
                                                         {"$SR / $RS * 100", taskmodel::cmPercent},
                                                         {"$rs", taskmodel::cmMax}}) {
    // Macros and references go into their coded form and back with the same arguments, so the area
    // is built from texts that survived the round trip.
    const std::string coded = designer::model::EncodeAreaRefs(text, macros, 4);
    draft.AddIndicator(designer::model::DecodeAreaRefs(coded, macros, 4), method);
  }
  // The sheet owns the clone; the draft stays a local object and plays no further part.
  sheet->AnalysisAreas.push_back(designer::model::CloneArea(draft, sheet.get(), host->task.get()));
  ASSERT_TRUE(designer::formula::ValidateSheetAnalysis(*designer, *sheet))
      << (sink.Messages.empty() ? "" : sink.Messages.back());
  EXPECT_TRUE(sink.Messages.empty());

  auto read = WrittenAndRead(*sheet);
  ASSERT_EQ(read->AnalysisAreas.size(), 1u);
  analysis::CalcFxqReport(*host->calc, *own);
  // The area computed here is the one read back, so a definition lost in writing or reading shows
  // as a difference in values.
  analysis::CalcFxqReport(*host->calc, *read);
  const std::vector<std::string> expected = Values(*own);
  EXPECT_EQ(Values(*read), expected);
  // Two sheets without values would also compare equal, so two cells are checked to hold
  // something. With six columns, index 7 is B2, the sum over every unit, and 6 + 4 is E2, the
  // maximum head count.
  EXPECT_FALSE(expected[7].empty());
  EXPECT_FALSE(expected[6 + 4].empty());
}

TEST_F(DesignerAnalysisTest, AreaChecksRefuseWithThePrefixAndTheFault) {
  auto sheet = StatSheet("AN", taskmodel::rkFormatCalc, 4, 5);
  sheet->CellAt(3, 4)->MainCell()->Kind = taskmodel::ckText;
  sheet->AfterLoad();
  // The checks name an area by its top left cell, B2 for the rectangles that start at 2, 2. The
  // overlap case starts at 1, 1 and so spells out its own prefix with A1.
  const std::string prefix = "在报表AN表元B2所在的分析区中发现以下错误:";
  struct Case {
    const char *what;
    // Left, top, right, bottom, counted from 1 and inclusive: {2, 2, 4, 3} is B2 to D3.
    taskmodel::TRect rect;
    // When rows carry the conditions, each column needs an indicator: B to D with two indicators
    // lacks 1. When columns carry them, the rows count instead: rows 2 and 3 with one indicator
    // also lack 1.
    bool rowIsCondition;
    std::vector<std::string> indicators;
    // An empty message means the area must pass. The region fault comes ahead of the count: {2, 2,
    // 6, 3} spans five columns with one indicator, yet the message expected is about the region.
    std::string condition, indicatorCondition, message;
  } cases[] = {
      {"one indicator short of three columns",
       {2, 2, 4, 3},
       true,
       {"FIX->B2", "FIX->B3"},
       "",
       "",
       prefix + "分析区指标缺少1个!"},
      {"rows counted when columns are conditions",
       {2, 2, 4, 3},
       false,
       {"FIX->B2"},
       "",
       "",
       prefix + "分析区指标缺少1个!"},
      {"outside the grid",
       {2, 2, 6, 3},
       true,
       {"FIX->B2"},
       "",
       "",
       prefix + designer::formula::AreaRegionIllegalText},
      {"over another area",
       {1, 1, 2, 2},
       true,
       {"FIX->B2", "FIX->B3"},
       "",
       "",
       "在报表AN表元A1所在的分析区中发现以下错误:" +
           std::string(designer::formula::AreaRegionIllegalText)},
      {"a condition that is no logical",
       {2, 2, 3, 3},
       true,
       {"FIX->B2", "FIX->B3"},
       "FIX->B2",
       "",
       prefix + "行条件:FIX->B2非法"},
      {"a reference to an indicator", {2, 2, 3, 3}, true, {"$z2/FIX->B3", "FIX->B2"}, "", "", ""},
      {"a reference to a blank indicator",
       {2, 2, 3, 3},
       true,
       {"$z2/FIX->B3", " "},
       "",
       "",
       prefix + "指标$z2/FIX->B3非法!指标只能来自数据报表数值表元、变长表合计表元!"},
      {"a text cell",
       {2, 2, 3, 3},
       true,
       {"UL->B2", "FIX->B3"},
       "",
       "",
       prefix + "指标UL->B2非法!指标只能来自数据报表数值表元、变长表合计表元!"},
      {"an indicator condition that is no logical",
       {2, 2, 3, 3},
       true,
       {"FIX->B2", "FIX->B3"},
       "",
       "FIX->B3",
       prefix + "指标条件:FIX->B3非法"},
      {"blank names and empty conditions pass", {2, 2, 3, 3}, true, {"FIX->B2", ""}, " ", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case's area would otherwise still be there and overlap this one.
    sheet->AnalysisAreas.clear();
    // Only the overlap case starts at column 1. Its rectangle A1 to B2 shares B2 with the area
    // placed here.
    if (c.rect.Left == 1) {
      auto other = std::make_unique<taskmodel::TFXQ>(sheet.get(), host->task.get());
      other->FxqRect = {2, 2, 3, 3};
      sheet->AnalysisAreas.push_back(std::move(other));
    }
    // The area is checked before it joins the sheet's list, so the overlap check compares it with
    // the other areas there.
    auto area = std::make_unique<taskmodel::TFXQ>(sheet.get(), host->task.get());
    area->FxqRect = c.rect;
    area->RowisCondition = c.rowIsCondition;
    area->CalcConditions.Add(c.condition);
    for (const std::string &indicator : c.indicators)
      area->AddIndicator(indicator, taskmodel::cmSum).ZbCondition = c.indicatorCondition;
    // The text is taken before the check and compared after it: checking must resolve macros,
    // references and blanks without changing the definition.
    const std::string before = taskmodel::AreaText(*area);
    sink.Messages.clear();
    const bool passes = designer::formula::ValidateArea(*designer, *sheet, *area);
    EXPECT_EQ(passes, c.message.empty());
    // With no message recorded the empty string stands in, so passing cases compare equal to their
    // empty message.
    EXPECT_EQ(sink.Messages.empty() ? std::string() : sink.Messages.back(), c.message);
    EXPECT_EQ(taskmodel::AreaText(*area), before);
    sheet->AnalysisAreas.push_back(std::move(area));
  }

  // A floating statistics sheet needs a floating cell; its positions come
  // from the grid.
  auto floating = StatSheet("FL", taskmodel::rkFloatCalc, 3, 3);
  // A reference into the analysis object, read only after the second check has filled it in.
  auto &positions = dynamic_cast<taskmodel::TFloatFormatCal &>(*floating->AnalyseObj).FloatRowCols;
  auto flArea = std::make_unique<taskmodel::TFXQ>(floating.get(), host->task.get());
  flArea->FxqRect = {2, 2, 3, 3};
  flArea->AddIndicator("FIX->B2", taskmodel::cmSum);
  flArea->AddIndicator("FIX->B3", taskmodel::cmSum);
  floating->AnalysisAreas.push_back(std::move(flArea));
  sink.Messages.clear();
  EXPECT_FALSE(designer::formula::ValidateSheetAnalysis(*designer, *floating));
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_EQ(sink.Messages.back(), designer::formula::NoFloatCellText);
  // A3 becomes the floating cell, and its row counted from 1 is the 3 expected in the positions.
  floating->CellAt(2, 0)->MainCell()->DataCell()->LinkedObject =
      std::make_unique<taskmodel::TFloatZb>();
  EXPECT_TRUE(designer::formula::ValidateSheetAnalysis(*designer, *floating));
  EXPECT_EQ(positions, std::vector<std::int32_t>{3});

  // Before saving, a calculated cell of the floating row gets its formula
  // for the rows the runtime adds, kept in its property text.
  taskmodel::TDataCell &calculated = *floating->CellAt(2, 1)->MainCell()->DataCell();
  // This is B3, in the floating row. Its reference to C3 lies in that same row, so the row number
  // gives way to a mark, while C2 lies in a fixed row and stays as written.
  calculated.FormulaZz = "C3+C2";
  designer::formula::BuildFloatFormulas(*designer, *floating);
  // The plus sign ends the second hex escape; a hex digit in its place would be read as part of
  // it.
  const std::string marked = "C\x02\x02+C2";
  EXPECT_EQ(calculated.Extras().FloatCellExp.zzexp, marked);
  EXPECT_EQ(taskmodel::GetKeyValue(calculated.Owner->PropertyText(), "FloatCellExp"), marked);
}

TEST_F(DesignerAnalysisTest, ListChecksShowEveryFindingInOneBox) {
  struct Case {
    const char *what;
    std::uint8_t kind;
    std::vector<ListColumn> columns;
    std::string sort;
    // Used for horizontal lists only. The case starting at 3 has two columns, so it begins past
    // the last one.
    int startColumn;
    // One text holds all findings, joined by line breaks. In the last case the sort indicator
    // FIX->B3 belongs to the second column, whose data cell on the list sheet is B2, and that
    // column is the row number column. Both are reported, next to the formula that fails.
    std::string message;
  } cases[] = {
      {"a list query without indicators", taskmodel::rkList, {{'C', "名称", nullptr}}, "", 2, ""},
      {"a horizontal list without indicators",
       taskmodel::rkHoriList,
       {{'C', "名称", nullptr}},
       "",
       1,
       "在横向列表:HL中发现以下错误:\r\n指标不能全为空!"},
      {"a horizontal list starting past its grid",
       taskmodel::rkHoriList,
       {{'C', "名称", "UL->B2"}, {'N', "收入", "FIX->B2"}},
       "",
       3,
       "在横向列表:HL中发现以下错误:\r\n浮动起始列定义非法!"},
      {"a list query of units",
       taskmodel::rkList,
       {{'C', "名称", "UL->B2"}, {'N', "收入", "FIX->B2"}},
       "FIX->B2;NONE",
       2,
       ""},
      {"sorted by the row numbers, with a formula that fails",
       taskmodel::rkList,
       {{'N', "收入", "FIX->B2 +* 2"}, {'N', "行次", "FIX->B3"}},
       "FIX->B3",
       2,
       "在清单列表表LQ中发现以下错误:\r\n指标:FIX->B2 +* "
       "2非法,指标只能来自基本表的数据表元,变长表合计表元,公式!\r\n非法排序指标:B2!\r\n行次不能参加"
       "排序!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The sheet name has to fit the kind, since the expected messages quote LQ or HL.
    auto sheet = ListSheet(c.kind == taskmodel::rkList ? "LQ" : "HL", c.kind, c.columns);
    auto &list = dynamic_cast<taskmodel::TanalyseListObj &>(*sheet->AnalyseObj);
    list.SortZbs = c.sort;
    if (auto *hori = dynamic_cast<taskmodel::THoriList *>(&list))
      hori->FirstBlockCol = c.startColumn;
    sink.Messages.clear();
    EXPECT_EQ(designer::formula::ValidateSheetAnalysis(*designer, *sheet), c.message.empty());
    EXPECT_EQ(sink.Messages.empty() ? std::string() : sink.Messages.back(), c.message);
    // The sort text must come through the check as it was, including the entry NONE in the case
    // that passes.
    EXPECT_EQ(list.SortZbs, c.sort);
  }

  // The group identifier cell of a horizontal list and grouping bases.
  auto hori =
      ListSheet("HL", taskmodel::rkHoriList,
                {{'C', "名称", "UL->B2"}, {'N', "收入", "FIX->B2"}, {'C', "代码", nullptr}});
  struct GroupCase {
    const char *name, *message;
  } groups[] = {
      {"", designer::formula::NoGroupIdCellText},
      {"B2", "组标识表元:B2非法,组标识表元必须为字符串表元!"},
      {"C2", "组标识表元:C2非法,组标识表元必须为带有字符型指标的字符型表元!"},
      {"A2", ""},
  };
  for (const GroupCase &c : groups) {
    // Starts non-empty so that the passing case A2 proves the message is cleared on success.
    std::string message = "x";
    EXPECT_EQ(designer::formula::CheckGroupCell(*designer, *hori, c.name, message), *c.message == 0)
        << c.name;
    EXPECT_EQ(message, c.message) << c.name;
  }
  taskmodel::TGroupDefCell basis;
  EXPECT_TRUE(designer::formula::CheckGroupBasis(*designer, *hori, basis));
  // The check does more than judge: a basis passed in without settings must come back with this
  // expression filled in.
  EXPECT_FALSE(basis.SelectExp.hzexp.empty());
  basis.SelectExp.zzexp = "ID(";
  sink.Messages.clear();
  EXPECT_FALSE(designer::formula::CheckGroupBasis(*designer, *hori, basis));
  ASSERT_FALSE(sink.Messages.empty());
  EXPECT_EQ(sink.Messages.back(), "分组依据公式ID(有误!");
}

TEST_F(DesignerAnalysisTest, ListQueriesDefinedByTheDesignerListAsTheRuntimesOwn) {
  const std::vector<ListColumn> columns = {
      {'C', "名称", "UL->B2"}, {'N', "收入", "FIX->B2"}, {'I', "人数", "FIX->B3"}};
  // Both sheets get their settings from the same function, so the only difference between them is
  // that one is checked, written and read back.
  auto define = [](taskmodel::TReport &sheet) {
    auto &query = dynamic_cast<taskmodel::TListQuery &>(*sheet.AnalyseObj);
    query.SortZbs = "FIX->B2";
    query.Descending = true;
    query.ReturnTop = true;
    query.ReturnRecords = 3;
  };
  auto own = ListSheet("OWNLQ", taskmodel::rkList, columns);
  define(*own);
  auto sheet = ListSheet("DSNLQ", taskmodel::rkList, columns);
  define(*sheet);
  ASSERT_TRUE(designer::formula::ValidateSheetAnalysis(*designer, *sheet))
      << (sink.Messages.empty() ? "" : sink.Messages.back());
  auto read = WrittenAndRead(*sheet);
  // The reader's result is named by hand before its list table is opened.
  read->Name = "DSNLQ";
  ASSERT_NE(dynamic_cast<taskmodel::TListQuery *>(read->AnalyseObj.get()), nullptr);

  // Computes the list into its table and reads the records from the table's file. They are fetched
  // before ForgetReport, because table is only a reference into what the calculation holds.
  auto listed = [&](taskmodel::TReport &report) {
    taskmodel::TReportTable &table = host->calc->Tables().OpenListTable(report, true);
    analysis::CalcListAnalysis(*host->calc, report, table);
    auto records = testsupport::DbfPeerRecords("dbf", fs::ToNative(table.Table().FileName()));
    host->calc->ForgetReport(report);
    return records;
  };
  const auto expected = listed(*own);
  // The top three incomes, ties kept, and the totals row.
  EXPECT_GE(expected.size(), 4u);
  EXPECT_EQ(listed(*read), expected);
}

TEST(DesignerTextHelpers, AmountsStatesAndTexts) {
  // An amount below one yuan drops the yuan part altogether. In 10000001 the zeros between the
  // ten-million digit and the last 1 shrink to a single 零.
  struct Amount {
    bool capital;
    double value;
    const char *text;
  } amounts[] = {
      {true, 0.5, "伍角"},
      {true, 1234.5, "壹仟贰佰叁拾肆元伍角"},
      {false, 1234.5, "一千二百三十四元五角"},
      {true, -3, "负--叁元"},
      {true, 1e8, "壹亿元"},
      {true, 1e12, "壹万亿元"},
      {true, 10000001, "壹仟万零壹元"},
  };
  for (const Amount &a : amounts)
    EXPECT_EQ(designer::formula::MoneyToChinese(a.capital, a.value), a.text) << a.value;

  // Starts with a text so that code 5 can be seen to leave the string alone, whereas -1 overwrites
  // it.
  std::string status = "旧";
  designer::formula::TaskStatusText(5, status);
  EXPECT_EQ(status, "旧");
  designer::formula::TaskStatusText(-1, status);
  EXPECT_EQ(status, "非法任务");
  EXPECT_EQ(designer::formula::StrToIntDefault("abc", 7), 7);
  EXPECT_EQ(designer::formula::StrToIntDefault("", 7), 7);
  // A valid zero must not be mistaken for a failed conversion, which would give 7.
  EXPECT_EQ(designer::formula::StrToIntDefault("0", 7), 0);
  EXPECT_EQ(designer::formula::StrToIntDefault("-12", 7), -12);
  EXPECT_EQ(designer::formula::RoundUpToInt(3.0), 3);
  EXPECT_EQ(designer::formula::RoundUpToInt(3.2), 4);
  // "B3:=" has four characters, so width 6 puts two blanks in front; with true the blanks go
  // behind. A text already longer than the width is kept whole.
  EXPECT_EQ(designer::formula::PadFormat("B3:=", 6, false), "  B3:=");
  EXPECT_EQ(designer::formula::PadFormat("B3", 4, true), "B3  ");
  EXPECT_EQ(designer::formula::PadFormat("B30000:=", 6, false), "B30000:=");
  std::vector<std::string> pieces;
  designer::formula::SplitByChar("a,,b", ',', pieces);
  // Two separators in a row yield an empty piece between them, while a text of blanks alone yields
  // no pieces at all.
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b"}));
  pieces.clear();
  designer::formula::SplitByChar("  ", ',', pieces);
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(designer::formula::RemoveBlanks(" A 1\t+ 2"), "A1+2");
  // Line breaks go and blanks stay, unlike RemoveBlanks, which drops both blanks and tabs.
  EXPECT_EQ(designer::formula::RemoveControlChars(" A\r\n1 ", true), " A1 ");
}

TEST_F(DesignerAnalysisTest, CalculatedIndicatorsSheetsAndFormulaLinesAreListed) {
  taskmodel::TTask &task = *host->task;
  task.CalcItems.push_back({"总收入", 0, "FIX->B2", "N", "", ""});
  task.CalcItems.push_back({"名称", 0, "UL->B2", "C", "", ""});
  std::vector<std::string> names;
  designer::formula::ListCalcItemNames(task, names, true, true, "IN");
  // "IN" lets the item of type N through and drops the one of type C; "*" below takes both. With
  // both flags set, the name comes in percent signs, followed by its formula in brackets.
  EXPECT_EQ(names, std::vector<std::string>{"%总收入% [FIX->B2]"});
  names.clear();
  designer::formula::ListCalcItemNames(task, names, false, false, "*");
  EXPECT_EQ(names, (std::vector<std::string>{"总收入", "名称"}));

  taskmodel::TReport &fix = host->Report("FIX");
  std::vector<std::string> codes;
  designer::formula::SheetCodesOf(&task, fix, codes);
  EXPECT_EQ(codes, (std::vector<std::string>{"UL", "FIX"}));
  // The code is found regardless of case, and the very sheet object of the task is returned.
  // Without a task the lookup gives null.
  EXPECT_EQ(designer::formula::SheetInTaskOf(fix, "ul"), &host->Report("UL"));
  EXPECT_EQ(designer::formula::SheetOfTask(nullptr, "UL"), nullptr);

  fix.CellByRef("B3")->MainCell()->DataCell()->FormulaZz = "B2*2";
  // The old line must be gone afterwards, so the list is replaced and not appended to. Only the
  // cell with a formula is listed, its "B3:=" padded to six characters as in the PadFormat check.
  std::vector<std::string> lines{"旧"};
  designer::formula::SheetFormulaLines(fix, lines);
  EXPECT_EQ(lines, std::vector<std::string>{"  B3:=B2*2"});
}

} // namespace
