// Values of source records, mapping lines, month counts and the unit code
// map's ranges.
#include <gtest/gtest.h>

#include "import/import_text.h"
#include "import/unit_code_map.h"
#include "platform/rtl/exception.h"

namespace {

// Each text is counted before it is read through the same cursor, so the reads also show that
// CountValues and HasValues leave the read position at the start.
TEST(ImportTextTest, ValuesAreReadAndCountedAlike) {
  struct Case {
    const char *text;
    std::vector<std::string> values;
    // Kept apart from values.size() because the two differ for the empty text: it counts as 1
    // value, yet no value is read from it.
    int count;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}, 3},
      {"a,b,c,", {"a", "b", "c"}, 3},
      {"", {}, 1},
      {"  x, y", {"x", "y"}, 2},
      {"a,,c", {"a", "", "c"}, 3},
      // A quoted comma is part of its value, for reading and for counting.
      {"\"1,5\",2", {"1,5", "2"}, 2},
      {"\"say \"\"hi\"\"\" tail,z", {"say \"hi\"", "z"}, 2},
      // An empty quoted value; a doubled quote last; a quote left open
      // runs to the end.
      {"\"\",\"a\"\"\",\"b\"\"c", {"", "a\"", "b\"c"}, 3},
      {"\"\"\"\",\"open,end", {"\"", "open,end"}, 2},
  };
  for (const Case &c : cases) {
    import::TValueCursor cursor(c.text, ',');
    EXPECT_EQ(cursor.CountValues(), c.count) << c.text;
    // Runs one past the count to catch both edges: "a,b,c" has 0 to 3 values but not 4.
    for (int wanted = 0; wanted <= c.count + 1; ++wanted)
      EXPECT_EQ(cursor.HasValues(wanted), wanted <= c.count) << c.text << " " << wanted;
    std::vector<std::string> read;
    while (!cursor.AtEnd())
      read.push_back(cursor.NextValue());
    EXPECT_EQ(read, c.values) << c.text;
    // Reading past the end gives an empty text and no exception, the same as an empty value in the
    // middle, so AtEnd is what tells them apart.
    EXPECT_EQ(cursor.NextValue(), "") << c.text;
  }
}

TEST(ImportTextTest, MappingLinesAndMonthCounts) {
  // The first "->" ends the source, so a second one stays in the report's name; blanks around "+"
  // are dropped.
  const import::TMappingLine line = import::SplitMappingLine("C:\\a->b.dat->FA + FB");
  EXPECT_EQ(line.Source, "C:\\a");
  EXPECT_EQ(line.Reports, (std::vector<std::string>{"b.dat->FA", "FB"}));
  EXPECT_EQ(import::MonthIndexToBbq(0), "198001--");
  EXPECT_EQ(import::MonthIndexToBbq(11), "198012--");
  EXPECT_EQ(import::MonthIndexToBbq(12), "198101--");
  // Months count from January 1980: 299 = 24 * 12 + 11, the twelfth month of 2004.
  EXPECT_EQ(import::MonthIndexToBbq(299), "200412--");
  EXPECT_EQ(import::MonthIndexToBbq(import::MaxMonthIndex), "299912--");
}

TEST(UnitCodeMapTest, RangesExpandInOrderAndFaultsNameTheLine) {
  using V = std::vector<std::string>;
  // Both ranges hold three codes and are paired in order; the blank line gives no entry.
  EXPECT_EQ(import::NormalizeUnitTable({"1001..1003\t2001..2003", "", " K7 \t 99 "}),
            (V{"1001\t2001", "1002\t2002", "1003\t2003", "K7\t99"}));
  EXPECT_EQ(import::ExpandCodeRange("9", "12"), (V{"9", "10", "11", "12"}));
  // Only the digits between the shared "A" and "Z" count up, and they keep their width: 08, 09,
  // 10, 11.
  EXPECT_EQ(import::ExpandCodeRange("A08Z", "A11Z"), (V{"A08Z", "A09Z", "A10Z", "A11Z"}));
  EXPECT_TRUE(import::ExpandCodeRange("A9", "A1").empty());

  struct Fault {
    std::vector<std::string> lines;
    std::string message;
  };
  // Ranges of unequal length are reported with the whole line, a range refused by itself with its
  // two ends joined by a tab.
  const Fault faults[] = {
      {{"1001..1003\t2001..2004"}, "单位代码范围不正确：1001..1003\t2001..2004"},
      {{"1..1002\t1..1002"}, "单位代码范围不正确：1\t1002"},
      {{"K7"}, "代码对应不正确：K7"},
      {{"AB..AB\tX1..X1"}, "单位代码范围不正确：AB\tAB"},
      // Ranges that would fill memory or overflow are refused, not walked.
      {{"0000000001..9999999999\t1..2"}, "单位代码范围不正确：0000000001\t9999999999"},
      {{"A000000..A999999\tB000000..B999999"}, "单位代码范围不正确：A000000\tA999999"},
  };
  for (const Fault &f : faults) {
    try {
      import::NormalizeUnitTable(f.lines);
      ADD_FAILURE() << f.lines.front();
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(e.Message, f.message);
    }
  }
}

} // namespace
