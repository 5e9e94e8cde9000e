/*
 * Checks small string helpers on ASCII, control characters and Chinese text, whose multi-byte
 * characters must come through whole.
 */
#include "taskmodel/text/text_routines.h"

#include <gtest/gtest.h>

namespace taskmodel {
namespace {

TEST(TextRoutines, StripTestAndCut) {
  // The flag keeps the space only; the tab goes either way.
  EXPECT_EQ(StripControlChars("a\tb c\x01中", true), "ab c中");
  EXPECT_EQ(StripControlChars("a\tb c\x01中", false), "abc中");
  EXPECT_EQ(RemoveBlanks(" x y\r\n"), "xy");
  EXPECT_EQ(StripOuterChars("ab"), "");
  EXPECT_EQ(StripOuterChars("abc"), "b");
  EXPECT_EQ(StripOuterChars("[x,y]"), "x,y");

  for (const char *yes : {"_a", "a1", "Zz", "中"})
    EXPECT_TRUE(IsIdentStart(yes)) << yes;
  for (const char *no : {"", "1a", " a", "."})
    EXPECT_FALSE(IsIdentStart(no)) << no;
  for (char c : std::string("CDEILMN"))
    EXPECT_TRUE(IsDataTypeLetter(c)) << c;
  // The explicit length brings the zero byte into the loop.
  for (char c : std::string("cXB\0", 4))
    EXPECT_FALSE(IsDataTypeLetter(c)) << int(c);

  EXPECT_EQ(BaseNameUpper("D:\\T\\abc.rpf"), "ABC");
  EXPECT_EQ(BaseNameUpper("表一.rpf"), "表一");
  // Without an extension there is no base name to return.
  EXPECT_EQ(BaseNameUpper("abc"), "");
}

} // namespace
} // namespace taskmodel
