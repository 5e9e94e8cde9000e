// CTAIS table pairs made by python3-dbf: a report code mapped to two
// reports, pairs whose rows or dates are wrong, and the user's stop.
#include "import/ctais_reader.h"

#include <gtest/gtest.h>

#include "platform/rtl/exception.h"
#include "platform/win/settings_store.h"
#include "tests/import/import_fixture.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// Tests write table pairs with Pair or GoodPair, give the main-table paths to Importer, and judge
// the run by questions, InvalidSources and the stored values.
class CtaisFixture : public ImportFixture {
protected:
  void SetUp() override {
    ImportFixture::SetUp();
    std::filesystem::create_directories(dir.path() / "settings");
    win::SetSettingsFolder((dir.path() / "settings").string());
    // Blanks and a lower-case code: codes compare without case.
    std::ofstream(dir.path() / "settings" / import::CtaisReportTableName, std::ios::binary)
        << "r02\tFB+FA\r\nR03\tNOPE\r\n";
  }
  void TearDown() override { win::SetSettingsFolder(""); }

  // Writes the pair "<name>" (its second character "Z") and its "F" table.
  std::string Pair(const std::string &name, const std::string &main, const std::string &detail) {
    const std::filesystem::path path = dir.path() / name;
    // main and detail are JSON lists of rows put in single quotes for the shell, so neither may
    // hold a single quote.
    const std::string output = testsupport::RunCommandOutput(
        testsupport::PythonPath() + " " + SYS_SOURCE_DIR "/tests/import/write_sources.py ctais '" +
        path.string() + "' '" + main + "' '" + detail + "' 2>&1");
    // stderr is joined to the output, so a Python error shows here as text; a good run prints
    // nothing.
    EXPECT_EQ(output, "") << name;
    return fs::FromNative(path.string());
  }
  // Sequence "1" as report R02 (FB's four rows, then FA's six) of the date.
  std::string GoodPair(const std::string &name, const std::string &date) {
    // Detail rows pair a sequence with one value. These four go to FB and the loop adds 10 to 15
    // for FA: ten rows, exactly what FB+FA takes.
    std::string detail = R"([["1","1"],["1","2"],["1","3"],["1","W"])";
    for (int i = 10; i < 16; ++i)
      detail += R"(,["1",")" + std::to_string(i) + "\"]";
    return Pair(name, R"([["1","R02",")" + date + "\"]]", detail + "]");
  }
  std::unique_ptr<import::TImportYBPkgCtaisZF> Importer(std::vector<std::string> lines) {
    auto importer =
        std::make_unique<import::TImportYBPkgCtaisZF>(*host->task, *host->tables, questions);
    importer->MappingLines = std::move(lines);
    // Units are keyed by the digits in the file name. Both numbers lead to A2, so either pair
    // would fill the same unit.
    importer->UnitMapLines = {"1000001\tA2", "1000002\tA2"};
    return importer;
  }
};

TEST_F(CtaisFixture, ACodeMappedToTwoReportsFillsThemFromFollowingRows) {
  const std::string pair = GoodPair("KZB1000001.DBF", "20240131");
  auto importer = Importer({pair});
  importer->RunImport();
  EXPECT_TRUE(questions.errors.empty());
  EXPECT_EQ(importer->ImportedCount(), 1);
  // The order in the mapping, FB+FA, decides which report takes rows first: rows 1 to 4 go to FB,
  // 5 to 10 to FA. Numbers come back with four decimals, the text W unchanged.
  EXPECT_EQ(Values("FB", "A2"), (V{"1.0000", "2.0000", "3.0000", "W"}));
  EXPECT_EQ(Values("FA", "A2"),
            (V{"10.0000", "11.0000", "12.0000", "13.0000", "14.0000", "15.0000"}));
}

TEST_F(CtaisFixture, ABrokenPairIsListedWithNothingWrittenAndTheNextGoesOn) {
  struct Case {
    const char *name;
    std::string main, detail;
    const char *message;
  };
  // FB+FA needs ten detail rows: eleven leave one over, two run out within FB. The date cases have
  // a single row yet expect the period message, so the date must be judged before the rows run
  // out.
  const Case cases[] = {
      // A row of sequence 1 is left over after its reports took theirs: the
      // message names the reports.
      {"rows left over", R"([["1","R02","20240131"]])",
       R"([["1","1"],["1","2"],["1","3"],["1","W"],["1","10"],["1","11"],["1","12"],
           ["1","13"],["1","14"],["1","15"],["1","9"]])",
       "R_SJ_XH:1\r\n目的报表：FB+FA"},
      {"year 1899", R"([["1","R02","18990131"]])", R"([["1","1"]])", import::BadPeriodText},
      {"month 13", R"([["1","R02","20041331"]])", R"([["1","1"]])", import::BadPeriodText},
      {"rows run out", R"([["1","R02","20240131"]])", R"([["1","1"],["1","2"]])", "d4skip error!"},
      {"not a number", R"([["1","R02","20240131"]])",
       R"([["1","x"],["1","2"],["1","3"],["1","W"],["1","10"],["1","11"],["1","12"],
           ["1","13"],["1","14"],["1","15"]])",
       "不是数字"},
  };
  for (const Case &c : cases) {
    SetUp();
    // Errors kept from an earlier case would break the count of one below.
    questions = ScriptedImportHost();
    const std::string bad = Pair("KZB1000002.DBF", c.main, c.detail);
    const std::string good = GoodPair("KZB1000001.DBF", "20240131");
    // The bad pair comes first, so the good pair's import shows that the run went on past it.
    auto importer = Importer({bad, good});
    importer->RunImport();
    ASSERT_EQ(questions.errors.size(), 1u) << c.name;
    EXPECT_NE(questions.errors[0].find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(importer->InvalidSources, (V{bad, import::TImportYBPkgCtaisZF::DetailTableFile(bad)}))
        << c.name;
    EXPECT_EQ(Values("FB", "A2"), (V{"1.0000", "2.0000", "3.0000", "W"})) << c.name;
    EXPECT_EQ(importer->ImportedCount(), 1) << c.name;
  }
}

TEST_F(CtaisFixture, StoppingInAQuestionEndsTheWholeRun) {
  // R03 names a report the task lacks: the question offers "中止".
  const std::string first = Pair("KZB1000002.DBF", R"([["1","R03","20240131"]])", R"([["1","1"]])");
  // A sound pair after the stopped one: were the run to go on, FB would get a record for A2.
  const std::string second = GoodPair("KZB1000001.DBF", "20240131");
  questions.answers = {import::AnswerSecond};
  auto importer = Importer({first, second});
  // The stop leaves RunImport as an exception and is not listed among the errors, unlike a broken
  // pair.
  EXPECT_THROW(importer->RunImport(), rtl::ECancelException);
  EXPECT_EQ(questions.asked.size(), 1u);
  EXPECT_TRUE(questions.errors.empty());
  EXPECT_TRUE(RecordOf("FB", "A2").empty());
}

TEST(CtaisNamesTest, PairFilesAndPeriods) {
  EXPECT_EQ(import::TImportYBPkgCtaisZF::MainTableFile("C:\\d\\KFB1000001.DBF"),
            "C:\\d\\KZB1000001.DBF");
  EXPECT_EQ(import::TImportYBPkgCtaisZF::DetailTableFile("KZB1000001.DBF"), "KFB1000001.DBF");
  EXPECT_EQ(import::TImportYBPkgCtaisZF::PeriodOfDate("20040531"), "200405--");
  // Years 1899 and 3000 fall outside the accepted range; then come month 13, a text too short and
  // one with letters.
  for (const char *bad : {"18991231", "30000101", "20041301", "2004", "abcd0101"})
    EXPECT_THROW(import::TImportYBPkgCtaisZF::PeriodOfDate(bad), rtl::Exception) << bad;
}

} // namespace

} // namespace importtest
