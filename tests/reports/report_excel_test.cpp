/*
 * Exports reports to xlsx and compares what a Python reader finds in the saved file with expected
 * fact lines, so the checks cover the written workbook and not the exporter's own state. A test
 * changes the report model or the data first, then exports, then passes the path to BookFacts; a
 * change made after the export would not be seen. Facts are matched as substrings, so the bars in
 * an expected line decide how exact the match is. The last test calls the line style, number
 * format and colour conversions directly, without a workbook.
 */
#include "reports/export/report_excel.h"

#include <gtest/gtest.h>

#include "exchange/access/task_access.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "tests/exchange/access_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/stop_progress.h"

namespace {

using exchangetest::AccessPeriod1;
using exchangetest::AccessSession;
using exchangetest::AccessTask;

// What openpyxl reads from the workbook (tests/reports/xlsx_peer.py), GBK.
std::string BookFacts(const std::string &native) {
  // The path reaches the shell between single quotes, so it must not contain one. The reader's
  // UTF-8 output is converted because the expected Chinese literals are compared with it byte for
  // byte.
  return gbk::FromUtf8(testsupport::RunCommandOutput(
      testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/reports/xlsx_peer.py '" + native +
      "'"));
}

// Checks presence only: neither the order of the lines nor extra facts matter. Each missing line
// is reported with the whole fact text, and the remaining lines are still checked.
void ExpectFacts(const std::string &facts, std::initializer_list<std::string> lines) {
  for (const std::string &line : lines)
    EXPECT_NE(facts.find(line), std::string::npos) << line << "\n---\n" << facts;
}

// Opens the access task and places it on unit 0001. The constructor uses EXPECT_TRUE because the
// ASSERT macros return from the function, which a constructor does not allow.
struct ExportFixture {
  ExportFixture() : session(AccessTask()), task(session.Access()) {
    EXPECT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  }
  // Hands out the model the export reads, not a copy, so edits made through the reference show up
  // in the workbook.
  taskmodel::TReport &Model(const char *name) {
    return *task.GetReportByName(name)->GetReportObject();
  }
  std::string Target(const std::string &name) { return session.dir.file(name); }

  // Must stay declared before task: members are initialised in declaration order, and task refers
  // to what session.Access() returns.
  AccessSession session;
  exchange::ITask &task;
};

TEST(ReportExcel, AFixedReportKeepsItsNumbersFormatsAndTexts) {
  ExportFixture f;
  taskmodel::TReport &zb = f.Model("ZB");
  taskmodel::TMainCell *label = zb.CellAt(1, 0)->MainCell();
  label->Font.Style = taskmodel::fsBold;
  label->Borders[taskmodel::bdLeft] = {0x0000FF, 2, 0}; // red, medium
  const std::string path = f.Target("zb.xlsx");
  reports::ExportReportToXls(*f.task.GetReportByName("ZB"), fs::FromNative(path), nullptr);
  const std::string facts = BookFacts(path);
  // CellAt counts row and column from zero while facts use sheet addresses, so CellAt(1, 0) above
  // is A2. The field after the address is s for text and n for a number.
  ExpectFacts(facts, {"sheet|ZB\n", "|A2|s|收入|General|宋体|", "|B|medium,", "|B2|n|100.5|0.00_ |",
                      "|B3|s|甲的备注|General|"});
}

// A numeric cell with a suffix is written as the text it displays: 100.5 with two places and %
// becomes the string 100.50%. A group separator only changes the number format, so 1234.5 stays a
// number.
TEST(ReportExcel, NumberCellsThatAreNoNumbersStayText) {
  ExportFixture f;
  taskmodel::TDataCell *income = f.Model("ZB").CellAt(1, 1)->MainCell()->DataCell();
  ASSERT_NE(income, nullptr);
  exchange::IRpReportData &data = *f.task.GetReportByName("ZB")->GetData();
  struct Case {
    const char *what;
    std::string suffix;
    bool separator;
    std::string value;
    std::string want;
  } cases[] = {
      {"a suffix makes it text", "%", false, "100.5", "|B2|s|100.50%|"},
      {"group separators are read", "", true, "1234.5", "|B2|n|1234.5|#,##0.00_ |"},
  };
  for (const Case &c : cases) {
    // Both properties are set in each pass because the cases share one model; otherwise the % of
    // the first case would still be there in the second.
    income->EditExtras().Suffix = c.suffix;
    income->Havesprt = c.separator;
    // The data object is positioned on the unit before the write, and ASSERT_TRUE ends the test if
    // that fails.
    ASSERT_TRUE(data.Locate(AccessPeriod1, "0001", "0"));
    data.SetValue(0, c.value);
    // Both passes use the same file name, so the facts have to be read before the next export
    // replaces the workbook.
    const std::string path = f.Target("n.xlsx");
    reports::ExportReportToXls(*f.task.GetReportByName("ZB"), fs::FromNative(path), nullptr);
    ExpectFacts(BookFacts(path), {c.want});
  }
}

TEST(ReportExcel, AVariableLengthTableGoesOnToFurtherSheets) {
  ExportFixture f;
  // Building and saving are separate calls here so that the row limit can be set before
  // ExportReport lays out the sheets.
  reports::TRpExportExcel exporter;
  // Head rows 0 and 1, then two data rows a sheet.
  exporter.RowsPerSheet = 4;
  exporter.ExportReport(*f.task.GetReportByName("MX"));
  const std::string path = f.Target("mx.xlsx");
  exporter.SaveToFile(fs::FromNative(path));
  const std::string facts = BookFacts(path);
  // Three data rows at two a sheet: the first two take rows 3 and 4 of MX, the third starts MX_2
  // at row 3, below the repeated heading rows.
  ExpectFacts(facts, {"sheet|MX\n", "sheet|MX_2\n", "cell|MX|A3|s|纳税人甲|", "cell|MX|B4|n|20|",
                      "cell|MX_2|A2|s|", "cell|MX_2|A3|s|纳税人丙|", "cell|MX_2|B3|n|30|",
                      "row|MX|3|22.5"});
  // The limit counts the heading rows too: 2 + 2 = 4, so MX has no row 5.
  EXPECT_EQ(facts.find("cell|MX|A5|"), std::string::npos) << facts;
}

TEST(ReportExcel, ATotalRowFollowsTheDataRowsAndTheLastRowClosesTheTable) {
  // ExportFixture cannot serve here, since its constructor calls Access() before the test could
  // change the model.
  AccessSession session(AccessTask());
  // The table gets a total row below its data row before the access
  // objects describe it.
  taskmodel::TReport &model = *taskmodel::FileReportOf(*session.task, "MX");
  // Four rows by two columns: title, column heads, the data row and the total row, filled in that
  // order by the loop below.
  model.SetGridSize(4, 2, 24, 96);
  const std::uint8_t types[] = {taskmodel::dtChar, taskmodel::dtNumeric};
  for (int c = 0; c < 2; ++c) {
    model.CellAt(0, c)->MainCell()->SetLabelText(c == 0 ? "纳税明细" : "");
    model.CellAt(1, c)->MainCell()->SetLabelText(c == 0 ? "纳税人" : "税额");
    taskmodel::TDataCell *data = model.CellAt(2, c)->MainCell()->DataCell();
    // Field ids count from 1, the grid columns from 0.
    data->Id = c + 1;
    data->DataType = types[c];
    data->Len = c == 0 ? 20 : 14;
    data->Dec = c == 0 ? 0 : 2;
    data->AutoSum = c == 1;
    model.CellAt(3, c)->MainCell()->SetLabelText(c == 0 ? "合计" : "");
  }
  model.AfterLoad();
  exchange::ITask &task = session.Access();
  ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
  reports::TRpExportExcel exporter;
  exporter.ExportReport(*task.GetReportByName("MX"));
  const std::string path = session.dir.file("total.xlsx");
  exporter.SaveToFile(fs::FromNative(path));
  const std::string facts = BookFacts(path);
  // The single data row of the model expands to three, in rows 3 to 5, which pushes the total row
  // from 4 down to 6.
  ExpectFacts(facts, {"cell|MX|A3|s|纳税人甲|", "cell|MX|A5|s|纳税人丙|", "cell|MX|A6|s|合计|"});

  // Without a total row the rows between are thin and the last keeps the
  // report's own bottom border (none here).
  AccessSession other(AccessTask());
  // Model row 2 is the data row. Width 3 gives a thick line, and only column 0 gets it, which is
  // why the check below looks at column A.
  taskmodel::FileReportOf(*other.task, "MX")
      ->CellAt(2, 0)
      ->MainCell()
      ->Borders[taskmodel::bdBottom] = {0, 3, 0};
  exchange::ITask &otherTask = other.Access();
  ASSERT_TRUE(otherTask.LocateUnit(AccessPeriod1, "0001", "0"));
  reports::TRpExportExcel plain;
  plain.ExportReport(*otherTask.GetReportByName("MX"));
  const std::string plainPath = other.dir.file("plain.xlsx");
  plain.SaveToFile(fs::FromNative(plainPath));
  const std::string rows = BookFacts(plainPath);
  ExpectFacts(rows, {",thin|", "cell|MX|A5|s|纳税人丙|"});
  const std::size_t last = rows.find("cell|MX|A5|");
  // substr throws when its start is npos, so a missing A5 has to end the test here.
  ASSERT_NE(last, std::string::npos);
  // The search is cut down to the A5 line, because a thick border on another cell would otherwise
  // satisfy it.
  EXPECT_NE(rows.substr(last, rows.find('\n', last) - last).find(",thick|"), std::string::npos)
      << rows;
}

// A stored number is written as the number the cell shows: as it stands
// where the cell shows as many places or more, rounded where it shows
// fewer; blanks stay blank.
TEST(ReportExcel, ATablesNumbersAreThoseItsCellsShow) {
  samples::builder::BuiltTask spec = exchangetest::AccessTask();
  spec.planarRows = [](const samples::builder::BuiltReport &,
                       const samples::builder::BuiltUnit &unit,
                       const std::string &bbq) -> std::vector<std::vector<std::string>> {
    // Rows are supplied for one unit and one period only; other combinations get an empty table.
    if (unit.code != "0001" || bbq != AccessPeriod1)
      return {};
    // Row n of this list lands in sheet row n + 2, so 甲 is B3 and 癸 is B12. The values cover
    // halves, negatives, zero, a blank, a long number and a carry.
    return {{"甲", "1"},     {"乙", "12.35"},          {"丙", "-7.25"}, {"丁", "0"},
            {"戊", "2.5"},   {"己", "12345678901.25"}, {"庚", ""},      {"辛", "0.5"},
            {"壬", "-0.04"}, {"癸", "99.95"}};
  };
  // Halves round away from zero: at one place 12.35 gives 12.4 and -7.25 gives -7.3; at none 2.5
  // gives 3 and 0.5 gives 1. A carry runs through, 99.95 to 100, and -0.04 rounds to 0 without a
  // minus sign. The blank of 庚 stays an empty value, not 0.
  struct Case {
    int decimals; // the cell's, over a table that keeps two places
    std::vector<std::string> want;
  } cases[] = {
      {2,
       {"|B3|n|1|", "|B4|n|12.35|", "|B5|n|-7.25|", "|B6|n|0|", "|B7|n|2.5|",
        "|B8|n|12345678901.25|", "|B9|n||0", "|B10|n|0.5|", "|B11|n|-0.04|", "|B12|n|99.95|"}},
      {1,
       {"|B3|n|1|", "|B4|n|12.4|", "|B5|n|-7.3|", "|B6|n|0|", "|B7|n|2.5|", "|B8|n|12345678901.3|",
        "|B9|n||0", "|B10|n|0.5|", "|B11|n|0|", "|B12|n|100|"}},
      {0,
       {"|B3|n|1|", "|B4|n|12|", "|B5|n|-7|", "|B6|n|0|", "|B7|n|3|", "|B8|n|12345678901|",
        "|B10|n|1|", "|B11|n|0|", "|B12|n|100|"}},
  };
  for (const Case &c : cases) {
    // Each case opens its own session, because the decimals are set on the model before Access()
    // is called.
    AccessSession session(spec);
    taskmodel::TReport &model = *taskmodel::FileReportOf(*session.task, "MX");
    model.CellAt(2, 1)->MainCell()->DataCell()->Dec = c.decimals;
    exchange::ITask &task = session.Access();
    ASSERT_TRUE(task.LocateUnit(AccessPeriod1, "0001", "0"));
    const std::string path = session.dir.file("numbers.xlsx");
    reports::ExportReportToXls(*task.GetReportByName("MX"), fs::FromNative(path), nullptr);
    const std::string facts = BookFacts(path);
    for (const std::string &line : c.want)
      EXPECT_NE(facts.find("cell|MX" + line), std::string::npos)
          << c.decimals << " places: " << line << "\n---\n"
          << facts;
  }
}

TEST(ReportExcel, ATaskIsOneWorkbookWithASheetPerReport) {
  ExportFixture f;
  // Two reports of one title still get sheets of their own.
  f.Model("MX").Name = "zb";
  const std::string path = f.Target("task.xlsx");
  reports::ExportTaskToXls(f.task, fs::FromNative(path), nullptr);
  const std::string facts = BookFacts(path);
  // The names zb and ZB differ only in case, which Excel does not accept as distinct sheet names,
  // so the later sheet gets the suffix _2.
  ExpectFacts(facts, {"sheet|DWXX\n", "sheet|ZB\n", "sheet|zb_2\n", "cell|DWXX|B2|s|甲厂|"});
}

// A cancelled export must leave an existing target byte for byte as it was, so the target may not
// be truncated before the export has completed.
TEST(ReportExcel, AStoppedExportLeavesTheOldFile) {
  ExportFixture f;
  const std::string path = f.Target("old.xlsx");
  testsupport::WriteFileBytes(path, "old");
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  EXPECT_THROW(reports::ExportTaskToXls(f.task, fs::FromNative(path), &progress),
               rtl::ECancelException);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "old");
}

TEST(ReportExcel, LineStylesAndNumberFormats) {
  // Width 0 or pen 5 gives no line at all. The pattern can depend on the width: 2/3 is a medium
  // dash-dot, while 3/4 is plainly thick.
  struct Style {
    int width, pen;
    xls::TLineStyle want;
  } styles[] = {{1, 0, xls::lsThin},   {1, 1, xls::lsDashed}, {1, 6, xls::lsThin},
                {2, 0, xls::lsMedium}, {2, 2, xls::lsDotted}, {2, 3, xls::lsMediumDashDot},
                {3, 4, xls::lsThick},  {1, 5, xls::lsNone},   {0, 0, xls::lsNone}};
  for (const Style &s : styles)
    EXPECT_EQ(reports::LineStyleOfBorder(s.width, s.pen), s.want) << s.width << "/" << s.pen;
  EXPECT_EQ(reports::NumberFormatOf('N', 2, true), "#,##0.00_ ");
  // The type 'I' ignores the two decimals passed with it and gives the same format as 'N' with
  // none.
  EXPECT_EQ(reports::NumberFormatOf('I', 2, false), "0_ ");
  EXPECT_EQ(reports::NumberFormatOf('N', 0, false), "0_ ");
  // A Windows colour keeps red in its lowest byte, so red and blue change places: 0x0000FF becomes
  // 0xFF0000. A value with the top bit set names a system colour and comes out as 0, black.
  EXPECT_EQ(reports::RgbOfWindowsColor(0x0000FF), 0xFF0000u) << "red";
  EXPECT_EQ(reports::RgbOfWindowsColor(static_cast<std::int32_t>(0x80000008)), 0u)
      << "system colour";
}

} // namespace
