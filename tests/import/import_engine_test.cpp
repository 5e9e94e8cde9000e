// The import engine over a built task: values shared by a line's reports,
// its questions asked once each, whole sources refused with nothing
// written, and the refusals before anything is read.
#include "import/import_engine.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/xbase/d4api.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "tests/import/import_fixture.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/support/held_table.h"
#include "tests/support/stop_progress.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;
using import::AnswerFirst;
using import::AnswerNeverAsk;
using import::AnswerSecond;
using import::AnswerThird;

// Every import checks a value against its cell's field as packages do: a
// logical cell takes one of its letters only (a "1" would land as the byte
// '1'), a date cell a real day, an integer cell its width and 32 bits.
TEST(ImportCellValues, AValueIsCheckedAgainstItsCellsField) {
  struct Case {
    std::uint8_t type;
    int len, dec;
    const char *value, *fault;
  } cases[] = {
      {taskmodel::dtLogical, 1, 0, "T", ""},
      {taskmodel::dtLogical, 1, 0, "1", "的数据\"1\"不是逻辑值"},
      {taskmodel::dtDate, 8, 0, "20240131", ""},
      {taskmodel::dtDate, 8, 0, "202401", "的数据\"202401\"不是日期"},
      {taskmodel::dtInteger, 6, 0, "123456", ""},
      {taskmodel::dtInteger, 6, 0, "1234567", "的数据1234567超出了它的宽度6"},
      {taskmodel::dtNumeric, 16, 2, "9999999999999.99", ""},
      {taskmodel::dtChar, 4, 0, "甲乙", ""},
      {taskmodel::dtChar, 4, 0, "甲\xD2", "的数据\"甲\xD2\"中有不完整的汉字"},
  };
  for (const Case &c : cases) {
    taskmodel::TDataCell cell(nullptr);
    cell.DataType = c.type;
    cell.Len = c.len;
    cell.Dec = static_cast<std::uint8_t>(c.dec);
    EXPECT_EQ(import::CellTextFault(cell, c.value), c.fault) << c.value;
  }
}

TEST_F(ImportFixture, ReportsOfALineTakeOneRecordsValuesInTurn) {
  const std::string file = Source("two.txt", "A2,1,2,3,4,5,6,7,8.5,9,ab\r\n\r\n");
  auto importer = Importer({file + "->FA+FB"});
  importer->RunImport();
  EXPECT_EQ(importer->ImportedCount(), 1);
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Values("FA", "A2"), (V{"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000"}));
  EXPECT_EQ(Values("FB", "A2"), (V{"7.0000", "8.5000", "9.0000", "ab"}));
  const V unit = RecordOf("UL", "A2");
  ASSERT_GE(unit.size(), 7u);
  EXPECT_EQ(unit[5], "R");      // UPID from the unit list
  EXPECT_EQ(unit[6], "企业二"); // the name
}

TEST_F(ImportFixture, EachQuestionIsAskedOnceAndItsAnswerHolds) {
  struct Case {
    const char *name;
    std::string text;
    std::deque<int> answers;
    std::size_t asked;
    V a1, zz;
  };
  const Case cases[] = {
      // The same existing unit twice: one question; "忽略" skips both.
      {"skip",
       "A1,1,2,3,W\nA1,4,5,6,X\n",
       {AnswerSecond},
       1,
       {"1.0000", "1.0000", "1.0000", "OLD"},
       {}},
      // "覆盖" with "以后不再询问": no second question for the next unit.
      {"overwrite",
       "A1,1,2,3,W\nZZ,4,5,6,X\n",
       {AnswerFirst | AnswerNeverAsk, AnswerFirst},
       2,
       {"1.0000", "2.0000", "3.0000", "W"},
       {"4.0000", "5.0000", "6.0000", "X"}},
      // An unknown code answered "忽略" once is skipped without asking again.
      {"unknown",
       "ZZ,1,2,3,W\nZZ,4,5,6,X\n",
       {AnswerSecond},
       1,
       {"1.0000", "1.0000", "1.0000", "OLD"},
       {}},
  };
  for (const Case &c : cases) {
    SetUp();
    questions = ScriptedImportHost();
    questions.answers = c.answers;
    auto importer = Importer({Source("q.txt", c.text) + "->FB"});
    importer->RunImport();
    EXPECT_EQ(questions.asked.size(), c.asked) << c.name;
    EXPECT_EQ(Values("FB", "A1"), c.a1) << c.name;
    EXPECT_EQ(Values("FB", "ZZ"), c.zz) << c.name;
  }
}

TEST_F(ImportFixture, TooFewValuesAskOnceAndImportFillsWhatThereIs) {
  questions.answers = {AnswerFirst};
  auto importer = Importer({Source("few.txt", "A2,7,8,9\n") + "->FB"});
  importer->RunImport();
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(questions.asked[0].find("的数据不够"), std::string::npos);
  EXPECT_EQ(Values("FB", "A2"), (V{"7.0000", "8.0000", "9.0000"}));

  // "忽略" leaves an existing record as it was, not cleared.
  SetUp();
  questions = ScriptedImportHost();
  questions.answers = {AnswerFirst, AnswerSecond};
  Importer({Source("few.txt", "A1,7,8\n") + "->FB"})->RunImport();
  EXPECT_EQ(Values("FB", "A1"), (V{"1.0000", "1.0000", "1.0000", "OLD"}));
}

// A record written with fewer values than its cells keeps none of its old
// ones: past the values it comes out as a record appended with the same
// values does, whether the record was on disk (A1) or still held from an
// earlier line of the same source (N2).
TEST_F(ImportFixture, FewerValuesLeaveARewrittenRecordAsTheyLeaveANewOne) {
  questions.answers = {AnswerFirst | AnswerNeverAsk, AnswerFirst | AnswerNeverAsk,
                       AnswerFirst | AnswerNeverAsk};
  Importer({Source("few.txt", "A1,7,8\nN2,1,2,3,WXYZ\nN2,7,8\nN1,7,8\n") + "->FB"})->RunImport();
  ASSERT_EQ(questions.asked.size(), 3u);
  // Each data field's stored text and null flag.
  const auto dataFields = [&](const std::string &unit) {
    host->tables->CloseAll();
    xbase::Code4 engine;
    xbase::Data4 *d =
        xbase::d4open(&engine, fs::ToNative(host->task->Paths().DataSetPath() + "FB.dbf"));
    std::vector<std::pair<std::string, int>> fields;
    for (int rc = xbase::d4top(d); d && rc == 0; rc = xbase::d4skip(d, 1))
      if (rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == unit)
        for (int j = 6; j <= xbase::d4numFields(d); ++j)
          fields.emplace_back(xbase::f4str(xbase::d4fieldJ(d, j)),
                              xbase::f4null(xbase::d4fieldJ(d, j)));
    if (d)
      xbase::d4close(d);
    return fields;
  };
  const auto appended = dataFields("N1");
  ASSERT_EQ(appended.size(), 4u);
  EXPECT_EQ(Values("FB", "N1"), (V{"7.0000", "8.0000", "NULL"}));
  for (const char *unit : {"A1", "N2"}) {
    EXPECT_EQ(Values("FB", unit), Values("FB", "N1")) << unit;
    EXPECT_EQ(dataFields(unit), appended) << unit;
  }
}

// Each value lands as the source wrote it, whatever form it came in; the
// records the values were read from are gone before anything is written,
// so a plan that still viewed them would show here (under the sanitizers).
TEST_F(ImportFixture, ValuesLandAsTheSourceWroteThem) {
  struct Case {
    const char *line;
    V fa, fb;
  };
  const Case cases[] = {
      // Blanks around numbers, a quoted number, an empty value, a quoted
      // separator.
      {"N1, 1 ,2.50,\" 3 \",,5, 6 ,7,8,9,\"a,b\"",
       {"1.0000", "2.5000", "3.0000", "NULL", "5.0000", "6.0000"},
       {"7.0000", "8.0000", "9.0000", "a,b"}},
      // Doubled quotes, GBK text in quotes, text after the closing quote.
      {"N2,1,2,3,4,5,6,1.5,\"2\"x,3,\"甲\"\"\"",
       {"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000"},
       {"1.5000", "2.0000", "3.0000", "甲\""}},
      // More values than cells: the rest is left.
      {"N3,1,2,3,4,5,6,0,0,0,甲乙,extra,\"more\"",
       {"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000"},
       {"0.0000", "0.0000", "0.0000", "甲乙"}},
      // Fewer values than the second report's cells.
      {"N4,1,2,3,4,5,6,7,8",
       {"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000"},
       {"7.0000", "8.0000", "NULL"}},
      // Fewer values than the first report's: the second gets none.
      {"N5,\"1\",2,3", {"1.0000", "2.0000", "3.0000", "NULL", "NULL", "NULL"}, {}},
      // Numbers in every form a cell takes: a point first, a sign, zeros
      // in front.
      {"N7,-.5,-0,007,+4,12345678.5,1.25,-12,.5,-7,乙",
       {"-0.5000", "0.0000", "7.0000", "4.0000", "12345678.5000", "1.2500"},
       {"-12.0000", "0.5000", "-7.0000", "乙"}},
      // Empty quoted values; a quote left open runs to the end.
      {"N6,1,2,3,4,5,6,\"\",\"\",,\"a\"\"b",
       {"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000"},
       {"NULL", "NULL", "NULL", "a\"b"}},
  };
  std::string text;
  for (const Case &c : cases)
    text += std::string(c.line) + "\r\n";
  // Import the unknown units and the short records, asked once each.
  questions.answers = {AnswerFirst | AnswerNeverAsk, AnswerFirst | AnswerNeverAsk};
  Importer({Source("forms.txt", text) + "->FA+FB"})->RunImport();
  EXPECT_TRUE(questions.errors.empty());
  for (const Case &c : cases) {
    const std::string unit(c.line, 2);
    EXPECT_EQ(Values("FA", unit), c.fa) << c.line;
    EXPECT_EQ(Values("FB", unit), c.fb) << c.line;
  }
}

TEST_F(ImportFixture, ABadSourceIsListedAndNothingOfItIsWrittenWhileOthersGoOn) {
  struct Case {
    const char *name;
    std::string bad;
    const char *message;
  };
  const Case cases[] = {
      {"not a number", "A2,1,2,3,W\nZZ,1,x2,3,W\n", "不是数字"},
      {"too wide", "A2,1,2,3,W\nZZ,1,2,3,WIDER\n", "的数据长度5大于它的宽度4"},
      {"integer", "A2,1,2,3,W\nZZ,1,2,3.5,W\n", "不是整数"},
      {"number too wide", "A2,1,2,3,W\nZZ,1,2,1234567,W\n", "的数据1234567超出了它的宽度6"},
      // A code wider than the key would be cut there and meet another
      // unit's records.
      {"long code", "A2,1,2,3,W\nCODE4567890123456789,1,2,3,W\n", "超过任务的代码长度18"},
  };
  for (const Case &c : cases) {
    SetUp();
    questions = ScriptedImportHost();
    // Import the unknown ZZ; overwrite A1.
    questions.answers = {AnswerFirst, AnswerFirst};
    const std::string bad = Source("bad.txt", c.bad);
    const std::string good = Source("good.txt", "A1,4,5,6,Y\n");
    auto importer = Importer({bad + "->FB", good + "->FB"});
    importer->RunImport();
    ASSERT_EQ(questions.errors.size(), 1u) << c.name;
    EXPECT_NE(questions.errors[0].find(bad), std::string::npos) << c.name;
    EXPECT_NE(questions.errors[0].find(c.message), std::string::npos) << questions.errors[0];
    EXPECT_EQ(importer->InvalidSources, V{bad}) << c.name;
    EXPECT_TRUE(RecordOf("FB", "A2").empty()) << c.name;
    EXPECT_TRUE(RecordOf("UL", "A2").empty()) << c.name;
    EXPECT_EQ(Values("FB", "A1"), (V{"4.0000", "5.0000", "6.0000", "Y"})) << c.name;
    EXPECT_EQ(importer->ImportedCount(), 1) << c.name;
  }
}

TEST_F(ImportFixture, RunsAreRefusedBeforeAnythingIsRead) {
  const std::string file = Source("r.txt", "A2,1,2,3,W\n");
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    bool protect;
    bool readOnly;
    const char *message;
  };
  const Case cases[] = {
      {"missing report", {file + "->FB+NOPE"}, false, false, "不能得到目的报表:NOPE"},
      {"too many",
       {file + "->FA+FB+FA+FB+FA+FB+FA+FB+FA+FB+FA+FB"},
       false,
       false,
       "目的报表太多(最多11个)"},
      {"protected", {file + "->FB"}, true, false, "保护"},
      {"read-only login", {file + "->FB"}, false, true, "只读用户"},
  };
  for (const Case &c : cases) {
    host->task->Options().InProtect = c.protect;
    host->task->Options().SetLoginUser(c.readOnly ? "reader" : "");
    host->task->Options().SetPasswordNeeded(c.readOnly);
    host->task->LoginUser.UserRole = c.readOnly ? 2 : 0;
    auto importer = Importer(c.lines);
    try {
      importer->RunImport();
      ADD_FAILURE() << c.name;
    } catch (const rtl::Exception &e) {
      EXPECT_NE(e.Message.find(c.message), std::string::npos) << e.Message;
    }
    EXPECT_TRUE(RecordOf("FB", "A2").empty()) << c.name;
  }
}

TEST_F(ImportFixture, ABasicUnitInstallationTakesEveryRecordAsItsOwnUnit) {
  host->task->RegInfo.RegisterType = 1;
  host->task->RegInfo.UserId = "A2";
  host->task->RegInfo.UserName = "企业二";
  host->task->RegInfo.UpId = "R";
  Importer({Source("own.txt", "QQ,1,2,3,W\n") + "->FB"})->RunImport();
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Values("FB", "A2"), (V{"1.0000", "2.0000", "3.0000", "W"}));
  EXPECT_TRUE(RecordOf("FB", "QQ").empty());
}

TEST_F(ImportFixture, HiddenRowsTakeNoValueAndAreNotCounted) {
  taskmodel::TReport &fb = *taskmodel::FileReportOf(*host->task, "FB");
  fb.Geometry().SetRowHeightPixels(2, 1); // the row of "乙"
  EXPECT_EQ(import::TImportData::CountDataCells(fb, true), 3);
  EXPECT_EQ(import::TImportData::CountDataCells(fb, false), 4);
  Importer({Source("h.txt", "A2,1,3,W\n") + "->FB"})->RunImport();
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(Values("FB", "A2"), (V{"1.0000", "NULL", "3.0000", "W"}));
}

TEST_F(ImportFixture, TablesHeldTogetherLandWholeAndAnotherOpenerReadsThem) {
  // Known units overwritten, one listed without returns, many new ones
  // (appended under the hold and sought again), and a unit sent twice,
  // its second record overwriting the first one's still held.
  std::string lines;
  const auto line = [&](const std::string &code, int n) {
    lines += code;
    for (int cell = 1; cell <= 6; ++cell)
      lines += "," + std::to_string(n * 10 + cell) + ".5";
    lines += "," + std::to_string(n) + ".25,-" + std::to_string(n) + "," + std::to_string(n % 7) +
             ",C" + std::to_string(n % 100) + "\r\n";
  };
  line("A1", 1);
  line("A2", 2);
  for (int n = 3; n < 60; ++n)
    line("N" + std::to_string(n), n);
  line("N7", 99);
  // Another program holds the unit list and FB open through the run and
  // reads what landed through its handles.
  const auto unitCount = [](xbase::Data4 *d) {
    int count = 0;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      ++count;
    return count;
  };
  const std::string data = host->task->Paths().DataSetPath();
  testsupport::THeldTable units(fs::ToNative(data + "UL.dbf"),
                                [&](xbase::Data4 *d) { return unitCount(d) == 60; });
  testsupport::THeldTable fb(fs::ToNative(data + "FB.dbf"), [](xbase::Data4 *d) {
    std::string codes;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      codes += rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) + "=" +
               rtl::Trim(xbase::f4str(xbase::d4fieldJ(d, xbase::d4numFields(d)))) + ";";
    return codes.find("N7=C99;") != std::string::npos && codes.find("N7=C7;") == std::string::npos;
  });
  ASSERT_TRUE(units.Holding());
  ASSERT_TRUE(fb.Holding());
  questions.answers = {AnswerFirst | AnswerNeverAsk, AnswerFirst | AnswerNeverAsk};
  auto importer = Importer({Source("many.txt", lines) + "->FA+FB"});
  importer->RunImport();
  EXPECT_EQ(importer->ImportedCount(), 59);
  host->tables->CloseAll();
  EXPECT_TRUE(units.Finish());
  EXPECT_TRUE(fb.Finish());
  xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(Values("FA", "N7"),
            (V{"991.5000", "992.5000", "993.5000", "994.5000", "995.5000", "996.5000"}));
  EXPECT_EQ(Values("FB", "N7"), (V{"99.2500", "-99.0000", "1.0000", "C99"}));
  EXPECT_EQ(Values("FB", "N59"), (V{"59.2500", "-59.0000", "3.0000", "C59"}));
  EXPECT_EQ(Values("FA", "A1"),
            (V{"11.5000", "12.5000", "13.5000", "14.5000", "15.5000", "16.5000"}));
  EXPECT_FALSE(RecordOf("UL", "N42").empty());
}

TEST_F(ImportFixture, TheUsersStopEndsTheRunWithoutAMessage) {
  testsupport::StopProgress progress;
  progress.stopAt = 1;
  auto importer = Importer({Source("s.txt", "A2,1,2,3,W\n") + "->FB"});
  importer->Progress = &progress;
  EXPECT_THROW(importer->RunImport(), rtl::ECancelException);
  EXPECT_TRUE(questions.errors.empty());
  EXPECT_TRUE(RecordOf("FB", "A2").empty());
}

} // namespace

} // namespace importtest
