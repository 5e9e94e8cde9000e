/*
 * Runs the table splitter end to end on small DBF files in a temporary folder and reads back what
 * it wrote. A test builds a source table, hands it to the tool through ChooseSource, sets
 * UnitCode, NumberField and DestFolder, and calls Split, which returns the number of tables
 * written or -1 when it refuses. Messages land in a fake view, so a refusal is checked by its
 * exact text. Plain sources are cut wherever the table number changes; BBSJ sources also have
 * missing rows filled in and high rows folded back into earlier records.
 */
#include "tools/dunmere/dunmere_core.h"

#include "common/tables/xbase_field_write.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::TempDir;

namespace {

// Stands in for the user interface by keeping messages in order. Nothing empties the lists by
// itself, so a test that calls Split repeatedly must clear errors between calls to compare them
// exactly.
class TFakeView : public dunmere::IDunmereView {
public:
  void ShowError(const std::string &text) override { errors.push_back(text); }
  void ShowInfo(const std::string &text) override { infos.push_back(text); }
  std::vector<std::string> errors, infos;
};

// Follows the count in the success message: three tables give "已成功分离3" and then this text. The
// BBSJ test expects the list of left-out rows after it.
const char *const kDone = "个文件!\r\n请使用ostrel系统的导入外部数据功能导入产生的数据包(rsw格式)";

// Records of the plain source: table number, name, amount; a name starting
// with '*' marks a deleted record.
struct PlainRow {
  std::string number, name;
  double amount;
};

// Gives three runs: "01" and " 01" count as one number because surrounding spaces are ignored, the
// deleted row drops out, "02 " is the second run, and the last "01" starts a third although that
// number was seen before. The order matters, and MakePythonPlain refers to the deleted row by
// position.
const std::vector<PlainRow> kPlain = {
    {"01", "a", 1}, {" 01", "b", 2}, {"02", "*gone", 9}, {"02 ", "c", 3}, {"01", "d", 4},
};

// The ASSERT macros return from this helper alone, not from the calling test, which goes on and
// then fails at opening the table.
void MakeEnginePlain(const std::string &path) {
  xbase::Code4 code;
  xbase::Data4 *d =
      xbase::d4create(&code, path, {{"BH", 'C', 4}, {"XM", 'C', 10}, {"JE", 'N', 10, 2}});
  ASSERT_NE(d, nullptr);
  for (const PlainRow &row : kPlain) {
    xbase::d4appendStart(d, 0);
    xbase::d4blank(d);
    xbase::f4assign(xbase::d4field(d, "BH"), row.number);
    // The star is just a marker in kPlain and is cut off, so the stored name is "gone".
    xbase::f4assign(xbase::d4field(d, "XM"), row.name[0] == '*' ? row.name.substr(1) : row.name);
    xbase::f4assignDouble(xbase::d4field(d, "JE"), row.amount);
    ASSERT_EQ(xbase::d4append(d), 0);
    // The record must be appended before it can be marked; the mark applies to the current record,
    // which is the one just added.
    if (row.name[0] == '*')
      xbase::d4delete(d);
  }
  xbase::d4close(d);
}

// Builds the same table through Python, so that the splitter is also tried on a file its own
// engine did not write. The index 2 in "deleted" is the zero-based place of "*gone" in kPlain and
// must be changed along with that list. Names and numbers go into the JSON unescaped, so they must
// not contain quotes or backslashes.
void MakePythonPlain(const std::string &path) {
  std::string json =
      R"j({"fields": "BH C(4); XM C(10); JE N(10,2)", "deleted": [2], "records": [)j";
  for (size_t i = 0; i < kPlain.size(); ++i) {
    const PlainRow &row = kPlain[i];
    json += std::string(i ? ", " : "") + "[\"" + row.number + "\", \"" +
            (row.name[0] == '*' ? row.name.substr(1) : row.name) + "\", " +
            std::to_string(row.amount) + "]";
  }
  json += "]}";
  ASSERT_TRUE(toolfixture::WritePythonTable(
      path, std::u8string_view(reinterpret_cast<const char8_t *>(json.data()), json.size())));
}

// The records of a result table, fields joined by '|'.
std::vector<std::string> Records(const std::string &path) {
  // Walks by record number, not by a tag, so the result shows physical order and includes records
  // marked as deleted. A table that can't be opened yields one line with its path, which makes the
  // caller's comparison fail with a readable reason.
  std::vector<std::string> out;
  xbase::Code4 code;
  xbase::Data4 *d = xbase::d4open(&code, path);
  if (!d)
    return {"cannot open " + path};
  for (long r = 1; r <= xbase::d4recCount(d); ++r) {
    xbase::d4go(d, r);
    std::string line;
    for (int j = 1; j <= xbase::d4numFields(d); ++j) {
      if (j > 1)
        line += '|';
      // Trimming hides padding: " 01" in the source and "01" both read as "01" here.
      line += rtl::Trim(common::FieldToText(xbase::d4fieldJ(d, j)));
    }
    out.push_back(line);
  }
  xbase::d4close(d);
  return out;
}

class DunmereTest : public ::testing::Test {
protected:
  // The mapper is global to the process, so TearDown has to take it out again or it would stay in
  // force for later tests.
  void SetUp() override { rtl::SetFileNameMapper(&fs::ToNative); }
  void TearDown() override { rtl::SetFileNameMapper(nullptr); }
  // The tool is given paths in the system's own form, while the std::filesystem calls in these
  // tests need the native form from dir.file.
  std::string SystemPath(const std::string &name) { return fs::FromNative(dir.file(name)); }
  std::vector<std::string> Files(const std::string &folder) {
    std::vector<std::string> names;
    for (auto &e : std::filesystem::directory_iterator(dir.file(folder)))
      names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  TFakeView view;
};

using Maker = void (*)(const std::string &);
// The parameter is the function that writes the source, so the same expectations hold for both
// makers.
class DunmerePlainTest : public DunmereTest, public ::testing::WithParamInterface<Maker> {};

TEST_P(DunmerePlainTest, SplitsRunsInSourceOrder) {
  GetParam()(dir.file("data.dbf"));
  {
    // The tags are added after the table is made, because the Python maker writes none. The block
    // closes the table before the tool opens it.
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4open(&code, dir.file("data.dbf"));
    ASSERT_NE(d, nullptr);
    ASSERT_NE(xbase::i4create(
                  d, {{"MAININDEX", "BH+XM", ".NOT. DELETED()"}, {"BYJE", "JE", "", 0, true}}),
              nullptr);
    xbase::d4close(d);
  }
  // An older table of the first name, and an index of the third that does
  // not fit the new table.
  std::filesystem::create_directories(dir.file("out"));
  // Not a table at all, so the run passes only if the old file is replaced rather than opened or
  // appended to.
  testsupport::WriteFileBytes(dir.file("out/YB01g01.DBF"), "older file");
  {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4createIndexed(&code, dir.file("out/YB03g01.DBF"),
                                             {{"OTHER", 'C', 3}}, {{"OLD", "OTHER"}});
    ASSERT_NE(d, nullptr);
    xbase::d4close(d);
    // Removing the DBF leaves its CDX behind, with a tag on a field that the new table doesn't
    // have.
    std::filesystem::remove(dir.file("out/YB03g01.DBF"));
  }
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  tool.ChooseSource(SystemPath("data.dbf"));
  // The choices for the number field leave out JE, which is numeric.
  EXPECT_EQ(std::vector<std::string>(tool.FieldNames.begin(), tool.FieldNames.end()),
            (std::vector<std::string>{"BH", "XM"}));
  tool.UnitCode = "g01";
  tool.NumberField = "BH";
  tool.DestFolder = SystemPath("out");
  EXPECT_EQ(tool.Split(), 3);
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(view.infos, std::vector<std::string>{std::string("已成功分离3") + kDone});
  // Files are numbered by run, not by table number, so the second run of "01" becomes YB03. The
  // unit code keeps its lower case.
  EXPECT_EQ(Files("out"), (std::vector<std::string>{"YB01g01.CDX", "YB01g01.DBF", "YB02g01.CDX",
                                                    "YB02g01.DBF", "YB03g01.CDX", "YB03g01.DBF"}));
  EXPECT_EQ(Records(dir.file("out/YB01g01.DBF")), (std::vector<std::string>{"01|a|1", "01|b|2"}));
  EXPECT_EQ(Records(dir.file("out/YB02g01.DBF")), (std::vector<std::string>{"02|c|3"}));
  EXPECT_EQ(Records(dir.file("out/YB03g01.DBF")), (std::vector<std::string>{"01|d|4"}));
  // A second reader confirms the file outside the engine; it prints the amount with four decimals.
  EXPECT_EQ(toolfixture::ReadPythonTable(dir.file("out/YB02g01.DBF")), "02|c|3.0000\n");

  // Each result carries the source's tags, kept up to date while written.
  xbase::Code4 code;
  xbase::Data4 *out = xbase::d4open(&code, dir.file("out/YB01g01.DBF"));
  ASSERT_NE(out, nullptr);
  xbase::Tag4 *main = xbase::d4tag(out, "MAININDEX");
  xbase::Tag4 *byAmount = xbase::d4tag(out, "BYJE");
  ASSERT_NE(main, nullptr);
  ASSERT_NE(byAmount, nullptr);
  EXPECT_EQ(xbase::t4expr(main), "BH+XM");
  EXPECT_EQ(xbase::t4filter(main), ".NOT. DELETED()");
  EXPECT_TRUE(xbase::t4descending(byAmount));
  int tags = 0;
  for (xbase::Tag4 *t = xbase::d4tagNext(out, nullptr); t; t = xbase::d4tagNext(out, t))
    ++tags;
  EXPECT_EQ(tags, 2);
  xbase::d4tagSelect(out, main);
  // BH is four wide, so "01" is padded with two spaces before the name. The search text is shorter
  // than the full key and matches its beginning.
  EXPECT_EQ(xbase::d4seek(out, "01  a"), xbase::r4success);
  EXPECT_EQ(common::NamedFieldToText(out, "XM"), "a");
  xbase::d4tagSelect(out, byAmount);
  xbase::d4top(out);
  // The tag is descending, so amount 2 (b) comes before amount 1 (a).
  EXPECT_EQ(common::NamedFieldToText(out, "XM"), "b");
  xbase::d4close(out);
}

INSTANTIATE_TEST_SUITE_P(EngineAndPython, DunmerePlainTest,
                         ::testing::Values(&MakeEnginePlain, &MakePythonPlain),
                         [](const ::testing::TestParamInfo<Maker> &info) {
                           return info.param == &MakeEnginePlain ? "Engine" : "Python";
                         });

TEST(DunmereUnitCodeTest, ThreeLettersOrDigitsStartingWithGFOrD) {
  for (const char *code : {"G01", "g01", "F9Z", "dab", "D00"})
    EXPECT_TRUE(dunmere::IsValidUnitCode(code)) << code;
  // The code becomes part of a file name, so dots, slashes and backslashes are refused even when
  // the length is three, as in "..\".
  for (const char *code : {"", "G1", "G012", "X01", "G0/", "G.1", "G0 ", "G中", "..\\", "D\\1"})
    EXPECT_FALSE(dunmere::IsValidUnitCode(code)) << code;
}

TEST(DunmereSettingsTest, ThresholdFromTheSettingsText) {
  // 12 is the default, used when the key is missing or its value isn't a number; quotes around a
  // number are accepted.
  EXPECT_EQ(dunmere::MaxRowFromSettings(""), 12);
  EXPECT_EQ(dunmere::MaxRowFromSettings("other=3\r\nk01maxrow=20\r\n"), 20);
  EXPECT_EQ(dunmere::MaxRowFromSettings("k01maxrow=\"7\""), 7);
  EXPECT_EQ(dunmere::MaxRowFromSettings("k01maxrow=abc"), 12);
}

TEST_F(DunmereTest, ChecksRefuseBeforeWriting) {
  // The name is chosen for the last case below: with unit G01 and the same folder, the first
  // result would be this very file, the names differing only in case.
  MakeEnginePlain(dir.file("yb01g01.dbf"));
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  EXPECT_EQ(tool.Split(), -1);
  EXPECT_EQ(view.errors, std::vector<std::string>{"请指定数据库文件！"});
  tool.ChooseSource(SystemPath("yb01g01.dbf"));
  // A regular file, so no folder can be created beneath it.
  testsupport::WriteFileBytes(dir.file("plain"), "x");
  // Each case has one wrong value and the rest valid, so the single expected message shows which
  // check refused.
  struct Case {
    std::string unit, field, folder, error;
  } cases[] = {
      {"X01", "BH", SystemPath("out"),
       "请指定合法的单位代码！\r\n长度必须为三位，以“G”开头表示是国税，以“D”开头表示是地税"},
      {"G..", "BH", SystemPath("out"),
       "请指定合法的单位代码！\r\n长度必须为三位，以“G”开头表示是国税，以“D”开头表示是地税"},
      {"G01", "", SystemPath("out"), "请指定数据库文件中表示表号的字段名"},
      {"G01", "NOPE", SystemPath("out"), "请指定数据库文件中表示表号的字段名"},
      {"G01", "BH", "  ", "请指定目的目录名"},
      {"G01", "BH", SystemPath("plain") + "\\sub", "请指定目的目录名"},
      {"G01", "BH", SystemPath(""), "请指定目的目录名"}, // YB01G01.DBF would be the source
  };
  for (const Case &c : cases) {
    view.errors.clear();
    tool.UnitCode = c.unit;
    tool.NumberField = c.field;
    tool.DestFolder = c.folder;
    EXPECT_EQ(tool.Split(), -1) << c.error;
    EXPECT_EQ(view.errors, std::vector<std::string>{c.error});
  }
  // Several cases name this folder, so its absence shows that those checks run before anything is
  // created.
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
  // Five, because the count includes the record marked as deleted.
  EXPECT_EQ(Records(dir.file("yb01g01.dbf")).size(), 5u); // the source is untouched
  EXPECT_TRUE(view.infos.empty());
}

TEST_F(DunmereTest, MoreThanNinetyNineRunsAreRefusedWhole) {
  {
    xbase::Code4 code;
    xbase::Data4 *d = xbase::d4create(&code, dir.file("many.dbf"), {{"BH", 'C', 4}});
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 100; ++i) {
      xbase::d4appendStart(d, 0);
      // Alternating numbers make every record a run of its own: 100 records, 100 runs, one more
      // than two digits can number.
      xbase::f4assign(xbase::d4fieldJ(d, 1), i % 2 ? "01" : "02");
      xbase::d4append(d);
    }
    xbase::d4close(d);
  }
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  tool.ChooseSource(SystemPath("many.dbf"));
  tool.UnitCode = "G01";
  tool.NumberField = "BH";
  tool.DestFolder = SystemPath("out");
  EXPECT_EQ(tool.Split(), -1);
  EXPECT_EQ(view.errors, std::vector<std::string>{"数据库中有100张表，超过99张，无法分离！"});
  // Listing a missing folder would throw, so this also shows that the folder was created before
  // the refusal and that no table was written into it.
  EXPECT_TRUE(Files("out").empty());
}

// A BBSJ source: table number, row number, two texts, four amounts; field
// 5 and 6 of a folded row go into fields 7 and 8.
void MakeBbsj(const std::string &path, const std::vector<std::pair<std::string, int>> &rows,
              bool withRowField = true) {
  xbase::Code4 code;
  // Without the row field the column is still there under the name HH, so the field positions used
  // below don't shift.
  std::vector<xbase::FieldDef> defs = {{"BH", 'C', 4},    {withRowField ? "行号" : "HH", 'N', 4},
                                       {"C3", 'C', 6},    {"C4", 'C', 6},
                                       {"V5", 'N', 8, 0}, {"V6", 'N', 8, 0},
                                       {"V7", 'N', 8, 0}, {"V8", 'N', 8, 0}};
  xbase::Data4 *d = xbase::d4create(&code, path, defs);
  ASSERT_NE(d, nullptr);
  for (auto &[number, row] : rows) {
    xbase::d4appendStart(d, 0);
    xbase::d4blank(d);
    xbase::f4assign(xbase::d4fieldJ(d, 1), number);
    xbase::f4assignLong(xbase::d4fieldJ(d, 2), row);
    xbase::f4assign(xbase::d4fieldJ(d, 3), toolfixture::Numbered("r", row));
    // Row 13 gets 1300 and 1301, so an amount found in a result shows which source row it came
    // from. Fields 7 and 8 stay blank and read back as 0 unless a row is folded in.
    xbase::f4assignLong(xbase::d4fieldJ(d, 5), row * 100);
    xbase::f4assignLong(xbase::d4fieldJ(d, 6), row * 100 + 1);
    ASSERT_EQ(xbase::d4append(d), 0);
  }
  xbase::d4close(d);
}

// A result record copied from source row `row`, with the amounts of row
// `folded` in fields 7 and 8 (0 when none was folded in).
std::string Row(int row, int folded = 0) {
  // Row(1, 13) gives "01|1|r1||100|101|1300|1301". The table number is fixed at 01, so this fits
  // the first table only.
  auto pair = [](int r) { return std::to_string(r * 100) + "|" + std::to_string(r * 100 + 1); };
  return "01|" + std::to_string(row) + "|r" + std::to_string(row) + "||" + pair(row) + "|" +
         (folded ? pair(folded) : "0|0");
}

// A record that only carries its row number.
std::string Gap(int row, int folded = 0) {
  // Gap(3, 8) gives "|3|||0|0|800|801": a filled-in record can still receive the amounts of a
  // folded row.
  return "|" + std::to_string(row) + "|||0|0|" +
         (folded ? std::to_string(folded * 100) + "|" + std::to_string(folded * 100 + 1) : "0|0");
}

TEST_F(DunmereTest, BbsjFillsGapsAndFoldsTheFirstTable) {
  // Row 3 is missing and has to be filled in; rows 12 to 14 and 30 reach or pass the default
  // threshold of 12.
  std::vector<std::pair<std::string, int>> rows = {{"01", 1}, {"01", 2}, {"01", 4}};
  for (int row = 5; row <= 14; ++row)
    rows.push_back({"01", row});
  rows.push_back({"01", 30});
  rows.push_back({"02", 1});
  rows.push_back({"02", 3});
  MakeBbsj(dir.file("bbsj2024.dbf"), rows);
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  tool.ChooseSource(SystemPath("bbsj2024.dbf"));
  tool.UnitCode = "D12";
  tool.NumberField = "BH";
  tool.DestFolder = SystemPath("out");
  ASSERT_EQ(tool.Split(), 2);

  // Eleven records (threshold 12 without settings); row 12 points before the
  // first record and row 30 past the last: both are left out and named.
  std::vector<std::string> first = {Row(1, 13), Row(2, 14), Gap(3)};
  for (int row = 4; row <= 11; ++row)
    first.push_back(Row(row));
  EXPECT_EQ(Records(dir.file("out/YB01D12.DBF")), first);
  // A folded row goes to the record numbered row minus threshold: 13 goes to 1 and 14 to 2, but 12
  // gives 0 and 30 gives 18, beyond the eleven records.
  EXPECT_EQ(tool.SkippedRows(), (std::vector<long>{12, 30}));
  ASSERT_EQ(view.infos.size(), 1u);
  EXPECT_EQ(view.infos[0], std::string("已成功分离2") + kDone +
                               "\r\n第1张表有2行的行号无法折行，未写入，行号:12,30");

  std::vector<std::string> second = Records(dir.file("out/YB02D12.DBF"));
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[1], Gap(2));
  // Row() can't be used for table 02, so the first seven characters stand for number, row and
  // text.
  EXPECT_EQ(second[2].substr(0, 7), "02|3|r3");
}

TEST_F(DunmereTest, BbsjThresholdFromTheSettingsFileAndFillingStopsAtIt) {
  testsupport::WriteFileBytes(dir.file("Dunmere.ini"), "k01maxrow=5\r\n");
  MakeBbsj(dir.file("BBSJ.dbf"), {{"01", 1}, {"01", 8}, {"01", 9}});
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  tool.ChooseSource(SystemPath("BBSJ.dbf"));
  tool.UnitCode = "G01";
  tool.NumberField = "BH";
  tool.DestFolder = SystemPath("out");
  ASSERT_EQ(tool.Split(), 1);
  // Rows 2 to 5 are filled; at row 5 the threshold is reached, so row 8
  // folds into record 3 and row 9 into record 4.
  std::vector<std::string> records = Records(dir.file("out/YB01G01.DBF"));
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], Row(1));
  EXPECT_EQ(records[1], Gap(2));
  EXPECT_EQ(records[2], Gap(3, 8));
  EXPECT_EQ(records[3], Gap(4, 9));
  EXPECT_EQ(records[4], Gap(5));
  // The targets, 8 - 5 = 3 and 9 - 5 = 4, both lie within the five records, so nothing is left
  // out.
  EXPECT_TRUE(tool.SkippedRows().empty());
}

TEST_F(DunmereTest, BbsjNeedsTheRowNumberField) {
  MakeBbsj(dir.file("bbsj1.dbf"), {{"01", 1}}, false);
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  tool.ChooseSource(SystemPath("bbsj1.dbf"));
  tool.UnitCode = "G01";
  tool.NumberField = "BH";
  tool.DestFolder = SystemPath("out");
  // Choosing the source succeeds; the missing field is reported by Split.
  EXPECT_EQ(tool.Split(), -1);
  EXPECT_EQ(view.errors, std::vector<std::string>{"没有字段:\"行号\""});
  EXPECT_TRUE(Files("out").empty());
}

TEST_F(DunmereTest, AnUnreadableSourceRaises) {
  testsupport::WriteFileBytes(dir.file("junk.dbf"), "no table");
  dunmere::TDunmereTool tool(view, SystemPath("Dunmere.ini"));
  EXPECT_THROW(tool.ChooseSource(SystemPath("junk.dbf")), rtl::Exception);
  // A failed choice must leave the tool without a source, neither open nor remembered by path.
  EXPECT_FALSE(tool.SourceOpen());
  EXPECT_TRUE(tool.SourcePath.empty());
}

} // namespace
