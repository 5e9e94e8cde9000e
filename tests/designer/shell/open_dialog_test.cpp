/*
 * Checks the file dialog at two levels: its rules for types, names and sizes as plain functions,
 * then a real TOpenForm working on a small folder tree in a temporary directory. Each form test
 * calls Start first, which waits for the listing to load, and then acts through key presses,
 * direct calls and scripted answers to nested dialogs. The tree is built with native paths, while
 * the form returns paths in the system form, so expected results pass through System before they
 * are compared.
 */
#include <cstdlib>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "designer/shell/file_list_rules.h"
#include "designer/shell/open_dialog.h"
#include "platform/fs/path.h"
#include "platform/gbk/qstring_codec.h"
#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

namespace designer::shell {
namespace {

TEST(OpenDialogRules, TypesListingAndNames) {
  const TDialogSetup tasks = BuildDialogSetup(ftTask);
  const TDialogSetup sheets = BuildDialogSetup(ftSheetPick);
  const TDialogSetup excel = BuildDialogSetup(ftExcel);
  EXPECT_EQ(tasks.TypeText, "报表任务(*.QRP)");
  EXPECT_EQ(sheets.ExtList, "/.RPF");
  EXPECT_EQ(sheets.KindCode, 3);
  EXPECT_TRUE(sheets.ReportPick);
  // The last bit examined decides the kind.
  EXPECT_EQ(BuildDialogSetup(ftTask | ftSheetPick).KindCode, 3);
  // Several type bits give one text, with the parts joined by a comma.
  EXPECT_EQ(BuildDialogSetup(ftReport | ftTable).TypeText, "报表文件(*.RPF),数据库文件(*.DBF)");

  // Whether the item is a folder counts as well as its extension: for Excel files the folder A.QRP
  // is hidden but the folder plain is listed. The match ignores case, as s.rpf shows.
  struct Case {
    const TDialogSetup *setup;
    bool folder;
    const char *path;
    bool listed;
  } cases[] = {
      {&tasks, true, "/t/A.QRP", true},    {&tasks, true, "/t/plain", true},
      {&tasks, false, "/t/s.RPF", false},  {&sheets, false, "/t/s.rpf", true},
      {&sheets, false, "/t/t.RP", true},   {&sheets, false, "/t/z.QRP", false},
      {&sheets, false, "/t/u.DBF", false}, {&sheets, false, "/t/noext", false},
      {&sheets, true, "/t/A.QRP", true},   {&excel, true, "/t/A.QRP", false},
      {&excel, false, "/t/b.xlsx", true},  {&excel, true, "/t/plain", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ListsItem(*c.setup, c.folder, c.path), c.listed) << c.path;

  // Lower case and a trailing backslash are accepted, but a bare extension with no name before it
  // is not a task folder.
  EXPECT_TRUE(IsTaskFolderPath("C:\\x\\A.qrp\\"));
  EXPECT_FALSE(IsTaskFolderPath(".QRP"));
  EXPECT_EQ(FileTypeName(true, "/t/A.QRP"), "活动任务");
  EXPECT_EQ(FileTypeName(false, "/t/s.RPF"), "表样文件");
  // Sizes are divided by 1000, not 1024, and the remainder is dropped: 2500 gives 2KB and
  // 5,000,000,000 gives 5000000KB. An empty file still shows 1KB.
  struct SizeCase {
    std::int64_t bytes;
    const char *text;
  } sizes[] = {{0, "1KB"}, {2500, "2KB"}, {5'000'000'000, "5000000KB"}};
  for (const SizeCase &c : sizes)
    EXPECT_EQ(SizeText(c.bytes), c.text);
  // The plain name and the one numbered 0 are both taken, so the search stops at 1.
  std::set<std::string> taken = {"新建文件夹", "新建文件夹(0)"};
  EXPECT_EQ(NewFolderName([&](const std::string &n) { return taken.count(n) > 0; }),
            "新建文件夹(1)");
  // The extension is added only when it is not there in either case, and an empty name stays
  // empty.
  for (const auto &[chosen, shown] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\o\\x", "C:\\o\\x.HTML"}, {"C:\\o\\x.html", "C:\\o\\x.html"}, {"", ""}})
    EXPECT_EQ(WithGivenExt(chosen, ".HTML"), shown);
}

class OpenDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureApplication("designer_shell_tests");
    root = std::filesystem::path(dir.path());
    std::filesystem::create_directories(root / "A.QRP" / "_Reports");
    std::filesystem::create_directories(root / "plain");
    // Some entries are there to be left out: z.QRP is a file and not a task folder, and x.TXT is
    // no report.
    for (const auto &file :
         {root / "A.QRP" / "_Reports" / "B1.RPF", root / "A.QRP" / "_Reports" / "B2.RP",
          root / "A.QRP" / "_Reports" / "x.TXT", root / "z.QRP", root / "s.RPF", root / "t.RP",
          root / "u.DBF"})
      std::ofstream(file) << "x";
    form = std::make_unique<TOpenForm>();
  }
  // Waits for the load to finish and for at least one listed name, so the shown folder must hold
  // something that the given types list.
  void Start(std::uint16_t types, bool open) {
    form->Setup(types, open, nullptr, root.string());
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(form->FolderLoaded() && !form->ListedNames().isEmpty(), 5000);
  }
  // Matches the text shown in the first column. An unknown name leaves the previous item current,
  // which the last check reports.
  void Select(const QString &name) {
    QAbstractItemView *view = form->View();
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      if (index.data().toString() == name)
        view->setCurrentIndex(index);
    }
    ASSERT_EQ(view->currentIndex().data().toString(), name);
  }
  std::string System(const std::filesystem::path &path) { return fs::FromNative(path.string()); }

  // Members are destroyed in reverse order, so the form is gone before its temporary folder is
  // removed.
  testsupport::TempDir dir;
  std::filesystem::path root;
  std::unique_ptr<TOpenForm> form;
};

TEST_F(OpenDialogTest, OpeningATaskListsFoldersAndReturnsTheTaskFolder) {
  Start(ftTask, true);
  EXPECT_EQ(form->ListedNames(), QStringList({"plain", "A.QRP"}));
  EXPECT_TRUE(testsupport::SavePicture(*form, "TOpenForm"));
  // An ordinary folder is entered, and the caption follows.
  Select("plain");
  QTest::keyClick(form->View(), Qt::Key_Return);
  EXPECT_EQ(form->windowTitle(),
            gbk::ToQString("打开--") + QString::fromStdString((root / "plain").string()));
  EXPECT_TRUE(form->isVisible());
  form->GoUp();
  QTRY_VERIFY(form->ListedNames().size() == 2);
  // A task folder is chosen, not entered.
  Select("A.QRP");
  EXPECT_EQ(form->FileNameBox()->text(), QStringLiteral("A.QRP"));
  QTest::keyClick(form->View(), Qt::Key_Return);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  // A chosen task folder is returned with a trailing backslash, unlike a file.
  EXPECT_EQ(form->Result(), System(root / "A.QRP") + "\\");
}

TEST_F(OpenDialogTest, SheetFilesComeFromATaskThroughItsReportList) {
  Start(ftSheetPick, true);
  EXPECT_EQ(form->ListedNames(), QStringList({"plain", "A.QRP", "s.RPF", "t.RP"}));
  QStringList offered;
  {
    // The report list runs inside the key press, so its answer must be queued before the key is
    // sent.
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([&](QDialog &pick) {
      EXPECT_TRUE(testsupport::SavePicture(pick, "TSltRPForm"));
      auto *list = pick.findChild<QListWidget *>("ReportList");
      for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->text();
      pick.reject();
    });
    Select("A.QRP");
    QTest::keyClick(form->View(), Qt::Key_Return);
    EXPECT_EQ(dialogs.captions.at(0), gbk::ToQString("从任务选择报表"));
  }
  EXPECT_EQ(offered, QStringList({"B1.RPF", "B2.RP"}));
  EXPECT_TRUE(form->isVisible()); // a cancelled list leaves the dialog open
  EXPECT_TRUE(form->Result().empty());
  // OK waits for a selection: nothing is chosen at first, and OK pressed
  // with the selection cleared again returns nothing.
  {
    testsupport::TScriptedDialogs dialogs;
    dialogs.Then([](QDialog &pick) {
      auto *list = pick.findChild<QListWidget *>("ReportList");
      QPushButton *ok = pick.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
      EXPECT_TRUE(list->selectedItems().isEmpty());
      EXPECT_FALSE(ok->isEnabled());
      list->setCurrentRow(0);
      EXPECT_TRUE(ok->isEnabled());
      list->clearSelection();
      EXPECT_FALSE(ok->isEnabled());
      // accept() bypasses the disabled OK button, so this reaches the code behind the list with no
      // report selected.
      pick.accept();
    });
    form->OpenBtnClick();
  }
  EXPECT_TRUE(form->Result().empty());
  EXPECT_TRUE(form->isVisible());
  testsupport::TScriptedDialogs dialogs;
  dialogs.Then([](QDialog &pick) {
    // Row 1 is B2.RP, following the order checked above.
    pick.findChild<QListWidget *>("ReportList")->setCurrentRow(1);
    pick.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
  });
  form->OpenBtnClick();
  EXPECT_EQ(form->Result(), System(root / "A.QRP" / "_Reports" / "B2.RP"));
}

TEST_F(OpenDialogTest, SavingGoesIntoTheShownFolderUnderTheTypedName) {
  Start(ftSheetPick, false);
  // With a folder selected, the file still goes into the shown folder, not into plain. The name
  // box must also stay empty, because keyClicks adds to what is already there.
  Select("plain");
  QTest::keyClicks(form->FileNameBox(), "new1.RPF");
  QTest::keyClick(form->FileNameBox(), Qt::Key_Return);
  EXPECT_EQ(form->Result(), System(root / "new1.RPF"));
}

TEST_F(OpenDialogTest, ATypedPathInEitherFormOpensTheSameFile) {
  Start(ftReport, true);
  // A colon at position 1 marks a drive letter and so the system form; it decides how the text is
  // decoded for the name box.
  for (const std::string &typed : {(root / "s.RPF").string(), System(root / "s.RPF")}) {
    // The system form is GBK, the native one UTF-8.
    form->FileNameBox()->setText(typed.find(':') == 1 ? gbk::ToQString(typed)
                                                      : QString::fromStdString(typed));
    form->OpenBtnClick();
    EXPECT_EQ(form->Result(), System(root / "s.RPF")) << typed;
  }
}

TEST_F(OpenDialogTest, PropertiesShowTheWholeSize) {
  // Past 4 GB in a sparse file: the box names every byte.
  const std::filesystem::path big = root / "big.RPF";
  std::filesystem::resize_file(root / "s.RPF", 0);
  { std::ofstream(big) << ""; }
  // The size is above 4,294,967,296, so a 32-bit count would wrap round to 705032827.
  std::filesystem::resize_file(big, 5'000'000'123);
  Start(ftReport, true);
  Select("big.RPF");
  testsupport::TScriptedDialogs dialogs;
  QString shown;
  dialogs.Then([&](QDialog &box) {
    EXPECT_TRUE(testsupport::SavePicture(box, "TOpenForm_properties"));
    // Collects the text of every label, so the check does not depend on which one shows the size.
    for (QLabel *label : box.findChildren<QLabel *>())
      shown += label->text() + "|";
    box.accept();
  });
  form->ShowProperties();
  EXPECT_TRUE(shown.contains(QStringLiteral("5000000123"))) << shown.toStdString();
  form->SetDetails(true);
  // Column 1 holds the rounded size: 5,000,000,123 bytes divided by 1000, without the remainder.
  const QModelIndex size = form->View()->currentIndex().siblingAtColumn(1);
  EXPECT_EQ(size.data().toString(), QStringLiteral("5000000KB"));
}

TEST_F(OpenDialogTest, DeletingGoesToTheTrashAndTasksAreNeverRenamed) {
  // The trash of this test's own folder, given back when it ends so that no
  // later test trashes into a folder that is gone.
  struct TDataHome {
    std::string Old;
    bool Had;
    // An unset variable differs from an empty one, so Had remembers which it was. The old value is
    // copied before setenv, which may invalidate the pointer from getenv.
    explicit TDataHome(const std::string &to) : Had(std::getenv("XDG_DATA_HOME") != nullptr) {
      if (Had)
        Old = std::getenv("XDG_DATA_HOME");
      setenv("XDG_DATA_HOME", to.c_str(), 1);
    }
    ~TDataHome() {
      if (Had)
        setenv("XDG_DATA_HOME", Old.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
    }
  } dataHome(dir.file("data"));
  std::filesystem::create_directories(dir.file("data"));
  Start(ftSheetPick, true);
  Select("t.RP");
  form->DeleteSelected();
  EXPECT_FALSE(std::filesystem::exists(root / "t.RP"));
  // The file is gone at once, but the listing catches up later and has to be polled.
  QTRY_VERIFY(!form->ListedNames().contains(QStringLiteral("t.RP")));
  Select("A.QRP");
  // Without the editable flag the view cannot start renaming the task folder in place; the
  // ordinary folder below shows that the flag is otherwise set.
  EXPECT_FALSE(form->View()->model()->flags(form->View()->currentIndex()) & Qt::ItemIsEditable);
  Select("plain");
  EXPECT_TRUE(form->View()->model()->flags(form->View()->currentIndex()) & Qt::ItemIsEditable);
}

TEST_F(OpenDialogTest, NewFoldersTakeTheNextFreeName) {
  // The plain name is taken on disk beforehand, so the new folder has to get the number 0.
  std::filesystem::create_directories(root / gbk::ToQString("新建文件夹").toStdString());
  Start(ftTask, true);
  form->NewFolder();
  EXPECT_TRUE(QDir(QString::fromStdString(root.string())).exists(gbk::ToQString("新建文件夹(0)")));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

} // namespace
} // namespace designer::shell
