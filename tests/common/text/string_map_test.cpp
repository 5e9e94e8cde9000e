/*
 * Exercises a map of names to text values that is parsed from and written to one text, with quotes
 * where a value needs them. Names are matched without ASCII case and kept in order unless sorting
 * is turned off. The tests follow entries through setters, typed readers, merging, files and
 * streams, and compare the rebuilt text, because it shows order, spelling and quoting at once.
 */
#include "common/text/string_map.h"

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "tests/support/numbered.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(StringMap, TextIsWrittenInNameOrderAndReadBack) {
  common::TStringMap map;
  map.ParseText("b=2\r\na=1");
  EXPECT_EQ(map.BuildText(), "a=1\r\nb=2");
  EXPECT_TRUE(map.Modified());
  // Text written in the byte order of earlier versions is read into the
  // name order.
  common::TStringMap older;
  // A_1 and a_1 are the same name, so three lines leave two entries, with the first spelling and
  // the last value. By bytes "B" sorts before "_", but in the name order A_1 comes first.
  older.ParseText("AB=1\r\nA_1=2\r\na_1=3");
  EXPECT_EQ(older.BuildText(), "A_1=3\r\nAB=1");

  const std::string values[] = {"x\"y",     "two\r\nlines",    "1=2", "", "\"",
                                " blanks ", "\xD8\x7C\xD5\x5C"};
  common::TStringMap out;
  for (std::size_t i = 0; i < std::size(values); ++i)
    out.SetValue(testsupport::Numbered("k", long(i)), values[i]);
  const std::string text = out.BuildText();
  common::TStringMap in;
  in.ParseText(text);
  ASSERT_EQ(in.GetCount(), static_cast<int>(std::size(values)));
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(in.ValueOf(testsupport::Numbered("K", long(i))), values[i]);
  EXPECT_EQ(in.BuildText(), text);

  common::TStringMap quoted;
  quoted.ParseText("x=\"a\"\"b\"");
  EXPECT_EQ(quoted.ValueOf("x"), "a\"b");
  EXPECT_EQ(quoted.BuildText(), "x=\"a\"\"b\"");
  common::TStringMap plain;
  plain.SetValue("v", "1=2");
  EXPECT_EQ(plain.BuildText(), "v=1=2");
}

TEST(StringMap, MalformedTextIsIgnored) {
  common::TStringMap map;
  map.ParseText("=5");
  EXPECT_EQ(map.GetCount(), 0);
  map.ParseText("a=1\r\njunk");
  EXPECT_EQ(map.BuildText(), "a=1");
  map.Clear();
  map.ParseText("a=1\r\n\r\nb=\"q\"tail\r\nc=3");
  EXPECT_EQ(map.ValueOf("b"), "q");
  // Reading goes on right after the closing quote, so the next name runs from "tail" over the line
  // break up to the following "=".
  EXPECT_EQ(map.ValueOf("tail\r\nc"), "3");
  map.Clear();
  map.ParseText("a=1;b=2;a=3");
  EXPECT_EQ(map.ValueOf("a"), "1;b=2;a=3"); // ";" is not this map's separator
}

TEST(StringMap, NamesIgnoreCaseAndTypedValues) {
  common::TStringMap map(";", "=");
  map.SetValue("name", "1");
  // Setting returns the value that was replaced, and the entry keeps the spelling it was first
  // given.
  EXPECT_EQ(map.SetValue("Name", "2"), "1");
  EXPECT_EQ(map.GetCount(), 1);
  EXPECT_EQ(map.NameAt(0), "name");
  map.SetValue("", "x");
  EXPECT_EQ(map.GetCount(), 1);
  // Only ASCII letters fold: these double-byte names differ in their second byte.
  map.SetValue("\xDD\x61", "lower");
  map.SetValue("\xDD\x41", "upper");
  EXPECT_EQ(map.TakeValue("\xDD\x61"), "lower");
  EXPECT_EQ(map.TakeValue("\xDD\x41"), "upper");

  map.SetValue("b", "TRUE");
  EXPECT_TRUE(map.BoolValueOf("b", false));
  EXPECT_FALSE(map.SetBoolValue("b", false));
  EXPECT_TRUE(map.BoolValueOf("missing", true));
  map.SetValue("n", "12x");
  // The whole text must be a number, so 12x yields the caller's default; for the same reason the
  // next call reports 0 as the old value.
  EXPECT_EQ(map.IntValueOf("n", 7), 7);
  EXPECT_EQ(map.SetIntValue("n", 5), 0);
  EXPECT_EQ(map.SetIntValue("n", 6), 5);
  map.SetValue("f", "2.5");
  EXPECT_EQ(map.FloatValueOf("f", 0), 2.5);
  EXPECT_EQ(map.TakeValue("F"), "2.5");
  EXPECT_FALSE(map.HasName("f"));
  EXPECT_EQ(map.TakeValue("f"), "");
  EXPECT_EQ(map.JoinEntries(true, ","), "b=false,n=6,name=2");
  // Three entries are left, so index 3 is the first one out of range.
  EXPECT_THROW(map.ValueAt(3), rtl::EStringListError);

  // With sorting off a new name goes to the end; turning it on again reorders the entries already
  // held.
  map.SetSorted(false);
  map.SetValue("a", "0");
  EXPECT_EQ(map.NameAt(map.GetCount() - 1), "a");
  map.SetSorted(true);
  EXPECT_EQ(map.NameAt(0), "a");
}

TEST(StringMap, FilesMergeAndStreamsClearTheModifiedFlag) {
  testsupport::TempDir dir;
  const std::string path = dir.file("system.cfg");
  testsupport::WriteFileBytes(path, "b=2\r\nc=\"x\r\ny\"");
  common::TStringMap map(";", "=", true);
  map.SetValue("a", "1");
  common::TStringMap file;
  file.LoadFromFile(path);
  EXPECT_FALSE(file.Modified());
  map.MergeFrom(file);
  EXPECT_EQ(map.BuildText(), "a=1;b=2;c=x\r\ny");

  common::TStringMap settings;
  settings.SetValue("keep", "me");
  // Loading adds to the entries already present instead of replacing them, so "keep" survives and
  // is saved with the rest.
  settings.LoadFromFile(path);
  EXPECT_EQ(settings.ValueOf("keep"), "me");
  settings.SetValue("b", "3");
  settings.SaveToFile(path);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "b=3\r\nc=\"x\r\ny\"\r\nkeep=me");
  EXPECT_THROW(settings.LoadFromFile(dir.file("missing.cfg")), rtl::EFOpenError);

  rtl::TMemoryStream stream;
  stream.WriteBuffer("zz", 2);
  settings.SaveToStream(stream);
  // Saving began after the two foreign bytes, so reading has to start there as well.
  stream.SetPosition(2);
  common::TStringMap copy;
  copy.LoadFromStream(stream);
  EXPECT_EQ(copy.BuildText(), settings.BuildText());
}

} // namespace
