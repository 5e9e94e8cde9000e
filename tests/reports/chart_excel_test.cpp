/*
 * Exports charts to a workbook and checks the result from outside, through a Python script that
 * prints what it finds as one fact a line. Each test builds chart definitions over the amounts of
 * report SZ, calls ExportChartsToExcel and looks for the expected fact lines. The indicators
 * SZ->B2, B3, B4 and so on stand for 10, 20, 30 up to 80.
 */
#include "reports/charts/chart_excel.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "tests/reports/chart_fixture.h"
#include "tests/support/run_command.h"

namespace {

using charttest::ChartDrawNames;
using charttest::ChartDrawSession;

// Error output is merged in, so a failing script shows its message in the failed expectation.
std::string ChartWorkbookFacts(const std::string &native) {
  return gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/chart_xlsx_peer.py '" +
      native + "' 2>&1"));
}

// The line end is part of the search, so a fact cannot match as the beginning of a longer one:
// A1|10 does not pass for A1|100.
void ExpectFact(const std::string &facts, const std::string &fact) {
  EXPECT_NE(facts.find(fact + "\n"), std::string::npos) << fact << "\n" << facts;
}

TEST(ChartExcel, SeriesColumnsLabelsAndNamesFeedANativeChartOnQuotedRanges) {
  ChartDrawSession session;
  reports::TChatInfo chart;
  chart.Name = "收支 图";
  chart.Rpf = "SZ";
  chart.Title = "收支";
  chart.LegendStyle = 4;
  chart.AddSerie({reports::ssHorizBar, 0, "甲|乙|丙|", ChartDrawNames(3), "一月", 0, 0});
  // This series has two indicators, 40 and 50, against three in the first, so its third row is
  // filled with 0.
  chart.AddSerie({reports::ssBar, 0, "甲|", "SZ->B5|SZ->B6|", "二月", 0, 0});
  const std::string native = session.dir.file("charts.xlsx");
  reports::ExportChartsToExcel(*session.task, fs::FromNative(native), {&chart});
  const std::string facts = ChartWorkbookFacts(native);
  ExpectFact(facts, "chart|xl/charts/chart1.xml|barChart/bar|legend=b|title=收支");
  ExpectFact(facts, "series|xl/charts/chart1.xml|0|val='收支 图'!$A$1:$A$3|cat='收支 图'!$C$1:$C$3|"
                    "tx='收支 图'!$D$1|points=|labels=10,20,30");
  ExpectFact(facts, "series|xl/charts/chart1.xml|1|val='收支 图'!$B$1:$B$3|cat='收支 图'!$C$1:$C$3|"
                    "tx='收支 图'!$D$2|points=|labels=40,50,0");
  for (const char *cell : {"A1|10", "B2|50", "B3|0", "C3|丙", "D1|一月", "D2|二月"})
    ExpectFact(facts, std::string("cell|收支 图|") + cell);
  EXPECT_TRUE(chart.Rpf == "SZ");
}

TEST(ChartExcel, PercentPiesColourPointsAndChartsAlikeButForCaseKeepTheirOwnSheets) {
  ChartDrawSession session;
  reports::TChatInfo pie;
  pie.Name = "A";
  // The amounts are 10 and 30, a total of 40. With mark style 1 the cells hold the shares 25 and
  // 75; the copy with style 0 below holds the amounts.
  pie.AddSerie({reports::ssPie, 1, "x|y|", "SZ->B2|SZ->B4|", "p", 0, 0});
  pie.Rpf = "SZ";
  reports::TChatInfo other = pie;
  other.Name = "a";
  other.ShowMark = false;
  other.Series[0].PieMarkStype = 0;
  reports::TChatInfo missing;
  missing.Name = "B";
  missing.Rpf = "GONE";
  missing.AddSerie({reports::ssBar, 0, "", "GONE->B2|", "s", 0, 0});
  const std::string native = session.dir.file("pies.xlsx");
  reports::ExportChartsToExcel(*session.task, fs::FromNative(native),
                               {&pie, nullptr, &missing, &other});
  const std::string facts = ChartWorkbookFacts(native);
  ExpectFact(facts, "series|xl/charts/chart1.xml|0|val='A'!$A$1:$A$2|cat='A'!$B$1:$B$2|tx='A'!$C$1|"
                    "points=0000FF,FF0000|labels=25.00%,75.00%");
  ExpectFact(facts, "cell|A|A1|25");
  ExpectFact(facts, "cell|A|A2|75");
  // A chart whose report does not exist still gets its sheet, with no chart on it, which is why
  // the next chart is chart2.xml.
  ExpectFact(facts, "sheet|B|0");
  // Sheet names in a workbook must differ by more than case, so "a" after "A" becomes a_2, and its
  // ranges refer to that name.
  ExpectFact(facts, "sheet|a_2|1");
  ExpectFact(facts, "cell|a_2|A2|30");
  ExpectFact(facts, "series|xl/charts/chart2.xml|0|val='a_2'!$A$1:$A$2|cat='a_2'!$B$1:$B$2|"
                    "tx='a_2'!$C$1|points=0000FF,FF0000|labels=");
}

} // namespace
