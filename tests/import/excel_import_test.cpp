// The Excel report-data import: workbooks written by openpyxl and xlwt
// brought in by a script (period and unit from the file name, the unit
// map, fixed cells, variable-length rows), the overwrite question, a
// refused value that lands nothing of its workbook, and an import killed
// while another process holds the tables.
#include <gtest/gtest.h>

#include "import/excel/excel_import.h"
#include "import/excel/excel_script.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/codes/code_group.h"
#include "taskmodel/reports/report.h"
#include "tests/import/import_crash.h"
#include "tests/import/import_fixture.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;
namespace stdfs = std::filesystem;

// UL: name; FA: two amounts, a date, a logical and an industry code of the
// group HY; MX: rows of a product and an amount. A1 has returns, two rows.
samples::builder::BuiltTask ExcelTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "EXCELIMP";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport fa{"FA", "资产表", taskmodel::rkFixed, {}, {}};
  fa.rows = {{"甲", taskmodel::dtNumeric, 12, 2},
             {"乙", taskmodel::dtInteger, 6, 0},
             {"日期", taskmodel::dtDate, 8, 0},
             {"是否", taskmodel::dtLogical, 1, 0},
             {"行业", taskmodel::dtChar, 4, 0, {}, "HY"}};
  BuiltReport mx{"MX", "明细表", taskmodel::rkPlanar, {}, {}};
  mx.rows = {{"品名", taskmodel::dtChar, 20, 0}, {"数量", taskmodel::dtNumeric, 12, 2}};
  task.reports = {units, fa, mx};
  task.codeGroups = {{"HY", {2}, {{"01", "农业"}, {"02", "工业"}}}};
  task.units = {{"R", "总局", "", "9"}, {"A1", "企业一", "R", "0"}, {"A2", "企业二", "R", "0"}};
  task.periods = {kImportPeriod};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (unit.code != "A1")
      return {};
    if (report.name == "UL")
      return {unit.name};
    return {"1", "1", "20000101", "F", "01"};
  };
  task.planarRows = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                       const std::string &) -> std::vector<std::vector<std::string>> {
    if (unit.code != "A1")
      return {};
    return {{"旧一", "1"}, {"旧二", "2"}};
  };
  task.userList = true;
  return task;
}

// Period and Excel unit code from the file name "<period>_<code>"; the
// Excel code X1 stands for A1; FA from the sheet 资产 and MX from the rows
// of 明细 down to the last but one.
V Script() {
  return {"{ 报表数据 }", "[task]",  "bbq=LEFT($fn,6)", "userid=MID($fn,7,2)",
          "btype=",       "[id]",    "A1=X1",           "[FA=资产]",
          "B2:B3=C2:C3",  "B4=C4",   "B5=C5",           "B6=C6",
          "[MX=明细]",    "line=-1", "A3:B3=A2:B2"};
}

class ExcelImportFixture : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path() / "t", ExcelTask());
    samples::builder::RegisterOwnUnit(folder, {"R", "总局", "", "9"});
    Open();
  }
  void Open() {
    host.reset();
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kImportPeriod;
    // "caption(code)" in the industry cell.
    host->Report("FA").DataCellByRef("B6")->CodeDisplayFormat = 5;
  }
  // A workbook of the sheets (JSON in UTF-8 of GBK literals).
  std::string Book(const std::string &name, const std::string &json) {
    const stdfs::path spec = dir.path() / (name + ".json");
    testsupport::WriteFileBytes(spec, gbk::ToUtf8(json));
    const std::string out = (dir.path() / gbk::ToUtf8(name)).string();
    testsupport::RunCommandOutput(testsupport::PythonPath() +
                                  " " SYS_SOURCE_DIR "/tests/import/write_excel_book.py '" + out +
                                  "' '" + spec.string() + "'");
    return fs::FromNative(out);
  }
  static std::string SoundSheets() {
    return R"j({"资产": {"C2": " 10.456 ", "C3": 7, "C4": {"date": "2004-05-06"}, "C5": "是",)j"
           R"j( "C6": "工业(02)"},)j"
           R"j( "明细": {"A1": "品名", "A2": "钢", "B2": 3, "A3": "", "B3": 0, "A4": "铜",)j"
           R"j( "B4": "5.5", "A5": "合计", "B5": 8.5}})j";
  }
  std::unique_ptr<import::TExcelScriptItem> Engine() {
    return std::make_unique<import::TExcelScriptItem>(*host->task, *host->tables, questions,
                                                      *host->calc);
  }
  void Import(import::TExcelScriptItem &engine, const std::string &book, const V &script) {
    engine.LoadScript(book, script);
    engine.ImportWorkbook();
  }
  std::vector<V> Records(const std::string &report, const std::string &code,
                         const std::string &bbq = kImportPeriod) {
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + report + ".dbf";
    std::vector<V> found;
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 2 && record[0] == bbq && record[1] == code)
        found.emplace_back(record.begin() + 1, record.end());
    return found;
  }
  // The data fields of each record: from the fifth field on (the unit list
  // keeps UPID before them).
  std::vector<V> Data(const std::string &report, const std::string &code, std::size_t from = 4,
                      const std::string &bbq = kImportPeriod) {
    std::vector<V> data;
    for (const V &record : Records(report, code, bbq))
      data.emplace_back(record.begin() + static_cast<std::ptrdiff_t>(from), record.end());
    return data;
  }

  testsupport::TempDir dir;
  stdfs::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  ScriptedImportHost questions;
};

TEST_F(ExcelImportFixture, AWorkbookLandsWholeWhileAnotherProcessHoldsTheTables) {
  xbasetest::TableHolder holder(folder);
  ASSERT_TRUE(holder.Ready());
  for (const char *ext : {".xlsx", ".xls"}) {
    SCOPED_TRACE(ext);
    questions = {};
    questions.answers = {import::AnswerFirst};
    auto engine = Engine();
    Import(*engine, Book(std::string("202401_X1") + ext, SoundSheets()), Script());
    // The period padded, the Excel code mapped to the task's.
    EXPECT_EQ(engine->PeriodCode(), kImportPeriod);
    EXPECT_EQ(engine->ExcelUnitCode(), "X1");
    EXPECT_EQ(engine->TaskUnitCode(), "A1");
    EXPECT_EQ(questions.asked, V{"企业一(A1)的数据已经存在是否覆盖？"});
    // Numbers rounded to their decimals, the date, the logical and the
    // code of "caption(code)" converted.
    EXPECT_EQ(Data("FA", "A1"), (std::vector<V>{{"10.4600", "7.0000", "20040506", "T", "02"}}));
    // A1's old rows gave way to the sheet's lines from the first cell's
    // row on; the blank and zero line and the last line are left out.
    EXPECT_EQ(Data("MX", "A1", 5), (std::vector<V>{{"钢", "3.0000"}, {"铜", "5.5000"}}));
    EXPECT_EQ(Data("UL", "A1", 5), (std::vector<V>{{"企业一"}}));
  }
  host.reset();
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
}

TEST_F(ExcelImportFixture, ARefusedValueLandsNothingOfItsWorkbook) {
  const std::vector<V> fa = Data("FA", "A1"), rows = Data("MX", "A1", 5);
  const struct {
    const char *what;
    const char *sheets;
    const char *message;
  } cases[] = {
      {"no number", R"j({"资产": {"C2": "十元"}, "明细": {"A2": "钢", "B2": 3}})j",
       "Excel文件<book>的工作表资产单元格C2不能导入报表表元FA->B2：数值非法:十元"},
      {"too wide", R"j({"资产": {"C3": 1234567}, "明细": {"A2": "钢", "B2": 3}})j",
       "Excel文件<book>的工作表资产单元格C3不能导入报表表元FA->B3：数据1234567超出了它的宽度6"},
      {"bad date in a row after good ones",
       R"j({"资产": {"C4": "明天"}, "明细": {"A2": "钢", "B2": 3}})j",
       "Excel文件<book>的工作表资产单元格C4不能导入报表表元FA->B4：日期值非法:明天"},
      // A month is no day: a date field would keep "202401  ".
      {"month for a date", R"j({"资产": {"C4": "2024年1月"}, "明细": {"A2": "钢", "B2": 3}})j",
       "Excel文件<book>的工作表资产单元格C4不能导入报表表元FA->B4：数据\"202401\"不是日期"},
  };
  for (const auto &c : cases) {
    questions = {};
    questions.answers = {import::AnswerFirst};
    const std::string book = Book(std::string("202401_X1_") + c.what + ".xlsx", c.sheets);
    auto engine = Engine();
    try {
      Import(*engine, book, Script());
      ADD_FAILURE() << c.what << ": imported";
    } catch (const rtl::Exception &e) {
      std::string want = c.message;
      if (const std::size_t at = want.find("<book>"); at != std::string::npos)
        want.replace(at, 6, fs::ShownPath(book));
      EXPECT_EQ(e.Message, want) << c.what;
    }
    EXPECT_EQ(Data("FA", "A1"), fa) << c.what;
    EXPECT_EQ(Data("MX", "A1", 5), rows) << c.what;
  }
  // A file that is no workbook is refused naming it.
  testsupport::WriteFileBytes(dir.path() / "202401_X1.xls", "甲,乙\r\n");
  EXPECT_THROW(Engine()->LoadScript(fs::FromNative(dir.file("202401_X1.xls")), Script()),
               rtl::Exception);
}

TEST_F(ExcelImportFixture, TheOverwriteAnswersSkipStopOrHold) {
  const std::string a1 = Book("202401_X1.xlsx", R"j({"资产": {"C2": 5}})j");
  const std::string a2 = Book("202401_A2.xlsx", R"j({"资产": {"C2": 6}})j");
  const std::string a1Again = Book("202401_X1b.xlsx", R"j({"资产": {"C2": 9}})j");
  const struct {
    const char *what;
    std::deque<int> answers;
    const char *a1; // A1's first amount afterwards
    bool terminal;
  } cases[] = {
      {"import", {import::AnswerFirst, import::AnswerFirst}, "9.0000", false},
      {"skip", {import::AnswerSecond, import::AnswerClosed}, "1.0000", false},
      {"stop", {import::AnswerThird}, "1.0000", true},
      {"held", {import::AnswerFirst | import::AnswerNeverAsk}, "9.0000", false},
  };
  for (const auto &c : cases) {
    SetUp();
    questions = {};
    questions.answers = c.answers;
    auto engine = Engine();
    const V script = Script();
    bool terminal = false;
    try {
      for (const std::string &book : {a1, a2, a1Again})
        Import(*engine, book, script);
    } catch (const rtl::Exception &e) {
      terminal = e.Message == import::ExcelTerminalText;
    }
    EXPECT_EQ(terminal, c.terminal) << c.what;
    EXPECT_EQ(Data("FA", "A1").at(0).at(0), c.a1) << c.what;
    // A2 had no data: imported without a question, unless the run stopped
    // before it.
    EXPECT_EQ(Data("FA", "A2").size(), c.terminal ? 0u : 1u) << c.what;
    // The workbooks lack the sheet 明细: A1 keeps its rows.
    EXPECT_EQ(Data("MX", "A1", 5).size(), 2u) << c.what;
    EXPECT_TRUE(questions.answers.empty()) << c.what;
  }
}

TEST_F(ExcelImportFixture, PeriodAndUnitFallBackToTheCurrentPeriodAndOwnUnit) {
  const std::string book = Book("any.xlsx", R"j({"资产": {"C2": 5}})j");
  const struct {
    const char *bbq, *userid, *btype;
    const char *period, *unit, *type;
  } cases[] = {
      {"bbq=", "userid=", "btype=", kImportPeriod, "R", "9"},
      {"bbq=\"202401\"", "userid=\"A2\"", "btype=", kImportPeriod, "A2", "0"},
      {"bbq=\"209913\"", "userid=\"A2\"", "btype=\"0\"", kImportPeriod, "A2", "0"},
  };
  for (const auto &c : cases) {
    V script = Script();
    script[2] = c.bbq;
    script[3] = c.userid;
    script[4] = c.btype;
    auto engine = Engine();
    questions = {};
    questions.answers = {import::AnswerFirst};
    Import(*engine, book, script);
    EXPECT_EQ(engine->PeriodCode(), c.period) << c.bbq;
    EXPECT_EQ(engine->TaskUnitCode(), c.unit) << c.userid;
    EXPECT_EQ(engine->UnitTypeCode(), c.type) << c.btype;
    EXPECT_EQ(Data("FA", c.unit).size(), 1u) << c.userid;
  }
  // The own unit keeps "--" above it and its registered name.
  EXPECT_EQ(Records("UL", "R").at(0).at(4), "--");
}

// Each unit imports into every table or none, whenever the import dies.
TEST(ExcelImportCrashTest, AKilledImportLeavesEachRecordOldOrNew) {
  testsupport::TempDir dir;
  const stdfs::path before = samples::builder::BuildTask(dir.path() / "before", ExcelTask());
  samples::builder::RegisterOwnUnit(before, {"R", "总局", "", "9"});
  const stdfs::path spec = dir.path() / "book.json";
  testsupport::WriteFileBytes(
      spec,
      gbk::ToUtf8(R"j({"资产": {"C2": 10, "C3": 7, "C6": "02"}, "明细": {"A2": "钢", "B2": 3,)j"
                  R"j( "A3": "铁", "B3": 4, "A4": "铜", "B4": 5, "A5": "末"}})j"));
  std::vector<std::string> books;
  for (const char *name : {"202401_X1.xlsx", "202401_A2.xlsx"}) {
    const std::string out = dir.file(name);
    testsupport::RunCommandOutput(testsupport::PythonPath() +
                                  " " SYS_SOURCE_DIR "/tests/import/write_excel_book.py '" + out +
                                  "' '" + spec.string() + "'");
    books.push_back(fs::FromNative(out));
  }
  const auto importInto = [&](const stdfs::path &folder) {
    testsupport::CalcTaskHost host(folder, nullptr);
    host.task->Context().CurrentBbq = kImportPeriod;
    ScriptedImportHost answers;
    answers.answers = {import::AnswerFirst | import::AnswerNeverAsk};
    import::TExcelScriptItem engine(*host.task, *host.tables, answers, *host.calc);
    for (const std::string &book : books) {
      engine.LoadScript(book, Script());
      engine.ImportWorkbook();
    }
  };
  ExpectKilledImportsLeaveOldOrNew(before, importInto);
}

} // namespace

} // namespace importtest
