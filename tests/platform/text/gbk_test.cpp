#include "platform/text/gbk.h"

#include <gtest/gtest.h>

TEST(Gbk, CaseFoldingSkipsSecondBytes) {
  // 0xDD 0x61 is one character whose second byte is the letter a.
  const std::string mixed = "\xDD\x61x\xCE\x5C";
  EXPECT_EQ(gbk::UpperCase(mixed), "\xDD\x61X\xCE\x5C");
  EXPECT_EQ(gbk::LowerCase("\xDD\x41Y"), "\xDD\x41y");
  EXPECT_FALSE(gbk::SameText("\xDD\x61", "\xDD\x41"));
  EXPECT_TRUE(gbk::SameText("abc\xB1\xED", "ABC\xB1\xED"));
  EXPECT_LT(gbk::CompareText("ab", "ABC"), 0);
  EXPECT_GT(gbk::CompareText("\xB1\xED", "z"), 0);
}
