#include "platform/gbk/gbk.h"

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

TEST(Gbk, FindAndCutKeepCharactersWhole) {
  // 0xD5 0x5C ends in a backslash, 0xD8 0x7C in a bar, 0xDD 0x61 in 'a'.
  const std::string s = "\xD5\x5C\\x\xD8\x7C|\xDD\x61"
                        "a";
  EXPECT_EQ(gbk::Find(s, '\\'), 2u);
  EXPECT_EQ(gbk::Find(s, '|'), 6u);
  EXPECT_EQ(gbk::Find(s, 'a'), 9u);
  EXPECT_EQ(gbk::Find(s, "\x5C\\"), std::string::npos);
  EXPECT_EQ(gbk::Find(s, "x\xD8\x7C"), 3u);
  EXPECT_EQ(gbk::Find(s, "\\", 3), std::string::npos);
  EXPECT_EQ(gbk::Find("abc", ""), std::string::npos);
  // A separator right after a byte in the lead range: only counting the
  // characters from the start tells whether that byte began a pair.
  EXPECT_EQ(gbk::Find("a\x81\x81;", ';'), 3u);
  EXPECT_EQ(gbk::Find("\x81\x81\x81;", ';'), std::string::npos);
  EXPECT_EQ(gbk::Find("\x81;=;", ';'), 3u);
  EXPECT_EQ(gbk::FindLast("a\\b\\\xD5\x5C", '\\'), 3u);
  EXPECT_EQ(gbk::FindLast("aaa", "aa"), 1u);
  EXPECT_TRUE(gbk::IsCharStart(s, 2));
  EXPECT_FALSE(gbk::IsCharStart(s, 1));
  EXPECT_TRUE(gbk::IsCharStart(s, s.size()));

  EXPECT_EQ(gbk::Cut("ab\xB1\xED", 3), "ab");
  EXPECT_EQ(gbk::Cut("ab\xB1\xED", 4), "ab\xB1\xED");
  EXPECT_EQ(gbk::Cut("\xB1\xED\xB1\xED", 1), "");
  EXPECT_EQ(gbk::Cut("abc", 10), "abc");
}
