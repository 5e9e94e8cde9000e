#include "designer/common/text_data_set.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"

namespace {

using designer::common::TFieldInfo;
using designer::common::TTxtDataset;

// Three rows, the second short of a value; the last row ends the text.
constexpr const char *kText = "甲\t1.5\t x \r\n乙\t7\r\n丙\t-2.9\tz\r\n";

TEST(TextDataSet, WalksRowsAndReadsValues) {
  TTxtDataset data(kText, "\t", "\r\n");
  EXPECT_EQ(data.RecordCount(), 3);
  EXPECT_FALSE(data.Bof());
  EXPECT_EQ(data.RecNo(), 0);

  std::string walked;
  for (data.First(); !data.Eof(); data.Next())
    walked += data.Value(0) + "|" + data.Value(2) + ";";
  EXPECT_EQ(walked, "甲| x ;乙|;丙|z;");
  // Past the end the last row's values stay.
  EXPECT_EQ(data.RecNo(), 3);
  EXPECT_EQ(data.Value(0), "丙");

  data.GoTo(1);
  EXPECT_EQ(data.Value(1), "7");
  EXPECT_EQ(data.Value(2), "");
  EXPECT_EQ(data.Value(-1), "");
  EXPECT_EQ(data.Fields().FieldCount(), 2);
  for (const char *name : {"column2", "COLUMN2", "Column2"})
    EXPECT_EQ(data.ValueByName(name), "7") << name;
  EXPECT_EQ(data.ValueByName("column4"), "");
  EXPECT_EQ(data.IntValue(1), 7);

  data.Last();
  EXPECT_EQ(data.RecNo(), 2);
  EXPECT_DOUBLE_EQ(data.FloatValue(1), -2.9);
  EXPECT_EQ(data.IntValue(1), -2);
  EXPECT_THROW(data.FloatValue(2), rtl::Exception);
  data.MoveBy(-3);
  EXPECT_TRUE(data.Bof());
  EXPECT_EQ(data.Value(0), "丙");
  data.Prior();
  EXPECT_EQ(data.RecNo(), -2);
}

// Each row's values by index, "|" between values and "/" after each row.
std::string Walked(TTxtDataset &data) {
  std::string walked;
  for (data.First(); !data.Eof(); data.Next()) {
    for (int i = 0; i < data.Fields().FieldCount(); ++i)
      walked += (i > 0 ? "|" : "") + data.Value(i);
    walked += "/";
  }
  return walked;
}

TEST(TextDataSet, SeparatorsSplitWhereTheyStandWhole) {
  struct Case {
    const char *text, *columns, *rows, *walked;
  };
  const Case cases[] = {
      {"a\tb\r\nc", "\t", "\r\n", "a|b/c/"},
      // A CR alone is part of a value, an empty row stays, a CR ending the
      // text is no separator.
      {"a\rb\r\n\r\nc\r", "\t", "\r\n", "a\rb//c\r/"},
      // A separator ending the text ends the last row; one ending a row
      // leaves an empty last value.
      {"x\t\t\r\n", "\t", "\r\n", "x||/"},
      // A separator inside a longer run of its bytes.
      {"a;;;b;;", ",", ";;", "a/;b/"},
      {"a,b", "", ";;", "a,b/"},
      // A separator of double-byte text; the bytes A1 B0 spanning the two
      // characters of "啊啊" are no separator.
      {"甲“乙;;啊啊", "“", ";;", "甲|乙/啊啊/"},
      {"甲\t乙", "\t", "", "甲|乙/"},
  };
  for (const Case &c : cases) {
    TTxtDataset data(c.text, c.columns, c.rows);
    EXPECT_EQ(Walked(data), c.walked) << c.text;
  }
}

TEST(TextDataSet, FieldInfosComeFromTheFirstRow) {
  TTxtDataset data(kText, "\t", "\r\n");
  TFieldInfo info;
  ASSERT_TRUE(data.Fields().FieldInfoByName("COLUMN3", info));
  EXPECT_EQ(info.Name, "column3");
  EXPECT_EQ(info.Position, 0);
  EXPECT_EQ(info.DataType, 'C');
  EXPECT_EQ(info.Width, 100);
  EXPECT_EQ(info.Decimals, 0);
  EXPECT_EQ(info.Visible, 1);
  EXPECT_FALSE(data.Fields().FieldInfoByName("column4", info));
  EXPECT_FALSE(data.Fields().FieldInfoByName("column", info));

  // An empty text has no rows and one column.
  TTxtDataset none("", "\t", "\r\n");
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_TRUE(none.Eof());
  EXPECT_EQ(none.Fields().FieldCount(), 1);
  EXPECT_TRUE(none.Fields().FieldInfoByName("column1", info));
  EXPECT_EQ(none.Value(0), "");
}

TEST(TextDataSet, UnsupportedOperationsSayWhich) {
  TTxtDataset data(kText, "\t", "\r\n");
  const std::pair<const char *, std::function<void()>> cases[] = {
      {"setFilter", [&] { data.SetFilter("a"); }},
      {"SetScope", [&] { data.SetScope("a", "b"); }},
      {"GetString", [&] { data.GetString(0); }},
      {"setTag", [&] { data.SetTag("a"); }},
      {"expValue", [&] { data.ExpValue("a"); }},
      {"addListener", [&] { data.AddListener(nullptr); }},
      {"delListener", [&] { data.DelListener(nullptr); }},
      {"getFieldInfo",
       [&] {
         TFieldInfo info;
         data.Fields().GetFieldInfo(0, info);
       }},
      {"getTagCount", [&] { data.Fields().GetTagCount(); }},
      {"getTagInfo", [&] { data.Fields().GetTagInfo(0); }},
      {"getTagInfoByName", [&] { data.Fields().GetTagInfoByName("a"); }},
  };
  for (const auto &[name, call] : cases) {
    try {
      call();
      ADD_FAILURE() << name;
    } catch (const rtl::Exception &error) {
      EXPECT_EQ(error.Message, std::string("not surported method :") + name);
    }
  }
}

} // namespace
