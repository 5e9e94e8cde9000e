#include "platform/rtl/text_utils.h"

#include <gtest/gtest.h>

namespace {

using namespace rtl;

TEST(TextUtils, TrimAndCase) {
  static const char kPadded[] = "\t \x01 中 文 \r\n\0";
  const std::string padded(kPadded, sizeof kPadded - 1);
  EXPECT_EQ(Trim(padded), "中 文");
  EXPECT_EQ(TrimLeft(padded), padded.substr(4));
  EXPECT_EQ(TrimRight(padded), "\t \x01 中 文");
  EXPECT_EQ(Trim("   "), "");
  // AB 7A ends in 'z' and B0 41 in 'A': second bytes are never folded.
  EXPECT_EQ(UpperCase("ab\xAB\x7A"), "AB\xAB\x7A");
  EXPECT_EQ(LowerCase("AB\xB0\x41"), "ab\xB0\x41");
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_TRUE(SameText("Task.INI", "task.ini"));
  EXPECT_FALSE(SameText("\xAB\x7A", "\xAB\x5A"));
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_GT(CompareStr("\xB0\xA1", "z"), 0); // unsigned bytes
  EXPECT_LT(CompareStr("ab", "abc"), 0);
}

TEST(TextUtils, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("", '"'), "\"\"");
  struct Case {
    std::string text;
    std::string value;
    std::size_t end;
  } cases[] = {
      {"\"a\"\"b\" rest", "a\"b", 6},
      {"\"\"", "", 2},
      {"\"open", "open", 5},
      {"plain", "", 0},
  };
  for (const Case &c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(AnsiExtractQuotedStr(c.text, pos, '"'), c.value) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

} // namespace
