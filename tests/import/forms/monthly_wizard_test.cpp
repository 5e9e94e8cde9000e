// The monthly import wizard: which files of a folder each format takes,
// and the whole run from the main window's "读入其他软件数据" over RSW
// history tables, with a period left out and a table whose name gives no
// period shown among the invalid packages.
#include "import/wizards/monthly_wizard.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "controls/dialogs/message_boxes.h"
#include "exchange/wizards/invalid_packages_dialog.h"
#include "import/forms/import_commands.h"
#include "import/forms/wizards/monthly_wizard_form.h"
#include "import/mapping_files.h"
#include "platform/fs/files.h"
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

// A path without a backslash comes back whole: find_last_of gives npos, and npos + 1 wraps round
// to 0.
std::vector<std::string> Names(const std::vector<std::string> &paths) {
  std::vector<std::string> names;
  for (const std::string &path : paths)
    names.push_back(path.substr(path.find_last_of('\\') + 1));
  return names;
}

// Puts scratch files beside the base fixture's task, so that the wizard's listing and mapping can
// be called directly, with no form and no dialogs.
class MonthlyWizardFolders : public ImportFixture {
protected:
  // Empties and refills one and the same "in" folder, so no file of an earlier case is left to be
  // listed. Each file holds just "x"; the cases turn on the names alone. The path comes back
  // without a closing backslash, which the callers add where the wizard needs it.
  std::string Folder(const V &names) {
    const std::filesystem::path folder = dir.path() / "in";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const std::string &name : names)
      std::ofstream(folder / name) << "x";
    return fs::FromNative(folder.string());
  }
};

TEST_F(MonthlyWizardFolders, EachFormatTakesItsFilesAndListsTheOthersOfItsExtension) {
  import::TMonthlyImportWizard wizard(*host->task);
  // Set by hand, because no form with its radio buttons drives the wizard here.
  wizard.History = false;
  struct Case {
    const char *what;
    import::TMonthlyFormat format;
    // The expected lists are compared in order. Capitals sort before small letters, so YB01F2Y.DBF
    // stands before yb02d1y.dbf although 02 follows D1Y in the numbering.
    V names, files, unmatched, units;
    bool pairs;
  };
  // In the RSW case YB01D1Y and yb02d1y share the unit D1Y, which is listed once, while YB01F2Y is
  // expected under G2Y, so a unit code is not always the plain tail of the name. The .DAT file
  // appears in neither list, because unmatched files are reported for the format's own extension.
  // In the CTAIS pair case the KFB and TFB tables also appear in neither list.
  const Case cases[] = {
      {"RSW packages",
       import::TMonthlyFormat::Rsw,
       {"YB01D1Y.DBF", "yb02d1y.dbf", "YB01F2Y.DBF", "ZZ.DBF", "YB01D1Y.DAT", "YB01A1Y.DBF"},
       {"YB01D1Y.DBF", "YB01F2Y.DBF", "yb02d1y.dbf"},
       {"YB01A1Y.DBF", "ZZ.DBF"},
       {"D1Y", "G2Y"},
       false},
      {"CTAIS pairs: the detail tables go with their main tables",
       import::TMonthlyFormat::Ctais,
       {"KZB1000001.DBF", "KFB1000001.DBF", "TZB2000002.DBF", "TFB2000002.DBF", "X.DBF"},
       {"KZB1000001.DBF", "TZB2000002.DBF"},
       {"X.DBF"},
       {"1000001", "2000002"},
       true},
      {"CTAIS tables of the older layout: no pairs, the listing starts again",
       import::TMonthlyFormat::Ctais,
       {"K011000001.DBF", "X.DBF"},
       {"K011000001.DBF"},
       {"X.DBF"},
       {"1000001"},
       false},
  };
  // One wizard serves the three cases in turn, so each listing must clear what the last one left.
  // The third case depends on it: PairMode has to fall back to false after the pairs of the
  // second.
  for (const Case &c : cases) {
    wizard.Folder = Folder(c.names) + "\\";
    wizard.Format = c.format;
    wizard.ListPackageFolder();
    EXPECT_EQ(Names(wizard.Files), c.files) << c.what;
    EXPECT_EQ(Names(wizard.Unmatched), c.unmatched) << c.what;
    V units;
    // Units holds ticked entries; the comparison takes their codes and leaves the tick and caption
    // out.
    for (const import::TTickedEntry &unit : wizard.Units)
      units.push_back(unit.Code);
    EXPECT_EQ(units, c.units) << c.what;
    EXPECT_EQ(wizard.PairMode, c.pairs) << c.what;
  }
  // The two ways to fail: a folder that does not exist, though its parent holds a fitting file,
  // and a folder that exists but whose single file fits no RSW or CTAIS name.
  wizard.Folder = Folder({"K011000001.DBF"}) + "\\nowhere";
  EXPECT_THROW(wizard.ListPackageFolder(), rtl::Exception);
  wizard.Folder = Folder({"ZZ.DBF"});
  EXPECT_THROW(wizard.ListPackageFolder(), rtl::Exception);
}

TEST_F(MonthlyWizardFolders, FilesMapToTheirTickedReportLines) {
  // The report table must be on disk before LoadReportLines reads it. Its line order matters too,
  // since a file's table number picks the line by position.
  std::filesystem::create_directories(folder / "_Resource");
  std::ofstream(folder / "_Resource" / import::ReportTableFileName) << "FA\r\nFB+FA\r\n";
  import::TMonthlyImportWizard wizard(*host->task);
  wizard.LoadReportLines();
  ASSERT_EQ(wizard.ReportLines.size(), 2u);
  // The caption shows the reports of a line with commas, while the mapping further down keeps the
  // plus sign of the file.
  EXPECT_EQ(wizard.ReportLines[1].Caption, "FB,FA");
  // Characters 3 and 4 number the table; a CTAIS name its reports.
  wizard.Files = {"c:\\in\\YB01A1Y.DBF", "c:\\in\\YB02A1Y.DBF", "c:\\in\\YB07A1Y.DBF",
                  "c:\\in\\FB_1000001.DBF"};
  wizard.ReportLines[0].Ticked = false;
  wizard.MapFilesToReports();
  EXPECT_EQ(wizard.MappingLines, (V{"c:\\in\\YB02A1Y.DBF->FB+FA"}));
  EXPECT_EQ(wizard.CtaisReportsOfFile("FB_"), "");
  // With no line ticked the call throws, and the mapping of the earlier call must still stand
  // afterwards, so a refusal may not clear MappingLines first.
  wizard.ReportLines[1].Ticked = false;
  EXPECT_THROW(wizard.MapFilesToReports(), rtl::Exception);
  EXPECT_EQ(wizard.MappingLines, (V{"c:\\in\\YB02A1Y.DBF->FB+FA"}));
}

// The import task in the main window, a monthly task.
class MonthlyWizardCommand : public runtime::testing::TCommandFixture {
protected:
  // This static function hides the base's one of the same name, and gtest calls just this one, so
  // the base setup has to be called by hand before the import commands are installed.
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
  // gtest constructs the fixture before it calls SetUp, so the demo task is already replaced by
  // the import task when setup begins.
  MonthlyWizardCommand() { demo = ImportTask(); }
  // Binary mode keeps the \r\n of the text as given on every platform.
  void WriteResource(const char *name, const std::string &text) {
    std::filesystem::create_directories(folder / "_Resource");
    std::ofstream(folder / "_Resource" / name, std::ios::binary) << text;
  }
  // An RSW history table of six rows for each unit, written by python3-dbf.
  void WriteRsw(const std::filesystem::path &path, int base) {
    // The rows are built as JSON for the script. A value is base + unit * 10 + row, so base 100
    // gives 111 for unit 1, row 1 and 121 for unit 2, row 1, and each value tells which row it
    // came from.
    std::string json = "[";
    for (int unit = 1; unit <= 2; ++unit)
      for (int row = 1; row <= 6; ++row)
        json += "[\"00000" + std::to_string(unit) + "\", " + std::to_string(row) + ", " +
                std::to_string(base + unit * 10 + row) + "],";
    // Turns the comma after the last row into the closing bracket, since JSON allows no trailing
    // comma.
    json.back() = ']';
    // The script prints nothing when it succeeds. With 2>&1 a Python traceback becomes part of the
    // output and shows up in the failed comparison.
    EXPECT_EQ(testsupport::RunCommandOutput(
                  testsupport::PythonPath() +
                  " " SYS_SOURCE_DIR "/tests/import/write_sources.py rsw '" + path.string() +
                  "' 'Z_DM C(6); XH1 N(4,0); A1 N(12,2)' '" + json + "' 2>&1"),
              "");
  }
  static std::string FirstValue(const std::string &path, const std::string &period,
                                const std::string &unit) {
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 5 && record[0] == period && record[1] == unit)
        return record[5];
    return "<none>";
  }
};

TEST_F(MonthlyWizardCommand, HistoryTablesOfTheTickedPeriodsLandAndTheOthersAreListed) {
  // The command accepts certain task tags; without a fitting one it stops with a message before
  // the wizard opens, as the refusal test below shows.
  Task().Options().TaskTag = "KT";
  WriteResource(import::ReportTableFileName, "FA\r\n");
  WriteResource(import::UnitTableFileName, "A01..A02\tA1..A2\r\n");
  const std::filesystem::path in = dir.path() / "rsw";
  std::filesystem::create_directories(in);
  // The bases 100 and 500 keep the two periods apart: a value above 500 in the result could come
  // just from the table of the unticked period.
  WriteRsw(in / "A0012401.DBF", 100);
  WriteRsw(in / "A0012402.DBF", 500);
  std::ofstream(in / "A00124XX.DBF") << "no period in the name";
  const std::string badName = fs::FromNative((in / "A00124XX.DBF").string());
  bool refreshed = false;
  // The answers are queued before the command is triggered, one for each dialog in the order in
  // which they open: the wizard, the overwrite question raised during its run, then the list of
  // invalid packages.
  testsupport::TScriptedDialogs dialogs;
  dialogs
      .Then([&](QDialog &dialog) {
        // A cast to a reference throws when another dialog turns up in this place, so a wrong
        // order cannot pass unnoticed.
        auto &wizard = dynamic_cast<import::TfrmImportYB &>(dialog);
        wizard.rbHistory->setChecked(true);
        wizard.Next();
        wizard.edFolder->setText(gbk::ToQString(fs::FromNative(in.string())));
        wizard.rbRsw->setChecked(true);
        wizard.Next();
        ASSERT_EQ(wizard.Page(), import::TfrmImportYB::pgChoiceBbq);
        // Three files lie in the folder but two periods are offered; A00124XX.DBF gives no period
        // and is kept for the list of invalid packages.
        ASSERT_EQ(wizard.List()->topLevelItemCount(), 2);
        wizard.List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(testsupport::SavePicture(wizard, "TfrmImportYB"));
        // Must be set before the next call of Next(), which starts the run.
        wizard.AfterRun = [&] { refreshed = true; };
        wizard.Next(); // runs
        // After the run the cancel button has become the closing button, and the same click now
        // ends the wizard.
        EXPECT_EQ(wizard.btnCancel->text(), gbk::ToQString("关闭"));
        wizard.btnCancel->click();
      })
      .Then([](QDialog &box) { // A1 holds data of the period: overwrite
        auto &question = dynamic_cast<controls::TQuestionBox &>(box);
        question.Button(0)->click();
      })
      .Then([&](QDialog &dialog) {
        auto &list = dynamic_cast<exchange::wizards::TfrmBadpackage &>(dialog);
        EXPECT_EQ(list.Lines(), (V{badName}));
        list.btnClose->click();
      });
  Act("aActoin").trigger();
  EXPECT_TRUE(refreshed);
  Task().Options().TaskTag.clear();
  // The path is taken while the task is open. The workbook is then freed before the outside reader
  // opens the table, so that it reads what has reached the disk.
  const std::string table = Task().Paths().DataSetPath() + "FA.dbf";
  form.FreeTaskBook(true);
  // 100 + 1 * 10 + 1 = 111 for A1 and 100 + 2 * 10 + 1 = 121 for A2. The period 202402-- was
  // unticked, so A1 has no record there.
  EXPECT_EQ(FirstValue(table, kImportPeriod, "A1"), "111.0000");
  EXPECT_EQ(FirstValue(table, kImportPeriod, "A2"), "121.0000");
  EXPECT_EQ(FirstValue(table, "202402--", "A1"), "<none>");
  // The choices come back next time.
  const std::optional<std::string> saved =
      fs::ReadFile(fs::FromNative((folder / "_Resource" / import::WizardValuesFileName).string()));
  // Ends the test here if the file is missing, because the next line dereferences the optional.
  // The chosen folder is the fourth line of the file.
  ASSERT_TRUE(saved);
  EXPECT_EQ(import::TextLines(*saved).at(3), fs::FromNative(in.string()));
}

TEST_F(MonthlyWizardCommand, RefusalsComeBeforeAnyWizard) {
  struct Case {
    const char *tag;
    int role;
    const char *message;
  };
  // No report table is written in this test, so the first case fails on the missing file. In the
  // second it is missing as well, yet the read-only message comes, which shows that the user's
  // role is checked earlier.
  const Case cases[] = {
      {"KT", 0, "reportTable.txt”不存在！"},
      {"KT", 2, "只读用户,不能接收数据!"},
      {"ZZ", 0, "只有下列任务才能读入其它软件数据"},
  };
  for (const Case &c : cases) {
    Task().Options().TaskTag = c.tag;
    // Role 0 runs without a login name and password, any other role as a named user with a
    // password.
    Task().Options().SetLoginUser(c.role ? "reader" : "");
    Task().Options().SetPasswordNeeded(c.role != 0);
    Task().LoginUser.UserRole = c.role;
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &box) { box.accept(); });
    Act("aActoin").trigger();
    // A single text proves that no wizard opened behind the message. It is an ASSERT because the
    // next check indexes the list.
    ASSERT_EQ(dialogs.texts.size(), 1u) << c.message;
    EXPECT_TRUE(dialogs.texts[0].contains(gbk::ToQString(c.message)))
        << c.message << ": " << dialogs.texts[0].toStdString();
  }
  Task().LoginUser.UserRole = 0;
  Task().Options().SetPasswordNeeded(false);
  Task().Options().SetLoginUser("");
  Task().Options().TaskTag.clear();
}

} // namespace

} // namespace importtest
