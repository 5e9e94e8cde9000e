// The chooser of where Excel workbooks go: its rules, the drive picker's
// entries, and the window on both tabs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/gbk/codec.h"
#include "platform/gbk/qstring_codec.h"
#include "runtime/dialogs/drive_picker.h"
#include "runtime/dialogs/excel_file_chooser.h"
#include "runtime/session/excel_file_rules.h"
#include "taskmodel/task/task.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace runtime {
namespace {

// A resource group in memory.
class ChooserGroup : public IResourceGroup {
public:
  // The root is built with documents false, while Add passes true for its children, so the tree
  // has exactly one group that says it holds no documents. The chooser test relies on that when it
  // accepts on the root first.
  ChooserGroup(std::string name, ChooserGroup *parent, bool documents)
      : name_(std::move(name)), parent_(parent), documents_(documents) {}
  ChooserGroup *Add(const std::string &name) {
    // Children are held by pointer, so the addresses Add hands out stay good when the vector
    // grows. The fixture keeps such addresses in reports, monthly and other.
    groups_.push_back(std::make_unique<ChooserGroup>(name, this, true));
    return groups_.back().get();
  }
  std::string Name() const override { return name_; }
  IResourceGroup *Parent() const override { return parent_; }
  int GroupCount() const override { return static_cast<int>(groups_.size()); }
  IResourceGroup *GroupAt(int i) const override { return groups_[i].get(); }
  bool HoldsDocuments() const override { return documents_; }
  int DocumentCount() const override { return static_cast<int>(docs_.size()); }
  std::string DocumentCaption(int i) const override { return docs_[i].first; }
  std::string DocumentFile(int i) const override { return docs_[i].second; }
  int AddDocument(const std::string &caption, const std::string &file) override {
    // A new document goes last and its index is returned, so earlier indices never shift. The path
    // test reads documents 0, 2 and 3 by the order they were added.
    docs_.emplace_back(caption, file);
    return DocumentCount() - 1;
  }

private:
  std::string name_;
  ChooserGroup *parent_;
  bool documents_;
  std::vector<std::unique_ptr<ChooserGroup>> groups_;
  std::vector<std::pair<std::string, std::string>> docs_;
};

// ChooserRoot takes no arguments, so the running test's tree reaches it through this variable. It
// is null whenever no fixture is alive.
ChooserGroup *chooserRoot = nullptr;
IResourceGroup *ChooserRoot() {
  return chooserRoot;
}

struct ExcelChooserFixture : ::testing::Test {
  testsupport::TempDir dir;
  // Must stay declared before reports, monthly and other, whose initializers call root.Add and run
  // in declaration order.
  ChooserGroup root{"", nullptr, false};
  ChooserGroup *reports = root.Add("报表");
  ChooserGroup *monthly = reports->Add("月报");
  ChooserGroup *other = root.Add("其他");

  ExcelChooserFixture() {
    // The variable is set before the source is registered, and the destructor undoes the two in
    // reverse, so the source is never asked for a root that is gone.
    chooserRoot = &root;
    SetResourceRootSource(ChooserRoot);
  }
  ~ExcelChooserFixture() override {
    SetResourceRootSource(nullptr);
    chooserRoot = nullptr;
  }
  std::string Folder() const { return fs::FromNative(dir.path().string()); }
};

TEST_F(ExcelChooserFixture, NamesPathsAndHistoriesFollowTheChoosersRules) {
  struct Case {
    const char *name, *problem;
  } names[] = {
      {"  ", EmptyExcelNameText}, {"a?b", "文件名:a?b不合法,不能包含/\\:*?\"<>|"}, {"月报", ""}};
  // An empty string means the name is fine. A name of blanks only counts as empty, and a forbidden
  // character gives a message that quotes the whole name.
  for (const Case &c : names)
    EXPECT_EQ(ExcelNameProblem(c.name), c.problem) << c.name;
  EXPECT_EQ(DiskExcelPath("C:\\out", "报表.txt"), "C:\\out\\报表.xlsx"); // replaced, not appended
  // The folder's own trailing backslash is not doubled, and blanks around the name are dropped.
  EXPECT_EQ(DiskExcelPath("C:\\out\\", " 报表 "), "C:\\out\\报表.xlsx");

  // The name box holds a name for the shown folder, or a typed path in
  // either form, relative to the shown folder or not.
  std::filesystem::create_directories(dir.path() / "sub");
  // The typed text wins over the shown folder: "sub/报表" goes below the shown folder, "/报表" goes to
  // the root of the shown drive, and a full path ignores the shown folder. "SUB" comes back as
  // "sub", the spelling on disk, and a typed ".xlsx" stays in the name at this stage.
  const struct {
    std::string shown, typed, folder, name;
  } typed[] = {
      {"C:\\shown", " 月报 ", "C:\\shown", "月报"},
      {"C:\\shown", gbk::FromUtf8((dir.path() / "sub").string()) + "/报表", Folder() + "\\sub",
       "报表"},
      {"C:\\shown", Folder() + "\\SUB\\报表.xlsx", Folder() + "\\sub", "报表.xlsx"},
      {Folder(), "sub/报表", Folder() + "\\sub", "报表"},
      {"C:\\shown", "/报表", "C:\\", "报表"},
  };
  for (const auto &c : typed) {
    const TDiskTarget target = DiskTargetOf(c.shown, c.typed);
    EXPECT_EQ(target.Folder, c.folder) << c.typed;
    EXPECT_EQ(target.Name, c.name) << c.typed;
  }

  TChooserHistory<std::string> history;
  for (int i = 0; i < 30; ++i)
    history.Record("f" + std::to_string(i));
  // Recording the newest name again must not store it twice. Back gives f29 and Last is then f28;
  // with a second f29 in the list, Last would still be f29.
  history.Record("f29");
  EXPECT_EQ(history.Size(), static_cast<std::size_t>(kChooserHistorySize));
  EXPECT_EQ(history.Back(), "f29");
  EXPECT_EQ(history.Last(), "f28");

  std::string listed;
  // Each item is written as depth and name, and the root has an empty name, hence the bare "0 ".
  // 月报 is listed because it is the current group; in the window test the combo, opened at the
  // root, shows only three entries.
  for (const TGroupListItem &item : GroupListItems(root, monthly))
    listed += std::to_string(item.Depth) + item.Group->Name() + " ";
  EXPECT_EQ(listed, "0 1报表 2月报 1其他 ");

  // A document of the name is reused when it is a current workbook; an
  // older ".xls" one (any case) keeps its file and the new workbook gets an
  // entry of its own in the task's Excel folder, as does a new name.
  monthly->AddDocument("一月", "C:\\x\\一月.XLS");
  // The ending is compared without case, so ".XLSX" is a current workbook and its path comes back
  // unchanged, with no new document.
  monthly->AddDocument("三月", "C:\\x\\三月.XLSX");
  EXPECT_EQ(ResourceExcelPath(*monthly, Folder(), "三月", false), "C:\\x\\三月.XLSX");
  const std::string january = Folder() + "\\" + ExcelDocumentsFolder + "\\一月.xlsx";
  // The first call adds 一月.xlsx as document 2, and the second finds that entry and returns the
  // same path without adding another.
  EXPECT_EQ(ResourceExcelPath(*monthly, Folder(), "一月", false), january);
  EXPECT_EQ(ResourceExcelPath(*monthly, Folder(), "一月", false), january); // now reused
  EXPECT_EQ(ResourceExcelPath(*monthly, Folder(), "二月.txt", false),
            Folder() + "\\" + ExcelDocumentsFolder + "\\二月.xlsx");
  EXPECT_TRUE(fs::DirectoryExists(Folder() + "\\" + ExcelDocumentsFolder));
  // Two documents were added by hand and two by ResourceExcelPath, 一月.xlsx and 二月.xlsx. The reuse
  // of 三月 and the second call for 一月 added none.
  EXPECT_EQ(monthly->DocumentCount(), 4);
  EXPECT_EQ(monthly->DocumentFile(0), "C:\\x\\一月.XLS");
  EXPECT_EQ(monthly->DocumentCaption(2), "一月.xlsx");
  EXPECT_EQ(monthly->DocumentCaption(3), "二月.xlsx");
  // With the last argument true the answer is the Excel folder alone, with no file name, which is
  // why the name may be empty.
  EXPECT_EQ(ResourceExcelPath(*monthly, Folder(), "", true),
            Folder() + "\\" + ExcelDocumentsFolder);
}

TEST_F(ExcelChooserFixture, DrivePickerInsertsTheChainOfAChosenFolder) {
  std::filesystem::create_directories(dir.path() / "desk" / "项目");
  // The chain has to exist on disk, because SetPath ignores a folder that does not, as the nosuch
  // case below shows.
  std::filesystem::create_directories(dir.path() / "a" / "b" / "c");
  TDriveSources sources;
  sources.Desktop = Folder() + "\\desk";
  // The first three characters of the temp folder are its drive with the backslash, such as "C:\",
  // so the folder is sure to lie under a listed drive.
  sources.Drives = {Folder().substr(0, 3)};
  sources.DesktopFolders = {Folder() + "\\desk\\项目"};
  TDriveEntries entries(sources);
  entries.Fill();
  std::string fixed;
  for (const TDriveEntry &e : entries.Entries())
    fixed += std::to_string(e.Level) + e.DisplayName + " ";
  // The digit is the level: the desktop at 0, its children at 1, and the drives at 2 below My
  // Computer. These five entries are the fixed part, which Click later brings the list back to.
  EXPECT_EQ(fixed, "0桌面 1我的电脑 2" + sources.Drives[0] + " 1网上邻居 1项目 ");

  EXPECT_EQ(entries.Path(), "C:\\");
  // A folder that does not exist leaves the current choice as it was.
  entries.SetPath(Folder() + "\\nosuch");
  EXPECT_EQ(entries.Path(), "C:\\");

  const std::string deep = Folder() + "\\a\\b\\c";
  entries.SetPath(deep);
  EXPECT_EQ(entries.Path(), deep);
  ASSERT_GE(entries.Selected(), 0);
  // Read only before the Click below, which takes the inserted entries out of the list.
  const TDriveEntry &chosen = entries.Entries()[entries.Selected()];
  EXPECT_EQ(chosen.Path, deep);
  EXPECT_TRUE(chosen.Inserted);
  // Every folder between the drive and the chosen one, one level deeper each.
  int levels = 0;
  // Starts at 3 to skip the drive's own backslash. For "C:\t\a\b\c" it counts 3, and with the
  // drive at level 2 the folders t, a, b and c take levels 3 to 6, so c is at 2 + 3 + 1.
  for (std::size_t i = 3; i < deep.size(); ++i)
    levels += deep[i] == '\\';
  EXPECT_EQ(chosen.Level, 2 + levels + 1);
  EXPECT_EQ(entries.Entries()[entries.Selected() - 1].Path, Folder() + "\\a\\b");

  entries.Click(1); // My Computer has no path
  EXPECT_EQ(entries.Path(), "");
  EXPECT_EQ(entries.Selected(), 1);
  EXPECT_EQ(entries.Entries().size(), 5u); // the chain is gone
}

TEST_F(ExcelChooserFixture, ChooserSavesIntoAGroupOrAFolderAndAsksBeforeOverwriting) {
  // Qt needs its application object before the first widget is made.
  testsupport::EnsureApplication("runtime_tests");
  taskmodel::TTask task;
  task.TaskFile = Folder() + "\\TASK.PRJ";
  monthly->AddDocument("年报.xlsx", Folder() + "\\年报.xlsx");
  monthly->AddDocument("季报.xls", Folder() + "\\季报.xls");

  testsupport::TScriptedDialogs script;
  // The answers are queued before the call that opens the window. The second and third run while
  // the first is still inside its accept calls: accepting on the root raises the warning,
  // accepting on 月报 raises the question.
  script
      .Then([&](QDialog &d) {
        auto *pages = d.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        pages->setCurrentIndex(1);
        testsupport::SavePicture(d, "TfrmgetOstrelFilename");
        d.accept(); // the root: refused
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
        ASSERT_EQ(combo->count(), 3); // root, 报表, 其他
        combo->setCurrentIndex(1);
        // Qt emits activated only for a choice made by the user, so after setCurrentIndex the test
        // has to emit it itself for the window to change group.
        emit combo->activated(1);
        EXPECT_TRUE(d.findChild<QWidget *>(QStringLiteral("UpDirBtn"))->isEnabled());
        auto *list = d.findChild<QListWidget *>(QStringLiteral("ListView1"));
        ASSERT_EQ(list->count(), 1);
        emit list->itemDoubleClicked(list->item(0)); // into 月报
        d.accept();
      })
      .Then([](QDialog &box) {
        EXPECT_EQ(box.windowTitle(), gbk::ToQString("警告"));
        box.accept();
      })
      .Then([](QDialog &box) {
        EXPECT_EQ(static_cast<QMessageBox &>(box).text(),
                  gbk::ToQString("年报已存在，你确定要覆盖吗?"));
        // Clicking the button itself makes the box's result Yes; accept would end it with a plain
        // Accepted.
        static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click();
      });
  // Only the name part is used on this tab: the result is the file of the 年报.xlsx document, not a
  // path under C:\somewhere.
  std::string name = "C:\\somewhere\\年报";
  ASSERT_TRUE(AskExcelFileName(task, name));
  EXPECT_EQ(name, Folder() + "\\年报.xlsx");

  // An older ".xls" document of the name is not written over: no question,
  // and a new workbook of its own.
  script.Then([&](QDialog &d) {
    d.findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    auto *combo = d.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    auto *list = d.findChild<QListWidget *>(QStringLiteral("ListView1"));
    emit list->itemDoubleClicked(list->item(0));
    d.accept();
  });
  name = "季报";
  ASSERT_TRUE(AskExcelFileName(task, name));
  EXPECT_EQ(name, Folder() + "\\" + ExcelDocumentsFolder + "\\季报.xlsx");

  // Several files on the disk tab: the chosen folder.
  std::filesystem::create_directories(dir.path() / "out");
  TExcelFilesOptions options;
  script.Then([&](QDialog &d) {
    auto *drives = d.findChild<TDrivesComboBox *>(QStringLiteral("DrivesComboBox"));
    drives->SetPath(Folder() + "\\out");
    // SetPath is a call from code, so the signal a user's choice would send is emitted by hand.
    emit drives->activated(drives->currentIndex());
    // isVisibleTo tells whether the box itself was hidden, whatever the state of the window around
    // it. With several files there is no single name to type.
    EXPECT_FALSE(d.findChild<QWidget *>(QStringLiteral("nameEdit"))->isVisibleTo(&d));
    testsupport::SavePicture(d, "TfrmgetOstrelFilenameSeveral");
    d.accept();
  });
  ASSERT_TRUE(AskExcelFilesOptions(task, options));
  EXPECT_FALSE(options.ResourceTab);
  EXPECT_EQ(options.Folder, Folder() + "\\out");
  // The answer never touches the controls behind these two, so the values are what the window
  // returns when they are left alone.
  EXPECT_EQ(options.UnitNameDisplay, 2);
  EXPECT_TRUE(options.UnitNameAsFileName);
}

} // namespace
} // namespace runtime
