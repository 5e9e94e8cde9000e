#include "platform/rtl/text_case.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace rtl;

// Every length around the sixteen-byte steps and a long text's memchr
// rest, with the byte sought at every place (and twice), against a plain
// byte-by-byte search.
TEST(TextUtils, ByteSearchesAgreeWithAPlainScanAtEveryPlace) {
  for (std::size_t size = 0; size <= 90; ++size) {
    for (std::size_t first = 0; first <= size; ++first) {
      std::string text(size, 'x');
      if (first < size)
        text[first] = '\x02';
      if (first + 17 < size)
        text[first + 17] = '\x02';
      const std::string_view view(text);
      std::vector<std::size_t> expected;
      for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '\x02')
          expected.push_back(i);
      SCOPED_TRACE(testing::Message() << "size " << size << ", first " << first);
      EXPECT_EQ(FindByte(view, '\x02'), expected.empty() ? std::string_view::npos : expected[0]);
      EXPECT_EQ(FindByte(view, '\0'), std::string_view::npos);
      for (int most : {1, 2, 5}) {
        std::size_t places[5] = {};
        const int found = FindBytePlaces(view, '\x02', places, most);
        const auto wanted = std::min<std::size_t>(expected.size(), static_cast<std::size_t>(most));
        ASSERT_EQ(static_cast<std::size_t>(found), wanted) << "most " << most;
        EXPECT_TRUE(std::equal(places, places + found, expected.begin())) << "most " << most;
      }
    }
  }
}

// The one-pass scan of a stored line against plain searches: every end
// place around the sixty-four- and sixteen-byte steps, separators and a
// mark on both sides of the end, more separators than five, no end at all.
TEST(TextUtils, FieldScanAgreesWithPlainSearches) {
  for (std::size_t size = 0; size <= 150; ++size) {
    for (std::size_t endAt = 0; endAt <= size; ++endAt) {
      std::string text(size, 'x');
      for (std::size_t i = 3; i < size; i += 7)
        text[i] = '\x02';
      if (endAt < size)
        text[endAt] = '\0';
      for (std::size_t markAt : {endAt / 2, endAt + 1}) {
        std::string marked = text;
        if (markAt < size && markAt != endAt)
          marked[markAt] = '\\';
        const std::string_view line = std::string_view(marked).substr(0, endAt);
        TFieldsScan scan;
        scan.Found = 9; // left over from an earlier line
        ScanFields(marked, '\0', '\x02', '\\', scan);
        SCOPED_TRACE(testing::Message()
                     << "size " << size << ", end " << endAt << ", mark " << markAt);
        EXPECT_EQ(scan.End, endAt < size ? endAt : std::string_view::npos);
        std::size_t places[5] = {};
        const int found = FindBytePlaces(line, '\x02', places, 5);
        ASSERT_EQ(scan.Found, found);
        EXPECT_TRUE(std::equal(places, places + found, scan.Places));
        EXPECT_EQ(scan.Marked, line.find('\\') != std::string_view::npos);
      }
    }
  }
}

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
