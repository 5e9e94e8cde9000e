/*
 * Checks the helpers that turn report settings into text or options and back: name lookup,
 * colours, cell edit settings, print layouts, plan lists and the filter for gathered rows. The
 * tests are independent of each other. Text helpers are checked against exact strings, and the
 * helpers that need a report get one that belongs to a small fake task.
 */
#include "taskmodel/report_files/report_constants.h"

#include <gtest/gtest.h>

#include "taskmodel/cells/data_cell.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/text/task_option_texts.h"

namespace taskmodel {
namespace {

class ConstantsFakeTask : public IReportTask {
public:
  std::string UnitReportName() const override { return "UNITS"; }
  TReport *ReportByName(std::string_view) const override { return nullptr; }
};

// The high index is itself searched: "SUM" sits at 5 and is found with 5 but not with 4. Blanks
// are not trimmed, so "sum " is not found.
TEST(ReportConstants, IndexOfTextIgnoresCaseUpToTheHighIndex) {
  struct Case {
    const char *text;
    int high;
    int index;
  } cases[] = {{"count", 5, 4}, {"SUM", 5, 5},  {"SUM", 4, -1}, {"sum ", 5, -1},
               {"", 5, -1},     {"None", 0, 0}, {"max", 99, 2}};
  for (const Case &c : cases)
    EXPECT_EQ(IndexOfText(c.text, StatisticNames, c.high), c.index) << c.text << " " << c.high;
  EXPECT_EQ(IndexOfText("合计", StatisticCaptions, 5), 5);
}

TEST(ReportConstants, ColourNamesAreTheOnesColourTextsTake) {
  for (const TNamedColor &entry : NamedColors) {
    std::int32_t color = -1;
    ASSERT_TRUE(ColorOfText(entry.Name, color)) << entry.Name;
    EXPECT_EQ(color, entry.Value) << entry.Name;
  }
}

TEST(ReportConstants, CellEditInfoTextSetsItsKeysInPlaceAndTakesThemOut) {
  TCellEditInfo info;
  info.InputMode = imRadioButtons;
  info.ButtonArrange = {3, 12};
  info.OnlyShowChecked = true;
  // The existing input.mode entry is rewritten where it stands between a and b, while the missing
  // keys go to the end. Entries of other owners keep their place.
  std::string text = "a=1\r\ninput.mode=0\r\nb=2\r\n";
  WriteCellEditInfo(text, info);
  EXPECT_EQ(text, "a=1\r\ninput.mode=2\r\nb=2\r\ninput.box.button.arrange=3,12\r\n"
                  "input.onlyshowChecked=true\r\n");

  std::unique_ptr<TCellEditInfo> read;
  std::string kept = text;
  // The last argument chooses between looking and taking: false leaves the text whole, true
  // removes the input keys and nothing else.
  ReadCellEditInfo(kept, read, false);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, info);
  EXPECT_EQ(kept, text);
  ReadCellEditInfo(text, read, true);
  EXPECT_EQ(*read, info);
  EXPECT_EQ(text, "a=1\r\nb=2\r\n");

  // The mode may be given by its caption as well as by its number. The object read before had
  // OnlyShowChecked on, so this also shows that old state does not remain.
  text = "input.mode=单选框输入\r\ninput.onlyshowChecked=TRUE\r\n";
  ReadCellEditInfo(text, read, true);
  EXPECT_EQ(read->InputMode, imRadioButtons);
  EXPECT_FALSE(read->OnlyShowChecked) << "only exactly \"true\" is on";
  EXPECT_EQ(text, "");
}

TEST(ReportConstants, PrintLayoutDefaultsAndTheReportsOwnOptions) {
  TrpfPrintOption layout;
  // These two values are set beforehand to show that filling in the defaults also resets fields
  // that are not part of the list below.
  layout.ColorPrint = true;
  layout.FixRowCount = 5;
  DefaultPrintLayout(layout, "PDF");
  std::string text;
  WritePrintLayout(text, true, layout);
  TrpfPrintOption expected;
  expected.MarginLeft = expected.MarginTop = expected.MarginRight = expected.MarginBottom = 20;
  expected.VCenter = expected.HCenter = true;
  expected.PrintMode = 1;
  expected.RowsPerPage = 20;
  expected.SumOnPerPage = 1;
  expected.AlwaysHead = true;
  expected.PageType = 9;
  expected.PageWidth = 2100;
  expected.PageHeight = 2970;
  expected.PrinterName = "PDF";
  expected.InplacePlanarRowCount = 16;
  expected.ZoomHeaderFontByViewRate = expected.ZoomCellFontByViewRate = true;
  expected.NeedPageNum = true;
  std::string expectedText;
  // Both layouts go through the same writer and are compared as text, so a difference in a written
  // option shows up without naming each one.
  WritePrintLayout(expectedText, true, expected);
  EXPECT_EQ(text, expectedText);

  ConstantsFakeTask task;
  TReport report(&task);
  report.PrintZero = true;
  TPrintOption &print = report.PrintOption;
  print.Margins = {10, 11, 12, 13};
  print.Landscape = true;
  // Rates are percentages in the report but factors in the layout: 150 becomes 1.5 and 75 becomes
  // 0.75.
  print.PrintRate = 150;
  print.PreViewRate = 75;
  print.RowsPerPage = 33;
  print.SumOnPerPage = false;
  print.FixedCols = 2;
  struct Mode {
    bool autoFit, fillScreen;
    std::uint8_t mode;
  } modes[] = {{true, true, 2}, {true, false, 2}, {false, true, 1}, {false, false, 0}};
  // AutoFit wins over FillScreen: with both set the mode is 2, with FillScreen alone 1, with
  // neither 0.
  for (const Mode &m : modes) {
    print.AutoFit = m.autoFit;
    print.FillScreen = m.fillScreen;
    EXPECT_EQ(ReportPrintLayout(report, "PDF").PrintMode, m.mode);
  }
  const TrpfPrintOption own = ReportPrintLayout(report, "PDF");
  EXPECT_EQ(own.MarginLeft, 10);
  EXPECT_EQ(own.MarginBottom, 13);
  EXPECT_EQ(own.Orientation, 1);
  EXPECT_DOUBLE_EQ(own.PrintRate, 1.5);
  EXPECT_DOUBLE_EQ(own.PreviewRate, 0.75);
  EXPECT_TRUE(own.PrintZero);
  EXPECT_EQ(own.RowsPerPage, 33);
  // The report's own option replaces the default of 1, while the row count of 16 below has no
  // counterpart set here and comes from the defaults.
  EXPECT_EQ(own.SumOnPerPage, 0);
  EXPECT_EQ(own.FixColCount, 2);
  EXPECT_EQ(own.PrinterName, "PDF");
  EXPECT_EQ(own.InplacePlanarRowCount, 16);
}

// "#15" stands for a line break within a plan and "/" separates plans, except inside single or
// double quotes. Empty pieces are dropped, so "/a//b/" gives two plans.
TEST(ReportConstants, InitDataSplitsAtSlashesOutsideQuotes) {
  struct Case {
    const char *text;
    std::vector<std::string> plans;
  } cases[] = {{"a#15b/c", {"a\r\nb", "c"}},
               {"x='1/2'/y=\"3/4\"", {"x='1/2'", "y=\"3/4\""}},
               {"/a//b/", {"a", "b"}},
               {"", {}},
               {"收入#15支出", {"收入\r\n支出"}}};
  for (const Case &c : cases)
    EXPECT_EQ(ParseInitData(c.text), c.plans) << c.text;
  EXPECT_EQ(InitDataText({"a\r\nb", "c"}), "a#15b/c");
}

// Only gather type 1 without subtotals hides rows: those with ishj "1" or an option starting with
// "A". Type 1 with subtotals and the types 0 and 2 show the same rows.
TEST(ReportConstants, GatheredRowsShowTotalsAndMarkedRowsOnlyWithSubtotals) {
  ConstantsFakeTask task;
  TReport report(&task);
  struct Case {
    std::uint8_t gatherType;
    bool subtotals;
    const char *ishj, *option;
    bool shown;
  } cases[] = {
      {0, false, "1", "A", true},   {1, false, "1", "", false}, {1, true, "1", "", true},
      {1, false, "0", "A1", false}, {1, true, "0", "A1", true}, {1, false, "0", "B", true},
      {1, false, "", "", true},     {2, false, "1", "A", true},
  };
  for (const Case &c : cases) {
    report.D2GatherType = c.gatherType;
    report.hzneedxiaoji = c.subtotals;
    EXPECT_EQ(GatherRowFilter(report, c.ishj, c.option), c.shown)
        << int(c.gatherType) << c.subtotals << c.ishj << c.option;
  }
}

} // namespace
} // namespace taskmodel
