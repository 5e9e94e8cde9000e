// The readers of other systems' files over sources their own writers made:
// GCRS data with their index, RSW tables through python3-dbf. Each reader's
// damage table pins what a broken file reads as.
#include <gtest/gtest.h>

#include <fstream>

#include "import/gcrs_reader.h"
#include "import/monthly_imports.h"
#include "import/unit_code_map.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/sheet_cell.h"
#include "taskmodel/reports/report.h"
#include "tests/import/import_fixture.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// Adds source files to the built task; they are written into the same temporary directory, which
// the fixture owns for the length of one test.
class ReaderFixture : public ImportFixture {
protected:
  // Has the Python script write the source, then returns its path in the form the importers take.
  // The arguments stand in single quotes in a shell command, so none of them may hold a single
  // quote. For "gcrs" the specs are JSON pairs of type and width, for "rsw" a table's field list.
  std::string Write(const std::string &kind, const std::string &name, const std::string &specs,
                    const std::string &records) {
    const std::filesystem::path path = dir.path() / name;
    const std::string output = testsupport::RunCommandOutput(
        testsupport::PythonPath() + " " + SYS_SOURCE_DIR "/tests/import/write_sources.py " + kind +
        " '" + path.string() + "' '" + specs + "' '" + records + "' 2>&1");
    // Error output is joined to normal output by 2>&1, so a Python traceback fails here and is
    // shown, instead of surfacing later as a puzzling import error.
    EXPECT_EQ(output, "") << name;
    return fs::FromNative(path.string());
  }
  // For contents the writer script would not produce; binary mode keeps the bytes exactly as
  // given, which matters where a case turns on the file's length.
  void WriteBytes(const std::string &name, const std::string &bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
  }
};

// The values of both records run on in one text, each followed by the separator, the last one too;
// the C field of each record is left out.
TEST_F(ReaderFixture, GcrsRecordsGiveTheirNumberFieldsInOrder) {
  const std::string data =
      Write("gcrs", "G001.DAT", R"([["C",10],["N",8]])", R"([["企业甲", "12.5"], ["x", "-3"]])");
  EXPECT_EQ(import::ReadGcrsRecord(data, ','), "12.5,-3,");
}

TEST_F(ReaderFixture, DamagedGcrsFilesAreRefusedNamingTheFile) {
  struct Case {
    const char *name;
    const char *index; // nullptr: no index file
    std::string data;
    // Only a part of the expected message, since the full text can hold the temporary directory's
    // path, which the test cannot know beforehand.
    const char *message;
  };
  // In these indexes the second number is the record count and the fourth the field count, with
  // type and width pairs after them. "half a record" declares 2 records of 10 + 8 bytes, 36 in
  // all, over 30 bytes of data. The last case has 10 * 999999999 = 9999999990 bytes a record, and
  // 999999999 of those come to about 1.0e19, above the signed 64-bit limit of about 9.2e18.
  const Case cases[] = {
      {"no index", nullptr, "12", "G.idx 不存在"},
      {"counts not numbers", "1 x 0 1 N,2", "12", "记录数或字段数不是整数"},
      {"more fields than listed", "1 1 0 3 N,2 N,2", "1234", "多于列出的字段"},
      {"field without width", "1 1 0 1 N2", "12", "字段N2"},
      // The declared records run past the data: refused, never read.
      {"records past the data", "1 999999999 0 1 N,8", "12345678", "小于索引"},
      {"half a record", "1 2 0 2 C,10 N,8", std::string(30, '1'), "小于索引"},
      {"no fields", "1 999999999 0 0", "12345678", "没有字段"},
      // Counts whose product passes 64 bits.
      {"bytes past any integer",
       "1 999999999 0 10 N,999999999 N,999999999 N,999999999 N,999999999 N,999999999 "
       "N,999999999 N,999999999 N,999999999 N,999999999 N,999999999",
       "12345678", "999999999个记录，每个9999999990字节"},
  };
  for (const Case &c : cases) {
    // The cases share one file name, so an index left by an earlier case would otherwise serve a
    // case that needs none. Removing a file that is not there is no error.
    std::filesystem::remove(dir.path() / "G.idx");
    if (c.index)
      WriteBytes("G.idx", c.index);
    WriteBytes("G.DAT", c.data);
    try {
      import::ReadGcrsRecord(fs::FromNative((dir.path() / "G.DAT").string()), ',');
      ADD_FAILURE() << c.name;
    } catch (const rtl::Exception &e) {
      EXPECT_NE(e.Message.find(c.message), std::string::npos) << c.name << ": " << e.Message;
    }
  }
  // Found by fuzzing: fields of width 0 declared for a billion records, and
  // counts whose product passes 64 bits; both refused before any record is
  // read.
  const std::pair<const char *, const char *> found[] = {
      {"gcrs_zero_width", "字段N,0"},
      {"gcrs_size_overflow", "的长度8小于索引"},
  };
  for (const auto &[name, message] : found) {
    // Data and index are copied under one stem, because the reader looks for the index beside the
    // data file by its name, as G.idx for G.DAT.
    for (const char *ext : {".DAT", ".idx"})
      std::filesystem::copy_file(std::string(SYS_SOURCE_DIR "/tests/import/fixtures/") + name + ext,
                                 dir.path() / (std::string(name) + ext));
    try {
      import::ReadGcrsRecord(fs::FromNative((dir.path() / name).string() + ".DAT"), ',');
      ADD_FAILURE() << name;
    } catch (const rtl::Exception &e) {
      EXPECT_NE(e.Message.find(message), std::string::npos) << name << ": " << e.Message;
    }
  }
}

// Six records a unit for FA's six rows; a leading column numbering the
// records is no value column, and three trailing records make no unit.
constexpr const char *kRswSpecs = "Z_DM C(6); MC C(20); XH1 N(4,0); A1 N(12,2)";

// Builds 15 records as JSON: six each for units 000001 and 000002, then three for 000003. A value
// is unit * 100 + row + 0.5, so unit 2, row 3 holds 203.5 and a value landing in the wrong unit or
// row shows at once.
std::string RswRecords() {
  std::string json = "[";
  for (int unit = 1; unit <= 2; ++unit)
    for (int row = 1; row <= 6; ++row)
      json += "[\"00000" + std::to_string(unit) + "\", \"单位\", " + std::to_string(row) + ", " +
              std::to_string(unit * 100 + row) + ".5],";
  // The records from the loop each end in a comma, so this last piece must follow them and close
  // the array without one.
  json += R"(["000003", "余", 1, 1], ["000003", "余", 2, 2], ["000003", "余", 3, 3]])";
  return json;
}

// One table feeds two units: 000001 and 000002 reach A1 and A2 through the map's A01 and A02. The
// 2401 in the file name agrees with the fixture's period 202401--, where Values looks for the
// records.
TEST_F(ReaderFixture, RswHistoryTablesFillOneUnitPerRowsOfTheReport) {
  const std::string table = Write("rsw", "A0012401.DBF", kRswSpecs, RswRecords());
  questions.answers = {import::AnswerFirst}; // overwrite A1
  import::TImportYuebaoRsw importer(*host->task, *host->tables, questions);
  importer.MappingLines = {table + "->FA"};
  importer.UnitMapLines = import::NormalizeUnitTable({"A01..A02\tA1..A2"});
  importer.RunImport();
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  // Only A1 has a record in the period to overwrite; A2 is listed without one and is written
  // without a question.
  EXPECT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(importer.ImportedCount(), 2);
  EXPECT_EQ(Values("FA", "A1"),
            (V{"101.5000", "102.5000", "103.5000", "104.5000", "105.5000", "106.5000"}));
  EXPECT_EQ(Values("FA", "A2"),
            (V{"201.5000", "202.5000", "203.5000", "204.5000", "205.5000", "206.5000"}));
}

// The values of an RSW table land as its numbers stand: zero, signs,
// places with leading zeros, a whole part of many digits, a null field.
TEST_F(ReaderFixture, RswNumbersLandAsTheTableHoldsThem) {
  const std::string table =
      Write("rsw", "A0012401.DBF", kRswSpecs,
            R"([["000001", "甲", 1, 0], ["000001", "甲", 2, -1.25], ["000001", "甲", 3, 0.05],
                ["000001", "甲", 4, 1234567.89], ["000001", "甲", 5, null],
                ["000001", "甲", 6, 100]])");
  questions.answers = {import::AnswerFirst}; // overwrite A1
  import::TImportYuebaoRsw importer(*host->task, *host->tables, questions);
  importer.MappingLines = {table + "->FA"};
  importer.UnitMapLines = import::NormalizeUnitTable({"A01\tA1"});
  importer.RunImport();
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  // The null in row 5 lands as 0.0000, not as "NULL", which is what an empty value in a text line
  // gives.
  EXPECT_EQ(Values("FA", "A1"),
            (V{"0.0000", "-1.2500", "0.0500", "1234567.8900", "0.0000", "100.0000"}));
}

// Four tables, each broken in its own way, come before the good one, so the good one's values show
// that the run went on after every refusal.
TEST_F(ReaderFixture, BadRswTablesAreListedAndTheOthersGoOn) {
  const std::string good = Write("rsw", "A0012401.DBF", kRswSpecs, RswRecords());
  WriteBytes("A0022401.DBF", "not a table at all");
  const std::string garbage = fs::FromNative((dir.path() / "A0022401.DBF").string());
  // Only columns numbering the records: no value column is left.
  const std::string textOnly = Write("rsw", "A0032401.DBF", "Z_DM C(6); XH1 N(4,0); XH2 N(4,0)",
                                     R"([["000001", 1, 1], ["000001", 2, 2]])");
  // Six records would fill FA's rows; what is wrong is the key column, named DM where the reader
  // asks for Z_DM.
  const std::string noKey = Write("rsw", "A0042401.DBF", "DM C(6); A1 N(12,2)",
                                  R"([["000001", 1], ["000001", 2], ["000001", 3],
                                      ["000001", 4], ["000001", 5], ["000001", 6]])");
  // Holds the same records as the good table, so only its name, with six characters before the
  // extension instead of eight, can cause the refusal.
  const std::string badName = Write("rsw", "A00524.DBF", kRswSpecs, RswRecords());
  questions.answers = {import::AnswerFirst | import::AnswerNeverAsk};
  import::TImportYuebaoRsw importer(*host->task, *host->tables, questions);
  // The order matters: the checks on errors and InvalidSources below expect the faults in this
  // sequence.
  importer.MappingLines = {garbage + "->FA", textOnly + "->FA", noKey + "->FA", badName + "->FA",
                           good + "->FA"};
  // Crossed over compared with the history test: 000001 now goes to A2, which is why A2 starts
  // with 101.5 at the end.
  importer.UnitMapLines = {"A01\tA2", "A02\tA1"};
  importer.RunImport();
  // Asserted rather than expected, because the next checks index the list.
  ASSERT_EQ(questions.errors.size(), 4u);
  EXPECT_NE(questions.errors[0].find("不能打开数据库文件:" + fs::ShownPath(garbage)),
            std::string::npos);
  EXPECT_NE(questions.errors[1].find("数据结构不符！(A0032401.DBF->FA"), std::string::npos);
  EXPECT_NE(questions.errors[2].find("no field:Z_DM"), std::string::npos);
  EXPECT_NE(questions.errors[3].find(import::BadFileNameText), std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{garbage, textOnly, noKey, badName}));
  EXPECT_EQ(importer.ImportedCount(), 2);
  EXPECT_EQ(Values("FA", "A2").front(), "101.5000");
}

TEST_F(ReaderFixture, AnArrearsReportTakesTheColumnAfterTheValuesForItsLastRow) {
  // FA made an arrears report: its title and the last row's "附" column.
  taskmodel::TReport &fa = host->Report("FA");
  // The title and the cell text are changed on the loaded report in memory, so this has to happen
  // before the import runs on the same task.
  fa.Alias = "欠税表";
  fa.CellAt(fa.RowCount - 1, 1)->MainCell()->Text = "附1列";
  std::string rows = "[";
  for (int row = 1; row <= 6; ++row)
    rows += "[\"000001\", " + std::to_string(row) + ", " + std::to_string(row) + ".5, " +
            std::to_string(100 + row) + "],";
  // Replaces the comma after the last record with the closing bracket, which keeps the JSON valid.
  rows.back() = ']';
  const std::string table =
      Write("rsw", "A0012401.DBF", "Z_DM C(6); XH1 N(4,0); A1 N(12,2); B1 N(12,2)", rows);
  // The same layout without B1, so the last row's extra column cannot be found.
  const std::string short_ =
      Write("rsw", "A0022401.DBF", "Z_DM C(6); XH1 N(4,0); A1 N(12,2)", R"([["000001", 1, 1.5],
        ["000001", 2, 2.5], ["000001", 3, 3.5], ["000001", 4, 4.5], ["000001", 5, 5.5], ["000001", 6, 6.5]])");
  questions.answers = {import::AnswerFirst};
  import::TImportYuebaoRsw importer(*host->task, *host->tables, questions);
  importer.MappingLines = {short_ + "->FA", table + "->FA"};
  importer.UnitMapLines = {"A01\tA1", "A02\tA2"};
  importer.RunImport();
  ASSERT_EQ(questions.errors.size(), 1u);
  // Column 4 is counted over the whole table: Z_DM, XH1 and A1 are the first three, and B1 would
  // be the fourth.
  EXPECT_NE(questions.errors[0].find("要导入欠税表的第4列数据字段不存在:" + short_),
            std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{short_}));
  // Rows 1 to 5 take A1, the last row B1 of the last record.
  EXPECT_EQ(Values("FA", "A1"), (V{"1.5000", "2.5000", "3.5000", "4.5000", "5.5000", "106.0000"}));
}

TEST_F(ReaderFixture, MoreReportsThanAnRswTableFeedsAreRefusedBeforeReading) {
  const std::string table = Write("rsw", "A0012401.DBF", kRswSpecs, RswRecords());
  import::TImportYuebaoRsw importer(*host->task, *host->tables, questions);
  // Eleven reports are still within the engine's general limit of 11, so the refusal comes from
  // the smaller limit for RSW tables. It ends the run with an exception instead of an entry in the
  // error list.
  importer.MappingLines = {table + "->FA+FA+FA+FA+FA+FA+FA+FA+FA+FA+FA"};
  EXPECT_THROW(importer.RunImport(), rtl::Exception);
  EXPECT_TRUE(RecordOf("FA", "A2").empty());
}

// Characters 5 to 7 of the name give the unit, A2X and B9X here. The name holds no period, so the
// record is looked for under the period the fixture set as current.
TEST_F(ReaderFixture, AGcrsPackageGoesToTheUnitItsNameGivesInTheCurrentPeriod) {
  // "ZZ" sits in a field declared N because the reader passes on N fields only; it fills FB's text
  // cell, while the C field with the company name takes no cell.
  const std::string package =
      Write("gcrs", "PKG0A2X.DAT", R"([["C",6],["N",8],["N",8],["N",8],["N",4]])",
            R"([["企业", "1", "2.5", "3", "ZZ"]])");
  const std::string unknown = Write("gcrs", "PKG0B9X.DAT", R"([["N",8]])", R"([["1"]])");
  questions.answers = {import::AnswerSecond}; // B9X is no unit: "忽略"
  import::TImportYBPkgGcrs importer(*host->task, *host->tables, questions);
  importer.MappingLines = {package + "->FB", unknown + "->FB"};
  importer.UnitMapLines = {"A2X\tA2"};
  importer.RunImport();
  // The one question is for B9X; A2 has no record in the period, so nothing is asked about
  // overwriting it.
  EXPECT_EQ(questions.asked.size(), 1u);
  EXPECT_EQ(importer.ImportedCount(), 1);
  EXPECT_EQ(Values("FB", "A2"), (V{"1.0000", "2.5000", "3.0000", "ZZ"}));
}

TEST_F(ReaderFixture, RswPackagesTakeTheirFirstUnitForTheUnitTheirNameGives) {
  // The ten-day package's unit is characters 3 to 5 of its name, the
  // monthly one's characters 5 to 7, an older CTAIS table's 4 to 10.
  const std::string tenDay = Write("rsw", "XBA2X0101.DBF", kRswSpecs, RswRecords());
  const std::string monthly = Write("rsw", "YB00A1Y.DBF", kRswSpecs, RswRecords());
  const std::string ctais = Write("rsw", "KZB1000001.DBF", kRswSpecs, RswRecords());
  // A1 exists: each importer asks once.
  questions.answers = {import::AnswerFirst, import::AnswerFirst};
  // The three importers run one after another on the same task and draw their answers from the
  // same script, so the order of the runs decides who gets which answer.
  auto tenDayImport = import::MakeTenDayRswPackageImport(*host->task, *host->tables, questions);
  tenDayImport->MappingLines = {tenDay + "->FA"};
  tenDayImport->UnitMapLines = {"A2X\tA2"};
  tenDayImport->RunImport();
  auto monthlyImport = import::MakeMonthlyRswPackageImport(*host->task, *host->tables, questions);
  monthlyImport->MappingLines = {monthly + "->FA"};
  monthlyImport->UnitMapLines = {"A1Y\tA1"};
  monthlyImport->RunImport();
  // A1 already holds the monthly run's record by now, so this run has an existing record to
  // overwrite.
  auto ctaisImport = import::MakeMonthlyCtaisTableImport(*host->task, *host->tables, questions);
  ctaisImport->MappingLines = {ctais + "->FA"};
  ctaisImport->UnitMapLines = {"1000001\tA1"};
  ctaisImport->RunImport();
  EXPECT_TRUE(questions.errors.empty());
  EXPECT_EQ(tenDayImport->ImportedCount() + monthlyImport->ImportedCount(), 2);
  // Both runs into A1 carry the same values, so the values alone could not show that this one
  // wrote; its count does.
  EXPECT_EQ(ctaisImport->ImportedCount(), 1);
  // The table's first unit only. The rows of 000002, from 201.5 on, go nowhere, since a package's
  // name stands for one unit.
  const V first{"101.5000", "102.5000", "103.5000", "104.5000", "105.5000", "106.5000"};
  EXPECT_EQ(Values("FA", "A2"), first);
  EXPECT_EQ(Values("FA", "A1"), first);
}

// Unit and month stand in the records, so neither a unit map nor a period in the file name is
// needed. 528 = 44 * 12 + 0 gives the first month of 1980 + 44.
TEST_F(ReaderFixture, FendryHistoryTablesTakeUnitAndMonthFromEachRecord) {
  // Month count 528 is January 2024.
  std::string rows = "[";
  for (int row = 1; row <= 6; ++row)
    rows += "[\"A2\", 528, " + std::to_string(row) + ", " + std::to_string(row * 10) + "],";
  rows.back() = ']';
  const std::string good =
      Write("rsw", "FENDRY.DBF", "CODE C(6); PERIOD N(6,0); XH1 N(4,0); A1 N(12,2)", rows);
  const std::string bad =
      Write("rsw", "FENDRY2.DBF", "CODE C(6); PERIOD C(6); XH1 N(4,0); A1 N(12,2)",
            R"([["A1","x",1,5],["A1","x",2,5],["A1","x",3,5],
                                    ["A1","x",4,5],["A1","x",5,5],["A1","x",6,5]])");
  // A month count past 2999 would not fit the period's 8 bytes.
  const std::string far =
      Write("rsw", "FENDRY3.DBF", "CODE C(6); PERIOD C(6); XH1 N(4,0); A1 N(12,2)",
            R"([["A1","99999",1,5],["A1","99999",2,5],["A1","99999",3,5],
                ["A1","99999",4,5],["A1","99999",5,5],["A1","99999",6,5]])");
  import::TImportYuebaoFendry importer(*host->task, *host->tables, questions);
  // No answers are scripted, so a question about overwriting A1 would fail the test: both bad
  // tables must be refused before one is asked.
  importer.MappingLines = {bad + "->FA", far + "->FA", good + "->FA"};
  importer.RunImport();
  ASSERT_EQ(questions.errors.size(), 2u);
  EXPECT_NE(questions.errors[0].find("不能得到报表期：x"), std::string::npos);
  // 99999 = 8333 * 12 + 3 would be April of the year 10313, and a five-digit year makes the period
  // 9 bytes long.
  EXPECT_NE(questions.errors[1].find("不能得到报表期：99999"), std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{bad, far}));
  EXPECT_EQ(Values("FA", "A2"),
            (V{"10.0000", "20.0000", "30.0000", "40.0000", "50.0000", "60.0000"}));
  // Both refused tables named A1, so its old values prove that nothing of them was written.
  EXPECT_EQ(Values("FA", "A1"), (V{"1.0000", "1.0000", "1.0000", "1.0000", "1.0000", "1.0000"}));
}

TEST(MonthlyNamesTest, PeriodsAndUnitCodesComeFromTheFileName) {
  // The last four digits are year and month, and the century follows from the year: 98 gives 1998,
  // 04 gives 2004. A month of 13 is refused.
  EXPECT_EQ(import::RswFilePeriod("C:\\in\\K0019805.DBF"), "199805--");
  EXPECT_EQ(import::RswFilePeriod("K0010411.DBF"), "200411--");
  EXPECT_THROW(import::RswFilePeriod("K0010413.DBF"), rtl::Exception);
  // At 12 characters the name falls under the general rule, characters 5 to 7; the 14-character
  // KZB name below gives characters 4 to 10 instead.
  EXPECT_EQ(import::YbFileUnitCode("kzb12345.dbf"), "234"); // not 14 characters
  EXPECT_EQ(import::YbFileUnitCode("KZB1234567.DBF"), "1234567");
  // Characters 5 to 7 are F12, and the leading F comes out as G.
  EXPECT_EQ(import::YbFileUnitCode("XXXXF12.DAT"), "G12");
  EXPECT_EQ(import::CtaisFileUnitCode("C:\\in\\KZB1000001.DBF"), "1000001");
  EXPECT_EQ(import::XbFileUnitCode("XBA2X0101.DBF"), "A2X");
  // Too short to hold characters 4 to 10, so it throws instead of returning a partial code.
  EXPECT_THROW(import::CtaisFileUnitCode("KZB1.DBF"), rtl::Exception);
}

} // namespace

} // namespace importtest
