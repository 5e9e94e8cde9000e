// Text tests, proposed field names, statistics calls and parameter texts.
#include <gtest/gtest.h>

#include "designer/common/design_boxes.h"
#include "designer/common/design_texts.h"
#include "designer/common/pair_texts.h"
#include "lib/class/message_box_kinds.h"

namespace designer::common {
namespace {

TEST(DesignerTexts, FieldNamesAreLettersDigitsAndUnderscoresUpToThirty) {
  EXPECT_TRUE(IsValidFieldName("A"));
  EXPECT_TRUE(IsValidFieldName("A_1"));
  // Thirty characters is the last accepted length; the next line goes one over.
  EXPECT_TRUE(IsValidFieldName(std::string(30, 'B')));
  EXPECT_FALSE(IsValidFieldName(std::string(31, 'B')));
  EXPECT_FALSE(IsValidFieldName(""));
  EXPECT_FALSE(IsValidFieldName("1A"));
  EXPECT_FALSE(IsValidFieldName("A-B"));
  // An empty error text means the name is good, so callers can test the text itself.
  EXPECT_EQ(FieldNameError("A_1"), "");
  EXPECT_EQ(
      FieldNameError("1A"),
      "字段名1A不合法，字段名只能是字母,下划线和数字组合，且只能以字母开头，长度不能超过30。");
}

TEST(DesignerTexts, ProposedFieldNamesTakeTheReadingsInitials) {
  // A closed pair of parentheses is dropped with its content, so the unit in it adds no initial.
  // Without the closing one the content stays, as the next case shows.
  EXPECT_EQ(PinyinInitials("应纳税额(元)"), "YNSE");
  EXPECT_EQ(PinyinInitials("本期(万元"), "BQWY") << "an unclosed parenthesis drops only itself";
  EXPECT_EQ(MakeFieldName("应纳税额2"), "YNSE2");
  // A field name may not start with a digit, so F is put in front of the 2.
  EXPECT_EQ(MakeFieldName("2期"), "F2Q");
  // The title has 30 characters and the leading F would make 31, so the last one is cut: F, 1 and
  // 28 letters remain.
  const std::string title = "1" + std::string(29, 'a');
  EXPECT_EQ(MakeFieldName(title), "F1" + std::string(28, 'A'));
  EXPECT_EQ(MakeFieldName(title).size(), 30u);
}

TEST(DesignerTexts, CodeTextsAndIdentifiers) {
  EXPECT_TRUE(IsValidCodeText("A1"));
  EXPECT_FALSE(IsValidCodeText("12")) << "all digits";
  EXPECT_FALSE(IsValidCodeText(""));
  EXPECT_FALSE(IsValidCodeText(std::string(21, 'a')));
  for (const char *bad : {"a\"", "a'", "a(", "a)", "a*", "a+", "a/", "a<", "a=", "a>", "a\\", "a~"})
    EXPECT_FALSE(IsValidCodeText(bad)) << bad;
  // A backslash that is the second byte of a character is no backslash, and a
  // lead byte at the very end reads nothing beyond the text.
  EXPECT_TRUE(IsValidCodeText("\x95\x5C"));
  EXPECT_TRUE(IsValidCodeText(std::string("1\x81", 2)));
  EXPECT_TRUE(IsValidIdentifier("a_1"));
  EXPECT_FALSE(IsValidIdentifier("1a"));
  // Only plain Latin letters count as letters in an identifier.
  EXPECT_FALSE(IsValidIdentifier("税a"));
  EXPECT_FALSE(IsValidIdentifier("a.b"));
}

TEST(DesignerTexts, StatisticsCallsAndTypeNames) {
  // The name of the statistic stands between the \x02 marks, and the operand may come before them
  // or, as in the next case, after them with its leading space dropped.
  EXPECT_EQ(FormatStatCall("A1\x02求和\x02"), "SUM(A1)");
  EXPECT_EQ(FormatStatCall("\x02计数\x02 B2"), "JS(0,B2)");
  EXPECT_EQ(StatCodeOfName("最大值"), "MAX");
  // An unknown name gives this text in exactly this spelling.
  EXPECT_EQ(StatCodeOfName("众数"), "Unkown");
  EXPECT_EQ(StatIndexOfName(" "), 0);
  EXPECT_EQ(StatIndexOfCode("PM2"), 7);
  // Codes match by letter case, and -1 means not found; 0 cannot mean that, since it is the index
  // of the blank name.
  EXPECT_EQ(StatIndexOfCode("pm2"), -1);
  EXPECT_EQ(DataTypeName('N'), "浮点型");
  // An unknown type letter does not fail: it gets the catch-all name here and index 8 below.
  EXPECT_EQ(DataTypeName('Q'), "任何");
  EXPECT_EQ(DataKindIndex('C'), 3);
  EXPECT_EQ(DataKindIndex('Q'), 8);
  // The names do not come out in the order of the letters passed in.
  EXPECT_EQ(DataKindsText("DCL"), "逻辑型、字符型、日期型");
  // X is dropped because it is no system field; the names that remain are joined by \x02.
  EXPECT_EQ(ListPercentSystemFields("%year%年%X%%USERID%"), "year\x02USERID");
  EXPECT_EQ(SheetKindImage(4), 14);
  EXPECT_EQ(SheetKindImage(12), 3);
}

TEST(DesignerParameterTexts, ItemsRoundTripWithSeparatorsInTheirValues) {
  // All items share this one string, so a separator inside one value must neither end that value
  // early nor spoil the items after it.
  std::string text;
  SetPairItem(text, "name", "a;b=c");
  SetPairItemInt(text, "count", -12);
  SetPairItemBool(text, "on", true);
  SetPairItemRect(text, "area", 1, 2, 30, 40);
  SetPairItemExp(text, "exp", "A1+B1;\"x\"", "N\x01\x02");
  SetPairItemList(text, "lines", {"x=1", "", "y;2"});
  SetPairItem(text, "", "ignored");
  EXPECT_EQ(GetPairItem(text, "NAME"), "a;b=c");
  EXPECT_EQ(GetPairItemInt(text, "count", 0), -12);
  // The item exists, but its value is no number, so the given default comes back.
  EXPECT_EQ(GetPairItemInt(text, "name", 7), 7);
  EXPECT_TRUE(GetPairItemBool(text, "on"));
  int l = 0, t = 0, r = 0, b = 0;
  GetPairItemRect(text, "area", l, t, r, b);
  EXPECT_EQ(std::vector<int>({l, t, r, b}), std::vector<int>({1, 2, 30, 40}));
  std::string formula, code;
  GetPairItemExp(text, "exp", formula, code);
  EXPECT_EQ(formula, "A1+B1;\"x\"");
  EXPECT_EQ(code, "N\x01\x02");
  EXPECT_EQ(GetPairItemList(text, "lines"), std::vector<std::string>({"x=1", "", "y;2"}));
  bool flag = true;
  // A missing item leaves the caller's variable as it was, so true survives. An item that is
  // present overwrites it, as "TRUE" does below with false.
  ReadPairItemBool(text, "missing", flag);
  EXPECT_TRUE(flag);
  ReadPairItemBool("on=TRUE", "on", flag);
  EXPECT_FALSE(flag) << "letter case counts";
}

TEST(DesignerBoxes, EscapingErrorsAreShownExceptTheSilentStops) {
  std::vector<std::string> shown;
  // This function takes the place of the real message box. Its answer to each question is cancel,
  // which gives 2 for the three-way question and false for yes/no.
  SetDesignerBoxFunction(
      [&](std::string_view text, std::string_view caption, unsigned kind, QWidget *) {
        shown.push_back(std::string(caption) + ":" + std::string(text));
        EXPECT_TRUE(kind & lib::MB_TOPMOST);
        return lib::IDCANCEL;
      });
  for (const char *silent : {"", "abort", "cancel"})
    ShowCommandError(silent);
  ShowCommandError("磁盘已满");
  // This check must come before the two questions below, because they add their own texts to the
  // list.
  EXPECT_EQ(shown, std::vector<std::string>({"错误:磁盘已满"}));
  EXPECT_EQ(AskYesNoCancelOwned(nullptr, "保存?"), 2) << "a box closed by Escape cancels";
  EXPECT_FALSE(AskYesNoTopmost("继续?"));
  // The function holds a reference to the local list, so it has to be removed before the test
  // returns.
  SetDesignerBoxFunction(nullptr);
}

} // namespace
} // namespace designer::common
