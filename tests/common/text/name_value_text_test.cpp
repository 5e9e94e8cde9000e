#include "common/text/name_value_text.h"
#include "platform/rtl/number_text.h"
#include "tests/support/numbered.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NameValueText, ValuesRoundTripThroughTheTextForm) {
  const std::string values[] = {
      "plain",        "",     "with;semicolon",    "a=b=c", "\"starts quoted", "in\"side",
      "two\r\nlines", "\"\"", "\xD8\x7C|\xD5\x5C",
  };
  // A blank separates a package tag's attributes.
  for (const char *line : {";", "\r\n", " "}) {
    std::string text;
    for (std::size_t i = 0; i < std::size(values); ++i)
      common::SetTextValue(text, testsupport::Numbered("k", long(i)), values[i], line, "=");
    // An index walked once answers as the readers do.
    const common::TTextEntryIndex index(text, line, "=");
    for (std::size_t i = 0; i < std::size(values); ++i) {
      std::string got;
      EXPECT_TRUE(common::GetTextValue(text, testsupport::Numbered("K", long(i)), got, line, "="))
          << text;
      EXPECT_EQ(got, values[i]) << text;
      std::string indexed = "x";
      EXPECT_TRUE(index.Get(testsupport::Numbered("K", long(i)), indexed));
      EXPECT_EQ(indexed, values[i]) << text;
    }
    std::string none;
    EXPECT_FALSE(index.Get("missing", none));
  }
  // The first entry of a name wins, whatever its case.
  const std::string twice = "A=1;b=\"x;y\";a=2";
  const common::TTextEntryIndex index(twice, ";", "=");
  EXPECT_EQ(index.Fetch("a"), common::FetchParamValue(twice, "a"));
  EXPECT_EQ(index.Fetch("a"), "1");
  EXPECT_EQ(index.Fetch("B"), "x;y");
  EXPECT_EQ(index.Fetch("c"), "");
}

TEST(NameValueText, IndexAnswersTheFirstEntryOfANameInAnyOrderOfLookups) {
  // More entries than the index keeps in place, names repeated in another
  // case after other lookups moved its starting point, quoted values and a
  // double-byte name whose second byte is an ASCII letter.
  std::string text;
  for (long i = 0; i < 40; ++i)
    text += testsupport::Numbered(i % 3 ? "k" : "K", i) + "=" + std::to_string(i * 7) + ";";
  text += "k3=again;K30=\"q;r\";\xDD\x41=wide;\xDD\x61=other;k35=last";
  std::vector<std::string> names;
  for (long i = 0; i < 42; ++i)
    names.push_back(testsupport::Numbered("k", i));
  names.insert(names.end(), {"\xDD\x41", "\xDD\x61", "missing"});
  const common::TTextEntryIndex index(text, ";", "=");
  const std::size_t strides[] = {1, names.size() - 1, 7, 11};
  for (std::size_t stride : strides)
    for (std::size_t n = 0, i = 0; n < names.size(); ++n, i = (i + stride) % names.size()) {
      std::string expected, got;
      const bool found = common::GetParamValue(text, names[i], expected);
      EXPECT_EQ(index.Get(names[i], got), found) << names[i] << " stride " << stride;
      EXPECT_EQ(got, expected) << names[i] << " stride " << stride;
      std::string scratch;
      EXPECT_EQ(index.View(names[i], scratch), expected) << names[i] << " stride " << stride;
    }
  EXPECT_EQ(index.Fetch("K3"), "21");
  EXPECT_EQ(index.Fetch("k30"), "210");
}

// Joined at once, a unit line is what setting each pair in turn makes,
// whether its values are plain or need quotes or a place of their own.
TEST(NameValueText, JoinedPairsAreWhatSettingThemOneByOneMakes) {
  const std::string values[] = {
      "330111001",
      "",
      "\xB6\xAB\xB3\xC7\xBB\xAA\xB7\xE1",
      "a;b",
      "x=y",
      "\"quoted",
      "in\"side",
      "ends in half \xB6",
      "\xB6\xAB",
      "\xB6\xAB\xB6",
      " blank ",
      "\xB6;",
      // Past the first eight bytes, and bytes that are the three with the
      // high bit set.
      "12345678;",
      "\xB6\xAB\xB6\xAB\xB6\xAB\xB6=",
      "a longer text, \"quoted\" at last",
      "\xBB\xBD\xA2\xBB\xBD\xA2\xBB\xBD\xA2\xBB",
  };
  for (const std::string &a : values)
    for (const std::string &b : values) {
      std::string set;
      for (const auto &[name, value] : {std::pair{"userid", a},
                                        {"username", b},
                                        {"bbq", a},
                                        {"btype", std::string("0")},
                                        {"upid", b}})
        common::SetParamValue(set, name, value);
      EXPECT_EQ(common::JoinParamValues(
                    {{"userid", a}, {"username", b}, {"bbq", a}, {"btype", "0"}, {"upid", b}}),
                set)
          << a << " / " << b;
      // Appended after lines already gathered, which it leaves alone.
      std::string lines = "userid=\"x;\r\n";
      common::AppendParamValues(
          lines, {{"userid", a}, {"username", b}, {"bbq", a}, {"btype", "0"}, {"upid", b}});
      EXPECT_EQ(lines, "userid=\"x;\r\n" + set) << a << " / " << b;
    }
}

TEST(NameValueText, WritingKeepsPlacesAndQuotes) {
  std::string text;
  common::SetParamValue(text, "a", "1");
  EXPECT_EQ(text, "a=1");
  common::SetParamValue(text, "b", "x;y");
  EXPECT_EQ(text, "a=1;b=\"x;y\"");
  common::SetParamValue(text, "A", "22");
  EXPECT_EQ(text, "a=22;b=\"x;y\"");
  common::SetParamValue(text, "b", "z");
  EXPECT_EQ(text, "a=22;b=z");
  text = "a=1;";
  common::SetParamValue(text, "c", "3");
  EXPECT_EQ(text, "a=1;c=3");

  std::string value;
  EXPECT_TRUE(common::GetParamValue("A=1;b=2", "a", value));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(common::GetParamValue("ab=1; a=2", "a", value));         // blanks belong to names
  EXPECT_FALSE(common::GetParamValue("\xDD\x41=1", "\xDD\x61", value)); // only ASCII letters fold
  EXPECT_EQ(common::FetchParamValue("x=\"q;r\";a=5", "a"), "5");
  EXPECT_EQ(common::FetchParamValue("x=\"q;a=9\";a=5", "a"), "5");
  EXPECT_EQ(common::FetchParamValue("x=1", "y"), "");
  EXPECT_EQ(common::FetchParamValue(";;a=1;;;b=2", "b"), "2");
}

// Entries set into a damaged text read back as set and leave what was read
// as it was, and setting the same keys twice gives the same text. A last
// piece that would swallow an entry appended after it (a quoted value that
// never closes, a piece without "=", a double-byte character cut after its
// first byte) stays the end: new entries go before it. A value beginning
// with a quote that reads plain, since no quote follows, is quoted, so that
// quotes written after it leave it plain text.
TEST(NameValueText, SettingKeysInADamagedTextReadsBackAsSet) {
  struct Case {
    const char *text;
    bool tailStays;
  } cases[] = {{"x=\"q;a=9\"\"", true}, {"x=\"\"\"", true},      {"x=\"\xB1\xED\"\";y=1", true},
               {"x=1;junk", true},      {"x=1;b", true},         {"x=\"q\"junk", true},
               {"x=v\xB7", true},       {"\xB7", true},          {"x=1;\xB1", true},
               {"x=\"q;y=1", false},    {"x=\";a=1;y=2", false}, {"x=\"v\xB7", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    const std::string before = common::FetchParamValue(text, "x");
    const std::string tail = text.substr(text.size() - 1);
    common::SetParamValue(text, "a", "5");
    common::SetParamValue(text, "b", "x;y");
    common::SetParamValue(text, "c", "in\"side");
    EXPECT_EQ(common::FetchParamValue(text, "x"), before);
    EXPECT_EQ(common::FetchParamValue(text, "a"), "5");
    EXPECT_EQ(common::FetchParamValue(text, "b"), "x;y");
    EXPECT_EQ(common::FetchParamValue(text, "c"), "in\"side");
    if (c.tailStays) {
      EXPECT_EQ(text.substr(text.size() - 1), tail);
    }
    const std::string once = text;
    common::SetParamValue(text, "a", "5");
    common::SetParamValue(text, "b", "x;y");
    common::SetParamValue(text, "c", "in\"side");
    EXPECT_EQ(text, once);
  }
}

TEST(NameValueText, TakingTypedAndSeparatorForms) {
  std::string text = "a=1;b=2";
  EXPECT_EQ(common::TakeTextValue(text, "b", ";", "="), "2");
  EXPECT_EQ(text, "a=1;");
  text = "a=\"x;y\";b=2";
  EXPECT_EQ(common::TakeTextValue(text, "a", ";", "="), "x;y");
  EXPECT_EQ(text, "b=2");

  text.clear();
  common::SetParamIntValue(text, "n", -42);
  common::SetParamBoolValue(text, "f", true);
  common::SetTextFloatValue(text, "x", 0.25, ";", "=");
  common::SetTextFloatValue(text, "y", 1.0 / 3, ";", "=");
  EXPECT_EQ(text, "n=-42;f=true;x=0.25;y=0.333333333333333315");
  double y = 0;
  EXPECT_TRUE(rtl::TryStrToFloat(common::FetchParamValue(text, "y"), y));
  EXPECT_EQ(y, 1.0 / 3);
  int n = 0;
  bool f = false;
  EXPECT_TRUE(common::GetParamIntValue(text, "N", n));
  EXPECT_EQ(n, -42);
  EXPECT_FALSE(common::GetParamIntValue("n=4x", "n", n));
  EXPECT_TRUE(common::GetParamBoolValue(text, "f", f));
  EXPECT_TRUE(f);
  EXPECT_TRUE(common::GetParamBoolValue("f=TRUE", "f", f));
  EXPECT_FALSE(f);

  std::string value;
  EXPECT_TRUE(common::GetTextValueSeps("k1=v1\r\nk2=v2", "k2", value, ""));
  EXPECT_EQ(value, "v2");
  text = "id=1";
  common::SetTextValueSeps(text, "name", "A B", " |=");
  EXPECT_EQ(text, "id=1 name=\"A B\"");
}

} // namespace
