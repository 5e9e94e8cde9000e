/*
 * Checks the texts that task options are stored as, and the period codes and reserved words used
 * with them. Option groups are written as name=value pairs joined by a semicolon or a line break;
 * values are escaped first and quoted where they would clash with the separators, and reading
 * undoes this in reverse order. The period tests are tables of code, kind and expected result,
 * where the kind decides how the digits after the year are understood.
 */
#include "taskmodel/text/task_option_texts.h"

#include <gtest/gtest.h>

#include "common/text/name_value_text.h"
#include "common/text/quoted_text.h"
#include "common/text/text_escapes.h"
#include "common/text/text_routines.h"

namespace taskmodel {
namespace {

TEST(TaskOptionTexts, VisibilityConditionsAreTakenOutOrLeft) {
  TVisibilityExps exps;
  exps.RowVisible = {"A1>0", "\x01"
                             "A1"};
  exps.CellVisible = {"B2;=x", "hz\tz"};
  std::string text = "k=1";
  // All eight keys are written, the empty ones too. A value with a semicolon is quoted, while a
  // tab becomes \t and needs no quotes.
  WriteVisibilityExps(text, exps);
  EXPECT_EQ(text, "k=1;rowvisible.zz=A1>0;rowvisible.hz=\\u01A1;colvisible.zz=;colvisible.hz=;"
                  "celledit.zz=;celledit.hz=;cellvisible.zz=\"B2;=x\";cellvisible.hz=hz\\tz");

  TVisibilityExps read;
  std::string taken = text + ";z=2";
  // With the flag true, the keys read are cut out of the text, and what stood around them is
  // joined again: k=1;z=2.
  ReadVisibilityExps(taken, read, true, ";");
  EXPECT_EQ(read, exps);
  EXPECT_EQ(taken, "k=1;z=2");

  std::string lines = "rowvisible.zz=A\\u01\r\ncelledit.hz=x";
  const std::string before = lines;
  // With the flag false the text stays as it was. The same object is read into again, so the empty
  // CellVisible shows that conditions absent from the text are reset.
  ReadVisibilityExps(lines, read, false, ";");
  EXPECT_EQ(read.RowVisible.zzexp, "A\x01");
  EXPECT_EQ(read.CellEdit.hzexp, "x");
  EXPECT_EQ(read.CellVisible.zzexp, "");
  EXPECT_EQ(lines, before);

  std::string pair;
  WriteZzHzPair(pair, {"a\\b", "\x01"}, "exp.", "=", "\r\n");
  EXPECT_EQ(pair, "exp.zz=a\\\\b\r\nexp.hz=\\u01");
}

TEST(TaskOptionTexts, UnitCodeFormatText) {
  TIDFormat format;
  format.UseridCheckZz = "LEN(ID)=18";
  format.UseridCheckNote = "长度\t不对";
  format.SectionCount = 2;
  TIDSectionFormat first;
  first.CodeGroup = "行政区划";
  first.Len = 6;
  TIDSectionFormat second;
  second.IsCheckDigit = true;
  second.Exp = "a;b";
  second.DefaultZz = "\"0\"";
  second.DefaultHz = "C\x01\"0\"";
  format.Sections = {first, second};
  format.UpidAllowEdit = true;
  // Sections are numbered from 1 and write only what is set, so the first has no isidc and the
  // second no code.
  std::string text;
  EXPECT_TRUE(WriteUnitIdAudits(text, format));
  const std::string sections = "1.code=行政区划;1.len=6;2.isidc=true;2.exp=\"a;b\";"
                               "2.defaultzz=\"\"\"0\"\"\";2.defaulthz=C\\u01\"0\"";
  EXPECT_EQ(WriteIdSections(format.Sections), sections);
  // Values holding "=" or ";" are quoted by the name=value rules.
  EXPECT_EQ(text, "useridAudit.zz=\"LEN(ID)=18\"\r\nuseridAudit.note=长度\\t不对\r\n"
                  "useridFormat.count=2\r\nupidAudit.allowEdit=true\r\n"
                  "useridAudit.isWarning=false\r\nuseridFormat.sections=" +
                      common::QuoteText(common::EscapeText(sections)) +
                      "\r\nuseridFormat.basiccount=0\r\n"
                      "useridFormat.basicformatAsuserid=false");
  std::string back;
  ASSERT_TRUE(common::GetTextValue(text, "useridFormat.sections", back, "\r\n", "="));
  EXPECT_EQ(common::UnescapeText(back), sections);
}

TEST(TaskOptionTexts, PrintLayoutLines) {
  TPrintOption option;
  // A percentage here, but a fraction in the text: 75 gives 0.75.
  option.PreViewRate = 75;
  option.Margins = {10, 0, 0, -1};
  option.Landscape = true;
  option.AutoFit = true;
  option.PrinterName = "HP;1";
  option.RowsPerPage = 20;
  option.AlwaysHead = false;
  option.SumOnPerPage = false;
  std::string fixed, variable;
  // The second argument selects the variable layout. The rows per page appear only there, although
  // the option sets them for both.
  WritePrintLayout(fixed, false, option, false);
  WritePrintLayout(variable, true, option, false);
  std::string margin;
  EXPECT_TRUE(common::GetTextValue(fixed, "Margin", margin, "\r\n", "="));
  EXPECT_EQ(margin, "left=10;top=0;right=0;bottom=-1");
  EXPECT_NE(fixed.find("Margin=\"left=10;top=0;right=0;bottom=-1\"\r\n"), std::string::npos);
  EXPECT_NE(fixed.find("PreViewRate=0.75\r\n"), std::string::npos);
  EXPECT_NE(fixed.find("Orient=poLandscape\r\n"), std::string::npos);
  EXPECT_NE(fixed.find("PrintMode=autofit\r\n"), std::string::npos);
  EXPECT_EQ(fixed.find("RowsPerPage"), std::string::npos);
  EXPECT_NE(variable.find("AlwaysHead=false\r\nRowsPerPage=20\r\nSumOnPerPage=0\r\n"
                          "headerFontSizeRate=1\r\n"),
            std::string::npos);
  EXPECT_TRUE(common::EndsWith(variable, "needPageNum=false"));

  // The mode is the flags' own: fitting to paper before filling the page.
  struct Mode {
    bool autoFit, fillScreen;
    const char *line;
  } modes[] = {{true, true, "PrintMode=autofit\r\n"},
               {true, false, "PrintMode=autofit\r\n"},
               {false, true, "PrintMode=fillscreen\r\n"},
               {false, false, "PrintMode=proportional\r\n"}};
  option.Landscape = false;
  for (const Mode &m : modes) {
    option.AutoFit = m.autoFit;
    option.FillScreen = m.fillScreen;
    std::string other;
    WritePrintLayout(other, false, option, false);
    // Portrait is expressed by having no Orient line at all.
    EXPECT_EQ(other.find("Orient"), std::string::npos);
    EXPECT_NE(other.find(m.line), std::string::npos) << m.line;
  }
}

TEST(TaskOptionTexts, ReservedWords) {
  // Case does not matter, and the whole word must match: YEARS is not reserved although year is.
  for (const char *w : {"year", "Jidu", "5DAY", "abbq", "t3", "DWDM"})
    EXPECT_TRUE(IsReservedWord(w)) << w;
  for (const char *w : {"", "T4", "YEARS", "年"})
    EXPECT_FALSE(IsReservedWord(w)) << w;
}

TEST(TaskOptionTexts, PeriodLabels) {
  // Part 0 labels a whole eight-character code; another part labels just a piece, so 03 as part 2
  // of kind 1 gives 03月. In kind 9 the last digits count five-day spans: 06 starts on day 5 * 5 +
  // 1 = 26 and runs to the month's end. A code of the wrong length or an unknown part gives an
  // empty label.
  struct Case {
    const char *code;
    int kind, part;
    const char *label;
  } cases[] = {
      {"2024----", 0, 0, "2024年"},
      {"202403--", 1, 0, "2024年03月"},
      {"2024----", 1, 0, "2024年"},
      {"202402--", 2, 0, "2024年第02季度"},
      {"202401--", 3, 0, "2024年上半年"},
      {"202402--", 3, 0, "2024年下半年"},
      {"2024----", 3, 0, "2024----"},
      {"20240302", 4, 0, "2024年03月下半月"},
      {"20240302", 5, 0, "2024年03月中旬"},
      {"20240303", 5, 0, "2024年03月下旬"},
      {"20240304", 6, 0, "2024年03月第四周"},
      {"20240309", 6, 0, "2024年03月第五周"},
      {"20240315", 7, 0, "2024年03月15日"},
      {"2024031-", 7, 0, "2024031-"},
      {"20240006", 8, 0, "第20240006期"},
      {"00000000", 8, 0, "第0期"},
      {"0003", 8, 2, "第3期"},
      {"20240301", 9, 0, "2024年03月1日-5日"},
      {"20240306", 9, 0, "2024年03月26日-月末"},
      {"202412--", 10, 0, "2024年第12周"},
      {"03", 1, 2, "03月"},
      {"03", 5, 3, "下旬"},
      {"2024", 0, 1, "2024年"},
      {"2024031", 1, 0, ""},
      {"20240301", 1, 4, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatBbqLabel(c.code, c.kind, c.part), c.label)
        << c.code << " kind " << c.kind << " part " << c.part;
  EXPECT_EQ(GetBbqLabel("202403--", 1), "2024年03月");
}

TEST(TaskOptionTexts, PeriodChecks) {
  // The range follows the kind: 04 is the last quarter, 12 the last month, 53 the last week.
  // February 29 is accepted for 2024 but not for 2023, unused places must be dashes, and an
  // unknown kind such as 42 accepts whatever it gets.
  struct Case {
    const char *code;
    int kind;
    bool valid;
  } cases[] = {
      {"2024----", 0, true},   {"2024--0-", 0, false}, {"202412--", 1, true},
      {"202413--", 1, false},  {"202400--", 1, false}, {"202404--", 2, true},
      {"202405--", 2, false},  {"202403--", 3, false}, {"20241202", 4, true},
      {"20241203", 4, false},  {"20241203", 5, true},  {"20241205", 6, true},
      {"20241206", 6, false},  {"20240229", 7, true},  {"20230229", 7, false},
      {"00010101", 7, true},   {"00000101", 7, false}, {"12345678", 8, true},
      {"1234567-", 8, false},  {"202453--", 10, true}, {"202454--", 10, false},
      {"2024W1--", 10, false}, {"20245312", 9, true},  {"anything", 42, true},
      {"short", 0, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CheckBbqForKind(c.code, c.kind), c.valid) << c.code << " kind " << c.kind;
}

} // namespace
} // namespace taskmodel
