/*
 * Checks the formula editor's token scan and the features built on it: token styles, bracket
 * pairs, the first changed token, hints and the state of the context menu. Most tests run
 * ScanFormulaTokens on a short formula and pass its tokens to one helper, and EditTokenTrace
 * flattens them into a single string so that a mismatch shows the whole scan. The scanner
 * TRpParser is also driven token by token, because there the error setting and the read position
 * matter.
 */
#include "calc/views/formula_edit_tokens.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

using namespace calc;

// "text:kind" per token, kinds as letters (2 -> 'o', 3 -> 'n', 4 -> 'f').
std::string EditTokenTrace(const std::vector<TTokenItem> &items) {
  std::string trace;
  for (const TTokenItem &item : items) {
    const char kind = item.Kind == tkOperator   ? 'o'
                      : item.Kind == tkName     ? 'n'
                      : item.Kind == tkFunction ? 'f'
                                                : item.Kind;
    // A token keeps its own trailing blank and single blanks join the tokens, so the formula SUM
    // (A1 traces as "SUM :f! (:o A1:n", with ! marking bold.
    trace += (trace.empty() ? "" : " ") + item.Text + ":" + kind + (item.Bold ? "!" : "");
  }
  return trace;
}

TEST(FormulaEditTokens, ColouringScanGivesTokenClasses) {
  struct Case {
    std::string text;
    std::string trace;
  } cases[] = {
      {"SUM (A1", "SUM :f! (:o A1:n"},
      {"12+1.5*3.", "12:I +:o 1.5:N *:o 3.:N"},
      {"\"ab\"&\"c", "\"ab\":C &:o \"c:C"},
      {"#2024-01-01#<>#2", "#2024-01-01#:D <>:o #2:D"},
      {"true OR Null", "true:L  :~ OR :n Null:Z"},
      {"ZCB->A1>=b_2", "ZCB->A1:n >=:o b_2:n"},
      {"@-x1<=A:B", "@-x1:n <=:o A:B:n"},
      {"金额+a", "金额:~ +:o a:n"},
      {"a-b|c^!d~e,f;g", "a:n -:o b:n |:o c:n ^:o !:o d:n ~:o e:n ,:o f:n ;:~ g:n"},
      {"IF(A1>(B1),1,2)", "IF:f! (:o A1:n >:o (:o B1:n ):o ,:o 1:I ,:o 2:I ):o"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(EditTokenTrace(ScanFormulaTokens(c.text)), c.trace) << c.text;
}

TEST(FormulaEditTokens, StylesFollowTheKinds) {
  struct Case {
    std::string text;
    std::vector<TTokenStyle> styles;
  } cases[] = {
      {"SUM (A1", {TTokenStyle::Function, TTokenStyle::Default, TTokenStyle::Symbol}},
      {"\"x\"+12", {TTokenStyle::Text, TTokenStyle::Operator, TTokenStyle::Digit}},
      {"#1#=FALSE", {TTokenStyle::Date, TTokenStyle::Operator, TTokenStyle::Logic}},
      {"NULL)$", {TTokenStyle::Default, TTokenStyle::Default, TTokenStyle::Default}},
  };
  for (const Case &c : cases) {
    std::vector<TTokenStyle> styles;
    // Style and kind do not map one to one: the brackets are operator tokens yet get Default,
    // while + and = get Operator.
    for (const TTokenItem &item : ScanFormulaTokens(c.text))
      styles.push_back(StyleOfToken(item));
    EXPECT_EQ(styles, c.styles) << c.text;
  }
}

TEST(FormulaEditTokens, SkippingScannerRaisesOnUnclosedTextsWhenAsked) {
  TRpParser parser;
  parser.SetText("  x1 + \"ab");
  EXPECT_EQ(parser.NextToken(), tkName);
  EXPECT_EQ(parser.TokenText(), "x1 ");
  EXPECT_EQ(parser.NextToken(), tkOperator);
  EXPECT_EQ(parser.OperatorIndex(), 0);
  EXPECT_EQ(parser.NextToken(), tkText);
  // The text has ten characters, so the unclosed quote has swallowed the rest and the next call
  // finds the end.
  EXPECT_EQ(parser.Position(), 10);
  EXPECT_EQ(parser.NextToken(), tkEnd);

  for (const std::string text : {"\"ab", "#2024"}) {
    parser.RaiseErrors = true;
    const std::string formula = "1+" + text; // the parser reads it in place
    parser.SetText(formula);
    parser.NextToken();
    parser.NextToken();
    try {
      parser.NextToken();
      ADD_FAILURE() << text;
    } catch (const rtl::Exception &e) {
      // The message is the fixed error text plus the token from its opening mark on, without the
      // 1+ before it.
      EXPECT_EQ(e.Message, (text[0] == '"' ? UnclosedTextError : UnclosedDateError) + text);
    }
  }
}

TEST(FormulaEditTokens, BracketPairAtTheCaret) {
  const std::string text = "IF(A1>(B1),1,2)";
  const auto tokens = ScanFormulaTokens(text);
  struct Case {
    int caret;
    std::optional<std::pair<int, int>> pair;
  } cases[] = {
      {15, std::make_pair(14, 2)}, // after the last ")"
      {2, std::make_pair(2, 14)},  // before the outer "("
      {6, std::make_pair(6, 9)},   // before the inner "("
      {10, std::make_pair(9, 6)},  // after the inner ")"
      {4, std::nullopt},
  };
  // The pair names the bracket touching the caret first and its partner second, both as zero-based
  // offsets into the text.
  for (const Case &c : cases)
    EXPECT_EQ(MatchBracketAtCaret(tokens, c.caret), c.pair) << c.caret;
  // With two opening brackets and one closing, the inner one takes the partner and the outer one
  // stays unmatched.
  EXPECT_EQ(MatchBracketAtCaret(ScanFormulaTokens("((A1)"), 0), std::nullopt);
}

TEST(FormulaEditTokens, OnlyTokensFromTheFirstChangeAreColouredAgain) {
  const auto before = ScanFormulaTokens("A1+B1*SUM(C1,C2)+1");
  // The formulas differ only in their last token, which has index 11 when SUM, each bracket and
  // each comma count as one token.
  EXPECT_EQ(FirstChangedToken(before, ScanFormulaTokens("A1+B1*SUM(C1,C2)+2")), 11u);
  EXPECT_EQ(FirstChangedToken(before, before), before.size());
  EXPECT_EQ(FirstChangedToken({}, before), 0u);
}

TEST(FormulaEditTokens, HintsComeFromTheCatalogue) {
  std::vector<TTokenHint> hints;
  ScanFormulaTokens("A1+LEFT (B1,2)", &hints);
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(HintAt(hints, 5)->Text, "LEFT");
  EXPECT_TRUE(HintAt(hints, 7)->IsFunction); // the blank belongs to the name
  EXPECT_EQ(HintAt(hints, 2), nullptr);
  EXPECT_EQ(FunctionHintText("LEFT "), "LEFT(C,I) C");
  EXPECT_EQ(FunctionHintText("sum"), "SUM(N...) N");
  EXPECT_EQ(FunctionHintText("TODAY"), "TODAY() D");
  EXPECT_EQ(FunctionHintText("A1"), "");
}

TEST(FormulaEditTokens, ContextMenuFollowsTheSelection) {
  struct Case {
    int selection, length;
    bool cut, selectAll;
  } cases[] = {{0, 0, false, false}, {0, 5, false, true}, {2, 5, true, true}, {5, 5, true, false}};
  // SelectAll needs text that is not yet fully selected, so 2 of 5 allows it and 5 of 5 does not.
  for (const Case &c : cases) {
    const TExpEditMenuState state = ExpEditMenuStateFor(c.selection, c.length);
    EXPECT_EQ(state.Cut, c.cut);
    EXPECT_EQ(state.Copy, c.cut);
    EXPECT_EQ(state.Delete, c.cut);
    EXPECT_TRUE(state.Paste);
    EXPECT_EQ(state.SelectAll, c.selectAll);
  }
}

} // namespace
