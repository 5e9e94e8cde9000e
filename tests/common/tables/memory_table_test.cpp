/*
 * Checks two in-memory tables: one whose rows are packed byte records of typed fields, and a grid
 * whose named rows hold lists of strings. The record table has two states: its fields are laid out
 * while it is inactive, and SetActive(true) must come before rows are added or read. The grid has
 * no such states; it goes to text and back, and the joining and splitting of its values is also
 * checked apart from it. Each test builds its own objects, so the tests can run in any order.
 */
#include "common/tables/memory_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/exception.h"

namespace {

// ADD_FAILURE records the miss without throwing, so an action that returns normally fails the test
// while the caller goes on. Only rtl::Exception is caught here; another type passes through to the
// test framework.
void ExpectMessage(const std::function<void()> &action, const std::string &message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message, message);
  }
}

TEST(TMemTableTest, LayoutHasNoGaps) {
  common::TMemTable t;
  EXPECT_EQ(t.AddFloatField(), 0);
  EXPECT_EQ(t.AddStringField(10), 1);
  EXPECT_EQ(t.AddFloatField(), 2);
  EXPECT_EQ(t.AddIntegerField(), 3);
  // Floats take 8 bytes, the string its 10 and the integer 4, so the offsets are 0, 8, 8 + 10 = 18
  // and 18 + 8 = 26, with no padding for alignment.
  EXPECT_EQ(t.RecordSize(), 30);
  EXPECT_EQ(t.FieldOffset(0), 0);
  EXPECT_EQ(t.FieldOffset(1), 8);
  EXPECT_EQ(t.FieldOffset(2), 18);
  EXPECT_EQ(t.FieldOffset(3), 26);
  EXPECT_EQ(t.FieldType(1), common::mftString);
  EXPECT_EQ(t.FieldSize(1), 10);

  common::TMemTable copy;
  copy.AddIntegerField();
  // The copied fields go behind those already there: the integer takes bytes 0 to 3, so the last
  // copied field lands at 4 + 26 = 30.
  copy.CopyStructure(t);
  EXPECT_EQ(copy.FieldCount(), 5);
  EXPECT_EQ(copy.FieldOffset(4), 30);
  EXPECT_THROW(t.FieldSize(4), rtl::EListError);
}

TEST(TMemTableTest, RowsHoldTypedValues) {
  common::TMemTable t;
  const int amount = t.AddFloatField();
  const int name = t.AddStringField(6);
  const int count = t.AddIntegerField();
  t.SetActive(true);
  const int r0 = t.AddRow("A01");
  const int r1 = t.AddRow("b02");
  EXPECT_EQ(t.AddRow("A01"), 2);          // keys may repeat
  EXPECT_EQ(t.GetFloat(r1, amount), 0.0); // new rows are zero
  EXPECT_EQ(t.GetString(r1, name), "");

  t.SetFloat(r0, amount, 1234.5);
  t.SetString(r0, name, "  税务局机关"); // cut to 6 bytes: two blanks and two characters
  t.SetString(r1, name, "ab");
  t.SetInteger(r1, count, -7);
  EXPECT_EQ(t.GetFloat(r0, amount), 1234.5);
  // The two leading blanks count toward the 6 stored bytes but are dropped when the field is read.
  EXPECT_EQ(t.GetString(r0, name), "税务");
  EXPECT_EQ(t.GetString(r1, name), "ab");
  EXPECT_EQ(t.GetInteger(r1, count), -7);
  EXPECT_EQ(t.GetFloat(r1, amount), 0.0); // neighbouring fields untouched

  EXPECT_EQ(t.FindRow("B02"), 1);
  // Lookup ignores case, and of the two rows keyed A01 the first is returned.
  EXPECT_EQ(t.FindRow("a01"), 0);
  EXPECT_EQ(t.FindRow("c"), -1);
  // The rows behind move up by one, so an index kept from before, such as r1, now names another
  // row.
  t.DeleteRow(0);
  EXPECT_EQ(t.RowKey(0), "b02");
  EXPECT_THROW(t.GetFloat(5, amount), rtl::EListError);
}

TEST(TMemTableTest, StateAndTypeChecks) {
  common::TMemTable t;
  const int amount = t.AddFloatField();
  const int name = t.AddStringField(4);
  const std::string state = "can not perform this operation at this state!";
  ExpectMessage([&] { t.AddRow("x"); }, state);
  ExpectMessage([&] { t.GetFloat(0, amount); }, state);
  ExpectMessage([&] { t.ClearRows(); }, state);

  t.SetActive(true);
  ExpectMessage([&] { t.AddFloatField(); }, state);
  ExpectMessage([&] { t.ClearFields(); }, state);
  const int row = t.AddRow("x");
  ExpectMessage([&] { t.GetFloat(row, name); }, "field type do not match!");
  ExpectMessage([&] { t.SetString(row, amount, "1"); }, "field type do not match!");

  // Leaving the active state deletes the rows but keeps the fields.
  t.SetActive(false);
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.FieldCount(), 2);
  t.SetActive(true);
  EXPECT_EQ(t.RowCount(), 0);
  EXPECT_EQ(t.GetString(t.AddRow("y"), name), "");
}

TEST(TMemoGridTest, RowsFlagsAndSortedAdds) {
  common::TMemoGrid g;
  EXPECT_EQ(g.AddRow("b"), 0);
  EXPECT_EQ(g.AddRow("b"), 1); // unsorted: duplicates allowed
  g.GetRow(0)->Values.Add("1");
  g.SetRowFlag(1, 3);
  EXPECT_EQ(g.GetRow(0)->Owner, &g);
  g.DeleteRow(1);
  g.AddRow("a");
  EXPECT_EQ(g.IndexOfRow("A"), 1);

  // Sorting moves whole rows: b goes from 0 to 1 and takes its one value along, as ValueCount(1)
  // checks below.
  g.SetSorted(true);
  EXPECT_EQ(g.GetRowName(0), "a");
  EXPECT_EQ(g.AddRow("B"), 1); // sorted: an existing name keeps its row
  EXPECT_EQ(g.GetRowCount(), 2);
  EXPECT_EQ(g.ValueCount(1), 1);
  int index = -1;
  EXPECT_TRUE(g.FindRow("b", index));
  EXPECT_EQ(index, 1);

  g.SetRowFlag(1, 9);
  common::TMemoGrid copy;
  copy.AddRow("old");
  copy.CopyFrom(g);
  ASSERT_EQ(copy.GetRowCount(), 2);
  EXPECT_EQ(copy.GetRowName(1), "b");
  EXPECT_EQ(copy.GetRowFlag(1), 9);
  EXPECT_EQ(copy.GetRow(1)->Values[0], "1");
  // A copied row must point to its new grid, not to g.
  EXPECT_EQ(copy.GetRow(1)->Owner, &copy);
}

TEST(TMemoGridTest, TextKeepsOrderUnlessSortedAndSurvivesCommas) {
  common::TMemoGrid g;
  g.LoadFromText("b=1,2\r\na=3", false);
  ASSERT_EQ(g.GetRowCount(), 2);
  EXPECT_EQ(g.GetRowName(0), "b");
  EXPECT_EQ(g.ValueCount(0), 2);
  EXPECT_EQ(g.GetRow(0)->Values[1], "2");
  g.LoadFromText("b=1,2\r\na=3", true);
  EXPECT_EQ(g.GetRowName(0), "a");
  EXPECT_EQ(g.GetRowName(1), "b");

  common::TMemoGrid h;
  h.GetRow(h.AddRow("x"))->Values.Add("1,5");
  h.GetRow(h.AddRow("y"))->Values.Add("line\r\nbreak");
  h.GetRow(h.AddRow("x"))->Values.Add("later"); // replaces the first x line
  EXPECT_EQ(h.SaveToText(), "x=later\r\ny=\"line\r\nbreak\"");
  // The second x row has to go first, because saving keeps one line for a name and the row counts
  // would differ after loading.
  h.DeleteRow(2);
  h.GetRow(0)->Values.Add("2");
  common::TMemoGrid back;
  back.LoadFromText(h.SaveToText(), false);
  ASSERT_EQ(back.GetRowCount(), 2);
  EXPECT_EQ(back.ValueCount(0), 2);
  EXPECT_EQ(back.GetRow(0)->Values[0], "1,5");
  EXPECT_EQ(back.GetRow(1)->Values[0], "line\r\nbreak");
}

TEST(TMemoGridTest, ValuesWithCommasOrQuotesSurviveJoinAndSplit) {
  const std::vector<std::vector<std::string>> cases = {
      {"1", "2"},        {"a,b", "c"},    {"\"q\"", ""}, {"", ""},
      {"x\"y", "税,务"}, {"\"", "\"\","}, {"end,"},
  };
  for (const auto &c : cases) {
    rtl::TStringList values, back;
    for (const std::string &v : c)
      values.Add(v);
    const std::string text = common::JoinGridValues(values);
    common::SplitGridValues(text, back);
    ASSERT_EQ(back.Count(), values.Count()) << text;
    for (int i = 0; i < back.Count(); ++i)
      EXPECT_EQ(back[i], values[i]) << text;
  }
  // Texts written without quotes read as before, a stray quote included.
  rtl::TStringList read;
  common::SplitGridValues("1,\"x,2", read);
  ASSERT_EQ(read.Count(), 3);
  EXPECT_EQ(read[1], "\"x");
  // An empty text splits into one empty value, not into none.
  common::SplitGridValues("", read);
  EXPECT_EQ(read.Count(), 1);
}

} // namespace
