// The taxpayer-information request checked by xmllint against a schema of
// what the tax administration accepts; answers written by python3-lxml
// imported into a small task and turned into the comparison text.
#include "import/taxml/tax_info_exchange.h"

#include "import/taxcollect/tax_comparison.h"

#include <gtest/gtest.h>

#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "platform/win/settings_store.h"
#include "samples/builder/task_builder.h"
#include "taskmodel/context/task_context.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/support/calc_task_host.h"
#include "tests/support/held_table.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace importtest {

namespace {

// A yearly period is eight characters padded with dashes. The tests see it as 2024 in file names
// and as 20240101 in the request's rqQ.
constexpr const char *kTaxPeriod = "2024----";
// Both firm codes begin with the own unit's 440300, and the comparison text drops those six
// characters, leaving 111111111 for this one.
constexpr const char *kFirm1 = "440300111111111";
constexpr const char *kFirm2 = "440300222222222";
// The own unit "440300" gives the office code "2" + "440300" + "0000".
constexpr const char *kOwnOffice = "24403000000";

// Describes the task that every test here works on: a unit list, one numeric table B1, three units
// and a single period. Much of what the tests expect follows from the widths, the order of the
// units and the missing values below, so change them together.
samples::builder::BuiltTask TaxInfoTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "TAXINFO";
  task.bbqKind = taskmodel::Pro_Type_year;
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  // Cells B2..D4: the built-in mapping's B1->D3 and B1->D4 among them.
  BuiltReport b1{"B1", "税收表", taskmodel::rkFixed, {}, {}};
  // The first row is row 2 and the first value column is B, so 乙 is row 3 and 丙 row 4. The
  // narrower field of 丙 is what the overflow case in the faulty answer test relies on.
  b1.rows = {{"甲", taskmodel::dtNumeric, 14, 3},
             {"乙", taskmodel::dtNumeric, 14, 3},
             {"丙", taskmodel::dtNumeric, 6, 2}};
  b1.valueColumns = 3;
  task.reports = {units, b1};
  // The order counts: the request test selects by record number, where 1 is this parent unit and 3
  // is kFirm2.
  task.units = {{"440300", "分局", "", "9"},
                {kFirm1, "企业一", "440300", "0"},
                {kFirm2, "企业二", "440300", "0"}};
  task.periods = {kTaxPeriod};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    if (report.name == "UL")
      return {unit.name};
    // The nine values run row by row, B2, C2, D2, B3 and so on, so D3 is at index 5 and D4 at
    // index 8. The tests index B1Values the same way.
    if (unit.code == kFirm1)
      return {"1", "1", "1", "1", "1", "1", "1", "1", "1"};
    // An empty list leaves the unit without a B1 record. B1 therefore starts with one record, and
    // the import test can watch kFirm2's being appended as the second.
    return {};
  };
  return task;
}

} // namespace

class TaxInfoFixture : public ::testing::Test {
protected:
  // Points the settings at the temporary folder and drops cached office codes before the task
  // exists, so that no map read by an earlier test in the same process leaks in. The host comes
  // last because it opens the folder that BuildTask returns.
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "settings");
    win::SetSettingsFolder((dir.path() / "settings").string());
    import::ClearZgdmCache();
    folder = samples::builder::BuildTask(dir.path(), TaxInfoTask());
    samples::builder::RegisterOwnUnit(folder, {"440300", "分局", "", "9"});
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // The names of answer files are checked against this period: 2024 passes and 2023 is refused.
    host->task->Context().CurrentBbq = kTaxPeriod;
  }
  void TearDown() override {
    // The host goes first, while the settings folder and the task folder it was opened on are
    // still in place.
    host.reset();
    import::ClearZgdmCache();
    win::SetSettingsFolder("");
  }

  // Has the Python script write an answer file from JSON and returns its path in the form the
  // import takes. The script must print nothing, and since its error output is folded in, a Python
  // failure shows up in the expectation. Path and JSON stand in single quotes on the command line,
  // so neither may contain one.
  std::string Answer(const std::string &name, const std::string &answerText) {
    const std::string path = dir.file(name);
    const std::string output = testsupport::RunCommandOutput(
        testsupport::PythonPath() + " " SYS_SOURCE_DIR "/tests/import/write_taxml.py answer '" +
        path + "' '" + gbk::ToUtf8(answerText) + "' 2>&1");
    EXPECT_EQ(output, "") << name;
    return fs::FromNative(path);
  }
  // B1's record of the unit as python3-dbf reads it: the nine data fields.
  std::vector<std::string> B1Values(const std::string &code) {
    // The host lets go of its tables before a separate process reads the file.
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + "B1.dbf";
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 5 && record[0] == kTaxPeriod && record[1] == code)
        return {record.begin() + 5, record.end()};
    return {};
  }
  // Runs an import with a fresh response object and returns the message of the exception, or an
  // empty text if the import went through. Exceptions of other types are not caught and fail the
  // test.
  std::string ImportFailure(const std::string &file) {
    import::TNsrxxResponse response(*host->task, *host->tables);
    try {
      response.ImportFile(file, 1);
    } catch (const rtl::Exception &e) {
      return e.Message;
    }
    return {};
  }

  // Declared before the host and so destroyed after it, which keeps the files on disk for as long
  // as the host may use them.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(TaxInfoFixture, RequestOfAllOrChosenUnitsPassesTheSchema) {
  import::TNsrxxRequest request(*host->task, *host->tables);
  request.Period = kTaxPeriod;
  const std::string out = fs::FromNative(dir.file("out"));
  // Of the three units only the two firms count as taxpayers.
  EXPECT_EQ(request.Export(out, 1), "导出文件生成完毕!共导出2纳税人!");
  EXPECT_EQ(request.FileName, out + "\\QorvNSRXX2024_" + kOwnOffice + ".xml");
  const std::string native = fs::ToNative(request.FileName);
  // On success xmllint prints the file name followed by "validates" to its error output, hence the
  // redirection. Comparing the whole output also catches any warning.
  EXPECT_EQ(testsupport::RunCommandOutput("xmllint --noout --schema " SYS_SOURCE_DIR
                                          "/tests/import/taxml_request.xsd '" +
                                          native + "' 2>&1"),
            native + " validates\n");
  // The file is UTF-8 while the texts here are compared in GBK, so it is converted before
  // searching.
  const std::string xml = gbk::FromUtf8(testsupport::ReadFileBytes(native));
  EXPECT_NE(xml.find("encoding=\"UTF-8\""), std::string::npos);
  // Pins the layout as well as the values: CRLF line ends and one tab for each level.
  EXPECT_NE(xml.find("\r\n\t<swjgDm>24403000000</swjgDm>\r\n\t<sssq>\r\n\t\t<rqQ>20240101</rqQ>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("cnName=\"国家税务局重点税源纳税人识别号导入\""), std::string::npos);

  // Record 1 is the summary unit: passed over. A foreign number is too.
  request.Selection = "1,3,x,99";
  EXPECT_EQ(request.Export(out, 1), "导出文件生成完毕!共导出1纳税人!");
  // The second export has the same period and office and so the same file name. That kFirm1 is
  // gone shows that the earlier file was replaced, not added to.
  const std::string chosen = gbk::FromUtf8(testsupport::ReadFileBytes(native));
  EXPECT_EQ(chosen.find(kFirm1), std::string::npos);
  EXPECT_NE(chosen.find(kFirm2), std::string::npos);
}

TEST_F(TaxInfoFixture, OfficeCodeFromTheUsersMapOrTheUnitCode) {
  // Without a map entry the code is "2", the unit code and zeros up to eleven characters: 2 +
  // 123456 + 0000. This lookup also fills the cache before the map file is written, which the
  // check of 440300 below depends on.
  EXPECT_EQ(import::TaxOfficeCode(*host->task, "123456"), "21234560000");
  // A long unit code is cut to its first ten characters, giving eleven again with the leading 2.
  EXPECT_EQ(import::TaxOfficeCode(*host->task, "12345678901234"), "21234567890");
  // Each line holds an office code, blanks and a unit code. The two lines differ in the number of
  // blanks.
  testsupport::WriteFileBytes(dir.path() / "settings" / import::ZgdmFileName,
                              "14403001234  440300\r\n99999999999 X\r\n");
  // Cached until the dialogs clear it.
  EXPECT_EQ(import::TaxOfficeCode(*host->task, "440300"), "24403000000");
  import::ClearZgdmCache();
  // With the cache cleared the file is read, and its entry wins over the code derived from the
  // unit.
  EXPECT_EQ(import::TaxOfficeCode(*host->task, "440300"), "14403001234");
}

TEST_F(TaxInfoFixture, AnswerNamesAreCheckedBeforeReading) {
  // The content is the same in all cases, so only the name can decide the result.
  const std::string answerText = R"({"taxpayers":[]})";
  struct TCase {
    const char *name;
    std::string reason;
  } cases[] = {
      {"QorvNSRX2024_24403009999.xml", ""}, // offices differ after the seventh character
      {"QorvNSRXX2024_24403000000.xml",
       std::string("xml文件名不符合命名规则!请参考帮助中的文件命名规则!") +
           import::AnswerFileNameRule},
      {"QorvNSRX2023_24403000000.xml", "当前需要对比的数据期:2024与xml 文件数据期:2023不符合!"},
      {"QorvNSRX2024_14403000000.xml",
       "当前需要对比的税务机关:2440300与xml 文件中的税务机关:1440300不符合!"},
  };
  // An empty reason means the name is accepted. The refused cases are an additional X as in the
  // request's name, another year, and an office whose first seven characters are 1440300 instead
  // of 2440300.
  for (const TCase &c : cases)
    EXPECT_EQ(import::CheckAnswerFile(*host->task, Answer(c.name, answerText), 1), c.reason)
        << c.name;
  EXPECT_EQ(import::CheckAnswerFile(*host->task, fs::FromNative(dir.file("none.xml")), 1),
            "文件不存在!");
}

TEST_F(TaxInfoFixture, AnswerImportsIntoTheMappedCellsSummingRepeatedGroups) {
  const std::string file =
      Answer("QorvNSRX2024_24403000000.xml",
             std::string(R"({"taxpayers":[{"id":")") + kFirm1 +
                 R"(","groups":[["zzsZb",{"syslXse":"12345","jyzsXse":"2000"}],)"
                 R"(["zzsZb",{"syslXse":"1000"}]]},)"
                 R"({"id":")" +
                 kFirm2 +
                 R"(","groups":[["zzsZb",{"msXse":"7","jyzsXse":"70"}]]},)"
                 R"({"id":"440300999","groups":[]}]})");
  // Another program holding B1 open reads the new values through its
  // handle.
  const std::string d3 =
      taskmodel::FileReportOf(*host->task, "B1")->DataCellByRef("D3")->FieldName();
  // The callback decides whether the other handle sees the finished import: it walks all records,
  // keeps kFirm1's D3 and asks for both the changed value and the appended second record. The loop
  // ends at the first nonzero return code, which includes the end of the file.
  testsupport::THeldTable other(host->task->Paths().DataSetPath() + "B1.dbf", [&](xbase::Data4 *d) {
    std::string value;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      if (rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) == kFirm1)
        value = rtl::Trim(xbase::f4str(xbase::d4field(d, d3)));
    return xbase::d4recCount(d) == 2 && value == "13.345";
  });
  // The other handle must be open before the import starts, otherwise it would prove nothing about
  // sharing.
  ASSERT_TRUE(other.Holding());
  import::TNsrxxResponse response(*host->task, *host->tables);
  // The count is of taxpayers in the answer: 440300999 matches no unit of the task and is still
  // one of the three.
  EXPECT_EQ(response.ImportFile(file, 1), "数据导入完毕!共导入3户数据!");
  host->tables->CloseAll();
  EXPECT_TRUE(other.Finish());
  // D3 holds (12345 + 1000) / 1000 and D4 2000 / 1000; the rest stays.
  EXPECT_EQ(B1Values(kFirm1),
            (std::vector<std::string>{"1.0000", "1.0000", "1.0000", "1.0000", "1.0000", "13.3450",
                                      "1.0000", "1.0000", "2.0000"}));
  // A unit without a B1 record gets one; B1->D6 is no cell of B1.
  const std::vector<std::string> appended = B1Values(kFirm2);
  // Stops the test here if no record was appended, since index 8 would then lie outside the list.
  ASSERT_EQ(appended.size(), 9u);
  // jyzsXse 70 / 1000 = 0.07.
  EXPECT_EQ(appended[8], "0.0700");
}

TEST_F(TaxInfoFixture, AFaultyAnswerIsNamedAndNothingIsWritten) {
  const std::string firm = kFirm1;
  // Each case fails at a different stage: the root element, the reading of a number, and the fit
  // into the field. In the last, 99999000 / 1000 = 99999, which with two decimals needs eight
  // characters where D4 has six.
  struct TCase {
    std::string answerText, message;
  } cases[] = {
      {R"({"root":"other","taxpayers":[]})", "不是税务机关的返回文件"},
      {R"({"taxpayers":[{"id":")" + firm + R"(","groups":[["zzsZb",{"syslXse":"12x"}]]}]})",
       "的值\"12x\"不是数字"},
      // 9999 thousands do not fit D4's field of 6 with 2 decimals.
      {R"({"taxpayers":[{"id":")" + firm +
           R"(","groups":[["zzsZb",{"syslXse":"5000","jyzsXse":"99999000"}]]}]})",
       "超出了它的宽度6"},
  };
  for (const TCase &c : cases) {
    const std::string message = ImportFailure(Answer("QorvNSRX2024_24403000000.xml", c.answerText));
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    // In the width case D3's own value was good and would have become 5. That it is still 1 shows
    // that one bad value holds back the others too.
    EXPECT_EQ(B1Values(kFirm1)[5], "1.0000") << c.message;
  }
  // A failed verification lists the taxpayers and writes nothing.
  import::TNsrxxResponse response(*host->task, *host->tables);
  EXPECT_EQ(
      response.ImportFile(
          Answer("QorvNSRX2024_24403000000.xml", R"({"returnCode":"0000","failed":["A","B"]})"), 1),
      "纳税人校验失败!共2纳税人没通过校验！");
  EXPECT_EQ(response.FailedIds, (std::vector<std::string>{"A", "B"}));
}

TEST_F(TaxInfoFixture, ReadOnlyLoginOrProtectedTaskImportsNothing) {
  const std::string file = Answer("QorvNSRX2024_24403000000.xml", R"({"taxpayers":[]})");
  // Protection is tested first and then lifted, so that the second message can only come from the
  // login.
  host->task->Options().InProtect = true;
  EXPECT_NE(ImportFailure(file).find("保护状态"), std::string::npos);
  host->task->Options().InProtect = false;
  // These three settings together make the login read-only. The comparison test lifts the state
  // again by turning off the need for a password alone.
  host->task->Options().SetLoginUser("reader");
  host->task->Options().SetPasswordNeeded(true);
  host->task->LoginUser.UserRole = 2;
  EXPECT_EQ(ImportFailure(file), "只读用户，不能编辑！");
}

TEST_F(TaxInfoFixture, ComparisonTextHasAColumnPerMappingLine) {
  const std::string file =
      Answer("QorvNSRX2024_24403000000.xml", std::string(R"({"taxpayers":[{"id":")") + kFirm1 +
                                                 R"(","groups":[["zzsZb",{"jyzsXse":"2500"}]]}]})");
  import::TNsrxxResponse response(*host->task, *host->tables);
  const std::string text = response.Convert(file, 1);
  // Column names are the mapping targets with an underscore in place of the arrow, and the
  // comparison looks values up by these names.
  const std::string header = text.substr(0, text.find("\r\n"));
  EXPECT_TRUE(header.starts_with("ID,NAME,D6,B1_D3,B1_D4,B1_D5,")) << header;
  const std::string line = text.substr(text.find("\r\n") + 2);
  // The id from its seventh character; B1->D3 is a numeric cell: "0";
  // B1->D4 2.5; B1->D5 and beyond name no cell of B1: empty.
  const std::string expected = std::string("111111111,") + kFirm1 + ",,0,2.5,,,";
  // Only the start of the line is compared, so columns added at the end of the mapping do not
  // disturb the test.
  EXPECT_EQ(line.substr(0, expected.size()), expected);
}

// The answer's comparison text against the task: a value that differs, a
// taxpayer only the answer has, a unit only the task has; then the
// differing value written back and the failed rows exported.
TEST_F(TaxInfoFixture, ComparisonOfAnAnswerWithTheTaskAndItsWriteBack) {
  // The task's own mapping takes the place of the built-in one and must exist before the answer is
  // converted. Its two lines are the two candidates expected below.
  testsupport::WriteFileBytes(folder / "_Resource" / import::ZgMappingFileName,
                              "syslXse=B1->D3\r\njyzsXse=B1->D4\r\n");
  const std::string answer =
      Answer("QorvNSRX2024_24403000000.xml",
             std::string(R"({"taxpayers":[{"id":")") + kFirm1 +
                 R"(","groups":[["zzsZb",{"syslXse":"5000","jyzsXse":"1000.05"}]]},)"
                 R"({"id":"440300999999999","groups":[["zzsZb",{"syslXse":"1"}]]}]})");
  import::TNsrxxResponse response(*host->task, *host->tables);
  const std::string text = fs::FromNative(dir.file("compare.TXT"));
  response.ConvertToFile(answer, text, 1);

  import::TTaxComparison comparison(*host->task, *host->tables);
  ASSERT_TRUE(comparison.Build(kTaxPeriod, text));
  EXPECT_EQ(comparison.Candidates, (std::vector<std::string>{"B1->D3", "B1->D4"}));
  // kFirm1 differs in D3 only: 5000 / 1000 = 5 against 1 in the task.
  ASSERT_EQ(comparison.RowsOf(import::ComparedDiffering).size(), 1u);
  // RowsOf returns indices into Rows, not rows. They are fetched anew after each Build.
  const import::TComparisonRow &row =
      comparison.Rows[static_cast<std::size_t>(comparison.RowsOf(import::ComparedDiffering)[0])];
  EXPECT_EQ(row.UserId, kFirm1);
  EXPECT_EQ(row.Source.at("B1_D3"), "5");
  // The one row only in the answer is 440300999999999, and the one only in the task is kFirm2. The
  // summary unit is not reported as missing.
  ASSERT_EQ(comparison.RowsOf(import::OnlyInSource).size(), 1u);
  ASSERT_EQ(comparison.RowsOf(import::OnlyInTask).size(), 1u);
  // 1.00005 and 1 agree within the tolerance: comparing D4 alone agrees.
  comparison.Compared = {"b1->d4"};
  ASSERT_TRUE(comparison.Build(kTaxPeriod, text));
  EXPECT_EQ(comparison.RowsOf(import::ComparedAgreeing).size(), 1u);

  // An empty list compares all candidates again, so D3 differs once more and there is a failed row
  // to export and write back.
  comparison.Compared.clear();
  ASSERT_TRUE(comparison.Build(kTaxPeriod, text));
  const std::vector<int> failed = comparison.RowsOf(import::ComparedDiffering);
  const std::string workbook = dir.file("failed.xlsx");
  import::ExportFailedRows(comparison, failed, fs::FromNative(workbook));
  // Reads the workbook with openpyxl. Under the heading b1_d3 the answer's 5 stands above the
  // task's 1, and repr would show quotes if they had been stored as text.
  EXPECT_EQ(gbk::FromUtf8(testsupport::RunCommandOutput(
                testsupport::PythonPath() +
                " -c \"import sys, openpyxl; s = openpyxl.load_workbook(sys.argv[1]).active; "
                "print(s.title, s['A3'].value, s['C4'].value, repr(s['C6'].value), "
                "repr(s['C7'].value))\" '" +
                workbook + "' 2>&1")),
            "征管对比不成功的数据 有1户数据对比不成功 b1_d3 5 1\n");

  // A read-only login writes nothing back.
  host->task->Options().SetLoginUser("reader");
  host->task->Options().SetPasswordNeeded(true);
  host->task->LoginUser.UserRole = 2;
  EXPECT_THROW(comparison.WriteBack(failed, {"B1->D3"}), rtl::Exception);
  // The refused write must also leave the row's state alone, or it would look settled without
  // being so.
  EXPECT_EQ(comparison.Rows[static_cast<std::size_t>(failed[0])].Option, import::ComparedDiffering);
  host->task->Options().SetPasswordNeeded(false);
  // Writes the answer's value into the listed cell and marks the row as agreeing without another
  // Build.
  comparison.WriteBack(failed, {"B1->D3"});
  EXPECT_EQ(comparison.Rows[static_cast<std::size_t>(failed[0])].Option, import::ComparedAgreeing);
  EXPECT_EQ(B1Values(kFirm1)[5], "5.0000");
  EXPECT_EQ(B1Values(kFirm1)[8], "1.0000");
}

} // namespace importtest
