// SDMS data files written by the other system's layout (tests/import/
// write_sources.py packs them with struct), read through the browser: values,
// walking, the index with find and ranges, file names, and a damage table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "import/sdms/sdms_reader.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "tests/import/sdms_test_files.h"
#include "tests/support/temp_dir.h"

namespace importtest {

namespace {

using import::TSdmsDataBrowser;

// Unit code, name, amount (two decimals), count (integer), a full-width
// code field, a second amount.
constexpr const char *kSdmsFields =
    R"([["NSRBM","C",12],["MC","C",20],["JE","N",2],["SL","N",0],["DM","C",4],["SE","N",2]])";

class SdmsFixture : public ::testing::Test {
protected:
  std::string WriteSdms(const std::string &name, int version, const std::string &records,
                        const std::string &fields = kSdmsFields) {
    return WriteSdmsFile(dir.path(), name, version, fields, records);
  }
  // Fields in order, '|' between, for the record the browser is on.
  static std::string SdmsRow(TSdmsDataBrowser &b) {
    std::string row;
    for (int i = 0; i < b.GetFields()->GetCount(); ++i)
      row += (i ? "|" : "") + b.GetFieldTextAt(i);
    return row;
  }
  static std::vector<int> SdmsWalk(TSdmsDataBrowser &b) {
    std::vector<int> recNos;
    for (b.First(); !b.Eof(); b.Next())
      recNos.push_back(b.GetRecNo());
    return recNos;
  }

  testsupport::TempDir dir;
};

TEST_F(SdmsFixture, BothVersionsReadTheirRecordsAndWalkInFileOrder) {
  const std::string records = R"([["4401001","企业甲abc",123.45,12345,"ABCD",-0.5],
                                  ["4401002","乙",-7,0,"x",100],
                                  ["4401003","",0.01,-2147483648,"",0]])";
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::string path = WriteSdms("U" + std::to_string(version) + ".081", version, records);
    // A partial record at the end is never counted nor read.
    testsupport::WriteFileBytes(dir.path() / ("U" + std::to_string(version) + ".081"),
                                testsupport::ReadFileBytes(fs::ToNative(path)) + "\x01\x02\x03");
    TSdmsDataBrowser b;
    b.OpenFile(path);
    EXPECT_EQ(b.Version(), version);
    EXPECT_EQ(b.RecordCount(), 3);
    EXPECT_FALSE(b.IsEmpty());
    // Text trimmed and upper-cased (GBK kept whole); the code field of
    // width 4 gives 3 characters; amounts in hundredths; SL an integer.
    EXPECT_EQ(SdmsRow(b), "4401001|企业甲ABC|123.45|12345|ABC|-0.5");
    EXPECT_EQ(b.GetFields()->GetField(3)->GetFieldType(), 'I');
    EXPECT_EQ(b.GetFields()->GetField(2)->GetFieldType(), 'N');
    EXPECT_EQ(b.GetFieldText("je"), "123.45");
    EXPECT_DOUBLE_EQ(static_cast<double>(b.GetFields()->FieldByName("Se")->GetAsFloat()), -0.5);
    // Prior on the first record stays there.
    EXPECT_EQ(b.Prior(), 0);
    EXPECT_FALSE(b.Bof());
    EXPECT_EQ(b.GetRecNo(), 0);
    EXPECT_EQ(SdmsWalk(b), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(b.GetRecNo(), -1);
    b.Last();
    EXPECT_EQ(SdmsRow(b), "4401003||0.01|-2147483648||0");
    EXPECT_EQ(b.Skip(-1), -1);
    EXPECT_EQ(SdmsRow(b), "4401002|乙|-7|0|X|100");
    EXPECT_FALSE(b.GotoRecNo(3));
    EXPECT_TRUE(b.Eof());
    EXPECT_FALSE(b.GotoRecNo(-1));
  }
}

TEST_F(SdmsFixture, IndexFindsWholeKeysLaterRecordsFirstWithinRanges) {
  // Units 123 and 1234 share a prefix; 123 has three rows in file order;
  // two integer codes share their first four digits.
  const std::string path = WriteSdms("I.08L", 1, R"([["123","a",1,123456,"",0],
                                                      ["1234","b",2,123499,"",0],
                                                      ["123","c",3,7,"",0],
                                                      ["12","d",4,8,"",0],
                                                      ["123","e",5,9,"",0],
                                                      ["abc","f",6,10,"",0]])");
  TSdmsDataBrowser b;
  b.OpenFile(path);
  EXPECT_EQ(b.SetTag("0"), "");
  // Byte order of the keys; of equal keys the record later in the file
  // comes first: a seek lands on it, the next seeks go back up the file.
  EXPECT_EQ(SdmsWalk(b), (std::vector<int>{3, 4, 2, 0, 1, 5}));
  ASSERT_TRUE(b.Seek("123"));
  EXPECT_EQ(b.GetFieldText("MC"), "E");
  std::vector<int> found{b.GetRecNo()};
  while (b.SeekNext("123"))
    found.push_back(b.GetRecNo());
  EXPECT_EQ(found, (std::vector<int>{4, 2, 0}));
  EXPECT_TRUE(b.Seek("ABc"));
  EXPECT_EQ(b.GetRecNo(), 5);
  EXPECT_FALSE(b.Seek("1"));
  EXPECT_FALSE(b.Seek("12345"));

  // Ranges: one unit, a span, a unit that is not there.
  b.SetScope("123", "123");
  EXPECT_EQ(SdmsWalk(b), (std::vector<int>{4, 2, 0}));
  b.SetScope("12", "1234");
  EXPECT_EQ(SdmsWalk(b), (std::vector<int>{3, 4, 2, 0, 1}));
  b.SetScope("1234", "");
  EXPECT_EQ(SdmsWalk(b), (std::vector<int>{1, 5}));
  b.SetScope("999", "");
  EXPECT_EQ(SdmsWalk(b), std::vector<int>{});
  b.SetScope("", "");
  EXPECT_EQ(SdmsWalk(b).size(), 6u);

  // Integer fields give their whole text; a key of two fields matches the
  // first alone or both.
  EXPECT_EQ(b.SetTag("3"), "0");
  ASSERT_TRUE(b.Seek("123499"));
  EXPECT_EQ(b.GetRecNo(), 1);
  EXPECT_FALSE(b.SeekNext("123499"));
  b.SetTag("0, 1");
  ASSERT_TRUE(b.Seek("123"));
  EXPECT_EQ(b.GetRecNo(), 0);
  EXPECT_TRUE(b.Seek("123         C"));
  EXPECT_EQ(b.GetRecNo(), 2);
  // An empty list goes back to file order.
  b.SetTag("");
  EXPECT_EQ(SdmsWalk(b), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(SdmsFixture, IndexOverManyRecordsKeepsEqualKeysInFileOrder) {
  // 2,500 records, more than one read of the file, over codes that differ
  // in case and blanks only ("a12" and "A12 " are one key), Chinese codes
  // (the second byte of 乤 is a lower-case letter and stays so), rows of
  // one to ten digits and negative ones, amounts: many equal keys.
  const std::vector<std::string> codes = {"123", "1234", "a12", " 77", "A12 ", "乤b", "甲", "12"};
  const std::vector<int> rows = {1, 2, 9, 10, -3, 100, 2147483647};
  const std::vector<std::string> amounts = {"0.5", "-0.5", "123.45", "7", "0"};
  struct TRow {
    std::string code;
    int row;
    std::string amount;
  };
  std::vector<TRow> file;
  std::string json = "[";
  unsigned seed = 20261216;
  for (int i = 0; i < 2500; ++i) {
    seed = seed * 1103515245u + 12345u;
    const unsigned r = seed >> 8;
    file.push_back(
        {codes[r % codes.size()], rows[r / 8 % rows.size()], amounts[r / 64 % amounts.size()]});
    json += (i ? ",[\"" : "[\"") + file.back().code + "\",\"\"," + file.back().amount + "," +
            std::to_string(file.back().row) + ",\"\"]";
  }
  const std::string path =
      WriteSdms("M.08B", 2, json + "]",
                R"([["DM","C",8],["MC","C",6],["JE","N",2],["HC","N",0],["X","C",3]])");
  // The keys: each field's text, trimmed and upper-cased, blank-filled to
  // its width in the key (an integer or amount takes 12).
  const auto code = [](const TRow &r) {
    std::string key = rtl::UpperCase(rtl::Trim(r.code));
    key.resize(8, ' ');
    return key;
  };
  const auto number = [](std::string text) {
    text.resize(12, ' ');
    return text;
  };
  const struct {
    const char *tag;
    std::function<std::string(const TRow &)> key;
  } tags[] = {
      {"0", code},
      {"0,3", [&](const TRow &r) { return code(r) + number(std::to_string(r.row)); }},
      {"3,0", [&](const TRow &r) { return number(std::to_string(r.row)) + code(r); }},
      {"2", [&](const TRow &r) { return number(r.amount); }},
  };
  TSdmsDataBrowser b;
  b.OpenFile(path);
  ASSERT_EQ(b.RecordCount(), 2500);
  for (const auto &t : tags) {
    SCOPED_TRACE(t.tag);
    std::vector<int> expected(file.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
      expected[i] = static_cast<int>(i);
    // Equal keys: the record later in the file first.
    std::sort(expected.begin(), expected.end(), [&](int x, int y) {
      const std::string a = t.key(file[static_cast<std::size_t>(x)]);
      const std::string b = t.key(file[static_cast<std::size_t>(y)]);
      return a < b || (a == b && x > y);
    });
    b.SetTag(t.tag);
    EXPECT_EQ(SdmsWalk(b), expected);
    if (std::string(t.tag) != "0,3")
      continue;
    // Each code's rows, found and ranged, in index order.
    for (const std::string &written : codes) {
      const std::string c = rtl::Trim(written);
      SCOPED_TRACE(c);
      std::vector<int> rowsOf;
      for (const int recNo : expected)
        if (code(file[static_cast<std::size_t>(recNo)]) == code({c, 0, ""}))
          rowsOf.push_back(recNo);
      std::vector<int> found;
      for (bool on = b.Seek(c); on; on = b.SeekNext(c))
        found.push_back(b.GetRecNo());
      EXPECT_EQ(found, rowsOf);
      b.SetScope(c, c);
      EXPECT_EQ(SdmsWalk(b), rowsOf);
      b.SetScope("", "");
    }
  }
}

TEST_F(SdmsFixture, RefusedOperationsSayWhy) {
  const std::string path = WriteSdms("R.08B", 2, R"([["1","a",1,1,"",0]])");
  TSdmsDataBrowser b;
  const auto message = [&b](const std::function<void()> &call) {
    try {
      call();
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { b.First(); }), "Sdms File Not Open!");
  b.OpenFile(path);
  const struct {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[&] { b.Seek("1"); }, "Not Surported Operation:No Tag Selected!"},
      {[&] { b.SetScope("1", ""); }, "Not Surported Operation:No Tag Selected!"},
      {[&] { b.Post(); }, "Not Surported Operation:Post"},
      {[&] { b.SetFieldTextAt(0, "x"); }, "Not Surported Operation:SetFieldValue"},
      {[&] { b.SetTag("6"); }, "Invalidate Index Structure! 文件: " + fs::ShownPath(path)},
      {[&] { b.SetTag("1,x"); },
       "Invalidate Index Structure! 字段序号\"x\" 文件: " + fs::ShownPath(path)},
      {[&] { b.GetFieldText("NONE"); }, "Can not find Field :NONE 文件: " + fs::ShownPath(path)},
      {[&] { b.GetFieldTextAt(6); }, "字段序号6超出字段数6 文件: " + fs::ShownPath(path)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(message(c.call), c.message);
  b.Close();
  EXPECT_EQ(message([&b] { b.GetRecNo(); }), "Sdms File Not Open!");
}

TEST_F(SdmsFixture, DamagedFilesAreRefusedNamingTheFile) {
  const std::string good = testsupport::ReadFileBytes(
      fs::ToNative(WriteSdms("GOOD.08B", 1, R"([["1","a",1,1,"",0],["2","b",2,2,"",0]])")));
  const std::string descriptor = good.substr(96, 32);
  const struct {
    const char *name;
    std::function<std::string()> bytes;
    const char *message; // nullptr: opens, with the records given
    int records;
  } cases[] = {
      {"empty", [] { return std::string(); }, "非法sdms数据文件!", 0},
      {"version 0", [&] { return '\0' + good.substr(1); }, "非法sdms数据文件!", 0},
      {"version 3", [&] { return '\3' + good.substr(1); }, "非法sdms数据文件!", 0},
      {"cut in the head", [&] { return good.substr(0, 50); }, "字段少于5个", 0},
      {"cut after four fields", [&] { return good.substr(0, 96 + 4 * 32 + 7); }, "字段少于5个", 0},
      {"unknown type",
       [&] {
         std::string b = good;
         b[96 + 32 + 11] = 7;
         return b;
       },
       "字段MC的类型7", 0},
      {"descriptors without end",
       [&] {
         std::string b = good.substr(0, 96);
         for (int i = 0; i < 5000; ++i)
           b += descriptor;
         return b;
       },
       "字段多于1024个", 0},
      // No "LINK" before the end: accepted, with no data area.
      {"no LINK", [&] { return good.substr(0, 96 + 6 * 32); }, nullptr, 0},
      {"half the second record", [&] { return good.substr(0, good.size() - 20); }, nullptr, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path native = dir.path() / "BAD.08B";
    testsupport::WriteFileBytes(native, c.bytes());
    TSdmsDataBrowser b;
    try {
      b.OpenFile(fs::FromNative(native.string()));
      EXPECT_EQ(c.message, nullptr);
      EXPECT_EQ(b.RecordCount(), c.records);
      EXPECT_EQ(b.IsEmpty(), c.records == 0);
      b.SetTag("0");
      EXPECT_EQ(SdmsWalk(b).size(), static_cast<std::size_t>(c.records));
    } catch (const rtl::Exception &e) {
      ASSERT_NE(c.message, nullptr) << e.Message;
      EXPECT_NE(e.Message.find(c.message), std::string::npos) << e.Message;
      EXPECT_NE(e.Message.find("BAD.08B"), std::string::npos) << e.Message;
      EXPECT_THROW(b.First(), rtl::Exception);
    }
  }
}

TEST(SdmsFileNames, NamesGiveUnitOfficePeriodAndRole) {
  using K = import::TSdmsPeriodKind;
  const struct {
    const char *name;
    K kind;
    const char *unit; // nullptr: no SDMS file
    char office;
    const char *period;
    bool detail;
  } cases[] = {
      {"12345678G.08B", K::Monthly, "12345678", 'G', "200812--", false},
      {"12345678G.08W", K::Monthly, "12345678", 'G', "200812--", true},
      {"C:\\DATA\\4401d.24a", K::Monthly, "4401", 'D', "202411--", false},
      {"4401XW.240", K::Monthly, "4401", 'W', "202410--", false},
      {"4401.09L", K::Monthly, "4401", 0, "200901--", true},
      {"1234.98D", K::Yearly, "1234", 0, "1998----", false},
      // Files from 2010 on.
      {"1234.10D", K::Yearly, "1234", 0, "2010----", false},
      {"1234G.25Y", K::Yearly, "1234", 'G', "2025----", true},
      {"1234.10D", K::Monthly, nullptr, 0, "", false},
      {"1234.081", K::Yearly, nullptr, 0, "", false},
      {"1234.081", K::Other, nullptr, 0, "", false},
      {"G.08B", K::Monthly, nullptr, 0, "", false},
      {"1234.08BB", K::Monthly, nullptr, 0, "", false},
      {"1234.X.08B", K::Monthly, nullptr, 0, "", false},
      {"1234.A81", K::Monthly, nullptr, 0, "", false},
      {"1234.08C", K::Monthly, nullptr, 0, "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    import::TSDMSFileinfo info;
    ASSERT_EQ(import::ParseSdmsFileName(c.name, c.kind, info), c.unit != nullptr);
    if (!c.unit)
      continue;
    EXPECT_EQ(info.UnitCode, c.unit);
    EXPECT_EQ(info.Office, c.office);
    EXPECT_EQ(info.Period, c.period);
    EXPECT_EQ(info.IsDetail, c.detail);
  }
}

} // namespace

} // namespace importtest
