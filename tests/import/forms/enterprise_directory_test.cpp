// Enterprise directories: the tax kind and category from the file name,
// rows entered as units of the current period (whole or not at all, with
// another process holding the table), and the dispatch of the units into
// one package per lower area and tax kind.
#include "import/excel/enterprise_directory.h"

#include <set>

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>

#include "exchange/access/net_task.h"
#include "exchange/load/package_loader.h"
#include "exchange/start_up.h"
#include "import/forms/import_commands.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/cells/data_cell.h"
#include "taskmodel/reports/report.h"
#include "taskmodel/task/task_options.h"
#include "tests/import/import_fixture.h"
#include "tests/platform/xbase/held_tables.h"
#include "tests/platform/xbase/whole_tables.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace importtest {

namespace {

using V = std::vector<std::string>;

// Checks the string rules without a task or a table. A tax flag has two places, the first for the
// national and the second for the local tax, so "10", "01" and "11" are the combinations used
// below. A change to any of these rules also shifts what the import and dispatch tests further
// down expect.
TEST(EnterpriseDirectoryRules, FileNamesLevelsAndGroups) {
  // The first name carries a folder, so a full path must work as well as a bare file name. The
  // last name states neither a tax kind nor a category, and both functions then answer with an
  // empty string, not a default. The main window test below relies on that to get its two
  // questions.
  const struct {
    const char *file, *flag, *category;
  } names[] = {
      {"c:\\名录\\广州国税海关A类.xls", "10", "11"},
      {"广州地税特殊.xls", "01", "13"},
      {"海关aa类.xls", "10", "12"}, // upper-cased first
      {"先征后退.xls", "10", "21"},
      {"名录.xls", "", ""},
  };
  for (const auto &n : names) {
    EXPECT_EQ(import::TaxKindFromFileName(n.file), n.flag) << n.file;
    EXPECT_EQ(import::CategoryFromFileName(n.file), n.category) << n.file;
  }
  // An empty side adds nothing, equal flags stay as they are, and different ones are joined place
  // by place: "01" with "10" gives "11".
  EXPECT_EQ(import::MergeTaxFlag("", "10"), "10");
  EXPECT_EQ(import::MergeTaxFlag("10", ""), "10");
  EXPECT_EQ(import::MergeTaxFlag("10", "10"), "10");
  EXPECT_EQ(import::MergeTaxFlag("01", "10"), "11");

  // The level follows from which pairs of digits are zero, not from the number of trailing zeros.
  // 371000 ends in three zeros, but its middle pair is "10", so it is level 2 like 440300 and not
  // level 1 like 440000.
  const struct {
    const char *area;
    int level;
  } levels[] = {{"000000", 0}, {"440000", 1}, {"440300", 2}, {"371000", 2}, {"440301", 3}};
  for (const auto &l : levels)
    EXPECT_EQ(import::DirectoryOfficeLevel(l.area), l.level) << l.area;
  using D = import::TUserDispatchor;
  // At level 0 the group is normally the first two digits. A listed 440300 splits 44030012 off
  // into "4403", while "4403001" merely contains that code and must not match.
  EXPECT_EQ(D::GroupCode(0, "44030012", "440300"), "4403");
  EXPECT_EQ(D::GroupCode(0, "44030012", "4403001"), "44"); // whole codes only
  // Being listed is not enough by itself: with 440100 in the list, 44010012 still goes to "44".
  EXPECT_EQ(D::GroupCode(0, "44010012", "440100"), "44");
  // Below level 0 the list is empty and the length of the cut depends on the level: four digits at
  // level 1 and six at level 2. Level 3 yields an empty group code.
  EXPECT_EQ(D::GroupCode(1, "44010012", ""), "4401");
  EXPECT_EQ(D::GroupCode(2, "44010012", ""), "440100");
  EXPECT_EQ(D::GroupCode(3, "44010012", ""), "");
  // The group code is filled up with zeros to six digits, then G marks the national and D the
  // local package. The separator is added only when the folder lacks one, so "c:\out" and
  // "c:\out\" lead to the same place.
  EXPECT_EQ(D::PackageFileName("c:\\out", "44", true), "c:\\out\\440000G.PAT");
  EXPECT_EQ(D::PackageFileName("c:\\out\\", "4403", false), "c:\\out\\440300D.PAT");
}

// UL: name, the tax flag and survey category code cells, an address. The
// own office 440000 is a province; two firms with their flags and one
// without a code of its own.
samples::builder::BuiltTask DirectoryTask() {
  using samples::builder::BuiltReport;
  samples::builder::BuiltTask task;
  task.name = "QYML";
  BuiltReport units{"UL", "单位", taskmodel::rkFixed, {}, {}};
  // The order of these rows fixes the cells: the address is the fourth row and is looked up later
  // as B5. The name is 20 bytes wide, which is ten Chinese characters in GBK; the test of a name
  // that is too wide depends on this.
  units.rows = {{"名称", taskmodel::dtChar, 20, 0},
                {"国地税", taskmodel::dtChar, 2, 0, {}, "GD", "国地税标记"},
                {"类别", taskmodel::dtChar, 2, 0, {}, "DC", "调查类别"},
                {"地址", taskmodel::dtChar, 10, 0}};
  task.reports = {units};
  task.codeGroups = {{"GD", {2}, {{"10", "国税"}, {"01", "地税"}, {"11", "国地税"}}},
                     {"DC", {2}, {{"11", "海关A类"}, {"31", "国地税"}}}};
  // Code, name, upper unit and type; firms have type "0" and the office "9". The last code is
  // 888888, the own code 440000 and the number 001, so the next code to be made up for a row
  // without one ends in 002.
  task.units = {{"440000", "省局", "", "9"},
                {"44010001", "企业一", "440000", "0"},
                {"44030001", "企业二", "440000", "0"},
                {"888888440000001", "无号", "440000", "0"}};
  task.periods = {kImportPeriod};
  task.values = [](const BuiltReport &, const samples::builder::BuiltUnit &unit,
                   const std::string &) -> std::vector<std::string> {
    // The office gets no data row, only the firms do.
    if (unit.btype != "0")
      return {};
    // 44030001 is the only firm with the local flag "01". Importing it as national therefore
    // visibly changes its flag to "11", and the dispatch puts it on a different list than
    // 44010001.
    return {unit.name, unit.code == "44030001" ? "01" : "10", "31", "旧址"};
  };
  task.userList = true;
  return task;
}

class EnterpriseDirectoryFixture : public ::testing::Test {
protected:
  // Builds a new task for each test. The folder and its own unit must be in place before the host
  // opens it, and the current period is set last because the import enters its rows there.
  void SetUp() override {
    folder = samples::builder::BuildTask(dir.path() / "t", DirectoryTask());
    samples::builder::RegisterOwnUnit(folder, {"440000", "省局", "", "9"});
    host = std::make_unique<testsupport::CalcTaskHost>(folder, nullptr);
    host->task->Context().CurrentBbq = kImportPeriod;
  }
  // Writes a workbook through the Python script and returns its path in the program's own form.
  // Name and JSON come in as GBK and are turned into UTF-8 for the disk and the script. The spec
  // file is overwritten by the next call, which is fine because its workbook has been written by
  // then.
  std::string Book(const std::string &name, const std::string &json) {
    const std::filesystem::path spec = dir.path() / "book.json";
    testsupport::WriteFileBytes(spec, gbk::ToUtf8(json));
    const std::string out = (dir.path() / gbk::ToUtf8(name)).string();
    testsupport::RunCommandOutput(testsupport::PythonPath() +
                                  " " SYS_SOURCE_DIR "/tests/import/write_excel_book.py '" + out +
                                  "' '" + spec.string() + "'");
    return fs::FromNative(out);
  }
  // USERID, BTYPE, OPTION, SHTAG, UPID and the data fields of the unit.
  V Unit(const std::string &code) {
    // The tables are closed first because the record is then read from the file itself, not
    // through the host's open tables.
    host->tables->CloseAll();
    const std::string path = host->task->Paths().DataSetPath() + "UL.dbf";
    // A record starts with period and code. The period is dropped from the result, so the code
    // comes first. The size check guards both index accesses, and a unit that the period lacks
    // gives an empty list.
    for (auto &record : testsupport::DbfPeerRecords("dbf", fs::ToNative(path)))
      if (record.size() > 2 && record[0] == kImportPeriod && record[1] == code)
        return V(record.begin() + 1, record.end());
    return {};
  }
  // The field name belongs to the built task, so the workbook's header is put together from it at
  // run time instead of holding a fixed name.
  std::string AddressField() { return host->Report("UL").DataCellByRef("B5")->FieldName(); }

  // Members are destroyed in reverse order, so the host goes before the temporary folder that its
  // tables lie in.
  testsupport::TempDir dir;
  std::filesystem::path folder;
  std::unique_ptr<testsupport::CalcTaskHost> host;
};

TEST_F(EnterpriseDirectoryFixture, RowsBecomeUnitsOfThePeriodWhileAnotherProcessHoldsTheTable) {
  // The first sheet's headers name the field in brackets, in either case, and in any column order.
  // Row 2 is a unit the task already has, row 3 has only a name and row 4 is new. The second
  // sheet's header names no field, yet its row is read by the columns found in the first sheet.
  const std::string book = Book(
      "广州国税海关A类名录.xlsx",
      R"j({"名录": {"A1": "纳税人识别号(ID)", "B1": "纳税人名称(name)", "C1": "所在地(UPID)",)j"
      R"j( "D1": "地址()j" +
          AddressField() +
          R"j()", "E1": "报表期(BBQ)",)j"
          R"j( "A2": "44030001", "B2": "改名", "C2": "440300", "E2": "209901",)j"
          R"j( "B3": "无号企业", "A4": "44030002", "B4": "新二", "C4": "440300",)j"
          R"j( "D4": "新路", "E4": "209901"},)j"
          R"j( "续": {"A1": "表头", "A2": "44010002", "B2": "新三", "C2": "440100"}})j");
  // The holder must have the table open before the import starts, or the test would say nothing
  // about working beside another process.
  xbasetest::TableHolder holder(folder);
  ASSERT_TRUE(holder.Ready());
  import::TUserImportor importor(*host->task, *host->tables);
  // The count is of rows entered, not of units created: the listed unit counts along with the
  // three new ones.
  EXPECT_EQ(importor.ImportRows(book, "10", "11", nullptr), 4);
  // A listed unit only gains the other tax kind.
  EXPECT_EQ(Unit("44030001"),
            (V{"44030001", "0", "NULL", "NULL", "440000", "企业二", "11", "31", "旧址"}));
  // New units with area, name, flags and the address; the period column
  // is no field a directory fills.
  EXPECT_EQ(Unit("44030002"), (V{"44030002", "0", "", "", "440300", "新二", "10", "11", "新路"}));
  // This row has no address, so the expected record is one value shorter than the one above.
  EXPECT_EQ(Unit("44010002"), (V{"44010002", "0", "", "", "440100", "新三", "10", "11"}));
  // A row without a code gets one after "888888" and the own code that no
  // unit of the period has.
  EXPECT_EQ(Unit("888888440000002"),
            (V{"888888440000002", "0", "", "", "888888", "无号企业", "10", "11"}));
  // Letting go of the host closes its tables, so the check that follows reads finished files. The
  // other process, which had the table open all along, must then see the same records.
  host.reset();
  const xbasetest::TaskRecords now = xbasetest::ExpectWholeTables(folder, "after the import");
  EXPECT_EQ(holder.Read(), xbasetest::HeldText(now));
}

// Each case must fail with its own message and leave the table alone. The last case matters most:
// its row 2 is good and would turn the flag of 44030001 from "01" to "11", so an unchanged record
// shows that rows before the faulty one are not kept either. Its row 3 has a name of eleven
// characters, 22 bytes for a field of 20.
TEST_F(EnterpriseDirectoryFixture, ABadDirectoryEntersNothing) {
  const V before = Unit("44030001");
  const struct {
    const char *what, *json, *message;
  } cases[] = {
      {"no area column",
       R"j({"S": {"A1": "号(ID)", "B1": "名(NAME)", "A2": "44030001", "B2": "改"}})j",
       import::NoUpidColumnText},
      {"no code column", R"j({"S": {"A1": "名(NAME)", "B1": "地(UPID)", "A2": "x"}})j",
       import::NoIdColumnText},
      {"name too wide",
       R"j({"S": {"A1": "号(ID)", "B1": "名(NAME)", "C1": "地(UPID)", "A2": "44030001",)j"
       R"j( "B2": "改", "A3": "44030009", "B3": "一二三四五六七八九十甲"}})j",
       "企业名录文件<book>的工作表S第3行的\"一二三四五六七八九十甲\"超出字段USERNAME的宽度"},
  };
  for (const auto &c : cases) {
    const std::string book = Book(std::string(c.what) + "国税.xlsx", c.json);
    try {
      import::TUserImportor(*host->task, *host->tables).ImportRows(book, "10", "31", nullptr);
      ADD_FAILURE() << c.what << ": imported";
    } catch (const rtl::Exception &e) {
      std::string want = c.message;
      // The workbook's path is known only at run time, so the expected text carries a mark of six
      // bytes that is replaced here by the path as messages show it.
      if (const std::size_t at = want.find("<book>"); at != std::string::npos)
        want.replace(at, 6, fs::ShownPath(book));
      // Only the beginning of the message is compared; text after the expected part does not fail
      // the test.
      EXPECT_EQ(e.Message.substr(0, want.size()), want) << c.what;
    }
    EXPECT_EQ(Unit("44030001"), before) << c.what;
    EXPECT_EQ(Unit("44030009"), V{}) << c.what;
  }
}

// A package loader that lists the units a package holds and stores none.
class TUnitLister : public exchange::load::TDefaultCustomLoadData {
public:
  // Called for the units found while a package is loaded. It notes code and period, and the false
  // it returns turns the unit down.
  bool CheckUnit(exchange::load::TLoadUnit &unit) override {
    Units.insert(unit.UserId);
    Periods.insert(unit.Bbq);
    return false;
  }
  // Sets sort and merge what they receive, so the expected lists must be in ascending order,
  // whatever the order in the package.
  std::set<std::string> Units, Periods;
};

TEST_F(EnterpriseDirectoryFixture, UnitsAreDispatchedByAreaAndTaxKind) {
  exchange::InstallExchangeHooks();
  // The last line of the test expects this value again: the dispatch has to leave the option as it
  // was set.
  host->task->Options().Option.UpLoadErrUserMode = 1;
  const std::string out = fs::FromNative(dir.file("out"));
  fs::ForceDirectories(out);
  import::TUserDispatchor dispatchor(*host->task, *host->tables);
  // The own office 440000 is level 1, so the codes are cut to four digits: 44010001 goes to "4401"
  // and 44030001 to "4403". The unit starting with 888888 must not form a third group.
  const std::vector<import::TDispatchGroup> groups = dispatchor.Classify(nullptr);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Code, "4401");
  EXPECT_EQ(groups[1].Code, "4403");
  // The unit without a code of its own joins every list.
  EXPECT_EQ(groups[0].National.size(), 2u);
  // Only the unit without a code of its own is on this list, although its flag is "10": unlike the
  // other firms it is not sorted by its flag. In "4403" the firm has the flag "01", so there the
  // local list has two units and the national one has one.
  EXPECT_EQ(groups[0].Local.size(), 1u);
  EXPECT_EQ(groups[1].National.size(), 1u);
  EXPECT_EQ(groups[1].Local.size(), 2u);
  // Two groups with two tax kinds each, and none of the four lists is empty, so four packages are
  // written.
  EXPECT_EQ(dispatchor.Dispatch(out, nullptr), 4);
  // Each package read back through the package reader names the units of
  // its list.
  const struct {
    const char *file;
    V units;
  } packages[] = {
      {"440100G.PAT", {"44010001", "888888440000001"}},
      {"440100D.PAT", {"888888440000001"}},
      {"440300G.PAT", {"888888440000001"}},
      {"440300D.PAT", {"44030001", "888888440000001"}},
  };
  for (const auto &p : packages) {
    TUnitLister reader;
    // The task has to be set first, since the next call passes the reader's target task.
    reader.SetTask(&exchange::TaskAccessOf(*host->task));
    // Starts as false, so the check below passes only if BeginPackage itself gives leave to go on.
    bool goOn = false;
    const std::string file = out + "\\" + p.file;
    try {
      reader.BeginPackage(file, reader.TargetTask(), goOn);
      EXPECT_TRUE(goOn) << p.file;
      // Loading leads to CheckUnit, which fills the two sets compared below.
      reader.LoadFile(nullptr, file);
    } catch (const rtl::Exception &e) {
      // The failure is noted and the loop goes on, so one unreadable package does not hide the
      // state of the others.
      ADD_FAILURE() << p.file << ": " << gbk::ToUtf8(e.Message);
    }
    EXPECT_EQ(V(reader.Units.begin(), reader.Units.end()), p.units) << p.file;
    EXPECT_EQ(V(reader.Periods.begin(), reader.Periods.end()), V{kImportPeriod}) << p.file;
  }
  EXPECT_EQ(host->task->Options().Option.UpLoadErrUserMode, 1);
}

class DirectoryCommandFixture : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    // The base sets up the suite first; the import commands are then added once for all tests of
    // it, so that Act can find them.
    runtime::testing::TCommandFixture::SetUpTestSuite();
    import::InstallImportCommands();
  }
};

// From the main window: a name without attributes asks twice; the rows land
// as units of the current period. The demo's unit list has no tax flag cell:
// the dispatch says so.
TEST_F(DirectoryCommandFixture, TheDirectoryCommandsRunFromTheMainWindow) {
  const std::filesystem::path spec = dir.path() / "book.json";
  testsupport::WriteFileBytes(
      spec, gbk::ToUtf8(R"j({"S": {"A1": "号(ID)", "B1": "名(NAME)", "C1": "地(UPID)",)j"
                        R"j( "A2": "330119901", "B2": "新企业", "C2": "330100"}})j"));
  const std::string book = dir.file("list.xls");
  testsupport::RunCommandOutput(testsupport::PythonPath() +
                                " " SYS_SOURCE_DIR "/tests/import/write_excel_book.py '" + book +
                                "' '" + spec.string() + "'");
  testsupport::TScriptedDialogs dialogs;
  // The answers are used in the order in which dialogs open: the file chooser, then the questions
  // about tax kind and category. One text is kept for each dialog, so the size check below also
  // proves that no other dialog appeared.
  dialogs
      .Then([&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(QString::fromStdString(book));
        dialog.accept();
      })
      .Then(runtime::testing::Press(QMessageBox::Yes))
      .Then(runtime::testing::Press(QMessageBox::Yes));
  // The whole command runs inside this call, dialogs included, so its results can be checked
  // straight after it.
  Act("aImportUsersFromExcel").trigger();
  ASSERT_EQ(dialogs.texts.size(), 3u);
  EXPECT_EQ(dialogs.texts[1], gbk::ToQString("无法从文件名获得国、地税属性，要继续装入吗？"));
  EXPECT_TRUE(form.Session().LocateUnit(Task().Context().CurrentBbq, "330119901", "0"));

  testsupport::TScriptedDialogs refusal;
  refusal
      .Then([&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(QString::fromStdString(dir.file("out")));
        dialog.accept();
      })
      .Then([](QDialog &box) { box.accept(); });
  // The answer above only runs once the command is triggered, so creating the folder here is early
  // enough.
  std::filesystem::create_directory(dir.file("out"));
  Act("aDispatchUsers").trigger();
  ASSERT_EQ(refusal.texts.size(), 2u);
  EXPECT_EQ(refusal.texts[1], gbk::ToQString(import::NoTaxFlagCellText));
}

} // namespace

} // namespace importtest
