// The ten-day imports over a report of three value columns: the text
// history file and the text package fill the period's column (index 2) or
// the cumulative one (index 3), a local-tax unit's package is spread over
// its positions, and a file whose name gives no period or another unit is
// listed invalid while the others land; the electronic monthly imports
// over the same report.
#include "import/ten_day_imports.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

#include "controls/dialogs/message_boxes.h"
#include "exchange/wizards/invalid_packages_dialog.h"
#include "import/electronic_imports.h"
#include "import/forms/import_commands.h"
#include "import/forms/wizards/electronic_wizard_form.h"
#include "import/forms/wizards/ten_day_wizard_form.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/context/task_context.h"
#include "tests/import/import_fixture.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// UL the unit list; XB four rows of three values: this period, the
// cumulative value and the year before. 101 a national-tax unit with a
// return of 20240101, 201 a local-tax one.
samples::builder::BuiltTask TenDayTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "TENDAY";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  units.rows = {{"名称", taskmodel::dtChar, 40, 0}};
  BuiltReport xb{"XB", "旬报", taskmodel::rkFixed, {}, {}};
  // Four rows of three value columns make twelve cells, stored row by row. Cell (row r, column c),
  // both counted from 1, is value (r - 1) * 3 + c, so column 2 holds values 2, 5, 8 and 11.
  for (int i = 0; i < 4; ++i)
    xb.rows.push_back({"指标" + std::to_string(i + 1), taskmodel::dtNumeric, 12, 2});
  xb.valueColumns = 3;
  task.reports = {units, xb};
  task.units = {{"R", "总局", "", "9"}, {"101", "国税一", "R", "0"}, {"201", "地税一", "R", "0"}};
  task.periods = {"20240101"};
  task.values = [](const BuiltReport &report, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> V {
    if (report.name == "UL")
      return {unit.name};
    // Only 101 starts with XB values. Its nines show which cells an import overwrote and which it
    // left; 201 starts without values, so whatever it holds later was imported.
    if (unit.code != "101")
      return {};
    return V(12, "9");
  };
  task.userList = true;
  return task;
}

// Builds the task afresh for each test and reads results back from the table file itself, not
// through the importer, so a test checks what reached the disk. Source gives the path for a
// mapping line of the form "path->XB".
class TenDayFixture : public ::testing::Test {
protected:
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path(), TenDayTask());
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    // Sources that name no full period depend on this one: a package takes its year from it, and
    // the enciphered-package and electronic tests land in it or in its month.
    host->task->Context().CurrentBbq = "20240101";
  }
  std::string Source(const std::string &name, const std::string &text) {
    // Binary mode keeps the bytes as given, so the "\r\n", "\r" and "\x1A" that the tests depend
    // on arrive unchanged on every platform. The temporary stream is closed at the end of the
    // statement, before an importer opens the file.
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    return fs::FromNative((dir.path() / name).string());
  }
  // The unit's XB values of the period as python3-dbf reads them, in the
  // table's order: row by row, three columns each.
  V Values(const std::string &period, const std::string &code) {
    // The engine's tables are closed first, because another process is about to read the same
    // file.
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + "XB.dbf";
    // Field 0 is the period, field 1 the unit's code, and the values start at field 5. A record
    // without values is passed over by the size check.
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 5 && record[0] == period && record[1] == code)
        return {record.begin() + 5, record.end()};
    // A missing record gives an empty list, which fails a comparison with expected values instead
    // of passing for NULLs.
    return {};
  }
  // The column's four values.
  V Column(const std::string &period, const std::string &code, int column) {
    const V all = Values(period, code);
    V values;
    // The column counts from 1: column 3 starts at index 2 and takes 2, 5, 8 and 11. With no
    // record the loop does not run and the result is empty.
    for (std::size_t i = static_cast<std::size_t>(column - 1); i < all.size(); i += 3)
      values.push_back(all[i]);
    return values;
  }

  // Declared before the host, so it is destroyed after it: the directory outlives the task that is
  // open inside it.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
  ScriptedImportHost questions;
};

TEST(TenDayValuesTest, LocalValuesSpreadOverTheirPositions) {
  // Positions count from 1 and each field is followed by its separator. Here a goes to 1, b to 5,
  // c to 6 and d to 8, leaving 2 to 4 and 7 empty.
  EXPECT_EQ(import::ReorderValues("a,b,c,d", "1,5,6,8", ','), "a,,,,b,c,,d,");
  // Positions may be out of order and padded with blanks, and a quoted value keeps its inner
  // comma: a moves to 3 and "b,c" to 1.
  EXPECT_EQ(import::ReorderValues("a,\"b,c\"", " 3 ,1", ','), "\"b,c\",,a,");
  // With fewer values than positions the line still reaches the highest position, 4, and the place
  // without a value stays empty.
  EXPECT_EQ(import::ReorderValues("a", "2,4", ','), ",a,,,");
  EXPECT_THROW(import::ReorderValues("a", "0,4", ','), rtl::Exception);
}

TEST(TenDayValuesTest, PeriodsComeFromTheNameAndTheCurrentPeriod) {
  // A history name carries a two-digit year, the month and a letter for the part: 04, 01 and B
  // give 20040102. The folder is ignored and, as the next case shows, a small letter counts like a
  // capital.
  EXPECT_EQ(import::TImportXB::PeriodOfName("c:\\in\\XB0401B.TXT"), "20040102");
  EXPECT_EQ(import::TImportXB::PeriodOfName("XB9812c.txt"), "19981203");
  // A December package while January is current is of the year before,
  // whatever today's date.
  EXPECT_EQ(import::TImportXBPkg::PeriodOfName("XB10012A.TXT", "20240101"), "20231201");
  // The month, 01, is not after the current March, so the year stays 2024. F gives part 06: the
  // letters D to F are accepted here, and it is the wizard that limits them by the kind of task.
  EXPECT_EQ(import::TImportXBPkg::PeriodOfName("XB10001F.TXT", "20240301"), "20240106");
  // In turn: a month above 12, a letter after F, a name too short, and a year that is no number.
  for (const char *bad : {"XB0413A.TXT", "XB0401G.TXT", "XB04.TXT", "XBAB01A.TXT"})
    EXPECT_THROW(import::TImportXB::PeriodOfName(bad), rtl::Exception) << bad;
  for (const char *bad : {"XB10013A.TXT", "XB100X1A.TXT", "XB10001Z.TXT"})
    EXPECT_THROW(import::TImportXBPkg::PeriodOfName(bad, "20240101"), rtl::Exception) << bad;
}

TEST_F(TenDayFixture, HistoryFilesFillTheColumnOfTheirPeriodAndBadNamesAreListed) {
  // The values start at the fourth field, after the code, the name and one more field. The last
  // record has one value where four are needed.
  const std::string good = Source("XB2401A.TXT", "101,国税一改,x,1,2,3,4\r\n"
                                                 "201,,x,5,6,7,8\r\n"
                                                 "201,,x,5\r\n"); // too few: "忽略"
  const std::string badMonth = Source("XB2413A.TXT", "101,,x,1,2,3,4\r\n");
  const std::string badPart = Source("XB2401X.TXT", "101,,x,1,2,3,4\r\n");
  // Overwrite both units; "忽略" the short record.
  questions.answers = {import::AnswerFirst, import::AnswerFirst, import::AnswerSecond};
  import::TImportXB importer(*host->task, *host->tables, questions);
  // The good file stands between two bad ones, so the test also shows that the run goes on after a
  // refusal.
  importer.MappingLines = {badMonth + "->XB", good + "->XB", badPart + "->XB"};
  importer.Cumulative = true;
  importer.RunImport();
  // Asserted, not expected, since the next line indexes the list.
  ASSERT_EQ(questions.errors.size(), 2u);
  EXPECT_NE(questions.errors[0].find("XB2413A.TXT"), std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{badMonth, badPart}));
  ASSERT_EQ(questions.asked.size(), 3u);
  EXPECT_NE(questions.asked[2].find("数据不够"), std::string::npos);
  EXPECT_EQ(Column("20240101", "101", 3), (V{"1.0000", "2.0000", "3.0000", "4.0000"}));
  // The period's column keeps what was there.
  EXPECT_EQ(Column("20240101", "101", 2), (V{"9.0000", "9.0000", "9.0000", "9.0000"}));
  // The ignored short record comes after the full one for the same unit and leaves all four of its
  // values alone.
  EXPECT_EQ(Column("20240101", "201", 3), (V{"5.0000", "6.0000", "7.0000", "8.0000"}));
}

TEST_F(TenDayFixture, PackagesOfTheirOwnUnitLandAndLocalValuesTakeTheirPositions) {
  // Full-width commas separate values just as ASCII ones do, even when mixed in one line.
  const std::string national = Source("XB10112A.TXT", "101，1，2,3，4");
  const std::string local = Source("XB20112A.TXT", "201,5,6");
  // The name says unit 101 but the content says 201; this mismatch is what gets the package
  // refused.
  const std::string other = Source("XB10112B.TXT", "201,1,2,3,4");
  import::TImportXBPkg importer(*host->task, *host->tables, questions);
  importer.MappingLines = {national + "->XB", other + "->XB", local + "->XB"};
  importer.LocalPositions = "2,4";
  importer.RunImport();
  ASSERT_EQ(questions.errors.size(), 1u);
  EXPECT_NE(questions.errors[0].find("XB10112B.TXT"), std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{other}));
  EXPECT_EQ(importer.ImportedCount(), 2);
  // Month 12 with January 2024 current means December 2023. The national unit's values fill the
  // rows in order, untouched by LocalPositions.
  EXPECT_EQ(Column("20231201", "101", 2), (V{"1.0000", "2.0000", "3.0000", "4.0000"}));
  // Positions 2 and 4 put 5 in the second row and 6 in the fourth; the rows between receive NULL.
  EXPECT_EQ(Column("20231201", "201", 2), (V{"NULL", "5.0000", "NULL", "6.0000"}));
}

TEST(FendryPackageTest, ValuesLieBetweenTheMarksAndAPackageWithoutThemIsRefused) {
  // Text before the carriage return is skipped, and the last 1 belongs to the end mark with
  // "\x1A", so it is not a third value.
  EXPECT_EQ(import::FendryPackageValues("head\r 1.5       -2          1\x1A"), (V{"1.5", "-2"}));
  // A value that runs into the end mark ends there.
  EXPECT_EQ(import::FendryPackageValues("\r 7           8  1\x1A"), (V{"7", "8"}));
  // In turn: no end mark, no start mark, and an end mark that comes before the start.
  for (const char *enciphered : {"\r 1.5  2", "1.5         1\x1A", "  1\x1A\r 1.5"})
    EXPECT_THROW(import::FendryPackageValues(enciphered), rtl::Exception) << enciphered;
}

TEST_F(TenDayFixture, EncipheredPackagesAreListedAndTheOthersLandInTheCurrentPeriod) {
  // The content names no unit, so 101 can only come from the file name. The answer scripted below
  // lets the package overwrite the nines already there.
  const std::string good =
      Source("DB01101.FPT", "x\r 1         2         3         4           1\x1A");
  const std::string enciphered = Source("DB01201.FPT", "\x93\x11\x7f\x02");
  import::TImportDYBPkgFendry importer(*host->task, *host->tables, questions);
  importer.MappingLines = {enciphered + "->XB", good + "->XB"};
  questions.answers = {import::AnswerFirst};
  importer.RunImport();
  ASSERT_EQ(questions.errors.size(), 1u);
  EXPECT_NE(questions.errors[0].find("DB01201.FPT"), std::string::npos);
  EXPECT_NE(questions.errors[0].find(import::EncipheredText), std::string::npos);
  EXPECT_EQ(importer.InvalidSources, (V{enciphered}));
  EXPECT_EQ(Column("20240101", "101", 2), (V{"1.0000", "2.0000", "3.0000", "4.0000"}));
}

TEST_F(TenDayFixture, ElectronicRswPackagesGiveTheFirstRowsCellsOfEveryRecord) {
  // The text column is no value column; the report's first row has three
  // cells and the table two numeric columns, so every third value is
  // empty.
  const std::filesystem::path path = dir.path() / "DB01101.DBF";
  // The script's error output is merged into its normal output, so an empty string means the
  // source table was written without complaint.
  EXPECT_EQ(testsupport::RunCommandOutput(
                testsupport::PythonPath() +
                " " SYS_SOURCE_DIR "/tests/import/write_sources.py rsw '" + path.string() +
                "' 'XH N(4,0); A1 N(12,2); NOTE C(6); A2 N(12,2)' "
                "'[[1,1,\"x\",10],[2,2,\"x\",20],[3,3,\"\",30],[4,4,\"x\",40]]' 2>&1"),
            "");
  import::TImportDYBPkgRsw importer(*host->task, *host->tables, questions);
  importer.MappingLines = {fs::FromNative(path.string()) + "->XB"};
  importer.RunImport();
  // The streamed text is evaluated only when the expectation fails, that is, when there is a first
  // error to show.
  EXPECT_TRUE(questions.errors.empty()) << questions.errors.front();
  // Record k fills row k: the first gives 1, 10 and an empty cell. XH is not taken as a value, and
  // the monthly period has "--" in place of the day.
  EXPECT_EQ(Values("202401--", "101"),
            (V{"1.0000", "10.0000", "NULL", "2.0000", "20.0000", "NULL", "3.0000", "30.0000",
               "NULL", "4.0000", "40.0000", "NULL"}));
}

// The ten-day task in the main window (its tag gives the kind).
class ImportWizardCommand : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    // This static method hides the base one, so the base set-up has to be called explicitly.
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  ImportWizardCommand() { demo = TenDayTask(); }
};

TEST_F(ImportWizardCommand, TheTickedUnitsPackagesLandAndOtherLettersAreListed) {
  const std::filesystem::path in = dir.path() / "in";
  std::filesystem::create_directories(in);
  std::ofstream(in / "XB10112A.TXT") << "101,1,2,3,4";
  std::ofstream(in / "XB20112A.TXT") << "201,5,6,7,8";
  std::ofstream(in / "XB10112D.TXT") << "101,9,9,9,9";
  const std::string fifthPart = fs::FromNative((in / "XB10112D.TXT").string());
  // A five-day task takes the letters "D" to "F" as well.
  Task().Options().TaskTag = "WB";
  import::TTenDayImportWizard fiveDay(Task());
  fiveDay.History = false;
  fiveDay.Folder = fs::FromNative(in.string());
  fiveDay.ListPackageFolder();
  // One entry per package, not per unit: 101 counts twice, for its letters A and D.
  EXPECT_EQ(fiveDay.Units.size(), 3u);
  Task().Options().TaskTag = "XB";
  // Computed with the importer's own rule, because the year depends on the period current in the
  // main window.
  const std::string period =
      import::TImportXBPkg::PeriodOfName("XB10112A.TXT", Task().Context().CurrentBbq);
  testsupport::TScriptedDialogs dialogs;
  // The answers are queued before the command is triggered, since trigger returns only after the
  // dialogs have run. A cast to a reference throws if a different dialog appears.
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TfrmImportXB &>(dialog);
        wizard.rbSubmit->setChecked(true);
        wizard.Next();
        wizard.edFolder->setText(gbk::ToQString(fs::FromNative(in.string())));
        wizard.rbText->setChecked(true);
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmImportXB::pgSelectUser);
        // Under the tag "XB" the letter D is not accepted, so only the two A packages are offered.
        // Unticking the second leaves out 201.
        ASSERT_EQ(wizard.List()->topLevelItemCount(), 2);
        wizard.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmImportXB"));
        wizard.Next(); // runs
        wizard.btnCancel->click();
      })
      .Then([&](QDialog &dialog) {
        auto &list = dynamic_cast<exchange::wizards::TfrmBadpackage &>(dialog);
        EXPECT_EQ(list.Lines(), (V{fifthPart}));
        list.btnClose->click();
      });
  Act("aActoin").trigger();
  Task().Options().TaskTag.clear();
  // The path is taken while the task is still open; the book is then closed before another process
  // reads the table.
  const std::string table = Task().Paths().DataSetPath() + "XB.dbf";
  form.FreeTaskBook(true);
  V column101, has201;
  for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(table)))
    if (record.size() > 12 && record[0] == period) {
      // Values start at field 5, so the period's column, the second of three, is at fields 6, 9,
      // 12 and 15.
      if (record[1] == "101")
        column101 = {record[6], record[9], record[12], record[15]};
      else if (record[1] == "201")
        has201.push_back(record[1]);
    }
  EXPECT_EQ(column101, (V{"1.0000", "2.0000", "3.0000", "4.0000"}));
  EXPECT_TRUE(has201.empty());
}

TEST_F(ImportWizardCommand, ElectronicHistoryTablesCompleteOneRecordWithTheNationalMap) {
  Task().Options().TaskTag = "DB";
  std::filesystem::create_directories(folder / "_Resource");
  // Each line maps a code used in the source tables to a unit of the task, separated by a tab.
  std::ofstream(folder / "_Resource" / import::UnitTableFileName) << "S101\t101\r\nS201\t201\r\n";
  // Month count 528 is January 2024; the last three fields are no values.
  const auto write = [&](const char *name, int base) {
    const std::filesystem::path path = dir.path() / name;
    std::string rows = "[";
    // Base 10 gives values 11 to 14 and base 100 gives 101 to 104, so a cell tells which file it
    // came from. 528 is 44 * 12, a count of months in which January 1980 is 0.
    for (const char *unit : {"S101", "S201"})
      rows += "[" + std::to_string(base + 1) + "," + std::to_string(base + 2) + "," +
              std::to_string(base + 3) + "," + std::to_string(base + 4) + ",528,\"" + unit +
              "\",\"x\"],";
    // Replaces the trailing comma, closing the list.
    rows.back() = ']';
    EXPECT_EQ(testsupport::RunCommandOutput(
                  testsupport::PythonPath() +
                  " " SYS_SOURCE_DIR "/tests/import/write_sources.py rsw '" + path.string() +
                  "' 'A1 N(12,2); A2 N(12,2); A3 N(12,2); A4 N(12,2); PERIOD N(6,0); ROW C(6); "
                  "FLAG C(1)' '" +
                  rows + "' 2>&1"),
              "");
    return fs::FromNative(path.string());
  };
  const std::string current = write("BQ.DBF", 10);
  const std::string cumulative = write("LJ.DBF", 100);
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        auto &wizard = dynamic_cast<import::TfrmImportDYB &>(dialog);
        wizard.rbHistory->setChecked(true);
        wizard.Next();
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmImportDYB::pgFile);
        wizard.edCurrent->setText(gbk::ToQString(current));
        wizard.edCumulative->setText(gbk::ToQString(cumulative));
        wizard.rbNational->setChecked(true);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmImportDYB"));
        wizard.Next(); // runs
        wizard.btnCancel->click();
      })
      // S201 is a local unit's code: left out of the national map.
      .Then([](QDialog &box) {
        // S201 occurs in both tables, yet one question is scripted for the whole run.
        auto &question = dynamic_cast<controls::TQuestionBox &>(box);
        question.CheckBox(0)->click();
        question.Button(1)->click();
      });
  Act("aActoin").trigger();
  Task().Options().TaskTag.clear();
  const std::string table = Task().Paths().DataSetPath() + "XB.dbf";
  form.FreeTaskBook(true);
  V row101, units;
  for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(table)))
    if (record.size() > 12 && record[0] == "202401--") {
      units.push_back(record[1]);
      row101 = {record[5], record[6], record[7]};
    }
  // One entry shows that both files completed the same record instead of adding one each, and that
  // S201 added none.
  EXPECT_EQ(units, (V{"101"}));
  // The first row only: its first cell has no source, the second comes from the current file and
  // the third from the cumulative one.
  EXPECT_EQ(row101, (V{"NULL", "11.0000", "101.0000"}));
}

} // namespace

} // namespace importtest
