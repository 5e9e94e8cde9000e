// Unit packages: one per child of the own unit or per top-level group of
// listed units, read back as the packages' readers see them.
#include "datatools/packages/unit_packages.h"

#include <gtest/gtest.h>

#include <QFileDialog>

#include <filesystem>
#include <fstream>

#include "datatools/forms/packages/package_commands.h"
#include "exchange/access/net_task.h"
#include "exchange/packages/package10.h"
#include "platform/gbk/qstring_codec.h"
#include "platform/rtl/exception.h"
#include "taskmodel/task/task_options.h"
#include "tests/datatools/forms/data_set_fixture.h"
#include "tests/exchange/zlib_bytes.h"

namespace {

// Splits the demo's data into package files and reads them back to see which units went where. The
// constructor reshapes the demo's unit tree, SetUp sets the task's options, and Job() supplies the
// task and the output folder to both ways of splitting: by the children of the own unit, or by a
// list of codes grouped under those children. Read() then opens a written file and returns its
// header and unit codes for comparison. File naming is tested by itself, and the last test goes
// through the commands and their dialogs.
constexpr const char *kOwn = "330110000";
constexpr const char *kDistrict2 = "330120000";
constexpr const char *kEmptySummary = "330119000";

// The demo's second district sits under the own unit (the first); an
// empty summary unit under it too; two summary units whose parents run in
// a circle hold a firm.
class UnitPackagesTest : public datatoolstest::DataSetFixture {
protected:
  // Changes the demo here and not in SetUp, because the base fixture's SetUp must already find the
  // altered tree. The known codes are collected before the extra units are added, which is how the
  // value function tells the two apart.
  UnitPackagesTest() {
    std::vector<std::string> known;
    for (auto &unit : demo.units) {
      known.push_back(unit.code);
      if (unit.code == kDistrict2)
        unit.parent = kOwn;
    }
    demo.units.push_back({kEmptySummary, "空汇总", kOwn, "9"});
    // Each of these two names the other as parent, so a climb from the firm below them never
    // reaches a top and has to be broken off.
    demo.units.push_back({"330191000", "环甲", "330192000", "9"});
    demo.units.push_back({"330192000", "环乙", "330191000", "9"});
    demo.units.push_back({"330191001", "环中企业", "330191000", "0"});
    // The old function is copied into the capture before the assignment replaces it, so the new
    // one can still call it. Added units get just their name in FMB and no values in other
    // reports.
    demo.values = [base = demo.values, known](const samples::builder::BuiltReport &report,
                                              const samples::builder::BuiltUnit &unit,
                                              const std::string &bbq) {
      if (std::find(known.begin(), known.end(), unit.code) != known.end())
        return base(report, unit, bbq);
      return report.name == "FMB" ? std::vector<std::string>{unit.name, "", "", "", ""}
                                  : std::vector<std::string>{};
    };
  }
  void SetUp() override {
    DataSetFixture::SetUp();
    Task().Options().TaskTag = "SDZD";
    // Units pack without their checks being asked about.
    Task().Options().Option.UpLoadErrUserMode = 2;
    out = fs::FromNative((files.path() / "out").string());
  }
  // Each district takes 11 places in the demo's list: the district itself at 0 and its firms from
  // 1 to 10. Firm(1, 2) is therefore entry 13, and entry 11 is the second district.
  std::string Firm(int district, int n) const {
    return demo.units[static_cast<std::size_t>(district * 11 + n)].code;
  }
  datatools::TUnitPackagesJob Job() {
    datatools::TUnitPackagesJob job;
    job.Task = &exchange::TaskAccessOf(Task());
    job.Folder = out;
    return job;
  }
  // The name may carry a subfolder, since the backslashes are turned into native separators only
  // after joining.
  std::filesystem::path File(const std::string &name) { return fs::ToNative(out + "\\" + name); }
  // The head and the unit lines ("userid=...;...btype=...") of a package.
  std::pair<exchange::packages::TDataPackageHeader, std::vector<std::string>>
  Read(const std::filesystem::path &file) {
    exchange::packages::TDataPackageHeader header;
    exchange::packages::ReadDataPackageHeader(fs::FromNative(file.string()), header);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The packed body starts after the second line end. In "ab\r\ncd\r\nZ" the first is at 2, the
    // search from 4 finds the second at 6, and the body begins at 8.
    const std::size_t head = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;
    const std::string body = exchangetest::InflateBytes(bytes.substr(head));
    std::vector<std::string> units;
    // Only a "userid=" at the start of a line opens a unit; the same text inside a line is
    // skipped. The code runs from 7 characters on, the length of "userid=", up to the next
    // semicolon.
    for (std::size_t at = body.find("userid="); at != std::string::npos;
         at = body.find("userid=", at + 1))
      if (at == 0 || body[at - 1] == '\n')
        units.push_back(body.substr(at + 7, body.find(";", at) - at - 7));
    return {header, units};
  }
  std::string Bbq() { return Task().Context().CurrentBbq; }

  testsupport::TempDir files;
  std::string out;
};

TEST_F(UnitPackagesTest, FileNamesFollowTheTaskTagAndNeverBreakOnTheirText) {
  // The first flag decides before the tag does: DB gives a .PAT name with it and a .txt name
  // without. For DB, period 202411-- and code 01 join to 241101. An unlisted tag such as "A%sB"
  // must come out unchanged, not be read as a format string.
  struct Case {
    bool sdms;
    const char *tag, *period, *name; // name of code "01"; empty: refused
  } cases[] = {
      {true, "DB", "202411--", "DB202411--(01).PAT"},
      {false, "DB", "202411--", "DB241101.txt"},
      {false, "KT", "202411--", "KT241101.txt"},
      {false, "PG", "202411--", "PG2401.txt"},
      {false, "XB", "20240102", "XB2401B01.txt"},
      {false, "WB", "20240109", "WB2401F01.txt"},
      {false, "XB", "20240128", ""},
      {false, "WB", "202411--", ""},
      {false, "A%sB", "202411--", "A%sB202411--(01).PAT"},
      {false, "", "202411--", "202411--(01).PAT"},
  };
  for (const Case &c : cases) {
    if (!*c.name) {
      EXPECT_THROW(datatools::PackageNamingOf(c.sdms, c.tag, c.period), rtl::Exception) << c.tag;
      continue;
    }
    EXPECT_EQ(datatools::PackageNamingOf(c.sdms, c.tag, c.period).FileName("01"), c.name) << c.tag;
  }
  // Characters that cannot stand in a file name become one underscore each, so "x:y?" with a tab
  // gives "x_y__". Dots within a name stay, but ".." alone would mean the parent folder and an
  // empty name no file, so both become "_".
  for (const auto &[code, safe] : {std::pair{"a\\..\\b", "a_.._b"}, std::pair{"..", "_"},
                                   std::pair{"", "_"}, std::pair{"x:y?\t", "x_y__"}})
    EXPECT_EQ(datatools::SafeNamePart(code), safe) << code;
}

TEST_F(UnitPackagesTest, EachChildOfTheOwnUnitGetsItsPackage) {
  const datatools::TUnitPackagesResult result = datatools::SplitDataByUnit(Job());
  // The own unit has 12 children: ten firms, the second district and the empty summary unit, which
  // yields no package.
  EXPECT_EQ(result.Written, 11);
  EXPECT_EQ(result.Empty, std::vector<std::string>{kEmptySummary})
      << "a child without units is passed over, the split goes on";
  EXPECT_FALSE(result.Stopped);

  const auto [firmHead, firm] = Read(File("SDZD" + Bbq() + "(" + Firm(0, 3) + ").PAT"));
  EXPECT_EQ(firm, std::vector<std::string>{Firm(0, 3)});
  // In this split the header names the own unit as sender, even for a package that holds a single
  // firm.
  EXPECT_EQ(firmHead.UserId, kOwn);
  const auto [head, units] = Read(File("SDZD" + Bbq() + "(" + kDistrict2 + ").PAT"));
  ASSERT_EQ(units.size(), 10u) << "every unit below, not the summary unit itself";
  EXPECT_EQ(units.front(), Firm(1, 1));
  EXPECT_FALSE(std::filesystem::exists(File("SDZD" + Bbq() + "(" + kEmptySummary + ").PAT")));
  EXPECT_EQ(datatools::UnitPackagesDoneText(result),
            "成功生成11个数据包!\r\n以下单位没有可打包的报表户,未生成数据包:\r\n330119000");
}

TEST_F(UnitPackagesTest, ListedUnitsGoInOnePackagePerTopLevelGroup) {
  // The list mixes a direct child of the own unit, two firms of the second district, a firm of
  // another district, the firm in the circle, an unknown code and a repeated one.
  const std::vector<std::string> codes = {Firm(0, 1),  Firm(1, 2), Firm(1, 4), Firm(2, 1),
                                          "330191001", "9999",     Firm(1, 2)};
  const datatools::TUnitPackagesResult result =
      datatools::SplitDataByQuery(Job(), codes, "清单/查询");
  EXPECT_EQ(result.Written, 2) << "a unit outside the own unit's tree or in a circle is left out";

  // Each group gets a folder named by its code, and the query's title goes before the file name
  // with its slash replaced, so that it does not open another folder.
  const auto [firmHead, firm] =
      Read(File(Firm(0, 1) + "\\清单_查询_SDZD" + Bbq() + "(" + Firm(0, 1) + ").PAT"));
  EXPECT_EQ(firm, std::vector<std::string>{Firm(0, 1)});
  EXPECT_EQ(firmHead.BType, "0");
  const auto [head, units] =
      Read(File(std::string(kDistrict2) + "\\清单_查询_SDZD" + Bbq() + "(" + kDistrict2 + ").PAT"));
  // The firm listed twice is packed once.
  EXPECT_EQ(units, (std::vector<std::string>{Firm(1, 2), Firm(1, 4)}));
  // Unlike the split by children, the header here describes the top unit of the group, and its
  // parent is given as "--" although the district does have one in the tree.
  EXPECT_EQ(head.UserId, kDistrict2);
  EXPECT_EQ(head.UserName, demo.units[11].name);
  EXPECT_EQ(head.BType, "9");
  EXPECT_EQ(head.UpId, "--");

  Task().Options().TaskTag = "XB";
  EXPECT_THROW(datatools::SplitDataByQuery(Job(), codes, "清单"), rtl::Exception)
      << "a period without a sequence number names no file";
}

TEST_F(UnitPackagesTest, CommandsAskForTheFolderAndSayWhatWasMade) {
  // The folder must exist for the chooser to select it; SetUp only works out its name.
  std::filesystem::create_directories(fs::ToNative(out));
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([this](QDialog &dialog) {
    auto &chooser = dynamic_cast<QFileDialog &>(dialog);
    EXPECT_EQ(gbk::FromQString(chooser.windowTitle()), datatools::ExportFolderCaption);
    chooser.selectFile(QString::fromUtf8(fs::ToNative(out).c_str()));
    // The qualified call goes straight to the base dialog's accept and passes over the file
    // dialog's own handling of the selection.
    chooser.QDialog::accept();
  });
  dialogs.Then(runtime::testing::Press(QMessageBox::Ok));
  Act("aUploadByUser").trigger();
  ASSERT_EQ(dialogs.texts.size(), 2u);
  EXPECT_TRUE(gbk::FromQString(dialogs.texts[1]).starts_with("成功生成11个数据包!"));
  EXPECT_TRUE(std::filesystem::exists(File("SDZD" + Bbq() + "(" + kDistrict2 + ").PAT")));

  // Not a list query: refused before any folder is asked for.
  Show("ZCFZB");
  // One answer is queued, for the message. A folder chooser coming first would take it, and the
  // last text would not match.
  dialogs.Then(runtime::testing::Press(QMessageBox::Ok));
  form.Guarded([this] { datatools::SplitDataByQueryCommand(form); });
  EXPECT_EQ(gbk::FromQString(dialogs.texts.back()), datatools::NotListQueryText);
  EXPECT_THROW(datatools::QueryUnitCodes(*Book().CurrentReport(), nullptr), rtl::Exception);
}

} // namespace
