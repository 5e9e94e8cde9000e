/*
 * Writes reports as HTML pages and checks them through a Python reader that lists the title, the
 * number of scripts and the table cells. The task is placed on a unit before a single page is
 * exported, since the page shows that unit's values. Text escaping and file naming are also
 * checked by calling their functions directly.
 */
#include "reports/export/report_html.h"

#include <gtest/gtest.h>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/run_command.h"

namespace {

using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;
using exchangetest::AccessTask;

std::string PageFacts(const std::string &native) {
  return gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/html_peer.py '" + native +
      "'"));
}

// Counts occurrences, overlapping ones included, as the search resumes one byte after each hit.
int Count(const std::string &text, const std::string &part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// An empty or all-blank text becomes a single &nbsp;. The last case is one GBK character whose
// second byte equals a backslash; it must pass through unsplit.
TEST(ReportHtml, CellTextsAreEscaped) {
  struct Case {
    std::string text, want;
  } cases[] = {{"a b", "a&nbsp;b"},
               {"", "&nbsp;"},
               {"  ", "&nbsp;"},
               {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;"},
               {"\xD5\x5C", "\xD5\x5C"}};
  for (const Case &c : cases)
    EXPECT_EQ(reports::HtmlCellText(c.text), c.want) << c.text;
}

TEST(ReportHtml, APageShowsTheUnitsValuesAndNoMarkupFromTheData) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  exchange::IRpReport &zb = *task.GetReportByName("ZB");
  taskmodel::TReport &model = *zb.GetReportObject();
  // Markup is planted in three places: the cell text, the font name, where the quote tries to end
  // an attribute, and the report title. The reader must find no script element and must get the
  // text back literally, with _ where the page has a non-breaking space.
  model.CellAt(1, 0)->MainCell()->Text = "<script>x()</script> a&b";
  model.CellAt(1, 0)->MainCell()->Font.Name = "宋体\"><script>y()</script>";
  model.Name = "Z<i>B";
  const std::string path = session.dir.file("zb.Html");
  reports::ExportReportHtml(zb, fs::FromNative(path));
  const std::string facts = PageFacts(path);
  // The title names the period shown (the unit too, where it has a name).
  EXPECT_NE(facts.find("title|Z<i>B 2024年01月\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("scripts|0\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("td|<script>x()</script>_a&b|"), std::string::npos) << facts;
  EXPECT_NE(facts.find("td|100.50|"), std::string::npos) << facts;
}

TEST(ReportHtml, AVariableLengthTableRepeatsItsDataRowPerRow) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  exchange::IRpReport &mx = *task.GetReportByName("MX");
  const std::string path = session.dir.file("mx.Html");
  reports::ExportReportHtml(mx, fs::FromNative(path));
  const std::string facts = PageFacts(path);
  for (const char *row :
       {"td|纳税人甲|30\n", "td|纳税人乙|30\n", "td|纳税人丙|30\n", "td|30.00|30\n"})
    EXPECT_NE(facts.find(row), std::string::npos) << row << facts;
  // Three data rows of two cells make 6. An exact count also catches a row written twice, which
  // the searches above would miss.
  EXPECT_EQ(Count(facts, "|30\n"), 6) << facts;
}

TEST(ReportHtml, PagesInAFolderAreNamedByADetailNameThatFitsAFileName) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  exchange::IRpReport &zb = *task.GetReportByName("ZB");
  exchange::IRpReport &mx = *task.GetReportByName("MX");
  zb.GetReportObject()->DetailName = "收支明细";
  // The slash cannot be part of a file name, so this page falls back to the report's own name, MX.
  mx.GetReportObject()->DetailName = "纳税/明细";
  EXPECT_EQ(reports::ReportHtmlFileName(zb), "收支明细.Html");
  EXPECT_EQ(reports::ReportHtmlFileName(mx), "MX.Html");
  const auto result =
      reports::ExportReportsHtml(task, {"ZB", "MX"}, fs::FromNative(session.dir.path().string()));
  EXPECT_EQ(result.Written, 2);
  EXPECT_TRUE(result.ViewTables.empty());
  EXPECT_TRUE(std::filesystem::exists(session.dir.path() / "MX.Html"));
}

} // namespace
