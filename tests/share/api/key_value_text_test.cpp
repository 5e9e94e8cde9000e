/*
 * Checks the text form "name=value;name=value" by writing entries into a string and reading them
 * back. The setters edit the string in place, and compound values such as rectangles, formula
 * pairs and lists are packed into a single entry by quoting, escaping or a separator byte. Readers
 * taking a default return it when the name is missing. The same readers also work on entries split
 * beforehand by KeyEntries, and both routes must give equal answers. The last test covers
 * aggregate numbers and the resetting of global file settings.
 */
#include "taskmodel/text/key_value_text.h"

#include <gtest/gtest.h>

#include "taskmodel/model/model_constants.h"

namespace taskmodel {
namespace {

TEST(KeyValueText, SetReplacesInPlaceAndQuotesWhenNeeded) {
  std::string text;
  SetKeyValue(text, "a", "1");
  SetKeyValue(text, "B", "2");
  // Names match without regard to case; the value is replaced where it stands and the first
  // spelling, a, is kept.
  SetKeyValue(text, "A", "3");
  EXPECT_EQ(text, "a=3;B=2");
  SetKeyValue(text, "m", "x;y=z");
  // A leading quote forces quoting and is doubled inside, giving three quotes in a row; a quote in
  // the middle of a value, as in c, stays bare.
  SetKeyValue(text, "q", "\"start");
  SetKeyValue(text, "c", "mid\"dle");
  EXPECT_EQ(text, "a=3;B=2;m=\"x;y=z\";q=\"\"\"start\";c=mid\"dle");
  EXPECT_EQ(GetKeyValue(text, "M"), "x;y=z");
  EXPECT_EQ(GetKeyValue(text, "q"), "\"start");
  EXPECT_EQ(GetKeyValue(text, "c"), "mid\"dle");
  EXPECT_EQ(GetKeyValue(text, "b"), "2");
  // y= occurs inside m's quoted value, so it must not be found.
  EXPECT_EQ(GetKeyValue(text, "y"), "");
  // The new value needs no quotes, so the old ones go and the neighbouring entries stay untouched.
  SetKeyValue(text, "m", "plain");
  EXPECT_EQ(text, "a=3;B=2;m=plain;q=\"\"\"start\";c=mid\"dle");

  // A name inside a quoted value is not a name of the text.
  std::string nested = "x=\";z=9\";z=1";
  EXPECT_EQ(GetKeyValue(nested, "z"), "1");
  std::string trailing = "a=1;";
  SetKeyValue(trailing, "b", "2");
  EXPECT_EQ(trailing, "a=1;b=2");
}

TEST(KeyValueText, TypedValues) {
  std::string text;
  SetKeyInt(text, "i", -5);
  SetKeyByte(text, "y", 200);
  SetKeyFloat(text, "f", 0.1);
  SetKeyBool(text, "t", true);
  EXPECT_EQ(text, "i=-5;y=200;f=0.1;t=true");
  EXPECT_EQ(GetKeyInt(text, "i", 0), -5);
  // 0.1 is present but is no whole number, so the default 7 is returned, as for a missing name.
  EXPECT_EQ(GetKeyInt(text, "f", 7), 7);
  EXPECT_EQ(GetKeyInt(text, "none", 7), 7);
  // The low byte is kept: 300 - 256 = 44.
  EXPECT_EQ(GetKeyByte("y=300", "y"), 44);
  EXPECT_TRUE(GetKeyBool(text, "t", false));
  // The value is compared with case, so TRUE reads as false even though the default is true; an
  // empty value falls back to the default.
  EXPECT_FALSE(GetKeyBool("t=TRUE", "t", true));
  EXPECT_TRUE(GetKeyBool("t=", "t", true));
  EXPECT_TRUE(GetKeyBool("", "t", true));
  std::string value;
  GetKeyText(text, "f", value);
  EXPECT_EQ(value, "0.1");
}

TEST(KeyValueText, RectanglesAndFormulaPairsNest) {
  std::string text = "k=v";
  SetKeyRect(text, "rc", TRect{1, 2, 3, 4});
  // The rectangle is itself a key-value text, quoted because it contains ; and =.
  EXPECT_EQ(text, "k=v;rc=\"l=1;t=2;r=3;b=4\"");
  EXPECT_EQ(GetKeyRect(text, "rc"), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(GetKeyRect(text, "none"), TRect{});

  TExp exp{"IF(A1>0;\"是\";\"否\")", "line1\r\nline2\\x"};
  SetKeyExpPair(text, "exp", exp);
  // Line breaks are escaped, so the whole text stays on one line.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(GetKeyExpPair(text, "exp"), exp);
  EXPECT_EQ(GetKeyRect(text, "rc"), (TRect{1, 2, 3, 4}));
}

TEST(KeyValueText, StringListsAndItemLists) {
  rtl::TStringList lines;
  lines.Add("a b");
  lines.Add("c\\d\t");
  lines.Add("中文");
  std::string text;
  SetKeyStrings(text, "s", lines);
  EXPECT_EQ(GetKeyValue(text, "s"), "a\\u20b\\r\\nc\\\\d\\t\\r\\n中文\\r\\n");
  rtl::TStringList back;
  GetKeyStrings(text, "s", back);
  EXPECT_EQ(back.Text(), lines.Text());

  SetKeyList(text, "l", lines);
  // Here items are joined by byte 2 without escaping, and none follows the last item.
  EXPECT_EQ(GetKeyValue(text, "l"), std::string("a b\2c\\d\t\2中文"));
  rtl::TStringList items;
  // GetKeyList appends: the item already there plus three read ones make four.
  items.Add("kept");
  GetKeyList(text, "l", items);
  ASSERT_EQ(items.Count(), 4);
  EXPECT_EQ(items[0], "kept");
  EXPECT_EQ(items[2], "c\\d\t");
  EXPECT_EQ(JoinStrings(lines, ", "), "a b, c\\d\t, 中文");
}

TEST(KeyValueText, ReadersOverSplitKeysAgreeWithTheTextReaders) {
  // Quoted values, case, a repeated name (the first answers), names read
  // out of order and again, values that are no number.
  std::string text = "A=1;m=\"x;y=z\";t=TRUE;b=true;a=2;y=300;e=\"zzexp=Q;hzexp=H\";"
                     "l=p\2q;n=;f=0.5";
  TExp exp;
  exp.zzexp = "IF(A1>0;\"是\";\"否\")";
  exp.hzexp = "c\r\nd";
  SetKeyExpPair(text, "exp", exp);
  const common::TTextEntryIndex keys = KeyEntries(text);
  // The default -7 can't be confused with a stored number here, and asking for both true and false
  // as defaults tells a stored boolean from a fallback.
  for (const char *name : {"exp", "a", "M", "t", "b", "y", "e", "l", "n", "f", "none", "a"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetKeyValue(keys, name), GetKeyValue(text, name));
    EXPECT_EQ(GetKeyInt(keys, name, -7), GetKeyInt(text, name, -7));
    EXPECT_EQ(GetKeyByte(keys, name), GetKeyByte(text, name));
    EXPECT_EQ(GetKeyBool(keys, name, true), GetKeyBool(text, name, true));
    EXPECT_EQ(GetKeyBool(keys, name, false), GetKeyBool(text, name, false));
    EXPECT_EQ(GetKeyExpPair(keys, name), GetKeyExpPair(text, name));
    rtl::TStringList fromKeys, fromText;
    GetKeyList(keys, name, fromKeys);
    GetKeyList(text, name, fromText);
    EXPECT_EQ(fromKeys.Text(), fromText.Text());
  }
  EXPECT_EQ(GetKeyExpPair(keys, "exp"), exp);
  EXPECT_EQ(GetKeyByte(keys, "y"), 44);
}

TEST(ModelConstants, AggregatesAndFileNames) {
  EXPECT_EQ(AggregateIndex("方差"), 6);
  EXPECT_EQ(AggregateIndex("百分比"), 8);
  EXPECT_EQ(AggregateIndex(""), 0);
  EXPECT_EQ(AggregateIndex("中位数"), 0);
  // Both globals are first set to other values, so the checks prove that the call resets them.
  TaskFileName = "OTHER.PRJ";
  UseTextTaskFormat = true;
  InitFileNameConstants();
  EXPECT_EQ(TaskFileName, "TASK.PRJ");
  EXPECT_FALSE(UseTextTaskFormat);
  EXPECT_EQ(ProductRegKey, "Software\\Corvane\\Quillmark\\");
}

} // namespace
} // namespace taskmodel
