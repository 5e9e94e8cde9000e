// Tax-collection tables as the collection system leaves them (text tables
// written here, xBase tables by python3-dbf) imported into the small
// import task; the tables read back by python3-dbf.
#include "import/taxcollect/tax_collection_import.h"

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_case.h"
#include "taskmodel/task/task.h"
#include "taskmodel/task/task_options.h"
#include "tests/import/import_fixture.h"
#include "tests/support/held_table.h"

namespace importtest {

class TaxCollectionFixture : public ImportFixture {
protected:
  import::TZgdbImport Importer(std::vector<std::string> files) {
    import::TZgdbImport importer(*host->task, *host->tables, questions);
  importer.Files = std::move(files);
  return importer;
} std::string FailFile(const std::string &base) {
  return fs::ReadFile(fs::FromNative((dir.path() / "Fail" / (base + "_~.txt")).string()))
      .value_or("<none>");
}
}; // namespace importtest

TEST(TaxCollectionValues, QuotesAndEscapesReadBackAsSent) {
  struct TCase {
    const char *line;
    std::vector<std::string> values;
  } cases[] = {
      {"a,\"b,c\",d", {"a", "b,c", "d"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      // An unknown escape keeps its backslash instead of cutting the value.
      {"C:\\x\\y,a\\nb,\\\\", {"C:\\x\\y", "a\nb", "\\"}},
  };
  for (const TCase &c : cases) {
    std::vector<std::string> values;
    const std::string line = c.line;
    for (std::size_t at = 0; at <= line.size();)
      values.push_back(import::NextZgdbValue(line, at, ','));
    EXPECT_EQ(values, c.values) << c.line;
    std::string again = import::FailFileLine(values);
    again.resize(again.size() - 2);
    std::vector<std::string> reread;
    for (std::size_t at = 0; at <= again.size();)
      reread.push_back(import::NextZgdbValue(again, at, ','));
    // Escapes aside, the fail file gives back the values.
    if (std::string(c.line).find('\\') == std::string::npos) {
      EXPECT_EQ(reread, c.values) << again;
    }
  }
}

TEST_F(TaxCollectionFixture, TextAndXbaseTablesFillTheirCellsAndFailFilesKeepTheRest) {
  const std::string text = Source("ZG.txt", "ID\tNAME\tFA_B2\tFB_B5\r\n"
                                            "A1\t新名\t12.5\t\"X\tY\"\r\n"
                                            "A1\t新名\t3\tWIDE5\r\n"
                                            "A9\t\"未知,一\"\t1\tZ\r\n"
                                            "A8\t未知二\t2\tZ\r\n"
                                            "\tnoid\t3\tZ\r\n");
  const std::string table = dir.file("ZG2.dbf");
  EXPECT_EQ(
      testsupport::RunCommandOutput(
          testsupport::PythonPath() +
          " -c \"import dbf,sys; t=dbf.Table(sys.argv[1], 'ID C(18); BBQ C(8); FB_B4 N(6,0)'); "
          "t.open(dbf.READ_WRITE); t.append(('A1','202401','7')); t.close()\" '" +
          table + "' 2>&1"),
      "");
  // The first unknown unit is declined for the rest of the run.
  questions.answers = {import::AnswerSecond | import::AnswerNeverAsk};
  // Another program holding FB open reads A1's new code through its handle.
  testsupport::THeldTable other(host->task->Paths().DataSetPath() + "FB.dbf", [](xbase::Data4 *d) {
    std::string codes;
    for (int rc = xbase::d4top(d); rc == 0; rc = xbase::d4skip(d, 1))
      codes += rtl::Trim(xbase::f4str(xbase::d4field(d, "USERID"))) + "=" +
               xbase::f4str(xbase::d4fieldJ(d, xbase::d4numFields(d))) + ";";
    return codes.find("A1=X\tY") != std::string::npos;
  });
  ASSERT_TRUE(other.Holding());
  import::TZgdbImport importer = Importer({text, fs::FromNative(table)});
  importer.Run();
  host->tables->CloseAll();
  EXPECT_TRUE(other.Finish());
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_NE(questions.asked[0].find("找不到用户：\"A9(未知,一)\""), std::string::npos);
  EXPECT_EQ(importer.Imported, 2);
  EXPECT_EQ(Values("FA", "A1")[0], "12.5000");
  // "WIDE5" does not fit the code's 4 bytes: that whole line fails.
  EXPECT_EQ(Values("FB", "A1"), (std::vector<std::string>{"1.0000", "1.0000", "7.0000", "X\tY"}));
  EXPECT_EQ(FailFile("ZG"), "ID,NAME,FA_B2,FB_B5\r\n"
                            "A1,新名,3,WIDE5\r\n"
                            "A9,\"未知,一\",1,Z\r\n"
                            "A8,未知二,2,Z\r\n"
                            ",noid,3,Z\r\n");
  EXPECT_EQ(FailFile("ZG2"), "<none>");
  EXPECT_EQ(RecordOf("UL", "A8"), std::vector<std::string>{});
}

TEST_F(TaxCollectionFixture, AFaultyTableIsNamedAndTheUserChoosesToGoOn) {
  struct TCase {
    const char *name, *text, *message;
  } cases[] = {
      {"NOID.txt", "NAME,FA_B2\r\nx,1\r\n", "缺少ID字段!"},
      {"BAD.txt", "ID,FA_ZZ\r\nA1,1\r\n", "FA_ZZ不是合法的字段名!"},
      {"BOTH.txt", "ID,FA_B2\tX\r\nA1,1\r\n", "文本文件第一行必须以\",\",或者TAB分割!"},
      {"NODATA.txt", "ID,NAME\r\nA1,x\r\n", "至少需要一个数据字段!"},
  };
  std::vector<std::string> files;
  for (const TCase &c : cases) {
    files.push_back(Source(c.name, c.text));
    questions.answers.push_back(import::AnswerFirst);
  }
  files.push_back(Source("GOOD.txt", "ID,FA_B3\r\nA1,44\r\n"));
  import::TZgdbImport importer = Importer(files);
  importer.Run();
  ASSERT_EQ(questions.asked.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_NE(questions.asked[i].find(cases[i].message), std::string::npos) << questions.asked[i];
  EXPECT_EQ(Values("FA", "A1")[1], "44.0000");

  // "否" ends the run; what came before stays.
  questions.answers = {import::AnswerSecond};
  import::TZgdbImport stopped = Importer({files[0], Source("LATE.txt", "ID,FA_B4\r\nA1,5\r\n")});
  EXPECT_THROW(stopped.Run(), rtl::ECancelException);
  EXPECT_EQ(Values("FA", "A1")[2], "1.0000");
}

TEST_F(TaxCollectionFixture, AReadOnlyLoginOrProtectedTaskWritesNothing) {
  const std::string file = Source("ZG.txt", "ID,FA_B2\r\nA1,9\r\n");
  host->task->Options().InProtect = true;
  EXPECT_THROW(Importer({file}).Run(), rtl::Exception);
  host->task->Options().InProtect = false;
  host->task->Options().SetLoginUser("reader");
  host->task->Options().SetPasswordNeeded(true);
  host->task->LoginUser.UserRole = 2;
  EXPECT_THROW(Importer({file}).Run(), rtl::Exception);
  EXPECT_EQ(Values("FA", "A1")[0], "1.0000");
}

} // namespace importtest
