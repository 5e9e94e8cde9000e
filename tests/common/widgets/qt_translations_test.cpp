// Qt's own dialogs and buttons in the clerk's language: every program puts
// Qt's Chinese texts in at start, and then no common dialog shows an
// English button or label.
#include "common/system/qt_translations.h"
#include "common/widgets/file_list_dates.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pictures.h"
#include "tests/support/qt_application.h"

namespace {

// A text of ASCII letters only (accelerator marks, blanks and colons aside)
// is English: "OK", "&Cancel", "Look in:", "File name:".
bool QtTranslationsIsEnglish(const QString &text) {
  int letters = 0;
  for (const QChar c : text) {
    // One character beyond ASCII settles it, so a Chinese caption with a Latin accelerator, such
    // as "取消(&C)", does not count as English.
    if (c.unicode() >= 0x80)
      return false;
    if (c.isLetter())
      ++letters;
  }
  // Two letters are the least that counts: buttons with an icon and no text pass, and so does a
  // lone letter such as "C:".
  return letters >= 2;
}

// Looks at buttons and labels at every depth, since findChildren goes down the whole tree by
// default. The name marks both the failure messages and the saved picture, and a picture that
// cannot be saved fails the test too.
void ExpectNoEnglish(QWidget &dialog, const std::string &name) {
  // expandedTo takes the larger value in each direction: a hint of 500 by 300 becomes 600 by 300.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(600, 200)));
  for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
    EXPECT_FALSE(QtTranslationsIsEnglish(button->text()))
        << name << ": " << button->text().toStdString();
  for (const QLabel *label : dialog.findChildren<QLabel *>())
    EXPECT_FALSE(QtTranslationsIsEnglish(label->text()))
        << name << ": " << label->text().toStdString();
  EXPECT_TRUE(testsupport::SavePicture(dialog, name));
}

TEST(QtTranslations, FileDialogsAndStandardButtonsSpeakChinese) {
  testsupport::EnsureApplication("common_widgets_tests");
  // Comes before the dialogs are built, because Qt looks a text up at the moment it is asked for.
  // The rest of the test makes no sense without it, hence ASSERT.
  ASSERT_TRUE(common::system::InstallQtTranslations());
  EXPECT_TRUE(common::system::InstallQtTranslations()) << "a second call keeps the first";

  // Opening, saving and choosing a folder give the dialog different captions, so each mode gets
  // its own pass and its own picture.
  struct Chooser {
    const char *name;
    QFileDialog::AcceptMode accept;
    QFileDialog::FileMode mode;
  };
  for (const Chooser &c :
       {Chooser{"file_dialog_open", QFileDialog::AcceptOpen, QFileDialog::ExistingFile},
        Chooser{"file_dialog_save", QFileDialog::AcceptSave, QFileDialog::AnyFile},
        Chooser{"file_dialog_folder", QFileDialog::AcceptOpen, QFileDialog::Directory}}) {
    QFileDialog dialog;
    // A native dialog has no Qt child widgets to search; with this option Qt builds the dialog
    // from its own buttons and labels.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(c.accept);
    dialog.setFileMode(c.mode);
    ExpectNoEnglish(dialog, c.name);
  }
  // The default locale is Chinese too: the dates that dialogs write
  // through it read in Chinese.
  EXPECT_EQ(QLocale().language(), QLocale::Chinese);
  const QString date = QLocale().toString(QDate(2026, 12, 16), QLocale::LongFormat);
  EXPECT_TRUE(date.contains(QChar(0x6708))) << date.toStdString(); // 月

  // The file list's type column names a folder in Chinese too.
  const QString folder = QDir::tempPath() + QStringLiteral("/qt_translations_type");
  // One call makes both the folder and its only entry, which is why exactly one row is expected
  // below.
  QDir().mkpath(folder + QStringLiteral("/sub"));
  QFileSystemModel files;
  const QModelIndex root = files.setRootPath(folder);
  // The model reads folders in the background and delivers the rows through events, so the loop
  // lets events run; it gives up after 200 waits of 10 ms, about two seconds.
  for (int i = 0; i < 200 && files.rowCount(root) == 0; ++i)
    QTest::qWait(10);
  ASSERT_EQ(files.rowCount(root), 1);
  const QString type = files.type(files.index(0, 0, root));
  EXPECT_FALSE(QtTranslationsIsEnglish(type)) << type.toStdString();
  QDir(folder).removeRecursively();

  QDialog holder;
  // The holder owns the layout, and adding the button box to it makes the holder the parent of the
  // box, so neither needs a delete.
  auto *layout = new QVBoxLayout(&holder);
  auto *buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
          QDialogButtonBox::No | QDialogButtonBox::Save | QDialogButtonBox::Open |
          QDialogButtonBox::Close | QDialogButtonBox::Apply | QDialogButtonBox::Retry |
          QDialogButtonBox::Ignore | QDialogButtonBox::Abort | QDialogButtonBox::Discard,
      Qt::Vertical);
  layout->addWidget(buttons);
  ExpectNoEnglish(holder, "standard_buttons");
}

// The file list's date column follows the program's Chinese locale even in
// a session whose system locale is English or "C".
TEST(QtTranslations, FileDialogDatesFollowTheProgramsLocale) {
  testsupport::EnsureApplication("common_widgets_tests");
  ASSERT_TRUE(common::system::InstallQtTranslations());
  common::widgets::InstallFileListDates();
  const QString folder = QDir::tempPath() + QStringLiteral("/file_list_dates");
  QDir().mkpath(folder);
  // One byte is written and the stream closed at once, which gives the size of 1 expected below
  // and a modification time that is settled before the dialog opens.
  const QString file = folder + QStringLiteral("/a.txt");
  { std::ofstream(file.toStdString()) << "x"; }
  QFileDialog dialog(nullptr, QString(), folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  // The file dialog keeps its model as a child object, so it can be found by type.
  auto *files = dialog.findChild<QFileSystemModel *>();
  ASSERT_NE(files, nullptr);
  // In this model column 3 is the modification date and column 1 the size.
  QModelIndex date = files->index(file, 3);
  for (int i = 0; i < 200 && !date.isValid(); ++i) {
    QTest::qWait(10);
    // An invalid index does not turn valid by itself; it has to be asked for again after each
    // wait.
    date = files->index(file, 3);
  }
  ASSERT_TRUE(date.isValid());
  // The expected text names its locale outright instead of using the default, so it stays Chinese
  // whatever the session is set to. The time is read from the disk and not from the model under
  // test.
  const QString expected = QLocale(QLocale::Chinese, QLocale::China)
                               .toString(QFileInfo(file).lastModified(), QLocale::ShortFormat);
  EXPECT_EQ(common::widgets::FileListDateText(date), expected);
  EXPECT_EQ(common::widgets::FileListSizeText(files->index(file, 1)),
            QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(1));
  bool delegated = false;
  // One tree view with a delegate on the date column is enough, as the search goes through every
  // tree view in the dialog.
  for (auto *view : dialog.findChildren<QTreeView *>())
    delegated = delegated || view->itemDelegateForColumn(3) != nullptr;
  EXPECT_TRUE(delegated) << "the detail view draws its dates through the program's locale";
  EXPECT_TRUE(testsupport::SavePicture(dialog, "file_dialog_dates"));
  dialog.hide();
  QDir(folder).removeRecursively();
}

// Each program that makes a widget application puts the translations in
// right after it.
TEST(QtTranslations, EveryProgramInstallsThem) {
  // The programs are not run: their sources are read as text below this folder and searched for
  // the calls.
  const std::filesystem::path source(SYS_SOURCE_DIR);
  // Counted so that a moved folder or a changed file name, which would leave nothing to check,
  // fails at the end instead of passing.
  int programs = 0;
  for (const char *folder : {"runtime", "designer", "tools"})
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source / folder)) {
      const std::string file = entry.path().filename().string();
      if (!file.ends_with("_main.cpp"))
        continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string code = text.str();
      // Files without this exact text are skipped and not counted, so tools that make no widget
      // application need no translations.
      const std::size_t app = code.find("QApplication app(");
      if (app == std::string::npos)
        continue;
      ++programs;
      // The search starts at the application object, so a call placed before it does not count.
      const std::size_t installed = code.find("InstallQtTranslations();", app);
      EXPECT_NE(installed, std::string::npos) << file;
      EXPECT_NE(code.find("InstallFileListDates();", app), std::string::npos) << file;
    }
  EXPECT_GE(programs, 5);
}

} // namespace
