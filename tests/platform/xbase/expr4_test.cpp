/*
 * Checks how xBase key and filter expressions are parsed and evaluated, using a table with a
 * single known record. Each test builds an ExprTable, hands expression text to expr4parse and owns
 * the returned Expr4 through a unique_ptr. Results are read either from the table's current record
 * with Text(), or from raw record images passed to Evaluate, JoinedFieldsText, True and SameOn.
 * The image tests hold the shortcut calls to the answer that full evaluation gives on the same
 * bytes. Bad input must surface as a null expression plus an error in the shared Code4.
 */
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace xbase;

namespace {

struct ExprTable {
  // Declaration order matters: members are destroyed in reverse, so the directory outlives the
  // Code4, and the destructor body closes the table before either goes away. The table was created
  // with a pointer to code, so code must not die first.
  testsupport::TempDir dir;
  Code4 code;
  Data4 *d = nullptr;
  ExprTable() {
    d = d4create(&code, dir.file("t.dbf"),
                 {{"BBQ", 'C', 8, 0},
                  {"USERID", 'C', 6, 0},
                  {"BTYPE", 'C', 1, 0},
                  {"AMT", 'N', 10, 2},
                  {"CNT", 'I', 4, 0},
                  {"DBL", 'B', 8, 2},
                  {"DAY", 'D', 8, 0},
                  {"FLAG", 'L', 1, 0},
                  {"NAME", 'C', 10, 0}});
    EXPECT_NE(d, nullptr);
    // The record is built in the append buffer and only d4append at the end adds it. The values
    // are picked for the cases below: a negative AMT sends IIF(AMT>=0, ...) to its second arm, 29
    // February makes DAY+1 cross into March, and NAME has blanks on both sides to tell the trims
    // apart.
    d4appendStart(d, 0);
    d4blank(d);
    f4assign(d4field(d, "BBQ"), "2024Q1");
    f4assign(d4field(d, "USERID"), "u01");
    f4assign(d4field(d, "BTYPE"), "0");
    f4assignDouble(d4field(d, "AMT"), -12.5);
    f4assignInt(d4field(d, "CNT"), 42);
    f4assignDouble(d4field(d, "DBL"), 3.25);
    f4assign(d4field(d, "DAY"), "20240229");
    f4assign(d4field(d, "FLAG"), "T");
    f4assign(d4field(d, "NAME"), "  abc  ");
    EXPECT_EQ(d4append(d), 0);
  }
  ~ExprTable() { d4close(d); }

  // Evaluates source on the current record. A parse failure comes back as bracketed text with the
  // engine's message, so a failed comparison shows why instead of dereferencing null.
  std::string Text(const std::string &source) {
    std::unique_ptr<Expr4> e(expr4parse(d, source));
    if (!e)
      return "<error: " + code.errorText + ">";
    return e->Text();
  }
};

// Character fields take part at full width: BBQ (8), USERID (6) and BTYPE (1) join to 15
// characters. Minus moves the left side's trailing blanks to the end, so BBQ-USERID is still 14
// long but ends in five blanks. A single = accepts a prefix, which is why "u0" equals USERID there
// and not under ==. Going from 1 January to 29 February 2024 gives 59 days.
TEST(Expr4Test, EvaluatesTheKeyAndFilterForms) {
  ExprTable t;
  struct Case {
    // The wanted text includes padding, so a change in result width fails as surely as a change in
    // value.
    const char *expr, *want;
  } cases[] = {
      {"BBQ+USERID+BTYPE", "2024Q1  u01   0"},
      {"bbq + userid", "2024Q1  u01   "},
      {"BBQ-USERID", "2024Q1u01     "},
      {"STR(AMT,8,2)", "  -12.50"},
      {"STR(CNT)", "        42"},
      {"STR(AMT, 3)", "-13"},
      {"STR(CNT*1000000000, 5)", "*****"},
      {"IIF(AMT>=0, \"B\" + STR(AMT,10,2),\"A\" + STR(-1000/AMT,10,2))", "A     80.00"},
      {"IIF(CNT>=0, \"B\" + STR(CNT),\"A\" + STR(-1000/CNT))", "B        42"},
      {"DTOS(DAY)", "20240229"},
      {"STR(FLAG)", "         1"},
      {"BBQ+STR(.NOT.FLAG)", "2024Q1           0"},
      {"DTOS(DAY+1)", "20240301"},
      {"DTOC(DAY)", "02/29/2024"},
      {"DTOS(CTOD(\"02/29/2024\"))", "20240229"},
      {"DTOS(CTOD(\" 2/ +9/2024x\"))", "20240209"},
      {"DTOS(CTOD(\"2 /9/2024\"))", "        "},
      {"DAY - STOD(\"20240101\")", "        59"},
      {"UPPER(USERID)", "U01   "},
      {"SUBSTR(BBQ,5,2)", "Q1"},
      {"SUBSTR(BBQ,5)", "Q1  "},
      {"LEFT(BBQ,4)", "2024"},
      {"RIGHT(TRIM(BBQ),2)", "Q1"},
      {"TRIM(NAME)+\"|\"", "  abc|"},
      {"ALLTRIM(NAME)", "abc"},
      {"LTRIM(NAME)", "abc     "},
      {"STR(VAL(\" 12.75 \")*2,6,1)", "  25.5"},
      {".NOT. DELETED()", "T"},
      {".NOT.DELETED()", "T"},
      {"DELETED()", "F"},
      {"FLAG .AND. CNT = 42", "T"},
      {"FLAG .AND. .NOT. CNT > 42 .OR. .F.", "T"},
      {"\"Q1\" $ BBQ", "T"},
      {"USERID = \"u0\"", "T"},
      {"USERID == \"u0\"", "F"},
      {"USERID <> 'u01'", "F"},
      {"[x]+'y'", "xy"},
      {"STR(ROUND(DBL,1),5,1)", "  3.3"},
      {"STR(2^3 + 7 % 4, 4)", "  11"},
      {"STR(YEAR(DAY),4)+STR(MONTH(DAY),2)+STR(DAY(DAY),2)", "2024 229"},
      {"t->USERID", "u01   "},
      {"EMPTY(SPACE(3))", "T"},
      {"STR(LEN(BBQ))", "         8"},
      // A number too wide for the asked decimals drops decimals (rounding
      // anew at each width) before it turns to asterisks, so report keys
      // made of "A"+STR(-1000/f,w,d) stay apart for different f.
      {"STR(12345678.9,10,2)", "12345678.9"},
      {"STR(123.456,5,2)", "123.5"},
      {"STR(123.456,6,2)", "123.46"},
      {"STR(123.456,4,2)", " 123"},
      {"STR(12345678.9,8,2)", "12345679"},
      {"STR(123456789,8,2)", "********"},
      {"STR(-123.456,6,2)", "-123.5"},
      {"STR(-123.456,4,2)", "-123"},
      {"STR(-123.456,3,2)", "***"},
      {"STR(999.96,5,1)", " 1000"},
      {"STR(99999.96,7,2)", " 100000"},
      {"STR(0.5,1)", "1"},
      {"STR(-0.5,2)", "-1"},
      {"STR(-0.001,5,2)", " 0.00"},
      {"STR(-0.4,2)", " 0"},
      {"\"A\"+STR(-1000/0.0001,10,2)", "A -10000000"},
      {"\"A\"+STR(-1000/0.00011,10,2)", "A-9090909.1"},
      {"\"A\"+STR(-1000/0.00012,10,2)", "A-8333333.3"},
  };
  // Two width cases traced: -1000/0.00011 is -9090909.0909..., which needs 11 characters with two
  // decimals, so it becomes -9090909.1 in exactly 10. For STR(99999.96,7,2), two decimals need 8
  // characters, and rounding to one gives 100000.0, also 8, so it ends as 100000 with one leading
  // blank.
  for (const Case &c : cases)
    EXPECT_EQ(t.Text(c.expr), c.want) << c.expr;
}

// Keys that only join character fields are made from the record's bytes,
// and ".NOT. DELETED()" from its mark: each as evaluating gives it, on a
// live record, a deleted one and one too short for its fields.
TEST(Expr4Test, JoinedFieldsAndTheLiveMarkReadAsEvaluatingReadsThem) {
  ExprTable t;
  struct Case {
    // True where JoinedFieldsText must build the key itself. Here that takes at least two plain
    // character fields joined with +; a lone field, a minus, a literal or a function call makes it
    // decline.
    const char *expr;
    bool joined;
  } cases[] = {
      {"BBQ+USERID+BTYPE", true}, {"bbq + userid", true},       {"t->BBQ+NAME", true},
      {"USERID", false},          {"BBQ-USERID", false},        {"BBQ+STR(AMT,8,2)", false},
      {"BBQ+\"x\"", false},       {"UPPER(BBQ)+USERID", false},
  };
  const std::string live = t.d->Record();
  std::string deleted = live;
  // Byte 0 of a record image is the deletion mark, and an asterisk means deleted.
  deleted[0] = '*';
  // Twelve bytes hold the mark, all 8 of BBQ and the first 3 of USERID's 6, so the cut falls
  // inside one field and leaves BTYPE and NAME wholly outside.
  const std::string images[] = {live, deleted, live.substr(0, 12)};
  for (const std::string &image : images) {
    for (const Case &c : cases) {
      std::unique_ptr<Expr4> e(expr4parse(t.d, c.expr));
      ASSERT_TRUE(e) << c.expr;
      // The marker value shows that a declined call leaves the output string untouched, so a
      // caller can fall back to Evaluate.
      std::string text = "left";
      EXPECT_EQ(e->JoinedFieldsText(image, text), c.joined) << c.expr;
      EXPECT_EQ(text, c.joined ? e->Evaluate(image).text : "left") << c.expr;
    }
    for (const char *filter : {".NOT. DELETED()", ".NOT.DELETED()", "DELETED()"}) {
      std::unique_ptr<Expr4> e(expr4parse(t.d, filter));
      ASSERT_TRUE(e) << filter;
      const Value4 v = e->Evaluate(image);
      // True must be the same as evaluating and then asking for a logical value that is set.
      EXPECT_EQ(e->True(image), v.type == 'L' && v.logical) << filter;
    }
  }
}

// Keys are compared as byte strings, so the 8-character text must sort as the numbers do. AMT
// steps through -12.5, 3 and 100; plain digits would put "100" before "3". Text() reads the
// current record at each call, so one parsed expression serves all three values.
TEST(Expr4Test, AscendAndDescendKeepNumberOrderInText) {
  ExprTable t;
  std::unique_ptr<Expr4> a(expr4parse(t.d, "ASCEND(AMT)"));
  std::unique_ptr<Expr4> dsc(expr4parse(t.d, "DESCEND(AMT)"));
  ASSERT_TRUE(a && dsc);
  EXPECT_EQ(a->Type(), 'C');
  EXPECT_EQ(a->Len(), 8);
  std::string neg = a->Text();
  f4assignDouble(d4field(t.d, "AMT"), 3);
  std::string pos = a->Text();
  std::string posDesc = dsc->Text();
  f4assignDouble(d4field(t.d, "AMT"), 100);
  std::string big = a->Text();
  std::string bigDesc = dsc->Text();
  EXPECT_LT(neg, pos);
  EXPECT_LT(pos, big);
  EXPECT_GT(posDesc, bigDesc);
}

// ASCEND and DESCEND of a field, alone or joined to character fields, are
// read from the field as evaluating reads them: numbers as the field's text
// holds them (signs, decimals, blanks, the widest), other types, and a
// record too short for the field.
TEST(Expr4Test, OrderedFieldsReadAsEvaluatingReadsThem) {
  ExprTable t;
  const std::string live = t.d->Record();
  const Field4 &amt = *d4field(t.d, "AMT");
  // The second image stops 4 bytes into AMT, leaving the number cut off and the later fields
  // absent.
  std::vector<std::string> images = {live, live.substr(0, size_t(amt.offset) + 4)};
  for (const char *text : {" -1234.56", "      0.00", "     -0.00", "      0.5 ", "          ",
                           "9999999.99", "-999999.99", "      1e3 ", "  12.345  ", "  -.01    "}) {
    std::string image = live;
    // Writing the bytes directly bypasses f4assign, so spellings such as 1e3 or a left-aligned
    // -.01 reach the reader exactly as given.
    image.replace(size_t(amt.offset), size_t(amt.len), text);
    images.push_back(image);
  }
  struct Case {
    const char *expr;
    // True when each joined part is a character field or ASCEND or DESCEND of a bare field of
    // whatever type. An ordered field qualifies even alone, but arithmetic, a sign or a nested
    // call inside the parentheses forces full evaluation.
    bool ordered;
  } cases[] = {
      {"ASCEND(AMT)", true},
      {"DESCEND(AMT)", true},
      {"ascend( amt )", true},
      {"ASCEND(CNT)", true},
      {"DESCEND(DBL)", true},
      {"ASCEND(DAY)", true},
      {"DESCEND(FLAG)", true},
      {"ASCEND(NAME)", true},
      {"DESCEND(BBQ)", true},
      {"ASCEND(AMT+1)", false},
      {"ASCEND(-AMT)", false},
      {"AMT", false},
      {"BBQ+ASCEND(AMT)", true},
      {"BBQ+DESCEND(AMT)+USERID", true},
      {"ASCEND(AMT)+ASCEND(NAME)", true},
      {"BBQ+ASCEND(AMT+1)", false},
      {"DESCEND(STR(AMT,10,2))", false},
  };
  for (const Case &c : cases) {
    std::unique_ptr<Expr4> e(expr4parse(t.d, c.expr));
    ASSERT_TRUE(e) << c.expr;
    for (const std::string &image : images) {
      std::string text = "left";
      EXPECT_EQ(e->JoinedFieldsText(image, text), c.ordered) << c.expr;
      EXPECT_EQ(text, c.ordered ? e->Evaluate(image).text : "left") << c.expr << " on " << image;
    }
  }
}

TEST(Expr4Test, RefusesBadTextsWithTheEngineError) {
  ExprTable t;
  // Nesting this deep would exhaust the stack of a recursive parser that had no depth limit.
  // Brackets, minus signs and the ! operator are tried separately because each can nest by itself.
  std::string deep(100000, '(');
  std::string minus(100000, '-');
  for (const std::string &bad : {deep + "1", minus + "1", std::string(50000, '!') + ".T."}) {
    // Cleared before each parse, since a code left from the previous text would satisfy the check
    // below.
    t.code.errorCode = 0;
    std::unique_ptr<Expr4> e(expr4parse(t.d, bad));
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(t.code.errorCode, e4expr);
  }
  // Covers unknown names, missing operands or arguments, mismatched types (including IIF arms that
  // differ), unclosed brackets and quotes, leftover tokens and empty text.
  for (const char *bad : {"NOSUCH+BBQ", "BBQ+", "BBQ+AMT", "STR(BBQ)", "IIF(FLAG, 1, \"x\")",
                          "(BBQ", "\"open", "BBQ BBQ", "NOFUNC(1)", ".NOT. BBQ", "LEFT(BBQ)", ""}) {
    t.code.errorCode = 0;
    std::unique_ptr<Expr4> e(expr4parse(t.d, bad));
    EXPECT_EQ(e, nullptr) << bad;
    EXPECT_EQ(t.code.errorCode, e4expr) << bad;
    EXPECT_FALSE(t.code.errorText.empty());
  }
}

TEST(Expr4Test, RandomTextsNeverCrashTheParserOrEvaluator) {
  ExprTable t;
  const std::string pieces[] = {
      "BBQ",     "AMT",      "DAY", "FLAG", "CNT",  "(",       ")",     "+",     "-",
      "*",       "/",        "=",   "<",    ">=",   "$",       ".AND.", ".NOT.", ".OR.",
      "\"a\"",   "1",        "0",   "IIF(", "STR(", "SUBSTR(", ",",     "DTOS(", "VAL(",
      "ASCEND(", "DESCEND(", "^",   "%",    ".T.",  "[x]",     "'",     "->"};
  // A fixed seed yields the same texts on every run, so a crash can be reproduced.
  std::mt19937 rng(1);
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // The count runs from rng() % 12 down to 0 inclusive, giving 1 to 12 pieces and never an empty
    // text.
    for (int k = int(rng() % 12); k >= 0; --k)
      text += pieces[rng() % std::size(pieces)];
    std::unique_ptr<Expr4> e(expr4parse(t.d, text));
    if (e) {
      ++parsed;
      e->Text();
    }
  }
  // Guards the test's own worth: if nearly all texts were refused, the evaluator would hardly be
  // exercised.
  EXPECT_GT(parsed, 50);
  // Numbers far outside every width and position.
  for (const char *extreme :
       {"SUBSTR(BBQ, 10^30, -10^30)", "LEFT(BBQ, -10^30)", "STR(AMT, 10^20, -1)",
        "DTOS(DAY + 10^300)", "SPACE(10^9)", "STR(10^300, 8)", "ROUND(AMT, 10^10)",
        "DTOC(DAY - 10^300)", "STR(0^-1)"}) {
    std::unique_ptr<Expr4> e(expr4parse(t.d, extreme));
    ASSERT_TRUE(e) << extreme << ": " << t.code.errorText;
    // These texts must parse, but the result is not compared; what matters is that evaluation
    // returns.
    e->Text();
  }
}

TEST(Expr4Test, SourceTextIsKeptAsGiven) {
  ExprTable t;
  std::unique_ptr<Expr4> e(expr4parse(t.d, "BBQ+UserId"));
  ASSERT_TRUE(e);
  EXPECT_EQ(expr4str(e.get()), "BBQ+UserId");
  EXPECT_EQ(expr4type(e.get()), 'C');
  // The length is the sum of the field widths, 8 + 6, not the length of the trimmed contents.
  EXPECT_EQ(expr4len(e.get()), 14);
}

// Whether a write may skip a key depends only on the bytes the expression
// reads: its fields, their null flags, the deleted mark; the date never.
TEST(Expr4Test, SameOnTwoImagesOnlyWhenEveryByteReadIsEqual) {
  struct Change {
    const char *name;
    std::function<void(Data4 *)> apply;
  };
  const Change changes[] = {
      {"NAME", [](Data4 *d) { f4assign(d4field(d, "NAME"), "xyz"); }},
      {"CNT", [](Data4 *d) { f4assignInt(d4field(d, "CNT"), 7); }},
      {"null NAME", [](Data4 *d) { f4assignNull(d4field(d, "NAME")); }},
      {"deleted", [](Data4 *d) { d4delete(d); }},
  };
  struct Case {
    const char *expr;
    // Indexed by position in changes, so the two tables must keep the same order. With FLAG true
    // the IIF yields BBQ, yet a change to NAME still counts, because fields in the arm not taken
    // are compared too.
    bool same[4]; // per change above
  } cases[] = {
      {"BBQ+USERID+BTYPE", {true, true, true, true}},
      {"UPPER(NAME)", {false, true, false, true}},
      {"BBQ+STR(CNT)", {true, false, true, true}},
      {".NOT.DELETED()", {true, true, true, false}},
      {"IIF(FLAG, BBQ, TRIM(NAME))", {false, true, false, true}},
      {"DTOS(DATE())", {false, false, false, false}},
      {"RECNO()", {true, true, true, true}},
  };
  for (size_t c = 0; c < std::size(changes); ++c) {
    // A fresh table per change keeps the edits from piling up, so each difference comes from one
    // change alone.
    ExprTable t;
    const std::string before = t.d->Record();
    changes[c].apply(t.d);
    const std::string after = t.d->Record();
    // Without a real difference between the images, the expectations of true would prove nothing.
    ASSERT_NE(before, after) << changes[c].name;
    for (const Case &k : cases) {
      std::unique_ptr<Expr4> e(expr4parse(t.d, k.expr));
      ASSERT_TRUE(e) << k.expr;
      EXPECT_EQ(e->SameOn(before, after), k.same[c]) << k.expr << " after " << changes[c].name;
      // An image always matches itself unless the expression asks for today's date, which can
      // change while the record does not.
      EXPECT_EQ(e->SameOn(before, before),
                std::string_view(k.expr).find("DATE()") == std::string_view::npos)
          << k.expr;
    }
  }
}

} // namespace
