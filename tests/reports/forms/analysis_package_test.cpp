/*
 * Tests the packages that carry analysis tables from one installation of a task to another.
 * PublishTables packs the chosen tables behind a text header; TLoadApk first opens a package,
 * which checks the header and lists its tables, and then loads the chosen ones into the task. The
 * AnalysisPackage tests call these directly on installations built in temporary folders, including
 * refused and odd packages. The command test goes through the menu and the wizards on the demo
 * task, with scripted answers for each dialog that opens.
 */
#include "reports/packages/analysis_package.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "common/archive/file_zip.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/rtl/exception.h"
#include "reports/export/save_excel.h"
#include "reports/forms/manager/manage_rpf_form.h"
#include "reports/forms/packages/apk_wizards.h"
#include "reports/forms/report_commands.h"
#include "runtime/window/menu_builder.h"
#include "sheet/model/book/book_model.h"
#include "taskmodel/task/report_file_loader.h"
#include "taskmodel/task/report_index.h"
#include "tests/reports/apk_fixture.h"
#include "tests/runtime/commands/command_fixture.h"
#include "tests/support/pictures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace reports {
namespace {

using apktest::ApkInstall;

// One packed file: its name as stored in the package, beginning with a backslash, and its content.
struct ApkEntry {
  std::string name, bytes;
};

// The header text and the entries of a package.
std::vector<ApkEntry> ReadApk(const std::string &path, std::string &header) {
  common::TFileUnZip unzip(path);
  header = unzip.GetHeader();
  std::vector<ApkEntry> entries;
  // The entries are unpacked into a folder that is gone when the function returns, so their bytes
  // are read inside the loop.
  testsupport::TempDir out;
  std::string written;
  // Cutting the length of the output folder off the written path leaves the entry's own name, such
  // as \_Reports\FX1.rpf.
  while (unzip.ExtractNextNamed(fs::FromNative(out.path().string()), written))
    entries.push_back(
        {written.substr(fs::FromNative(out.path().string()).size()), *fs::ReadFile(written)});
  return entries;
}

// The publishing time differs from run to run, so it is cut out before two headers are compared.
// The line end after it stays: "A=1, TimeStamp=x, B=2" on three lines becomes A=1, an empty line
// and B=2. A header without a time stamp comes back unchanged.
std::string WithoutTimeStamp(const std::string &header) {
  const std::size_t at = header.find("TimeStamp=");
  const std::size_t end = header.find("\r\n", at);
  return header.substr(0, at) + (end == std::string::npos ? "" : header.substr(end));
}

// The folder belongs to the fixture object, so each test starts with an empty one and its packages
// vanish with it.
class AnalysisPackage : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  std::string Package(const std::string &name) {
    return fs::FromNative((dir.path() / name).string());
  }
};

TEST_F(AnalysisPackage, PublishedTablesLoadIntoAnotherInstallationAndPublishAgainEqual) {
  // Both installations are built from the same task definition, so they need parent folders of
  // their own.
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  ApkInstall a(dir.path() / "a");
  a.task.RegInfo.UserName = "甲 厂";
  // A table changed in this run, with texts that must not shift the fields.
  taskmodel::TReport &fx1 = a.Report("FX1");
  // The header separates the fields of a table by commas. The comma, the space and the tab in
  // these texts check that such characters are escaped.
  fx1.Groupname = "季度,分析";
  fx1.Alias = "别 名\t二行";
  fx1.DetailName = "明细,名";
  // Marks the table as changed in memory while its file on disk still holds the old definition.
  // The package must carry the new state without the file being saved.
  fx1.DefinitionChanged = true;
  // Values of two periods kept in a cell stay home.
  auto &cell = dynamic_cast<taskmodel::TMainCell &>(*fx1.DataCells.at(0)->Owner);
  // Value and the entry named after a period are data, keep=1 belongs to the definition. The
  // package may carry keep=1 alone of the three, and the cell in memory must keep them.
  cell.Props = "Value=5;keep=1;" + std::string(exchangetest::AccessPeriod1) + "=7";
  const std::string fx1File = a.Path("_Reports\\FX1.RPF");
  const std::string fx1Before = *fs::ReadFile(fx1File);

  TAPkHeader header;
  header.Note = "第一行\r\n第二 行";
  header.Rpfs = "FX1,FX2";
  PublishTables(a.task, header, Package("one.apk"), nullptr);
  EXPECT_EQ(*fs::ReadFile(fx1File), fx1Before); // packed from a copy

  std::string text;
  const std::vector<ApkEntry> first = ReadApk(Package("one.apk"), text);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "\\_Reports\\FX1.rpf");
  EXPECT_NE(first[0].bytes, fx1Before);
  // The writer adds its own keys to the text; the values are still there.
  EXPECT_EQ(cell.Props.str().rfind(
                "Value=5;keep=1;" + std::string(exchangetest::AccessPeriod1) + "=7;", 0),
            0u);
  // The table is still unsaved after publishing, so its mark has to survive; otherwise the change
  // could be lost later.
  EXPECT_TRUE(fx1.DefinitionChanged);
  EXPECT_NE(first[0].bytes.find("keep=1"), std::string::npos);
  EXPECT_EQ(first[0].bytes.find("=7"), std::string::npos);
  EXPECT_EQ(first[0].bytes.find("Value=5"), std::string::npos);
  EXPECT_NE(text.find("APKID=quillmark apk package\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FX1=RPType_FormatCal,季度\\u2C分析,别\\u20名\\t二行,明细\\u2C名"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("FX2=RPType_FormatCal,分析报表,"), std::string::npos) << text;

  ApkInstall b(dir.path() / "b");
  // A package is accepted only by a task with the GUID of the one that published it, so the second
  // installation takes over the first one's.
  b.task.RegInfo.Guid = a.task.RegInfo.Guid;
  TLoadApk loader(b.task);
  std::vector<std::string> log, questions;
  loader.Log = [&](const std::string &line) { log.push_back(line); };
  // Both tables already exist here, so loading has to ask. The answer is to overwrite, and setting
  // dontAskAgain makes it hold for the second table too.
  loader.Ask = [&](const std::string &question, const std::vector<std::pair<std::string, int>> &,
                   bool &dontAskAgain) {
    questions.push_back(question);
    dontAskAgain = true;
    return int(apkOverwrite);
  };
  // Opening reads the header and the table list, with the escapes turned back into the original
  // texts. No table is loaded before LoadTables.
  loader.Open(Package("one.apk"));
  EXPECT_EQ(loader.Header().Note, header.Note);
  EXPECT_EQ(loader.Header().RegName, "甲 厂");
  ASSERT_EQ(loader.Tables().size(), 2u);
  EXPECT_EQ(loader.Tables()[0].Kind, taskmodel::rkFormatCalc);
  EXPECT_EQ(loader.Tables()[0].Group, "季度,分析");
  EXPECT_EQ(loader.Tables()[0].Alias, "别 名\t二行");
  EXPECT_EQ(loader.Tables()[0].DetailName, "明细,名");

  loader.LoadTables({"FX1", "FX2"});
  // "以后不再询问": one question for both tables.
  EXPECT_EQ(questions, std::vector<std::string>{"FX1已存在,是否覆盖?"});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("成功装入:", 0), 0u) << log[0];
  EXPECT_EQ(b.Report("FX1").Alias, "别 名\t二行");
  EXPECT_EQ(b.task.Reports().ReportIndex().Find("FX1")->Group, "季度,分析");
  // The table arrives byte for byte as it was packed, which the comparison of the second package
  // below builds on.
  EXPECT_EQ(*fs::ReadFile(b.Path("_Reports\\FX1.rpf")), first[0].bytes);

  TAPkHeader again;
  again.Note = header.Note;
  again.Rpfs = "FX1,FX2";
  // The header carries the publisher's name, so it must equal the first installation's before the
  // two headers can match.
  b.task.RegInfo.UserName = "甲 厂";
  PublishTables(b.task, again, Package("two.apk"), nullptr);
  std::string text2;
  const std::vector<ApkEntry> second = ReadApk(Package("two.apk"), text2);
  EXPECT_EQ(WithoutTimeStamp(text2), WithoutTimeStamp(text));
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].name, first[i].name);
    EXPECT_EQ(second[i].bytes, first[i].bytes) << first[i].name;
  }
}

TEST_F(AnalysisPackage, RefusesWhatCannotBePublishedOrLoaded) {
  ApkInstall a(dir.path());
  // ZB is a data report and NOPE does not exist. In the last case fx1 repeats FX1, since names are
  // compared without regard to case.
  const struct {
    const char *rpfs, *message;
  } publishCases[] = {
      {"", "没有可以发布的报表"},
      {"ZB", "ZB不是分析报表!"},
      {"NOPE", "NOPE不合法!"},
      {"FX1,fx1", "fx1不能发布"},
  };
  for (const auto &c : publishCases) {
    TAPkHeader header;
    header.Rpfs = c.rpfs;
    try {
      PublishTables(a.task, header, Package("bad.apk"), nullptr);
      // Reached only when nothing was thrown, so a case that is accepted by mistake fails here.
      ADD_FAILURE() << c.rpfs;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A refused publication must not leave a package behind, not even when a valid table came
    // first in the list.
    EXPECT_FALSE(fs::FileExists(Package("bad.apk"))) << c.rpfs;
  }

  // Hand-made headers: an id differing in case, another task's GUID.
  const std::string fx1 = a.Path("_Reports\\FX1.RPF");
  // Writes a package with the given header and one real table, and returns its path, so a case in
  // the table below creates the file it names.
  const auto write = [&](const std::string &name, const std::string &header) {
    common::TFileZip zip(Package(name));
    zip.SetHeader(header);
    zip.AddFile(fx1, "_Reports\\FX1.rpf");
    zip.Pack();
    return Package(name);
  };
  const std::string guid = "GUID=" + a.task.RegInfo.Guid + "\r\nrpfs=FX1\r\n";
  const struct {
    std::string path, message;
  } loadCases[] = {
      {Package("missing.apk"), "报表包文件(*.APK)不存在!"},
      {write("case.apk", "APKID=Quillmark apk package\r\n" + guid), "不合法的报表包!"},
      {write("other.apk", "APKID=quillmark apk package\r\nGUID={0}\r\nrpfs=FX1"),
       "此报表包不是当前任务发布的,不能装入!"},
  };
  for (const auto &c : loadCases) {
    TLoadApk loader(a.task);
    try {
      loader.Open(c.path);
      ADD_FAILURE() << c.path;
    } catch (const rtl::Exception &e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }

  // A field name the reader does not know is passed over.
  std::vector<TApkrpfInfor> tables;
  // The Fields line names the columns and the values are matched to them by position: RpType_View
  // is the kind, x falls under the unknown "extra" and is dropped, 别名 is the alias. The group has
  // no column and stays empty.
  ParseApkHeaderText("APKID=quillmark apk package\r\nrpfs=T\r\nFields=rptype,extra,alias\r\n"
                     "T=RpType_View,x,别名",
                     tables);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].Kind, taskmodel::rkView);
  EXPECT_EQ(tables[0].Alias, "别名");
  EXPECT_EQ(tables[0].Group, "");
}

TEST_F(AnalysisPackage, LoadsOnlyListedReportFilesAndRenamesPastADataReport) {
  ApkInstall a(dir.path());
  const std::string fx1 = a.Path("_Reports\\FX1.RPF");
  // The header lists ZB, which the task already has as a data report, and FX9, for which no file
  // is packed.
  const std::string head = "APKID=quillmark apk package\r\nGUID=" + a.task.RegInfo.Guid +
                           "\r\nFields=rptype,group,alias,detailname\r\nrpfs=ZB,FX9\r\n";
  {
    // The packed content is FX1's in each entry; what differs is the name, and that decides
    // whether an entry is loaded.
    common::TFileZip zip(Package("odd.apk"));
    zip.SetHeader(head);
    zip.AddFile(fx1, "readme.txt");
    zip.AddFile(fx1, "_Reports\\sub\\ZB.rpf");
    zip.AddFile(fx1, "_Reports\\FX8.rpf"); // not listed
    zip.AddFile(fx1, "_Reports\\ZB.rpf");
    zip.Pack();
  }
  TLoadApk loader(a.task);
  std::vector<std::string> log;
  std::vector<std::vector<std::pair<std::string, int>>> asked;
  loader.Log = [&](const std::string &line) { log.push_back(line); };
  loader.Ask = [&](const std::string &, const std::vector<std::pair<std::string, int>> &buttons,
                   bool &) {
    asked.push_back(buttons);
    return int(apkRename);
  };
  loader.Open(Package("odd.apk"));
  loader.LoadTables({"ZB", "FX9"});
  ASSERT_EQ(asked.size(), 1u);
  // The existing ZB is a data report, and overwriting it is not among the choices offered.
  EXPECT_EQ(asked[0], (std::vector<std::pair<std::string, int>>{
                          {"自动换名", apkRename}, {"忽略", apkIgnore}, {"停止", apkStop}}));
  // Four entries give three lines: readme.txt and the ZB in a subfolder are reported as ignored,
  // the proper ZB as loaded, and FX8 is passed over without a line.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "readme.txt不是合法报表，已被忽略!");
  EXPECT_EQ(log[1], "ZB.rpf不是合法报表，已被忽略!");
  EXPECT_EQ(log[2].rfind("成功装入:", 0), 0u);
  // The renamed table appears under its new name, and FX9 stays in the list although the package
  // holds no file for it.
  EXPECT_EQ(loader.PackageNames(), (std::vector<std::string>{"ZB_0", "FX9"}));
  ASSERT_NE(a.task.Reports().ReportByName("ZB_0"), nullptr);
  // The new ZB_0 has the kind of the packed FX1, and the data report ZB is still what it was.
  EXPECT_EQ(a.task.Reports().ReportByName("ZB_0")->Kind(), taskmodel::rkFormatCalc);
  EXPECT_EQ(a.task.Reports().ReportByName("ZB")->Kind(), taskmodel::rkFixed);
  EXPECT_EQ(a.task.Reports().ReportByName("FX8"), nullptr);
  EXPECT_TRUE(fs::FileExists(a.Path("_Reports\\ZB_0.rpf")));

  // "停止" ends the load; a hostile entry name fails it before anything is
  // written outside.
  {
    common::TFileZip zip(Package("evil.apk"));
    zip.SetHeader(head);
    zip.AddFile(fx1, "_Reports\\..\\..\\ZB.rpf");
    zip.Pack();
  }
  // The same loader is used again; opening another package replaces the one before it.
  loader.Open(Package("evil.apk"));
  EXPECT_THROW(loader.LoadTables({"ZB"}), rtl::Exception);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "ZB.rpf"));
  loader.Ask = [](const std::string &, const std::vector<std::pair<std::string, int>> &, bool &) {
    return int(apkStop);
  };
  loader.Open(Package("odd.apk"));
  // Stopping is a choice of the user and not a failure, so it has an exception type of its own
  // that callers can tell apart.
  EXPECT_THROW(loader.LoadTables({"ZB"}), rtl::ECancelException);
}

TEST(ApkDescription, ListsFiveNamesALineUnderTheirKind) {
  TAPkHeader header;
  header.RegName = "甲厂";
  header.RegId = "0001";
  header.TimeStamp = "2024-01-02 03:04:05";
  header.Note = "说明文字";
  std::vector<TApkrpfInfor> tables;
  // Twelve names at five a line make lines of 5, 5 and 2. With the one table of the other kind the
  // total is 13.
  for (int i = 1; i <= 12; ++i)
    tables.push_back({taskmodel::rkView, "", "T" + std::to_string(i), "", ""});
  tables.push_back({taskmodel::rkFormatCalc, "", "G", "", ""});
  // Continuation lines are indented by the byte length of the label, so the names stand under each
  // other. In GBK the three characters take 6 bytes and "(12):" takes 5, which makes 11 spaces.
  const std::string pad(std::string("视图表(12):").size(), ' ');
  EXPECT_EQ(ApkDescription(header, tables),
            "由甲厂(0001)2024-01-02 03:04:05发布\r\n包含13张分析表\r\n其中：\r\n"
            "视图表(12):T1,T2,T3,T4,T5,\r\n" +
                pad + "T6,T7,T8,T9,T10,\r\n" + pad +
                "T11,T12\r\n固定统计分析表(1):G\r\n\r\n说明：\r\n说明文字");
  // Without tables the part listing the kinds is left out, and the note follows the count
  // directly.
  EXPECT_EQ(ApkDescription(header, {}),
            "由甲厂(0001)2024-01-02 03:04:05发布\r\n包含0张分析表\r\n\r\n说明：\r\n说明文字");
}

class ApkCommandTest : public runtime::testing::TCommandFixture {
protected:
  static void SetUpTestSuite() {
    runtime::testing::TCommandFixture::SetUpTestSuite();
    // The menu commands triggered below exist only after this call.
    InstallReportCommands();
  }
  // The cast is unchecked, so this may be called only for a dialog that is known to be a message
  // box.
  static QString Text(QDialog &box) { return static_cast<QMessageBox &>(box).text(); }
};

// The steps build on each other and cannot be reordered: loading brings in FX1 and FX2, saving as
// a new table adds SubFloat0 and SubFloat1, and the counts in the tree and the list in the last
// package rely on these four.
TEST_F(ApkCommandTest, WizardsLoadAPackageIntoTheDemoAndPublishItAgain) {
  using testsupport::TScriptedDialogs;
  // Nothing to publish in the demo yet.
  {
    TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &dialog) {
      auto &form = dynamic_cast<TfrmPublishAPK &>(dialog);
      // The message box opens inside click() and blocks it, so the answer is scripted first. The
      // inner script serves boxes raised while the wizard itself is still open.
      TScriptedDialogs inner;
      inner.Then([](QDialog &box) {
        EXPECT_EQ(Text(box), gbk::ToQString("当前任务中没有可发布的分析表！"));
        box.accept();
      });
      form.NextButton()->click();
      EXPECT_EQ(form.Pages()->currentIndex(), 0);
      form.reject();
    });
    Act("aPublishAnalyse").trigger();
  }

  // A package of this task's GUID made by another installation.
  testsupport::TempDir other;
  std::string package;
  {
    ApkInstall install(other.path());
    // Without the demo task's GUID the wizard would refuse the package as one of another task.
    install.task.RegInfo.Guid = Task().RegInfo.Guid;
    TAPkHeader header;
    header.Note = "季度分析";
    header.Rpfs = "FX1,FX2";
    package = fs::FromNative(other.path().string()) + "\\季度.APK";
    PublishTables(install.task, header, package, nullptr);
  }
  {
    TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &form = dynamic_cast<TFormLoadAnalysis &>(dialog);
      TScriptedDialogs inner;
      inner.Then([](QDialog &box) {
        EXPECT_EQ(Text(box), gbk::ToQString("请选择要装入的分析表文件包！"));
        box.accept();
      });
      form.NextButton()->click();
      form.OpenPackage(package);
      EXPECT_TRUE(form.Memo()->toPlainText().contains(gbk::ToQString("包含2张分析表")));
      form.NextButton()->click();
      ASSERT_EQ(form.Pages()->currentIndex(), 1);
      ASSERT_EQ(form.Tree()->topLevelItemCount(), 1);
      QTreeWidgetItem *group = form.Tree()->topLevelItem(0);
      EXPECT_EQ(group->childCount(), 2);
      // Unchecking the group also unchecks the tables under it, so nothing is chosen and Next is
      // refused.
      group->setCheckState(0, Qt::Unchecked);
      inner.Then([](QDialog &box) {
        EXPECT_EQ(Text(box), gbk::ToQString("请选择待装入的分析表！"));
        box.accept();
      });
      form.NextButton()->click();
      EXPECT_EQ(Task().Reports().ReportByName("FX1"), nullptr);
      // The tables are checked one by one here; the next click on Next loads them and leads to the
      // last page.
      group->child(0)->setCheckState(0, Qt::Checked);
      group->child(1)->setCheckState(0, Qt::Checked);
      testsupport::SavePicture(form, "TFormLoadAnalysis");
      form.NextButton()->click();
      EXPECT_EQ(form.Pages()->currentIndex(), 2);
      form.accept();
    });
    Act("aloadanalyse").trigger();
  }
  taskmodel::TReport *loaded = taskmodel::FileReportOf(Task(), "FX1");
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(Book().FindSheet(loaded, false), nullptr);
  EXPECT_TRUE(fs::FileExists(Task().Paths().TaskFolder() + "_Reports\\FX2.rpf"));

  // A fixed analysis table saved as a new one, twice, from the sheet's
  // menu; a data report offers no such command.
  QAction *saveAs = nullptr;
  // The entry is found by the command name kept as a property, not by its caption.
  for (QAction *item : form.SheetMenu()->actions())
    if (item->property(runtime::MenuCommandProperty).toString() == QLatin1String("aSaveAs"))
      saveAs = item;
  ASSERT_NE(saveAs, nullptr);
  Show("ZCFZB");
  EXPECT_FALSE(saveAs->isEnabled());
  for (const char *name : {"SubFloat0", "SubFloat1"}) {
    // Saving makes the new table the current one, so FX1 has to be shown again before the second
    // round. The new name takes the next free number: SubFloat0, then SubFloat1.
    Show("FX1");
    ASSERT_TRUE(saveAs->isEnabled()) << name;
    saveAs->trigger();
    taskmodel::TReport *saved = taskmodel::FileReportOf(Task(), name);
    ASSERT_NE(saved, nullptr) << name;
    EXPECT_EQ(Book().CurrentReport(), saved);
    EXPECT_EQ(saved->Alias, SavedFloatAlias);
    EXPECT_NE(Task().Reports().ReportIndex().Find(name), nullptr);
    EXPECT_TRUE(fs::FileExists(Task().Paths().TaskFolder() + "_Reports\\" + name + ".RPF"));
  }

  // The batch refresh lists the analysis tables only and shows the last
  // one refreshed.
  {
    TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &form = dynamic_cast<TFormManageRpf &>(dialog);
      ASSERT_EQ(form.Tree()->topLevelItemCount(), 2);           // 分析报表, 动态分析表
      EXPECT_EQ(form.Tree()->topLevelItem(0)->childCount(), 4); // FX1, FX2, SubFloat0, 1
      // The refresh uses the same form as the manager below but keeps the delete button hidden.
      EXPECT_FALSE(form.Button("tbDelete")->isVisibleTo(&form));
      form.Select("FX2");
      form.Tree()->currentItem()->setCheckState(0, Qt::Checked);
      testsupport::SavePicture(form, "TFormManageRpfRefresh");
      form.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    Act("aRefreshAllAnalysisRpf").trigger();
    EXPECT_EQ(Book().CurrentReport(), taskmodel::FileReportOf(Task(), "FX2"));
  }
  // The manager: a table dragged onto a new group moves there; the mouse
  // over it tells its kind, and its properties stand beside the tree.
  {
    TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &dialog) {
      auto &form = dynamic_cast<TFormManageRpf &>(dialog);
      form.NewGroup();
      QTreeWidgetItem *group = form.Tree()->currentItem();
      ASSERT_NE(group, nullptr);
      form.Select("FX2");
      form.DropSelectedOn(group);
      EXPECT_EQ(Task().Reports().ReportIndex().Find("FX2")->Group, "分析报表1");
      // The table is selected again after the move and its tree item fetched anew, so that the
      // parent read next is the new group.
      form.Select("FX2");
      QTreeWidgetItem *moved = form.Tree()->currentItem();
      EXPECT_EQ(moved->parent()->text(0), gbk::ToQString("分析报表1"));
      EXPECT_EQ(form.HoverText(moved).rfind("固定统计分析表  ", 0), 0u);
      ASSERT_GE(form.PropertyGrid()->rowCount(), 3);
      EXPECT_EQ(form.PropertyGrid()->item(0, 1)->text(), QStringLiteral("FX2"));
      EXPECT_TRUE(form.Button("tbProperties")->isVisibleTo(&form));
      testsupport::SavePicture(form, "TFormManageRpfProperties");
      // Back to its group, and the new group goes again.
      form.Select("FX1");
      form.Select("FX2");
      // In the manager 分析报表 is the second group, while in the refresh dialog above it was the
      // first.
      form.DropSelectedOn(form.Tree()->topLevelItem(1));
      EXPECT_EQ(Task().Reports().ReportIndex().Find("FX2")->Group, "分析报表");
      form.Select("分析报表1");
      // FX2 has been moved out by now, so the group is empty when it is deleted.
      form.DeleteSelectedGroup();
      form.Button("tbClose")->click();
    });
    Act("aReportManage").trigger();
  }
  // For the current unit the refreshed table is then offered as a
  // workbook named after the unit.
  {
    TScriptedDialogs dialogs;
    // Two dialogs come one after the other and are answered in this order: the choice of tables,
    // then the file chooser.
    dialogs
        .Then([&](QDialog &dialog) {
          auto &form = dynamic_cast<TFormManageRpf &>(dialog);
          form.Select("FX1");
          form.findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
        })
        .Then([&](QDialog &chooser) {
          EXPECT_EQ(
              gbk::FromQString(chooser.findChild<QLineEdit *>(QStringLiteral("nameEdit"))->text()),
              Task().Context().CurrentUnitName());
          // Turning down the workbook does not undo the refresh: FX1 is still shown afterwards.
          chooser.reject();
        });
    Act("aRefreshCurrentAnalysisRpf").trigger();
    EXPECT_EQ(Book().CurrentReport(), taskmodel::FileReportOf(Task(), "FX1"));
  }

  // Published again: an existing package chosen in the list is asked about.
  const std::string out = fs::FromNative(other.path().string());
  // An empty archive is enough here, because only the existence of the file matters for the
  // question about overwriting.
  common::TFileZip(out + "\\old.apk").Pack();
  TScriptedDialogs dialogs;
  dialogs.Then([&](QDialog &dialog) {
    auto &form = dynamic_cast<TfrmPublishAPK &>(dialog);
    form.NextButton()->click();
    form.NoteEdit()->setPlainText(gbk::ToQString("再次发布"));
    form.NextButton()->click();
    ASSERT_EQ(form.Pages()->currentIndex(), 2);
    form.ShowFolder(out);
    // The two packages in the folder are old.apk and 季度.APK, published there earlier in this test.
    ASSERT_EQ(form.FileList()->count(), 2);
    QListWidgetItem *old =
        form.FileList()->findItems(QStringLiteral("old.apk"), Qt::MatchExactly)[0];
    // The signal is sent by hand in place of a mouse click; it puts the file's name without its
    // extension into the name field.
    emit form.FileList()->itemClicked(old);
    EXPECT_EQ(form.NameEdit()->text(), QStringLiteral("old"));
    testsupport::SavePicture(form, "TfrmPublishAPK");
    TScriptedDialogs inner;
    inner.Then([&](QDialog &box) {
      // The wizard adds .APK in capitals to the name, and the question still comes for old.apk,
      // since the case of the name does not matter.
      EXPECT_EQ(Text(box), gbk::ToQString("文件：" + fs::ShownPath(out + "\\old.APK") +
                                          "\r\n已经存在，是否覆盖?"));
      static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click();
    });
    form.NextButton()->click();
    EXPECT_FALSE(form.Written().empty());
    form.FinishButton()->click();
  });
  Act("aPublishAnalyse").trigger();
  // Reading the package back shows that the empty archive was replaced, and that the header names
  // the loaded tables as well as the two saved from FX1.
  TLoadApk check(Task());
  check.Open(out + "\\old.APK");
  EXPECT_EQ(check.Header().Rpfs, "FX1,FX2,SubFloat0,SubFloat1");
  EXPECT_EQ(check.Header().Note, "再次发布");
}

} // namespace
} // namespace reports
