/*
 * Writes typed values into one string of "name=value" lines, then reads them back and looks at
 * what is left. The setters add to the same string and a getter removes the entry it finds, so the
 * first test ends with an empty text and a repeated read yields the default. The second test
 * starts from a hand-written text and checks what the getters return for missing, blank or
 * malformed entries.
 */
#include "taskmodel/text/property_text.h"

#include <gtest/gtest.h>

using namespace taskmodel;

namespace {

TEST(PropertyText, ValuesSurviveAWriteAndOneReadInTheirTextForms) {
  std::string text;
  SetPropValue(text, "empty", "");
  EXPECT_EQ(text, ""); // the default is not written
  // The fourth argument is the default, so a value equal to it leaves no entry.
  SetPropValue(text, "same", "x", "x");
  EXPECT_EQ(text, "");

  rtl::TStringList lines;
  lines.Add("第一行");
  lines.Add("a=b");
  SetPropValue(text, "note", "two\r\nlines\t中文 \\ end");
  SetPropInt(text, "count", -12);
  SetPropFloat(text, "rate", 2.5);
  SetPropBool(text, "on", true);
  SetPropStrings(text, "lines", lines);
  SetPropPoint(text, "at", TPoint{3, -4});
  SetPropExpPair(text, "exp", TExp{"A1>0;B1=\"x\"", "合计\r\n=A1"});
  SetPropIntList(text, "list", {3, 5});
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1); // one entry per line
  EXPECT_NE(text.find("\r\nlist=3,5,"), std::string::npos);
  EXPECT_NE(text.find("on=true"), std::string::npos);

  EXPECT_EQ(GetPropValue(text, "note"), "two\r\nlines\t中文 \\ end");
  EXPECT_EQ(GetPropInt(text, "count"), -12);
  EXPECT_EQ(GetPropValue(text, "rate"), "2.5");
  EXPECT_TRUE(GetPropBool(text, "on", false));
  rtl::TStringList back;
  back.SetText(GetPropValue(text, "lines"));
  EXPECT_EQ(back.Text(), lines.Text());
  EXPECT_EQ(GetPropValue(text, "at"), "x=3;y=-4");
  EXPECT_EQ(GetPropExpPair(text, "exp"), (TExp{"A1>0;B1=\"x\"", "合计\r\n=A1"}));
  // The list reader appends: the 1 already held stays in front of 3 and 5.
  std::vector<int> values{1};
  GetPropIntList(text, "list", values);
  EXPECT_EQ(values, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(text, ""); // every read took its entry out

  // A second read finds nothing.
  EXPECT_EQ(GetPropValue(text, "note", "dflt"), "dflt");
  EXPECT_EQ(GetPropInt(text, "count"), 0);
}

TEST(PropertyText, ReadersFallBackOnMissingAndMalformedValues) {
  std::string text = "b1=TRUE\r\nb2=\r\nn=12x\r\nbyte=300\r\nl=4,x, 6\r\nblank= \r\n";
  EXPECT_FALSE(GetPropBool(text, "b1", true)); // letter case counts
  EXPECT_TRUE(GetPropBool(text, "b2", true));  // empty: the default
  EXPECT_TRUE(GetPropBool(text, "missing", true));
  EXPECT_EQ(GetPropInt(text, "n"), 0);
  // 300 does not fit a byte and wraps: 300 - 256 = 44.
  EXPECT_EQ(GetPropByte(text, "byte"), 44);
  std::vector<int> values;
  GetPropIntList(text, "l", values); // a missing final "," is supplied
  // A piece that is no number, here "x", still takes its place as 0.
  EXPECT_EQ(values, (std::vector<int>{4, 0, 6}));
  GetPropIntList(text, "blank", values);
  EXPECT_EQ(values.size(), 3u);
}

} // namespace
