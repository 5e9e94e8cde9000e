// The system's name order (gbk::CompareText) against the Chinese Windows
// word sort it stands for.
#include "platform/gbk/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

// Each row ascends strictly.
const std::vector<std::vector<std::string>> kAscending = {
    // Controls, blank and symbols before digits, digits before letters,
    // letters before Chinese; full-width and accented forms beside their
    // ASCII character.
    {"\x01", "\t", " ", "!", "(", "（", "_", "、", "0",  "０", "9",
     "A",    "Ａ", "ā", "b", "z", "α",  "а", "あ", "ㄅ", "八"},
    {"（a", "(b", "（c"},
    {"Ａb", "ac", "Ａd"},
    {"A_1", "AB"},
    {"A1\tx", "A10\tx"},
    {"1", "a", "中"},
    // Hyphen and apostrophe only break ties.
    {"co_op", "coat", "comb", "coop", "co-op", "cork"},
    {"went", "were", "we're"},
    {"", "-", "a", "a-", "ab"},
    // Pinyin: GB2312's first level (八 擦 张 中 座), its second level (昊 鑫)
    // and GBK's additions (堃 喆) interleave.
    {"八", "擦", "昊", "堃", "鑫", "张", "喆", "中", "座"},
    {"张三", "张三丰", "张四"},
    // A second byte that is an ASCII letter or '\' is no letter of its own.
    {"\xDD\x61", "\xDD\x41"},
    {"\xD5\x5C", "\xD5\x7C"},
};

const std::vector<std::pair<std::string, std::string>> kEqual = {
    {"ab", "AB"},       {"Task.INI", "task.ini"},
    {"中a", "中A"},     {"x\xDD\x61Y", "X\xDD\x61y"},
    {"a\xDD", "A\xDD"}, {"", ""},
};

TEST(NameOrder, TableOfCases) {
  for (const auto &row : kAscending)
    for (std::size_t i = 0; i < row.size(); ++i)
      for (std::size_t j = i + 1; j < row.size(); ++j) {
        EXPECT_LT(gbk::CompareText(row[i], row[j]), 0) << row[i] << " / " << row[j];
        EXPECT_GT(gbk::CompareText(row[j], row[i]), 0) << row[j] << " / " << row[i];
      }
  for (const auto &[a, b] : kEqual) {
    EXPECT_EQ(gbk::CompareText(a, b), 0) << a << " / " << b;
    EXPECT_TRUE(gbk::SameText(a, b)) << a << " / " << b;
  }
  EXPECT_FALSE(gbk::SameText("\xDD\x61", "\xDD\x41"));
  EXPECT_FALSE(gbk::SameText("coop", "co-op"));
}

// A strict weak order in which only ASCII case makes texts equal.
TEST(NameOrder, IsAStrictWeakOrderEqualOnlyUpToCase) {
  std::vector<std::string> pool;
  for (const auto &row : kAscending)
    pool.insert(pool.end(), row.begin(), row.end());
  for (const auto &[a, b] : kEqual) {
    pool.push_back(a);
    pool.push_back(b);
  }
  for (const char *extra : {"co'op", "coo-p", "co--op", "-coop", "Ａb", "ab-", "\xDD", "\x80"})
    pool.push_back(extra);
  for (const auto &a : pool)
    for (const auto &b : pool) {
      const int ab = Sign(gbk::CompareText(a, b));
      ASSERT_EQ(ab, -Sign(gbk::CompareText(b, a))) << a << " / " << b;
      ASSERT_EQ(ab == 0, gbk::SameText(a, b)) << a << " / " << b;
      for (const auto &c : pool) {
        const int bc = Sign(gbk::CompareText(b, c));
        if (ab > 0 || bc > 0)
          continue;
        ASSERT_LE(Sign(gbk::CompareText(a, c)), std::min(ab, bc)) << a << " / " << b << " / " << c;
      }
    }
}

// No two different characters share a place, so distinct names never
// compare equal.
TEST(NameOrder, EveryCharacterHasAPlaceOfItsOwn) {
  std::vector<std::string> chars;
  for (int c = 0; c < 256; ++c)
    if (c < 'a' || c > 'z')
      chars.emplace_back(1, static_cast<char>(c));
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0; trail < 256; ++trail)
      chars.push_back({static_cast<char>(lead), static_cast<char>(trail)});
  std::sort(chars.begin(), chars.end(),
            [](const std::string &a, const std::string &b) { return gbk::CompareText(a, b) < 0; });
  for (std::size_t i = 1; i < chars.size(); ++i)
    ASSERT_LT(gbk::CompareText(chars[i - 1], chars[i]), 0) << i;
}

// Texts that go on with two different ASCII letters or digits take a short
// way. A hyphen in front of one text sends the pair the long way and only
// breaks a tie (it weighs nothing else), so both ways must agree,
// prefixes and letter case included.
TEST(NameOrder, LettersAndDigitsOrderAsTheFullWeights) {
  const std::string alphabet = "09AZaz5mM";
  std::vector<std::string> texts = {""};
  for (std::size_t i = 0; texts.size() < 800; ++i)
    for (char c : alphabet)
      texts.push_back(texts[i] + c);
  for (const std::string &a : texts)
    for (std::size_t j = 0; j < texts.size(); j += 7) {
      const std::string &b = texts[j];
      const int expected = gbk::SameText(a, b) ? 1 : Sign(gbk::CompareText(a, b));
      ASSERT_EQ(Sign(gbk::CompareText("-" + a, b)), expected) << a << " / " << b;
    }
}

} // namespace
