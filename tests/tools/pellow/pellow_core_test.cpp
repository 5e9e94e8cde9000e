/*
 * Tests a converter that turns a table with one record per period, code and row into one with a
 * record per period and data column, where the source rows become the ZD fields. A test builds a
 * source with its index tags in a temporary folder, passes its path to ChooseSource, sets
 * ResultPath and sometimes CodeIndex, and calls Convert. The written table is then read back
 * through the engine or through Python. A fake view takes the place of the user, collecting
 * messages and questions and giving a preset answer.
 */
#include "tools/pellow/pellow_core.h"
#include "tools/pellow/pellow_index_order.h"

#include "common/tables/xbase_field_write.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/i4api.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using testsupport::TempDir;

namespace {

class TFakeView : public pellow::IPellowView {
public:
  void ShowInfoBox(const std::string &text) override { infos.push_back(text); }
  bool AskConfirmBox(const std::string &text) override {
    questions.push_back(text);
    return answer;
  }
  std::vector<std::string> infos, questions;
  // Agrees to a replacement unless a test sets it to false.
  bool answer = true;
};

// The tags the older system's history tables come with: each period once,
// and the rows of one period and code together in ascending row order.
void AddHistoryTags(const std::string &path) {
  xbase::Code4 code;
  xbase::Data4 *d = xbase::d4open(&code, path);
  // A failed ASSERT leaves just this helper, not the test that called it, and it can be used here
  // because the function returns void.
  ASSERT_NE(d, nullptr);
  // PERIOD repeats across rows, so the unique tag keeps one entry for each value. In the ROW key,
  // STR pads the number to four places on the left, which makes row 2 sort before row 10 although
  // the key is text.
  ASSERT_NE(xbase::i4create(d, {{"PERIOD", "PERIOD", "", xbase::r4uniqueContinue},
                                {"ROW", "PERIOD+CODE+STR(ROW,4)"}}),
            nullptr)
      << code.errorText;
  xbase::d4close(d);
}

struct SourceRow {
  std::string code;
  // Signed, because one test stores 0 and -1 to get a table without a usable row number.
  int row;
  std::string period;
};

// Data column c of row r holds r * 10 + c (+ 100 for the second period),
// so every value tells where it came from.
double Value(const SourceRow &s, int c) {
  // For row 2 of period 2002 and c = 1 this gives 20 + 1 + 100 = 121. The column c counts from 0,
  // so that value is stored in field V2.
  return s.row * 10 + c + (s.period == "2002" ? 100 : 0);
}

// Rows of two codes and two periods, stored out of key order.
const std::vector<SourceRow> kRows = {
    {"G01", 2, "2002"}, {"G01", 1, "2001"}, {"G02", 1, "2001"}, {"G01", 3, "2001"},
    {"G01", 2, "2001"}, {"G01", 1, "2002"}, {"G02", 2, "2001"}, {"G01", 3, "2002"},
};

// Writes the source through the engine. The data fields come first and the three key fields last;
// with columns = 0 the table has key fields alone, which the refusal test relies on.
void MakeEngineSource(const std::string &path, int columns, const std::vector<SourceRow> &rows) {
  xbase::Code4 code;
  std::vector<xbase::FieldDef> defs;
  for (int c = 1; c <= columns; ++c)
    defs.push_back({toolfixture::Numbered("V", c), 'N', 10, 2});
  defs.push_back({"CODE", 'C', 6});
  defs.push_back({"ROW", 'N', 4});
  defs.push_back({"PERIOD", 'C', 8});
  xbase::Data4 *d = xbase::d4create(&code, path, defs);
  ASSERT_NE(d, nullptr);
  for (const SourceRow &s : rows) {
    xbase::d4appendStart(d, 0);
    xbase::d4blank(d);
    // Field positions count from 1 while Value counts columns from 0, hence c + 1.
    for (int c = 0; c < columns; ++c)
      xbase::f4assignDouble(xbase::d4fieldJ(d, c + 1), Value(s, c));
    xbase::f4assign(xbase::d4field(d, "CODE"), s.code);
    xbase::f4assignLong(xbase::d4field(d, "ROW"), s.row);
    xbase::f4assign(xbase::d4field(d, "PERIOD"), s.period);
    ASSERT_EQ(xbase::d4append(d), 0);
  }
  // The table is closed first because AddHistoryTags opens the same file again in a session of its
  // own.
  xbase::d4close(d);
  AddHistoryTags(path);
}

// Builds the same layout as MakeEngineSource but lets Python write the table, so the converter is
// also tried on a file its own engine did not make. The tags are still added by the engine.
void MakePythonSource(const std::string &path, int columns, const std::vector<SourceRow> &rows) {
  std::string json = "{\"fields\": \"";
  for (int c = 1; c <= columns; ++c)
    json += toolfixture::Numbered("V", c) + " N(10,2); ";
  json += "CODE C(6); ROW N(4,0); PERIOD C(8)\", \"records\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    // A comma goes before each record but the first, so an empty list of rows still gives valid
    // JSON.
    json += i ? ", [" : "[";
    for (int c = 0; c < columns; ++c)
      json += std::to_string(Value(rows[i], c)) + ", ";
    // Codes and periods go in unescaped, so test rows must not use quotes or backslashes in them.
    json += "\"" + rows[i].code + "\", " + std::to_string(rows[i].row) + ", \"" + rows[i].period +
            "\"]";
  }
  json += "]}";
  ASSERT_TRUE(toolfixture::WritePythonTable(
      path, std::u8string_view(reinterpret_cast<const char8_t *>(json.data()), json.size())));
  AddHistoryTags(path);
}

class PellowTest : public ::testing::Test {
protected:
  void SetUp() override { rtl::SetFileNameMapper(&fs::ToNative); }
  // The mapper is global, so it is cleared after each test to keep it from reaching tests outside
  // this fixture.
  void TearDown() override { rtl::SetFileNameMapper(nullptr); }
  // The tool takes system paths, as the window hands them over.
  std::string SystemPath(const std::string &name) { return fs::FromNative(dir.file(name)); }

  TempDir dir;
  TFakeView view;
};

using Maker = void (*)(const std::string &, int, const std::vector<SourceRow> &);

// The parameter is the function that writes the source, so one test body runs against both kinds
// of table.
class PellowConvertTest : public PellowTest, public ::testing::WithParamInterface<Maker> {};

TEST_P(PellowConvertTest, TransposesTheChosenCodeByPeriod) {
  // With four data columns, code G01 has rows 1 to 3 in both periods, stored out of order.
  GetParam()(dir.file("hist.dbf"), 4, kRows);
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  ASSERT_TRUE(tool.SourceOpen());
  ASSERT_TRUE(tool.ConvertEnabled);
  EXPECT_EQ(std::vector<std::string>(tool.Codes.begin(), tool.Codes.end()),
            (std::vector<std::string>{"G01", "G02"}));
  // Opening a source selects the first code, so Convert can run without a further choice.
  EXPECT_EQ(tool.CodeIndex, 0);

  // The folder "out" does not exist yet; Convert has to create it.
  tool.ResultPath = SystemPath("out\\result.dbf");
  EXPECT_EQ(tool.Convert(), pellow::TFocus::None);
  ASSERT_EQ(view.infos, std::vector<std::string>{"数据转换完成！"});
  EXPECT_TRUE(tool.ConvertEnabled);
  // Three source rows become ZD1 to ZD3, and the four V columns become four records per period.
  EXPECT_EQ(tool.RowCount(), 3);
  EXPECT_EQ(tool.ColumnCount(), 4);

  xbase::Code4 code;
  xbase::Data4 *out = xbase::d4open(&code, dir.file("out/result.dbf"));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(xbase::d4numFields(out), 6);
  // ROW and CODE change their meaning here: ROW is the data column as two-digit text counted from
  // 00, and CODE is a number that runs on through the whole table. The source's code, G01, is not
  // written.
  const char *names[] = {"ZD1", "ZD2", "ZD3", "ROW", "CODE", "PERIOD"};
  const int types[] = {'N', 'N', 'N', 'C', 'N', 'C'};
  const unsigned lens[] = {10, 10, 10, 4, 4, 8};
  for (int i = 0; i < 6; ++i) {
    xbase::Field4 *f = xbase::d4fieldJ(out, i + 1);
    EXPECT_EQ(xbase::f4name(f), names[i]);
    EXPECT_EQ(xbase::f4type(f), types[i]);
    EXPECT_EQ(xbase::f4len(f), lens[i]);
    EXPECT_EQ(xbase::f4decimals(f), 0);
  }
  // Four data columns times two periods.
  ASSERT_EQ(xbase::d4recCount(out), 8);
  for (long r = 1; r <= 8; ++r) {
    xbase::d4go(out, r);
    // Record 6, for example, gives c = 5 % 4 = 1 and period 2002. Its ROW is "01", and its ZD2 is
    // row 2 of that column, 20 + 1 + 100 = 121.
    const int c = int((r - 1) % 4);
    const std::string period = r <= 4 ? "2001" : "2002";
    EXPECT_EQ(common::NamedFieldToText(out, "ROW"), toolfixture::Numbered("0", c)) << r;
    EXPECT_EQ(common::NamedFieldToInt(out, "CODE"), r);
    EXPECT_EQ(common::NamedFieldToText(out, "PERIOD"), period);
    for (int row = 1; row <= 3; ++row)
      EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(out, toolfixture::Numbered("ZD", row)),
                       Value({"G01", row, period}, c))
          << r << " ZD" << row;
  }
  xbase::d4close(out);
  // Another program reads the result as written.
  std::string peer = toolfixture::ReadPythonTable(dir.file("out/result.dbf"));
  // Column V1 of rows 1, 2 and 3 in period 2001, followed by ROW, CODE and PERIOD.
  EXPECT_EQ(peer.substr(0, peer.find('\n')), "10.0000|20.0000|30.0000|00|1.0000|2001") << peer;
  EXPECT_EQ(std::count(peer.begin(), peer.end(), '\n'), 8);
}

INSTANTIATE_TEST_SUITE_P(EngineAndPython, PellowConvertTest,
                         ::testing::Values(&MakeEngineSource, &MakePythonSource),
                         [](const ::testing::TestParamInfo<Maker> &info) {
                           // GoogleTest puts this text in the test's name, so it must be unique
                           // and made of letters, digits or underscores.
                           return info.param == &MakeEngineSource ? "Engine" : "Python";
                         });

// The result is the FoxPro 2.6 table the older system reads: no null flags,
// so a cell the source has no row for is blank, not null.
TEST_F(PellowTest, WritesAFoxPro26TableWithBlankCellsWhereRowsRunOut) {
  // Character data; the last period has two rows of three.
  ASSERT_TRUE(toolfixture::WritePythonTable(
      dir.file("hist.dbf"),
      u8R"J({"fields": "V1 C(4); V2 C(4); CODE C(6); ROW N(4,0); PERIOD C(8)", "records": [
        ["a1", "b1", "G01", 1, "2001"], ["a2", "b2", "G01", 2, "2001"],
        ["a3", "b3", "G01", 3, "2001"], ["c1", "d1", "G01", 1, "2002"],
        ["c2", "d2", "G01", 2, "2002"]]})J"));
  AddHistoryTags(dir.file("hist.dbf"));
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  tool.ResultPath = SystemPath("r.dbf");
  tool.Convert();
  ASSERT_EQ(view.infos, std::vector<std::string>{"数据转换完成！"});

  xbase::Code4 code;
  xbase::Data4 *out = xbase::d4open(&code, dir.file("r.dbf"));
  ASSERT_NE(out, nullptr);
  // Two data columns times two periods; the missing third row of 2002 does not reduce the number
  // of records.
  ASSERT_EQ(xbase::d4recCount(out), 4);
  // Record 4 is column V2 of period 2002, which holds d1 and d2 and has nothing for ZD3.
  xbase::d4go(out, 4);
  EXPECT_EQ(common::NamedFieldToText(out, "ZD2"), "d2");
  EXPECT_FALSE(xbase::f4nullable(xbase::d4field(out, "ZD3")));
  EXPECT_FALSE(xbase::f4null(xbase::d4field(out, "ZD3")));
  EXPECT_EQ(common::NamedFieldToText(out, "ZD3"), "");
  xbase::d4close(out);

  // python3-dbf opens it as a FoxPro 2 table; dbfread sees version 3 and
  // no null flags.
  const std::string path = dir.file("r.dbf");
  // Error output is merged into the result, so a Python failure shows its message in the failed
  // comparison.
  EXPECT_EQ(testsupport::RunCommandOutput(
                testsupport::PythonPath() +
                " -c \"import sys, dbf, dbfread; t = dbf.Table(sys.argv[1], dbf_type='fp'); "
                "print(type(t).__name__); d = dbfread.DBF(sys.argv[1]); "
                "print(d.header.dbversion, ' '.join(d.field_names))\" '" +
                path + "' 2>&1"),
            "FpTable\n3 ZD1 ZD2 ZD3 ROW CODE PERIOD\n");
  // The two bars in a row after c2 and d2 are the blank ZD3. CODE goes on to 3 and 4 in the second
  // period instead of starting again.
  const std::string records = "a1|a2|a3|00|1.0000|2001\nb1|b2|b3|01|2.0000|2001\n"
                              "c1|c2||00|3.0000|2002\nd1|d2||01|4.0000|2002\n";
  EXPECT_EQ(toolfixture::ReadPythonTable(path), records);
}

TEST_F(PellowTest, ConvertsTheOtherCodeOnly) {
  MakeEngineSource(dir.file("hist.dbf"), 2, kRows);
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  tool.CodeIndex = 1; // G02: two rows in period 2001 only
  tool.ResultPath = SystemPath("g02.dbf");
  tool.Convert();
  xbase::Code4 code;
  xbase::Data4 *out = xbase::d4open(&code, dir.file("g02.dbf"));
  ASSERT_NE(out, nullptr);
  // Three rows: the first run of rows in key order (code G01) has three.
  EXPECT_EQ(xbase::d4numFields(out), 6);
  // Two data columns times one period: G02 has no rows in 2002, so that period adds no records.
  ASSERT_EQ(xbase::d4recCount(out), 2);
  xbase::d4go(out, 2);
  EXPECT_EQ(common::NamedFieldToText(out, "ROW"), "01");
  // Record 2 is column V2, so rows 1 and 2 give 10 + 1 = 11 and 20 + 1 = 21.
  EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(out, "ZD1"), 11);
  EXPECT_DOUBLE_EQ(common::NamedFieldToFloat(out, "ZD2"), 21);
  xbase::d4close(out);
}

TEST_F(PellowTest, ChecksBeforeConverting) {
  MakeEngineSource(dir.file("hist.dbf"), 2, kRows);
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  // Without a source, the focus is sent to the source path before the result path is looked at.
  EXPECT_EQ(tool.Convert(), pellow::TFocus::SourcePath);
  tool.ChooseSource(SystemPath("hist.dbf"));
  // The refused paths are an empty one, a name without a folder, a folder without a name, and
  // HIST.txt, which with its extension corrected is the source's own name in other letter case.
  struct Case {
    std::string result;
    pellow::TFocus focus;
    std::string info;
  } cases[] = {
      {"", pellow::TFocus::ResultPath, "请选择转换后的文件的保存位置！"},
      {"Changed.DBF", pellow::TFocus::ResultPath, "请选择转换后的文件的保存位置！"},
      {SystemPath("") + "\\", pellow::TFocus::ResultPath, "请选择转换后的文件的保存位置！"},
      {SystemPath("HIST.txt"), pellow::TFocus::ResultPath, "请选择转换后的文件的保存位置！"},
  };
  for (const Case &c : cases) {
    // The view is shared by the cases, so old messages must go before each run.
    view.infos.clear();
    tool.ResultPath = c.result;
    EXPECT_EQ(tool.Convert(), c.focus) << c.result;
    EXPECT_EQ(view.infos, std::vector<std::string>{c.info}) << c.result;
  }
  view.infos.clear();
  // With no code selected the paths are fine, so a message appears but the focus is not moved.
  tool.CodeIndex = -1;
  tool.ResultPath = SystemPath("x.dbf");
  EXPECT_EQ(tool.Convert(), pellow::TFocus::None);
  EXPECT_EQ(view.infos, std::vector<std::string>{"您选择的数据文件缺少有效的字段，无法转换！"});

  // A folder that cannot be made: a file stands where it should be.
  testsupport::WriteFileBytes(dir.file("plain"), "x");
  view.infos.clear();
  tool.CodeIndex = 0;
  tool.ResultPath = SystemPath("plain") + "\\sub\\r.dbf";
  tool.Convert();
  EXPECT_EQ(view.infos, std::vector<std::string>{SystemPath("plain") + "\\sub\\ 无法创建！"});
  // This was the target of the run without a code, which must leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.dbf")));
  // None of these refusals may get as far as the question about replacing a file.
  EXPECT_TRUE(view.questions.empty());
}

TEST_F(PellowTest, CorrectsTheExtensionAndAsksBeforeReplacing) {
  MakeEngineSource(dir.file("hist.dbf"), 2, kRows);
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  // The existing file carries the corrected name, not the typed old.txt, so the question appears
  // only if the extension is fixed before the check for an existing file.
  testsupport::WriteFileBytes(dir.file("old.DBF"), "keep me");
  tool.ResultPath = SystemPath("old.txt");
  view.answer = false;
  tool.Convert();
  EXPECT_EQ(tool.ResultPath, SystemPath("old.DBF"));
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], "文件\"" + SystemPath("old.DBF") + "\"\r\n已经存在，是否替换？");
  // After a refusal the old bytes must still be there, so the file must not be opened for writing
  // before the answer.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("old.DBF")), "keep me");
  EXPECT_TRUE(view.infos.empty());

  view.answer = true;
  // ResultPath already holds the corrected name from the first call, so the second run asks about
  // the same file.
  tool.Convert();
  EXPECT_EQ(view.infos, std::vector<std::string>{"数据转换完成！"});
  xbase::Code4 code;
  xbase::Data4 *out = xbase::d4open(&code, dir.file("old.DBF"));
  ASSERT_NE(out, nullptr);
  // Two data columns times two periods for G01, the code selected by default.
  EXPECT_EQ(xbase::d4recCount(out), 4);
  xbase::d4close(out);
}

TEST_F(PellowTest, RefusesSourcesWithoutRowsOrColumns) {
  MakeEngineSource(dir.file("nocols.dbf"), 0, kRows);
  // Row numbers 0 and -1 do not count as rows, so this table has records but nothing to turn into
  // ZD fields.
  MakeEngineSource(dir.file("norows.dbf"), 2,
                   {{"G01", 0, "2001"}, {"G01", 0, "2001"}, {"G01", -1, "2002"}});
  // A table without records offers no code to select, which gives the same message as CodeIndex =
  // -1 does.
  MakeEngineSource(dir.file("empty.dbf"), 2, {});
  struct Case {
    std::string table, info;
  } cases[] = {
      {"nocols.dbf", "数据文件中没有数据列，无法转换！"},
      {"norows.dbf", "数据文件中没有有效的行号，无法转换！"},
      {"empty.dbf", "您选择的数据文件缺少有效的字段，无法转换！"},
  };
  for (const Case &c : cases) {
    // A new tool for each case keeps one source's codes and state out of the next.
    pellow::TPellowTool tool(view, pellow::IndexOrders());
    view.infos.clear();
    tool.ChooseSource(SystemPath(c.table));
    tool.ResultPath = SystemPath("r.dbf");
    EXPECT_EQ(tool.Convert(), pellow::TFocus::None);
    EXPECT_EQ(view.infos, std::vector<std::string>{c.info}) << c.table;
    // A refused conversion must leave the button usable for another try.
    EXPECT_TRUE(tool.ConvertEnabled);
    EXPECT_FALSE(std::filesystem::exists(dir.file("r.dbf"))) << c.table;
  }
}

TEST_F(PellowTest, ASourceHeldExclusivelyIsReported) {
  MakeEngineSource(dir.file("hist.dbf"), 2, kRows);
  xbase::Code4 other;
  // Set before the table is opened, since the mode takes effect on opening.
  other.Exclusive = true;
  xbase::Data4 *held = xbase::d4open(&other, dir.file("hist.dbf"));
  ASSERT_NE(held, nullptr);
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  EXPECT_FALSE(tool.ConvertEnabled);
  EXPECT_TRUE(tool.Codes.Count() == 0);
  EXPECT_EQ(view.infos,
            std::vector<std::string>{SystemPath("hist.dbf") + "\r\n可能正在被其他程序所使用！"});
  // The hold has to last until the checks are done; releasing it earlier would let ChooseSource
  // succeed.
  xbase::d4close(held);
}

TEST_F(PellowTest, AFailureWhileConvertingEnablesTheButtonAgain) {
  MakeEngineSource(dir.file("hist.dbf"), 2, kRows);
  // The tags live in this index file beside the table. Without it ChooseSource still gets through,
  // and the failure comes later, inside Convert.
  std::filesystem::remove(dir.file("hist.cdx"));
  pellow::TPellowTool tool(view, pellow::IndexOrders());
  tool.ChooseSource(SystemPath("hist.dbf"));
  tool.ResultPath = SystemPath("r.dbf");
  try {
    tool.Convert();
    // Reached only when Convert returns normally, which would mean the missing tags went
    // unnoticed.
    ADD_FAILURE() << "a source without its tags converted";
  } catch (const rtl::Exception &e) {
    // Both tags are gone, and the message names PERIOD, the first one the conversion misses.
    EXPECT_EQ(e.Message, "没有索引标签:\"PERIOD\"");
  }
  // The exception leaves Convert, so the button has to be enabled again on that way out as well.
  EXPECT_TRUE(tool.ConvertEnabled);
  EXPECT_FALSE(std::filesystem::exists(dir.file("r.dbf")));
}

} // namespace
