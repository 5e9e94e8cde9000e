// Excel import scripts: the syntax check with its line and message, the
// workbook's words as formula constants, and sheet texts converted for
// report cells (a text that fits no cell is refused, never zeroed).
#include <gtest/gtest.h>

#include "import/excel/excel_script.h"
#include "platform/rtl/exception.h"
#include "taskmodel/codes/code_group.h"
#include "tests/import/import_fixture.h"
#include "tests/support/code_file_builder.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// A sound script; each case changes one line (or adds lines at its end).
V ExcelScript() {
  // Counted from 0, the blank line is number 5, so a line after it moves down by one once blanks
  // are dropped: btype= is 6 here and 5 in the check's result.
  return {"{ 说明",      "两行 }",
          "[task]",      "bbq=",
          "userid=$fn",  "",
          "btype=\"0\"", "[id]",
          "A1=\"X1\"",   "$id=$userid^\"0\"",
          "[FA=Sheet1]", "horz=false",
          "line=-2",     "B2:B3=C5:C6",
          "[FB=表2]",    "B5=D9"};
}

TEST_F(ImportFixture, ExcelScriptsAreCheckedWithLineAndMessage) {
  struct Case {
    const char *name;
    std::size_t line; // of ExcelScript(), replaced; past its end: added
    const char *text;
    int failing; // in the lines without blanks
    const char *message;
  };
  // An unclosed comment is reported at the script's last line, 14 when blanks are dropped. In "key
  // twice" a second bbq= replaces btype=, so btype is missing. B2:B3 and C5:D5 have two cells
  // each, yet a column matches a row only with horz=TRUE.
  const Case cases[] = {
      {"sound", 99, "", -1, ""},
      {"comment open", 1, "两行", 14, "第14行缺少注释语的结束字符 } "},
      {"no task", 2, "[tsk]", 2, "缺少关键字 [task]"},
      {"bad key", 3, "bbx=", 3, "非法定义方式：bbx="},
      {"key twice", 6, "bbq=", 5, "bbq,userid,btype都必须定义"},
      {"bad formula", 3, "bbq=FA->B2+", 3, "公式定义非法：bbq=FA->B2+"},
      {"no id", 7, "[ids]", 6, "缺少关键字 [id]"},
      {"half a unit line", 8, "A1=", 7, "请对应本任务的单位代码"},
      {"unknown report", 10, "[NOPE=S]", 9, "本任务中不存在报表：NOPE"},
      {"no sheet", 10, "[FA=]", 9, "请定义与报表 FA 对应的Excel的Sheet"},
      {"line no number", 12, "line=abc", 11, "无效的整数值：abc"},
      {"line too far", 12, "line=-999999", 11, "无效的整数值：-999999"},
      {"sizes differ", 13, "B2:B3=C5:C7", 12, "表元区间大小不一致：B2:B3=C5:C7"},
      {"two equals", 13, "B2=C5=C6", 12, "表元对应非法：B2=C5=C6"},
      {"transposed without horz", 13, "B2:B3=C5:D5", 12, "表元区间大小不一致"},
      {"transposed with horz", 11, "horz=TRUE", -1, ""},
  };
  for (const Case &c : cases) {
    V lines = ExcelScript();
    // An index past the end, such as 99, leaves the script as it is, which gives the sound case.
    if (c.line < lines.size())
      lines[c.line] = c.text;
    if (std::string(c.name) == "transposed with horz")
      lines[13] = "B2:B3=C5:D5";
    const import::TExcelScriptCheck check =
        import::CheckExcelScript(*host->calc, *host->task, lines);
    EXPECT_EQ(check.Ok, c.failing < 0) << c.name;
    EXPECT_EQ(check.Line, c.failing) << c.name;
    // An empty expected message is found in any text, so the sound cases are judged by Ok and Line
    // alone.
    EXPECT_NE(check.Message.find(c.message), std::string::npos) << c.name << ": " << check.Message;
  }
  // No section at all.
  V lines = ExcelScript();
  // Cuts the script just before [FA=Sheet1], so [task] and [id] stay sound and the check fails on
  // the missing report sections.
  lines.resize(10);
  EXPECT_EQ(import::CheckExcelScript(*host->calc, *host->task, lines).Message,
            "请定义本任务的报表与Excel的Sheet的对应关系！");
}

// The constant is found without regard to case, $FN for $fn, and ^ joins texts.
TEST_F(ImportFixture, AWorkbookNameReachesTheFormulaAsAConstant) {
  // A quote in the name is part of the value, not of the formula.
  EXPECT_EQ(import::EvaluateExcelScriptFormula(*host->calc, *host->task, "$FN^\"-1\"", "$fn",
                                               "a\"b", "bad"),
            "a\"b-1");
  EXPECT_THROW(
      import::EvaluateExcelScriptFormula(*host->calc, *host->task, "UL->B2+", "$fn", "x", "bad"),
      rtl::Exception);
  EXPECT_EQ(import::ExpandExcelRange("b2:c3"), (V{"B2", "C2", "B3", "C3"}));
  // A range whose first cell lies below and to the right of its last gives no cells.
  EXPECT_EQ(import::ExpandExcelRange("C3:B2"), V{});
}

TEST(ExcelSheetTexts, TextsAreConvertedForTheirCellsOrRefused) {
  // Turns a refusal into a plain word, so one table can hold both results and refusals. An
  // exception of another type passes through and fails the test.
  const auto convert = [](char kind, const std::string &text, int decimals) -> std::string {
    try {
      if (kind == 'D')
        return import::ExcelDateText(text);
      if (kind == 'L')
        return import::ExcelLogicalText(text);
      return import::ExcelNumberText(text, decimals);
    } catch (const rtl::Exception &) {
      return "refused";
    }
  };
  // 38113 is Excel's day number, counted from 1899-12-30, for 2004-05-06. A date without a day
  // keeps six digits. Halves round away from zero, 2.5 to 3 and -2.5 to -3. Blank text gives an
  // empty date or number, but F for a logical.
  const struct {
    char kind;
    const char *text;
    int decimals;
    const char *result;
  } cases[] = {
      {'D', "2004年5月6日", 0, "20040506"},
      {'D', "2004年5月", 0, "200405"},
      {'D', "38113", 0, "20040506"},
      {'D', "2004年13月", 0, "refused"},
      {'D', "明天", 0, "refused"},
      {'D', "", 0, ""},
      {'L', "YES", 0, "T"},
      {'L', "是", 0, "T"},
      {'L', "", 0, "F"},
      {'L', "es", 0, "refused"},
      {'L', "确", 0, "refused"},
      {'N', "12.346", 2, "12.35"},
      {'N', "2.5", 0, "3"},
      {'N', "-2.5", 0, "-3"},
      {'N', "abc", 2, "refused"},
      {'N', " ", 2, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(convert(c.kind, c.text, c.decimals), c.result) << c.kind << " " << c.text;
}

TEST(ExcelSheetTexts, CodeCellsTakeTheCodeTheirDisplayFormatShows) {
  taskmodel::TCode group;
  rtl::TStringList lines;
  lines.SetText(
      testsupport::SegmentCodeFile({2}, {{"01", {"工业", "制造"}}, {"02", {"商业", "零售"}}}));
  group.LoadFromLines(lines, "HY", false);
  // The format tells where the code stands: before a blank (2), after the last blank (3), before
  // the brackets (4) or inside them (5). Format 1 looks up captions split by commas, in the given
  // column. Formats 0 and 6 leave these texts alone.
  const struct {
    int format;
    int column;
    const char *text;
    const char *result;
  } cases[] = {
      {1, 0, "工业,商业", "01,02"}, {1, 1, "零售", "02"},
      {1, 0, "农业", "农业"},       {2, 0, "01 工业", "01"},
      {2, 0, "商业", "02"}, // no blank: the caption is looked up
      {2, 0, " 工业", " 工业"},     {3, 0, "工业 商业 02", "02"},
      {3, 0, "工业", "01"},         {4, 0, "01(工业)", "01"},
      {4, 0, "(工业)", "(工业)"},   {5, 0, "工业(01)", "01"},
      {0, 0, "工业", "工业"},       {6, 0, "01 工业", "01 工业"},
      {2, 0, "02", "02"}, // a code of the group stays as it is
  };
  // A text that yields no code comes back unchanged and is not refused, as with 农业 or (工业).
  for (const auto &c : cases)
    EXPECT_EQ(import::ExcelCodeText(group, c.text, c.format, c.column), c.result)
        << c.format << " " << c.text;
}

} // namespace

} // namespace importtest
